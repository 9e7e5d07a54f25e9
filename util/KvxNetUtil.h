#pragma once
// Network facts for the TCP socket and the frame: IPv4 address resolution, the connected-socket
// probe and the adapters' Ethernet addresses.

#include <cstdint>

#include "host/Win32Types.h"

struct sockaddr_in;

// Fills *out with family AF_INET, the port in network order and the address: "" (or null) is
// INADDR_ANY, else a dotted IPv4 address, else the first IPv4 address of a host-name lookup.
// A failed lookup, a port outside 0..65535 or a name longer than a DNS name sets the sockets'
// error to WSAEINVAL (and errno to EINVAL) and returns 0.
int KvxResolveAddress(const char* host, int port, sockaddr_in* out);

// Seconds the TCP socket has been connected; -1 for descriptor -1 and for a socket that is not
// connected (closed, never connected, not TCP, or an invalid descriptor). Descriptor 0 is a
// valid socket. With version flags below 0x10 (no NT platform: the time cannot be asked) it
// answers 1, as the Windows code does. The connection state is the kernel's (TCP_INFO:
// established, or closed by the peer only); the seconds count from KvxNoteConnected, or from
// the first probe that saw the socket connected.
int KvxGetConnectTime(host::SOCKET socket);
// KvxGetConnectTime != -1.
int KvxIsSocketConnected(host::SOCKET socket);
// Records now as the connect moment of the socket (the socket calls it once connected).
void KvxNoteConnected(host::SOCKET socket);

// Writes the 6-byte hardware addresses of the Ethernet adapters (loopback skipped) one after
// another, physical adapters first and each group by name (host::GetEthernetAddresses), as many
// as fit in capacity bytes; returns how many were written, -1 when the list cannot be read.
int GetMacAddresses(uint8_t* destination, int capacity);
