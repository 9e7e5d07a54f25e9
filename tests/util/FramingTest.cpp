// Pieces, frame units, the CRC rule and message decoding; then the receive path fed byte by
// byte by a raw peer written with the host sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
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

// Copies the content out so that it can be compared with ==. An empty buffer gives an empty vector
// without GetAt being called on it.
std::vector<uint8_t> Bytes(const CKvxBuffer& b)
{
    return b.GetSize() ? std::vector<uint8_t>(b.GetAt(0), b.GetAt(0) + b.GetSize()) : std::vector<uint8_t>{};
}

// An encoded message (both stages off) with the given id and body.
std::vector<uint8_t> Encoded(int32_t id, const std::vector<uint8_t>& body)
{
    // The result is 68 bytes longer than the body: a 24-byte message header, a 4-byte body length
    // and 40 bytes added by the codec. Sizes in the tests below rest on this sum.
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
    // Each unit is 60 bytes plus its piece: a length word at 0, the segment header from 4, the
    // piece length at 56 and the piece from 60. The length word does not count itself, so it reads
    // 56 plus the piece size.
    CKvxBuffer out;
    KvxSegmentHeader h{};
    h.type = type;
    h.requestSerial = serial;
    // Rounds up, so a rest shorter than a full piece gets a unit of its own. Empty input gives no
    // unit at all.
    const size_t count = (encoded.size() + kKvxMaxPiece - 1) / kKvxMaxPiece;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kKvxMaxPiece;
        const size_t n = std::min<size_t>(kKvxMaxPiece, encoded.size() - at);
        // Serial and index both count from 1 within this message, and the last flag is set on the
        // final unit alone.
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
    // The sizes sit on both sides of the piece limit: 4000 is still one piece, 4001 needs a second
    // one for a single byte, and 10001 leaves 4000 + 4000 + 2001.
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
        // Each piece is preceded by its own 4-byte length, so 10001 bytes in 3 pieces take 10013.
        EXPECT_EQ(c.size + 4u * static_cast<unsigned>(c.pieces), pieces.GetSize());
        CKvxBuffer joined;
        if (c.pieces) {
            // The last length word lies lastSize + 4 bytes before the end: for 10001 that is 10013
            // - 2001 - 4 = 8008, just after two full pieces of 4004 bytes each.
            EXPECT_EQ(c.lastSize,
                      KvxReadInt32(pieces.GetAt(pieces.GetSize() - static_cast<unsigned>(c.lastSize) - 4)));
            // Joining must undo the split exactly, with the same piece count and the same bytes.
            EXPECT_EQ(c.pieces, KvxJoinPacket(&pieces, &joined, 4000));
            EXPECT_EQ(data, Bytes(joined));
        }
    }
    CKvxBuffer a, b;
    EXPECT_EQ(0, KvxSplitPacket(&a, &b, 4001));
}

TEST(Framing, JoinRefusesPiecesAboveTheLimitOrPastTheData)
{
    // Each entry starts with a length word that cannot be honoured. Joining has to return 0 for it
    // rather than read past the buffer or take a negative size as a huge one.
    const std::vector<std::vector<uint8_t>> bad = {
        Int32Body({4001}),   // above the limit
        Int32Body({10, 0}),  // claims 10, 4 follow
        Int32Body({-5, 0}),  // negative
    };
    for (const auto& b : bad) {
        CKvxBuffer pieces, out;
        pieces.Append(b.data(), static_cast<unsigned>(b.size()));
        EXPECT_EQ(0, KvxJoinPacket(&pieces, &out, 4000));
    }
    // Trailing 1 to 4 bytes are ignored.
    std::vector<uint8_t> ok = Int32Body({2});
    // Behind the length word 2 come its two bytes, 7 and 8, and then three bytes too few to hold
    // another length word. They must neither add a piece nor spoil the good one.
    ok.insert(ok.end(), {7, 8, 1, 2, 3});
    CKvxBuffer pieces, out;
    pieces.Append(ok.data(), static_cast<unsigned>(ok.size()));
    EXPECT_EQ(1, KvxJoinPacket(&pieces, &out, 4000));
    EXPECT_EQ(std::vector<uint8_t>({7, 8}), Bytes(out));
}

// ---- units and CRC -------------------------------------------------------------------------
TEST(Framing, LengthRule)
{
    // 24 is a size of its own, for a frame without a piece. Otherwise the length is 56 plus a
    // piece of 1 to 4000 bytes, hence 57 to 4056; 56 would mean an empty piece and is refused
    // below.
    for (int32_t l : {24, 57, 4056})
        EXPECT_TRUE(KvxFrameLengthValid(l, 4000)) << l;
    for (int32_t l : {-1, 0, 23, 25, 56, 4057, 1 << 30})
        EXPECT_FALSE(KvxFrameLengthValid(l, 4000)) << l;
    // The upper bound follows the piece limit passed in: with 1000 it is 1056, so 1057 is one too
    // many.
    EXPECT_FALSE(KvxFrameLengthValid(1057, 1000));
}

TEST(Framing, EveryChangedByteOfAUnitFailsTheCrc)
{
    const std::vector<uint8_t> unit = Units(1, 3, Pattern(300, 1));
    ASSERT_EQ(300u + 60u, unit.size());
    // The length handed over is 356, not 360, because the 4-byte length word does not count
    // itself. The loop below also changes that word, which shows that the CRC covers it all the
    // same.
    ASSERT_TRUE(KvxFrameCrcValid(unit.data(), 356));
    for (size_t i = 0; i < unit.size(); ++i) {
        if (i >= 12 && i < 16)
            continue;  // the CRC flag: 0 means "no CRC", any other value still checks
        std::vector<uint8_t> bad = unit;
        // One flipped bit is enough. The range includes the CRC field itself at 16 to 19, where
        // the stored value then no longer fits the data.
        bad[i] ^= 0x01;
        EXPECT_FALSE(KvxFrameCrcValid(bad.data(), 356)) << "byte " << i;
    }
    // The same unit built without a CRC: its flag is 0 and the check passes with nothing to
    // compare.
    const std::vector<uint8_t> plain = Units(1, 3, Pattern(300, 1), false);
    EXPECT_EQ(0, KvxReadInt32(plain.data() + 12));
    EXPECT_TRUE(KvxFrameCrcValid(plain.data(), 356));
    // Agrees with zlib's CRC-32 over the unit with the flag and field zero.
    EXPECT_EQ(static_cast<uint32_t>(KvxReadInt32(unit.data() + 16)), KvxFrameCrc(plain.data(), 356));
}

TEST(Framing, DecodeChecksTheMessageLengths)
{
    // Builds what KvxDecodeMessage takes, an envelope directly followed by length-prefixed pieces,
    // and returns its result with a copy of the body. The split supplies the prefixes, so the
    // input is just the encoded message.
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
            // The 9 is the second field of the envelope above; finding it again shows that the
            // decoded envelope is the one put in front of the pieces.
            EXPECT_EQ(9, e->requestSerial);
            // The body is copied before KvxFreePosted releases the message it belongs to.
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
    // Makes a message whose stated body length n is independent of the bytes that really follow
    // it. It is encoded properly, so the codec has no reason to refuse it and the length check has
    // to decide.
    auto withLength = [&](int32_t n, size_t have) {
        std::vector<uint8_t> m(24, 0);
        const auto len = Int32Body({n});
        m.insert(m.end(), len.begin(), len.end());
        // 28 is the 24-byte header plus the length word just inserted; the 0xAB bytes after it are
        // the actual body.
        m.resize(28 + have, 0xAB);
        CKvxBuffer work;
        work.Append(m.data(), static_cast<unsigned>(m.size()));
        CKvxCodec codec(nullptr, 0, 0, 0);
        codec.Process(&work, kKvxCodecEncode);
        return Bytes(work);
    };
    EXPECT_EQ(0, decode(withLength(100, 5)).first);
    EXPECT_EQ(0, decode(withLength(-1, 5)).first);
    // The control case: the same construction with a matching length decodes, so the two refusals
    // above come from the length alone.
    EXPECT_EQ(1, decode(withLength(5, 5)).first);
    CKvxBuffer work;
    // 20 bytes end inside the 24-byte header, before there is a body length to read.
    work.Append(longer.data(), 20);
    CKvxCodec codec(nullptr, 0, 0, 0);
    codec.Process(&work, kKvxCodecEncode);
    EXPECT_EQ(0, decode(Bytes(work)).first);
}

TEST(Framing, CopyAndFreeMessages)
{
    OwnedMessage m(42, Pattern(10, 1));
    KvxMessage copy{};
    // The copy returns the body length and owns a body of its own, so the original and the copy
    // can be freed independently.
    EXPECT_EQ(10, KvxCopyMessage(&copy, &m.message));
    EXPECT_NE(m.message.body, copy.body);
    EXPECT_EQ(0, std::memcmp(copy.body, m.body.data(), 10));
    EXPECT_EQ(42, copy.header.messageId);
    KvxFreeMessage(&copy);
    EXPECT_EQ(nullptr, copy.body);
    // Freeing cleared the body pointer, so a second call has nothing left to release.
    // KvxFreePosted must likewise accept null for both arguments.
    KvxFreeMessage(&copy);
    KvxFreePosted(nullptr, nullptr);
}

// ---- response matching, driven straight through the dispatcher -----------------------------
namespace {

// The units of a byte stream made by Units(), one vector each.
std::vector<std::vector<uint8_t>> SplitUnits(const std::vector<uint8_t>& stream)
{
    // Walks from length word to length word. The lengths are taken as they are, so the stream must
    // hold whole, well-formed units; fewer than 4 bytes at the end stop the loop.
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
    // The two fields pick the moment, and 0 means no interference. A field is reset once it has
    // been used, so each setting interferes once and later calls behave as in the base class.
    InterleavingSocket() : CKvxSocket(nullptr, 0, 0, 0, 1, 4000) {}
    void GetExpectedResponse(int32_t* serial, int32_t* lastIndex, KvxPeerContext* peer) override
    {
        // The base call comes first so that the caller walks away with the old serial while the
        // socket already waits for the new one.
        CKvxSocket::GetExpectedResponse(serial, lastIndex, peer);
        if (registerAfterRead) {
            SetExpectedResponse(registerAfterRead, peer);
            registerAfterRead = 0;
        }
    }
    int OnResponse(const uint8_t* data, unsigned size, KvxPeerContext* peer) override
    {
        // Here the answer has already been matched to the old serial, and the base class stores it
        // only after the newer request is registered.
        if (registerBeforeStore) {
            SetExpectedResponse(registerBeforeStore, peer);
            registerBeforeStore = 0;
        }
        return CKvxSocket::OnResponse(data, size, peer);
    }
    int Dispatch(const std::vector<uint8_t>& unit, KvxPeerContext* peer)
    {
        // DispatchSegment takes the frame without its length word, hence data + 4 together with
        // the value read from that word.
        return DispatchSegment(unit.data() + 4, KvxReadInt32(unit.data()), peer);
    }
    int32_t registerAfterRead = 0;
    int32_t registerBeforeStore = 0;
};

std::vector<uint8_t> StoredBody(KvxPeerContext* peer)
{
    // Without a stored body the result is an empty vector.
    const KvxMessage& m = peer->storedResponse;
    return m.body ? std::vector<uint8_t>(m.body, m.body + m.bodyLength) : std::vector<uint8_t>{};
}

}  // namespace

TEST(FramingDispatch, ALateAnswerNeverEndsOrCorruptsTheWaitOfANewerRequest)
{
    // Differs from the late answer's pattern in content and length, so bytes of request 5 mixed
    // into the answer to request 6 would show.
    const std::vector<uint8_t> fresh = {'f', 'r', 'e', 's', 'h'};
    for (int moment : {0, 1}) {
        SCOPED_TRACE(moment == 0 ? "newer request registered before the answer is stored"
                                 : "newer request registered while a late segment is handled");
        InterleavingSocket socket;
        // The peer is added by hand and no connection is opened. The dispatcher runs on the test's
        // own thread, which makes both interleavings repeatable.
        ASSERT_EQ(1, socket.AddPeer(nullptr, 0));
        KvxPeerPtr peer = socket.FirstPeer(nullptr);
        ASSERT_TRUE(peer);
        socket.SetExpectedResponse(5, peer.get());
        // The late answer to request 5: one segment, or three of which the second comes late.
        const auto late = SplitUnits(Units(2, 5, Encoded(10, Pattern(moment ? 9000 : 20, 1))));
        if (moment == 0) {
            // The late answer is complete in one unit, so it gets as far as being stored; by then
            // the socket waits for request 6.
            socket.registerBeforeStore = 6;
            EXPECT_EQ(1, socket.Dispatch(late[0], peer.get()));
        } else {
            ASSERT_EQ(3u, late.size());
            EXPECT_EQ(1, socket.Dispatch(late[0], peer.get()));
            // The first segment was accepted while request 5 was still awaited. The second is
            // judged by a serial that has become stale, and must not move the reassembly state
            // that now belongs to request 6.
            socket.registerAfterRead = 6;
            EXPECT_EQ(1, socket.Dispatch(late[1], peer.get())) << "ignored as a late answer";
        }
        int32_t expected = 0, last = 0;
        socket.GetExpectedResponse(&expected, &last, peer.get());
        EXPECT_EQ(6, expected) << "request 6 still waits";
        // A last index of 0 means that no segment counts as received for request 6; with a
        // leftover index its own first segment would look out of order.
        EXPECT_EQ(0, last);
        // Request 6's own answer is accepted and stored for it.
        for (const auto& unit : SplitUnits(Units(2, 6, Encoded(10, fresh))))
            EXPECT_EQ(1, socket.Dispatch(unit, peer.get()));
        EXPECT_EQ(6, peer->storedSerial);
        EXPECT_EQ(fresh, StoredBody(peer.get()));
        socket.GetExpectedResponse(&expected, &last, peer.get());
        // Storing the complete answer ends the wait, and an expected serial of 0 stands for no
        // request waiting.
        EXPECT_EQ(0, expected);
    }
}

// ---- the receive path, from a raw peer -----------------------------------------------------
class FramingNetTsan : public ::testing::Test {
protected:
    // Leaves each test with a connected socket_ and the raw end in peer_. The connection can be
    // made before accept is called because the listener's backlog takes it.
    void SetUp() override
    {
        listener_ = ListenOnLoopback(&port_);
        ASSERT_NE(host::INVALID_SOCKET, listener_);
        ASSERT_EQ(1, ConnectToPeer(socket_, port_));
        peer_ = host::accept(listener_, nullptr);
        ASSERT_NE(host::INVALID_SOCKET, peer_);
        // The greeting is a length word and kGreeting. It is read here so that the next bytes a
        // test receives on peer_ belong to its own messages.
        uint8_t greeting[4 + sizeof kGreeting];
        ASSERT_EQ(static_cast<int>(sizeof greeting), host::recv(peer_, greeting, sizeof greeting));
        EXPECT_EQ(static_cast<int32_t>(sizeof kGreeting), KvxReadInt32(greeting));
    }
    // Closing socket_ first ends its receiving; the final collect then removes posts still queued
    // for this thread, which the next test would otherwise find.
    void TearDown() override
    {
        socket_.Close();
        // A test that closes peer_ itself sets it to INVALID_SOCKET, so the handle is not closed
        // twice.
        if (peer_ != host::INVALID_SOCKET)
            host::closesocket(peer_);
        host::closesocket(listener_);
        CollectFor(0);
    }
    // Sends everything at once when step is 0, otherwise in chunks of step bytes with a pause
    // after each, so that the receiver tends to see them as separate reads. A failing ASSERT
    // leaves this helper but not the calling test.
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

    // The fifth argument turns the CRC on for sent frames and the last is the piece limit, which
    // puts the largest valid frame length at 4056.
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
    // The unit is 150 + 68 + 60 = 278 bytes long, so 274 single-byte writes follow the length
    // word. The notification may appear only after the last of them.
    Write(std::vector<uint8_t>(units.begin() + 4, units.end()), 1);
    const auto posts = Collect(1, 3000);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(700, posts[0].id);
    EXPECT_EQ(Pattern(150, 8), posts[0].body);
}

// The first message takes three units and the second one, all in a single write. The receiver has
// to go on with what is left in its buffer, as no further data arrives to wake it.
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
    // 4057 is one above the largest valid length. The buffer holds the word and all 4057 bytes it
    // claims, so the refusal is not a matter of missing data.
    auto bytes = Int32Body({4057});
    bytes.resize(4061, 0);
    const auto good = Units(1, 1, Encoded(703, Pattern(10, 1)));
    Write(bytes);
    const auto first = CollectFor(300);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(kKvxEventError, first[0].id);
    // An error event belongs to no request, so its serial is 0; the connection id tells the owner
    // which connection it came from.
    EXPECT_EQ(0, first[0].envelope.requestSerial);
    EXPECT_EQ(socket_.GetConnectionId(), first[0].envelope.connectionId);
    // Sent after the 300 ms wait, when the bad bytes have been read and dropped, so the good unit
    // starts a fresh buffer.
    Write(good);
    const auto after = Collect(1, 2000);
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(703, after[0].id);
}

TEST_F(FramingNetTsan, AReassemblyPast16MiBIsRefused)
{
    // 4200 segments of 4000 bytes claim 16.8 MB: the message is dropped with an error event.
    KvxSegmentHeader h{};
    // The last flag stays 0 throughout, so the message never completes and reassembly can end only
    // by reaching the limit.
    h.type = 1;
    h.requestSerial = 1;
    const std::vector<uint8_t> piece = Pattern(4000, 3);
    CKvxBuffer out;
    bool error = false;
    // 4200 * 4000 is 16,800,000 bytes against 16,777,216 for 16 MiB. The loop stops early once the
    // error has been seen.
    for (int i = 1; i <= 4200 && !error; ++i) {
        h.segmentIndex = i;
        h.segmentSerial = i;
        KvxAppendFrame(&out, h, piece.data(), 4000, false);
        // Units go out in batches of 200 with a short collect after each. As 4200 is a multiple of
        // 200, no units are left unsent at the end.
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
    // The 20 seconds are only an upper bound; the loop ends as soon as the event arrives.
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
    // The data must have reached peer_ before it is closed. With nothing unread the close would be
    // an orderly one and the test would check the wrong event.
    ASSERT_EQ(host::kSocketReadable, host::WaitSocket(peer_, host::kSocketReadable, 2000));
    host::closesocket(peer_);
    // Keeps TearDown from closing the handle a second time.
    peer_ = host::INVALID_SOCKET;
    const auto posts = CollectFor(500);
    // Exactly one post: the reset must not be reported both as an error and as a close.
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(kKvxEventError, posts[0].id);
    EXPECT_EQ(socket_.GetSocket(), posts[0].envelope.socket);
    EXPECT_EQ(0, posts[0].envelope.requestSerial);
    EXPECT_EQ(0, posts[0].envelope.responseWanted);
}

TEST_F(FramingNetTsan, ARequestWithoutResponseLeavesTheAwaitedSerial)
{
    // The timeout ends the caller's wait but does not withdraw the serial, which is why it is
    // still found below.
    const Reply waited = Send(socket_, 900, {}, true, 100);  // serial 1, never answered
    EXPECT_EQ(0, waited.ok);
    EXPECT_EQ(1, waited.timedOut);
    EXPECT_EQ(1, Send(socket_, 900, {}, false).ok);  // serial 2
    KvxPeerPtr peer = socket_.FirstPeer(nullptr);
    ASSERT_TRUE(peer);
    int32_t expected = 0, last = 0;
    socket_.GetExpectedResponse(&expected, &last, peer.get());
    // Still 1, not 2: a message that wants no response must not replace the serial whose answer is
    // outstanding.
    EXPECT_EQ(1, expected);
    // The late answer to serial 1 is still taken, silently.
    Write(Units(2, 1, Encoded(10, {})));
    // The answer clears the awaited serial without a post, so the owner hears neither a
    // notification nor an error.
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
    // Connect is given this thread's id below, so the queue that receives the posts is set up
    // beforehand.
    host::EnsureMessageQueue();

    for (bool peerSpeaks : {true, false}) {
        SCOPED_TRACE(peerSpeaks ? "peer speaks first" : "silent peer");
        // Written by the peer thread and read after join, so the handle is complete by then,
        // whichever way Connect ended.
        std::atomic<host::SOCKET> accepted{host::INVALID_SOCKET};
        std::thread peer([&] {
            const host::SOCKET c = host::accept(listener, nullptr);
            accepted = c;
            if (peerSpeaks)
                host::send(c, "WELCOME-BANNER", 14);  // not a frame: discarded
        });
        CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
        const int ok =
            socket.Connect("127.0.0.1", port, 2, 0, host::GetCurrentThreadId(), 1, nullptr, 0, 500, 0);
        peer.join();
        // Connect succeeds only if the peer speaks within the wait; with the silent peer it
        // returns 0.
        EXPECT_EQ(peerSpeaks ? 1 : 0, ok);
        const host::SOCKET c = accepted.load();
        if (peerSpeaks) {
            // No greeting was sent; frames after the first data are dispatched.
            ASSERT_EQ(0, host::WaitSocket(c, host::kSocketReadable, 100));
            const auto units = Units(1, 1, Encoded(704, Pattern(12, 4)));
            ASSERT_EQ(static_cast<int>(units.size()),
                      host::send(c, units.data(), static_cast<int>(units.size())));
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
    // Works in two steps: first the 4-byte length, then want grows to the whole unit. No more than
    // want - got bytes are requested, so the start of a following unit stays in the socket.
    std::vector<uint8_t> unit(4);
    size_t want = 4;
    for (size_t got = 0; got < want;) {
        // The 2 seconds apply to each wait, not to the unit as a whole.
        if (host::WaitSocket(s, host::kSocketReadable, 2000) != host::kSocketReadable)
            return {};
        const int n = host::recv(s, unit.data() + got, static_cast<int>(want - got));
        if (n <= 0)
            return {};
        got += static_cast<size_t>(n);
        if (got == 4 && want == 4) {
            want = static_cast<size_t>(KvxReadInt32(unit.data())) + 4;
            // 60 is a unit with no piece bytes and 4060 one with a full piece. The check comes
            // before the resize, so a wild length cannot cause a huge allocation; a 24-byte frame
            // is refused here too.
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
    // The flag is expected whenever at least one of the two settings is on.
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
        // The greeting has to be taken off first, or ReadUnit would read it in place of the
        // message.
        ASSERT_EQ(static_cast<int>(sizeof greeting), host::recv(peer, greeting, sizeof greeting));
        OwnedMessage request(901, Pattern(30, 2));
        KvxRequestInfo info{socket.GetSocket(), 0, 0};
        // Starts at -1 so that the 0 checked below proves that Request wrote it.
        int timedOut = -1;
        EXPECT_EQ(1, socket.Request(&info, &request.message, nullptr, &timedOut, 1000, 0, 0, c.forceCrc,
                                    nullptr, 0));
        EXPECT_EQ(0, timedOut);
        const std::vector<uint8_t> unit = ReadUnit(peer);
        // A 30-byte body, 28 bytes of message header and length, 40 from the codec and 60 of
        // framing: 158 bytes in one unit.
        ASSERT_EQ(30u + 28u + 40u + 60u, unit.size());
        EXPECT_EQ(c.flag, KvxReadInt32(unit.data() + 12));
        // The stored value is compared with one computed from the received bytes. KvxFrameCrc is
        // expected to ignore the flag and field that are already filled in; without the flag the
        // field must be 0.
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
            // TCP may deliver any part of what was asked for, so both reads loop. The first stops
            // at 60 bytes, which are enough to learn the length without touching the next unit.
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
            // The header is copied out of the byte vector, behind the length word, instead of
            // being read through a cast pointer that might not be aligned.
            std::memcpy(&h, unit.data() + 4, sizeof h);
            // The piece length at offset 56 must agree with the frame length, which is 56 larger.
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
            // Both units carry the serial of the one request, while the segment serial goes on
            // counting from unit to unit.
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

// ---- faults inside one read ----------------------------------------------------------------
namespace {

int CountErrors(const std::vector<Posted>& posts)
{
    // An error event is told by three things together: the id, a request serial of 0 and an empty
    // body. The id alone is not enough, since a peer picks the ids of its own messages.
    int n = 0;
    for (const Posted& p : posts)
        n += p.envelope.requestSerial == 0 && p.id == kKvxEventError && p.body.empty();
    return n;
}

std::vector<uint8_t> WithBadCrc(std::vector<uint8_t> unit)
{
    // The length word and header stay intact, so the receiver still knows where the unit ends and
    // can step over it.
    unit[unit.size() - 1] ^= 0x5A;  // a piece byte: the frame's CRC no longer matches
    return unit;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LM_TEST_SANITIZED 1
// Provided by the sanitizer runtime and declared by hand, so no sanitizer header is needed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The memory this process holds: its resident set, or under a sanitizer (whose quarantine of
// freed blocks would count) the bytes allocated and not freed.
size_t HeldBytes()
{
#ifdef LM_TEST_SANITIZED
    return __sanitizer_get_current_allocated_bytes();
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
#endif
}

}  // namespace

TEST_F(FramingNetTsan, AFailedUnitCostsOnlyItsOwnBytesAndTheRestOfTheReadIsDispatched)
{
    // 30 is neither 24 nor in the range from 57 up, so the length is invalid. Unlike 4057 in the
    // earlier test it is small, and the claimed 30 bytes follow it, 34 in all, so they can be
    // skipped.
    std::vector<uint8_t> lengthThirty = Int32Body({30});
    lengthThirty.resize(34, 0x11);
    const struct {
        const char* name;
        std::vector<uint8_t> bad;
    } cases[] = {
        {"bad CRC", WithBadCrc(Units(1, 7, Encoded(705, Pattern(40, 5))))},
        {"response nobody waits for", Units(2, 9, Encoded(10, Pattern(8, 1)))},
        {"length 30 with its 30 bytes", lengthThirty},
    };
    int32_t serial = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The serial is raised before use, so the good units carry 2, 3 and 4 and a notification
        // left from an earlier case would not match.
        const auto good = Units(1, ++serial, Encoded(706, Pattern(25, 6)));
        // Both units go out in one write, so that the bad one is normally followed by the good one
        // in the receiver's buffer.
        Write(Concat(c.bad, good));
        const auto posts = CollectFor(300);
        // One fault, one event: the bytes of the bad unit must not be read again as further broken
        // frames.
        EXPECT_EQ(1, CountErrors(posts));
        const Posted* p = nullptr;
        for (const Posted& q : posts)
            if (q.id == 706)
                p = &q;
        ASSERT_NE(nullptr, p) << "the good unit after the bad one arrives";
        EXPECT_EQ(Pattern(25, 6), p->body);
        EXPECT_EQ(serial, p->envelope.requestSerial);
    }
}

TEST_F(FramingNetTsan, ABadUnitAndHalfTheAwaitedResponseKeepTheStreamInStep)
{
    Reply reply;
    // Send blocks until the answer arrives, so it needs a thread of its own while this one plays
    // the peer. reply may be read only after the join.
    std::thread requester([&] { reply = Send(socket_, 900, Pattern(5, 1), true, 3000); });
    const std::vector<uint8_t> request = ReadUnit(peer_);
    ASSERT_FALSE(request.empty());
    KvxSegmentHeader h;
    std::memcpy(&h, request.data() + 4, sizeof h);
    // The answer has to carry the serial read from the request; the socket matches it by that.
    const auto response = Units(2, h.requestSerial, Encoded(kKvxEventError + 40, Pattern(300, 9)));
    // Ends 30 bytes into the response, in the middle of its segment header. Dropping the bad unit
    // must keep those bytes at the front of the buffer for the rest to join.
    const auto first = Concat(WithBadCrc(Units(1, 3, Encoded(707, {}))),
                              std::vector<uint8_t>(response.begin(), response.begin() + 30));
    Write(first);
    // Gives the network thread time to handle the first part, so the remainder comes in with a
    // later read.
    host::Sleep(150);
    Write(std::vector<uint8_t>(response.begin() + 30, response.end()));
    requester.join();
    EXPECT_EQ(1, reply.ok);
    EXPECT_EQ(0, reply.timedOut);
    EXPECT_EQ(Pattern(300, 9), reply.body);
    EXPECT_EQ(1, CountErrors(CollectFor(200)));
}

TEST_F(FramingNetTsan, ANotificationPastTheInflateLimitIsDropped)
{
    const std::vector<uint8_t> big(1u << 21, 0);  // 2 MiB of zeros: a few kilobytes compressed
    // Returns a single unit: the check below keeps the compressed message under one piece. The id
    // doubles as the request serial.
    auto compressed = [&](int32_t id) {
        OwnedMessage m(id, big);
        CKvxBuffer work;
        KvxSerializeMessage(m.message, &work);
        CKvxCodec codec(nullptr, 0, 0, kKvxStageZlib);
        codec.Process(&work, kKvxCodecEncode);
        EXPECT_LT(work.GetSize(), 4000u);
        return Units(1, id, Bytes(work));
    };
    // A new connection starts with the default limit, and 2 MiB is meant to lie above it.
    EXPECT_EQ(kKvxMessageInflateLimit, socket_.GetInflateLimit());
    Write(Concat(compressed(708), Units(1, 2, Encoded(709, {}))));
    auto posts = CollectFor(300);
    // The oversized message leaves no error event either, and the small one behind it shows that
    // the stream stayed in step.
    ASSERT_EQ(1u, posts.size()) << "only the small notification";
    EXPECT_EQ(709, posts[0].id);
    // A connection that allows more takes it.
    socket_.SetInflateLimit(4u << 20);
    Write(compressed(710));
    posts = Collect(1, 2000);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(710, posts[0].id);
    EXPECT_EQ(big, posts[0].body);
}

TEST_F(FramingNetTsan, NotificationsToAFullQueueAreRefusedAndFreed)
{
    // The owner stops pumping: its queue fills with other posts first.
    for (size_t i = 0; i < host::kPostedMessageLimit; ++i)
        ASSERT_TRUE(host::PostThreadMessage(host::GetCurrentThreadId(), host::WM_USER + 9, 0, 0));
    std::vector<uint8_t> burst;
    for (int32_t i = 1; i <= 50; ++i) {
        const auto unit = Units(1, i, Encoded(711, Pattern(64, static_cast<uint32_t>(i))));
        burst.insert(burst.end(), unit.begin(), unit.end());
    }
    Write(burst);
    // The socket keeps working for its requester meanwhile.
    std::thread answer([&] {
        const std::vector<uint8_t> request = ReadUnit(peer_);
        KvxSegmentHeader h;
        std::memcpy(&h, request.data() + 4, sizeof h);
        const auto units = Units(2, h.requestSerial, Encoded(10, {'o', 'k'}));
        host::send(peer_, units.data(), static_cast<int>(units.size()));
    });
    // A response goes to the waiting caller and needs no place in the queue, so the request must
    // succeed although the queue is full.
    const Reply r = Send(socket_, 900, {}, true, 3000);
    answer.join();
    EXPECT_EQ(1, r.ok);
    size_t others = 0;
    host::MSG msg;
    while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
        ASSERT_EQ(host::WM_USER + 9u, msg.message) << "no notification got in";
        ++others;
    }
    // The count shows that no filler was pushed out to make room for a notification.
    EXPECT_EQ(host::kPostedMessageLimit, others);
    // Once there is room again, notifications are posted.
    Write(Units(1, 60, Encoded(712, {})));
    const auto posts = Collect(1, 2000);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(712, posts[0].id);
}

TEST_F(FramingNetTsan, AFloodOfTinyUnitsKeepsMemoryBoundedAndCloseQuick)
{
    // Tiny units with a notification now and then, written as fast as loopback takes them by
    // an owner that does not pump; bounded by time and by volume.
    std::vector<uint8_t> block;
    // A tiny frame is the length word kKvxTinyFrame and as many zero bytes. It carries no message,
    // so its cost lies purely in receiving and scanning it.
    const auto tiny = Concat(Int32Body({kKvxTinyFrame}), std::vector<uint8_t>(kKvxTinyFrame, 0));
    for (int i = 0; i < 2000; ++i)
        block.insert(block.end(), tiny.begin(), tiny.end());
    const auto note = Units(1, 1, Encoded(713, Pattern(16, 1)));
    block.insert(block.end(), note.begin(), note.end());
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    const host::SOCKET target = peer_;
    std::thread flood([&] {
        // In blocking mode send could hang once the receiver stops reading, and the thread would
        // not notice stop. Now a full socket gives WSAEWOULDBLOCK, and the wait of 50 ms at most
        // leads back to the loop condition.
        ASSERT_TRUE(host::SetSocketNonBlocking(target, true));
        const std::uint64_t start = host::RealMilliseconds();
        while (!stop.load() && host::RealMilliseconds() - start < 8000 && sent.load() < (8ull << 30)) {
            const int n = host::send(target, block.data(), static_cast<int>(block.size()));
            if (n > 0)
                sent += static_cast<uint64_t>(n);
            else if (host::WSAGetLastError() == host::WSAEWOULDBLOCK)
                host::WaitSocket(target, host::kSocketWritable, 50);
            else
                break;
        }
    });
    const size_t before = HeldBytes();
    size_t peak = before;
    const std::uint64_t start = host::RealMilliseconds();
    // Samples for 5 seconds without taking a single message, so notifications pile up as they
    // would for a stalled owner. The peak is kept, since the last sample could miss a spike.
    while (host::RealMilliseconds() - start < 5000) {
        host::Sleep(100);
        peak = std::max(peak, HeldBytes());
    }
    const int received = socket_.GetBytesReceived();
    const std::uint64_t closing = host::RealMilliseconds();
    // Closed while the flood thread may still be sending; stop is set only afterwards, so the time
    // measured includes no help from the peer.
    socket_.Close();
    const std::uint64_t closed = host::RealMilliseconds();
    stop = true;
    flood.join();
    // Together with the received count this makes sure that more than 10 MiB really passed
    // through; without it the memory bound would prove little.
    EXPECT_GT(sent.load(), 10u << 20) << "the flood ran";
    EXPECT_GT(received, 10 << 20);
    EXPECT_LT(peak - before, 100u << 20) << "memory grew by " << ((peak - before) >> 20) << " MiB";
    EXPECT_LT(closed - closing, 1000u) << "Close returned while the flood lasted";
    EXPECT_LE(CollectFor(0).size(), host::kPostedMessageLimit);
}

TEST_F(FramingNetTsan, NotificationsAroundTheAwaitedResponseKeepTheirOrder)
{
    // Whichever thread reads the answer, the notifications around it reach the owner in order.
    for (int round = 0; round < 20; ++round) {
        Reply reply;
        std::thread requester([&] { reply = Send(socket_, 900, {}, true, 3000); });
        const std::vector<uint8_t> request = ReadUnit(peer_);
        ASSERT_FALSE(request.empty());
        KvxSegmentHeader h;
        std::memcpy(&h, request.data() + 4, sizeof h);
        // One write carries notification 720, the response and notification 721. The last has a
        // 5000-byte body, hence 5068 encoded bytes in two units, so a reassembly also starts right
        // behind the response.
        std::vector<uint8_t> bytes = Units(1, 3 * round + 1, Encoded(720, Int32Body({round})));
        bytes = Concat(bytes, Units(2, h.requestSerial, Encoded(10, Int32Body({round}))));
        bytes =
            Concat(bytes, Units(1, 3 * round + 2, Encoded(721, Pattern(5000, static_cast<uint32_t>(round)))));
        Write(bytes);
        // The reply is complete before the posts are collected; neither notification may have been
        // lost or swapped while the requester was reading.
        requester.join();
        ASSERT_EQ(1, reply.ok);
        EXPECT_EQ(Int32Body({round}), reply.body);
        const auto posts = Collect(2, 2000);
        ASSERT_EQ(2u, posts.size());
        EXPECT_EQ(720, posts[0].id);
        EXPECT_EQ(Int32Body({round}), posts[0].body);
        EXPECT_EQ(721, posts[1].id);
        EXPECT_EQ(Pattern(5000, static_cast<uint32_t>(round)), posts[1].body);
    }
}

// ---- a reset right after the greeting ------------------------------------------------------
namespace {

// Holds the opening after the greeting left until the peer's reset has arrived, so the network
// thread selects a socket that is already gone.
class ResetAfterGreetingSocket : public CKvxSocket {
public:
    ResetAfterGreetingSocket() : CKvxSocket(nullptr, 0, 0, 0, 1, 4000) {}
    int SendGreeting(const void* data, int length, const char* host, int port) override
    {
        const int ok = CKvxSocket::SendGreeting(data, length, host, port);
        host::Ipv4SocketAddress address;
        // Polls until getpeername fails, which tells that the connection is gone. It gives up
        // after 200 * 10 ms, about 2 seconds, so a reset that does not come cannot hang the test.
        for (int i = 0; i < 200 && host::getpeername(GetSocket(), &address) == 0; ++i)
            host::Sleep(10);
        return ok;
    }
};

}  // namespace

TEST(FramingResetNetTsan, AResetRightAfterTheGreetingGivesAConnectionEvent)
{
    int port = 0;
    const host::SOCKET listener = ListenOnLoopback(&port);
    ASSERT_NE(host::INVALID_SOCKET, listener);
    host::EnsureMessageQueue();
    std::thread peer([&] {
        const host::SOCKET c = host::accept(listener, nullptr);
        // Closing with the greeting unread sends a reset.
        host::WaitSocket(c, host::kSocketReadable, 2000);
        host::closesocket(c);
    });
    ResetAfterGreetingSocket socket;
    // The greeting itself was sent, so Connect still returns 1; the loss of the connection has to
    // reach the owner as an event.
    EXPECT_EQ(1, ConnectToPeer(socket, port));
    peer.join();
    const auto posts = CollectFor(500);
    // One event in total: the dead socket must not go unnoticed, and must not be reported twice.
    EXPECT_EQ(1u, posts.size());
    EXPECT_EQ(1, CountErrors(posts));
    socket.Close();
    host::closesocket(listener);
}

// ---- an exception on the network thread ----------------------------------------------------
namespace {

class ThrowingSocket : public CKvxSocket {
public:
    ThrowingSocket() : CKvxSocket(nullptr, 0, 0, 0, 1, 4000) {}
    int OnMessage(const uint8_t* data, unsigned size, KvxPeerContext* peer) override
    {
        // exchange reads and clears the flag in one step, so the first message throws and later
        // ones go through to the base class. The flag is atomic because this runs on the network
        // thread.
        if (throwNext.exchange(false))
            throw std::bad_alloc();
        return CKvxSocket::OnMessage(data, size, peer);
    }
    std::atomic<bool> throwNext{true};
};

}  // namespace

TEST(FramingThrowNetTsan, AnExceptionWhileReceivingCostsThePendingBytesNotTheProcess)
{
    int port = 0;
    const host::SOCKET listener = ListenOnLoopback(&port);
    ASSERT_NE(host::INVALID_SOCKET, listener);
    ThrowingSocket socket;
    ASSERT_EQ(1, ConnectToPeer(socket, port));
    const host::SOCKET peer = host::accept(listener, nullptr);
    ASSERT_NE(host::INVALID_SOCKET, peer);
    uint8_t greeting[4 + sizeof kGreeting];
    ASSERT_EQ(static_cast<int>(sizeof greeting), host::recv(peer, greeting, sizeof greeting));
    const auto first = Units(1, 1, Encoded(730, {}));
    ASSERT_EQ(static_cast<int>(first.size()), host::send(peer, first.data(), static_cast<int>(first.size())));
    auto posts = CollectFor(300);
    EXPECT_EQ(1u, posts.size());
    // The one post is an error event, so message 730 itself did not reach the owner.
    EXPECT_EQ(1, CountErrors(posts));
    // The network thread lives on and the stream is in step.
    const auto second = Units(1, 2, Encoded(731, Pattern(9000, 3)));
    ASSERT_EQ(static_cast<int>(second.size()),
              host::send(peer, second.data(), static_cast<int>(second.size())));
    posts = Collect(1, 2000);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(731, posts[0].id);
    EXPECT_EQ(Pattern(9000, 3), posts[0].body);
    socket.Close();
    host::closesocket(peer);
    host::closesocket(listener);
    // Empties this thread's queue after the socket is closed, so nothing is left for a later test.
    CollectFor(0);
}
