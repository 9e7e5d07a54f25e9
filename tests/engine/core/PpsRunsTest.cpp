/*
 * Checks the run-length coding of picture planes, the splitting of pixels into colour and alpha
 * planes, and the zlib packing of a plane. Each codec is driven in both directions, so packed data
 * must unpack to the bytes it came from. The run tests also pin exact coded bytes, because a round
 * trip alone would accept any format that agrees with itself. Damaged or wrongly sized input must
 * be refused.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/LmPpsPlanes.h"
#include "engine/core/LmPpsRuns.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The low two bits of a header choose the form: 0 short run, 1 short literal, 2 long run, 3 long
// literal. The upper six bits hold the count, and the long forms add a second byte worth 64 each.
// So 0x92 0x01 is a run of 36 + 1 * 64 = 100, and 0xFE 0xFF reaches the limit of 63 + 255 * 64 =
// 16383.
TEST(PpsRuns, PublishedVectors)
{
    struct Case {
        const char* what;
        Bytes input;
        Bytes coded;
    };
    const Case cases[] = {
        {"run then literal", {7, 7, 7, 1, 2}, {0x0C, 0x07, 0x09, 0x01, 0x02}},
        {"one hundred zeros", Bytes(100, 0), {0x92, 0x01, 0x00}},
        {"16383 equal bytes", Bytes(16383, 0x5A), {0xFE, 0xFF, 0x5A}},
        {"16384 equal bytes split, second run of one", Bytes(16384, 0x5A), {0xFE, 0xFF, 0x5A, 0x04, 0x5A}},
        {"one element is a literal of one", {9}, {0x05, 0x09}},
        {"two equal neighbours are a run", {3, 3}, {0x08, 0x03}},
        {"adjacent runs of different values", {1, 1, 2, 2}, {0x08, 0x01, 0x08, 0x02}},
        {"empty plane", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackRuns8(c.input.data(), c.input.size()), c.coded) << c.what;
        // Prefilled with a value that no case contains, so a byte the unpacker leaves unwritten
        // shows up as a mismatch.
        Bytes back(c.input.size(), 0xEE);
        EXPECT_TRUE(UnpackRuns(c.coded.data(), c.coded.size(), back.data(), back.size(), 1)) << c.what;
        EXPECT_EQ(back, c.input) << c.what;
    }
}

TEST(PpsRuns, LongLiteralAndThreeByteElements)
{
    // No two neighbours are equal, so the whole plane is one literal; 70 exceeds the 63 that a
    // short header can hold.
    Bytes literal(70);
    for (size_t i = 0; i < literal.size(); ++i)
        literal[i] = uint8_t(i);
    Bytes coded = PackRuns8(literal.data(), literal.size());
    ASSERT_EQ(coded.size(), 2u + 70u);
    // 70 & 63 is 6, giving 0x1B; the remaining 64 becomes the 1 in the second byte.
    EXPECT_EQ(coded[0], uint8_t((70 & 63) << 2 | 3));
    EXPECT_EQ(coded[1], 1);

    // Elements of 3 bytes: two equal pixels then one different.
    const Bytes pixels = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    coded = PackRuns24(pixels.data(), 3);
    // Headers count elements, not bytes: 0x08 is a run of two pixels followed by one pixel's three
    // bytes.
    EXPECT_EQ(coded, (Bytes{0x08, 1, 2, 3, 0x05, 4, 5, 6}));
    Bytes back(9);
    EXPECT_TRUE(UnpackRuns(coded.data(), coded.size(), back.data(), 3, 3));
    EXPECT_EQ(back, pixels);
}

TEST(PpsRuns, RandomPlanesRoundTripAndFollowTheRule)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        const size_t size = round % 3 == 0 ? 3 : 1;
        const size_t count = rng() % 40000;
        Bytes plane(count * size);
        // Few symbols, so runs of every length occur, including ones past 16383.
        const int symbols = 1 + round % 4;
        size_t i = 0;
        while (i < plane.size()) {
            // About one stretch in four is long, up to 19999 elements; the others have 0 to 4,
            // which mixes literals with short runs. A length of zero writes nothing and the loop
            // draws again.
            const size_t len = (rng() % 4 == 0) ? rng() % 20000 : rng() % 5;
            const uint8_t v = uint8_t(rng() % symbols);
            for (size_t k = 0; k < len * size && i < plane.size(); ++k)
                plane[i++] = uint8_t(v + (size == 3 ? k % 3 : 0));
        }
        const Bytes coded = PackRuns(plane.data(), count, size);
        Bytes back(plane.size());
        ASSERT_TRUE(UnpackRuns(coded.data(), coded.size(), back.data(), count, size));
        ASSERT_EQ(back, plane);
    }
}

TEST(PpsRuns, MalformedStreamsAreRefused)
{
    struct Case {
        const char* what;
        Bytes coded;
        // Elements the plane should hold. The streams ask for more, stop early or fill less: 0x02
        // 0x01 is a run of 64 against a plane of 63.
        size_t count;
    };
    const Case cases[] = {
        {"run past the plane", {0x0C, 7}, 2},
        {"literal past the plane", {0x0D, 1, 2, 3}, 2},
        {"long run past the plane", {0x02, 0x01, 7}, 63},
        {"long form without its count byte", {0x02}, 10},
        {"run without its element", {0x0C}, 3},
        {"literal cut short", {0x0D, 1, 2}, 3},
        {"plane left short", {0x08, 1}, 3},
        {"empty stream for a plane", {}, 1},
    };
    for (const Case& c : cases) {
        // Eight guard bytes follow the plane and must survive the refusal; what the plane itself
        // holds afterwards is not checked.
        Bytes out(c.count + 8, 0xEE);
        EXPECT_FALSE(UnpackRuns(c.coded.data(), c.coded.size(), out.data(), c.count, 1)) << c.what;
        for (size_t i = c.count; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << c.what << ": wrote past the plane";
    }
}

TEST(PpsPlanes, SplitAndJoin)
{
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes colour(6), alpha(2), back(8);
    SplitPlanes(kPpsPlaneMode32, pixels.data(), 2, colour.data(), alpha.data());
    EXPECT_EQ(colour, (Bytes{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(alpha, (Bytes{4, 8}));
    JoinPlanes(kPpsPlaneMode32, colour.data(), alpha.data(), 2, back.data());
    EXPECT_EQ(back, pixels);
    // Without an alpha plane, every pixel comes back opaque, with 255 as its fourth byte.
    JoinPlanes(kPpsPlaneMode32, colour.data(), nullptr, 2, back.data());
    EXPECT_EQ(back, (Bytes{1, 2, 3, 255, 5, 6, 7, 255}));

    // In this mode a pixel is two bytes, an index followed by its alpha.
    const Bytes pairs = {9, 100, 10, 200};
    Bytes index(2), alpha8(2), pairsBack(4);
    SplitPlanes(kPpsPlaneMode8, pairs.data(), 2, index.data(), alpha8.data());
    EXPECT_EQ(index, (Bytes{9, 10}));
    EXPECT_EQ(alpha8, (Bytes{100, 200}));
    JoinPlanes(kPpsPlaneMode8, index.data(), alpha8.data(), 2, pairsBack.data());
    EXPECT_EQ(pairsBack, pairs);
}

TEST(PpsPlanes, ZlibPlaneRoundTripAndDamage)
{
    Bytes plane(5000);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = uint8_t(i * 7 / 13);
    const Bytes packed = ZlibPackPlane(plane.data(), plane.size());
    ASSERT_FALSE(packed.empty());
    Bytes back(plane.size());
    EXPECT_TRUE(ZlibUnpackPlane(packed.data(), packed.size(), back.data(), back.size()));
    EXPECT_EQ(back, plane);
    // A plane that inflates to another size, a damaged stream, a cut stream: all refused.
    EXPECT_FALSE(ZlibUnpackPlane(packed.data(), packed.size(), back.data(), back.size() - 1));
    // One byte too large is refused as well: the inflated size must match the plane exactly.
    Bytes big(plane.size() + 1);
    EXPECT_FALSE(ZlibUnpackPlane(packed.data(), packed.size(), big.data(), big.size()));
    Bytes damaged = packed;
    // A zlib stream ends with an Adler-32 checksum, which can expose a changed byte even where the
    // data still inflates to the right size.
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_FALSE(ZlibUnpackPlane(damaged.data(), damaged.size(), back.data(), back.size()));
    EXPECT_FALSE(ZlibUnpackPlane(packed.data(), packed.size() / 2, back.data(), back.size()));

    // Incompressible data needs more room than the plane itself: the output grows.
    std::mt19937 rng(7);
    Bytes noise(300);
    for (auto& b : noise)
        b = uint8_t(rng());
    const Bytes packedNoise = ZlibPackPlane(noise.data(), noise.size());
    // Were the packed noise no longer than its input, the growth of the output would not be
    // exercised.
    ASSERT_GT(packedNoise.size(), noise.size());
    Bytes noiseBack(noise.size());
    EXPECT_TRUE(ZlibUnpackPlane(packedNoise.data(), packedNoise.size(), noiseBack.data(), noiseBack.size()));
    EXPECT_EQ(noiseBack, noise);
}

}  // namespace
