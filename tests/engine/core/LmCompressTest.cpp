/*
 * Checks CompressBuffer and UncompressBuffer against zlib itself: known output bytes, round trips
 * in both directions of trust, and streams that must be refused. The length argument of
 * CompressBuffer is an output, while that of UncompressBuffer carries the expected size in and the
 * result size out, so it has to be set before each call.
 */
#include "engine/core/LmCompress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// What zlib's default level makes of "hello" and of nothing (the same bytes python3's
// zlib.compress gives).
TEST(LmCompress, CompressGivesZlibsBytesForKnownInputs)
{
    // A wrong starting value, so a length that is never written would be noticed.
    uint32_t length = 99;
    auto hello = CompressBuffer(length, "hello", 5);
    ASSERT_TRUE(hello);
    EXPECT_EQ(std::vector<uint8_t>(hello.get(), hello.get() + length),
              Bytes({0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00, 0x06, 0x2c, 0x02, 0x15}));

    auto empty = CompressBuffer(length, nullptr, 0);
    ASSERT_TRUE(empty) << "an empty source compresses to an empty stream";
    EXPECT_EQ(std::vector<uint8_t>(empty.get(), empty.get() + length),
              Bytes({0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(LmCompress, RoundTripsThroughZlibForRandomAndIncompressibleData)
{
    std::mt19937 random(7);
    for (uint32_t size : {1u, 100u, 4096u, 200000u}) {
        for (bool noisy : {false, true}) {
            std::vector<uint8_t> source(size);
            // Noisy data uses all byte values and hardly shrinks, so the output can be longer than
            // the source; the other kind uses only 0 to 3 and packs well.
            for (auto& b : source)
                b = static_cast<uint8_t>(noisy ? random() : random() % 4);
            uint32_t packed = 0;
            auto compressed = CompressBuffer(packed, source.data(), size);
            ASSERT_TRUE(compressed);

            // zlib itself reads it back.
            std::vector<uint8_t> check(size);
            // zlib reads this as the room available and overwrites it with the length produced.
            uLongf checkLength = size;
            ASSERT_EQ(uncompress(check.data(), &checkLength, compressed.get(), packed), Z_OK);
            ASSERT_EQ(check, source);

            uint32_t length = size;
            auto restored = UncompressBuffer(length, compressed.get(), packed);
            ASSERT_TRUE(restored);
            EXPECT_EQ(length, size);
            EXPECT_EQ(std::memcmp(restored.get(), source.data(), size), 0);
        }
    }
}

TEST(LmCompress, UncompressFailsUnlessTheStreamIsWholeAndOfTheExpectedLength)
{
    std::vector<uint8_t> source(1000, 'a');
    uLongf packed = compressBound(1000);
    std::vector<uint8_t> stream(packed);
    ASSERT_EQ(compress2(stream.data(), &packed, source.data(), 1000, 9), Z_OK);
    // compressBound gave only an upper limit; cutting to the real length makes the end of the
    // vector the end of the stream.
    stream.resize(packed);

    struct Case {
        const char* what;
        uint32_t expected;
        std::vector<uint8_t> data;
    };
    // Six bytes are the four of the trailing checksum and the last two of the compressed data.
    std::vector<uint8_t> truncated(stream.begin(), stream.end() - 6);
    std::vector<uint8_t> corrupt = stream;
    corrupt[packed / 2] ^= 0x55;
    std::vector<uint8_t> badChecksum = stream;
    // The last byte belongs to the checksum, so the data still inflates correctly and only the
    // final comparison can fail.
    badChecksum.back() ^= 1;
    const Case cases[] = {
        {"expected length too short", 999, stream},
        {"expected length too long", 1001, stream},
        {"truncated stream", 1000, truncated},
        {"corrupt stream", 1000, corrupt},
        {"bad checksum", 1000, badChecksum},
        {"not zlib at all", 1000, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"length beyond the cap", kLmMaxUncompressedLength + 1, stream},
    };
    for (const Case& c : cases) {
        uint32_t length = c.expected;
        EXPECT_FALSE(UncompressBuffer(length, c.data.data(), static_cast<uint32_t>(c.data.size()))) << c.what;
        // A failed call must also clear the length, so a caller cannot go on using the size it
        // expected.
        EXPECT_EQ(length, 0u) << c.what;
    }
    uint32_t length = 1000;
    EXPECT_FALSE(UncompressBuffer(length, nullptr, 10));

    // Zero is a valid expected length here: success is told by a non-null result, not by the
    // length.
    length = 0;
    uint32_t emptyLength = 0;
    auto empty = CompressBuffer(emptyLength, "", 0);
    EXPECT_TRUE(UncompressBuffer(length, empty.get(), emptyLength)) << "an empty body comes back";
}

}  // namespace
