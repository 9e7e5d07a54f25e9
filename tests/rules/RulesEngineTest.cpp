// The rules engine's deal, throw and pass handling, tricks, places, settlement and scores, its
// records as a viewer sees them, and its turn clock on an injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rules/CardTestUtil.h"
#include "tests/rules/RulesEngineTestUtil.h"
#include "util/KvxLog.h"

namespace {

using cardtest::Card;
using cardtest::R10;
using cardtest::R3;
using cardtest::R4;
using cardtest::R5;
using cardtest::R6;
using cardtest::R7;
using cardtest::R8;
using cardtest::RK;
using cardtest::SameRank;
using enginetest::ArrangedLogic;
using enginetest::MakePass;
using enginetest::MakeThrow;

// Runs the engine's own start path with the plain arguments shared by these tests. The one
// non-zero small number, 1, is the factor on score changes: ScoreFactorsUseBaseSilverAndStake
// passes 7 in the same position and gets 20 * 7 = 140. With 1, scoreChange equals seatWords after
// FinishGame, which TeamScoresAtTheEndOfARound relies on.
int StartDeal(CGameLogic& logic)
{
    // Required by the call but dropped; callers look only at the returned start code.
    int outSeat = -1;
    return logic.CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN, INT32_MAX,
                                      INT32_MAX, INT32_MAX, 0, 0, 0);
}

// Returns a seat's card ids in the order ListHand writes them. The buffer starts at the largest
// hand a record can hold and is then cut to the count ListHand returns, so no kNoCard filler
// reaches the comparisons.
std::vector<int32_t> HandOf(CGameLogic& logic, int seat)
{
    std::vector<int32_t> ids(kRecordHandCards, kNoCard);
    ids.resize(static_cast<size_t>(logic.ListHand(seat, ids.data(), kRecordHandCards)));
    return ids;
}

// ---- deal ----------------------------------------------------------------------------------

TEST(RulesEngine, DealGivesTheFirstTwoSeats41AndTheOthers40)
{
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    EXPECT_TRUE(logic.CheckDeck());
    const int first = logic.DealFirstSeat();
    ASSERT_GE(first, 0);
    ASSERT_LT(first, 4);
    std::set<int32_t> all;
    for (int seat = 0; seat < 4; ++seat) {
        // Dealing goes round by GetPrevSeat, so seat numbers fall: 0, 3, 2, 1. 162 cards are 4 *
        // 40 + 2, and the two left over go to the first seat and the one after it. With first = 0,
        // seats 0 and 3 hold 41.
        const bool extra = seat == first || seat == logic.GetPrevSeat(first);
        EXPECT_EQ(logic.HandSize(seat), extra ? 41 : 40) << seat;
        const std::vector<int32_t> hand = HandOf(logic, seat);
        EXPECT_EQ(static_cast<int>(hand.size()), logic.HandSize(seat));
        // The set drops duplicates, so its final size of 162 proves that no card lies in two
        // hands, which the hand counts alone would not show.
        all.insert(hand.begin(), hand.end());
        // The dealt-hands block lists the same hand, -1 filled.
        const int32_t* dealt = logic.DealtHands() + seat * kRecordHandCards;
        EXPECT_TRUE(std::equal(hand.begin(), hand.end(), dealt));
        if (!extra) {
            // Index 40 is the 41st slot of the seat's row, used only by a hand with the extra
            // card.
            EXPECT_EQ(dealt[40], kNoCard);
        }
    }
    EXPECT_EQ(all.size(), 162u);
    EXPECT_EQ(logic.GetStatus()->cardsDealt, 162);
    // A new round: the turned card lies in the turned-card seat's hand, which begins.
    ASSERT_TRUE(logic.NewRoundFlag());
    // The same seat must be the holder of the turned card, FirstSeat and the current seat. It need
    // not be DealFirstSeat, which only says where dealing began.
    const int turnedSeat = logic.TurnedCardSeat();
    ASSERT_GE(turnedSeat, 0);
    const std::vector<int32_t> turnedHand = HandOf(logic, turnedSeat);
    EXPECT_NE(std::find(turnedHand.begin(), turnedHand.end(), logic.TurnedCard()), turnedHand.end());
    EXPECT_EQ(logic.FirstSeat(), turnedSeat);
    EXPECT_EQ(logic.GetCurrentSeat(), turnedSeat);
    // The first turn has the seconds to throw + 3 (and one more for the time-out).
    EXPECT_EQ(logic.TurnTimeout(), (15u + 3u + 1u) * 1000u);
    // Both bits of the mask must be set; other state bits may have any value.
    EXPECT_EQ(logic.State() & 0x101u, 0x101u);
}

TEST(RulesEngine, DealIsTheSameForTheSameSeedAndDiffersForAnother)
{
    // Each call builds its own engine and seeds it before the deal, so the seed is the only thing
    // that can make two hands differ. An engine used twice would carry its generator state into
    // the second deal.
    auto firstHand = [](uint32_t seed) {
        ArrangedLogic logic;
        logic.SeedTableGenerator(seed);
        EXPECT_EQ(StartDeal(logic), kStartOk);
        return HandOf(logic, 0);
    };
    EXPECT_EQ(firstHand(5), firstHand(5));
    EXPECT_NE(firstHand(5), firstHand(6));
}

TEST(RulesEngine, ShuffleIsTheStableDescendingExchangeSortOfTheDrawnKeys)
{
    for (uint32_t seed : {3u, 77u, 4000000000u}) {
        ArrangedLogic logic;
        // The reference below takes the generator's first 162 outputs as sort keys. A draw for the
        // first seat would use up an output as well and shift the sequence, so the seat is fixed
        // beforehand.
        logic.SetNextFirstSeat(1);  // no draw for the first seat
        logic.SeedTableGenerator(seed);
        logic.DealCards();
        // The same 162 keys, sorted the plain way: adjacent exchanges on a strictly smaller key.
        std::mt19937 generator(seed);
        std::vector<uint32_t> keys(162);
        std::vector<int32_t> order(162);
        for (int i = 0; i < 162; ++i) {
            order[i] = i;
            // Keys lie in 0..161999 and may repeat, so the treatment of equal keys is part of the
            // expected order. One key is drawn per card, in card id order.
            keys[i] = generator() % 162000;
        }
        // After pass 0 the smallest key is at index 161, after pass 1 the next smallest is at 160,
        // and so on. Hence the inner bound shrinks by one each time and 161 passes sort 162
        // entries.
        for (int pass = 0; pass < 161; ++pass) {
            for (int j = 0; j < 161 - pass; ++j) {
                // The comparison must stay strict. Equal keys then keep their id order; with <=
                // they would be exchanged and the result would differ from the engine's for any
                // seed that draws a key twice.
                if (keys[j] < keys[j + 1]) {
                    // Key and card id move together, otherwise the keys would no longer belong to
                    // their cards.
                    std::swap(keys[j], keys[j + 1]);
                    std::swap(order[j], order[j + 1]);
                }
            }
        }
        for (int i = 0; i < 162; ++i) {
            // Stops at the first wrong entry, since one misplaced card usually shifts many after
            // it.
            ASSERT_EQ(logic.GetStatus()->cards[i].id, order[i]) << "seed " << seed << " entry " << i;
            // StatusEntryOf is the inverse of the entry table: the card at entry i must be found
            // at i again.
            EXPECT_EQ(logic.StatusEntryOf(order[i]), i);
        }
        EXPECT_EQ(logic.DealFirstSeat(), 1);
    }
}

TEST(RulesEngine, DealInARoundThatGoesOnTurnsNoCardAndStartsAtTheLastWinner)
{
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    // Seat 2 went out first; the round goes on.
    logic.GetStatus()->place[0] = 3;
    // place is indexed by seat and holds the finishing place, so place[2] = 1 makes seat 2 the
    // first one out. All four are set before FinishGame, which takes the next deal's first seat
    // from them.
    logic.GetStatus()->place[1] = 2;
    logic.GetStatus()->place[2] = 1;
    logic.GetStatus()->place[3] = 4;
    GameResult result{};
    // No seat has carried or captured points, so no team is at 750 and the round goes on.
    ASSERT_EQ(logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr), 1);
    EXPECT_EQ(result.roundOver, 0);
    // ResetRound comes between the two deals. What FinishGame kept, the last winner and the fact
    // that the round continues, must survive it, or the second deal would turn a card again.
    logic.ResetRound(0);
    ASSERT_EQ(StartDeal(logic), kStartOk);
    EXPECT_FALSE(logic.NewRoundFlag());
    EXPECT_EQ(logic.TurnedCard(), -1);
    EXPECT_EQ(logic.TurnedCardSeat(), -1);
    // Both the dealing and the first turn start at seat 2; with no turned card there is no other
    // seat to begin.
    EXPECT_EQ(logic.DealFirstSeat(), 2);
    EXPECT_EQ(logic.GetCurrentSeat(), 2);
}

TEST(RulesEngine, SettingsFileGivesOfftimeThrowwaitAndBaseScore)
{
    // Created before the engine so that the values are there whenever the engine reads them. It is
    // also destroyed after the engine, because locals go in reverse order of declaration.
    enginetest::SettingsFile file("[gameset]\nofftime=45\nthrowwait=20\n[basescore]\n7=33\n");
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    EXPECT_EQ(logic.Offtime(), 45);
    EXPECT_EQ(logic.ThrowSeconds(), 20);
    EXPECT_EQ(logic.TurnSeconds(), 20);
    // Milliseconds: 20 + 3 + 1 = 24 seconds, so the limit follows the setting and not the default
    // of 15.
    EXPECT_EQ(logic.TurnTimeout(), (20u + 3u + 1u) * 1000u);
    // The setting has to reach each seat's own record too, because a turn's length is kept per
    // seat.
    for (const SeatRecord& seat : logic.GetStatus()->seats)
        EXPECT_EQ(seat.throwSeconds, 20);
    std::vector<uint8_t> head(sizeof(StartInfo));
    logic.BuildStartInfo(head.data(), static_cast<int>(head.size()), 0, 0);
    const auto* info = reinterpret_cast<const StartInfo*>(head.data());
    EXPECT_EQ(info->offtime, 45);
    EXPECT_EQ(info->throwSeconds, 20);

    GameResult result{};
    // No seat has a place here, the case in which SettleGame reports failure, so the return value
    // is not looked at. baseScore is filled in all the same.
    logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr);
    EXPECT_EQ(result.baseScore, 33);
}

TEST(RulesEngine, WithoutSettingsTheBaseScoreIsTheComputedBaseSilver)
{
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    // The defaults in the absence of settings: 30 for offtime and 15 seconds to throw. Other tests
    // count on the 15.
    EXPECT_EQ(logic.Offtime(), 30);
    EXPECT_EQ(logic.ThrowSeconds(), 15);
    GameResult result{};
    logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr);
    EXPECT_EQ(result.baseScore, logic.ComputeBaseSilver(0));
}

TEST(RulesEngine, CardEntryOperationsKeepTheHandCounts)
{
    ArrangedLogic logic;
    // Two cards of equal weight. The hand below lists big1 before big0, yet HighestCardOf returns
    // big0, so the tie is settled by the order of the card entries and not by the order in which
    // the hand was given.
    const int32_t big0 = cardtest::BigJoker(0), big1 = cardtest::BigJoker(1);
    logic.Arrange({{Card(R3, 0), big1, Card(RK, 0), big0}, {Card(R4, 1)}, {}, {}}, 0);
    // The greatest weight, the first entry on ties; none for an empty hand.
    EXPECT_EQ(logic.HighestCardOf(0), big0);
    EXPECT_EQ(logic.HighestCardOf(2), -1);
    // A card moves only from its holder, and the counts move with it.
    EXPECT_FALSE(logic.MoveCard(1, 2, Card(RK, 0)));
    // Seat 9 does not exist; the move is refused and the king stays with seat 0, as the successful
    // move after it shows.
    EXPECT_FALSE(logic.MoveCard(0, 9, Card(RK, 0)));
    ASSERT_TRUE(logic.MoveCard(0, 2, Card(RK, 0)));
    // Seat 0 started with four cards. The total and the count per card value are both kept, and a
    // move has to change both.
    EXPECT_EQ(logic.HandSize(0), 3);
    EXPECT_EQ(logic.HandSize(2), 1);
    EXPECT_EQ(logic.SeatValueCount(2, CallCardValue(Card(RK, 0))), 1);
    EXPECT_EQ(HandOf(logic, 2), std::vector<int32_t>{Card(RK, 0)});
    // States: one seat's table cards, then all of them, become played.
    ASSERT_TRUE(logic.SetCardState(Card(R3, 0), 0, kCardOnTable));
    ASSERT_TRUE(logic.SetCardState(Card(R4, 1), 1, kCardOnTable));
    // kNoCard belongs to no entry, so there is no state to set and the call reports false.
    EXPECT_FALSE(logic.SetCardState(kNoCard, 0, kCardOnTable));
    logic.MarkSeatCardsPlayed(0);
    EXPECT_EQ(logic.FindCardEntry(Card(R3, 0))->state, kCardPlayed);
    EXPECT_EQ(logic.FindCardEntry(Card(R4, 1))->state, kCardOnTable);
    logic.MarkAllCardsPlayed();
    EXPECT_EQ(logic.FindCardEntry(Card(R4, 1))->state, kCardPlayed);
    // Every card dealt: no further draw.
    EXPECT_EQ(logic.DealCardTo(0), -1);
    // The deck check sees a card twice.
    EXPECT_TRUE(logic.CheckDeck());
    // Entry 6 now repeats the id of entry 5. The number of entries is still 162, so CheckDeck has
    // to compare ids and not merely count them.
    logic.GetStatus()->cards[6].id = logic.GetStatus()->cards[5].id;
    EXPECT_FALSE(logic.CheckDeck());
}

// ---- throw request and check -----------------------------------------------------------

TEST(RulesEngine, PadThrowRequestChecksCountAndLengthBeforeIds)
{
    // The arguments of Combination are type, beat mask, value and count. The value of a pair is
    // the weight of its rank, 3 for the 4s; likewise a 7 weighs 6 and a K 12.
    ThrowRequest request = MakeThrow(1, cardtest::Combination(kGamePair, 0x2, 3, 2));
    request.combination.ids[0] = Card(R4, 0);
    request.combination.ids[1] = Card(R4, 1);
    request.combination.ids[2] = 77;  // past the count: never sent
    std::vector<uint8_t> wire(sizeof(request));
    std::memcpy(wire.data(), &request, sizeof(request));

    ThrowRequest out;
    // A wire record is a 64-byte head followed by 4 bytes per card. 72 bytes end just before the
    // third id, so the 77 lying in the buffer must not be read and every slot from index 2 on
    // becomes kNoCard.
    ASSERT_TRUE(CGameLogic::PadThrowRequest(wire.data(), 64 + 8, out));
    EXPECT_EQ(out.seat, 1);
    EXPECT_EQ(out.combination.ids[1], Card(R4, 1));
    EXPECT_EQ(out.combination.ids[2], kNoCard);
    EXPECT_EQ(out.combination.ids[63], kNoCard);

    // One byte less than the head, so even the count cannot be relied on.
    EXPECT_FALSE(CGameLogic::PadThrowRequest(wire.data(), 63, out));
    EXPECT_FALSE(CGameLogic::PadThrowRequest(wire.data(), 64 + 4, out));  // one id short
    // 320 bytes are the head and all 64 id slots (64 + 64 * 4). One byte more would not fit the
    // record being filled.
    EXPECT_FALSE(CGameLogic::PadThrowRequest(wire.data(), 321, out));
    EXPECT_FALSE(CGameLogic::PadThrowRequest(nullptr, 72, out));
    // 42 is one more than the largest hand. Its ids would need 64 + 168 = 232 bytes and the length
    // given is 320, so it is the limit on the count that refuses it, not the length.
    for (int32_t count : {0, -1, 42, 1000000}) {
        // The count is the last word of the head, at byte 60. Only this word changes between the
        // cases.
        std::memcpy(wire.data() + 60, &count, 4);
        EXPECT_FALSE(CGameLogic::PadThrowRequest(wire.data(), 320, out)) << count;
    }
}

// The framework builds a new fixture object for each test, so a throw applied in one never changes
// the hands another starts from. Seat 0 is to throw; seat 1 holds two more 4s so that a foreign
// card can complete a pair of the right rank.
class ThrowCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Holds a pair of 4s and the run 3 to 8, enough for a pair claim and a straight.
        hand0 = {Card(R4, 0),  Card(R4, 1), Card(R7, 2), Card(R8, 0),
                 Card(R10, 1), Card(R3, 0), Card(R5, 0), Card(R6, 0)};
        logic.Arrange({hand0, {Card(R4, 2), Card(R4, 3)}, {Card(RK, 0)}, {Card(RK, 1)}}, 0);
    }
    ArrangedLogic logic;
    std::vector<int32_t> hand0;
};

TEST_F(ThrowCheck, EachBrokenRuleRefusesTheThrow)
{
    // Reading yields the engine's own reading of the cards. As the claim is taken from it, the
    // unchanged throw is valid and can serve as the base of all the broken ones.
    const CardCombination pair = logic.Reading({Card(R4, 0), Card(R4, 1)});
    ASSERT_EQ(pair.type, kGamePair);
    // The cast binds the returned request to a const reference so that its address can be taken.
    // The temporary lives to the end of the full expression, which covers the call; the pointer
    // must not be kept beyond that.
    EXPECT_TRUE(logic.ValidateThrow(&(const ThrowRequest&)MakeThrow(0, pair)));

    struct Case {
        const char* name;
        ThrowRequest request;
    };
    std::vector<Case> cases;
    // Starts from the valid pair and changes one aspect, so a refusal can be traced to that
    // change. The request is copied into the list; the name is a string literal and outlives it.
    auto with = [&](const char* name, auto change) {
        ThrowRequest r = MakeThrow(0, pair);
        change(r);
        cases.push_back({name, r});
    };
    with("count 0", [](ThrowRequest& r) { r.combination.count = 0; });
    with("count 42", [](ThrowRequest& r) { r.combination.count = 42; });
    with("another seat", [](ThrowRequest& r) { r.seat = 1; });
    with("seat out of range", [](ThrowRequest& r) { r.seat = 9; });
    // The cards would still form a pair of 4s with the claimed value. Only the ownership check can
    // refuse this one.
    with("a card of another seat", [](ThrowRequest& r) { r.combination.ids[1] = Card(R4, 2); });
    with("the same id twice", [](ThrowRequest& r) { r.combination.ids[1] = r.combination.ids[0]; });
    // The count is still 2 and both cards belong to seat 0, but the second counted slot is empty.
    // Cards must fill the first count slots without a hole.
    with("a gap in the cards", [](ThrowRequest& r) {
        r.combination.ids[1] = kNoCard;
        r.combination.ids[2] = Card(R4, 1);
    });
    // The third card is really in the hand, yet the count says 2. It would go along uncounted, so
    // slots past the count must be empty.
    with("more cards than counted", [](ThrowRequest& r) { r.combination.ids[2] = Card(R7, 2); });
    with("a stronger value claimed", [](ThrowRequest& r) { r.combination.value += 5; });
    // Type and mask are changed together, so the claim agrees with itself and has to be compared
    // with what the cards really form.
    with("another type claimed", [](ThrowRequest& r) {
        r.combination.type = kGameGroup3;
        r.combination.beatMask = 0x27;
    });
    // The mask says what a combination can beat, so a claimed one must equal the one read from the
    // cards.
    with("another mask claimed", [](ThrowRequest& r) { r.combination.beatMask = 0x1FFFFF; });
    for (const Case& c : cases)
        EXPECT_FALSE(logic.ValidateThrow(&c.request)) << c.name;

    // Not while no throw is awaited.
    logic.SetStateBits(kTableStatePlaying);
    // The same pair passed at the start of this test. With the state replaced by the playing bit
    // alone, the bit that a throw is awaited is gone, and that is the only reason for the refusal.
    EXPECT_FALSE(logic.ValidateThrow(&(const ThrowRequest&)MakeThrow(0, pair)));
}

TEST_F(ThrowCheck, AThrowMustBeatTheTableAndADoubleBombNeverLeads)
{
    // Seat 0 leads a straight 3..8? It holds 3, 5, 6, 7, 8 and 4s: 3-4-5-6-7-8.
    const CardCombination straight =
        logic.Reading({Card(R3, 0), Card(R4, 0), Card(R5, 0), Card(R6, 0), Card(R7, 2)});
    ASSERT_EQ(straight.type, kGameStraight);
    // A throw takes three steps in fixed order: ValidateThrow checks it against hand and table,
    // ApplyThrow puts the cards on the table, and AfterThrow moves the turn and writes the answer
    // into the same request.
    ThrowRequest lead = MakeThrow(0, straight);
    ASSERT_TRUE(logic.ValidateThrow(&lead));
    logic.ApplyThrow(&lead);
    ASSERT_EQ(logic.AfterThrow(&lead), 0);
    // Seat 3 holds only a K: a single does not beat a straight.
    EXPECT_EQ(logic.GetCurrentSeat(), 3);
    // Built by hand with a correct claim for a K, weight 12, so that the refusal comes from the
    // straight on the table and not from a false value.
    const CardCombination single = cardtest::Combination(kGameSingle, 0x1, 12, 1);
    ThrowRequest answer = MakeThrow(3, single);
    answer.combination.ids[0] = Card(RK, 1);
    EXPECT_FALSE(logic.ValidateThrow(&answer));

    // Six 7s read as a double bomb only over a table; with the table empty it is refused.
    ArrangedLogic bombs;
    const std::vector<int32_t> sevens = SameRank(R7, 6);
    bombs.Arrange({sevens, {Card(R3, 0)}, {}, {}}, 0);
    // The value packs both halves of the bomb: 100 * cards + weight for each, the first times
    // 10000. Six 7s split 3 + 3 give 306 and 306, so 10000 * 306 + 306 = 3060306. The claim itself
    // is thus well formed.
    CardCombination doubleBomb = cardtest::Combination(kGameDoubleBomb, 0x18, 3060306, 6);
    std::copy(sevens.begin(), sevens.end(), doubleBomb.ids);
    EXPECT_FALSE(bombs.ValidateThrow(&(const ThrowRequest&)MakeThrow(0, doubleBomb)));
}

TEST(RulesEngine, ADoubleBombClaimMustBeASplitTheCardsOffer)
{
    ArrangedLogic logic;
    const std::vector<int32_t> sevens = SameRank(R7, 9);  // weight 6: splits 3 + 6 and 4 + 5
    const std::vector<int32_t> run = {Card(R3, 0), Card(R3, 1), Card(R4, 0),
                                      Card(R4, 1), Card(R5, 0), Card(R5, 1)};
    // Seat 0 leads so that the bomb has a table to beat; a double bomb on an empty table is
    // refused whatever its split.
    logic.Arrange({run, sevens, {Card(RK, 0)}, {Card(RK, 1)}}, 0);
    ThrowRequest lead = MakeThrow(0, logic.Reading(run));
    ASSERT_EQ(lead.combination.type, kGamePairRun);
    ASSERT_TRUE(logic.ValidateThrow(&lead));
    logic.ApplyThrow(&lead);
    logic.AfterThrow(&lead);
    // The next seat is seat 3 (it holds a K); seat 1 is reached after two passes.
    for (int seat : {3, 2}) {
        ASSERT_EQ(logic.GetCurrentSeat(), seat);
        PassRequest pass = MakePass(seat, 0);
        // IsTurnRequest has to accept the pass before AfterPass processes it; the same pair of
        // calls is used for every pass in play.
        ASSERT_TRUE(logic.IsTurnRequest(&pass, sizeof(pass)));
        logic.AfterPass(&pass, sizeof(pass));
    }
    ASSERT_EQ(logic.GetCurrentSeat(), 1);

    // The value stays 0 here because each case below sets its own; the ids are the same
    // throughout.
    CardCombination bomb = cardtest::Combination(kGameDoubleBomb, 0x18, 0, 9);
    std::copy(sevens.begin(), sevens.end(), bomb.ids);
    const int w = 6;
    auto splitValue = [&](int split) {
        // split is the number of cards in the low part. Split 4 of nine 7s gives 10000 * (500 + 6)
        // + (400 + 6) = 5060406, split 3 gives 6060306, and split 2 gives 7060206, which is not
        // among the splits the cards offer.
        return static_cast<uint32_t>(10000 * (100 * (9 - split) + w) + (100 * split + w));
    };
    struct Case {
        uint32_t value;
        bool ok;
    };
    // 43 and 9999 are below 10000, so they have no high part at all. They must be refused as well,
    // not taken for some default split.
    for (const Case& c : {Case{splitValue(4), true}, Case{splitValue(3), true}, Case{splitValue(2), false},
                          Case{43, false}, Case{9999, false}}) {
        bomb.value = c.value;
        EXPECT_EQ(logic.ValidateThrow(&(const ThrowRequest&)MakeThrow(1, bomb)), c.ok) << c.value;
    }
    // Applied, its low part's cards sit one position lower, leaving a gap.
    bomb.value = splitValue(4);
    ThrowRequest request = MakeThrow(1, bomb);
    logic.ApplyThrow(&request);
    // With 406 as the low part, the first four cards get positions -1, 0, 1 and 2 and the other
    // five keep 4 to 8. Position 3 stays free and separates the two parts.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(logic.FindCardEntry(sevens[i])->position, i < 4 ? i - 1 : i) << i;
}

TEST(RulesEngine, AThrowRecordFromTheWireCannotAnnounceTheEndOfTheDeal)
{
    // The head words after the seat come from the thrower; the record goes back out as the
    // thrown-cards notice, so the engine's answer must stand in them whatever was sent.
    ArrangedLogic logic;
    // Seat 0 keeps the 6 after its throw, so it has not gone out and neither a place nor the end
    // of the deal can be right.
    logic.Arrange({{Card(R5, 0), Card(R6, 0)}, {Card(R4, 1)}, {Card(R7, 2)}, {Card(R8, 3)}}, 0);
    ThrowRequest request = MakeThrow(0, logic.Reading({Card(R5, 0)}));
    request.place = 3;
    request.dealOver = 1;
    // Only the bytes that a throw with this count has on the wire are copied, so padding has to
    // supply the rest of the record.
    std::vector<uint8_t> wire(ThrowRequestWireSize(request));
    std::memcpy(wire.data(), &request, wire.size());
    ThrowRequest padded;
    ASSERT_TRUE(CGameLogic::PadThrowRequest(wire.data(), static_cast<int>(wire.size()), padded));
    ASSERT_TRUE(logic.ValidateThrow(&padded));
    logic.ApplyThrow(&padded);
    // The returned value and the record must agree: 0 here and 0 in dealOver, in spite of the 1
    // that was sent.
    ASSERT_EQ(logic.AfterThrow(&padded), 0);
    EXPECT_EQ(padded.dealOver, 0);
    EXPECT_EQ(padded.place, 0);
    EXPECT_EQ(padded.nextSeat, 3);
    // The 5 is worth five points, which would have gone to the thrower had the deal been taken as
    // over. They stay on the table until the trick is won.
    EXPECT_EQ(logic.GetStatus()->seats[0].captured, 0);
}

// ---- tricks, places and points -------------------------------------------------------------

TEST(RulesEngine, PassesGiveTheTrickAndItsPointsToTheLastThrower)
{
    ArrangedLogic logic;
    // Point cards: the 5 counts 5 and the K counts 10. The 10 stays in its hand and must not show
    // up in any sum.
    const int32_t five = Card(R5, 0), ten = Card(R10, 1), king = Card(RK, 2);
    logic.Arrange({{Card(R3, 0), Card(R3, 1)}, {Card(R3, 2), five}, {ten, Card(R6, 0)}, {king, Card(R7, 0)}},
                  1);
    // Seat 1 leads the 5, seat 0 passes, seat 3 throws the K; 2 and 1 and 0 pass.
    ThrowRequest lead = MakeThrow(1, logic.Reading({five}));
    ASSERT_TRUE(logic.ValidateThrow(&lead));
    logic.ApplyThrow(&lead);
    // The points are counted by ApplyThrow, before AfterThrow has moved the turn.
    EXPECT_EQ(logic.GetStatus()->tablePoints, 5);
    EXPECT_EQ(logic.AfterThrow(&lead), 0);
    EXPECT_EQ(lead.nextSeat, 0);
    EXPECT_EQ(logic.FindCardEntry(five)->state, kCardOnTable);

    PassRequest pass = MakePass(0, 1);
    ASSERT_TRUE(logic.IsTurnRequest(&pass, sizeof(pass)));
    logic.AfterPass(&pass, sizeof(pass));
    // After a pass leadSeat names the seat to act next, whether or not the trick is over.
    EXPECT_EQ(pass.leadSeat, 3);
    EXPECT_EQ(pass.trickWon, 0);

    ThrowRequest answer = MakeThrow(3, logic.Reading({king}));
    ASSERT_TRUE(logic.ValidateThrow(&answer));
    logic.ApplyThrow(&answer);
    logic.AfterThrow(&answer);
    // 5 from seat 1's card and 10 from the K: points pile up over the whole trick, not per throw.
    EXPECT_EQ(logic.GetStatus()->tablePoints, 15);
    EXPECT_EQ(logic.GetStatus()->tableSeat, 3);

    for (int seat : {2, 1}) {
        PassRequest p = MakePass(seat, 3);
        ASSERT_TRUE(logic.IsTurnRequest(&p, sizeof(p)));
        logic.AfterPass(&p, sizeof(p));
        EXPECT_EQ(p.trickWon, 0);
    }
    // Seat 3 threw last, so this third pass in a row brings the turn back to it. Only then is the
    // trick won; the pass of seat 0 before the K does not count.
    PassRequest last = MakePass(0, 3);
    ASSERT_TRUE(logic.IsTurnRequest(&last, sizeof(last)));
    logic.AfterPass(&last, sizeof(last));
    EXPECT_EQ(last.trickWon, 1);
    EXPECT_EQ(last.winner, 3);
    EXPECT_EQ(last.points, 15);
    EXPECT_EQ(last.leadSeat, 3);
    const TableSnapshot& status = *logic.GetStatus();
    EXPECT_EQ(status.seats[3].captured, 15);
    EXPECT_EQ(status.tablePoints, 0);
    // Without a table seat and a table combination the winner leads freely. If either stayed, its
    // next throw would have to beat its own K.
    EXPECT_EQ(status.tableSeat, -1);
    EXPECT_EQ(status.tableCombination.type, 0u);
    EXPECT_EQ(logic.FindCardEntry(five)->state, kCardPlayed);
    EXPECT_EQ(logic.FindCardEntry(king)->state, kCardPlayed);
    EXPECT_EQ(logic.GetCurrentSeat(), 3);
}

TEST(RulesEngine, WhenTheTrickWinnerHasNoCardsItsPartnerLeads)
{
    ArrangedLogic logic;
    const int32_t ace = Card(cardtest::RA, 0);
    // Seat 0 goes out with its only card while its partner, seat 2, still holds two. The deal goes
    // on and the ace stays on the table to be beaten.
    logic.Arrange({{ace}, {Card(R3, 1)}, {Card(R4, 2), Card(R5, 2)}, {Card(R6, 3)}}, 0);
    ThrowRequest lead = MakeThrow(0, logic.Reading({ace}));
    ASSERT_TRUE(logic.ValidateThrow(&lead));
    logic.ApplyThrow(&lead);
    EXPECT_EQ(logic.AfterThrow(&lead), 0);
    EXPECT_EQ(lead.place, 1);
    EXPECT_EQ(logic.GetStatus()->finished[0], 1);
    EXPECT_EQ(logic.GetStatus()->place[0], 1);
    // The turn falls 3, 2, 1. Reaching the empty seat 0 would be the next step, so the pass of
    // seat 1 ends the trick.
    for (int seat : {3, 2, 1}) {
        ASSERT_EQ(logic.GetCurrentSeat(), seat);
        PassRequest p = MakePass(seat, 0);
        ASSERT_TRUE(logic.IsTurnRequest(&p, sizeof(p)));
        logic.AfterPass(&p, sizeof(p));
        if (seat == 1) {
            EXPECT_EQ(p.trickWon, 1);
            // Winning and leading are separate: the points belong to seat 0, while the lead moves
            // to seat 2, since seat 0 has nothing to throw.
            EXPECT_EQ(p.winner, 0);
            EXPECT_EQ(p.leadSeat, 2);
        }
    }
    EXPECT_EQ(logic.GetCurrentSeat(), 2);
}

TEST(RulesEngine, TheDealEndsWhenATeamIsOutAndTheOthersTakeThePlacesInSeatOrder)
{
    ArrangedLogic logic;
    const int32_t ace = Card(cardtest::RA, 0);
    logic.Arrange({{Card(R5, 0)}, {Card(R4, 1), Card(R5, 1)}, {ace}, {Card(R6, 3)}}, 2);
    logic.GetStatus()->finished[0] = 0;
    // Seat 2 goes out; seat 0 still holds a card, so the deal goes on.
    ThrowRequest first = MakeThrow(2, logic.Reading({ace}));
    ASSERT_TRUE(logic.ValidateThrow(&first));
    logic.ApplyThrow(&first);
    EXPECT_EQ(logic.AfterThrow(&first), 0);
    EXPECT_EQ(first.place, 1);
    EXPECT_EQ(first.nextSeat, 1);
    // Seats 1 and 0 pass, 3 passes: seat 2 won the trick and has no cards, so seat 0 leads.
    for (int seat : {1, 0, 3}) {
        PassRequest p = MakePass(seat, 2);
        ASSERT_TRUE(logic.IsTurnRequest(&p, sizeof(p)));
        logic.AfterPass(&p, sizeof(p));
    }
    ASSERT_EQ(logic.GetCurrentSeat(), 0);
    ThrowRequest out = MakeThrow(0, logic.Reading({Card(R5, 0)}));
    ASSERT_TRUE(logic.ValidateThrow(&out));
    logic.ApplyThrow(&out);
    // Returns 1 because seats 0 and 2, one team, are both out now. dealOver in the record says the
    // same to its receivers.
    EXPECT_EQ(logic.AfterThrow(&out), 1);
    EXPECT_EQ(out.dealOver, 1);
    EXPECT_EQ(out.place, 2);
    const TableSnapshot& status = *logic.GetStatus();
    // The last throw's points go to its thrower.
    EXPECT_EQ(status.seats[0].captured, 5);
    EXPECT_EQ(status.tablePoints, 0);
    EXPECT_EQ(status.place[2], 1);
    EXPECT_EQ(status.place[0], 2);
    // Places go by seat number, not by cards left or turn order: seat 1 holds two cards and comes
    // before seat 3, which holds one and would be next to act.
    EXPECT_EQ(status.place[1], 3);
    EXPECT_EQ(status.place[3], 4);
    EXPECT_EQ(logic.SeatWithPlace(1), 2);
    EXPECT_EQ(logic.SeatWithPlace(5), -1);
}

TEST(RulesEngine, AfterPassWithNoCardsAnywhereStopsAfterOneRound)
{
    ArrangedLogic logic;
    logic.Arrange({{}, {}, {}, {}}, 0);
    // The second argument names the seat whose cards are on the table; -1 stands for an empty
    // table.
    PassRequest p = MakePass(0, -1);
    ASSERT_TRUE(logic.IsTurnRequest(&p, sizeof(p)));
    // The search for a seat with cards finds none and must end after one round of the seats.
    EXPECT_EQ(logic.AfterPass(&p, sizeof(p)), 1);  // returns rather than spinning
    // AfterPass writes leadSeat, trickWon, winner and points back into the request, so it needs
    // the whole record and returns 0 when that does not fit.
    EXPECT_EQ(logic.AfterPass(&p, 12), 0);         // too short to answer into
}

TEST(RulesEngine, TheSeatWhoseCaptureFirstPasses749IsRecorded)
{
    ArrangedLogic logic;
    logic.Arrange({{}, {}, {}, {}}, 0);
    TableSnapshot& status = *logic.GetStatus();
    // Seats 1 and 3 are a team. Their sum counts carried and captured points: 600 + 100 + 45 =
    // 745, still below the mark.
    status.seats[1].carried = 600;
    status.seats[3].captured = 100;
    status.tablePoints = 45;
    EXPECT_EQ(logic.AwardPot(1), 45);
    EXPECT_EQ(logic.Seat750(), -1);  // 745
    // 745 + 5 = 750 is just enough. The seat recorded is the one that took this pot, 3, although
    // most of the points belong to seat 1.
    status.tablePoints = 5;
    logic.AwardPot(3);
    EXPECT_EQ(logic.Seat750(), 3);
    // Seat 0's team is now past the mark too, at 810, but the record must not move: it decides the
    // round when both teams have 750.
    status.seats[0].carried = 800;
    status.tablePoints = 10;
    logic.AwardPot(0);
    EXPECT_EQ(logic.Seat750(), 3);  // the first one stays
    EXPECT_EQ(status.trickIds[0], -1);
}

// ---- settlement and scores -----------------------------------------------------------------

struct ScoreCase {
    const char* name;
    int carried[4];  // after the deal (captured 0)
    int seat750;
    int change0;  // seat 0's team; seat 1's team gets the opposite
    int roundOver;
};

TEST(RulesEngine, TeamScoresAtTheEndOfARound)
{
    // Teams are seats 0 + 2 and 1 + 3. The first case has 300 + 449 = 749, one short of the mark.
    // In the last two both teams have 800, and the team of seat750 wins.
    const ScoreCase cases[] = {
        {"no team at 750", {300, 200, 449, 100}, -1, 0, 0},
        {"seat 0's team reaches 750", {400, 0, 350, 100}, 2, 20, 1},
        {"the other team reaches 750", {0, 700, 100, 50}, 1, -20, 1},
        {"both, seat 0's side first", {400, 500, 400, 300}, 2, 20, 1},
        {"both, the other side first", {400, 500, 400, 300}, 3, -20, 1},
    };
    for (const ScoreCase& c : cases) {
        ArrangedLogic logic;
        ASSERT_EQ(StartDeal(logic), kStartOk);
        TableSnapshot& status = *logic.GetStatus();
        for (int seat = 0; seat < 4; ++seat) {
            // Splits the same total into carried and captured so that FinishGame has to add them:
            // for 100 at seat 3 it is 70 + 30. The result and the saved points must again show
            // 100.
            status.seats[seat].carried = c.carried[seat] - 10 * seat;
            status.seats[seat].captured = 10 * seat;  // joins the carried points
            status.place[seat] = seat + 1;
        }
        if (c.seat750 >= 0) {
            // Record the 750 seat the way the engine does: its capture takes the team past.
            status.seats[c.seat750].captured -= 1;
            status.tablePoints = 1;
            logic.AwardPot(c.seat750);
        }
        GameResult result{};
        EXPECT_EQ(logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr), 1) << c.name;
        EXPECT_EQ(result.roundOver, c.roundOver) << c.name;
        for (int seat = 0; seat < 4; ++seat) {
            EXPECT_EQ(result.carried[seat], c.carried[seat]) << c.name;
            // Both seats of a team get the same change and the other team its opposite, so the
            // four always sum to zero.
            EXPECT_EQ(result.base.seatWords[seat], seat % 2 == 0 ? c.change0 : -c.change0) << c.name;
            EXPECT_EQ(result.base.scoreChange[seat], result.base.seatWords[seat]) << c.name;
        }
        EXPECT_EQ(logic.NewRoundFlag(), c.roundOver == 1) << c.name;
        EXPECT_EQ(logic.BetweenRounds(), c.roundOver == 1) << c.name;
        // A finished round clears the count of games and the carried points; in a round that goes
        // on the game is counted and the points are saved for the next deal.
        EXPECT_EQ(logic.GamesPlayed(), c.roundOver ? 0 : 1) << c.name;
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(logic.SavedCarried(seat), c.roundOver ? 0 : c.carried[seat]) << c.name;
        // Seat 0 has place 1 in all the cases, so it is the next first seat whether the round
        // ended or not.
        EXPECT_EQ(logic.NextFirstSeat(), 0) << c.name;
    }
}

TEST(RulesEngine, FinishingOrderModeScores)
{
    struct Case {
        int team;      // carried points of the first seat's team
        int second;    // seat with place 2
        int expected;  // change of the first seat and its partner
    };
    // The seat with place 1 is seat 0. With its partner second the change is 10. With an opponent
    // second the points decide: 150 still gives 5, and 149 turns it to -5.
    for (const Case& c : {Case{340, 2, 10}, Case{340, 1, 5}, Case{149, 1, -5}, Case{150, 3, 5}}) {
        ArrangedLogic logic;
        // The bit in the rights word selects this mode and is set before the deal starts.
        logic.SetRightsWord(0, 0x8);
        ASSERT_EQ(StartDeal(logic), kStartOk);
        TableSnapshot& status = *logic.GetStatus();
        status.seats[0].carried = c.team;
        // Only places 1 and 2 are given, so the others are cleared first and cannot be taken for a
        // finishing place.
        std::fill(std::begin(status.place), std::end(status.place), 0);
        status.place[0] = 1;
        status.place[c.second] = 2;
        GameResult result{};
        EXPECT_EQ(logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr), 1);
        EXPECT_EQ(result.roundOver, 1);  // every deal ends the round in this mode
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(result.base.seatWords[seat], seat % 2 == 0 ? c.expected : -c.expected)
                << c.team << " / " << c.second << " seat " << seat;
    }
}

TEST(RulesEngine, ScoresThatCannotBeSettledAreAFailure)
{
    // No seat has place 1.
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    GameResult result{};
    EXPECT_EQ(logic.SettleGame(&result.base, sizeof(result), 0), 0);
    // A result buffer smaller than the game result is refused untouched.
    std::vector<uint8_t> small(sizeof(GameResultBase), 0xAB);
    EXPECT_EQ(
        logic.SettleGame(reinterpret_cast<GameResultBase*>(small.data()), static_cast<int>(small.size()), 0),
        0);
    EXPECT_EQ(small[0], 0xAB);
}

TEST(RulesEngine, ChangesThatDoNotSumToZeroAreLoggedZeroedAndReportedAsAFailure)
{
    // Three chairs: seat 0's partner is seat 1, so team A has two seats and team B one.
    ArrangedLogic logic(3);
    ASSERT_EQ(StartDeal(logic), kStartOk);
    TableSnapshot& status = *logic.GetStatus();
    // Seat 0's team is past 750 and wins. Two seats then gain what only one loses, for example 20
    // + 20 - 20 = 20, so the sum cannot be zero.
    status.seats[0].carried = 800;
    status.place[0] = 1;
    GameResult result{};
    // The failure is returned only after the changes have been set to zero, so a caller that
    // ignores it still pays out nothing.
    EXPECT_EQ(logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr), 0);
    for (int seat = 0; seat < 3; ++seat) {
        EXPECT_EQ(result.base.seatWords[seat], 0);
        EXPECT_EQ(result.base.scoreChange[seat], 0);
    }
    std::ifstream log(KvxLogFilePath(), std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    // The written log is the only trace of the original imbalance, since the result holds zeros.
    EXPECT_NE(text.str().find(kScoreSumError), std::string::npos);
}

TEST(RulesEngine, ScoreFactorsUseBaseSilverAndStake)
{
    ArrangedLogic logic;
    int outSeat = -1;
    ASSERT_EQ(logic.CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, INT32_MIN, INT32_MAX,
                                         INT32_MAX, INT32_MAX, 0, 0, 0),
              kStartOk);
    GameResult result{};
    // The changes are set by hand, so only the factors are at work: 20 * 7 = 140 and -20 * 7 =
    // -140.
    result.base.seatWords[0] = 20;
    result.base.seatWords[1] = -20;
    int32_t score[8] = {};
    int32_t silver[8] = {};
    logic.ComputeChanges(&result.base, sizeof(result), score, silver);
    EXPECT_EQ(score[0], 140);
    EXPECT_EQ(score[1], -140);
    EXPECT_EQ(silver[0], 0);  // no stake: silver stays
}

TEST(RulesEngine, HistoryFillsTheFinishedRoundsColumnAndWrapsAfter30)
{
    ArrangedLogic logic;
    // 31 rounds are one more than the 30 columns of the history, the smallest number that wraps.
    for (int round = 1; round <= 31; ++round) {
        ASSERT_EQ(StartDeal(logic), kStartOk);
        TableSnapshot& status = *logic.GetStatus();
        // 750 points at one seat are enough to end the round without a recorded 750 seat, because
        // the other team has none.
        status.seats[0].carried = 750;
        for (int seat = 0; seat < 4; ++seat)
            status.place[seat] = seat + 1;
        GameResult result{};
        ASSERT_EQ(logic.FinishGame(&result.base, sizeof(result), 0, 0, nullptr), 1);
        // FinishGame moves the round number on, so it already names the next round before
        // ResetRound runs.
        EXPECT_EQ(logic.RoundNumber(), round + 1);
        TableInfo info{};
        ASSERT_EQ(logic.GetTableInfo(&info, sizeof(info)), 1);
        // Here the count is of finished rounds. The engine's GamesPlayed is another count, of the
        // games within a round, and goes back to 0 when one ends.
        EXPECT_EQ(info.base.gamesPlayed, round);
        logic.ResetRound(0);
    }
    // Round 31 overwrote column 0; every round gave seat 0 +20.
    EXPECT_EQ(logic.History(0, 0), 20);
    // Round n uses column (n - 1) % 30: round 30 is in column 29 and round 31 in column 0 again.
    EXPECT_EQ(logic.History(1, 29), -20);
    // The total is kept apart from the columns: 31 * 20 = 620, while the 30 columns left add up to
    // only 600.
    EXPECT_EQ(logic.HistoryTotal(0), 31 * 20);
    EXPECT_EQ(logic.HistoryTotal(1), -31 * 20);

    TableInfo info{};
    ArrangedLogic fresh;
    ASSERT_EQ(fresh.GetTableInfo(&info, sizeof(info)), 1);
    EXPECT_EQ(info.base.gamesPlayed, 0);
    // The size is checked before filling; 1095 bytes are too few for the record.
    EXPECT_EQ(fresh.GetTableInfo(&info, 1095), 0);
}

// ---- records for a viewer ------------------------------------------------------------------

TEST(RulesEngine, SnapshotHidesOtherSeatsHandsFromAViewer)
{
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    const int seat = logic.GetCurrentSeat();
    // One throw, so that there are cards on the table.
    ThrowRequest lead = MakeThrow(seat, logic.Reading({HandOf(logic, seat)[0]}));
    ASSERT_TRUE(logic.ValidateThrow(&lead));
    logic.ApplyThrow(&lead);
    logic.AfterThrow(&lead);

    const int viewer = (seat + 1) % 4;
    std::vector<uint8_t> buffer(sizeof(TableSnapshot));
    ASSERT_EQ(logic.BuildTableSnapshot(buffer.data(), static_cast<int>(buffer.size()), viewer, 0), 7448);
    // Points into the buffer, so the later builds into the same buffer are seen through it without
    // another cast.
    const auto* snap = reinterpret_cast<const TableSnapshot*>(buffer.data());
    int own = 0;
    int hidden = 0;
    int onTable = 0;
    for (const CardEntry& entry : snap->cards) {
        if (entry.state == kCardInHand) {
            // Hand sizes are public: the count is right even in entries whose card is hidden.
            EXPECT_EQ(entry.count, logic.HandSize(entry.holder));
            if (entry.holder == viewer) {
                ++own;
                EXPECT_TRUE(IsValidCardId(entry.id));
                EXPECT_EQ(entry.value, CallCardValue(entry.id));
            } else {
                ++hidden;
                // Value, suit and face are blanked along with the id, since any of them would tell
                // something about the card.
                EXPECT_EQ(entry.id, -1);
                EXPECT_EQ(entry.value, -1);
                EXPECT_EQ(entry.suit, -1);
                EXPECT_EQ(entry.face, -1);
            }
        } else if (entry.state == kCardOnTable) {
            ++onTable;
            EXPECT_EQ(entry.id, lead.combination.ids[0]);  // played cards stay visible
        }
    }
    EXPECT_EQ(own, logic.HandSize(viewer));
    // Every entry must fall into one of the three groups; a card in another state would make the
    // sum less than 162.
    EXPECT_EQ(hidden + own + onTable, 162);
    EXPECT_EQ(onTable, 1);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(snap->seats[s].handSize, logic.HandSize(s));
    EXPECT_EQ(snap->head.currentSeat, logic.GetCurrentSeat());
    EXPECT_EQ(snap->head.word68, 90);
    EXPECT_EQ(snap->head.word72, 3);
    // The snapshot gives hands through the card entries, so the hand list in its head stays empty.
    EXPECT_EQ(snap->head.handCards, 0);
    EXPECT_EQ(snap->tableSeat, seat);
    EXPECT_EQ(snap->levelValue, 1);

    // A looker-on sees no hand unless every seat lets it.
    logic.BuildTableSnapshot(buffer.data(), static_cast<int>(buffer.size()), viewer, 1);
    for (const CardEntry& entry : snap->cards) {
        if (entry.state == kCardInHand) {
            EXPECT_EQ(entry.id, -1);
        }
    }
    // Permission is per seat. The bit is set for all four, so the build below may show every hand
    // to the looker-on.
    for (int s = 0; s < 4; ++s)
        logic.SetOptionWord(s, 0x8);
    logic.BuildTableSnapshot(buffer.data(), static_cast<int>(buffer.size()), viewer, 1);
    for (const CardEntry& entry : snap->cards)
        EXPECT_TRUE(IsValidCardId(entry.id));

    // One byte less than the 7448 returned above; 0 means nothing was built.
    EXPECT_EQ(logic.BuildTableSnapshot(buffer.data(), 7447, viewer, 0), 0);
}

// The word at a byte offset of a record as the client reads it.
int32_t WordAt(const std::vector<uint8_t>& record, size_t offset)
{
    int32_t v = 0;
    // Copying the bytes works at any offset and avoids reading the byte buffer through an int
    // pointer.
    std::memcpy(&v, record.data() + offset, sizeof(v));
    return v;
}

TEST(RulesEngine, RoundGamesAppendPerTeamAndStopAtThirty)
{
    enginetest::SettingsFile file("[gameset]\n");
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    logic.AddRoundGame(120, 80);
    logic.AddRoundGame(-5, 45);
    std::vector<uint8_t> snap(sizeof(TableSnapshot));
    ASSERT_EQ(logic.BuildTableSnapshot(snap.data(), static_cast<int>(snap.size()), 1, 0), 7448);
    // Byte 280 holds the number of games. The first team's list starts at 284 and the second's
    // follows it after kRoundGames words.
    EXPECT_EQ(WordAt(snap, 280), 2);
    EXPECT_EQ(WordAt(snap, 284), 120);
    EXPECT_EQ(WordAt(snap, 288), -5);
    EXPECT_EQ(WordAt(snap, 284 + 4 * kRoundGames), 80);
    EXPECT_EQ(WordAt(snap, 288 + 4 * kRoundGames), 45);

    // With the two games above this makes kRoundGames + 3 calls, so the last three find the lists
    // full. An entry too many in the first list would land in the second, and one in the second
    // would land on the word after both.
    for (int game = 2; game < kRoundGames + 3; ++game)
        logic.AddRoundGame(game, 1000 + game);
    ASSERT_EQ(logic.BuildTableSnapshot(snap.data(), static_cast<int>(snap.size()), 1, 0), 7448);
    EXPECT_EQ(WordAt(snap, 280), kRoundGames);
    // The last slot holds the game with the last fitting index. Were old games pushed out instead,
    // it would hold the number of the last call.
    EXPECT_EQ(WordAt(snap, 284 + 4 * (kRoundGames - 1)), kRoundGames - 1);
    EXPECT_EQ(WordAt(snap, 284 + 4 * (2 * kRoundGames - 1)), 1000 + kRoundGames - 1);
}

TEST(RulesEngine, RecordHeadsCarryEachFieldAtItsByte)
{
    enginetest::SettingsFile file("[gameset]\nofftime=45\nthrowwait=20\n");
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    // The count passed appears at byte 280 and the words from 284 on, the same place that
    // AddRoundGame fills.
    const int32_t block[] = {7, 8, 9};
    logic.SetRoundBlock(block, 3);
    TableSnapshot& status = *logic.GetStatus();
    // Each seat gets its own number so that swapped or shifted words are noticed.
    for (int seat = 0; seat < 4; ++seat)
        status.seats[seat].carried = 100 + seat;
    status.tablePoints = 25;
    logic.SetSeatStatus(2, 0x20);

    std::vector<uint8_t> snap(sizeof(TableSnapshot));
    ASSERT_EQ(logic.BuildTableSnapshot(snap.data(), static_cast<int>(snap.size()), 1, 0), 7448);
    std::vector<uint8_t> start(sizeof(StartInfo));
    const int seat = logic.TurnedCardSeat();
    ASSERT_EQ(logic.BuildStartInfo(start.data(), static_cast<int>(start.size()), seat, 0),
              logic.HandSize(seat));
    // One offset with the value expected in each of the two records. Both share the same head, but
    // only the start information fills in the hand, the turned card and the deal's first seat.
    struct Field {
        size_t offset;
        int32_t snapshot;
        int32_t startInfo;
    };
    // The hand list starts at byte 88, and its 41 words end at 252, where the turned card follows.
    const int32_t firstId = HandOf(logic, seat)[0];
    const Field fields[] = {
        {32, logic.GamesPlayed(), logic.GamesPlayed()},
        {36, logic.Stake(), logic.Stake()},
        {40, logic.BaseSilver(), logic.BaseSilver()},
        {52, logic.FirstSeat(), logic.FirstSeat()},
        {56, logic.GetCurrentSeat(), logic.GetCurrentSeat()},
        {60, static_cast<int32_t>(logic.State()), static_cast<int32_t>(logic.State())},
        {64, 20, 20},
        {68, 90, 90},
        {72, 3, 3},
        {76, 0, 41},
        {80, 1, 1},
        {84, 1, 1},
        {88, 0, firstId},
        {252, 0, logic.TurnedCard()},
        {256, 0, seat},
        {260, 0, logic.DealFirstSeat()},
        {264, 100, 100},
        {276, 103, 103},
        {280, 3, 3},
        {284, 7, 7},
        {292, 9, 9},
        {524, 45, 45},
        {528, 0, 0},
    };
    // The offsets are written as numbers, not taken from the structs, so a moved field fails here
    // even if both sides of the program were rebuilt with it.
    for (const Field& f : fields) {
        EXPECT_EQ(WordAt(snap, f.offset), f.snapshot) << "snapshot byte " << f.offset;
        EXPECT_EQ(WordAt(start, f.offset), f.startInfo) << "start information byte " << f.offset;
    }
    for (size_t offset = 532; offset < 544; offset += 4)
        EXPECT_EQ(WordAt(start, offset), 0) << offset;
    // The snapshot's own part: table, deal, seats.
    EXPECT_EQ(WordAt(snap, 544), -1);        // nothing on the table
    EXPECT_EQ(WordAt(snap, 548), 0);         // its type
    EXPECT_EQ(WordAt(snap, 820), 162);       // cards dealt
    EXPECT_EQ(WordAt(snap, 824), 1);         // level value
    EXPECT_EQ(WordAt(snap, 828 + 8), 0x20);  // seat 2's status
    EXPECT_EQ(WordAt(snap, 6224), 25);       // points on the table
    for (int s = 0; s < 4; ++s) {
        // Seat records are 48 bytes long and start at byte 7240, so seat 2's is at 7240 + 96 =
        // 7336.
        const size_t record = 7240 + 48 * static_cast<size_t>(s);
        EXPECT_EQ(WordAt(snap, record + 4), 20) << s;                  // seconds to throw
        EXPECT_EQ(WordAt(snap, record + 12), logic.HandSize(s)) << s;  // hand size
        EXPECT_EQ(WordAt(snap, record + 28), 100 + s) << s;            // carried points
    }
}

TEST(RulesEngine, AViewerWithAnEmptyHandSeesItsPartnersHand)
{
    ArrangedLogic logic;
    // Seat 0 has no cards and its partner is seat 2. Seats 1 and 3 hold cards too, so it can be
    // seen that only the partner's hand opens.
    logic.Arrange({{}, {Card(R3, 1)}, {Card(R4, 2), Card(R5, 2)}, {Card(R6, 3)}}, 1);
    std::vector<uint8_t> buffer(sizeof(TableSnapshot));
    logic.BuildTableSnapshot(buffer.data(), static_cast<int>(buffer.size()), 0, 0);
    const auto* snap = reinterpret_cast<const TableSnapshot*>(buffer.data());
    for (const CardEntry& entry : snap->cards) {
        if (entry.state != kCardInHand)
            continue;
        if (entry.holder == 2) {
            EXPECT_TRUE(IsValidCardId(entry.id));
        } else {
            EXPECT_EQ(entry.id, -1) << "seat " << entry.holder;
        }
    }
}

TEST(RulesEngine, StartInfoListsTheSeatsHandAndTheTurnedCard)
{
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    // The fill is neither 0 nor -1, so a field the build leaves alone does not pass for a set one.
    std::vector<uint8_t> buffer(sizeof(StartInfo), 0xCD);
    const int seat = logic.TurnedCardSeat();
    EXPECT_EQ(logic.BuildStartInfo(buffer.data(), static_cast<int>(buffer.size()), seat, 0),
              logic.HandSize(seat));
    const auto* info = reinterpret_cast<const StartInfo*>(buffer.data());
    EXPECT_EQ(info->handCards, 41);
    EXPECT_EQ(info->turnedCard, logic.TurnedCard());
    EXPECT_EQ(info->turnedCardSeat, seat);
    EXPECT_EQ(info->dealFirstSeat, logic.DealFirstSeat());
    EXPECT_EQ(info->roundNumber, 1);
    EXPECT_EQ(info->newRound, 1);
    const std::vector<int32_t> hand = HandOf(logic, seat);
    EXPECT_TRUE(std::equal(hand.begin(), hand.end(), info->handIds));
    EXPECT_EQ(info->turnElapsed, 0);
    // given: the hand bytes are left to the caller (zero).
    EXPECT_EQ(logic.BuildStartInfo(buffer.data(), static_cast<int>(buffer.size()), seat, 41), 41);
    EXPECT_EQ(info->handIds[0], 0);
    // One byte short of the 544-byte record. Failure is -1 here, whereas BuildTableSnapshot
    // returns 0.
    EXPECT_EQ(logic.BuildStartInfo(buffer.data(), 543, seat, 0), -1);
}

// ---- turn clock ----------------------------------------------------------------------------

TEST(RulesEngine, TurnClockOnTheInjectedClock)
{
    ArrangedLogic logic;
    ASSERT_EQ(StartDeal(logic), kStartOk);
    const int seat = logic.GetCurrentSeat();
    std::vector<uint8_t> buffer(sizeof(TableSnapshot));
    const auto* snap = reinterpret_cast<const TableSnapshot*>(buffer.data());
    // The elapsed seconds of the turn, never more than seconds to throw - 5.
    for (uint32_t ms : {0u, 3999u, 1u, 6000u, 5000u}) {
        // The steps add up to 15000 ms. A build follows each one and must only read the clock; if
        // it restarted the turn, the final value would be that of the last step alone.
        logic.now += ms;
        logic.BuildTableSnapshot(buffer.data(), static_cast<int>(buffer.size()), seat, 0);
    }
    EXPECT_EQ(snap->head.turnElapsed, 10);  // 15 s passed, capped at 15 - 5
    // Back to 4000 ms after the start. The result falls with it, so the seconds are worked out
    // anew from the clock and not stored.
    logic.now -= 11000;
    logic.BuildTableSnapshot(buffer.data(), static_cast<int>(buffer.size()), seat, 0);
    EXPECT_EQ(snap->head.turnElapsed, 4);

    // The seat to act: the current one once another has waited more than the given seconds.
    const int other = (seat + 2) % 4;
    // Only 4 seconds have passed, fewer than the 30 given, so the asking seat gets itself back and
    // may not act for the current one.
    EXPECT_EQ(logic.GetSeatToAct(other, 30), other);
    // Now 34001 ms since the turn began, past the 30 seconds.
    logic.now += 30001;
    EXPECT_EQ(logic.GetSeatToAct(other, 30), seat);
    EXPECT_EQ(logic.GetSeatToAct(seat, 30), seat);

    // A throw restarts the thrower's clock: the whole seconds since the last state change.
    logic.now += 2500;
    // The clock's steps are 15000 - 11000 + 30001 + 2500 = 36501 ms, so 36 whole seconds are
    // expected; the rest is cut off.
    const uint32_t stateTickAge = logic.now - 1000;  // the deal set the state at 1000
    ThrowRequest lead = MakeThrow(seat, logic.Reading({HandOf(logic, seat)[0]}));
    ASSERT_TRUE(logic.ValidateThrow(&lead));
    logic.ApplyThrow(&lead);
    EXPECT_EQ(logic.GetStatus()->seats[seat].accumulatedSeconds, static_cast<int32_t>(stateTickAge / 1000));
    EXPECT_EQ(logic.GetStatus()->seats[seat].throwSeconds, 15);
    // The next seat's turn runs on the seconds its host gave it.
    logic.SetSeatTurnSeconds(logic.GetPrevSeat(seat), 25);
    logic.AfterThrow(&lead);
    // 25 + 1 = 26 seconds. The 3 extra seconds belong to the first turn of a deal only.
    EXPECT_EQ(logic.TurnTimeout(), 26000u);
}

TEST(RulesEngine, TurnRequestsAndGameMessages)
{
    ArrangedLogic logic;
    logic.Arrange({{Card(R3, 0)}, {Card(R4, 0)}, {}, {}}, 1);
    PassRequest pass = MakePass(1, -1);
    pass.userId = 4242;
    EXPECT_TRUE(logic.IsTurnRequest(&pass, sizeof(pass)));
    // An accepted request leaves its user id behind for the chair.
    EXPECT_EQ(logic.LastRequestWord(1), 4242);
    // Chair 0 holds a card but it is chair 1's turn; 77 after it is no chair at all and must be
    // refused before it is used as an index.
    pass.chair = 0;
    EXPECT_FALSE(logic.IsTurnRequest(&pass, sizeof(pass)));
    pass.chair = 77;
    EXPECT_FALSE(logic.IsTurnRequest(&pass, sizeof(pass)));
    pass.chair = 1;
    // The length is checked too: the chair is right again, so 11 bytes is the only fault.
    EXPECT_FALSE(logic.IsTurnRequest(&pass, 11));
    logic.SetStateBits(kTableStatePlaying);
    EXPECT_FALSE(logic.IsTurnRequest(&pass, sizeof(pass)));

    struct Case {
        int id;
        bool card;
        bool game;
    };
    // The ids sit at and around the ends of the accepted ranges. What the card logic accepts the
    // game logic accepts as well, and the game logic adds 19840340 and 19840344.
    for (const Case& c :
         {Case{19840323, false, false}, Case{19840324, true, true}, Case{19840332, true, true},
          Case{19840333, false, false}, Case{19840335, true, true}, Case{19840337, true, true},
          Case{19840338, false, false}, Case{19840340, false, true}, Case{19840344, false, true},
          Case{19840345, false, false}}) {
        EXPECT_EQ(logic.IsGameMessage(c.id), c.game) << c.id;
        // The qualified name calls the base class's version directly; a plain call would reach the
        // game logic's answer again.
        EXPECT_EQ(logic.CCardLogic::IsGameMessage(c.id), c.card) << c.id;
    }
}

TEST(RulesEngine, BonusWordOfLongThrowsOfType0x1000)
{
    ArrangedLogic logic;
    struct Case {
        int count;
        int32_t bonus;
    };
    // One engine serves all the counts, so the bonus of 30 from eight cards is still there when
    // nine are thrown. The expected 0 therefore shows that nine cards write a zero.
    for (const Case& c : {Case{5, 2}, Case{6, 5}, Case{7, 15}, Case{8, 30}, Case{9, 0}}) {
        ThrowRequest r = MakeThrow(0, cardtest::Combination(0x1000, 0, 0, c.count));
        logic.OnThrowBonus(&r);
        EXPECT_EQ(logic.GetStatus()->bonus, c.bonus) << c.count;
    }
    // Four cards are too few for the rule and leave the bonus as it was, unlike nine, which reset
    // it. The 7 is a value that no count gives.
    logic.GetStatus()->bonus = 7;
    ThrowRequest four = MakeThrow(0, cardtest::Combination(0x1000, 0, 0, 4));
    logic.OnThrowBonus(&four);
    EXPECT_EQ(logic.GetStatus()->bonus, 7);
}

}  // namespace
