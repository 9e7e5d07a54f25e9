// Pieces, frame units, the CRC rule and message decoding; then the receive path fed byte by
// byte by a raw peer written with the host sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "host/Clock.h"
#include "host/Socket.h"
#include "host/Thread.h"
#include "tests/util/SocketTestUtil.h"
#include "util/KvxCodec.h"
#include "util/KvxFraming.h"
#include "util/KvxMessage.h"
#include "util/KvxNetUtil.h"
#include "util/KvxSocket.h"

using namespace nettest;

namespace {

std::vector<uint8_t> Bytes(const CKvxBuffer& b)
{
    return b.GetSize() ? std::vector<uint8_t>(b.GetAt(0), b.GetAt(0) + b.GetSize()) : std::vector<uint8_t>{};
}

// An encoded message (both stages off) with the given id and body.
std::vector<uint8_t> Encoded(int32_t id, const std::vector<uint8_t>& body)
{
    OwnedMessage m(id, body);
    CKvxBuffer work;
    KvxSerializeMessage(m.message, &work);
    CKvxCodec codec(nullptr, 0, 0, 0);
    codec.Process(&work, kKvxCodecEncode);
    return Bytes(work);
}

// The frame units of one message as a conforming sender cuts them.
std::vector<uint8_t> Units(int32_t type, int32_t serial, const std::vector<uint8_t>& encoded, bool crc = true)
{
    CKvxBuffer out;
    KvxSegmentHeader h{};
    h.type = type;
    h.requestSerial = serial;
    const size_t count = (encoded.size() + kKvxMaxPiece - 1) / kKvxMaxPiece;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kKvxMaxPiece;
        const size_t n = std::min<size_t>(kKvxMaxPiece, encoded.size() - at);
        h.segmentSerial = static_cast<int32_t>(i + 1);
        h.segmentIndex = static_cast<int32_t>(i + 1);
        h.lastFlag = i + 1 == count ? 1 : 0;
        KvxAppendFrame(&out, h, encoded.data() + at, static_cast<int>(n), crc);
    }
    return Bytes(out);
}

}  // namespace

// ---- pieces --------------------------------------------------------------------------------
TEST(Framing, SplitCutsWholePiecesAndARest)
{
    struct Case {
        unsigned size;
        int pieces;
        int32_t lastSize;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {4000, 1, 4000}, {4001, 2, 1}, {8000, 2, 4000}, {10001, 3, 2001}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = Pattern(c.size, c.size);
        CKvxBuffer source, pieces;
        if (c.size)
            source.Append(data.data(), c.size);
        EXPECT_EQ(c.pieces, KvxSplitPacket(&source, &pieces, 4000)) << c.size;
        EXPECT_EQ(0u, source.GetSize());
        EXPECT_EQ(c.size + 4u * static_cast<unsigned>(c.pieces), pieces.GetSize());
        CKvxBuffer joined;
        if (c.pieces) {
            EXPECT_EQ(c.lastSize, KvxReadInt32(pieces.GetAt(pieces.GetSize() - static_cast<unsigned>(c.lastSize) - 4)));
            EXPECT_EQ(c.pieces, KvxJoinPacket(&pieces, &joined, 4000));
            EXPECT_EQ(data, Bytes(joined));
        }
    }
    CKvxBuffer a, b;
    EXPECT_EQ(0, KvxSplitPacket(&a, &b, 4001));
}

TEST(Framing, JoinRefusesPiecesAboveTheLimitOrPastTheData)
{
    const std::vector<std::vector<uint8_t>> bad = {
        Int32Body({4001}),                // above the limit
        Int32Body({10, 0}),               // claims 10, 4 follow
        Int32Body({-5, 0}),               // negative
    };
    for (const auto& b : bad) {
        CKvxBuffer pieces, out;
        pieces.Append(b.data(), static_cast<unsigned>(b.size()));
        EXPECT_EQ(0, KvxJoinPacket(&pieces, &out, 4000));
    }
    // Trailing 1 to 4 bytes are ignored.
    std::vector<uint8_t> ok = Int32Body({2});
    ok.insert(ok.end(), {7, 8, 1, 2, 3});
    CKvxBuffer pieces, out;
    pieces.Append(ok.data(), static_cast<unsigned>(ok.size()));
    EXPECT_EQ(1, KvxJoinPacket(&pieces, &out, 4000));
    EXPECT_EQ(std::vector<uint8_t>({7, 8}), Bytes(out));
}

// ---- units and CRC -------------------------------------------------------------------------
TEST(Framing, LengthRule)
{
    for (int32_t l : {24, 57, 4056})
        EXPECT_TRUE(KvxFrameLengthValid(l, 4000)) << l;
    for (int32_t l : {-1, 0, 23, 25, 56, 4057, 1 << 30})
        EXPECT_FALSE(KvxFrameLengthValid(l, 4000)) << l;
    EXPECT_FALSE(KvxFrameLengthValid(1057, 1000));
}

TEST(Framing, EveryChangedByteOfAUnitFailsTheCrc)
{
    const std::vector<uint8_t> unit = Units(1, 3, Pattern(300, 1));
    ASSERT_EQ(300u + 60u, unit.size());
    ASSERT_TRUE(KvxFrameCrcValid(unit.data(), 356));
    for (size_t i = 0; i < unit.size(); ++i) {
        if (i >= 12 && i < 16)
            continue;  // the CRC flag: 0 means "no CRC", any other value still checks
        std::vector<uint8_t> bad = unit;
        bad[i] ^= 0x01;
        EXPECT_FALSE(KvxFrameCrcValid(bad.data(), 356)) << "byte " << i;
    }
    const std::vector<uint8_t> plain = Units(1, 3, Pattern(300, 1), false);
    EXPECT_EQ(0, KvxReadInt32(plain.data() + 12));
    EXPECT_TRUE(KvxFrameCrcValid(plain.data(), 356));
    // Agrees with zlib's CRC-32 over the unit with the flag and field zero.
    EXPECT_EQ(static_cast<uint32_t>(KvxReadInt32(unit.data() + 16)), KvxFrameCrc(plain.data(), 356));
}

TEST(Framing, DecodeChecksTheMessageLengths)
{
    auto decode = [](const std::vector<uint8_t>& encoded) {
        CKvxBuffer buffer;
        const KvxEnvelope env{5, 9, 1, 3, 0, 0};
        buffer.Append(&env, sizeof env);
        CKvxBuffer source, pieces;
        source.Append(encoded.data(), static_cast<unsigned>(encoded.size()));
        KvxSplitPacket(&source, &pieces, 4000);
        buffer.Append(pieces.GetAt(0), pieces.GetSize());
        KvxEnvelope* e = nullptr;
        KvxMessage* m = nullptr;
        const int ok = KvxDecodeMessage(buffer.GetAt(0), buffer.GetSize(), &e, &m, nullptr, 0, 0, 0, 4000);
        std::vector<uint8_t> body;
        if (ok) {
            EXPECT_EQ(9, e->requestSerial);
            body.assign(m->body, m->body + m->bodyLength);
            KvxFreePosted(e, m);
        }
        return std::make_pair(ok, body);
    };
    EXPECT_EQ(std::make_pair(1, Pattern(77, 2)), decode(Encoded(100, Pattern(77, 2))));
    auto empty = decode(Encoded(100, {}));
    EXPECT_EQ(1, empty.first);
    EXPECT_TRUE(empty.second.empty());
    // A body length past the data, a negative one, a message shorter than its header.
    std::vector<uint8_t> longer(24, 0);
    auto withLength = [&](int32_t n, size_t have) {
        std::vector<uint8_t> m(24, 0);
        const auto len = Int32Body({n});
        m.insert(m.end(), len.begin(), len.end());
        m.resize(28 + have, 0xAB);
        CKvxBuffer work;
        work.Append(m.data(), static_cast<unsigned>(m.size()));
        CKvxCodec codec(nullptr, 0, 0, 0);
        codec.Process(&work, kKvxCodecEncode);
        return Bytes(work);
    };
    EXPECT_EQ(0, decode(withLength(100, 5)).first);
    EXPECT_EQ(0, decode(withLength(-1, 5)).first);
    EXPECT_EQ(1, decode(withLength(5, 5)).first);
    CKvxBuffer work;
    work.Append(longer.data(), 20);
    CKvxCodec codec(nullptr, 0, 0, 0);
    codec.Process(&work, kKvxCodecEncode);
    EXPECT_EQ(0, decode(Bytes(work)).first);
}

TEST(Framing, CopyAndFreeMessages)
{
    OwnedMessage m(42, Pattern(10, 1));
    KvxMessage copy{};
    EXPECT_EQ(10, KvxCopyMessage(&copy, &m.message));
    EXPECT_NE(m.message.body, copy.body);
    EXPECT_EQ(0, std::memcmp(copy.body, m.body.data(), 10));
    EXPECT_EQ(42, copy.header.messageId);
    KvxFreeMessage(&copy);
    EXPECT_EQ(nullptr, copy.body);
    KvxFreeMessage(&copy);
    KvxFreePosted(nullptr, nullptr);
}

// ---- response matching, driven straight through the dispatcher -----------------------------
namespace {

// The units of a byte stream made by Units(), one vector each.
std::vector<std::vector<uint8_t>> SplitUnits(const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at + 4 <= stream.size();) {
        const size_t unit = static_cast<size_t>(KvxReadInt32(stream.data() + at)) + 4;
        out.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + unit));
        at += unit;
    }
    return out;
}

// Lets a test register a newer request at the two moments the network thread works without
// the reassembly lock: after it read the expected serial, and before the answer is stored.
class InterleavingSocket : public CKvxSocket {
public:
    InterleavingSocket() : CKvxSocket(nullptr, 0, 0, 0, 1, 4000) {}
    void GetExpectedResponse(int32_t* serial, int32_t* lastIndex, KvxPeerContext* peer) override
    {
        CKvxSocket::GetExpectedResponse(serial, lastIndex, peer);
        if (registerAfterRead) {
            SetExpectedResponse(registerAfterRead, peer);
            registerAfterRead = 0;
        }
    }
    int OnResponse(const uint8_t* data, unsigned size, KvxPeerContext* peer) override
    {
        if (registerBeforeStore) {
            SetExpectedResponse(registerBeforeStore, peer);
            registerBeforeStore = 0;
        }
        return CKvxSocket::OnResponse(data, size, peer);
    }
    int Dispatch(const std::vector<uint8_t>& unit, KvxPeerContext* peer)
    {
        return DispatchSegment(unit.data() + 4, KvxReadInt32(unit.data()), peer);
    }
    int32_t registerAfterRead = 0;
    int32_t registerBeforeStore = 0;
};

std::vector<uint8_t> StoredBody(KvxPeerContext* peer)
{
    const KvxMessage& m = peer->storedResponse;
    return m.body ? std::vector<uint8_t>(m.body, m.body + m.bodyLength) : std::vector<uint8_t>{};
}

}  // namespace

TEST(FramingDispatch, ALateAnswerNeverEndsOrCorruptsTheWaitOfANewerRequest)
{
    const std::vector<uint8_t> fresh = {'f', 'r', 'e', 's', 'h'};
    for (int moment : {0, 1}) {
        SCOPED_TRACE(moment == 0 ? "newer request registered before the answer is stored"
                                 : "newer request registered while a late segment is handled");
        InterleavingSocket socket;
        ASSERT_EQ(1, socket.AddPeer(nullptr, 0));
        KvxPeerPtr peer = socket.FirstPeer(nullptr);
        ASSERT_TRUE(peer);
        socket.SetExpectedResponse(5, peer.get());
        // The late answer to request 5: one segment, or three of which the second comes late.
        const auto late = SplitUnits(Units(2, 5, Encoded(10, Pattern(moment ? 9000 : 20, 1))));
        if (moment == 0) {
            socket.registerBeforeStore = 6;
            EXPECT_EQ(1, socket.Dispatch(late[0], peer.get()));
        } else {
            ASSERT_EQ(3u, late.size());
            EXPECT_EQ(1, socket.Dispatch(late[0], peer.get()));
            socket.registerAfterRead = 6;
            EXPECT_EQ(1, socket.Dispatch(late[1], peer.get())) << "ignored as a late answer";
        }
        int32_t expected = 0, last = 0;
        socket.GetExpectedResponse(&expected, &last, peer.get());
        EXPECT_EQ(6, expected) << "request 6 still waits";
        EXPECT_EQ(0, last);
        // Request 6's own answer is accepted and stored for it.
        for (const auto& unit : SplitUnits(Units(2, 6, Encoded(10, fresh))))
            EXPECT_EQ(1, socket.Dispatch(unit, peer.get()));
        EXPECT_EQ(6, peer->storedSerial);
        EXPECT_EQ(fresh, StoredBody(peer.get()));
        socket.GetExpectedResponse(&expected, &last, peer.get());
        EXPECT_EQ(0, expected);
    }
}

// ---- the receive path, from a raw peer -----------------------------------------------------
class FramingNetTsan : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener_ = ListenOnLoopback(&port_);
        ASSERT_NE(host::INVALID_SOCKET, listener_);
        ASSERT_EQ(1, ConnectToPeer(socket_, port_));
        peer_ = host::accept(listener_, nullptr);
        ASSERT_NE(host::INVALID_SOCKET, peer_);
        uint8_t greeting[4 + sizeof kGreeting];
        ASSERT_EQ(static_cast<int>(sizeof greeting), host::recv(peer_, greeting, sizeof greeting));
        EXPECT_EQ(static_cast<int32_t>(sizeof kGreeting), KvxReadInt32(greeting));
    }
    void TearDown() override
    {
        socket_.Close();
        if (peer_ != host::INVALID_SOCKET)
            host::closesocket(peer_);
        host::closesocket(listener_);
        CollectFor(0);
    }
    void Write(const std::vector<uint8_t>& bytes, size_t step = 0)
    {
        if (step == 0)
            step = bytes.size();
        for (size_t at = 0; at < bytes.size(); at += step) {
            const int n = static_cast<int>(std::min(step, bytes.size() - at));
            ASSERT_EQ(n, host::send(peer_, bytes.data() + at, n));
            if (step < bytes.size())
                host::Sleep(1);
        }
    }

    CKvxSocket socket_{nullptr, 0, 0, 0, 1, 4000};
    host::SOCKET listener_ = host::INVALID_SOCKET;
    host::SOCKET peer_ = host::INVALID_SOCKET;
    int port_ = 0;
};

TEST_F(FramingNetTsan, BytesArrivingOneAtATimeMakeOneNotification)
{
    const auto units = Units(1, 1, Encoded(700, Pattern(150, 8)));
    Write(std::vector<uint8_t>(units.begin(), units.begin() + 4));  // a length word alone waits
    EXPECT_TRUE(CollectFor(100).empty());
    Write(std::vector<uint8_t>(units.begin() + 4, units.end()), 1);
    const auto posts = Collect(1, 3000);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(700, posts[0].id);
    EXPECT_EQ(Pattern(150, 8), posts[0].body);
}

TEST_F(FramingNetTsan, TwoMessagesInOneWriteAreBothDispatchedInOrder)
{
    auto both = Units(1, 1, Encoded(701, Pattern(9000, 1)));
    const auto second = Units(1, 2, Encoded(702, {}));
    both.insert(both.end(), second.begin(), second.end());
    Write(both);
    const auto posts = Collect(2, 3000);
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ(701, posts[0].id);
    EXPECT_EQ(Pattern(9000, 1), posts[0].body);
    EXPECT_EQ(702, posts[1].id);
    EXPECT_TRUE(posts[1].body.empty());
}

TEST_F(FramingNetTsan, ABadLengthDropsTheBufferAndPostsAnError)
{
    auto bytes = Int32Body({4057});
    bytes.resize(4061, 0);
    const auto good = Units(1, 1, Encoded(703, Pattern(10, 1)));
    Write(bytes);
    const auto first = CollectFor(300);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(kKvxEventError, first[0].id);
    EXPECT_EQ(0, first[0].envelope.requestSerial);
    EXPECT_EQ(socket_.GetConnectionId(), first[0].envelope.connectionId);
    Write(good);
    const auto after = Collect(1, 2000);
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(703, after[0].id);
}

TEST_F(FramingNetTsan, AReassemblyPast16MiBIsRefused)
{
    // 4200 segments of 4000 bytes claim 16.8 MB: the message is dropped with an error event.
    KvxSegmentHeader h{};
    h.type = 1;
    h.requestSerial = 1;
    const std::vector<uint8_t> piece = Pattern(4000, 3);
    CKvxBuffer out;
    bool error = false;
    for (int i = 1; i <= 4200 && !error; ++i) {
        h.segmentIndex = i;
        h.segmentSerial = i;
        KvxAppendFrame(&out, h, piece.data(), 4000, false);
        if (i % 200 == 0) {
            Write(Bytes(out));
            out.Clear();
            for (const Posted& p : CollectFor(5))
                error = error || p.id == kKvxEventError;
        }
    }
    // The network thread may still be reading (slowly, under the sanitizers): wait for the
    // event itself, not for a fixed time.
    const std::uint64_t start = host::RealMilliseconds();
    while (!error && host::RealMilliseconds() - start < 20000) {
        for (const Posted& p : Collect(1, 1000))
            error = error || p.id == kKvxEventError;
    }
    EXPECT_TRUE(error);
}

TEST_F(FramingNetTsan, AResetConnectionIsReportedAsAnErrorNotAClose)
{
    // Closing a socket with unread bytes sends a reset: FD_CLOSE carries an error code.
    ASSERT_EQ(1, Send(socket_, 900, Pattern(100, 1), false).ok);
    ASSERT_EQ(host::kSocketReadable, host::WaitSocket(peer_, host::kSocketReadable, 2000));
    host::closesocket(peer_);
    peer_ = host::INVALID_SOCKET;
    const auto posts = CollectFor(500);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(kKvxEventError, posts[0].id);
    EXPECT_EQ(socket_.GetSocket(), posts[0].envelope.socket);
    EXPECT_EQ(0, posts[0].envelope.requestSerial);
    EXPECT_EQ(0, posts[0].envelope.responseWanted);
}

TEST_F(FramingNetTsan, ARequestWithoutResponseLeavesTheAwaitedSerial)
{
    const Reply waited = Send(socket_, 900, {}, true, 100);  // serial 1, never answered
    EXPECT_EQ(0, waited.ok);
    EXPECT_EQ(1, waited.timedOut);
    EXPECT_EQ(1, Send(socket_, 900, {}, false).ok);  // serial 2
    KvxPeerPtr peer = socket_.FirstPeer(nullptr);
    ASSERT_TRUE(peer);
    int32_t expected = 0, last = 0;
    socket_.GetExpectedResponse(&expected, &last, peer.get());
    EXPECT_EQ(1, expected);
    // The late answer to serial 1 is still taken, silently.
    Write(Units(2, 1, Encoded(10, {})));
    EXPECT_TRUE(CollectFor(200).empty());
    socket_.GetExpectedResponse(&expected, &last, peer.get());
    EXPECT_EQ(0, expected);
}

// ---- first-read mode -----------------------------------------------------------------------
TEST(FirstReadNetTsan, TheFirstDataIsSignalledAndDiscardedInsteadOfAGreeting)
{
    int port = 0;
    const host::SOCKET listener = ListenOnLoopback(&port);
    ASSERT_NE(host::INVALID_SOCKET, listener);
    host::EnsureMessageQueue();

    for (bool peerSpeaks : {true, false}) {
        SCOPED_TRACE(peerSpeaks ? "peer speaks first" : "silent peer");
        std::atomic<host::SOCKET> accepted{host::INVALID_SOCKET};
        std::thread peer([&] {
            const host::SOCKET c = host::accept(listener, nullptr);
            accepted = c;
            if (peerSpeaks)
                host::send(c, "WELCOME-BANNER", 14);  // not a frame: discarded
        });
        CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
        const int ok = socket.Connect("127.0.0.1", port, 2, 0, host::GetCurrentThreadId(), 1, nullptr, 0, 500, 0);
        peer.join();
        EXPECT_EQ(peerSpeaks ? 1 : 0, ok);
        const host::SOCKET c = accepted.load();
        if (peerSpeaks) {
            // No greeting was sent; frames after the first data are dispatched.
            ASSERT_EQ(0, host::WaitSocket(c, host::kSocketReadable, 100));
            const auto units = Units(1, 1, Encoded(704, Pattern(12, 4)));
            ASSERT_EQ(static_cast<int>(units.size()), host::send(c, units.data(), static_cast<int>(units.size())));
            const auto posts = Collect(1, 2000);
            ASSERT_EQ(1u, posts.size());
            EXPECT_EQ(704, posts[0].id);
        } else {
            // A failed wait leaves the connection open for the owner to decide.
            EXPECT_NE(host::INVALID_SOCKET, socket.GetSocket());
        }
        socket.Close();
        host::closesocket(c);
        CollectFor(0);
    }
    host::closesocket(listener);
}

namespace {

// One frame unit read whole from a raw socket (empty on failure).
std::vector<uint8_t> ReadUnit(host::SOCKET s)
{
    std::vector<uint8_t> unit(4);
    size_t want = 4;
    for (size_t got = 0; got < want;) {
        if (host::WaitSocket(s, host::kSocketReadable, 2000) != host::kSocketReadable)
            return {};
        const int n = host::recv(s, unit.data() + got, static_cast<int>(want - got));
        if (n <= 0)
            return {};
        got += static_cast<size_t>(n);
        if (got == 4 && want == 4) {
            want = static_cast<size_t>(KvxReadInt32(unit.data())) + 4;
            if (want < 60 || want > 4060)
                return {};
            unit.resize(want);
        }
    }
    return unit;
}

}  // namespace

TEST(FramingCrcNetTsan, TheCrcTravelsWhenForcedOrWhenTheSocketAsksForIt)
{
    int port = 0;
    const host::SOCKET listener = ListenOnLoopback(&port);
    ASSERT_NE(host::INVALID_SOCKET, listener);
    struct Case {
        int socketCrc;
        int forceCrc;
        int32_t flag;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "socket CRC " << c.socketCrc << ", forced " << c.forceCrc);
        CKvxSocket socket(nullptr, 0, 0, 0, c.socketCrc, 4000);
        ASSERT_EQ(1, ConnectToPeer(socket, port));
        const host::SOCKET peer = host::accept(listener, nullptr);
        ASSERT_NE(host::INVALID_SOCKET, peer);
        uint8_t greeting[4 + sizeof kGreeting];
        ASSERT_EQ(static_cast<int>(sizeof greeting), host::recv(peer, greeting, sizeof greeting));
        OwnedMessage request(901, Pattern(30, 2));
        KvxRequestInfo info{socket.GetSocket(), 0, 0};
        int timedOut = -1;
        EXPECT_EQ(1, socket.Request(&info, &request.message, nullptr, &timedOut, 1000, 0, 0,
                                    c.forceCrc, nullptr, 0));
        EXPECT_EQ(0, timedOut);
        const std::vector<uint8_t> unit = ReadUnit(peer);
        ASSERT_EQ(30u + 28u + 40u + 60u, unit.size());
        EXPECT_EQ(c.flag, KvxReadInt32(unit.data() + 12));
        if (c.flag)
            EXPECT_EQ(KvxFrameCrc(unit.data(), KvxReadInt32(unit.data())),
                      static_cast<uint32_t>(KvxReadInt32(unit.data() + 16)));
        else
            EXPECT_EQ(0, KvxReadInt32(unit.data() + 16));
        socket.Close();
        host::closesocket(peer);
    }
    host::closesocket(listener);
    CollectFor(0);
}

TEST_F(FramingNetTsan, AMessageOf4001EncodedBytesLeavesAsTwoSegments)
{
    // 3933 body bytes: 28 + 3933 + 40 = 4001 encoded bytes.
    for (int body : {3932, 3933}) {
        SCOPED_TRACE(body);
        const Reply r = Send(socket_, 900, Pattern(static_cast<size_t>(body), 1), false);
        ASSERT_EQ(1, r.ok);
        const int segments = body == 3932 ? 1 : 2;
        std::vector<KvxSegmentHeader> headers;
        std::vector<int32_t> lengths;
        for (int i = 0; i < segments; ++i) {
            uint8_t head[60];
            ASSERT_EQ(0, host::WaitSocket(peer_, host::kSocketReadable, 2000) & host::kSocketError);
            int got = 0;
            while (got < 60) {
                const int n = host::recv(peer_, head + got, 60 - got);
                ASSERT_GT(n, 0);
                got += n;
            }
            const int32_t length = KvxReadInt32(head);
            std::vector<uint8_t> unit(head, head + 60);
            unit.resize(static_cast<size_t>(length) + 4);
            got = 60;
            while (got < length + 4) {
                const int n = host::recv(peer_, unit.data() + got, length + 4 - got);
                ASSERT_GT(n, 0);
                got += n;
            }
            EXPECT_TRUE(KvxFrameCrcValid(unit.data(), length));
            KvxSegmentHeader h;
            std::memcpy(&h, unit.data() + 4, sizeof h);
            EXPECT_EQ(length - 56, KvxReadInt32(unit.data() + 56));
            headers.push_back(h);
            lengths.push_back(length - 56);
        }
        if (segments == 1) {
            EXPECT_EQ(4000, lengths[0]);
            EXPECT_EQ(1, headers[0].lastFlag);
        } else {
            EXPECT_EQ(4000, lengths[0]);
            EXPECT_EQ(1, lengths[1]);
            EXPECT_EQ(1, headers[0].segmentIndex);
            EXPECT_EQ(2, headers[1].segmentIndex);
            EXPECT_EQ(0, headers[0].lastFlag);
            EXPECT_EQ(1, headers[1].lastFlag);
            EXPECT_EQ(headers[0].requestSerial, headers[1].requestSerial);
            EXPECT_EQ(headers[0].segmentSerial + 1, headers[1].segmentSerial);
        }
        for (const KvxSegmentHeader& h : headers) {
            EXPECT_EQ(kKvxSegmentMessage, h.type);
            EXPECT_EQ(1, h.crcFlag);
            EXPECT_EQ(0, h.responseWanted);
            EXPECT_GT(h.requestSerial, 0);
        }
    }
}
