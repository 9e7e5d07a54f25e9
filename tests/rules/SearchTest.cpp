// The game's combination search on hand-made selections and hands: readings of each family,
// the finders' bounds and fill rules, the double bomb's passes, splits and read-back, and the
// 510K analysis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/Card510K.h"
#include "rules/GameLogic.h"
#include "tests/rules/CardTestUtil.h"

using namespace cardtest;

namespace {

struct Expected {
    uint32_t type;
    uint32_t value;
};

CardCombination PairRunTable()
{
    return Combination(kGamePairRun, 0x8, 2, 6);
}
CardCombination DoubleBombTable(uint32_t value)
{
    return Combination(kGameDoubleBomb, 0x18, value, 6);
}

class Search : public testing::Test {
protected:
    // Reads the selection (padded to 41 entries as the table view passes it).
    std::vector<Expected> Read(const std::vector<int32_t>& cards, CardCombination table = EmptyCombination(),
                               uint32_t mask = kGameAllTypes)
    {
        const std::vector<int32_t> selection = Padded(cards);
        const bool found = logic.FindCombinations(0, selection.data(), static_cast<int>(selection.size()),
                                                  list, table, mask);
        std::vector<Expected> readings;
        for (int i = 0; i < list.count; ++i) {
            const CardCombination& record = list.records[i];
            readings.push_back({record.type, record.value});
            // Every reading holds exactly the selected cards.
            EXPECT_EQ(SortedIds(record), Sorted(cards)) << "reading " << i;
            EXPECT_EQ(record.count, static_cast<int>(cards.size()));
            for (int slot = record.count; slot < kMaxCombinationCards; ++slot)
                EXPECT_EQ(record.ids[slot], kNoCard);
        }
        EXPECT_EQ(found, !readings.empty());
        return readings;
    }

    // Runs one finder over a hand from the given record.
    template <typename Finder>
    bool Find(const std::vector<int32_t>& hand, CardCombination& record, Finder finder)
    {
        int32_t buckets[kWeightBuckets] = {};
        logic.CountByOrderValue(hand.data(), static_cast<int>(hand.size()), buckets);
        return finder(hand.data(), static_cast<int>(hand.size()), buckets, record);
    }

    CGameLogic logic;
    CombinationList list{};
};

bool operator==(const Expected& a, const Expected& b)
{
    return a.type == b.type && a.value == b.value;
}

std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    return out << "{0x" << std::hex << e.type << ", " << std::dec << e.value << "}";
}

using Readings = std::vector<Expected>;

}  // namespace

// ---- readings by family --------------------------------------------------------------------

TEST_F(Search, SinglesAndPairs)
{
    EXPECT_EQ(Read({Card(R3, 2)}), (Readings{{kGameSingle, 2}}));
    EXPECT_EQ(Read({Card(R2, 0)}), (Readings{{kGameSingle, 20}}));
    EXPECT_EQ(Read({BigJoker(1)}), (Readings{{kGameSingle, 22}}));
    EXPECT_EQ(Read({Card(R7, 0), Card(R7, 0, 1)}), (Readings{{kGamePair, 6}}));
    EXPECT_EQ(Read({Card(R7, 0), Card(R8, 0)}), Readings{});
    // Two small jokers are a pair and a joker group; a small and a big joker only the group.
    EXPECT_EQ(Read({SmallJoker(0), SmallJoker(2)}), (Readings{{kGamePair, 21}, {kGameJokers2, 451}}));
    EXPECT_EQ(Read({SmallJoker(0), BigJoker(0)}), (Readings{{kGameJokers2, 450}}));
}

TEST_F(Search, SingleNeedsTheFirstEntryToBeACard)
{
    const int32_t gap[] = {kNoCard, Card(R9, 1)};
    EXPECT_FALSE(logic.FindCombinations(0, gap, 2, list, EmptyCombination(), kGameAllTypes));
    EXPECT_EQ(list.count, 0);
    // Pairs and the rest do not look at the order.
    const int32_t pairGap[] = {kNoCard, Card(R9, 1), kNoCard, Card(R9, 2)};
    EXPECT_TRUE(logic.FindCombinations(0, pairGap, 4, list, EmptyCombination(), kGameAllTypes));
    EXPECT_EQ(list.records[0].type, kGamePair);
}

TEST_F(Search, Straights)
{
    const std::vector<int32_t> tenToAce = {Card(R10, 0), Card(RJ, 1), Card(RQ, 2), Card(RK, 3), Card(RA, 0)};
    EXPECT_EQ(Read(tenToAce), (Readings{{kGameStraight, 9}}));
    // A 2 (the level card) never joins a straight.
    EXPECT_EQ(Read(Join(tenToAce, {Card(R2, 0)})), Readings{});
    EXPECT_EQ(Read({Card(R3, 0), Card(R4, 1), Card(R5, 2)}), (Readings{{kGameStraight, 2}}));
    std::vector<int32_t> threeToAce;
    for (int rank = R3; rank <= RA; ++rank)
        threeToAce.push_back(Card(rank, rank % 4));
    EXPECT_EQ(Read(threeToAce), (Readings{{kGameStraight, 2}}));
    // The 2 weighs 20, so A-2-3 is no straight; neither is a run with a gap.
    EXPECT_EQ(Read({Card(RA, 0), Card(R2, 0), Card(R3, 0)}), Readings{});
    EXPECT_EQ(Read({Card(R3, 0), Card(R4, 0), Card(R6, 0)}), Readings{});
    EXPECT_EQ(Read({Card(R3, 0), Card(R4, 0)}), Readings{});
}

TEST_F(Search, PairRuns)
{
    const std::vector<int32_t> run = {Card(R3, 0), Card(R3, 1), Card(R4, 0),
                                      Card(R4, 1), Card(R5, 2), Card(R5, 3)};
    EXPECT_EQ(Read(run), (Readings{{kGamePairRun, 2}}));
    std::vector<int32_t> twelve;
    for (int rank = R3; rank <= RA; ++rank)
        twelve = Join(twelve, {Card(rank, 0), Card(rank, 1, 2)});
    EXPECT_EQ(Read(twelve), (Readings{{kGamePairRun, 2}}));
    // Two pairs are no run; a triple in a run is no pair run.
    EXPECT_EQ(Read({Card(R3, 0), Card(R3, 1), Card(R4, 0), Card(R4, 1)}), Readings{});
    EXPECT_EQ(Read(Join(run, {Card(R5, 0)})), Readings{});
}

TEST_F(Search, SameWeightGroupsFromThreeToTwelve)
{
    for (int size = 3; size <= 12; ++size) {
        SCOPED_TRACE(size);
        const uint32_t type = CGameLogic::GroupTypeBits(size, false);
        EXPECT_EQ(Read(SameRank(R7, size)), (Readings{{type, 6u + 100u * size}}));
        EXPECT_EQ(list.records[0].beatMask, CGameLogic::GroupTypeBits(size, true));
    }
    EXPECT_EQ(Read(SameRank(RK, 12)), (Readings{{kGameGroup12, 1212}}));
    EXPECT_EQ(Read(SameRank(R2, 3)), (Readings{{kGameGroup3, 320}}));
    // Three jokers are a joker group, never a same-weight group.
    EXPECT_EQ(Read({SmallJoker(0), SmallJoker(1), SmallJoker(2)}), (Readings{{kGameJokers3, 551}}));
}

TEST_F(Search, FiveTenKingOfEachSuitPattern)
{
    struct Case {
        int suit5, suit10, suitK;
        uint32_t value;
    };
    const Case cases[] = {
        {1, 1, 1, 431}, {3, 3, 3, 432}, {0, 0, 0, 433}, {2, 2, 2, 434},
        {2, 2, 0, 430}, {0, 1, 2, 430}, {3, 3, 1, 430},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Read({Card(R5, c.suit5), Card(R10, c.suit10, 1), Card(RK, c.suitK, 2)}),
                  (Readings{{kGame510K, c.value}}));
        EXPECT_EQ(list.records[0].beatMask, 0xE7u);
        // The reading lists the 5, the 10, then the K.
        EXPECT_EQ(list.records[0].ids[0], Card(R5, c.suit5));
        EXPECT_EQ(list.records[0].ids[2], Card(RK, c.suitK, 2));
    }
    EXPECT_EQ(Read({Card(R5, 0), Card(R5, 1), Card(RK, 0)}), Readings{});
}

TEST_F(Search, JokerGroupsFromTwoToSix)
{
    EXPECT_EQ(Read({BigJoker(0), BigJoker(1), BigJoker(2)}), (Readings{{kGameJokers3, 552}}));
    EXPECT_EQ(Read({SmallJoker(0), BigJoker(1), BigJoker(2)}), (Readings{{kGameJokers3, 550}}));
    EXPECT_EQ(Read({SmallJoker(0), SmallJoker(1), BigJoker(1), BigJoker(2)}),
              (Readings{{kGameJokers4, 650}}));
    EXPECT_EQ(Read({SmallJoker(0), SmallJoker(1), SmallJoker(2), BigJoker(1), BigJoker(2)}),
              (Readings{{kGameJokers5, 750}}));
    const std::vector<int32_t> six = {SmallJoker(0), SmallJoker(1), SmallJoker(2),
                                      BigJoker(0),   BigJoker(1),   BigJoker(2)};
    EXPECT_EQ(Read(six), (Readings{{kGameJokers6, 850}}));
    // Small jokers first in the reading.
    EXPECT_EQ(list.records[0].ids[2], SmallJoker(2));
    EXPECT_EQ(list.records[0].ids[3], BigJoker(0));
    EXPECT_EQ(list.records[0].beatMask, 0xFFE7u);
}

TEST_F(Search, MaskSelectsTheFamilies)
{
    const std::vector<int32_t> jokers = {SmallJoker(0), SmallJoker(2)};
    EXPECT_EQ(Read(jokers, EmptyCombination(), kGameJokers2), (Readings{{kGameJokers2, 451}}));
    EXPECT_EQ(Read(jokers, EmptyCombination(), kGamePair), (Readings{{kGamePair, 21}}));
    EXPECT_EQ(Read(SameRank(R7, 6), PairRunTable(), kGameDoubleBomb), (Readings{{kGameDoubleBomb, 3060306}}));
    EXPECT_EQ(Read(SameRank(R7, 6), EmptyCombination(), 0), Readings{});
}

TEST_F(Search, SelectionsUpToSixtyFourEntries)
{
    // The pair stands after entry 41.
    std::vector<int32_t> wide(64, kNoCard);
    wide[50] = Card(RQ, 0);
    wide[63] = Card(RQ, 3, 2);
    EXPECT_TRUE(logic.FindCombinations(0, wide.data(), 64, list, EmptyCombination(), kGameAllTypes));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.records[0].type, kGamePair);
    EXPECT_EQ(SortedIds(list.records[0]), Sorted({Card(RQ, 0), Card(RQ, 3, 2)}));
}

TEST_F(Search, ListCountIsSetByTheSearch)
{
    list.count = 4;  // left over from an earlier use
    EXPECT_TRUE(
        logic.FindCombinations(0, Padded({Card(R9, 0)}).data(), 41, list, EmptyCombination(), kGameAllTypes));
    EXPECT_EQ(list.count, 1);
    list.count = -20;
    EXPECT_FALSE(logic.FindCombinations(0, Padded({}).data(), 41, list, EmptyCombination(), kGameAllTypes));
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(logic.FindCombinations(0, nullptr, 41, list, EmptyCombination(), kGameAllTypes));
    EXPECT_FALSE(
        logic.FindCombinations(0, Padded({Card(R9, 0)}).data(), 0, list, EmptyCombination(), kGameAllTypes));
}

TEST_F(Search, ClassifiersStopAtFiveReadings)
{
    CombinationList full;
    ClearCombinationList(full);
    full.count = kMaxReadings;
    const std::vector<int32_t> pair = Padded({Card(R4, 0), Card(R4, 1)});
    EXPECT_FALSE(logic.MatchPair(pair.data(), 41, 2, full));
    EXPECT_EQ(full.count, kMaxReadings);
    full.count = 9;  // out of range: refused, never indexed
    EXPECT_FALSE(logic.MatchPair(pair.data(), 41, 2, full));
    full.count = 0;
    EXPECT_FALSE(logic.MatchPair(pair.data(), 41, 3, full));  // the count does not fit
    EXPECT_TRUE(logic.MatchPair(pair.data(), 41, 2, full));
    EXPECT_EQ(full.count, 1);
}

// ---- double bombs --------------------------------------------------------------------------

TEST_F(Search, DoubleBombNeverLeads)
{
    EXPECT_EQ(Read(SameRank(R7, 6)), (Readings{{kGameGroup6, 606}}));
    EXPECT_EQ(Read(Join(SameRank(R7, 3), SameRank(R8, 3))), Readings{});
}

TEST_F(Search, DoubleBombOfOneGroupSplits)
{
    // Six 7s: the only split 3 + 3.
    EXPECT_EQ(Read(SameRank(R7, 6), PairRunTable()),
              (Readings{{kGameGroup6, 606}, {kGameDoubleBomb, 306 * 10000 + 306}}));
    // Nine 7s: 3 + 6 and 4 + 5, a split code for the player; the kept parts are 406 and 506.
    EXPECT_EQ(Read(SameRank(R7, 9), PairRunTable()), (Readings{{kGameGroup9, 906}, {kGameDoubleBomb, 43}}));
    // Twelve: 3 + 9, 4 + 8, 5 + 7, 6 + 6.
    EXPECT_EQ(Read(SameRank(R7, 12), PairRunTable()),
              (Readings{{kGameGroup12, 1206}, {kGameDoubleBomb, 6543}}));
    // Above a double bomb only the splits whose parts beat its parts count.
    EXPECT_EQ(Read(SameRank(R7, 12), DoubleBombTable(6000405)),
              (Readings{{kGameGroup12, 1206}, {kGameDoubleBomb, 654}}));
    EXPECT_EQ(Read(SameRank(R7, 12), DoubleBombTable(7000505)),
              (Readings{{kGameGroup12, 1206}, {kGameDoubleBomb, 7060506}}));
    EXPECT_EQ(Read(SameRank(R7, 12), DoubleBombTable(6060606)), (Readings{{kGameGroup12, 1206}}));
}

TEST_F(Search, DoubleBombOfTwoGroupsAndJokers)
{
    const std::vector<int32_t> sevens = SameRank(R7, 3);
    EXPECT_EQ(Read(Join(sevens, SameRank(R8, 3)), PairRunTable()),
              (Readings{{kGameDoubleBomb, 307 * 10000 + 306}}));
    EXPECT_EQ(Read(Join(sevens, {SmallJoker(0), BigJoker(0)}), PairRunTable()),
              (Readings{{kGameDoubleBomb, 450 * 10000 + 306}}));
    // Low part first, then the high part: the low part must beat the low bound, the high part
    // the high bound.
    EXPECT_EQ(Read(Join(sevens, SameRank(R10, 3)), DoubleBombTable(3080306)), Readings{});
    EXPECT_EQ(Read(Join(SameRank(R8, 3), SameRank(R10, 4)), DoubleBombTable(3080306)),
              (Readings{{kGameDoubleBomb, 409 * 10000 + 307}}));
}

TEST_F(Search, DoubleBombOfJokersSplits)
{
    struct Case {
        int small, big;
        CardCombination table;
        Readings readings;
    };
    const uint32_t j4 = kGameJokers4, j5 = kGameJokers5, j6 = kGameJokers6;
    const Case cases[] = {
        {1, 3, PairRunTable(), {{j4, 650}, {kGameDoubleBomb, 4520450}}},
        {2, 2, PairRunTable(), {{j4, 650}, {kGameDoubleBomb, 4520451}}},
        {3, 1, PairRunTable(), {{j4, 650}, {kGameDoubleBomb, 4510450}}},
        {2, 3, PairRunTable(), {{j5, 750}, {kGameDoubleBomb, 5520451}}},
        {3, 2, PairRunTable(), {{j5, 750}, {kGameDoubleBomb, 5510452}}},
        // Six: 2 big + 4 (digit 2) and 3 small + 3 big (digit 3).
        {3, 3, PairRunTable(), {{j6, 850}, {kGameDoubleBomb, 32}}},
        {3, 3, DoubleBombTable(6490451), {{j6, 850}, {kGameDoubleBomb, 6500452}}},
        {3, 3, DoubleBombTable(5510500), {{j6, 850}, {kGameDoubleBomb, 5520551}}},
        {3, 3, DoubleBombTable(5520551), {{j6, 850}}},
        {2, 2, DoubleBombTable(4520451), {{j4, 650}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.small) + " small, " + std::to_string(c.big) + " big, " +
                     std::to_string(c.table.value));
        std::vector<int32_t> jokers;
        for (int i = 0; i < c.small; ++i)
            jokers.push_back(SmallJoker(i));
        for (int i = 0; i < c.big; ++i)
            jokers.push_back(BigJoker(i));
        EXPECT_EQ(Read(jokers, c.table), c.readings);
    }
}

TEST_F(Search, DoubleBombWith510KParts)
{
    // Two 510Ks: the best first (suit 0, 433), then the best of the rest (suit 1, 431).
    const std::vector<int32_t> two510K = {Card(R5, 0), Card(R10, 0), Card(RK, 0),
                                          Card(R5, 1), Card(R10, 1), Card(RK, 1)};
    EXPECT_EQ(Read(two510K, PairRunTable()), (Readings{{kGameDoubleBomb, 433 * 10000 + 431}}));
    // A 510K and jokers.
    EXPECT_EQ(Read({Card(R5, 2), Card(R10, 2), Card(RK, 2), BigJoker(0), BigJoker(1)}, PairRunTable()),
              (Readings{{kGameDoubleBomb, 452 * 10000 + 434}}));
    // A 510K beside a group of 7s, and beside a group of 5s that lends it a 5 (only the
    // second listing finds it).
    EXPECT_EQ(Read(Join(SameRank(R7, 3), {Card(R5, 3), Card(R10, 3), Card(RK, 3)}), PairRunTable()),
              (Readings{{kGameDoubleBomb, 432 * 10000 + 306}}));
    const std::vector<int32_t> fives = Join(SameRank(R5, 4), {Card(R10, 0), Card(RK, 0)});
    EXPECT_EQ(Read(fives, PairRunTable()), (Readings{{kGameDoubleBomb, 433 * 10000 + 304}}));
    // The group part comes first and the 5 of suit 0 stays with its 10 and K.
    const CardCombination& bomb = list.records[0];
    EXPECT_EQ(Sorted({bomb.ids[0], bomb.ids[1], bomb.ids[2]}),
              Sorted({Card(R5, 1), Card(R5, 2), Card(R5, 3)}));
    EXPECT_EQ(Sorted({bomb.ids[3], bomb.ids[4], bomb.ids[5]}),
              Sorted({Card(R5, 0), Card(R10, 0), Card(RK, 0)}));
    // Three 5s cannot lend one.
    EXPECT_EQ(Read(Join(SameRank(R5, 3), {Card(R10, 0), Card(RK, 0)}), PairRunTable()), Readings{});
}

TEST_F(Search, DoubleBomb510KBorrowsFromAGroupOfItsFaces)
{
    // A group of Ks, or of the level cards when the 5s, 10s or Ks are the level, lends the
    // 510K the card its best triple takes; the group keeps the rest.
    struct Case {
        int level;
        std::vector<int32_t> cards;
        uint32_t value;
        std::vector<int32_t> triple;
    };
    const Case cases[] = {
        {1,
         Join(SameRank(RK, 4), {Card(R5, 1), Card(R10, 1)}),
         431 * 10000 + 312,
         {Card(R5, 1), Card(R10, 1), Card(RK, 1)}},
        {4,
         Join(SameRank(R5, 4), {Card(R10, 0), Card(RK, 0)}),
         433 * 10000 + 320,
         {Card(R5, 0), Card(R10, 0), Card(RK, 0)}},
        {12,
         Join(SameRank(RK, 4), {Card(R5, 2), Card(R10, 2)}),
         434 * 10000 + 320,
         {Card(R5, 2), Card(R10, 2), Card(RK, 2)}},
        {9,
         Join(SameRank(R10, 5), {Card(R5, 3), Card(RK, 3)}),
         432 * 10000 + 420,
         {Card(R5, 3), Card(R10, 3), Card(RK, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        logic.SetLevelValue(c.level);
        ASSERT_EQ(Read(c.cards, PairRunTable()), (Readings{{kGameDoubleBomb, c.value}}));
        // The group part is read back first, then the 510K.
        const CardCombination& bomb = list.records[0];
        const int group = static_cast<int>(c.cards.size()) - 3;
        EXPECT_EQ(Sorted({bomb.ids[group], bomb.ids[group + 1], bomb.ids[group + 2]}), Sorted(c.triple));
    }
}

TEST_F(Search, DoubleBombNeedsEveryCardInOneOfTheParts)
{
    EXPECT_EQ(Read(Join(Join(SameRank(R7, 3), SameRank(R8, 3)), {Card(R9, 0)}), PairRunTable()), Readings{});
    EXPECT_EQ(Read(Join(SameRank(R7, 3), Join(SameRank(R8, 3), SameRank(R9, 3))), PairRunTable()),
              Readings{});
}

// ---- finders on a hand ---------------------------------------------------------------------

TEST_F(Search, FindersStartAboveTheirOwnTypeOnly)
{
    const std::vector<int32_t> hand = {Card(R10, 0), Card(R5, 1),  Card(R5, 2),
                                       Card(RA, 3),  Card(R10, 1), Card(R10, 2)};
    const auto single = [&](const int32_t* ids, int n, const int32_t* b, CardCombination& r) {
        return logic.FindSingleAbove(ids, n, b, kWeightBuckets, r);
    };
    CardCombination record = Combination(kGameSingle, 1, 4, 1);
    ASSERT_TRUE(Find(hand, record, single));
    EXPECT_EQ(record.value, 9u);
    EXPECT_EQ(record.ids[0], Card(R10, 0));     // the first such card of the hand
    record = Combination(kGamePair, 2, 12, 2);  // another type: from the bottom
    ASSERT_TRUE(Find(hand, record, single));
    EXPECT_EQ(record.value, 4u);
    record = Combination(kGameSingle, 1, 13, 1);
    EXPECT_FALSE(Find(hand, record, single));
    EXPECT_EQ(record.value, 13u);                          // unchanged
    record = Combination(kGameSingle, 1, 0xFFFFFFFFu, 1);  // no wrap to weight 0
    EXPECT_FALSE(Find(hand, record, single));

    const auto triple = [&](const int32_t* ids, int n, const int32_t* b, CardCombination& r) {
        return logic.FindSameRankGroupAbove(ids, n, b, kWeightBuckets, r, 3);
    };
    record = Combination(kGameGroup3, 0x27, 305, 3);
    ASSERT_TRUE(Find(hand, record, triple));
    EXPECT_EQ(record.value, 309u);
    EXPECT_EQ(SortedIds(record), Sorted({Card(R10, 0), Card(R10, 1), Card(R10, 2)}));
    record = Combination(kGameGroup3, 0x27, 309, 3);
    EXPECT_FALSE(Find(hand, record, triple));

    const auto straight = [&](const int32_t* ids, int n, const int32_t* b, CardCombination& r) {
        return logic.FindStraightAbove(ids, n, b, kWeightBuckets, r, 3);
    };
    record = Combination(kGameStraight, 4, 2, 4);  // a straight of another length
    EXPECT_FALSE(Find(hand, record, straight));
}

TEST_F(Search, FindersRefuseUnusableBuckets)
{
    const std::vector<int32_t> hand = {Card(R9, 0)};
    int32_t buckets[kWeightBuckets] = {};
    logic.CountByOrderValue(hand.data(), 1, buckets);
    CardCombination record = EmptyCombination();
    EXPECT_FALSE(logic.FindSingleAbove(hand.data(), 1, buckets, 16, record));
    EXPECT_FALSE(logic.FindSingleAbove(hand.data(), 1, nullptr, kWeightBuckets, record));
    // Buckets that promise cards the hand does not hold give nothing, not a short reading.
    int32_t lying[kWeightBuckets] = {};
    lying[5] = 3;
    EXPECT_FALSE(logic.FindSameRankGroupAbove(hand.data(), 1, lying, kWeightBuckets, record, 3));
    EXPECT_EQ(record.type, 0u);
}

TEST_F(Search, Find510KTakesTheFirstTripleAboveTheBound)
{
    // Suit 1 (431) comes first in the hand, suit 2 (434) last.
    const std::vector<int32_t> hand = {Card(R5, 1), Card(R10, 1), Card(RK, 1),
                                       Card(R5, 2), Card(R10, 2), Card(RK, 2)};
    const auto find = [&](const int32_t* ids, int n, const int32_t* b, CardCombination& r) {
        return logic.Find510KAbove(ids, n, b, kWeightBuckets, r);
    };
    CardCombination record = EmptyCombination();
    ASSERT_TRUE(Find(hand, record, find));
    EXPECT_EQ(record.value, 431u);
    record = Combination(kGame510K, 0xE7, 431, 3);
    ASSERT_TRUE(Find(hand, record, find));
    EXPECT_EQ(record.value, 434u);
    EXPECT_EQ(record.ids[0], Card(R5, 2));
    record = Combination(kGame510K, 0xE7, 434, 3);
    EXPECT_FALSE(Find(hand, record, find));
    // A mixed 510K is taken first when the walk meets it first.
    const std::vector<int32_t> mixedFirst = {Card(R5, 0), Card(R10, 3), Card(RK, 0), Card(R10, 0)};
    record = EmptyCombination();
    ASSERT_TRUE(Find(mixedFirst, record, find));
    EXPECT_EQ(record.value, 430u);
}

TEST_F(Search, JokerGroupFillRules)
{
    const std::vector<int32_t> twoAndTwo = {BigJoker(0), SmallJoker(0), BigJoker(1), SmallJoker(1)};
    const auto find = [&](int n) {
        return [this, n](const int32_t* ids, int count, const int32_t* b, CardCombination& r) {
            return logic.FindJokerGroupAbove(ids, count, b, kWeightBuckets, r, n);
        };
    };
    struct Case {
        CardCombination record;
        bool found;
        uint32_t value;
    };
    const Case cases[] = {
        {EmptyCombination(), true, 451},  // small jokers first
        {Combination(kGameJokers2, 0x1E7, 0xFFFFFFFFu, 2), true, 451},
        {Combination(kGameJokers2, 0x1E7, 450, 2), true, 451},
        {Combination(kGameJokers2, 0x1E7, 451, 2), true, 452},
        {Combination(kGameJokers2, 0x1E7, 452, 2), false, 0},
        {Combination(kGameJokers3, 0x7E7, 550, 3), true, 451},  // another size: from the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.value);
        CardCombination record = c.record;
        EXPECT_EQ(Find(twoAndTwo, record, find(2)), c.found);
        if (c.found) {
            EXPECT_EQ(record.value, c.value);
            EXPECT_EQ(record.type, kGameJokers2);
            EXPECT_EQ(record.count, 2);
        }
    }
    CardCombination three = Combination(kGameJokers3, 0x7E7, 550, 3);
    EXPECT_FALSE(Find(twoAndTwo, three, find(3)));  // mixed on the table, no three alike
    three = EmptyCombination();
    ASSERT_TRUE(Find(twoAndTwo, three, find(3)));
    EXPECT_EQ(three.value, 550u);
    EXPECT_EQ(three.ids[0], SmallJoker(0));
    EXPECT_EQ(three.ids[1], SmallJoker(1));
    EXPECT_EQ(three.ids[2], BigJoker(0));
}

TEST_F(Search, DoubleBombFinderOnAHand)
{
    const std::vector<int32_t> hand =
        Join(Join(SameRank(R7, 4), SameRank(RQ, 3)), {Card(R3, 0), SmallJoker(0), BigJoker(2)});
    const auto find = [&](const int32_t* ids, int n, const int32_t* b, CardCombination& r) {
        return logic.FindDoubleBombAbove(ids, n, b, kWeightBuckets, r);
    };
    CardCombination record = EmptyCombination();
    EXPECT_FALSE(Find(hand, record, find));  // nothing on the table: never
    record = PairRunTable();
    ASSERT_TRUE(Find(hand, record, find));
    // Parts 311 (Qs), 406 (7s), 450 (jokers): the two weakest.
    EXPECT_EQ(record.value, 406u * 10000 + 311);
    EXPECT_EQ(record.count, 7);
    EXPECT_EQ(record.type, kGameDoubleBomb);
    EXPECT_EQ(record.beatMask, 0x18u);
    record = DoubleBombTable(4060311);
    ASSERT_TRUE(Find(hand, record, find));
    EXPECT_EQ(record.value, 450u * 10000 + 406);
    EXPECT_EQ(SortedIds(record), Sorted(Join(SameRank(R7, 4), {SmallJoker(0), BigJoker(2)})));
}

TEST_F(Search, ListBombPartsByPass)
{
    // Four 5s, a 10, a K and two jokers.
    const std::vector<int32_t> hand =
        Join(SameRank(R5, 4), {Card(R10, 2), Card(RK, 2), SmallJoker(0), SmallJoker(1)});
    uint32_t parts[CGameLogic::kMaxBombParts];
    const auto list = [&](int pass) {
        const int n = logic.ListBombParts(hand.data(), static_cast<int>(hand.size()), parts,
                                          CGameLogic::kMaxBombParts, pass);
        return std::vector<uint32_t>(parts, parts + n);
    };
    // Pass 0: the jokers, the group of 5s; no 510K beside a group of 5s.
    EXPECT_EQ(list(0), (std::vector<uint32_t>{451, 404}));
    // Pass 1: a 510K first (the 5 of suit 2 makes it one suit), then the group of three 5s.
    EXPECT_EQ(list(1), (std::vector<uint32_t>{451, 434, 304}));
    // Pass 2: up to two 510Ks first.
    EXPECT_EQ(list(2), (std::vector<uint32_t>{451, 434, 304}));
    EXPECT_EQ(logic.ListBombParts(hand.data(), static_cast<int>(hand.size()), parts, 1, 1), 1);
    EXPECT_EQ(logic.ListBombParts(hand.data(), static_cast<int>(hand.size()), parts, 16, 3), 0);
}

TEST_F(Search, FindBest510KFillsTheUsedSlots)
{
    const std::vector<int32_t> hand = {Card(R5, 0),  Card(R10, 0), Card(RK, 0), Card(R5, 1),
                                       Card(R10, 1), Card(RK, 1),  Card(RK, 3)};
    int32_t used[CGameLogic::kUsed510KSlots] = {kNoCard, kNoCard, kNoCard, kNoCard, kNoCard, kNoCard};
    const int n = static_cast<int>(hand.size());
    EXPECT_EQ(logic.FindBest510K(hand.data(), n, used), 433u);
    EXPECT_EQ(logic.FindBest510K(hand.data(), n, used), 431u);
    EXPECT_EQ(std::vector<int32_t>(used, used + 6),
              (std::vector<int32_t>{Card(R5, 0), Card(R10, 0), Card(RK, 0), Card(R5, 1), Card(R10, 1),
                                    Card(RK, 1)}));
    // No room and no cards left: nothing found, nothing written.
    EXPECT_EQ(logic.FindBest510K(hand.data(), n, used), 0u);
    // With two slots free only two ids fit.
    int32_t tight[CGameLogic::kUsed510KSlots] = {0, 1, 2, 4, kNoCard, kNoCard};
    EXPECT_EQ(logic.FindBest510K(hand.data(), n, tight), 433u);
    EXPECT_EQ(tight[4], Card(R5, 0));
    EXPECT_EQ(tight[5], Card(R10, 0));
}

// ---- 510K analysis -------------------------------------------------------------------------

TEST(Analyse510K, SameSuitTriplesThenMixed)
{
    // Two 5s, a 10 and a K of suit 1 and a 5 of suit 3: one same-suit triple, nothing mixed.
    const std::vector<int32_t> hand = {Card(R5, 1), Card(R5, 1, 1), Card(R10, 1), Card(RK, 1), Card(R5, 3)};
    Triple510KList same, mixed;
    EXPECT_EQ(Analyse510K(hand.data(), static_cast<int>(hand.size()), same, mixed), 1);
    ASSERT_EQ(same.count, 1);
    EXPECT_EQ(mixed.count, 0);
    // Filed from the last entry: the 5 of pack 1 is the suit's first 5.
    EXPECT_EQ(same.triples[0].ids[0], Card(R5, 1, 1));
    EXPECT_EQ(same.triples[0].ids[1], Card(R10, 1));
    EXPECT_EQ(same.triples[0].ids[2], Card(RK, 1));
    EXPECT_EQ(same.triples[0].value, 431u);
    EXPECT_EQ(same.triples[0].type, kGame510K);
    EXPECT_EQ(same.triples[0].count, 3);
}

TEST(Analyse510K, MixedTriplesFromWhatIsLeft)
{
    const std::vector<int32_t> hand = {Card(R5, 0), Card(R10, 1), Card(RK, 2), Card(R5, 2),  Card(R10, 2),
                                       Card(RK, 3), kNoCard,      500,         SmallJoker(0)};
    Triple510KList same, mixed;
    same.count = 12;  // stale
    EXPECT_EQ(Analyse510K(hand.data(), static_cast<int>(hand.size()), same, mixed), 2);
    ASSERT_EQ(same.count, 1);
    EXPECT_EQ(same.triples[0].value, 434u);
    ASSERT_EQ(mixed.count, 1);
    EXPECT_EQ(mixed.triples[0].value, 430u);
    EXPECT_EQ(mixed.triples[0].ids[0], Card(R5, 0));
    EXPECT_EQ(mixed.triples[0].ids[1], Card(R10, 1));
    EXPECT_EQ(mixed.triples[0].ids[2], Card(RK, 3));
}

TEST(Analyse510K, OutputsAreBounded)
{
    // A hostile list of one triple repeated: the lists stop at their capacity.
    std::vector<int32_t> hand;
    for (int i = 0; i < 30; ++i)
        hand = Join(hand, {Card(R5, 0), Card(R10, 0), Card(RK, 0)});
    Triple510KList same, mixed;
    EXPECT_EQ(Analyse510K(hand.data(), static_cast<int>(hand.size()), same, mixed), kMax510KTriples);
    EXPECT_EQ(same.count, kMax510KTriples);
    EXPECT_EQ(Analyse510K(nullptr, 5, same, mixed), 0);
    EXPECT_EQ(same.count, 0);
}
