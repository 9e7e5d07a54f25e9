// The server's stream without a socket: requests reassembled from any cut of the bytes, and
// every stream fault ending the stream with its reason and no request.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "server/RequestEncoder.h"
#include "server/ServerStream.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxFraming.h"
#include "util/KvxMessage.h"

namespace {

// Bytes made by the request encoder are fed straight to the stream, so both ends of the wire
// format are checked against each other. Each test builds a greeting, appends framed requests and
// compares what Feed adds to the caller's list. The bad streams are good ones changed in one
// place. A fault is final for a stream, so each run or case makes a new one. Key gives the third
// block of the test key table, held in a static so that the pointer stays good.
const uint8_t* Key()
{
    static const std::vector<uint8_t> keys = lmtest::TestKeyTable();
    return keys.data() + 2 * kKeyBlockSize;
}

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> out(n);
    // As 13 is odd, all 256 byte values come up before the pattern repeats (5, 18, 31 and so on),
    // so pieces joined in the wrong place show in the comparison.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i * 13 + 5);
    return out;
}

TEST(ServerStream, RequestsComeWholeFromAnyCutOfTheBytes)
{
    CRequestEncoder encoder(Key());
    std::vector<uint8_t> bytes;
    CRequestEncoder::AppendGreeting(&bytes);
    const std::vector<uint8_t> big = Pattern(9000);  // three pieces
    ASSERT_TRUE(encoder.AppendRequest(229510, 0, big.data(), static_cast<int>(big.size()), &bytes));
    ASSERT_TRUE(encoder.AppendRequest(201001, 1, nullptr, 0, &bytes));
    // The fixed seed gives the same cuts on every run of the test, so a failure can be repeated.
    std::mt19937 rng(3);
    for (int run = 0; run < 20; ++run) {
        CServerStream stream(Key(), 0x100);
        std::vector<ServerRequest> got;
        size_t at = 0;
        while (at < bytes.size()) {
            // A cut is 1 to 3000 bytes, never 0, so the loop always moves on. Cuts may fall within
            // the greeting, a frame's header or a piece.
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + rng() % 3000);
            // True means only that no fault was found; a call may well complete no request.
            // Finished ones pile up in got over the calls.
            ASSERT_TRUE(stream.Feed(bytes.data() + at, n, &got)) << stream.Fault();
            at += n;
        }
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].id, 229510);
        EXPECT_EQ(got[0].wanted, 0);
        // The encoder numbers its requests from 1 in the order they are appended, whether or not
        // an answer is wanted.
        EXPECT_EQ(got[0].serial, 1);
        EXPECT_EQ(got[0].body, big);
        EXPECT_EQ(got[1].id, 201001);
        EXPECT_EQ(got[1].wanted, 1);
        EXPECT_EQ(got[1].serial, 2);
        EXPECT_TRUE(got[1].body.empty());
    }
}

// A stream of one greeting and one request, changed by the case.
struct HostileCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
};

TEST(ServerStream, EveryStreamFaultEndsTheStream)
{
    // Where the request's frame begins: behind the greeting's length word and its text. The cases
    // count their offsets from here.
    const size_t greeting = 4 + CServerStream::kGreetingLength;
    const HostileCase cases[] = {
        {"wrong greeting text", [](std::vector<uint8_t>& b) { b[6] ^= 0x20; }},
        {"greeting without its NUL",
         [](std::vector<uint8_t>& b) {
             // The length is set to 20 and byte 24, the one after 4 + 20, is taken out. Length and
             // bytes still agree, so what is wrong is the missing end of the text.
             KvxWriteInt32(b.data(), 20);
             b.erase(b.begin() + 24);
         }},
        {"bad CRC", [&](std::vector<uint8_t>& b) { b[greeting + 70] ^= 1; }},
        {"frame length 5000", [&](std::vector<uint8_t>& b) { KvxWriteInt32(&b[greeting], 5000); }},
        {"frame length 30", [&](std::vector<uint8_t>& b) { KvxWriteInt32(&b[greeting], 30); }},
        {"negative frame length", [&](std::vector<uint8_t>& b) { KvxWriteInt32(&b[greeting], -1); }},
        {"segment type 2",
         [&](std::vector<uint8_t>& b) {
             KvxWriteInt32(&b[greeting + 4], 2);
             // The CRC is made anew after the change. With the old one the stream would end on the
             // CRC, and the segment type would never be tested.
             const uint32_t crc = KvxFrameCrc(&b[greeting], KvxReadInt32(&b[greeting]));
             KvxWriteInt32(&b[greeting + 16], static_cast<int32_t>(crc));
         }},
        {"first segment numbered 2",
         [&](std::vector<uint8_t>& b) {
             KvxWriteInt32(&b[greeting + 4 + 28], 2);
             const uint32_t crc = KvxFrameCrc(&b[greeting], KvxReadInt32(&b[greeting]));
             KvxWriteInt32(&b[greeting + 16], static_cast<int32_t>(crc));
         }},
        {"piece length not the frame's",
         [&](std::vector<uint8_t>& b) {
             // The piece now claims one byte less than its frame carries; the frame's own length
             // and, after the next lines, its CRC are right.
             KvxWriteInt32(&b[greeting + 56], KvxReadInt32(&b[greeting + 56]) - 1);
             const uint32_t crc = KvxFrameCrc(&b[greeting], KvxReadInt32(&b[greeting]));
             KvxWriteInt32(&b[greeting + 16], static_cast<int32_t>(crc));
         }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRequestEncoder encoder(Key());
        std::vector<uint8_t> bytes;
        CRequestEncoder::AppendGreeting(&bytes);
        const std::vector<uint8_t> body = Pattern(100);
        // A body of 100 bytes fits in one frame, so the offsets used by the cases all fall in that
        // frame.
        ASSERT_TRUE(encoder.AppendRequest(201130, 1, body.data(), 100, &bytes));
        c.spoil(bytes);
        CServerStream stream(Key(), 0x100);
        std::vector<ServerRequest> got;
        EXPECT_FALSE(stream.Feed(bytes.data(), bytes.size(), &got));
        EXPECT_FALSE(stream.Fault().empty());
        EXPECT_TRUE(got.empty());
        // Once ended, the stream takes nothing more.
        std::vector<uint8_t> more;
        CRequestEncoder::AppendGreeting(&more);
        // This greeting is a good one, so the refusal can only come from the earlier fault.
        EXPECT_FALSE(stream.Feed(more.data(), more.size(), &got));
    }
}

TEST(ServerStream, AMessageOfAnotherKeyIsRefused)
{
    std::vector<uint8_t> otherKey(16, 0x5A);
    CRequestEncoder encoder(otherKey.data());
    std::vector<uint8_t> bytes;
    CRequestEncoder::AppendGreeting(&bytes);
    const std::vector<uint8_t> body = Pattern(32);
    ASSERT_TRUE(encoder.AppendRequest(201130, 1, body.data(), 32, &bytes));
    CServerStream stream(Key(), 0x100);
    std::vector<ServerRequest> got;
    // Another key deciphers to garbage: lengths that do not fit, refused, never a crash.
    const bool ok = stream.Feed(bytes.data(), bytes.size(), &got);
    // Either outcome will do: refused with no request, or taken with a body that is not the one
    // sent. What must not happen is the true body coming out under the wrong key.
    if (ok) {
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].body, body);
    } else {
        EXPECT_TRUE(got.empty());
    }
}

TEST(ServerStream, TinyFramesAreSkipped)
{
    CRequestEncoder encoder(Key());
    std::vector<uint8_t> bytes;
    CRequestEncoder::AppendGreeting(&bytes);
    std::vector<uint8_t> tiny(28, 0);
    KvxWriteInt32(tiny.data(), kKvxTinyFrame);
    bytes.insert(bytes.end(), tiny.begin(), tiny.end());
    // The request right behind the tiny frame proves that exactly its 28 bytes were skipped; one
    // more or fewer would put the next length word out of place.
    ASSERT_TRUE(encoder.AppendRequest(201001, 1, nullptr, 0, &bytes));
    CServerStream stream(Key(), 0x100);
    std::vector<ServerRequest> got;
    ASSERT_TRUE(stream.Feed(bytes.data(), bytes.size(), &got)) << stream.Fault();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 201001);
}

}  // namespace
