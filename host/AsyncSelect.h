#pragma once
// Asynchronous select: the stand-in for WSAAsyncSelect. A socket selected for a window reports
// FD_READ, FD_WRITE, FD_CONNECT, FD_ACCEPT and FD_CLOSE as posted messages (wParam the socket,
// lParam WSAMAKESELECTREPLY(event, error)), with Windows' rules:
//   - FD_WRITE once on registration when the socket is connected, after FD_CONNECT succeeded,
//     and again only after a send that would block, once the socket is writable;
//   - FD_READ when data is pending, re-armed by each recv (so a reader that drains the socket
//     gets one message per burst); bytes still pending are reported before FD_CLOSE;
//   - FD_ACCEPT when a connection waits, re-armed by accept;
//   - FD_CONNECT once when a non-blocking connect ends, its error in the high word;
//   - FD_CLOSE once, when the peer closed (error 0) or the connection broke (its error).
//
// There is no watcher thread: the thread that owns the window polls its selected sockets
// beside its message queue's wake descriptor, in GetMessageWithSockets / PumpSocketEvents.
// A selection made for a window of another thread wakes that thread.

#include "host/Win32Types.h"
#include "host/Window.h"

namespace host {

// Selects the events (FD_* bits) of the socket for the window with the message; the socket
// becomes non-blocking. Replaces any earlier selection of the socket; events 0 (or hwnd 0)
// cancel it (the socket stays non-blocking). 0 on success, SOCKET_ERROR with WSAENOTSOCK for
// an invalid socket or WSAEINVAL for an invalid window.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, LONG events);

// The window a socket is selected for, 0 when it is not selected (never, cancelled, or closed).
// An owner that finds another window there has handed the socket over.
HWND GetAsyncSelectWindow(SOCKET s);

// Polls the calling thread's selected sockets and its queue for at most timeoutMs (INFINITE
// waits), posting the socket messages that became due. Returns once the queue has something
// to retrieve, or on time-out.
void PumpSocketEvents(DWORD timeoutMs);

// GetMessage that also serves the calling thread's selected sockets: 1, 0 for WM_QUIT. The
// socket messages of its own windows come straight from the poll, after the queued messages,
// without passing through the queue.
BOOL GetMessageWithSockets(MSG* msg);

// ---- for host/Socket.cpp -------------------------------------------------------------------
namespace detail {
void SocketRecvDone(SOCKET s);        // re-arms FD_READ
void SocketSendBlocked(SOCKET s);     // re-arms FD_WRITE
void SocketAcceptDone(SOCKET s);      // re-arms FD_ACCEPT
void SocketConnectStarted(SOCKET s);  // a non-blocking connect is under way: FD_CONNECT follows
void SocketClosed(SOCKET s);          // drops the selection
void SocketEstablished(SOCKET s);     // connected (a later loss of the peer reports FD_CLOSE)
void SocketCreated(SOCKET s);         // a new socket: never connected yet
}  // namespace detail

}  // namespace host
