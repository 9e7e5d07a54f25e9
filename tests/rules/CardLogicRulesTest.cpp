// The card logic's base rule set: counting by value, same-value sets, moving cards, the base
// classifiers and finders, the base throw check and the bidding round.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/rules/CardTestUtil.h"
#include "tests/rules/RulesEngineTestUtil.h"

namespace {

using namespace cardtest;

// The card logic as the card-table view builds it (no level: weight = value).
std::unique_ptr<CCardLogic> NewCardLogic(uint32_t options = 0)
{
    // Only options varies between the tests; the other arguments are fixed here, so changing one
    // can shift the expectations of every test that builds its logic through this function.
    return std::make_unique<CCardLogic>(-1, -1, 1, 4, options, 0, 3, kCardIdCount, kPackCount, kMaxHandCards,
                                        0, 16, 13, 0, nullptr, 30, 4, 2, 400, 0, 100, &CardValueCallback,
                                        &CardSuitCallback, &CardFaceCallback, &CardScoreCallback,
                                        &CardIdWeightCallback, &CardWeightCallback);
}

// types[i] and values[i] describe the same reading, kept in the order the classifier listed them.
// The tests compare both vectors exactly, so a changed order fails as much as a wrong value.
struct Readings {
    bool found = false;
    std::vector<uint32_t> types;
    std::vector<uint32_t> values;
};

// The mask limits which types are tried. The default 0x9FFFF has bits 0 to 16 and bit 19 set, and
// no case run with it expects the any-set reading; that one is asked for by passing kBaseAnySet
// alone.
Readings Classify(CCardLogic& logic, const std::vector<int32_t>& ids, uint32_t mask = 0x9FFFF)
{
    CombinationList list;
    Readings r;
    r.found = logic.ClassifyCards(0, ids.data(), static_cast<int>(ids.size()), list, mask);
    for (int i = 0; i < ReadingCount(list); ++i) {
        r.types.push_back(list.records[i].type);
        r.values.push_back(list.records[i].value);
        // A reading has to use the whole selection, not just a part that fits. Both id lists are
        // sorted before the comparison because a record may hold the cards in another order; a
        // dropped or repeated card still shows.
        EXPECT_EQ(list.records[i].count, static_cast<int>(ids.size()));
        EXPECT_EQ(SortedIds(list.records[i]), Sorted(ids));
    }
    return r;
}

TEST(CardLogicRules, BaseReadingsOfTheEdgeCases)
{
    auto logic = NewCardLogic();
    // types and values run in parallel, one entry per expected reading. Empty vectors mean that
    // the cards form nothing, and the loop below derives the expected return value from that.
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        std::vector<uint32_t> types;
        std::vector<uint32_t> values;
    };
    // Equal-rank sets carry the card value, and a bomb adds 10000 for each card beyond four: six
    // 7s give 2 * 10000 + 6. Straights are 100 plus the lowest value, so 3 to 7 is 102, and an ace
    // played low counts as 0, giving 100. Pair and triple runs are length * 1000 plus the lowest
    // value: 33 44 is 2002. A triple with a pair is triple * 10000 + pair. Plain straights start
    // at the 3 here, while a straight flush may also start at the 2 or the low ace.
    const std::vector<Case> cases = {
        {"single ace", {Card(RA, 1)}, {kBaseSingle}, {13}},
        {"pair of 9s", {Card(R9, 0), Card(R9, 3)}, {kBasePair}, {8}},
        {"triple of 3s", SameRank(R3, 3), {kBaseTriple}, {2}},
        {"six 7s: a bomb and a long bomb", SameRank(R7, 6), {kBaseBomb, kBaseLongBomb}, {20006, 20006}},
        {"four Ks", SameRank(RK, 4), {kBaseBomb}, {12}},
        {"3 to 7", {Card(R3, 0), Card(R4, 1), Card(R5, 2), Card(R6, 3), Card(R7, 0)}, {kBaseStraight}, {102}},
        {"10 to A",
         {Card(R10, 0), Card(RJ, 1), Card(RQ, 2), Card(RK, 3), Card(RA, 0)},
         {kBaseStraight},
         {109}},
        {"2 to 6 mixed: nothing", {Card(R2, 0), Card(R3, 1), Card(R4, 2), Card(R5, 3), Card(R6, 0)}, {}, {}},
        {"2 to 6 of one suit",
         {Card(R2, 1), Card(R3, 1), Card(R4, 1), Card(R5, 1), Card(R6, 1)},
         {kBaseStraightFlush},
         {101}},
        {"3 to 7 of one suit",
         {Card(R3, 2), Card(R4, 2), Card(R5, 2), Card(R6, 2), Card(R7, 2)},
         {kBaseStraight, kBaseStraightFlush},
         {102, 102}},
        {"A to 5 of one suit",
         {Card(RA, 0), Card(R2, 0), Card(R3, 0), Card(R4, 0), Card(R5, 0)},
         {kBaseStraightFlush},
         {100}},
        {"333 22", Join(SameRank(R3, 3), SameRank(R2, 2)), {kBaseTripleWithPair}, {20001}},
        {"33 44", Join(SameRank(R3, 2), SameRank(R4, 2)), {kBasePairRun}, {2002}},
        {"333 444 555",
         Join(Join(SameRank(R3, 3), SameRank(R4, 3)), SameRank(R5, 3)),
         {kBaseTripleRun},
         {3002}},
        {"333 444 99 10 10",
         Join(Join(SameRank(R3, 3), SameRank(R4, 3)), Join(SameRank(R9, 2), SameRank(R10, 2))),
         {kBaseTripleWithPairRun},
         {20000 + 200 + 8}},
        {"two small and two big jokers",
         {SmallJoker(0), SmallJoker(1), BigJoker(0), BigJoker(1)},
         {kBaseFourJokers},
         {1}},
    };
    for (const Case& c : cases) {
        const Readings r = Classify(*logic, c.ids);
        EXPECT_EQ(r.found, !c.types.empty()) << c.name;
        EXPECT_EQ(r.types, c.types) << c.name;
        EXPECT_EQ(r.values, c.values) << c.name;
    }
    // Any set takes whatever it is given, value 1.
    const Readings any = Classify(*logic, {Card(R2, 0), Card(R9, 1), BigJoker(2)}, kBaseAnySet);
    EXPECT_EQ(any.types, std::vector<uint32_t>{kBaseAnySet});
    EXPECT_EQ(any.values, std::vector<uint32_t>{1});
}

TEST(CardLogicRules, FindersTakeTheirBoundFromTheRecord)
{
    auto logic = NewCardLogic();
    // Two straights of five lie in this hand, 3 to 7 (102) and 4 to 8 (103), so the bound alone
    // decides which one is found.
    const std::vector<int32_t> hand = {Card(R3, 0), Card(R4, 0), Card(R5, 0), Card(R6, 0),
                                       Card(R7, 0), Card(R8, 1), Card(R8, 2), Card(R8, 3)};
    // Left unset on purpose of the check: CountByValue has to clear the buckets itself. The same
    // array is counted again for each later hand, and old counts left in it would make the finders
    // see cards that are not there.
    int32_t buckets[kValueBuckets];
    int wild = 0;
    ASSERT_EQ(logic->CountByValue(hand.data(), 8, buckets, kValueBuckets, &wild), 8);
    // A straight of five above 3-7 is 4-8; a straight of another length on the record gives
    // nothing; a record of another type gives the bound 0.
    CardCombination record = Combination(kBaseStraight, kBaseStraightMask, 102, 5);
    // The record goes in as the combination to beat and comes out as the one found, which is why
    // it is rebuilt before each independent search.
    ASSERT_TRUE(logic->FindStraightAbove(hand.data(), 8, buckets, kValueBuckets, 0, record, 5));
    EXPECT_EQ(record.value, 103u);
    record = Combination(kBaseStraight, kBaseStraightMask, 100, 6);
    EXPECT_FALSE(logic->FindStraightAbove(hand.data(), 8, buckets, kValueBuckets, 0, record, 5));
    EXPECT_EQ(record.value, 100u);  // unchanged on failure
    // The pair's value 12 is not used as a bound for straights, so the search starts from the
    // bottom and finds 3 to 7.
    record = Combination(kBasePair, kBasePairMask, 12, 2);
    ASSERT_TRUE(logic->FindStraightAbove(hand.data(), 8, buckets, kValueBuckets, 0, record, 5));
    EXPECT_EQ(record.value, 102u);
    // A straight flush A-5 only when nothing is to be beaten.
    const std::vector<int32_t> low = {Card(RA, 3), Card(R2, 3), Card(R3, 3), Card(R4, 3), Card(R5, 3)};
    logic->CountByValue(low.data(), 5, buckets, kValueBuckets, &wild);
    record = EmptyCombination();
    ASSERT_TRUE(logic->FindStraightFlushAbove(low.data(), 5, buckets, kValueBuckets, 0, record, 5));
    EXPECT_EQ(record.value, 100u);
    // The record now holds the A to 5 just found, so this call has 100 to beat and the five cards
    // offer nothing higher.
    EXPECT_FALSE(logic->FindStraightFlushAbove(low.data(), 5, buckets, kValueBuckets, 0, record, 5));
    // A bomb above a smaller bomb; without a size the sizes are tried from 4 up.
    const std::vector<int32_t> bombs = Join(SameRank(R5, 4), SameRank(R6, 5));
    logic->CountByValue(bombs.data(), 9, buckets, kValueBuckets, &wild);
    record = EmptyCombination();
    // Each call must beat what the previous one left in the record, so the steps depend on their
    // order: four 5s (4), four of the five 6s (5), then all five 6s (10000 + 5). Size outranks
    // card value, and no six equal cards remain for a fourth find.
    ASSERT_TRUE(logic->FindBombAbove(bombs.data(), 9, buckets, kValueBuckets, 0, record, 0));
    EXPECT_EQ(record.value, 4u);
    EXPECT_EQ(record.count, 4);
    ASSERT_TRUE(logic->FindBombAbove(bombs.data(), 9, buckets, kValueBuckets, 0, record, 0));
    EXPECT_EQ(record.value, 5u);
    ASSERT_TRUE(logic->FindBombAbove(bombs.data(), 9, buckets, kValueBuckets, 0, record, 0));
    EXPECT_EQ(record.value, 10005u);  // five 6s
    EXPECT_FALSE(logic->FindBombAbove(bombs.data(), 9, buckets, kValueBuckets, 0, record, 0));
}

TEST(CardLogicRules, CountingSetsAndMovingCards)
{
    auto logic = NewCardLogic();
    // The -1 and the 500 are no card ids. They are skipped and the count goes on behind them, so
    // eight entries give six cards.
    const std::vector<int32_t> ids = {Card(R9, 0), -1,          500,         Card(R9, 1),
                                      Card(R3, 2), Card(RK, 0), Card(RK, 1), Card(RK, 2)};
    EXPECT_EQ(logic->CountCards(ids.data(), 8), 6);
    int32_t buckets[kValueBuckets];
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int wild = -1;
    EXPECT_EQ(logic->CountByValue(ids.data(), 8, buckets, kValueBuckets, &wild), 6);
    EXPECT_EQ(wild, 0);
    EXPECT_EQ(buckets[R9], 2);
    EXPECT_EQ(buckets[RK], 3);
    // The last argument is an exclusive lower bound and the lowest value with enough cards wins:
    // two 9s first, then the kings once the 9s are excluded. Four of a kind fails with three kings
    // until one wildcard is allowed to fill the gap.
    EXPECT_EQ(logic->FindSameRank(buckets, kValueBuckets, 2, 0, 0), R9);
    EXPECT_EQ(logic->FindSameRank(buckets, kValueBuckets, 2, 0, R9), RK);
    EXPECT_EQ(logic->FindSameRank(buckets, kValueBuckets, 4, 0, 0), -1);
    EXPECT_EQ(logic->FindSameRank(buckets, kValueBuckets, 4, 1, 0), RK);  // a wildcard pays
    EXPECT_EQ(logic->FindHighestSameRank(buckets, kValueBuckets, 1, 0), RK);
    EXPECT_EQ(logic->FindLowestAbove(buckets, kValueBuckets, R3), R9);
    int t = 0;
    int p = 0;
    ASSERT_TRUE(logic->FindTripleAndPair(buckets, kValueBuckets, 3, 2, 0, 0, &t, &p));
    EXPECT_EQ(t, RK);
    EXPECT_EQ(p, R9);
    int w = 1;
    // Unlike the finders above, this call changes its input: it empties the kings' bucket and
    // spends the wildcard that made three kings into four. It has to come after the checks that
    // still need the kings.
    EXPECT_EQ(logic->TakeHighestSameRank(buckets, kValueBuckets, 4, &w), RK);
    EXPECT_EQ(buckets[RK], 0);
    EXPECT_EQ(w, 0);

    std::vector<int32_t> src = {Card(RK, 2), Card(R3, 1), Card(RK, 0), Card(RK, 1)};
    std::vector<int32_t> dst = {Card(R2, 0), -1, -1, -1};
    // The suit -1 accepts any suit. The first two kings in source order are taken, suits 2 and 0,
    // and then stand sorted by id in the destination; their source slots become -1 and the others
    // do not move up.
    EXPECT_EQ(logic->ExtractCards(dst.data(), 4, src.data(), 4, RK, 2, -1), 2);
    EXPECT_EQ(dst, (std::vector<int32_t>{Card(R2, 0), Card(RK, 0), Card(RK, 2), -1}));
    EXPECT_EQ(src, (std::vector<int32_t>{-1, Card(R3, 1), -1, Card(RK, 1)}));
    // A free slot and the king of suit 1 are both still there, so only the suit can be the reason
    // for 0.
    EXPECT_EQ(logic->ExtractCards(dst.data(), 4, src.data(), 4, RK, 1, 3), 0);  // no K of suit 3

    // Partners sit two seats apart, wrapping at four: 3 + 2 gives seat 1.
    EXPECT_EQ(logic->PartnerSeat(0), 2);
    EXPECT_EQ(logic->PartnerSeat(3), 1);
    // No cards have been dealt, and 99 is no seat; both read as an empty hand.
    EXPECT_EQ(logic->HandSize(0), 0);
    EXPECT_EQ(logic->HandSize(99), 0);
}

// Six 32-bit words, 24 bytes, of which the tests fill the last three: seat, passed flag and bid.
struct Bid {
    int32_t words[6];
};

Bid MakeBid(int seat, int passed, int bid)
{
    return Bid{{0, 0, 0, seat, passed, bid}};
}

TEST(CardLogicRules, BiddingWithOneBidPerSeat)
{
    auto logic = NewCardLogic(kCardOptBidOnceEach);
    logic->SetCurrentSeat(0);
    int done = -1;
    // The turn runs downwards, 0, 3, 2, 1. With one bid each, the 150 of seat 2 does not end the
    // round; only the fourth answer does, even though it is a pass.
    const Bid bids[] = {MakeBid(0, 0, 120), MakeBid(3, 1, 0), MakeBid(2, 0, 150), MakeBid(1, 1, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(logic->PlaceBid(&bids[i], sizeof(Bid), &done), 1);
        EXPECT_EQ(done, i == 3 ? 1 : 0) << i;
    }
    EXPECT_EQ(logic->CurrentBid(), 150);
    EXPECT_EQ(logic->FirstSeat(), 2);
    EXPECT_EQ(logic->StartAfterBidding(), 1);
    EXPECT_EQ(logic->GetCurrentSeat(), 2);
    EXPECT_TRUE(logic->State() & kTableStateAwaitThrow);

    // Four passes: the default bid.
    logic->ResetRound(0);
    // The cast makes the temporary bid addressable. It lives only until the end of the statement,
    // so the pointer must not be used after PlaceBid returns.
    for (int seat : {0, 3, 2, 1})
        logic->PlaceBid(&(const Bid&)MakeBid(seat, 1, 0), sizeof(Bid), &done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(logic->CurrentBid(), 100);
}

TEST(CardLogicRules, TheHighestBidEndsTheBiddingAtOnceAndTheTurnMovesOtherwise)
{
    auto logic = NewCardLogic();
    logic->SetCurrentSeat(0);
    int done = -1;
    logic->PlaceBid(&(const Bid&)MakeBid(0, 0, 200), sizeof(Bid), &done);
    EXPECT_EQ(done, 0);
    // Without the one-bid option a bid below 400 passes the turn from seat 0 to seat 3. The 400
    // that follows ends the bidding although seats 2 and 1 have not spoken.
    EXPECT_EQ(logic->GetCurrentSeat(), 3);
    logic->PlaceBid(&(const Bid&)MakeBid(3, 0, 400), sizeof(Bid), &done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(logic->CurrentBid(), 400);
    EXPECT_EQ(logic->FirstSeat(), 3);
    // One byte less than the 24 of a full Bid, so the message is refused by its size.
    EXPECT_EQ(logic->PlaceBid(&(const Bid&)MakeBid(3, 0, 400), 23, &done), 0);  // too short

    auto lowest = NewCardLogic(kCardOptLowestBidWins);
    // When the lowest bid wins, a bid of 0 ends the bidding at once, as 400 does otherwise.
    lowest->PlaceBid(&(const Bid&)MakeBid(1, 0, 0), sizeof(Bid), &done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(lowest->FirstSeat(), 1);
}

TEST(CardLogicRules, TheBaseThrowCheckRefusesAnIdTwice)
{
    enginetest::ArrangedLogic logic;
    const int32_t a = Card(R9, 0);
    const int32_t b = Card(R9, 1);
    // Seat 0 holds both 9s and seat 1 only a 4, which the ownership checks below rely on.
    logic.Arrange({{a, b, Card(R3, 0)}, {Card(R4, 0)}, {}, {}}, 0);
    ThrowRequest request = enginetest::MakeThrow(0, Combination(kBasePair, kBasePairMask, 8, 2));
    request.combination.ids[0] = a;
    request.combination.ids[1] = b;
    // The qualified name calls the base version directly, bypassing any override in the class of
    // the object.
    EXPECT_TRUE(logic.CCardLogic::ValidateThrow(&request));
    request.combination.ids[1] = a;  // a pair by type, but the same card twice
    EXPECT_FALSE(logic.CCardLogic::ValidateThrow(&request));
    request.combination.ids[1] = Card(R4, 0);  // another seat's card
    EXPECT_FALSE(logic.CCardLogic::ValidateThrow(&request));
    // The valid pair is restored first, so the seat is the only thing wrong in the next check.
    request.combination.ids[1] = b;
    request.seat = 1;
    EXPECT_FALSE(logic.CCardLogic::ValidateThrow(&request));
    // The base throw application only sets the state.
    EXPECT_EQ(logic.CCardLogic::ApplyThrow(&request), 0);
    // The request applied was just refused for seat 1, so the state reached here does not depend
    // on the throw being legal.
    EXPECT_EQ(logic.State(), 0x101u);
}

}  // namespace
