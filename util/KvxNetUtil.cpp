/*
 * Resolves IPv4 addresses and tells how long a TCP socket has been connected, using a process-wide
 * map of connect times. The map is keyed by socket identity and guarded by one mutex.
 * KvxNoteConnected overwrites a socket's entry, while KvxGetConnectTime reads it or creates it
 * when there is none, so a socket that was not noted starts at 0 seconds on its first probe.
 */
#include "util/KvxNetUtil.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/Clock.h"
#include "host/NetInfo.h"
#include "host/Socket.h"
#include "util/KvxSystem.h"

// Index: connect-time registry / resolution / probe / adapters.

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
    // The map is not destroyed at exit, so calls made during static destruction still find it. Use
    // it with g_registryLock held.
    static auto* registry = new std::unordered_map<uint64_t, Connection>;
    return *registry;
}
constexpr size_t kPruneAbove = 256;

bool SocketIdentity(host::SOCKET socket, uint64_t* id)
{
    return host::GetSocketIdentity(socket, id) != host::FALSE;
}

// Drops the entries whose socket is gone (its descriptor closed or holding another socket).
void PruneRegistry(std::unordered_map<uint64_t, Connection>& registry)
{
    for (auto it = registry.begin(); it != registry.end();) {
        uint64_t id = 0;
        // A reused descriptor still yields an identity, but a different one, so both tests are
        // needed.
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
        // Pruning comes before the insertion and may invalidate the iterator, which is not used
        // again on this path. Live sockets stay, so the map can grow beyond 256 entries.
        if (registry.size() >= kPruneAbove)
            PruneRegistry(registry);
        registry[id] = Connection{socket, now};
        return now;
    }
    return it->second.connectedMs;
}

}  // namespace

// ---- resolution --------------------------------------------------------------------------------
int KvxResolveAddress(const char* host, int port, sockaddr_in* out)
{
    // Callers read the sockets' error (WSAGetLastError) after a failure.
    auto fail = [] {
        errno = EINVAL;
        host::WSASetLastError(host::WSAEINVAL);
        return 0;
    };
    if (!out || port < 0 || port > 65535)
        return fail();
    const std::string name = host ? host : "";
    if (name.size() > kMaxHostName)
        return fail();
    if (!host::ResolveIpv4(name.c_str(), static_cast<uint16_t>(port), out))
        return fail();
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
    // The connection is checked before the registry is touched, so an unconnected socket does not
    // gain an entry.
    if (!host::IsTcpConnected(socket) || !SocketIdentity(socket, &id))
        return -1;
    const uint64_t since = ConnectedSince(socket, id, false);
    // Whole seconds are counted, so 2999 ms gives 2.
    return static_cast<int>((host::GetTickCount64() - since) / 1000);
}

int KvxIsSocketConnected(host::SOCKET socket)
{
    return KvxGetConnectTime(socket) != -1;
}

void KvxNoteConnected(host::SOCKET socket)
{
    // The reset replaces a time that an earlier probe may have stored for the same socket.
    uint64_t id = 0;
    if (socket >= 0 && SocketIdentity(socket, &id))
        ConnectedSince(socket, id, true);
}

// ---- adapters ------------------------------------------------------------------------------
int GetMacAddresses(uint8_t* destination, int capacity)
{
    return host::GetEthernetAddresses(destination, capacity);
}
