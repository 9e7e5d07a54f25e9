/*
 * Answers small questions about the network and the system on Linux: name to IPv4 address, a
 * socket's identity and TCP state, the Ethernet hardware addresses, and random bytes. The adapter
 * list comes from sysfs in a stable order, with the kernel's interface list as a fallback when
 * sysfs cannot be read. The functions share no state and report failure through their return
 * value.
 */
#include "host/NetInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace host {

BOOL ResolveIpv4(const char* name, std::uint16_t port, sockaddr_in* out)
{
    if (!out)
        return FALSE;
    // Built in a local so that a failed lookup leaves *out untouched.
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // No name means any local address, as a listening socket wants it.
    if (!name || !*name) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, name, &address.sin_addr) != 1) {
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        // Asking for IPv4 alone is what makes the sockaddr_in cast below valid. The first address
        // found is used.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
            return FALSE;
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    *out = address;
    return TRUE;
}

BOOL GetSocketIdentity(SOCKET s, std::uint64_t* id)
{
    if (s < 0 || !id)
        return FALSE;
#ifdef SO_COOKIE
    // The kernel's socket cookie is preferred, since it identifies the socket itself and not the
    // descriptor number, which is reused.
    std::uint64_t cookie = 0;
    socklen_t length = sizeof cookie;
    if (getsockopt(s, SOL_SOCKET, SO_COOKIE, &cookie, &length) == 0 && length == sizeof cookie) {
        *id = cookie;
        return TRUE;
    }
#endif
    // Without a cookie, the inode number serves, with bit 63 set to mark where it came from: inode
    // 5 becomes 0x8000000000000005.
    struct stat info;
    if (fstat(s, &info) != 0)
        return FALSE;
    *id = static_cast<std::uint64_t>(info.st_ino) | (std::uint64_t(1) << 63);
    return TRUE;
}

BOOL IsTcpConnected(SOCKET s)
{
    if (s < 0)
        return FALSE;
    tcp_info info;
    std::memset(&info, 0, sizeof info);
    socklen_t length = sizeof info;
    if (getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return FALSE;
    // In CLOSE_WAIT the peer has finished sending but this side can still send, so it counts as
    // connected.
    return info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT;
}

namespace {

struct Adapter {
    std::string name;
    bool physical = false;
    std::uint8_t address[6] = {};
};

bool ReadSmallFile(const std::string& path, std::string* out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[128];
    // Reads at most 127 bytes, which is plenty for the one-line sysfs values, and the loop below
    // trims the line end.
    const std::size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, f);
    std::fclose(f);
    out->assign(buffer, n);
    while (!out->empty() && (out->back() == '\n' || out->back() == '\r' || out->back() == ' '))
        out->pop_back();
    return true;
}

bool ParseHardwareAddress(const std::string& text, std::uint8_t* out)
{
    unsigned b[6];
    char tail = 0;
    // The extra %c catches trailing text: six pairs alone give 6, while a longer address gives 7
    // and is refused.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                    &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<std::uint8_t>(b[i]);
    return true;
}

// The adapters as sysfs lists them; false when the folder cannot be read.
bool ListSysfsAdapters(const std::string& folder, std::vector<Adapter>* out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string base = folder + "/" + name;
        std::string type;
        std::string address;
        if (!ReadSmallFile(base + "/type", &type) || type != "1")  // ARPHRD_ETHER
            continue;
        Adapter adapter;
        if (!ReadSmallFile(base + "/address", &address) || !ParseHardwareAddress(address, adapter.address))
            continue;
        struct stat st;
        adapter.name = name;
        // A sysfs adapter backed by hardware has a device entry; bridges and virtual pairs have
        // none.
        adapter.physical = stat((base + "/device").c_str(), &st) == 0;
        out->push_back(adapter);
    }
    closedir(dir);
    return true;
}

// Fallback where sysfs is missing: the kernel's interface order.
int GetEthernetAddressesFromSockets(std::uint8_t* destination, int capacity)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    int count = 0;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family.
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

}  // namespace

int GetEthernetAddressesFrom(const char* sysClassNet, std::uint8_t* destination, int capacity)
{
    std::vector<Adapter> adapters;
    // -1 is kept for a folder that cannot be read; a readable folder without adapters gives 0.
    if (!sysClassNet || !ListSysfsAdapters(sysClassNet, &adapters))
        return -1;
    // Physical adapters first, each group by name: bridges and virtual pairs that come and go
    // never move a physical adapter's place.
    std::sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) {
        if (a.physical != b.physical)
            return a.physical;
        return a.name < b.name;
    });
    int count = 0;
    for (const Adapter& adapter : adapters) {
        // Capacity is in bytes and only whole addresses are written: 15 bytes hold two, since a
        // third would need 18. A null destination gives 0.
        if (!destination || (count + 1) * 6 > capacity)
            break;
        std::memcpy(destination + count * 6, adapter.address, 6);
        ++count;
    }
    return count;
}

int GetEthernetAddresses(std::uint8_t* destination, int capacity)
{
    const int count = GetEthernetAddressesFrom("/sys/class/net", destination, capacity);
    // A count of 0 is a valid answer and does not trigger the fallback.
    return count >= 0 ? count : GetEthernetAddressesFromSockets(destination, capacity);
}

BOOL GetRandomBytes(void* destination, std::size_t size)
{
    if (!destination && size > 0)
        return FALSE;
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from where it stopped. After a FALSE from inside the loop, the destination may be partly
    // filled.
    while (done < size) {
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FALSE;
        }
        done += static_cast<std::size_t>(got);
    }
    return TRUE;
}

}  // namespace host
