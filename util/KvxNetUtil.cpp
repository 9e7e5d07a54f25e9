#include "util/KvxNetUtil.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/Clock.h"
#include "util/KvxSystem.h"

// Index: resolution / connect-time registry / probe / adapters.

namespace {

constexpr size_t kMaxHostName = 255;

// ---- connect-time registry ------------------------------------------------------------------
// Sockets are told apart by their kernel cookie (never reused), so a descriptor number that is
// closed and opened again does not inherit the old connection's time.
struct Connection {
    host::SOCKET socket;
    uint64_t connectedMs;
};

std::mutex g_registryLock;
std::unordered_map<uint64_t, Connection>& Registry()
{
    static auto* registry = new std::unordered_map<uint64_t, Connection>;
    return *registry;
}
constexpr size_t kPruneAbove = 256;

bool SocketIdentity(host::SOCKET socket, uint64_t* id)
{
#ifdef SO_COOKIE
    uint64_t cookie = 0;
    socklen_t length = sizeof cookie;
    if (getsockopt(socket, SOL_SOCKET, SO_COOKIE, &cookie, &length) == 0 && length == sizeof cookie) {
        *id = cookie;
        return true;
    }
#endif
    struct stat info;
    if (fstat(socket, &info) != 0)
        return false;
    *id = static_cast<uint64_t>(info.st_ino) | (uint64_t(1) << 63);
    return true;
}

// Drops the entries whose socket is gone (its descriptor closed or holding another socket).
void PruneRegistry(std::unordered_map<uint64_t, Connection>& registry)
{
    for (auto it = registry.begin(); it != registry.end();) {
        uint64_t id = 0;
        if (!SocketIdentity(it->second.socket, &id) || id != it->first)
            it = registry.erase(it);
        else
            ++it;
    }
}

uint64_t ConnectedSince(host::SOCKET socket, uint64_t id, bool reset)
{
    std::lock_guard<std::mutex> hold(g_registryLock);
    auto& registry = Registry();
    const uint64_t now = host::GetTickCount64();
    auto it = registry.find(id);
    if (it == registry.end() || reset) {
        if (registry.size() >= kPruneAbove)
            PruneRegistry(registry);
        registry[id] = Connection{socket, now};
        return now;
    }
    return it->second.connectedMs;
}

bool IsTcpConnected(host::SOCKET socket)
{
    tcp_info info;
    std::memset(&info, 0, sizeof info);
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    // A socket whose peer has closed can still be read to the end and written: Windows
    // counts it connected until it is closed here.
    return info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT;
}

}  // namespace

// ---- resolution --------------------------------------------------------------------------------
int KvxResolveAddress(const char* host, int port, sockaddr_in* out)
{
    if (!out || port < 0 || port > 65535) {
        errno = EINVAL;
        return 0;
    }
    const std::string name = host ? host : "";
    if (name.size() > kMaxHostName) {
        errno = EINVAL;
        return 0;
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (name.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, name.c_str(), &address.sin_addr) != 1) {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
            errno = EINVAL;
            return 0;
        }
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    *out = address;
    return 1;
}

// ---- probe ---------------------------------------------------------------------------------
int KvxGetConnectTime(host::SOCKET socket)
{
    if (socket == host::INVALID_SOCKET || socket < 0)
        return -1;
    uint32_t flags = 0;
    if (!KvxGetOsVersion(&flags) || flags < kKvxOsNt4)
        return 1;
    uint64_t id = 0;
    if (!IsTcpConnected(socket) || !SocketIdentity(socket, &id))
        return -1;
    const uint64_t since = ConnectedSince(socket, id, false);
    return static_cast<int>((host::GetTickCount64() - since) / 1000);
}

int KvxIsSocketConnected(host::SOCKET socket)
{
    return KvxGetConnectTime(socket) != -1;
}

void KvxNoteConnected(host::SOCKET socket)
{
    uint64_t id = 0;
    if (socket >= 0 && SocketIdentity(socket, &id))
        ConnectedSince(socket, id, true);
}

// ---- adapters ------------------------------------------------------------------------------
int GetMacAddresses(uint8_t* destination, int capacity)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    int count = 0;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
            continue;
        if (!destination || (count + 1) * 6 > capacity)
            break;
        std::memcpy(destination + count * 6, link->sll_addr, 6);
        ++count;
    }
    freeifaddrs(list);
    return count;
}
