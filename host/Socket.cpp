/*
 * Wraps the system's TCP socket calls so that callers get Winsock-style results: a plain return
 * value plus an error number kept per thread. A failing call translates errno and stores it
 * through Fail or FailErrno, and WSAGetLastError reads it back. Calls that create, connect,
 * accept, read from or close a socket also notify the detail hooks, so that an asynchronous
 * selection can follow the socket's state. The timed waits recompute the time left before each
 * poll, so a signal does not lengthen them. WaitSocket and WaitEventsOrReadable report failure
 * only in their result and leave the stored error number alone.
 */
#include "host/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/AsyncSelect.h"
#include "host/Clock.h"
#include "host/Sync.h"

namespace host {
namespace {

// The address methods copy whole structures with memcpy, so a size mismatch would overrun bytes or
// leave part of it stale. This stops the build instead.
static_assert(sizeof(sockaddr_in) == sizeof(Ipv4SocketAddress::bytes), "sockaddr_in is 16 bytes");

// Successful calls do not clear it, so it keeps the number of the last failure until another
// failure or WSASetLastError replaces it.
thread_local int t_lastError = 0;

// Stores and answers in one step for functions that return int. Those that return BOOL or SOCKET
// ignore the result and return their own failure value.
int Fail(int error)
{
    t_lastError = error;
    return SOCKET_ERROR;
}

// Reads errno at once, so call it directly after the failing system call. A refused connection,
// for example, is stored as 10061.
int FailErrno()
{
    return Fail(WsaErrorFromErrno(errno));
}

// The comparison comes first because the unsigned subtraction would wrap once the deadline has
// passed. With a deadline of 5000, a clock of 4800 gives 200 and a clock of 5001 gives 0, which
// makes poll return at once.
int RemainingMs(std::uint64_t deadline)
{
    const std::uint64_t now = RealMilliseconds();
    return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

}  // namespace

// ---- error codes ---------------------------------------------------------------------------
int WSAGetLastError()
{
    return t_lastError;
}
void WSASetLastError(int error)
{
    t_lastError = error;
}

int WsaErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    // A closed or bad descriptor is reported as "not a socket"; WSAEBADF is not produced here.
    case EBADF:
        return WSAENOTSOCK;
    case EACCES:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Compiled only where the two values differ, since a duplicate case label would not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
        return WSAEWOULDBLOCK;
    // Winsock reports a non-blocking connect that is under way as WSAEWOULDBLOCK, so EINPROGRESS
    // must not map to WSAEINPROGRESS.
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    // Sending to a peer that is gone can fail with either value; callers need to handle only one
    // number.
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return WSAEHOSTUNREACH;
    default:
        return WSAEINVAL;
    }
}

// ---- addresses -----------------------------------------------------------------------------
sockaddr_in* Ipv4SocketAddress::get()
{
    // Gives a view of the storage itself, so writes through the pointer change this address. The
    // alignas(8) on bytes meets the structure's alignment.
    return reinterpret_cast<sockaddr_in*>(bytes);
}
const sockaddr_in* Ipv4SocketAddress::get() const
{
    return reinterpret_cast<const sockaddr_in*>(bytes);
}

std::uint32_t Ipv4SocketAddress::AddressNetworkOrder() const
{
    // Copying out through memcpy avoids reading the byte array through a pointer of another type.
    sockaddr_in a;
    std::memcpy(&a, bytes, sizeof a);
    return a.sin_addr.s_addr;
}

std::uint16_t Ipv4SocketAddress::PortNetworkOrder() const
{
    sockaddr_in a;
    std::memcpy(&a, bytes, sizeof a);
    return a.sin_port;
}

// Does no byte swapping: both arguments must already be in network order, so port 80 is passed as
// htons(80).
void Ipv4SocketAddress::Set(std::uint32_t addressNetworkOrder, std::uint16_t portNetworkOrder)
{
    sockaddr_in a;
    // Clears the padding too, so two addresses set to the same host and port are equal byte for
    // byte.
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addressNetworkOrder;
    a.sin_port = portNetworkOrder;
    std::memcpy(bytes, &a, sizeof a);
}

// ---- creation and closing ------------------------------------------------------------------
SOCKET CreateTcpSocket()
{
    // The flag is applied as the socket is made, which leaves no moment in which a process started
    // by another thread could inherit it.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    detail::SocketCreated(s);
    return s;
}

int closesocket(SOCKET s)
{
    if (s < 0)
        return Fail(WSAENOTSOCK);
    // Must come before close: once closed, the number may be given to a new socket on another
    // thread, and the notice would then concern the wrong one.
    detail::SocketClosed(s);
    if (::close(s) != 0)
        return FailErrno();
    return 0;
}

// Ends traffic in both directions but keeps the descriptor open, so closesocket is still needed
// afterwards.
int ShutdownSocket(SOCKET s)
{
    if (s < 0)
        return Fail(WSAENOTSOCK);
    if (::shutdown(s, SHUT_RDWR) != 0)
        return FailErrno();
    return 0;
}

BOOL SetSocketNonBlocking(SOCKET s, bool nonBlocking)
{
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) {
        FailErrno();
        return FALSE;
    }
    // Only the O_NONBLOCK bit changes and the other status flags are kept. When the mode is
    // already right, the second system call is skipped.
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(s, F_SETFL, wanted) != 0) {
        FailErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL IsSocketNonBlocking(SOCKET s)
{
    const int flags = ::fcntl(s, F_GETFL);
    // The sign test is needed because a failed fcntl gives -1, which has the O_NONBLOCK bit set. A
    // failure therefore reads as FALSE, and no error is stored.
    return flags >= 0 && (flags & O_NONBLOCK) ? TRUE : FALSE;
}

BOOL SetSocketNoDelay(SOCKET s, bool noDelay)
{
    const int value = noDelay ? 1 : 0;
    if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0) {
        FailErrno();
        return FALSE;
    }
    return TRUE;
}

// ---- connecting ----------------------------------------------------------------------------
BOOL ConnectWithTimeout(SOCKET s, const Ipv4SocketAddress& address, DWORD timeoutMs)
{
    // Kept for the whole call: it tells whether the mode must be switched and is written back at
    // the end.
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) {
        FailErrno();
        return FALSE;
    }
    // On a blocking socket the connect itself would wait for as long as the system likes and
    // ignore timeoutMs.
    if (!(flags & O_NONBLOCK) && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        FailErrno();
        return FALSE;
    }
    // Holds an errno value up to the end. It is translated only after the flags are restored, so
    // that fcntl cannot disturb it.
    int error = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(address.bytes), sizeof(sockaddr_in)) != 0) {
        error = errno;
        // A connect interrupted by a signal carries on in the background, so it is waited for like
        // one in progress rather than called again.
        if (error == EINPROGRESS || error == EINTR) {
            const std::uint64_t deadline = RealMilliseconds() + timeoutMs;
            // Assumes a time-out; this value stands unless the poll below brings another outcome.
            error = ETIMEDOUT;
            for (;;) {
                pollfd p{s, POLLOUT, 0};
                const int n = ::poll(&p, 1, RemainingMs(deadline));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                if (n == 0)
                    break;  // the deadline passed
                // Writable only means that the attempt has finished. SO_ERROR tells how: 0 for
                // connected, or an errno such as ECONNREFUSED.
                int soError = 0;
                socklen_t length = sizeof soError;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
                    soError = errno;
                error = soError;
                break;
            }
        }
    }
    ::fcntl(s, F_SETFL, flags);
    // The socket stays open after a failure, so closing it is left to the caller.
    if (error != 0) {
        Fail(WsaErrorFromErrno(error));
        return FALSE;
    }
    detail::SocketEstablished(s);
    return TRUE;
}

int connect(SOCKET s, const Ipv4SocketAddress& address)
{
    if (::connect(s, reinterpret_cast<const sockaddr*>(address.bytes), sizeof(sockaddr_in)) == 0) {
        detail::SocketEstablished(s);
        // A blocking connect is complete at this point and has no later event to report.
        if (!IsSocketNonBlocking(s))
            return 0;
        // Loopback connects may complete at once; a non-blocking connect still reports through
        // FD_CONNECT, as on Windows.
        detail::SocketConnectStarted(s);
        // The connection already exists although the answer is an error, so non-blocking callers
        // handle immediate and delayed connects in the same way.
        return Fail(WSAEWOULDBLOCK);
    }
    // Other errors leave no connect under way, so there is no later completion to announce.
    if (errno == EINPROGRESS)
        detail::SocketConnectStarted(s);
    return FailErrno();
}

int bind(SOCKET s, const Ipv4SocketAddress& address)
{
    if (::bind(s, reinterpret_cast<const sockaddr*>(address.bytes), sizeof(sockaddr_in)) != 0)
        return FailErrno();
    return 0;
}

int listen(SOCKET s, int backlog)
{
    if (::listen(s, backlog) != 0)
        return FailErrno();
    return 0;
}

SOCKET accept(SOCKET s, Ipv4SocketAddress* peer)
{
    sockaddr_in a;
    socklen_t length = sizeof a;
    // The new socket starts out blocking even when the listening one is not, because Linux does
    // not pass O_NONBLOCK on.
    const int c = ::accept4(s, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
    // Called whether or not a connection was taken, so an empty attempt also re-arms FD_ACCEPT.
    detail::SocketAcceptDone(s);
    if (c < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    detail::SocketEstablished(c);
    // Callers that do not need the peer's address may pass null.
    if (peer)
        std::memcpy(peer->bytes, &a, sizeof a);
    return c;
}

int getpeername(SOCKET s, Ipv4SocketAddress* out)
{
    // Filled locally first, so out is unchanged when the call fails or the address is not IPv4.
    sockaddr_in a;
    socklen_t length = sizeof a;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return FailErrno();
    if (a.sin_family != AF_INET)
        return Fail(WSAEINVAL);
    // Having a peer shows that the socket is connected, so the hook is told here as well.
    detail::SocketEstablished(s);
    std::memcpy(out->bytes, &a, sizeof a);
    return 0;
}

int getsockname(SOCKET s, Ipv4SocketAddress* out)
{
    sockaddr_in a;
    socklen_t length = sizeof a;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return FailErrno();
    if (a.sin_family != AF_INET)
        return Fail(WSAEINVAL);
    // No hook is called, since a local address exists before any connection does.
    std::memcpy(out->bytes, &a, sizeof a);
    return 0;
}

// ---- data ----------------------------------------------------------------------------------
int send(SOCKET s, const void* data, int size)
{
    // A negative size would turn into a huge size_t in the cast below.
    if (size < 0)
        return Fail(WSAEINVAL);
    for (;;) {
        // With MSG_NOSIGNAL a closed connection gives EPIPE, reported as WSAECONNRESET, instead of
        // a signal that would end the process by default.
        const ssize_t n = ::send(s, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        // The count may be smaller than size; the caller must send the rest itself.
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        // Only a full send buffer needs a later FD_WRITE; other errors would not be cured by
        // waiting.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            detail::SocketSendBlocked(s);
        return FailErrno();
    }
}

int recv(SOCKET s, void* buffer, int size)
{
    if (size < 0)
        return Fail(WSAEINVAL);
    for (;;) {
        const ssize_t n = ::recv(s, buffer, static_cast<size_t>(size), 0);
        // Retried before the hook runs, so the hook is called once per finished recv and not for
        // each interruption.
        if (n < 0 && errno == EINTR)
            continue;
        // Saved first because the hook may make calls that change errno.
        const int saved = errno;
        detail::SocketRecvDone(s);
        // A size of 0 also gives 0 here, so only a recv that asked for data can take 0 as the
        // peer's close.
        if (n >= 0)
            return static_cast<int>(n);
        return Fail(WsaErrorFromErrno(saved));
    }
}

// ---- waits ---------------------------------------------------------------------------------
int WaitSocket(SOCKET s, int kinds, DWORD timeoutMs)
{
    short events = 0;
    if (kinds & kSocketReadable)
        events |= POLLIN;
    if (kinds & kSocketWritable)
        events |= POLLOUT;
    // The sum is 64-bit, so a large timeout does not wrap. For INFINITE the deadline goes unused,
    // as poll gets -1.
    const std::uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : RealMilliseconds() + timeoutMs;
    for (;;) {
        pollfd p{s, events, 0};
        const int n = ::poll(&p, 1, timeoutMs == INFINITE ? -1 : RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kSocketError;
        if (n == 0)
            return 0;
        int ready = 0;
        if (p.revents & POLLIN)
            ready |= kSocketReadable;
        if (p.revents & POLLOUT)
            ready |= kSocketWritable;
        // poll reports these conditions even when they were not asked for. A socket that is both
        // writable and failed gives 2 | 4 = 6, so test the bits rather than compare for equality.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            ready |= kSocketError;
        return ready;
    }
}

DWORD WaitEventsOrReadable(SOCKET s, Event* const* events, std::size_t count, DWORD timeoutMs)
{
    if (s < 0 || !events || count == 0 || count > MAXIMUM_WAIT_OBJECTS)
        return WAIT_FAILED;
    // One slot more than the event limit, so that the socket still fits beside 64 events.
    pollfd fds[MAXIMUM_WAIT_OBJECTS + 1];
    for (std::size_t i = 0; i < count; ++i) {
        // All events are checked before any is tried, so a bad argument never consumes an event.
        if (!events[i] || !events[i]->IsValid())
            return WAIT_FAILED;
        fds[i] = pollfd{events[i]->PollDescriptor(), POLLIN, 0};
    }
    // The socket takes the slot after the events, which is why its result is WAIT_OBJECT_0 +
    // count. POLLRDHUP also wakes the wait when the peer stops sending.
    fds[count] = pollfd{s, POLLIN | POLLRDHUP, 0};
    const std::uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : RealMilliseconds() + timeoutMs;
    for (;;) {
        // TryAcquire decides and poll only wakes the thread. Trying first also lets a wait with
        // timeout 0 take an event that is already set.
        for (std::size_t i = 0; i < count; ++i) {
            if (events[i]->TryAcquire())
                return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
        const int n = ::poll(fds, count + 1, timeoutMs == INFINITE ? -1 : RemainingMs(deadline));
        // An interruption passes the checks below, as n is negative, and starts another round with
        // the time left.
        if (n < 0 && errno != EINTR)
            return WAIT_FAILED;
        if (n > 0 && fds[count].revents != 0) {
            // An event set while poll slept wins over the socket. With three events and none set,
            // the socket answers WAIT_OBJECT_0 + 3.
            for (std::size_t i = 0; i < count; ++i) {
                if (events[i]->TryAcquire())
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
            }
            return WAIT_OBJECT_0 + static_cast<DWORD>(count);
        }
        // When only an event woke the poll, n is positive and the loop goes back to take it; if
        // another thread was faster, the wait continues.
        if (n == 0 && timeoutMs != INFINITE && RemainingMs(deadline) == 0)
            return WAIT_TIMEOUT;
    }
}

}  // namespace host
