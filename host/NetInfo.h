#pragma once
// Network facts the system asks of the machine: IPv4 name resolution, the kernel's view of a
// TCP socket, the adapters' Ethernet addresses, and random bytes from the kernel.

#include <cstddef>
#include <cstdint>

#include "host/Win32Types.h"

struct sockaddr_in;

namespace host {

// Fills *out (AF_INET, the port in network order): "" is INADDR_ANY, else a dotted IPv4
// address, else the first IPv4 address a host-name lookup gives. FALSE when the lookup fails.
BOOL ResolveIpv4(const char* name, std::uint16_t port, sockaddr_in* out);

// An identity of the socket that the kernel never reuses (its cookie, else its inode), so a
// descriptor closed and opened again is told apart. FALSE for a descriptor that is not open.
BOOL GetSocketIdentity(SOCKET s, std::uint64_t* id);

// TRUE while the TCP connection is established, or closed by the peer only (Windows counts such
// a socket connected until it is closed here).
BOOL IsTcpConnected(SOCKET s);

// Writes the 6-byte hardware addresses of the Ethernet adapters (loopback skipped), as many as
// fit in capacity bytes; the count, -1 when the adapter list cannot be read. Adapters with a
// device (physical ones) come first, each group in name order, so that bridges and virtual pairs
// that come and go do not move them (the machine id is made from the first addresses).
int GetEthernetAddresses(std::uint8_t* destination, int capacity);
// The same over a folder laid out as /sys/class/net (<name>/type, <name>/address,
// <name>/device); -1 when the folder cannot be read.
int GetEthernetAddressesFrom(const char* sysClassNet, std::uint8_t* destination, int capacity);

// Fills the buffer from the kernel's random source; FALSE when it cannot.
BOOL GetRandomBytes(void* destination, std::size_t size);

}  // namespace host
