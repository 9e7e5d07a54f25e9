/*
 * Helpers for socket tests that run on one thread and take their notifications from that thread's
 * message queue. ConnectToPeer directs a socket's posts to the calling thread, Send makes a
 * blocking request, and Collect later drains the posts, so all of them belong on the same thread.
 * Results are copied into vectors before the library's messages are freed, which lets tests keep
 * them as long as they like.
 */
#include "tests/util/SocketTestUtil.h"

#include "host/Clock.h"
#include "host/Socket.h"
#include "host/Thread.h"
#include "host/Window.h"

namespace nettest {

std::vector<Posted> Collect(size_t count, host::DWORD timeoutMs)
{
    std::vector<Posted> out;
    const std::uint64_t start = host::RealMilliseconds();
    while (out.size() < count) {
        host::MSG msg;
        if (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
            // Other messages are already off the queue here and are dropped undispatched.
            if (msg.message != WM_KVX_NOTIFY)
                continue;
            auto* envelope = reinterpret_cast<KvxEnvelope*>(msg.wParam);
            auto* message = reinterpret_cast<KvxMessage*>(msg.lParam);
            Posted p;
            p.envelope = *envelope;
            p.id = message->header.messageId;
            if (message->body && message->bodyLength > 0)
                p.body.assign(message->body, message->body + message->bodyLength);
            // The post hands over both blocks, so they are freed once id and body are copied.
            KvxFreePosted(envelope, message);
            out.push_back(std::move(p));
            continue;
        }
        const std::uint64_t elapsed = host::RealMilliseconds() - start;
        if (elapsed >= timeoutMs)
            break;
        // Sleeps only for what is left: with 500 ms asked and 120 gone, at most 380.
        host::MsgWaitForMultipleObjects(0, nullptr, host::FALSE,
                                        static_cast<host::DWORD>(timeoutMs - elapsed), host::QS_ALLINPUT);
    }
    return out;
}

std::vector<uint8_t> Int32Body(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values) {
        uint8_t b[4];
        KvxWriteInt32(b, v);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    // Seed 0 starts from x = 1, as the shifts below would keep a state of 0 at 0.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

// message.body points into this object's own vector, so a copied holder would still point at its
// source's buffer.
OwnedMessage::OwnedMessage(int32_t id, const std::vector<uint8_t>& b) : body(b)
{
    message.header.messageId = id;
    message.bodyLength = static_cast<int32_t>(body.size());
    message.body = body.empty() ? nullptr : body.data();
}

Reply Send(CKvxSocket& socket, int32_t id, const std::vector<uint8_t>& body, bool wantResponse, int timeoutMs)
{
    OwnedMessage request(id, body);
    KvxRequestInfo info{socket.GetSocket(), 0, wantResponse ? 1 : 0};
    KvxMessage response{};
    Reply r;
    r.ok = socket.Request(&info, &request.message, &response, &r.timedOut, timeoutMs, 0, 0, 1, nullptr, 0);
    r.code = response.header.messageId;
    if (response.body && response.bodyLength > 0)
        r.body.assign(response.body, response.body + response.bodyLength);
    KvxFreeMessage(&response);
    return r;
}

host::SOCKET ListenOnLoopback(int* port, int backlog)
{
    const host::SOCKET s = host::CreateTcpSocket();
    host::Ipv4SocketAddress address;
    address.Set(0x0100007F, 0);  // 127.0.0.1 in network order, any port
    host::Ipv4SocketAddress bound;
    if (s == host::INVALID_SOCKET || host::bind(s, address) != 0 || host::listen(s, backlog) != 0 ||
        host::getsockname(s, &bound) != 0) {
        if (s != host::INVALID_SOCKET)
            host::closesocket(s);
        return host::INVALID_SOCKET;
    }
    // Port 8080 is 0x1F90 and reads as 0x901F on a little-endian machine; swapping the bytes
    // restores it.
    const uint16_t p = bound.PortNetworkOrder();
    *port = (p >> 8) | ((p & 0xFF) << 8);
    return s;
}

int ConnectToPeer(CKvxSocket& socket, int port)
{
    // Gives the thread a queue before its id is handed out for notifications.
    host::EnsureMessageQueue();
    return socket.Connect("127.0.0.1", port, 5, 0, host::GetCurrentThreadId(), 0, kGreeting, sizeof kGreeting,
                          10000, 0);
}

}  // namespace nettest
