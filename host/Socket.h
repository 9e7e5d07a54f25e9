#pragma once
// TCP sockets: the stand-in for the Winsock calls the system makes (socket, connect, send, recv,
// closesocket, bind, listen, accept, getpeername, WSAGetLastError).
//
// Index: error codes - addresses - creation and closing - connecting - data - waits.
//
// Descriptor 0 is a valid socket (a process started without standard input may get it); only
// INVALID_SOCKET (-1) is invalid. Sends never raise SIGPIPE. Errors are reported through
// WSAGetLastError with the Windows numbers, per thread.

#include <cstddef>
#include <cstdint>

#include "host/Win32Types.h"

struct sockaddr_in;

namespace host {

// ---- error codes ---------------------------------------------------------------------------
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;

// The calling thread's last socket error (0 after a call that succeeded is not promised, as on
// Windows: read it right after a call that failed).
int WSAGetLastError();
void WSASetLastError(int error);
// The Windows number for an errno value (WSAEINVAL for values without a match).
int WsaErrorFromErrno(int error);

// ---- addresses -----------------------------------------------------------------------------
// Room for one IPv4 socket address, for code that must not include the system's socket headers
// (fill it with KvxResolveAddress through get()).
struct Ipv4SocketAddress {
    alignas(8) unsigned char bytes[16] = {};
    sockaddr_in* get();
    const sockaddr_in* get() const;
    // Network byte order, as they are stored.
    std::uint32_t AddressNetworkOrder() const;
    std::uint16_t PortNetworkOrder() const;
    void Set(std::uint32_t addressNetworkOrder, std::uint16_t portNetworkOrder);
};

// ---- creation and closing ------------------------------------------------------------------
// A blocking IPv4 TCP socket (close-on-exec), or INVALID_SOCKET.
SOCKET CreateTcpSocket();
// closesocket: also cancels an asynchronous selection (host/AsyncSelect.h). Close a selected
// socket only on the thread that polls it or once that thread stopped.
int closesocket(SOCKET s);
// shutdown(SD_BOTH): wakes sends blocked on the socket in other threads.
int ShutdownSocket(SOCKET s);
BOOL SetSocketNonBlocking(SOCKET s, bool nonBlocking);
BOOL IsSocketNonBlocking(SOCKET s);
// TCP_NODELAY: small writes leave at once instead of waiting for the peer's acknowledgement.
BOOL SetSocketNoDelay(SOCKET s, bool noDelay);

// ---- connecting ----------------------------------------------------------------------------
// Connects a socket within timeoutMs: a non-blocking connect, a poll with a deadline, SO_ERROR
// checked, and the socket's blocking mode restored. FALSE with WSAGetLastError set on refusal
// (WSAECONNREFUSED), time-out (WSAETIMEDOUT) or any other failure.
BOOL ConnectWithTimeout(SOCKET s, const Ipv4SocketAddress& address, DWORD timeoutMs);
// Winsock's connect on a socket in either mode: 0 on success, SOCKET_ERROR otherwise; a
// non-blocking socket whose connect is under way answers SOCKET_ERROR with WSAEWOULDBLOCK (and
// an asynchronous selection then reports FD_CONNECT).
int connect(SOCKET s, const Ipv4SocketAddress& address);
int bind(SOCKET s, const Ipv4SocketAddress& address);
int listen(SOCKET s, int backlog);
// A new socket (blocking), or INVALID_SOCKET (WSAEWOULDBLOCK when none waits on a non-blocking
// socket). Re-arms FD_ACCEPT.
SOCKET accept(SOCKET s, Ipv4SocketAddress* peer);
int getpeername(SOCKET s, Ipv4SocketAddress* out);
int getsockname(SOCKET s, Ipv4SocketAddress* out);

// ---- data ----------------------------------------------------------------------------------
// send/recv with no flags. -1 with WSAEWOULDBLOCK when a non-blocking socket cannot proceed.
// recv answers 0 once the peer closed. Each recv re-arms FD_READ and a send that would block
// re-arms FD_WRITE (host/AsyncSelect.h).
int send(SOCKET s, const void* data, int size);
int recv(SOCKET s, void* buffer, int size);

// ---- waits ---------------------------------------------------------------------------------
constexpr int kSocketReadable = 1;
constexpr int kSocketWritable = 2;
constexpr int kSocketError = 4;
// Polls the socket for the kinds asked (kSocketReadable, kSocketWritable) for at most timeoutMs;
// returns the kinds that are ready (kSocketError for an error or hang-up), 0 on time-out.
int WaitSocket(SOCKET s, int kinds, DWORD timeoutMs);

class Event;
// Waits until one of the events is set (WAIT_OBJECT_0 + its index, the lowest first; an
// auto-reset event is consumed) or the socket has something to read, its end or an error
// (WAIT_OBJECT_0 + count); WAIT_TIMEOUT, or WAIT_FAILED for bad arguments.
DWORD WaitEventsOrReadable(SOCKET s, Event* const* events, std::size_t count, DWORD timeoutMs);

}  // namespace host
