#pragma once
// CKvxAsyncSocket: the shape of MFC's CAsyncSocket that the proxy socket derives from. A
// socket notifies its object through a hidden window of the thread that created it
// (asynchronous select), so every notification runs on that thread, inside its message loop.
//
// Why two patterns in util/: CKvxSocket runs its own network thread because a request blocks its
// caller until the answer arrives, and the answer must be read meanwhile; the proxy sockets built
// on this class never block their thread (each step of a proxy handshake is one notification),
// and their owners expect the notifications on their own thread, as MFC delivers them.

#include "host/Socket.h"
#include "host/Win32Types.h"

namespace host {
class Window;
}

constexpr host::UINT WM_KVX_ASYNC_SOCKET = 11027;  // WM_USER + 10003: notifications to the object

class CKvxAsyncSocket {
public:
    CKvxAsyncSocket();
    virtual ~CKvxAsyncSocket();
    CKvxAsyncSocket(const CKvxAsyncSocket&) = delete;
    CKvxAsyncSocket& operator=(const CKvxAsyncSocket&) = delete;

    // A TCP socket bound to the host and port ("" and 0: any), selected for the events.
    // FALSE with WSAGetLastError on failure.
    host::BOOL Create(int port = 0, const char* address = nullptr,
                      long events = host::FD_READ | host::FD_WRITE | host::FD_OOB | host::FD_ACCEPT |
                                    host::FD_CONNECT | host::FD_CLOSE);
    // Takes a connected or listening handle for all events.
    host::BOOL Attach(host::SOCKET socket, long events = host::FD_READ | host::FD_WRITE | host::FD_OOB |
                                                         host::FD_ACCEPT | host::FD_CONNECT | host::FD_CLOSE);
    // Gives the handle away: no more notifications, the object no longer closes it.
    host::SOCKET Detach();
    // Closes the socket unless it was handed over (selected for another window since).
    virtual void Close();

    virtual host::BOOL ConnectAddress(const host::Ipv4SocketAddress& address);
    // Connects by host text (dotted address or name); FALSE with WSAEWOULDBLOCK while under way.
    virtual host::BOOL Connect(const char* host, int port);
    virtual int Receive(void* buffer, int size);
    virtual int Send(const void* data, int size);
    virtual host::BOOL Listen(int backlog = 5);
    virtual host::BOOL Accept(CKvxAsyncSocket& other);

    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual void OnOutOfBandData(int error);
    virtual void OnAccept(int error);
    virtual void OnConnect(int error);
    virtual void OnClose(int error);

    host::SOCKET m_hSocket = host::INVALID_SOCKET;

private:
    friend class KvxSocketNotifyWindow;
    host::BOOL Select(long events);
    host::Window* window_ = nullptr;  // the hidden window, made on first selection
};
