/*
 * Wraps a non-blocking socket whose events arrive as window messages. Create or Attach stores a
 * handle, and Select ties it to a hidden window made on first use; that window's procedure then
 * calls the matching handler with the event's error code. The window outlives a closed or detached
 * handle and serves the next one. Close really closes the handle only while the selection still
 * points at this window, so failure paths that come before a successful selection call closesocket
 * themselves.
 */
#include "util/KvxAsyncSocket.h"

#include "host/AsyncSelect.h"
#include "host/Window.h"
#include "util/KvxNetUtil.h"

namespace {

constexpr const char* kNotifyClass = "Kvx Async Socket Window";

}  // namespace

// The hidden window that turns select messages into the object's notifications.
class KvxSocketNotifyWindow : public host::Window {
public:
    explicit KvxSocketNotifyWindow(CKvxAsyncSocket* owner) : owner_(owner) {}
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        // The handle test drops messages still queued for a socket that has since been closed,
        // detached or replaced, so a late event does not reach a handler.
        if (message != WM_KVX_ASYNC_SOCKET || !owner_ ||
            static_cast<host::SOCKET>(wParam) != owner_->m_hSocket)
            return Window::WindowProc(message, wParam, lParam);
        const int error = host::WSAGETSELECTERROR(lParam);
        switch (host::WSAGETSELECTEVENT(lParam)) {
        case host::FD_READ:
            owner_->OnReceive(error);
            break;
        case host::FD_WRITE:
            owner_->OnSend(error);
            break;
        case host::FD_OOB:
            owner_->OnOutOfBandData(error);
            break;
        case host::FD_ACCEPT:
            owner_->OnAccept(error);
            break;
        case host::FD_CONNECT:
            owner_->OnConnect(error);
            break;
        case host::FD_CLOSE:
            owner_->OnClose(error);
            break;
        default:
            break;
        }
        return 0;
    }
    CKvxAsyncSocket* owner_;
};

CKvxAsyncSocket::CKvxAsyncSocket() = default;

CKvxAsyncSocket::~CKvxAsyncSocket()
{
    // Close compares the handle's selection with window_, so it must run before the window is
    // deleted.
    CKvxAsyncSocket::Close();
    delete window_;
    window_ = nullptr;
}

host::BOOL CKvxAsyncSocket::Select(long events)
{
    if (!window_) {
        host::WNDCLASS info;
        // All objects share one window class, so it is registered only when the lookup fails.
        if (!host::GetClassInfo(kNotifyClass, &info)) {
            host::WNDCLASS wc;
            wc.lpszClassName = kNotifyClass;
            host::RegisterClass(wc);
        }
        auto* w = new KvxSocketNotifyWindow(this);
        if (!w->CreateEx(0, kNotifyClass, "", host::WS_POPUP, 0, 0, 0, 0, 0)) {
            delete w;
            return host::FALSE;
        }
        // Stored only after creation succeeded, so a failed attempt is retried by the next Select.
        window_ = w;
    }
    return host::WSAAsyncSelect(m_hSocket, window_->GetSafeHwnd(), WM_KVX_ASYNC_SOCKET,
                                static_cast<host::LONG>(events)) == 0
               ? host::TRUE
               : host::FALSE;
}

host::BOOL CKvxAsyncSocket::Create(int port, const char* address, long events)
{
    if (m_hSocket != host::INVALID_SOCKET) {
        host::WSASetLastError(host::WSAEINVAL);
        return host::FALSE;
    }
    m_hSocket = host::CreateTcpSocket();
    if (m_hSocket == host::INVALID_SOCKET)
        return host::FALSE;
    // Port 0 without an address needs no bind: the system picks the local end when connecting.
    if (port != 0 || (address && *address)) {
        host::Ipv4SocketAddress a;
        if (!KvxResolveAddress(address ? address : "", port, a.get()) || host::bind(m_hSocket, a) != 0) {
            // Close() would not release the handle here, because it has not been selected for
            // window_ yet.
            host::closesocket(m_hSocket);
            m_hSocket = host::INVALID_SOCKET;
            return host::FALSE;
        }
    }
    if (!Select(events)) {
        host::closesocket(m_hSocket);
        m_hSocket = host::INVALID_SOCKET;
        return host::FALSE;
    }
    return host::TRUE;
}

host::BOOL CKvxAsyncSocket::Attach(host::SOCKET socket, long events)
{
    if (m_hSocket != host::INVALID_SOCKET || socket == host::INVALID_SOCKET)
        return host::FALSE;
    m_hSocket = socket;
    if (!Select(events)) {
        m_hSocket = host::INVALID_SOCKET;  // still the caller's
        return host::FALSE;
    }
    return host::TRUE;
}

// Cancels the selection before giving the handle up. The window is kept, and messages already
// queued for the handle fail its handle test.
host::SOCKET CKvxAsyncSocket::Detach()
{
    const host::SOCKET s = m_hSocket;
    if (s != host::INVALID_SOCKET)
        host::WSAAsyncSelect(s, 0, 0, 0);
    m_hSocket = host::INVALID_SOCKET;
    return s;
}

void CKvxAsyncSocket::Close()
{
    if (m_hSocket == host::INVALID_SOCKET)
        return;
    // A handle whose selection went to another window was handed over (the TCP socket attached
    // it): it is not ours to close any more, and its number may already name another socket.
    const host::HWND selectedFor = host::GetAsyncSelectWindow(m_hSocket);
    if (window_ && selectedFor == window_->GetSafeHwnd())
        host::closesocket(m_hSocket);
    m_hSocket = host::INVALID_SOCKET;
}

host::BOOL CKvxAsyncSocket::ConnectAddress(const host::Ipv4SocketAddress& address)
{
    return host::connect(m_hSocket, address) == 0 ? host::TRUE : host::FALSE;
}

// Resolves the host and passes the result to the virtual ConnectAddress, so an override there sees
// these calls too. An empty host or a failed lookup is reported as WSAEINVAL.
host::BOOL CKvxAsyncSocket::Connect(const char* host, int port)
{
    host::Ipv4SocketAddress a;
    if (!host || !*host || !KvxResolveAddress(host, port, a.get())) {
        host::WSASetLastError(host::WSAEINVAL);
        return host::FALSE;
    }
    return ConnectAddress(a);
}

int CKvxAsyncSocket::Receive(void* buffer, int size)
{
    return host::recv(m_hSocket, buffer, size);
}
int CKvxAsyncSocket::Send(const void* data, int size)
{
    return host::send(m_hSocket, data, size);
}

host::BOOL CKvxAsyncSocket::Listen(int backlog)
{
    return host::listen(m_hSocket, backlog) == 0 ? host::TRUE : host::FALSE;
}

host::BOOL CKvxAsyncSocket::Accept(CKvxAsyncSocket& other)
{
    const host::SOCKET s = host::accept(m_hSocket, nullptr);
    if (s == host::INVALID_SOCKET)
        return host::FALSE;
    // Attach selects the new handle for other's own window. If that fails, ownership has stayed
    // here and the handle would leak unless closed.
    if (!other.Attach(s)) {
        host::closesocket(s);
        return host::FALSE;
    }
    return host::TRUE;
}

// Empty defaults: an event without an override is consumed with no effect.
void CKvxAsyncSocket::OnReceive(int) {}
void CKvxAsyncSocket::OnSend(int) {}
void CKvxAsyncSocket::OnOutOfBandData(int) {}
void CKvxAsyncSocket::OnAccept(int) {}
void CKvxAsyncSocket::OnConnect(int) {}
void CKvxAsyncSocket::OnClose(int) {}
