// CKvxSocket against the Python game-server peer: connecting, the greeting, requests,
// notifications, every injected fault, and closing while a request waits.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "host/Clock.h"
#include "host/Socket.h"
#include "host/Thread.h"
#include "tests/support/TestWindow.h"
#include "tests/util/SocketTestUtil.h"
#include "util/KvxNetUtil.h"
#include "util/KvxSocket.h"

using namespace nettest;

namespace {

// Socket side of the key for the encrypted tests. It must stay byte for byte equal to kKeyHex,
// which the peer gets, or neither end could decode the other.
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const char kKeyHex[] = "2b7e151628aed2a6abf7158809cf4f3c";

class SocketNetTsan : public ::testing::Test {
protected:
    // Returns void because GTEST_SKIP and FAIL leave by a plain return. The two outcomes differ on
    // purpose: when `missing` is set the test is skipped, while any other start error fails it.
    void StartPeer(const lmtest::PeerOptions& options = {})
    {
        std::string why;
        bool missing = false;
        if (!peer_.Start(options, &why, &missing)) {
            if (missing)
                GTEST_SKIP() << why;
            FAIL() << "the game-server peer did not start: " << why;
        }
    }
    // A fixture member outlives the locals of a test body, so the sockets there are destroyed
    // while the peer is still running. Each test has its own fixture object and hence its own
    // peer.
    lmtest::PeerProcess peer_;
};

// A skipped or failed start ends the test (a helper's GTEST_SKIP returns from the helper only).
#define START_PEER(...)                  \
    do {                                 \
        StartPeer(__VA_ARGS__);          \
        if (IsSkipped() || HasFailure()) \
            return;                      \
    } while (0)

// Connection events share the queue with the peer's notifications. A zero serial and an empty body
// tell them apart, since notifications carry serials above zero.
bool HasEvent(const std::vector<Posted>& posts, int32_t type)
{
    for (const Posted& p : posts)
        if (p.envelope.requestSerial == 0 && p.id == type && p.body.empty())
            return true;
    return false;
}

// Gives the first match in queue order, or null. The pointer refers into `posts`, so it is good
// only while that vector lives unchanged.
const Posted* FindId(const std::vector<Posted>& posts, int32_t id)
{
    for (const Posted& p : posts)
        if (p.id == id)
            return &p;
    return nullptr;
}

}  // namespace

// ---- connecting ----------------------------------------------------------------------------
TEST_F(SocketNetTsan, ConnectRefusedFailsAndLeavesTheSocketClosed)
{
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    // The test relies on nothing listening on this port, so the connect is refused instead of
    // running into its time-out.
    const int port = lmtest::PickFreePort();
    EXPECT_EQ(0, ConnectToPeer(socket, port));
    EXPECT_EQ(host::INVALID_SOCKET, socket.GetSocket());
    EXPECT_EQ(0, socket.GetConnectionId());
}

TEST_F(SocketNetTsan, NameResolutionFailureFails)
{
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    host::EnsureMessageQueue();
    // The .invalid top-level domain is reserved and never resolves, so the failure comes from the
    // name lookup and not from a connect attempt.
    EXPECT_EQ(0, socket.Connect("no-such-host.invalid", 80, 2, 0, host::GetCurrentThreadId(), 0, kGreeting,
                                sizeof kGreeting, 1000, 0));
    EXPECT_EQ(host::INVALID_SOCKET, socket.GetSocket());
}

TEST_F(SocketNetTsan, ConnectTimesOutOnAServerThatNeverAccepts)
{
    // A listener with a full backlog drops further SYNs: the connect neither succeeds nor fails.
    int port = 0;
    const host::SOCKET listener = ListenOnLoopback(&port, 0);
    ASSERT_NE(host::INVALID_SOCKET, listener);
    host::Ipv4SocketAddress bound;
    ASSERT_EQ(0, host::getsockname(listener, &bound));
    std::vector<host::SOCKET> fillers;
    // The fillers occupy the backlog. Their results are ignored because some are expected to time
    // out, at a cost of up to 4 x 300 ms, which is why the clock is read only after this loop.
    for (int i = 0; i < 4; ++i) {
        host::SOCKET s = host::CreateTcpSocket();
        host::ConnectWithTimeout(s, bound, 300);
        fillers.push_back(s);
    }
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    const std::uint64_t start = host::RealMilliseconds();
    host::EnsureMessageQueue();
    const int ok = socket.Connect("127.0.0.1", port, 1, 0, host::GetCurrentThreadId(), 0, kGreeting,
                                  sizeof kGreeting, 1000, 0);
    const std::uint64_t elapsed = host::RealMilliseconds() - start;
    // The sockets are released before any check, so the skip below leaves nothing open.
    for (host::SOCKET s : fillers)
        host::closesocket(s);
    host::closesocket(listener);
    if (ok)
        GTEST_SKIP() << "the kernel accepted past the backlog; no time-out to observe";
    // The time-out passed to Connect is 1000 ms. The lower bound allows 100 ms for coarse timers,
    // and the upper one leaves room for a loaded machine while still catching a wait left to the
    // kernel's much longer default.
    EXPECT_GE(elapsed, 900u);
    EXPECT_LT(elapsed, 3000u);
    EXPECT_EQ(host::INVALID_SOCKET, socket.GetSocket());
}

TEST_F(SocketNetTsan, TwoOpeningsGetConsecutiveConnectionIds)
{
    START_PEER();
    CKvxSocket a(nullptr, 0, 0, 0, 1, 4000), b(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_EQ(1, ConnectToPeer(a, peer_.Port()));
    ASSERT_EQ(1, ConnectToPeer(b, peer_.Port()));
    // Holds only if nothing else in the process opens a CKvxSocket between the two connects, since
    // the ids run on across objects.
    EXPECT_EQ(a.GetConnectionId() + 1, b.GetConnectionId());
    const int before = b.GetConnectionId();
    // SetConnectionId hands back the id it replaces, not the new one.
    EXPECT_EQ(before, b.SetConnectionId(77));
    EXPECT_EQ(77, b.GetConnectionId());
    a.Close();
    b.Close();
    EXPECT_EQ(0, a.GetConnectionId());
    a.Close();  // harmless twice
}

TEST_F(SocketNetTsan, GreetingArrivesBeforeTheFirstSegment)
{
    START_PEER();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
    const Reply r = Send(socket, lmtest::kPeerGreeting, {});
    ASSERT_EQ(1, r.ok);
    // The peer answers with the greeting it read. Comparing the whole vector also catches a
    // greeting that was cut short or ran into the first segment.
    EXPECT_EQ(std::vector<uint8_t>(kGreeting, kGreeting + sizeof kGreeting), r.body);
    socket.Close();
}

TEST_F(SocketNetTsan, AttachOverAConnectedNonBlockingSocketSendsTheGreeting)
{
    START_PEER();
    const host::SOCKET s = host::CreateTcpSocket();
    host::Ipv4SocketAddress address;
    ASSERT_TRUE(KvxResolveAddress("127.0.0.1", peer_.Port(), address.get()));
    ASSERT_TRUE(host::ConnectWithTimeout(s, address, 2000));
    ASSERT_TRUE(host::SetSocketNonBlocking(s, true));  // as a proxy socket hands it over
    host::EnsureMessageQueue();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    // From here on the test leaves the raw handle to the CKvxSocket and never closes it itself.
    // The same handle must stay in use, as the next check shows.
    ASSERT_EQ(1, socket.Attach(s, 0, host::GetCurrentThreadId(), 0, kGreeting, sizeof kGreeting, 1000,
                               nullptr, 0, 5));
    EXPECT_EQ(s, socket.GetSocket());
    const Reply r = Send(socket, lmtest::kPeerGreeting, {});
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(std::vector<uint8_t>(kGreeting, kGreeting + sizeof kGreeting), r.body);
    socket.Close();
}

// ---- requests ------------------------------------------------------------------------------
TEST_F(SocketNetTsan, RequestsWithAndWithoutResponseOfEverySize)
{
    START_PEER();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
    // 3933 bytes of body make an encoded message of 4001 bytes: two segments.
    for (size_t size : {size_t(0), size_t(1), size_t(3932), size_t(3933), size_t(4001), size_t(100000)}) {
        // The size doubles as the pattern seed, so the expected body differs from round to round
        // and an answer left from an earlier size could not pass.
        const std::vector<uint8_t> body = Pattern(size, static_cast<uint32_t>(size));
        const Reply r = Send(socket, lmtest::kPeerEcho, body);
        ASSERT_EQ(1, r.ok) << size;
        EXPECT_EQ(lmtest::kPeerOk, r.code);
        EXPECT_EQ(body, r.body) << size;
    }
    // Without a response Request returns as soon as it sent; the next request still matches.
    const Reply none = Send(socket, lmtest::kPeerEcho, Pattern(10, 1), false);
    EXPECT_EQ(1, none.ok);
    EXPECT_EQ(0, none.code);
    const Reply after = Send(socket, lmtest::kPeerBigReply, Int32Body({250000}));
    ASSERT_EQ(1, after.ok);
    ASSERT_EQ(250000u, after.body.size());
    // Samples 251 of the 250000 bytes. The peer fills byte j with the low eight bits of j * 7, so
    // at j = 997 the value is 6979 mod 256 = 67.
    for (size_t j = 0; j < after.body.size(); j += 997)
        ASSERT_EQ(static_cast<uint8_t>(j * 7), after.body[j]);
    socket.Close();
}

TEST_F(SocketNetTsan, AesAndZlibStagesTravelBothWays)
{
    lmtest::PeerOptions options;
    // The peer's key, cipher flags and compression flags must match the constructor arguments of
    // the socket below.
    options.keyHex = kKeyHex;
    options.cipherFlags = 0x100;
    options.compressionFlags = 0x400;
    START_PEER(options);
    CKvxSocket socket(kKey, 128, 0x100, 0x400, 1, 4000);
    ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
    // An empty body, one that is no multiple of the 16-byte AES block, and one far larger than a
    // 4000-byte segment before compression.
    for (size_t size : {size_t(0), size_t(31), size_t(70000)}) {
        const Reply r = Send(socket, lmtest::kPeerEcho, Pattern(size, 9));
        ASSERT_EQ(1, r.ok);
        EXPECT_EQ(Pattern(size, 9), r.body);
    }
    // The echo comes back as a notification instead of a response, so the decoding stages are
    // checked on that path too.
    ASSERT_EQ(1, Send(socket, lmtest::kPeerNotifyEcho, Pattern(5000, 3)).ok);
    const auto posts = Collect(1, 3000);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(Pattern(5000, 3), posts[0].body);
    socket.Close();
}

TEST_F(SocketNetTsan, TheKeyScheduleLivesFromOpenToClose)
{
    lmtest::PeerOptions options;
    options.keyHex = kKeyHex;
    options.cipherFlags = 0x100;
    START_PEER(options);
    CKvxSocket socket(kKey, 128, 0x100, 0, 1, 4000);
    EXPECT_FALSE(socket.HasKeySchedule());
    // The second round reopens the same object. The key itself must therefore survive Close,
    // because the schedule has to be built from it again.
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
        EXPECT_TRUE(socket.HasKeySchedule());
        for (size_t size : {size_t(5), size_t(9000)}) {
            const Reply r = Send(socket, lmtest::kPeerEcho, Pattern(size, 4));
            ASSERT_EQ(1, r.ok);
            EXPECT_EQ(Pattern(size, 4), r.body);
        }
        socket.Close();
        EXPECT_FALSE(socket.HasKeySchedule()) << "wiped at Close";
    }
}

TEST_F(SocketNetTsan, ALateAnswerIsNeverHandedToTheNextRequest)
{
    START_PEER();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
    // The peer waits 600 ms but the request gives up after 150 ms, so the answer turns up about
    // 450 ms too late, when the next request may already be waiting.
    const Reply slow = Send(socket, lmtest::kPeerDelay, Int32Body({600}), true, 150);
    EXPECT_EQ(0, slow.ok);
    EXPECT_EQ(1, slow.timedOut);
    const Reply next = Send(socket, lmtest::kPeerEcho, Pattern(40, 4));
    ASSERT_EQ(1, next.ok);
    EXPECT_EQ(Pattern(40, 4), next.body);
    EXPECT_TRUE(CollectFor(200).empty()) << "the stale answer is ignored silently";
    socket.Close();
}

// Signals once a request's frames are on the wire: the requester is then waiting for the answer.
class SentSignallingSocket : public CKvxSocket {
public:
    SentSignallingSocket() : CKvxSocket(nullptr, 0, 0, 0, 1, 4000) {}
    int SendSegments(CKvxBuffer* pieces, int responseWanted, int forceCrc, const char* host,
                     int port) override
    {
        const int r = CKvxSocket::SendSegments(pieces, responseWanted, forceCrc, host, port);
        // Set only after the base call has returned, and only for requests that want a response,
        // so other traffic does not wake the waiting test.
        if (responseWanted)
            sent.Set();
        return r;
    }
    host::Event sent{true};
};

TEST_F(SocketNetTsan, CloseWhileARequestWaitsEndsItAtOnce)
{
    START_PEER();
    SentSignallingSocket socket;
    ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
    // Starting at -1 means that neither 0 nor 1 can be read unless the requester really stored a
    // result.
    std::atomic<int> ok{-1}, timedOut{-1};
    std::atomic<std::uint64_t> ended{0};
    std::thread requester([&] {
        // The 20 s time-out is far above the 1.5 s limit checked below, so an early end can only
        // come from Close.
        const Reply r = Send(socket, lmtest::kPeerSilent, {}, true, 20000);
        ok = r.ok;
        timedOut = r.timedOut;
        ended = host::RealMilliseconds();
    });
    // This must not be an ASSERT: returning here would destroy a joinable std::thread, which
    // terminates the whole program.
    EXPECT_EQ(host::WAIT_OBJECT_0, socket.sent.Wait(10000)) << "the request was never sent";
    const std::uint64_t closing = host::RealMilliseconds();
    socket.Close();
    requester.join();
    EXPECT_EQ(0, ok.load());
    // A wait broken off by Close is reported as a time-out, unlike a request made after Close,
    // which fails with timedOut 0.
    EXPECT_EQ(1, timedOut.load());
    // The subtraction is unsigned. If the request had ended before Close began, the difference
    // would wrap to a huge value and the check would fail as well.
    EXPECT_LT(ended.load() - closing, 1500u);
    // After Close, requests fail without a time-out.
    const Reply after = Send(socket, lmtest::kPeerEcho, {});
    EXPECT_EQ(0, after.ok);
    EXPECT_EQ(0, after.timedOut);
}

TEST_F(SocketNetTsan, DestroyingAnOpenSocketEndsItsThreadFirst)
{
    START_PEER();
    for (int round = 0; round < 3; ++round) {
        auto socket = std::make_unique<CKvxSocket>(nullptr, 0, 0, 0, 1, 4000);
        ASSERT_EQ(1, ConnectToPeer(*socket, peer_.Port()));
        // Notifications still arriving while the object goes away without Close.
        ASSERT_EQ(1, Send(*socket, lmtest::kPeerPush, Int32Body({200, 3000, 5000}), false).ok);
        // Waits of 0, 5 and 10 ms let the destructor strike at different points of the 200 pushed
        // notifications.
        host::Sleep(static_cast<host::DWORD>(round * 5));
        socket.reset();
    }
    // Takes the posts left by the destroyed sockets off this thread's queue, so later tests do not
    // meet them.
    CollectFor(100);
}

// ---- notifications -------------------------------------------------------------------------
TEST_F(SocketNetTsan, NotificationsArriveInOrderWithTheirEnvelope)
{
    START_PEER();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
    // The three numbers are the count, the body size and the first id: 60 notifications of 150
    // bytes with ids 5000 to 5059.
    ASSERT_EQ(1, Send(socket, lmtest::kPeerPush, Int32Body({60, 150, 5000})).ok);
    const auto posts = Collect(60, 5000);
    ASSERT_EQ(60u, posts.size());
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(5000 + i, posts[i].id);
        ASSERT_EQ(150u, posts[i].body.size());
        // Each body starts with its own index, and its last byte is the index plus 149, so both
        // ends of the body are tied to the right message.
        EXPECT_EQ(i, KvxReadInt32(posts[i].body.data()));
        EXPECT_EQ(static_cast<uint8_t>(i + 149), posts[i].body[149]);
        EXPECT_EQ(socket.GetSocket(), posts[i].envelope.socket);
        EXPECT_EQ(socket.GetConnectionId(), posts[i].envelope.connectionId);
        EXPECT_GT(posts[i].envelope.requestSerial, 0);
        // Six words: socket, serial, response-wanted, connection id, 0, 0.
        EXPECT_EQ(posts[0].envelope.requestSerial + i, posts[i].envelope.requestSerial);
        EXPECT_EQ(0, posts[i].envelope.responseWanted);
        EXPECT_EQ(0, posts[i].envelope.reserved0);
        EXPECT_EQ(0, posts[i].envelope.reserved1);
    }
    // A 100 KB notification travels in 26 segments.
    const std::vector<uint8_t> big = Pattern(100000, 5);
    ASSERT_EQ(1, Send(socket, lmtest::kPeerNotifyEcho, big).ok);
    const auto one = Collect(1, 5000);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(9300, one[0].id);
    EXPECT_EQ(big, one[0].body);
    socket.Close();
}

TEST_F(SocketNetTsan, NotificationsGoToTheWindowAloneWhenOneIsSet)
{
    START_PEER();
    const host::HWND owner = lmtest::CreateTestWindow("SocketTestOwner");
    ASSERT_NE(0u, owner);
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    // Both a window and a thread id are given; the window must win, and nothing may be posted to
    // the thread as well.
    ASSERT_EQ(1, socket.Connect("127.0.0.1", peer_.Port(), 5, owner, host::GetCurrentThreadId(), 0, kGreeting,
                                sizeof kGreeting, 1000, 0));
    ASSERT_EQ(1, Send(socket, lmtest::kPeerPush, Int32Body({3, 8, 100})).ok);
    int toWindow = 0, toThread = 0;
    const std::uint64_t start = host::RealMilliseconds();
    // Runs the full 1.5 s instead of stopping at the third post, so that a duplicate sent to the
    // thread would still be counted.
    while (host::RealMilliseconds() - start < 1500) {
        host::MSG msg;
        if (!host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
            host::Sleep(5);
            continue;
        }
        if (msg.message != WM_KVX_NOTIFY)
            continue;
        (msg.hwnd == owner ? toWindow : toThread)++;
        // The receiver has to release what a post carries. This loop bypasses the Collect helpers,
        // so it does that itself.
        KvxFreeNotifyPost(msg.message, msg.wParam, msg.lParam);
    }
    EXPECT_EQ(3, toWindow);
    EXPECT_EQ(0, toThread);
    socket.Close();
    // The window goes only after Close, so the socket never has a destroyed window as its target.
    host::DestroyWindow(owner);
}

// ---- faults --------------------------------------------------------------------------------
struct FaultCase {
    // Sent to the peer as the single number of a kPeerFault request.
    int kind;
    const char* name;
    bool errorEvent;  // a connection event of type 2 follows
    int32_t afterId;  // a good notification that must still arrive (0: none)
};

TEST_F(SocketNetTsan, EveryInjectedFaultGivesItsEventAndNoCrash)
{
    START_PEER();
    // Each row expects either an error event or a silent drop followed by a good notification,
    // never both. Kinds 3, 9, 12 and 13 are covered in ResponseFaults, and kind 6 in the
    // peer-closing test.
    const FaultCase cases[] = {
        {1, "bad CRC", true, 0},
        {2, "notification gap", false, 9200},
        {4, "oversized length", true, 0},
        {5, "tiny frame", false, 9201},
        {7, "body length past the data", false, 9202},
        {8, "response nobody waits for", true, 0},
        {10, "length between 24 and 57", true, 0},
        {11, "piece length not L - 56", true, 0},
        {14, "interrupted notification", false, 9203},
        {15, "negative length", true, 0},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
        ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
        ASSERT_EQ(1, Send(socket, lmtest::kPeerFault, Int32Body({c.kind}), false).ok);
        // Waits a fixed time instead of for a count, because some rows must show that no error
        // event comes.
        const auto posts = CollectFor(400);
        EXPECT_EQ(c.errorEvent, HasEvent(posts, kKvxEventError));
        if (c.afterId) {
            const Posted* p = FindId(posts, c.afterId);
            EXPECT_NE(nullptr, p);
            EXPECT_EQ(nullptr, FindId(posts, 9100)) << "the broken message is dropped";
            EXPECT_EQ(nullptr, FindId(posts, 9101));
        }
        // The connection stays usable after every fault.
        const Reply r = Send(socket, lmtest::kPeerEcho, Pattern(20, 2));
        EXPECT_EQ(1, r.ok);
        EXPECT_EQ(Pattern(20, 2), r.body);
        socket.Close();
        // Empties the queue without waiting, so a late post from this case is not taken for a
        // result of the next one.
        CollectFor(0);
    }
}

TEST_F(SocketNetTsan, ResponseFaults)
{
    START_PEER();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
    ASSERT_EQ(1, Send(socket, lmtest::kPeerEcho, {}).ok);  // so that an older serial exists
    // An older serial first is ignored; the right answer follows.
    Reply r = Send(socket, lmtest::kPeerFault, Int32Body({3}));
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(std::vector<uint8_t>({'f', 'r', 'e', 's', 'h'}), r.body);
    EXPECT_TRUE(CollectFor(100).empty());
    // A repeated segment is ignored.
    r = Send(socket, lmtest::kPeerFault, Int32Body({13}));
    ASSERT_EQ(1, r.ok);
    // 5120 bytes plus overhead need two segments. Had the repeated one been appended too, the body
    // would be longer.
    EXPECT_EQ(5120u, r.body.size());
    // A newer serial or a gap abandons the wait with an error event; the request times out.
    for (int kind : {9, 12}) {
        r = Send(socket, lmtest::kPeerFault, Int32Body({kind}), true, 500);
        EXPECT_EQ(0, r.ok);
        EXPECT_EQ(1, r.timedOut);
        // Collecting here also clears the event, so the second kind cannot pass on the event of
        // the first.
        EXPECT_TRUE(HasEvent(CollectFor(100), kKvxEventError));
    }
    r = Send(socket, lmtest::kPeerEcho, Pattern(7, 7));
    EXPECT_EQ(1, r.ok);
    socket.Close();
}

TEST_F(SocketNetTsan, PeerClosingReportsTypeOneAndPendingBytesComeFirst)
{
    START_PEER();
    // Kind 0 is no fault number here: it selects an orderly kPeerClose, while 6 makes the peer
    // send half a frame and then close.
    for (int kind : {0, 6}) {
        CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
        ASSERT_EQ(1, ConnectToPeer(socket, peer_.Port()));
        if (kind == 0)
            ASSERT_EQ(1, Send(socket, lmtest::kPeerClose, {}, false).ok);
        else
            ASSERT_EQ(1, Send(socket, lmtest::kPeerFault, Int32Body({kind}), false).ok);
        const auto posts = CollectFor(500);
        EXPECT_TRUE(HasEvent(posts, kKvxEventClosed)) << kind;
        // Even a frame cut off by the close counts as a plain close, not as an error.
        EXPECT_FALSE(HasEvent(posts, kKvxEventError)) << kind;
        if (kind == 6) {
            EXPECT_GT(socket.GetBytesReceived(), 1000) << "the half frame was read before the close";
        }
        socket.Close();
    }
}
