// The combination record and the throw request, the beat rules of both rule sets by family,
// and the strongest and beating picks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "rules/CardCombination.h"
#include "rules/GameLogic.h"
#include "rules/ThrowRequest.h"
#include "tests/rules/CardTestUtil.h"

using namespace cardtest;

namespace {

// Mask 0x1 covers the single family alone, so a single can answer another single and nothing else.
// The helpers below set type, beat mask, value and card count by hand, and leave the rules to
// judge them.
CardCombination Single(uint32_t weight)
{
    return Combination(kGameSingle, 0x1, weight, 1);
}
CardCombination Pair(uint32_t weight)
{
    return Combination(kGamePair, 0x2, weight, 2);
}
// A run's value is its first weight and its length sits only in count. Straight(3, 6) over
// Straight(2, 5) has the higher value, so the count is the one thing that can refuse it.
CardCombination Straight(uint32_t first, int len)
{
    return Combination(kGameStraight, 0x4, first, len);
}
// The second argument counts pairs, not cards: PairRun(2, 3) is a run of 6 cards. Mask 0x8 is the
// bit that the single, pair, straight and group masks lack.
CardCombination PairRun(uint32_t first, int pairs)
{
    return Combination(kGamePairRun, 0x8, first, 2 * pairs);
}
// The type and the mask come from the same table under test, picked by the flag. The value carries
// the size in its hundreds, so Group(3, 20) is 320 and Group(4, 2) is 402, which ranks any group
// above a smaller one whatever its weight.
CardCombination Group(int size, uint32_t weight)
{
    return Combination(CGameLogic::GroupTypeBits(size, false), CGameLogic::GroupTypeBits(size, true),
                       weight + 100u * size, size);
}
// The value is passed in ready made, in the form that JokerGroupValue returns, and must fit n: 450
// to 452 go with two jokers, 650 to 652 with four.
CardCombination Jokers(int n, uint32_t value)
{
    return Combination(CGameLogic::JokerGroupTypeBits(n, false), CGameLogic::JokerGroupTypeBits(n, true),
                       value, n);
}
// Mask 0xE7 is 0x1, 0x2, 0x4, 0x20, 0x40 and 0x80. The two bits left out, 0x8 and 0x10, are the
// pair run and the double bomb, which therefore cannot be answered by a 510K.
CardCombination FiveTenKing(uint32_t value)
{
    return Combination(kGame510K, 0xE7, value, 3);
}
// Mask 0x18 joins the pair run's 0x8 with 0x10, so a double bomb answers only those two families.
// The value packs two parts that are compared separately, as in 12201220.
CardCombination DoubleBomb(uint32_t value, int count)
{
    return Combination(kGameDoubleBomb, 0x18, value, count);
}

// Holds at most five records, the capacity of the array. The append does not check this, so a
// caller must not pass more.
CombinationList ListOf(const std::vector<CardCombination>& records)
{
    CombinationList list;
    // The append below uses list.count as its index, so the count has to be zero before the first
    // record goes in.
    ClearCombinationList(list);
    for (const CardCombination& record : records)
        list.records[list.count++] = record;
    return list;
}

}  // namespace

// ---- records -------------------------------------------------------------------------------

TEST(CombinationRecord, LayoutIsTheWireLayout)
{
    // Four words of header and 64 ids make 16 + 64 * 4 = 272 bytes. A changed id capacity or a
    // widened field shows here first.
    EXPECT_EQ(sizeof(CardCombination), 272u);
    EXPECT_EQ(offsetof(CardCombination, beatMask), 4u);
    EXPECT_EQ(offsetof(CardCombination, value), 8u);
    EXPECT_EQ(offsetof(CardCombination, count), 12u);
    EXPECT_EQ(offsetof(CardCombination, ids), 16u);
    EXPECT_EQ(sizeof(CombinationList), 5 * 272u + 4u);
    // The request puts 48 bytes in front of its combination: 48 + 272 = 320.
    EXPECT_EQ(sizeof(ThrowRequest), 320u);

    ThrowRequest request{};
    request.seat = 2;
    request.combination = Pair(7);
    // Four different bytes make the order visible: the lowest, 0x04, must come first at offset 64,
    // which is 48 for the request's own fields plus 16 for the combination's header.
    request.combination.ids[0] = 0x01020304;
    unsigned char bytes[sizeof(ThrowRequest)];
    std::memcpy(bytes, &request, sizeof(bytes));
    EXPECT_EQ(bytes[12], 2);          // seat, little-endian
    EXPECT_EQ(bytes[48], kGamePair);  // type
    EXPECT_EQ(bytes[56], 7);          // value
    EXPECT_EQ(bytes[60], 2);          // count
    EXPECT_EQ(bytes[64], 0x04);       // first id
    // Only the ids in use are sent. The fixed part takes 64 bytes and the pair's two ids take 8,
    // giving 72 instead of the full 320.
    EXPECT_EQ(ThrowRequestWireSize(request), 64u + 8u);
}

// The counts are plain signed words that a peer can fill with anything, so readers go through the
// clamping functions before they use one as a loop bound or a size.
TEST(CombinationRecord, CountsFromOutsideAreClamped)
{
    CardCombination record = EmptyCombination();
    EXPECT_EQ(record.ids[63], kNoCard);
    record.count = 1000;
    EXPECT_EQ(CombinationCardCount(record), 64);
    record.count = -3;
    EXPECT_EQ(CombinationCardCount(record), 0);
    ThrowRequest request{};
    request.combination.count = 99999;
    // The count is cut to 64 ids, so the size is 64 + 64 * 4 = 320 and never exceeds the structure
    // that is being sent.
    EXPECT_EQ(ThrowRequestWireSize(request), 320u);

    CombinationList list;
    ClearCombinationList(list);
    list.count = 77;
    // The list has room for five records, so 77 reads as 5, and a negative count reads as an empty
    // list.
    EXPECT_EQ(ReadingCount(list), 5);
    list.count = -1;
    EXPECT_EQ(ReadingCount(list), 0);
}

TEST(CombinationRecord, ValuesOf510KAndJokerGroups)
{
    // Three equal suits give a value by suit, ranked 1, 3, 0, 2 from weak to strong. One differing
    // suit, as in (2, 2, 0), drops the value to 430, below all four.
    EXPECT_EQ(Value510K(1, 1, 1), 431u);
    EXPECT_EQ(Value510K(3, 3, 3), 432u);
    EXPECT_EQ(Value510K(0, 0, 0), 433u);
    EXPECT_EQ(Value510K(2, 2, 2), 434u);
    EXPECT_EQ(Value510K(2, 2, 0), 430u);
    // The arguments are the small and the big jokers. The value is 450 plus 100 for each joker
    // past two, plus 0 for a mixed group, 1 for all small and 2 for all big: three big jokers give
    // 450 + 100 + 2 = 552.
    EXPECT_EQ(JokerGroupValue(1, 1), 450u);
    EXPECT_EQ(JokerGroupValue(2, 0), 451u);
    EXPECT_EQ(JokerGroupValue(0, 3), 552u);
    EXPECT_EQ(JokerGroupValue(3, 3), 850u);
}

TEST(CombinationTypes, GroupAndJokerTables)
{
    // The gaps between these bits belong to other bombs: 0x80 is the 510K, and 0x100, 0x400,
    // 0x1000, 0x4000 and 0x10000 are the joker groups. The bit order is thus the order of
    // strength.
    const uint32_t groupTypes[] = {0x20,   0x40,    0x200,   0x800,   0x2000,
                                   0x8000, 0x20000, 0x40000, 0x80000, 0x100000};
    // Each group mask holds every bit up to the group's own, less 0x18. Size 4, type 0x40, has
    // 0x67 = 0x1 + 0x2 + 0x4 + 0x20 + 0x40, so an equal size is allowed and the value decides.
    const uint32_t groupMasks[] = {0x27,   0x67,    0x3E7,   0xFE7,   0x3FE7,
                                   0xFFE7, 0x3FFE7, 0x7FFE7, 0xFFFE7, 0x1FFFE7};
    for (int size = 3; size <= 12; ++size) {
        EXPECT_EQ(CGameLogic::GroupTypeBits(size, false), groupTypes[size - 3]) << size;
        EXPECT_EQ(CGameLogic::GroupTypeBits(size, true), groupMasks[size - 3]) << size;
    }
    const uint32_t jokerTypes[] = {0x100, 0x400, 0x1000, 0x4000, 0x10000};
    // Two and three jokers include their own bit, but four, five and six do not: type 0x1000 has
    // mask 0xFE7, which stops at 0x800. Four jokers therefore never beat four jokers, even with
    // 652 against 650.
    const uint32_t jokerMasks[] = {0x1E7, 0x7E7, 0xFE7, 0x3FE7, 0xFFE7};
    for (int n = 2; n <= 6; ++n) {
        EXPECT_EQ(CGameLogic::JokerGroupTypeBits(n, false), jokerTypes[n - 2]) << n;
        EXPECT_EQ(CGameLogic::JokerGroupTypeBits(n, true), jokerMasks[n - 2]) << n;
    }
    // Sizes outside 3 to 12 have no type. Size 2 is among them because two equal cards are a pair
    // and not a bomb.
    for (int bad : {-1, 0, 1, 2, 13, 64})
        EXPECT_EQ(CGameLogic::GroupTypeBits(bad, false), 0u) << bad;
    for (int bad : {-1, 0, 1, 7})
        EXPECT_EQ(CGameLogic::JokerGroupTypeBits(bad, true), 0u) << bad;
}

// ---- beats ---------------------------------------------------------------------------------

namespace {

// The table member is the combination lying there, candidate is the one played on it, and beats is
// the expected answer.
struct BeatCase {
    const char* name;
    CardCombination table;
    CardCombination candidate;
    bool beats;
};

}  // namespace

// Each row goes through the class method and the free function, so the two entry points cannot
// drift apart. The row's name is printed on failure, since the loop gives no other hint of which
// row it was.
TEST(CombinationBeats, GameRulesByFamily)
{
    const BeatCase cases[] = {
        {"higher single", Single(5), Single(6), true},
        {"equal single", Single(6), Single(6), false},
        {"big joker over small", Single(21), Single(22), true},
        {"pair over single", Single(3), Pair(9), false},
        {"higher pair", Pair(20), Pair(21), true},
        {"straight of 5 over straight of 6", Straight(3, 6), Straight(4, 5), false},
        {"6-card straight from 3 over one from 2", Straight(2, 6), Straight(3, 6), true},
        {"6-card straight from 3 over a 5-card one from 2", Straight(2, 5), Straight(3, 6), false},
        {"straight over pair", Pair(2), Straight(9, 5), false},
        {"higher pair run of the same length", PairRun(2, 3), PairRun(3, 3), true},
        {"higher pair run, longer", PairRun(2, 3), PairRun(3, 4), false},
        {"group of 3 over a pair run", PairRun(2, 3), Group(3, 13), false},
        {"group of 12 over a pair run", PairRun(2, 3), Group(12, 13), false},
        {"six jokers over a pair run", PairRun(2, 3), Jokers(6, 850), false},
        {"double bomb over a pair run", PairRun(11, 3), DoubleBomb(3060306, 6), true},
        {"double bomb over a single", Single(3), DoubleBomb(3060306, 6), false},
        {"double bomb over a group", Group(3, 2), DoubleBomb(3060306, 6), false},
        {"pair run over a double bomb", DoubleBomb(3020302, 6), PairRun(12, 3), false},
        {"double bomb, both parts higher", DoubleBomb(3070306, 6), DoubleBomb(3080307, 6), true},
        {"double bomb, low part equal", DoubleBomb(3070306, 6), DoubleBomb(3080306, 6), false},
        {"double bomb, lower value", DoubleBomb(5060506, 10), DoubleBomb(4070407, 8), false},
        {"group of 3 over a single", Single(22), Group(3, 2), true},
        {"group of 3 over a straight", Straight(2, 12), Group(3, 2), true},
        {"higher group of 3", Group(3, 6), Group(3, 7), true},
        {"group of 4 over group of 3", Group(3, 20), Group(4, 2), true},
        {"group of 3 over group of 4", Group(4, 2), Group(3, 20), false},
        {"510K over group of 4", Group(4, 20), FiveTenKing(430), true},
        {"same-suit 510K of suit 2 over suit 0", FiveTenKing(433), FiveTenKing(434), true},
        {"mixed 510K over a same-suit one", FiveTenKing(431), FiveTenKing(430), false},
        {"same-suit 510K over a mixed one", FiveTenKing(430), FiveTenKing(431), true},
        {"two small jokers over a mixed pair of jokers", Jokers(2, 450), Jokers(2, 451), true},
        {"two big jokers over two small", Jokers(2, 451), Jokers(2, 452), true},
        {"mixed jokers over two small", Jokers(2, 451), Jokers(2, 450), false},
        {"three big jokers over three small", Jokers(3, 551), Jokers(3, 552), true},
        {"four jokers over four jokers", Jokers(4, 650), Jokers(4, 652), false},
        {"2 jokers over a 510K", FiveTenKing(434), Jokers(2, 450), true},
        {"group of 5 over 2 jokers", Jokers(2, 452), Group(5, 2), true},
        {"2 jokers over a group of 5", Group(5, 2), Jokers(2, 452), false},
        {"6 jokers over a group of 8", Group(8, 20), Jokers(6, 850), true},
        {"group of 9 over 6 jokers", Jokers(6, 850), Group(9, 2), true},
        {"a reading over an empty table", EmptyCombination(), Single(3), false},
    };
    CGameLogic logic;
    for (const BeatCase& c : cases) {
        EXPECT_EQ(logic.BeatsCombination(c.table, c.candidate), c.beats) << c.name;
        EXPECT_EQ(GameBeatsCombination(c.table, c.candidate), c.beats) << c.name;
    }
}

// Across different types only the mask decides. A 510K cut to value 401 still beats a group of 4
// at 413, and could not if the values were compared.
TEST(CombinationBeats, BombLadderIsTheOrderOfTheBits)
{
    // From weak to strong; each beats all before it and none after it.
    const std::vector<CardCombination> ladder = {
        Group(3, 13), Group(4, 13),   FiveTenKing(434), Jokers(2, 452), Group(5, 13), Jokers(3, 552),
        Group(6, 13), Jokers(4, 652), Group(7, 13),     Jokers(5, 752), Group(8, 13), Jokers(6, 850),
        Group(9, 13), Group(10, 13),  Group(11, 13),    Group(12, 13),
    };
    CGameLogic logic;
    // The outer loop runs to the last entry, although no stronger one is left to pair with it, so
    // that the family checks at its end cover the group of 12 too.
    for (size_t low = 0; low < ladder.size(); ++low) {
        for (size_t high = low + 1; high < ladder.size(); ++high) {
            // The weakest of the higher type still beats the strongest of the lower.
            CardCombination weak = ladder[high];
            // Integer division drops the last two digits: 413 becomes 401. Type and mask stay, so
            // only the value is weakened.
            weak.value = weak.value / 100 * 100 + 1;
            EXPECT_TRUE(logic.BeatsCombination(ladder[low], weak)) << low << " " << high;
            EXPECT_FALSE(logic.BeatsCombination(weak, ladder[low])) << high << " " << low;
        }
        // Every bomb beats singles, pairs and straights, never the closed family.
        EXPECT_TRUE(logic.BeatsCombination(Single(22), ladder[low])) << low;
        EXPECT_TRUE(logic.BeatsCombination(Pair(22), ladder[low])) << low;
        EXPECT_TRUE(logic.BeatsCombination(Straight(2, 12), ladder[low])) << low;
        EXPECT_FALSE(logic.BeatsCombination(PairRun(2, 3), ladder[low])) << low;
        EXPECT_FALSE(logic.BeatsCombination(DoubleBomb(3020302, 6), ladder[low])) << low;
        EXPECT_FALSE(logic.BeatsCombination(ladder[low], DoubleBomb(12201220, 24))) << low;
    }
}

// The base set has its own type bits and masks, so its records are spelled out here and the game
// helpers are not used. A type in the mask wins regardless of value: four jokers of value 1 beat a
// bomb of value 50012, while a mask of 0 beats nothing.
TEST(CombinationBeats, BaseRules)
{
    const BeatCase cases[] = {
        {"higher bomb", Combination(kBaseBomb, 0x1767, 5, 4), Combination(kBaseBomb, 0x1767, 6, 4), true},
        {"bomb over a straight", Combination(kBaseStraight, 0x40, 109, 5),
         Combination(kBaseBomb, 0x1767, 2, 4), true},
        {"straight flush beats nothing", Combination(kBaseSingle, 0x1, 2, 1),
         Combination(kBaseStraightFlush, 0, 109, 5), false},
        {"four jokers over four jokers", Combination(kBaseFourJokers, 0x81767, 1, 4),
         Combination(kBaseFourJokers, 0x81767, 1, 4), false},
        {"four jokers over a bomb", Combination(kBaseBomb, 0x1767, 50012, 6),
         Combination(kBaseFourJokers, 0x81767, 1, 4), true},
        // The base set has no card-count rule for runs.
        {"longer base pair run", Combination(kBasePairRun, 0x100, 2003, 4),
         Combination(kBasePairRun, 0x100, 3002, 6), true},
    };
    CGameLogic game;
    for (const BeatCase& c : cases) {
        EXPECT_EQ(BaseBeatsCombination(c.table, c.candidate), c.beats) << c.name;
        // The qualified name runs the card layer's version on a game object. Without it the call
        // would apply the game's rules.
        EXPECT_EQ(game.CCardLogic::BeatsCombination(c.table, c.candidate), c.beats) << c.name;
    }
}

// ---- picks ---------------------------------------------------------------------------------

TEST(CombinationPick, StrongestReplacesOnlyWhenTheBestIsInTheMask)
{
    CGameLogic logic;
    // Two small jokers: a pair and a joker group; the group's mask holds the pair.
    CombinationList jokers = ListOf({Pair(21), Jokers(2, 451)});
    // Different ids mark the two records, so the check on ids[0] below proves that the whole
    // record moved to the front, not just its type and value.
    jokers.records[0].ids[0] = SmallJoker(0);
    jokers.records[1].ids[0] = SmallJoker(2);
    EXPECT_EQ(logic.PickStrongestCandidate(jokers), 1);
    EXPECT_EQ(jokers.count, 1);
    EXPECT_EQ(jokers.records[0].type, kGameJokers2);
    EXPECT_EQ(jokers.records[0].value, 451u);
    EXPECT_EQ(jokers.records[0].ids[0], SmallJoker(2));

    // A group of 6 and a double bomb of the same cards: neither mask holds the other's type,
    // so the list stays as it is.
    CombinationList six = ListOf({Group(6, 6), DoubleBomb(3060306, 6)});
    // Success with no replacement: the return is 1 but the count stays 2. The choice has to be
    // read from records[0], as the count does not tell whether one was made.
    EXPECT_EQ(logic.PickStrongestCandidate(six), 1);
    EXPECT_EQ(six.count, 2);
    EXPECT_EQ(six.records[0].type, kGameGroup6);
}

TEST(CombinationPick, StrongestOfAnEmptyListIsAFailure)
{
    CGameLogic logic;
    CombinationList list;
    ClearCombinationList(list);
    EXPECT_EQ(logic.PickStrongestCandidate(list), 0);
    // A negative count takes the same path as an empty list and reports failure.
    list.count = -4;
    EXPECT_EQ(logic.PickStrongestCandidate(list), 0);
}

TEST(CombinationPick, StrongestReadsNoMoreThanFiveRecords)
{
    CGameLogic logic;
    CombinationList list = ListOf({Single(3), Single(4), Single(5), Single(6), Single(7)});
    // The count is cut to the five records that exist. Each value beats the one before, so the
    // fifth, 7, ends up in front.
    list.count = 1000;
    EXPECT_EQ(logic.PickStrongestCandidate(list), 1);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.records[0].value, 7u);
}

// The target is only the starting point. Each accepted record becomes the one to beat: 5 beats 3,
// then 9 beats 5, and the winner is moved to the front with the count set to 1.
TEST(CombinationPick, BeatingKeepsTheLastAccepted)
{
    CGameLogic logic;
    CombinationList rising = ListOf({Single(5), Single(9)});
    EXPECT_EQ(logic.PickBeatingCandidate(Single(3), rising), 1);
    EXPECT_EQ(rising.count, 1);
    EXPECT_EQ(rising.records[0].value, 9u);

    // The running best rises: after 9 the 5 is no longer accepted.
    CombinationList falling = ListOf({Single(9), Single(5)});
    EXPECT_EQ(logic.PickBeatingCandidate(Single(3), falling), 1);
    EXPECT_EQ(falling.records[0].value, 9u);
}

// The group of 6 comes first, but its mask 0xFE7 lacks the pair run's 0x8, so it is passed over.
// The double bomb's 0x18 holds it, and its record replaces the group's in slot 0 with type, value
// and mask together.
TEST(CombinationPick, BeatingAPairRunTakesTheDoubleBomb)
{
    CGameLogic logic;
    CombinationList list = ListOf({Group(6, 6), DoubleBomb(3060306, 6)});
    EXPECT_EQ(logic.PickBeatingCandidate(PairRun(2, 3), list), 1);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.records[0].type, kGameDoubleBomb);
    EXPECT_EQ(list.records[0].value, 3060306u);
    EXPECT_EQ(list.records[0].beatMask, 0x18u);
}

// On a return of 0 the caller still has its whole list, so a refused pick can be followed by
// another use of the same readings.
TEST(CombinationPick, BeatingRefusalLeavesTheListUnchanged)
{
    CGameLogic logic;
    // A straight must have the target's number of cards.
    CombinationList list = ListOf({Straight(4, 6)});
    EXPECT_EQ(logic.PickBeatingCandidate(Straight(3, 5), list), 0);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.records[0].count, 6);
    // A double bomb needs both parts higher.
    CombinationList bomb = ListOf({DoubleBomb(3090307, 6), DoubleBomb(3080309, 6)});
    // One bomb raises only the upper part and repeats the low 307, the other raises only the low
    // part and repeats the upper one, so each fails on one half.
    EXPECT_EQ(logic.PickBeatingCandidate(DoubleBomb(3080307, 6), bomb), 0);
    EXPECT_EQ(bomb.count, 2);
    // Nothing beats an empty table; an empty list chooses nothing.
    CombinationList singles = ListOf({Single(4)});
    EXPECT_EQ(logic.PickBeatingCandidate(EmptyCombination(), singles), 0);
    CombinationList empty = ListOf({});
    EXPECT_EQ(logic.PickBeatingCandidate(Single(3), empty), 0);
}

TEST(CombinationPick, DoubleBombWithHighPartZeroIsAcceptedOverAnyDoubleBomb)
{
    CGameLogic logic;
    CombinationList list = ListOf({DoubleBomb(43, 9)});
    // The value 43 has no upper part and is taken even over 12201220, so the comparison of both
    // parts does not apply to it.
    EXPECT_EQ(logic.PickBeatingCandidate(DoubleBomb(12201220, 24), list), 1);
    EXPECT_EQ(list.records[0].value, 43u);
    // The base rule compares values only.
    CombinationList base = ListOf({DoubleBomb(43, 9)});
    EXPECT_EQ(logic.CCardLogic::PickBeatingCandidate(DoubleBomb(3060306, 6), base), 0);
}

TEST(CombinationPick, BeatingStraightCountIsTheTargetsNotTheRunningBest)
{
    CGameLogic logic;
    // The length is compared with the target's: a longer straight is refused even though
    // its value is above the running best's.
    CombinationList list = ListOf({Straight(3, 5), Straight(4, 5)});
    EXPECT_EQ(logic.PickBeatingCandidate(Straight(2, 5), list), 1);
    EXPECT_EQ(list.records[0].value, 4u);
    // Measured against the target's five cards, the six-card straight is refused, so the first
    // record stays the winner with value 3.
    CombinationList longer = ListOf({Straight(3, 5), Straight(4, 6)});
    EXPECT_EQ(logic.PickBeatingCandidate(Straight(2, 5), longer), 1);
    EXPECT_EQ(longer.records[0].value, 3u);
}
