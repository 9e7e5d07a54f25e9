// The table's suggestions: the beating search against every family on the table, the clean
// hint's rules, and the hint button's cycle and its pass.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/GameLogic.h"
#include "tests/game/HintFixture.h"

namespace {

using namespace hinttest;

// Puts hands and tricks before a headless table view and checks what it suggests, from the bare
// search up to a press of the button. The search tests pass their card ids straight to the view,
// while the hint tests deal a hand into its sprites and read the answer back as the selected
// cards. In both, the trick lies in the application's table-state store, so it must be set before
// the call. The view also remembers its hints between calls; a test that changes the trick on the
// same view clears those memories first, and the cycle test relies on their being kept.
class HintTest : public HintFixture {
public:
    // A single 3, a pure 5-10-K, pairs of 6, 7, 8, three jacks, four queens, five aces and both
    // jokers: one combination of each family.
    static std::vector<int> EveryFamily()
    {
        // The 5, 10 and K share suit 0, so they rank as the pure 433 and not the mixed 430. With
        // no 4 and no 9 in the hand, the straights can only lie within 5-6-7-8 and 10-J-Q-K-A;
        // this is why the straight after value 2 starts at value 4, the 5.
        return Join({{Card(k3)},
                     {Card(k5, 0), Card(k10, 0), Card(kK, 0)},
                     Cards(k6, 2),
                     Cards(k7, 2),
                     Cards(k8, 2),
                     Cards(kJ, 3),
                     Cards(kQ, 4),
                     Cards(kA, 5),
                     {Card(kSmall), Card(kBig)}});
    }

    // Drops suit and pack, so that hands differing only in which copy was taken compare equal: ids
    // 2 and 15, the 4s of suits 0 and 1, both become 3. Sorting takes the selection order out as
    // well.
    static std::vector<int> Values(const std::vector<int>& ids)
    {
        std::vector<int> out;
        for (int id : ids)
            out.push_back(CallCardValue(id));
        return Sorted(out);
    }

    // The record to beat and the one found may be the same object; the walk below passes its
    // candidate as both to step upward.
    int Find(const std::vector<int>& hand, const CardCombination& toBeat, CardCombination* found,
             uint32_t mask = kGameAllTypes)
    {
        // The search needs somewhere to write its ids, but callers of this helper read only the
        // found record.
        int32_t out[kMaxCombinationCards];
        return view->FindBeatingCombination(hand.data(), int(hand.size()), out, kMaxCombinationCards, toBeat,
                                            found, mask);
    }
};

TEST_F(HintTest, BeatingSearchAnswersEachFamilyWithTheFirstFinderThatBeatsIt)
{
    // Only passed as ids, never dealt: the search works on the array it is given.
    const std::vector<int> hand = EveryFamily();
    // The record to beat always goes in as an argument; onTrick tells whether the store holds it
    // too. The pairs of cases that differ only there show that a double bomb is offered on a trick
    // and not on an open table.
    struct Case {
        const char* what;
        CardCombination table;
        bool onTrick;
        uint32_t mask;
        uint32_t wantType;  // 0: nothing beats
        uint32_t wantValue;
        int wantCount;
    };
    // Singles, pairs and runs carry a card value, for runs that of the lowest card: 6-7-8 in pairs
    // is 5. Bombs carry a rank in the hundreds: three jacks (value 10) are 310, four queens 411,
    // five aces 513. A double bomb's 0, 0 are not expectations, as its branch below checks it in
    // another way.
    const Case cases[] = {
        {"open: the lowest single", EmptyCombination(), true, kGameAllTypes, kGameSingle, 2, 1},
        {"open without singles: the lowest pair", EmptyCombination(), true, kGameAllTypes & ~kGameSingle,
         kGamePair, 5, 2},
        {"single", Combo(kGameSingle, 5, 1), true, kGameAllTypes, kGameSingle, 6, 1},
        {"big joker: a group of three", Combo(kGameSingle, 22, 1), true, kGameAllTypes, kGameGroup3, 310, 3},
        {"pair", Combo(kGamePair, 5, 2), true, kGameAllTypes, kGamePair, 6, 2},
        {"straight of three", Combo(kGameStraight, 2, 3), true, kGameAllTypes, kGameStraight, 4, 3},
        {"straight of five above the hand's", Combo(kGameStraight, 9, 5), true, kGameAllTypes, kGameGroup3,
         310, 3},
        {"pair run", Combo(kGamePairRun, 2, 6), true, kGameAllTypes, kGamePairRun, 5, 6},
        {"highest pair run: a double bomb", Combo(kGamePairRun, 5, 6), true, kGameAllTypes, kGameDoubleBomb,
         0, 0},
        {"highest pair run, trick open: nothing", Combo(kGamePairRun, 5, 6), false, kGameAllTypes, 0, 0, 0},
        {"group of three", Combo(kGameGroup3, 305, 3), true, kGameAllTypes, kGameGroup3, 310, 3},
        {"highest group of three: four", Combo(kGameGroup3, 313, 3), true, kGameAllTypes, kGameGroup4, 411,
         4},
        {"group of four", Combo(kGameGroup4, 405, 4), true, kGameAllTypes, kGameGroup4, 411, 4},
        {"highest group of four: 5-10-K", Combo(kGameGroup4, 413, 4), true, kGameAllTypes, kGame510K, 433, 3},
        {"mixed 5-10-K", Combo(kGame510K, 430, 3), true, kGameAllTypes, kGame510K, 433, 3},
        {"strongest 5-10-K: two jokers", Combo(kGame510K, 434, 3), true, kGameAllTypes, kGameJokers2, 450, 2},
        {"mixed jokers: a group of five", Combo(kGameJokers2, 450, 2), true, kGameAllTypes, kGameGroup5, 513,
         5},
        {"group of five", Combo(kGameGroup5, 505, 5), true, kGameAllTypes, kGameGroup5, 513, 5},
        {"highest group of five: nothing", Combo(kGameGroup5, 513, 5), true, kGameAllTypes, 0, 0, 0},
        {"double bomb", Combo(kGameDoubleBomb, 1, 6), true, kGameAllTypes, kGameDoubleBomb, 0, 0},
        {"double bomb, trick open: nothing", Combo(kGameDoubleBomb, 1, 6), false, kGameAllTypes, 0, 0, 0},
        {"double bomb without its bit", Combo(kGameDoubleBomb, 1, 6), true, kGameAllTypes & ~kGameDoubleBomb,
         0, 0, 0},
    };
    // A multiset, so the check below can compare how often an id is used with how often the hand
    // holds it.
    const std::multiset<int> held(hand.begin(), hand.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onTrick)
            SetTrick(0, c.table);
        else
            OpenTrick();
        CardCombination found = EmptyCombination();
        int32_t out[kMaxCombinationCards];
        // Filled with a number the search would not write, so that each -1 found after the cards
        // must come from the search itself.
        std::fill(out, out + kMaxCombinationCards, 777);
        const int got = view->FindBeatingCombination(hand.data(), int(hand.size()), out, kMaxCombinationCards,
                                                     c.table, &found, c.mask);
        if (c.wantType == 0) {
            EXPECT_EQ(got, 0);
            EXPECT_EQ(found.type, c.table.type);  // left as the record to beat
            EXPECT_EQ(found.value, c.table.value);
            continue;
        }
        // Stops here on a miss, as the checks below read the found cards.
        ASSERT_EQ(got, 1);
        EXPECT_EQ(found.type, c.wantType);
        // The exact value is left open: it need only exceed the table's, and the rules must give
        // the same value when they read the cards again.
        if (c.wantType == kGameDoubleBomb) {
            EXPECT_GT(found.value, c.table.value);
            // The rules read the found cards back as that very double bomb.
            CombinationList readings;
            ClearCombinationList(readings);
            ASSERT_TRUE(GetGameLogic().FindCombinations(0, found.ids, found.count, readings, c.table,
                                                        kGameDoubleBomb));
            // The same cards can have several readings, so one match among them is enough.
            bool same = false;
            for (int r = 0; r < ReadingCount(readings); ++r)
                same = same || (readings.records[r].type == kGameDoubleBomb &&
                                readings.records[r].value == found.value);
            EXPECT_TRUE(same) << found.value;
        } else {
            EXPECT_EQ(found.value, c.wantValue);
            EXPECT_EQ(found.count, c.wantCount);
        }
        // The out ids are the found cards, every one from the hand, then -1.
        std::multiset<int> ids;
        for (int i = 0; i < found.count; ++i) {
            EXPECT_EQ(out[i], found.ids[i]);
            ids.insert(out[i]);
        }
        // Catches a card used twice: an id may not occur more often among the found cards than in
        // the hand.
        for (int id : ids)
            EXPECT_LE(ids.count(id), held.count(id)) << id;
        for (int i = found.count; i < kMaxCombinationCards; ++i)
            ASSERT_EQ(out[i], -1) << i;
    }
}

TEST_F(HintTest, BeatingSearchFromTheLastCandidateWalksUpToTheStrongest)
{
    const std::vector<int> hand = EveryFamily();
    // The store keeps this single 3 during the whole first walk; only the candidate moves on.
    SetTrick(0, Combo(kGameSingle, 2, 1));
    struct Step {
        uint32_t type;
        uint32_t value;
    };
    // Singles by weight (the jokers weigh 21 and 22), then the bombs in the order they beat.
    const std::vector<Step> want = {
        {kGameSingle, 4},   {kGameSingle, 5},   {kGameSingle, 6},    {kGameSingle, 7},   {kGameSingle, 9},
        {kGameSingle, 10},  {kGameSingle, 11},  {kGameSingle, 12},   {kGameSingle, 13},  {kGameSingle, 21},
        {kGameSingle, 22},  {kGameGroup3, 310}, {kGameGroup3, 311},  {kGameGroup3, 313}, {kGameGroup4, 411},
        {kGameGroup4, 413}, {kGame510K, 433},   {kGameJokers2, 450}, {kGameGroup5, 513},
    };
    CardCombination candidate = Combo(kGameSingle, 2, 1);
    std::vector<std::string> got;
    // Each answer becomes the next record to beat, until the search returns 0. The limit of 64,
    // well above the 19 steps expected, turns a search that stops climbing into a failed
    // comparison instead of an endless loop.
    while (Find(hand, candidate, &candidate) && got.size() < 64)
        got.push_back(std::to_string(candidate.type) + "/" + std::to_string(candidate.value));
    std::vector<std::string> expected;
    for (const Step& s : want)
        expected.push_back(std::to_string(s.type) + "/" + std::to_string(s.value));
    EXPECT_EQ(got, expected);

    // Double bombs beat double bombs: each stronger than the last, and the walk ends.
    candidate = Combo(kGamePairRun, 5, 6);
    // The store must hold a trick here too, or no double bomb would be offered and the walk would
    // end at once.
    SetTrick(0, candidate);
    uint32_t last = 0;
    int bombs = 0;
    while (Find(hand, candidate, &candidate) && bombs < 200) {
        // Checked on every step: once the highest pair run is on the table, no other family may
        // slip in between.
        ASSERT_EQ(candidate.type, kGameDoubleBomb);
        EXPECT_GT(candidate.value, last);
        last = candidate.value;
        ++bombs;
    }
    EXPECT_GT(bombs, 1);
    // Staying under the loop's limit shows that the search ran out by itself.
    EXPECT_LT(bombs, 200);
}

TEST_F(HintTest, BeatingSearchKeepsToTheOutCapacity)
{
    const std::vector<int> hand = Cards(kQ, 4);
    SetTrick(0, Combo(kGameSingle, 22, 1));
    // Four places, though the call is told of two, so a write past the capacity shows up in the
    // array.
    int32_t out[4] = {7, 7, 7, 7};
    CardCombination found = EmptyCombination();
    ASSERT_EQ(view->FindBeatingCombination(hand.data(), 4, out, 2, Combo(kGameSingle, 22, 1), &found,
                                           kGameAllTypes),
              1);
    EXPECT_EQ(found.count, 3);  // the group of three queens
    EXPECT_EQ(out[0], found.ids[0]);
    EXPECT_EQ(out[1], found.ids[1]);
    EXPECT_EQ(out[2], 7);  // past the capacity
    // An empty hand with a null pointer is valid input and finds nothing.
    EXPECT_EQ(
        view->FindBeatingCombination(nullptr, 0, out, 2, Combo(kGameSingle, 2, 1), &found, kGameAllTypes), 0);
}

// ---- clean hint ----------------------------------------------------------------------------

TEST_F(HintTest, CleanHintKeepsValuesAndJokersWholeSaveForFiveTenKing)
{
    struct Case {
        const char* what;
        std::vector<int> hand;
        CardCombination trick;
        std::vector<int> want;  // empty: no clean hint
    };
    // The trick decides what is tempting: a lone small joker (21) would beat the ace (13), and the
    // 4 (3) would beat the 3 (2), yet both would break a set. In the fifth case the lone 5 would
    // do as well, but the hint takes all three cards since they empty the hand.
    const Case cases[] = {
        {"the 4s are a pair: the lone 6",
         Join({Cards(k4, 2), {Card(k6)}, Cards(k9, 3)}),
         Combo(kGameSingle, 2, 1),
         {Card(k6)}},
        {"one of two jokers breaks them: both",
         Join({{Card(kSmall), Card(kBig)}, Cards(k9, 2)}),
         Combo(kGameSingle, 13, 1),
         {Card(kSmall), Card(kBig)}},
        {"two small jokers of three break them: all three",
         Join({Cards(kSmall, 2), {Card(kBig)}, Cards(k9, 2)}), Combo(kGameSingle, 13, 1),
         Join({Cards(kSmall, 2), {Card(kBig)}})},
        {"5-10-K out of a pair of 5s",
         {Card(k5, 0), Card(k5, 1), Card(k10, 2), Card(kK, 3), Card(k7)},
         Combo(kGameGroup3, 303, 3),
         {Card(k5, 0), Card(k10, 2), Card(kK, 3)}},
        {"the whole hand when it beats at once",
         {Card(k5, 0), Card(k10, 2), Card(kK, 3)},
         Combo(kGameSingle, 2, 1),
         {Card(k5, 0), Card(k10, 2), Card(kK, 3)}},
        {"only group-breaking candidates: none",
         Join({Cards(k9, 2), Cards(kJ, 2)}),
         Combo(kGameSingle, 5, 1),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Deal(c.hand);
        SetTrick(0, c.trick);
        // One view serves all cases, so what it remembers from the last trick must go before the
        // next search.
        view->ClearHintMemories();
        view->ClearSelection();
        // The sound list grows over the whole test; emptied here, it holds only this case's sound,
        // or none when no hint is found.
        music->played.clear();
        const int got = view->FindCleanHint();
        EXPECT_EQ(got, c.want.empty() ? 0 : 1);
        EXPECT_EQ(Values(Selected()), Values(c.want));  // any card of a value will do
        EXPECT_EQ(music->played,
                  c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Snd_HitCard"});
    }
}

// ---- hint button ---------------------------------------------------------------------------

TEST_F(HintTest, HintPressesCycleCleanUpPlainUpThenCleanAgain)
{
    // Against a single 3 the clean suggestions are the lone 6 and the three 9s; the plain ones
    // the 4 (out of a pair), the 6, a 9 and the three 9s.
    Deal(Join({Cards(k4, 2), {Card(k6)}, Cards(k9, 3)}));
    SetTrick(0, Combo(kGameSingle, 2, 1));
    TurnButtonsUp();
    std::vector<int> values;
    // Nine presses cover two clean, four plain, two clean again and the first plain one. Nothing
    // is reset between them, as each press goes on from the last. The pair of 4s is not among
    // them, since a pair does not beat a single.
    for (int i = 0; i < 9; ++i) {
        view->ShowHint();
        const std::vector<int> got = Selected();
        values.push_back(got.size() == 1 ? CallCardValue(got[0]) : 100 + int(got.size()));
    }
    // Values (a 4 is 3 ... a 9 is 8), 100 + n for n cards: clean 6, 9s; plain 4, 6, 9, 9s;
    // clean 6, 9s; plain 4.
    EXPECT_EQ(values, (std::vector<int>{5, 103, 3, 5, 8, 103, 5, 103, 3}));
}

TEST_F(HintTest, HintBreaksAPairWhenNothingCleanBeatsAndPassesWhenNothingBeats)
{
    Deal(Join({Cards(k9, 2), Cards(kJ, 2)}));
    SetTrick(0, Combo(kGameSingle, 5, 1));
    TurnButtonsUp();
    view->ShowHint();
    // Must hold before the next line reads the first selected card.
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_EQ(CallCardValue(Selected()[0]), CallCardValue(Card(k9)));
    EXPECT_EQ(Passes(), 0);

    // Nothing beats a big joker: the first press passes for the player.
    SetTrick(0, Combo(kGameSingle, 22, 1));
    // The trick was replaced without a new turn, so the memories of the earlier one are dropped by
    // hand.
    view->ClearHintMemories();
    view->ShowHint();
    // The test does not clear the selection itself, so this also shows that the 9 chosen before
    // has been put back.
    EXPECT_TRUE(Selected().empty());
    ASSERT_EQ(Passes(), 1);
    // A reference into the channel's list, good only until another request is recorded.
    const std::vector<uint8_t>& body = app.channel.sent.back().body;
    ASSERT_EQ(body.size(), 56u);
    EXPECT_EQ(gametest::Word(body, 8), kOwn);
    EXPECT_EQ(gametest::Word(body, 16), 0);  // the seat of the trick
}

TEST_F(HintTest, HintDoesNothingWhileTheTrickIsOpen)
{
    Deal(Cards(k9, 2));
    OpenTrick();
    // With the buttons up a pass could go out, so the empty channel below is owed to the open
    // trick and not to a hidden button.
    TurnButtonsUp();
    view->ShowHint();
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(app.channel.sent.empty());
    EXPECT_TRUE(music->played.empty());
}

}  // namespace
