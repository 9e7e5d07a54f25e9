// The table logic's free functions: levels and factors against the fixed tables, elapsed time
// across the tick wrap, title lookups, bit tests and array helpers, and the shared generator.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "rules/TableUtil.h"

namespace {

// Each case gives a value, a scale and the level expected. The scale multiplies the thresholds,
// not the value: 100 is level 4 at scale 1 but only level 2 at scale 2.
TEST(TableUtil, LevelIndexAgainstThresholds)
{
    struct Case {
        int32_t value, scale;
        int expected;
    };
    // The neighbouring values 99 and 100, 2139 and 2140, 86639 and 86640 show that a value equal
    // to a threshold already has the level. Zero and negative values stay at level 0. Scale 0
    // brings all thresholds down to 0, so even 1 reaches the top level, 19.
    const Case cases[] = {
        {99, 1, 3},
        {100, 1, 4},
        {86640, 1, 19},
        {0, 1, 0},
        {-5, 1, 0},
        {100, 2, 2},
        {1, 1, 0},
        {10, 1, 1},
        {86639, 1, 18},
        {1, 0, 19},
        {2139, 1, 9},
        {2140, 1, 10},
        {INT32_MAX, 1, 19},
        // A scale whose products leave 32 bits must still compare the true products.
        {100, 100000000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelIndex(c.value, c.scale), c.expected) << c.value << " scale " << c.scale;
}

TEST(TableUtil, LevelFactorOfMinimumTakesTheSmallest)
{
    // The smallest value stands in the middle, so looking at only the first or the last entry
    // would give another factor.
    const int32_t values[] = {500, 80, 1000};
    EXPECT_EQ(LevelFactorOfMinimum(values, 0, 3, 1), 4);
    // n = 1 looks only at the first value.
    EXPECT_EQ(LevelFactorOfMinimum(values, 0, 1, 1), 12);  // 500 is level 6
    // Both values lie above 86640, where level 19 begins, so the smaller one still earns the top
    // level's factor.
    const int32_t top[] = {100000, 90000};
    EXPECT_EQ(LevelFactorOfMinimum(top, 0, 2, 1), 190);
}

TEST(TableUtil, StakeFactorOfMinimumDoublesPerPowerOfTwo)
{
    struct Case {
        std::vector<int32_t> values;
        int32_t a;
        int32_t expected;
    };
    // The factor is 2 to the power e, times (a / 10 + 1), where k is the minimum divided by 100,
    // taken as at least 1, and e is the highest power of two within k. For 1000, k is 10 and e is
    // 3, which gives 8. The division of a drops the fraction, so -1, 0 and 9 all multiply by 1.
    const Case cases[] = {
        {{50, 900}, 25, 3},  // m 50 -> 100, k 1, e 0, (25 / 10 + 1)
        {{199}, -1, 1},      {{200}, -1, 2},      {{399}, -1, 2}, {{400, 5000}, -1, 4}, {{799, 800}, -1, 4},
        {{800, 900}, -1, 8}, {{-10, 500}, -1, 1}, {{1000}, 0, 8}, {{1600}, 9, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StakeFactorOfMinimum(c.values.data(), c.a, static_cast<int>(c.values.size())), c.expected);
}

TEST(TableUtil, ElapsedSinceCountsWholeSecondsUpToTheCap)
{
    int32_t seconds = -1, minutes = -1;
    // 90000 ms have passed. The seconds are the whole span, not what is left over after the
    // minutes, so 90 goes with 1 minute.
    EXPECT_EQ(ElapsedSinceAt(100000 + 90000, 100000, &seconds, &minutes, 60000), 1);
    EXPECT_EQ(seconds, 90);
    EXPECT_EQ(minutes, 1);

    // 61 seconds exceed the cap of 60. The call still returns 1, but both outputs are set to 0
    // rather than held at the cap.
    EXPECT_EQ(ElapsedSinceAt(100000 + 61000, 100000, &seconds, &minutes, 60), 1);
    EXPECT_EQ(seconds, 0) << "past the cap";
    EXPECT_EQ(minutes, 0);

    // A start tick of 0 counts as no start: the call returns 0 and clears both outputs, although
    // the clock reads 5000.
    EXPECT_EQ(ElapsedSinceAt(5000, 0, &seconds, &minutes, 60000), 0);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(minutes, 0);
}

TEST(TableUtil, ElapsedSinceAcrossTheTickWrap)
{
    int32_t seconds = 0, minutes = 0;
    const uint32_t tick = 0xFFFFFFFFu - 4999u;  // 5 s before the wrap
    // The unsigned difference carries over the wrap: 5000 ms before it and 125000 ms after it make
    // 130000 ms. A signed or widened subtraction would break this.
    EXPECT_EQ(ElapsedSinceAt(125000u, tick, &seconds, &minutes, 60000), 1);
    EXPECT_EQ(seconds, 130);
    EXPECT_EQ(minutes, 2);
}

TEST(TableUtil, LevelTitlesCopyWholeCharactersOnly)
{
    LevelNameMap names;
    LevelName n{};
    std::strcpy(n.title, "Novice");
    names.SetAt(3, n);
    LevelName gbk{};
    // Eight two-byte characters: 16 bytes, so a 16-byte field keeps seven of them.
    std::strcpy(gbk.title, "甲乙丙丁戊己庚辛");
    names.SetAt(40, gbk);

    char out[16];
    // The filler bytes make a missing terminator show, since the buffer would otherwise hold zeros
    // by chance.
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(FindLevelTitle(&names, 3, out, sizeof(out)), 1);
    EXPECT_STREQ(out, "Novice");

    EXPECT_EQ(FindLevelTitle(&names, 40, out, sizeof(out)), 1);
    // Fifteen bytes would fit before the terminator, but the fifteenth is only half of the eighth
    // character, so the copy stops at 14. The count relies on the compiler storing the literal
    // with two bytes per character.
    EXPECT_EQ(std::strlen(out), 14u);
    EXPECT_EQ(std::memcmp(out, gbk.title, 14), 0);

    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(FindLevelTitle(&names, 4, out, sizeof(out)), 0);
    EXPECT_EQ(out[0], 'x') << "no entry leaves the output alone";
    LevelNameMap empty;
    EXPECT_EQ(FindLevelTitle(&empty, 3, out, sizeof(out)), 0);
    EXPECT_EQ(FindLevelTitle(nullptr, 3, out, sizeof(out)), 0);

    char big[40];
    CopyLevelTitle(&names, 3, big, sizeof(big));
    EXPECT_STREQ(big, "Novice");
}

TEST(TableUtil, LevelTitleWithoutTerminatorStaysInsideItsField)
{
    LevelNameMap names;
    LevelName full;
    std::memset(&full, 'A', sizeof(full));  // 32 title bytes and no NUL
    names.SetAt(1, full);
    // The buffer is twice the size of the title field, so a length of 32 shows that the copy
    // stopped at the field's end and added its own terminator.
    char out[64];
    EXPECT_EQ(FindLevelTitle(&names, 1, out, sizeof(out)), 1);
    EXPECT_EQ(std::strlen(out), 32u);
}

TEST(TableUtil, BitTestsOverSeatWords)
{
    // The third word lacks 0x4, so a test for that bit passes over the first two words and fails
    // over all three.
    const uint32_t words[] = {0x6, 0x4006, 0x2};
    EXPECT_EQ(AllHaveBits(words, 3, 0x2), 1);
    EXPECT_EQ(AllHaveBits(words, 3, 0x4), 0);
    EXPECT_EQ(AllHaveBits(words, 2, 0x6), 1);
    // With no words to look at, the all-test is true and the any-test further down is false.
    EXPECT_EQ(AllHaveBits(words, 0, 0xFF), 1);
    EXPECT_EQ(AnyPlayerHasFlag(words, 3, 0x4000), 1);
    EXPECT_EQ(AnyPlayerHasFlag(words, 1, 0x4000), 0);
    // The second word alone holds both bits of 0x4002. Bit 0x1 is in none of the words, so the
    // next mask fails although its other bit is present.
    EXPECT_EQ(AnyPlayerHasFlag(words, 3, 0x4002), 1);
    EXPECT_EQ(AnyPlayerHasFlag(words, 3, 0x4001), 0) << "every bit of the mask";
    EXPECT_EQ(AnyPlayerHasFlag(words, 0, 0x2), 0);
    EXPECT_EQ(AllHaveBit2(words, 3), 1);
    EXPECT_EQ(AllHaveBit4(words, 2), 1);
    EXPECT_EQ(AllHaveBit4000(words, 3), 0);
    const int32_t signedWords[] = {8, 8 | 1};
    EXPECT_EQ(AllHaveBits(signedWords, 2, 8), 1);
    EXPECT_EQ(AnyPlayerHasFlag(signedWords, 2, 1), 1);
}

TEST(TableUtil, ArrayHelpers)
{
    int32_t v[5] = {1, 2, 3, 4, 5};
    FillMinusOne(v, 3);
    EXPECT_EQ(v[2], -1);
    EXPECT_EQ(v[3], 4);
    FillMinusOne(v, 0);
    // The array is now -1, -1, -1, 4, 5, because the fill with count 0 changed nothing.
    EXPECT_EQ(SumInts(v, 5), -3 + 9);
    EXPECT_EQ(SumInts(v, 0), 0);
    EXPECT_EQ(SumInts(v, -2), 0);

    const int32_t values[] = {0, 50, 10};
    // The 50 equals its minimum and passes, while 51 in the next array fails it. The 999 does no
    // harm at entry 0, and a count of 1 therefore compares nothing and succeeds.
    const int32_t minimumsOk[] = {999, 50, 0};
    const int32_t minimumsLow[] = {0, 51, 0};
    EXPECT_EQ(MeetsMinimums(values, minimumsOk, 3), 1) << "entry 0 is never compared";
    EXPECT_EQ(MeetsMinimums(values, minimumsLow, 3), 0);
    EXPECT_EQ(MeetsMinimums(values, minimumsLow, 1), 1);

    const int32_t ids[] = {-1, 7, 12};
    EXPECT_EQ(ContainsValue(ids, 3, 12), 1);
    EXPECT_EQ(ContainsValue(ids, 2, 12), 0);
    EXPECT_EQ(ContainsValue(ids, 3, -1), 0) << "-1 is never found";
    EXPECT_EQ(ContainsValue(ids, 0, 7), 0);
}

TEST(TableUtil, RandomBelowStaysInRangeAndVariesWithinOneSecond)
{
    // A fixed seed makes the draws the same on each run, so the check that all ten values turn up
    // cannot fail by chance now and then.
    SeedRandomBelow(12345);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = RandomBelow(10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        seen.insert(r);
    }
    // Reseeding from the time on every call would have given one value all along.
    EXPECT_EQ(seen.size(), 10u);
    // A bound of 1 leaves only 0 to draw, and a bound of zero or less also gives 0.
    EXPECT_EQ(RandomBelow(1), 0);
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(-3), 0);
}

TEST(TableUtil, RandomBelowRepeatsForTheSameSeed)
{
    SeedRandomBelow(77);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(RandomBelow(1000));
    // The generator's state is shared, so the first sequence must be drawn in full before it is
    // seeded again.
    SeedRandomBelow(77);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(RandomBelow(1000), first[static_cast<std::size_t>(i)]);
}

TEST(TableUtil, ClampToInt32Saturates)
{
    // 2 to the power 40 is outside the 32-bit range on either side. A plain cast would keep only
    // the low 32 bits, which are all zero.
    EXPECT_EQ(ClampToInt32(int64_t{1} << 40), INT32_MAX);
    EXPECT_EQ(ClampToInt32(-(int64_t{1} << 40)), INT32_MIN);
    EXPECT_EQ(ClampToInt32(-7), -7);
}

}  // namespace
