// Sockets and the asynchronous-select stand-in: connect with a time-out, and the Windows rules
// of FD_WRITE, FD_READ, FD_CONNECT, FD_ACCEPT and FD_CLOSE.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "host/AsyncSelect.h"
#include "host/Clock.h"
#include "host/Socket.h"
#include "host/Sync.h"
#include "host/Window.h"
#include "tests/support/TestWindow.h"

namespace {

// Runs real loopback connections through the asynchronous-select layer and checks which socket
// events arrive as window messages, how often and in what order. A test registers a socket with
// the fixture's window, acts on the other end, then pumps for a fixed time and counts what was
// reported for that socket. Events of other sockets are kept in the fixture until they are asked
// for. Sending or receiving between two pumps is what re-arms an event, so the order of these
// calls is part of what is tested. This message number lies in the range above WM_USER, so it does
// not collide with system messages.
constexpr host::UINT kSelect = host::WM_USER + 55;

// One select message taken apart: the event comes from the low word of lParam and the error from
// the high word, with 0 for success.
struct Event {
    host::WORD event;
    host::WORD error;
};

// A listener on 127.0.0.1 and a connected pair.
struct Loopback {
    host::SOCKET listener = host::INVALID_SOCKET;
    host::Ipv4SocketAddress address;
    Loopback()
    {
        listener = host::CreateTcpSocket();
        // The address is stored in network order, so on a little-endian machine 0x0100007F lies in
        // memory as the bytes 7F 00 00 01. Port 0 lets the system pick a free port, which keeps
        // parallel runs from colliding.
        address.Set(0x0100007F, 0);  // 127.0.0.1, any port
        host::bind(listener, address);
        host::listen(listener, 8);
        // Reads back the port the system chose; without this the address would still hold port 0
        // and clients would have nowhere to connect.
        host::getsockname(listener, &address);
    }
    // Closes whatever descriptor the field holds at the end. A test that closes the listener early
    // must put a new socket in its place, or this would close a number that may by then belong to
    // something else.
    ~Loopback() { host::closesocket(listener); }
};

class AsyncSelectNetTsan : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = lmtest::CreateTestWindow("AsyncSelectTest");
        ASSERT_NE(0u, window_);
    }
    void TearDown() override { host::DestroyWindow(window_); }

    // Serves the sockets for the time and returns the select events for the socket.
    // Events of other sockets wait for their own call.
    std::vector<Event> Pump(host::SOCKET s, host::DWORD ms)
    {
        // The loop uses up the whole time even when an event has already come. That is what gives
        // a count of 0 or 1 its meaning: a surplus event has time to show itself. It also makes
        // the time a fixed cost of each call.
        const std::uint64_t start = host::RealMilliseconds();
        while (host::RealMilliseconds() - start < ms) {
            host::MSG msg;
            while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
                if (msg.message == kSelect)
                    seen_.push_back(
                        {static_cast<host::SOCKET>(msg.wParam),
                         {host::WSAGETSELECTEVENT(msg.lParam), host::WSAGETSELECTERROR(msg.lParam)}});
            }
            const std::uint64_t elapsed = host::RealMilliseconds() - start;
            // The time is measured again after the messages are drained, and the test guards the
            // unsigned subtraction: with 100 ms asked and 103 elapsed, ms - elapsed would wrap to
            // a huge wait.
            if (elapsed < ms)
                host::PumpSocketEvents(static_cast<host::DWORD>(ms - elapsed));
        }
        std::vector<Event> out;
        // Takes out the events of the wanted socket in order of arrival, so callers may rely on
        // events[0] coming before events[1]. erase returns the next position, hence the loop has
        // no step of its own.
        for (auto it = seen_.begin(); it != seen_.end();) {
            if (it->first == s) {
                out.push_back(it->second);
                it = seen_.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    // Lives as long as the fixture, so an event gathered while pumping one socket is not lost for
    // another.
    std::vector<std::pair<host::SOCKET, Event>> seen_;
    static int Count(const std::vector<Event>& events, host::LPARAM kind)
    {
        int n = 0;
        for (const Event& e : events)
            n += e.event == kind;
        return n;
    }
    host::HWND window_ = 0;
};

}  // namespace

TEST_F(AsyncSelectNetTsan, ConnectWithTimeoutRefusedAndRestoresBlockingMode)
{
    Loopback lo;
    host::SOCKET s = host::CreateTcpSocket();
    ASSERT_TRUE(host::ConnectWithTimeout(s, lo.address, 1000));
    // The time-out needs a non-blocking connect inside, so the socket's mode has to be put back
    // for callers that expect blocking calls.
    EXPECT_FALSE(host::IsSocketNonBlocking(s));
    host::closesocket(s);

    // The address is kept because its port becomes the one where nobody listens; connecting there
    // is refused at once instead of running into the time-out.
    host::Ipv4SocketAddress closed = lo.address;
    host::closesocket(lo.listener);
    lo.listener = host::CreateTcpSocket();  // nothing listens on the old port now
    s = host::CreateTcpSocket();
    EXPECT_FALSE(host::ConnectWithTimeout(s, closed, 1000));
    EXPECT_EQ(host::WSAECONNREFUSED, host::WSAGetLastError());
    host::closesocket(s);
}

TEST_F(AsyncSelectNetTsan, WriteOnceOnRegistrationReadOncePerBurstCloseAfterPendingBytes)
{
    Loopback lo;
    host::SOCKET client = host::CreateTcpSocket();
    ASSERT_TRUE(host::ConnectWithTimeout(client, lo.address, 1000));
    // The connect has already succeeded against the listen queue, so a connection is waiting and
    // this accept does not hang.
    host::SOCKET server = host::accept(lo.listener, nullptr);
    ASSERT_NE(host::INVALID_SOCKET, server);
    ASSERT_EQ(
        0, host::WSAAsyncSelect(client, window_, kSelect, host::FD_READ | host::FD_WRITE | host::FD_CLOSE));
    // Registering for events switches the socket to non-blocking as a side effect, as Winsock
    // does.
    EXPECT_TRUE(host::IsSocketNonBlocking(client));

    auto events = Pump(client, 100);
    // The socket was connected before it was registered, so writability is reported right away,
    // without a send that failed first.
    EXPECT_EQ(1, Count(events, host::FD_WRITE));
    EXPECT_EQ(0, Count(events, host::FD_READ));

    // Two writes before anyone reads: one FD_READ until a recv re-arms it.
    ASSERT_EQ(3, host::send(server, "abc", 3));
    // Six bytes now wait in two pieces, yet one FD_READ is due: the event says that data is there
    // and not how many writes brought it.
    ASSERT_EQ(3, host::send(server, "def", 3));
    events = Pump(client, 100);
    EXPECT_EQ(1, Count(events, host::FD_READ));
    char buffer[16];
    // Reading 2 of the 6 bytes re-arms FD_READ, and since data is left the event is posted again.
    // A reader may therefore take one piece per message without draining the socket.
    ASSERT_EQ(2, host::recv(client, buffer, 2));  // 4 bytes still pending
    events = Pump(client, 100);
    EXPECT_EQ(1, Count(events, host::FD_READ));

    // The peer closes: the pending bytes are reported first, FD_CLOSE once they are read.
    host::closesocket(server);
    events = Pump(client, 100);
    EXPECT_EQ(0, Count(events, host::FD_CLOSE));
    // This read takes the last 4 bytes, which clears the way for the held-back FD_CLOSE.
    EXPECT_EQ(4, host::recv(client, buffer, sizeof buffer));
    events = Pump(client, 150);
    EXPECT_EQ(1, Count(events, host::FD_CLOSE));
    for (const Event& e : events) {
        if (e.event == host::FD_CLOSE) {
            EXPECT_EQ(0, e.error);
        }
    }
    // A read of 0 marks the end of the stream. It must not re-arm the close, or a handler that
    // reads until the end would be told of the close again.
    EXPECT_EQ(0, host::recv(client, buffer, sizeof buffer));
    events = Pump(client, 100);
    EXPECT_EQ(0, Count(events, host::FD_CLOSE)) << "FD_CLOSE comes once";
    host::closesocket(client);
}

TEST_F(AsyncSelectNetTsan, ConnectAcceptAndAResetConnection)
{
    Loopback lo;
    host::SOCKET listening = lo.listener;
    ASSERT_EQ(0, host::WSAAsyncSelect(listening, window_, kSelect, host::FD_ACCEPT));
    host::SOCKET client = host::CreateTcpSocket();
    // Registration comes before connect, so the socket is already non-blocking and connect returns
    // at once with WSAEWOULDBLOCK. The outcome arrives later as FD_CONNECT.
    ASSERT_EQ(0, host::WSAAsyncSelect(client, window_, kSelect,
                                      host::FD_CONNECT | host::FD_READ | host::FD_WRITE | host::FD_CLOSE));
    EXPECT_EQ(host::SOCKET_ERROR, host::connect(client, lo.address));
    EXPECT_EQ(host::WSAEWOULDBLOCK, host::WSAGetLastError());
    auto events = Pump(client, 150);
    // Stops the test before the indexing below if fewer than two events came.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(host::FD_CONNECT, events[0].event);
    EXPECT_EQ(0, events[0].error);
    // FD_CONNECT must come before FD_WRITE, so that a handler learns of the connection before it
    // is told it may send.
    EXPECT_EQ(host::FD_WRITE, events[1].event);

    // The connection was made while the client was pumped, so FD_ACCEPT may have been gathered
    // then; it is handed out from the kept events here.
    const auto accepts = Pump(listening, 50);
    EXPECT_EQ(1, Count(accepts, host::FD_ACCEPT));
    host::SOCKET server = host::accept(listening, nullptr);
    ASSERT_NE(host::INVALID_SOCKET, server);

    // An abortive close (RST) gives FD_CLOSE with the error in the high word.
    struct linger hard = {1, 0};
    // Lingering switched on with a time of zero makes close drop the connection with a reset
    // instead of the normal shutdown.
    setsockopt(server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    host::closesocket(server);
    events = Pump(client, 150);
    ASSERT_EQ(1, Count(events, host::FD_CLOSE));
    for (const Event& e : events) {
        if (e.event == host::FD_CLOSE) {
            EXPECT_EQ(host::WSAECONNRESET, e.error);
        }
    }
    host::closesocket(client);
    host::closesocket(listening);
    // The listener was closed by hand, so a new socket takes its place for the destructor. It is
    // neither bound nor listening, which leaves the old port without a listener for the refused
    // connect below.
    lo.listener = host::CreateTcpSocket();

    // A refused connect reports FD_CONNECT with its error.
    host::SOCKET refused = host::CreateTcpSocket();
    ASSERT_EQ(0, host::WSAAsyncSelect(refused, window_, kSelect, host::FD_CONNECT | host::FD_CLOSE));
    host::connect(refused, lo.address);  // the old listener is closed
    events = Pump(refused, 150);
    ASSERT_EQ(1, Count(events, host::FD_CONNECT));
    EXPECT_EQ(host::WSAECONNREFUSED, events[0].error);
    host::closesocket(refused);
}

TEST_F(AsyncSelectNetTsan, ASocketResetBeforeItsSelectionStillReportsFdClose)
{
    Loopback lo;
    host::SOCKET client = host::CreateTcpSocket();
    ASSERT_TRUE(host::ConnectWithTimeout(client, lo.address, 1000));
    host::SOCKET server = host::accept(lo.listener, nullptr);
    ASSERT_NE(host::INVALID_SOCKET, server);
    struct linger hard = {1, 0};
    setsockopt(server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    host::closesocket(server);
    // Wait until the reset has arrived: the socket is no longer connected.
    host::Ipv4SocketAddress peer;
    // Waits up to 100 times 10 ms, about one second, for the reset to reach the client;
    // getpeername fails once the connection is gone. The assertion after the loop tells a reset
    // from a wait that ran out.
    for (int i = 0; i < 100 && host::getpeername(client, &peer) == 0; ++i)
        host::Sleep(10);
    ASSERT_NE(0, host::getpeername(client, &peer));
    ASSERT_EQ(
        0, host::WSAAsyncSelect(client, window_, kSelect, host::FD_READ | host::FD_WRITE | host::FD_CLOSE));
    const auto events = Pump(client, 150);
    // Just one event may come although reading and writing were asked for as well: a dead
    // connection must not be announced as writable first.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(host::FD_CLOSE, events[0].event);
    EXPECT_EQ(host::WSAECONNRESET, events[0].error);
    host::closesocket(client);

    // A socket that never connected has nothing to report.
    host::SOCKET fresh = host::CreateTcpSocket();
    // Like the reset socket, this one has no peer, but it carries no pending error. Registration
    // must tell the two apart and must not take a missing peer for a closed connection.
    ASSERT_EQ(0,
              host::WSAAsyncSelect(fresh, window_, kSelect, host::FD_READ | host::FD_WRITE | host::FD_CLOSE));
    EXPECT_TRUE(Pump(fresh, 100).empty());
    host::closesocket(fresh);
}

TEST_F(AsyncSelectNetTsan, ASendThatWouldBlockReArmsFdWriteFromAnotherThread)
{
    Loopback lo;
    host::SOCKET client = host::CreateTcpSocket();
    ASSERT_TRUE(host::ConnectWithTimeout(client, lo.address, 1000));
    host::SOCKET server = host::accept(lo.listener, nullptr);
    ASSERT_EQ(0, host::WSAAsyncSelect(client, window_, kSelect, host::FD_WRITE));
    // Uses up the FD_WRITE that registration gives, so that any later one must come from the send
    // that would block.
    EXPECT_EQ(1, Count(Pump(client, 50), host::FD_WRITE));
    // The thread sends blocks of 64 KB until both socket buffers are full. The failing send is
    // what re-arms FD_WRITE, and it happens on a different thread from the one that pumps the
    // events.
    std::thread writer([client] {
        std::vector<char> block(65536, 'x');
        while (host::send(client, block.data(), static_cast<int>(block.size())) > 0) {
        }
        // The error is read in the writer thread, since the last error belongs to the thread whose
        // call failed.
        EXPECT_EQ(host::WSAEWOULDBLOCK, host::WSAGetLastError());
    });
    writer.join();
    EXPECT_EQ(0, Count(Pump(client, 50), host::FD_WRITE)) << "still full";
    std::vector<char> sink(1 << 16);
    // Without this the draining loop would block in recv once the buffer was empty; now it ends
    // there with an error.
    ASSERT_TRUE(host::SetSocketNonBlocking(server, true));
    while (host::recv(server, sink.data(), static_cast<int>(sink.size())) > 0) {
    }
    EXPECT_EQ(1, Count(Pump(client, 200), host::FD_WRITE));
    host::closesocket(server);
    host::closesocket(client);
}

TEST_F(AsyncSelectNetTsan, DescriptorZeroIsAValidSocket)
{
    // Gives -1 when standard input was already closed; the end of the test then has nothing to put
    // back.
    const int savedStdin = dup(0);
    Loopback lo;
    host::SOCKET s = host::CreateTcpSocket();
    // dup2 puts the socket on descriptor 0, and closing the first number leaves 0 as its one
    // handle. Code that takes 0 for "no socket" would fail from here on.
    ASSERT_EQ(0, dup2(s, 0));
    host::closesocket(s);
    EXPECT_TRUE(host::ConnectWithTimeout(0, lo.address, 1000));
    host::SOCKET server = host::accept(lo.listener, nullptr);
    EXPECT_EQ(0, host::WSAAsyncSelect(0, window_, kSelect, host::FD_READ | host::FD_WRITE));
    EXPECT_EQ(1, Count(Pump(0, 50), host::FD_WRITE));
    host::send(server, "z", 1);
    EXPECT_EQ(1, Count(Pump(0, 100), host::FD_READ));
    host::closesocket(server);
    host::closesocket(0);
    if (savedStdin >= 0) {
        dup2(savedStdin, 0);
        close(savedStdin);
    }
    // INVALID_SOCKET is the value to be refused, in contrast to 0, which was accepted above.
    EXPECT_EQ(host::SOCKET_ERROR,
              host::WSAAsyncSelect(host::INVALID_SOCKET, window_, kSelect, host::FD_READ));
}
