#include "host/AsyncSelect.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/Clock.h"
#include "host/Socket.h"
#include "host/Thread.h"

namespace host {
namespace {

// ---- the selections ------------------------------------------------------------------------
struct Selection {
    HWND hwnd = 0;
    UINT message = 0;
    LONG events = 0;
    DWORD owner = 0;              // thread that owns hwnd and polls the socket
    bool active = false;          // connected or listening: the socket may be polled
    bool listening = false;       // readable means FD_ACCEPT
    bool connectPending = false;  // FD_CONNECT is due when the connect ends
    bool readArmed = true;        // FD_READ / FD_ACCEPT / FD_CLOSE may be reported
    bool writeArmed = false;      // FD_WRITE is due once the socket is writable
    bool closeReported = false;   // FD_CLOSE (or a failed FD_CONNECT) went out: nothing more
};

std::mutex g_lock;
std::unordered_map<SOCKET, std::shared_ptr<Selection>>& Selections()
{
    static auto* map = new std::unordered_map<SOCKET, std::shared_ptr<Selection>>;
    return *map;
}

// Sockets seen connected since they were made: one that is no longer connected was reset or
// closed, and still owes its owner an FD_CLOSE.
std::unordered_set<SOCKET>& Established()
{
    static auto* set = new std::unordered_set<SOCKET>;
    return *set;
}

// The raw call: host::getpeername takes g_lock, and this runs under it.
bool IsConnected(SOCKET s)
{
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    return ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// Under g_lock.
bool WasConnected(SOCKET s)
{
    return Established().count(s) != 0;
}

bool IsListening(SOCKET s)
{
    int value = 0;
    socklen_t length = sizeof value;
    return ::getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) == 0 && value != 0;
}

int SocketErrorOf(SOCKET s)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error;
}

// Wakes the owner when the change comes from another thread, so that its poll set is rebuilt.
void WakeOwner(const Selection& sel)
{
    if (sel.owner != GetCurrentThreadId())
        PostMessage(sel.hwnd, WM_NULL, 0, 0);
}

template <typename Change>
void Update(SOCKET s, Change change)
{
    std::shared_ptr<Selection> sel;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = Selections().find(s);
        if (it == Selections().end())
            return;
        sel = it->second;
        if (!change(*sel))
            return;
    }
    WakeOwner(*sel);
}

struct Post {
    HWND hwnd;
    UINT message;
    SOCKET socket;
    LPARAM lParam;
};

// What one poll result of one socket means; the flags change under the lock.
void Judge(SOCKET s, Selection& sel, short revents, std::vector<Post>& out)
{
    auto emit = [&](LONG event, int error) {
        if (sel.events & event)
            out.push_back({sel.hwnd, sel.message, s,
                           WSAMAKESELECTREPLY(static_cast<unsigned>(event), static_cast<unsigned>(error))});
    };
    if (sel.connectPending) {
        if (!(revents & (POLLOUT | POLLERR | POLLHUP)))
            return;
        sel.connectPending = false;
        const int error = SocketErrorOf(s);
        emit(FD_CONNECT, WsaErrorFromErrno(error));
        if (error != 0) {
            sel.closeReported = true;
            return;
        }
        sel.active = true;
        sel.readArmed = true;
        sel.writeArmed = false;
        emit(FD_WRITE, 0);
        return;
    }
    const bool broken = (revents & (POLLERR | POLLHUP)) != 0;
    if (sel.readArmed && (revents & (POLLIN | POLLERR | POLLHUP))) {
        if (sel.listening) {
            sel.readArmed = false;
            emit(FD_ACCEPT, 0);
        } else if ((revents & POLLIN) && !(revents & (POLLRDHUP | POLLERR | POLLHUP))) {
            // Data and no end in sight: FD_READ without asking the socket again.
            sel.readArmed = false;
            emit(FD_READ, 0);
        } else {
            char byte = 0;
            const ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n > 0) {
                // Pending bytes first: FD_CLOSE comes once they have been read.
                sel.readArmed = false;
                emit(FD_READ, 0);
            } else if (n == 0) {
                sel.closeReported = true;
                emit(FD_CLOSE, 0);
                return;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                sel.closeReported = true;
                emit(FD_CLOSE, WsaErrorFromErrno(errno));
                return;
            }
        }
    }
    if (sel.writeArmed && (revents & (POLLOUT | POLLERR | POLLHUP))) {
        sel.writeArmed = false;
        emit(FD_WRITE, 0);
    }
    if (broken && !sel.readArmed)
        sel.writeArmed = false;  // nothing to poll until a recv re-arms the socket
}

}  // namespace

// ---- selecting -----------------------------------------------------------------------------
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, LONG events)
{
    if (s < 0) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    if (!SetSocketNonBlocking(s, true)) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    if (events == 0 || hwnd == 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        Selections().erase(s);
        return 0;
    }
    const DWORD owner = GetWindowThreadId(hwnd);
    if (owner == 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    auto sel = std::make_shared<Selection>();
    sel->hwnd = hwnd;
    sel->message = message;
    sel->events = events;
    sel->owner = owner;
    const bool connected = IsConnected(s);
    if (connected) {
        sel->active = true;
        sel->writeArmed = true;  // FD_WRITE once on registration
    } else if (IsListening(s)) {
        sel->active = true;
        sel->listening = true;
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (connected)
            Established().insert(s);
        else if (!sel->active && WasConnected(s))
            sel->active = true;  // reset before the selection: the poll reports its FD_CLOSE
        Selections()[s] = sel;
    }
    WakeOwner(*sel);
    return 0;
}

HWND GetAsyncSelectWindow(SOCKET s)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = Selections().find(s);
    return it == Selections().end() ? 0 : it->second->hwnd;
}

// ---- polling -------------------------------------------------------------------------------
namespace {

// The socket messages of the calling thread's own windows that GetMessageWithSockets hands out
// directly: posting them to itself would cost the queue's descriptor a write and a read.
thread_local std::deque<MSG> t_due;

void Pump(DWORD timeoutMs, bool direct);

}  // namespace

void PumpSocketEvents(DWORD timeoutMs)
{
    Pump(timeoutMs, false);
}

namespace {

void Pump(DWORD timeoutMs, bool direct)
{
    const DWORD self = GetCurrentThreadId();
    const int queueFd = GetMessageQueueFd();
    const std::uint64_t start = RealMilliseconds();
    std::vector<pollfd> fds;
    std::vector<std::pair<SOCKET, std::shared_ptr<Selection>>> polled;
    std::vector<Post> posts;
    for (;;) {
        fds.clear();
        polled.clear();
        fds.push_back(pollfd{queueFd, POLLIN, 0});
        {
            std::lock_guard<std::mutex> hold(g_lock);
            for (auto& [s, sel] : Selections()) {
                if (sel->owner != self || sel->closeReported)
                    continue;
                if (!sel->active && !sel->connectPending) {
                    // A blocking connect or a listen made after the selection.
                    if (IsConnected(s)) {
                        sel->active = true;
                        sel->writeArmed = true;
                        Established().insert(s);
                    } else if (WasConnected(s)) {
                        sel->active = true;  // connected once and gone: FD_CLOSE is due
                    } else if (IsListening(s)) {
                        sel->active = true;
                        sel->listening = true;
                    } else {
                        continue;
                    }
                }
                short ev = 0;
                if (sel->connectPending)
                    ev = POLLOUT;
                else {
                    if (sel->readArmed && (sel->events & (FD_READ | FD_CLOSE | FD_ACCEPT)))
                        ev |= POLLIN | POLLRDHUP;
                    if (sel->writeArmed && (sel->events & FD_WRITE))
                        ev |= POLLOUT;
                }
                if (ev == 0)
                    continue;
                fds.push_back(pollfd{s, ev, 0});
                polled.emplace_back(s, sel);
            }
        }
        int wait = -1;
        const DWORD queueWait = GetQueueWaitTimeout();
        if (timeoutMs != INFINITE) {
            const std::uint64_t elapsed = RealMilliseconds() - start;
            wait = elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
        }
        if (queueWait != INFINITE && (wait < 0 || static_cast<DWORD>(wait) > queueWait))
            wait = static_cast<int>(queueWait);
        const int n = ::poll(fds.data(), fds.size(), wait);
        if (n < 0 && errno != EINTR)
            return;
        posts.clear();
        if (n > 0) {
            std::lock_guard<std::mutex> hold(g_lock);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                auto& [s, sel] = polled[i - 1];
                auto it = Selections().find(s);
                if (it == Selections().end() || it->second != sel)
                    continue;  // cancelled or replaced meanwhile
                Judge(s, *sel, fds[i].revents, posts);
            }
        }
        for (const Post& p : posts) {
            if (direct && IsWindow(p.hwnd)) {
                MSG msg{};
                msg.hwnd = p.hwnd;
                msg.message = p.message;
                msg.wParam = static_cast<WPARAM>(p.socket);
                msg.lParam = p.lParam;
                msg.time = GetTickCount();
                t_due.push_back(msg);
                continue;
            }
            if (!PostMessage(p.hwnd, p.message, static_cast<WPARAM>(p.socket), p.lParam) &&
                !IsWindow(p.hwnd)) {
                // The window is gone: the selection has no receiver any more. (A full queue
                // only loses this one message, as on Windows.)
                std::lock_guard<std::mutex> hold(g_lock);
                auto it = Selections().find(p.socket);
                if (it != Selections().end() && it->second->hwnd == p.hwnd)
                    Selections().erase(it);
            }
        }
        if (!posts.empty() || (n > 0 && (fds[0].revents & POLLIN)) || n == 0)
            return;
        if (timeoutMs != INFINITE && RealMilliseconds() - start >= timeoutMs)
            return;
    }
}

}  // namespace

BOOL GetMessageWithSockets(MSG* msg)
{
    for (;;) {
        if (PeekMessage(msg, 0, 0, 0, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        if (!t_due.empty()) {
            *msg = t_due.front();
            t_due.pop_front();
            return TRUE;
        }
        Pump(INFINITE, true);
    }
}

// ---- re-arming -----------------------------------------------------------------------------
namespace detail {

void SocketRecvDone(SOCKET s)
{
    Update(s, [](Selection& sel) {
        if (sel.readArmed)
            return false;
        sel.readArmed = true;
        return true;
    });
}

void SocketSendBlocked(SOCKET s)
{
    Update(s, [](Selection& sel) {
        if (sel.writeArmed)
            return false;
        sel.writeArmed = true;
        return true;
    });
}

void SocketAcceptDone(SOCKET s)
{
    SocketRecvDone(s);
}

void SocketConnectStarted(SOCKET s)
{
    Update(s, [](Selection& sel) {
        sel.connectPending = true;
        sel.closeReported = false;
        return true;
    });
}

void SocketClosed(SOCKET s)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Selections().erase(s);
    Established().erase(s);
}

void SocketEstablished(SOCKET s)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Established().insert(s);
}

void SocketCreated(SOCKET s)
{
    // A descriptor number reused after a close that bypassed closesocket starts afresh.
    std::lock_guard<std::mutex> hold(g_lock);
    Established().erase(s);
}

}  // namespace detail
}  // namespace host
