// Card ids: value, suit, face, points, weight; the card-function slots; the id-list functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "rules/Card.h"
#include "rules/GameLogic.h"
#include "rules/GameLogicSelection.h"
#include "tests/rules/CardTestUtil.h"
#include "tests/support/CardOracle.h"

using namespace cardtest;

namespace {

struct CardCase {
    int id;
    int value, suit, face, points, weightLevel1;
};

// Hand-made from the rules: suit-major within a pack, 2 = value 1 ... A = value 13.
const CardCase kCardCases[] = {
    {0, 1, 0, 1, 0, 20},      // a 2: the level card with level 1
    {1, 2, 0, 2, 0, 2},       // a 3, the lowest card in play
    {3, 4, 0, 4, 5, 4},       // a 5
    {8, 9, 0, 9, 10, 9},      // a 10
    {10, 11, 0, 11, 0, 11},   // a Q
    {11, 12, 0, 12, 10, 12},  // a K
    {12, 13, 0, 13, 0, 13},   // an A
    {13, 1, 1, 1, 0, 20},     // the 2 of suit 1
    {29, 4, 2, 4, 5, 4},      // the 5 of suit 2
    {51, 13, 3, 13, 0, 13},   // the A of suit 3
    {52, 14, 5, 1, 0, 21},    // small jokers of packs 0, 1, 2
    {106, 14, 5, 1, 0, 21},     {160, 14, 5, 1, 0, 21}, {53, 15, 5, 2, 0, 22},    // big jokers
    {107, 15, 5, 2, 0, 22},     {161, 15, 5, 2, 0, 22}, {54 + 3, 4, 0, 4, 5, 4},  // pack 1 repeats pack 0
    {108 + 47, 9, 3, 9, 10, 9},
};

}  // namespace

TEST(Card, HandMadeIdsHaveTheirValueSuitFacePointsAndWeight)
{
    for (const CardCase& c : kCardCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CallCardValue(c.id), c.value);
        EXPECT_EQ(CallCardSuit(c.id), c.suit);
        EXPECT_EQ(CallCardFace(c.id), c.face);
        EXPECT_EQ(CallCardScore(c.id), c.points);
        EXPECT_EQ(CardWeightOf(c.id, 1), c.weightLevel1);
        EXPECT_EQ(CallCardIdWeight(c.id, 1), c.weightLevel1);
    }
}

TEST(Card, AllIdsAgreeWithTheOracleAndFormThreePacks)
{
    std::map<int, int> perValue;
    std::map<int, int> perWeight;
    int points = 0;
    for (int id = 0; id < kCardIdCount; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(IsValidCardId(id));
        EXPECT_EQ(CallCardValue(id), cardoracle::Value(id));
        EXPECT_EQ(CallCardSuit(id), cardoracle::Suit(id));
        EXPECT_EQ(CallCardFace(id), cardoracle::Face(id));
        EXPECT_EQ(CallCardScore(id), cardoracle::Points(id));
        for (int level = -1; level <= 15; ++level)
            EXPECT_EQ(CardWeightOf(id, level), cardoracle::Weight(id, level)) << level;
        ++perValue[CallCardValue(id)];
        ++perWeight[CardWeightOf(id, 1)];
        points += CallCardScore(id);
    }
    EXPECT_EQ(points, 300);
    for (int value = 1; value <= 13; ++value)
        EXPECT_EQ(perValue[value], 12) << value;
    EXPECT_EQ(perValue[14], 3);
    EXPECT_EQ(perValue[15], 3);
    // With level 1: 3 .. A weigh 2 .. 13, the 2s 20, the jokers 21 and 22; 14..19 are unused.
    for (int weight = 2; weight <= 13; ++weight)
        EXPECT_EQ(perWeight[weight], 12) << weight;
    EXPECT_EQ(perWeight[1], 0);
    EXPECT_EQ(perWeight[20], 12);
    EXPECT_EQ(perWeight[21], 3);
    EXPECT_EQ(perWeight[22], 3);
    for (int weight = 14; weight <= 19; ++weight)
        EXPECT_EQ(perWeight[weight], 0) << weight;
}

TEST(Card, LevelValueOrdersThePlay)
{
    // Level 0: no level card, the 2s weigh 1 and rank below the 3s.
    EXPECT_EQ(CardWeightOf(Card(R2, 0), 0), 1);
    EXPECT_LT(CardWeightOf(Card(R2, 0), 0), CardWeightOf(Card(R3, 0), 0));
    // Level 7 (the 8s): the 8s take weight 20, weight 7 stays empty.
    EXPECT_EQ(CardWeightOf(Card(R8, 2), 7), 20);
    EXPECT_EQ(CardWeightOf(Card(R2, 2), 7), 1);
    // A level never reaches the jokers.
    EXPECT_EQ(CallCardWeight(14, 14), 21);
    EXPECT_EQ(CallCardWeight(15, 15), 22);
}

TEST(Card, ValidIdsAndSeats)
{
    EXPECT_FALSE(IsValidCardId(-1));
    EXPECT_TRUE(IsValidCardId(0));
    EXPECT_TRUE(IsValidCardId(161));
    EXPECT_FALSE(IsValidCardId(162));
    EXPECT_FALSE(IsValidSeat(-1));
    EXPECT_TRUE(IsValidSeat(0));
    EXPECT_TRUE(IsValidSeat(3));
    EXPECT_FALSE(IsValidSeat(4));
}

TEST(Card, CountValuesStopsAtTheFirstNegativeId)
{
    const int32_t ids[] = {Card(R5, 0), Card(R5, 1, 2), SmallJoker(1), kNoCard, Card(RA, 3)};
    int32_t buckets[kValueBuckets] = {};
    EXPECT_EQ(CountValues(ids, 5, buckets, 1), 3);
    EXPECT_EQ(buckets[4], 2);
    EXPECT_EQ(buckets[14], 1);
    EXPECT_EQ(buckets[13], 0);  // the A after the -1 is not counted
    // n bounds the walk.
    int32_t two[kValueBuckets] = {};
    EXPECT_EQ(CountValues(ids, 1, two, 0), 1);
    EXPECT_EQ(two[4], 1);
}

// ---- card-function slots -------------------------------------------------------------------

namespace {

int EverythingIsAKing(int)
{
    return 12;
}

// Restores the game's six whatever a test installed.
class CardSlots : public testing::Test {
protected:
    void TearDown() override { InstallCardFunctions(GameCardFunctions()); }
};

}  // namespace

TEST_F(CardSlots, ForwardsGoThroughTheInstalledFunctions)
{
    InstallCardFunctions({&EverythingIsAKing, nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(CallCardValue(0), 12);
    // The points and the weights ask the value slot.
    EXPECT_EQ(CallCardScore(0), 10);
    EXPECT_EQ(CardWeightOf(SmallJoker(), 1), 12);
    EXPECT_EQ(CallCardIdWeight(SmallJoker(), 1), 12);
    // A null entry kept the suit slot.
    EXPECT_EQ(CallCardSuit(SmallJoker()), kJokerSuit);
}

TEST_F(CardSlots, TheLastConstructedInstanceWins)
{
    CGameLogic first;
    EXPECT_EQ(InstalledCardFunctions().value, &CardValueCallback);
    CGameLogic second(-1, -1, 1, 4, 0, 0, 3, kCardIdCount, kPackCount, kMaxHandCards, 0, 16, 13, 0, nullptr,
                      30, 4, 2, 400, 0, 100, &EverythingIsAKing, &CardSuitCallback, &CardFaceCallback,
                      &CardScoreCallback, &CardIdWeightCallback, &CardWeightCallback);
    EXPECT_EQ(InstalledCardFunctions().value, &EverythingIsAKing);
    // Every instance sees the replacement.
    const int32_t ids[] = {Card(R3, 0)};
    int32_t buckets[kWeightBuckets] = {};
    first.CountByOrderValue(ids, 1, buckets);
    EXPECT_EQ(buckets[12], 1);
    CGameLogic third;
    EXPECT_EQ(CallCardValue(Card(R3, 0)), 2);
}

// The search keeps a table of the slots' answers per level: an instance that has searched
// follows a slot installed later, a level set later, and the game's slots put back.
TEST_F(CardSlots, SearchFollowsSlotsAndLevelChangedAfterItSearched)
{
    CGameLogic logic;
    logic.SetLevelValue(1);
    const int32_t ids[] = {Card(R4, 0), Card(R3, 1)};
    auto weakestSingle = [&]() {
        int32_t buckets[kWeightBuckets] = {};
        logic.CountByOrderValue(ids, 2, buckets);
        CardCombination record = EmptyCombination();
        EXPECT_TRUE(logic.FindSingleAbove(ids, 2, buckets, kWeightBuckets, record));
        return std::make_pair(record.value, record.ids[0]);
    };
    const auto plain = weakestSingle();
    EXPECT_EQ(plain.second, Card(R3, 1));
    InstallCardFunctions({&EverythingIsAKing, nullptr, nullptr, nullptr, nullptr, nullptr});
    const auto kings = weakestSingle();
    EXPECT_EQ(kings.first, uint32_t(CardWeightOf(Card(R3, 1), 1)));
    EXPECT_EQ(kings.second, Card(R4, 0)) << "all of one weight: the first in selection order";
    InstallCardFunctions(GameCardFunctions());
    EXPECT_EQ(weakestSingle(), plain);
    logic.SetLevelValue(CallCardValue(Card(R3, 1)));  // the 3s become level cards
    EXPECT_EQ(weakestSingle().second, Card(R4, 0));
}

// ---- id lists ------------------------------------------------------------------------------

TEST(CardLists, CountCardsCountsValidIdsWherever)
{
    CGameLogic logic;
    const int32_t ids[] = {kNoCard, 5, 162, 161, -7, 0, kNoCard, 44};
    EXPECT_EQ(logic.CountCards(ids, 8), 4);
    EXPECT_EQ(logic.CountCards(ids, 0), 0);
    EXPECT_EQ(logic.CountCards(nullptr, 8), 0);
}

TEST(CardLists, CountByOrderValueSkipsInvalidIdsAndUsesTheLevel)
{
    CGameLogic logic;
    const int32_t ids[] = {Card(R2, 0), kNoCard, 200, Card(R2, 1), BigJoker(2), Card(R7, 3), 162};
    int32_t buckets[kWeightBuckets] = {};
    EXPECT_EQ(logic.CountByOrderValue(ids, 7, buckets), 4);
    EXPECT_EQ(buckets[20], 2);
    EXPECT_EQ(buckets[22], 1);
    EXPECT_EQ(buckets[6], 1);

    logic.SetLevelValue(6);  // the 7s become the level cards
    int32_t level6[kWeightBuckets] = {};
    logic.CountByOrderValue(ids, 7, level6);
    EXPECT_EQ(level6[1], 2);
    EXPECT_EQ(level6[20], 1);
    EXPECT_EQ(level6[6], 0);
}

TEST(CardLists, ExtractCardsOfWeightMovesSortsAndLeavesMinusOnes)
{
    CGameLogic logic;
    std::vector<int32_t> src = {Card(R10, 3), Card(R4, 0), Card(R10, 0, 2), Card(R10, 1)};
    std::vector<int32_t> dst = {Card(RA, 0), kNoCard, kNoCard, kNoCard, kNoCard};
    EXPECT_EQ(logic.ExtractCardsOfWeight(dst.data(), 5, src.data(), 4, 9, 3), 3);
    // Written after the first -1 and sorted by id.
    EXPECT_EQ(dst, (std::vector<int32_t>{Card(RA, 0), Card(R10, 1), Card(R10, 3), Card(R10, 0, 2), kNoCard}));
    EXPECT_EQ(src, (std::vector<int32_t>{kNoCard, Card(R4, 0), kNoCard, kNoCard}));
}

TEST(CardLists, ExtractCardsOfWeightShortOfCardsKeepsSourceOrder)
{
    CGameLogic logic;
    std::vector<int32_t> src = {Card(R10, 3), Card(R4, 0), Card(R10, 1)};
    std::vector<int32_t> dst(4, kNoCard);
    EXPECT_EQ(logic.ExtractCardsOfWeight(dst.data(), 4, src.data(), 3, 9, 3), 2);
    EXPECT_EQ(dst, (std::vector<int32_t>{Card(R10, 3), Card(R10, 1), kNoCard, kNoCard}));
}

TEST(CardLists, ExtractCardsOfWeightStaysInsideTheDestination)
{
    CGameLogic logic;
    std::vector<int32_t> src = SameRank(R6, 6);
    std::vector<int32_t> dst = {Card(R3, 0), kNoCard, kNoCard};
    EXPECT_EQ(logic.ExtractCardsOfWeight(dst.data(), 3, src.data(), 6, 5, 4), 2);
    EXPECT_EQ(dst[0], Card(R3, 0));
    EXPECT_EQ(std::count(src.begin(), src.end(), kNoCard), 2);
    // A full destination takes nothing.
    std::vector<int32_t> full = {1, 2};
    EXPECT_EQ(logic.ExtractCardsOfWeight(full.data(), 2, src.data(), 6, 5, 1), 0);
}

TEST(CardLists, ExtractCardsOfWeightTakesOnlyCardIds)
{
    CGameLogic logic;
    // 200 would read as an A by the formula; it is no card and stays where it is.
    std::vector<int32_t> src = {200, Card(RA, 2)};
    std::vector<int32_t> dst(2, kNoCard);
    EXPECT_EQ(logic.ExtractCardsOfWeight(dst.data(), 2, src.data(), 2, 13, 2), 1);
    EXPECT_EQ(dst[0], Card(RA, 2));
    EXPECT_EQ(src[0], 200);
}

TEST(CardLists, MoveCardIdMovesTheFirstMatchIntoTheFirstFreeSlot)
{
    CGameLogic logic;
    std::vector<int32_t> src = {7, 9, 7};
    std::vector<int32_t> dst = {3, -5, kNoCard};
    EXPECT_TRUE(logic.MoveCardId(dst.data(), 3, src.data(), 3, 7));
    EXPECT_EQ(dst, (std::vector<int32_t>{3, 7, kNoCard}));  // -5 holds no card
    EXPECT_EQ(src, (std::vector<int32_t>{kNoCard, 9, 7}));
    EXPECT_FALSE(logic.MoveCardId(dst.data(), 3, src.data(), 3, 8));    // not in src
    EXPECT_FALSE(logic.MoveCardId(dst.data(), 3, src.data(), 3, 162));  // not a card
    EXPECT_FALSE(logic.MoveCardId(dst.data(), 3, src.data(), 3, kNoCard));
    EXPECT_TRUE(logic.MoveCardId(dst.data(), 3, src.data(), 3, 9));
    EXPECT_FALSE(logic.MoveCardId(dst.data(), 3, src.data(), 3, 7));  // dst full
    EXPECT_EQ(src[2], 7);
}

TEST(CardLists, SearchCopyExtractsTheSameBytesAsExtractCardsOfWeight)
{
    // The search moves cards out of its copy of a selection with the weights computed once;
    // it must move exactly what ExtractCardsOfWeight moves.
    std::mt19937 rng(54);
    CGameLogic logic;
    for (int round = 0; round < 3000; ++round) {
        const int level = static_cast<int>(rng() % 15);
        logic.SetLevelValue(level);
        std::vector<int32_t> selection(41, kNoCard);
        for (int32_t& id : selection)
            if (rng() % 3)
                id = static_cast<int32_t>(rng() % 170) - 4;  // some -1..-4 and ids above 161
        GameSelection copy(selection.data(), 41, level);
        std::vector<int32_t> plainSrc(copy.ids, copy.ids + copy.n);

        std::vector<int32_t> fast(kMaxCombinationCards, kNoCard);
        const int prefilled = static_cast<int>(rng() % 8);
        for (int i = 0; i < prefilled; ++i)
            fast[i] = static_cast<int32_t>(rng() % 162);
        std::vector<int32_t> plain = fast;
        for (int step = 0; step < 4; ++step) {
            const int weight = 1 + static_cast<int>(rng() % 22);
            const int count = static_cast<int>(rng() % 6);
            const int movedPlain = logic.ExtractCardsOfWeight(plain.data(), kMaxCombinationCards,
                                                              plainSrc.data(), copy.n, weight, count);
            const int movedFast = copy.Extract(fast.data(), weight, count);
            ASSERT_EQ(movedFast, movedPlain) << round;
            ASSERT_EQ(fast, plain) << round;
            ASSERT_EQ(std::vector<int32_t>(copy.ids, copy.ids + copy.n), plainSrc) << round;
            const auto held = std::count_if(plainSrc.begin(), plainSrc.end(), [&](int32_t id) {
                return id != kNoCard && CardWeightOf(id, level) == weight;
            });
            ASSERT_EQ(copy.Held(weight), static_cast<int>(held));
        }
    }
}
