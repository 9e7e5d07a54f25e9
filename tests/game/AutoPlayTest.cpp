// The own turn's start, the plays the client makes for the player (lead, follow, pass), the
// switch to automatic play after the second such play, and the turn clock's tick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "tests/game/HintFixture.h"

namespace {

using namespace hinttest;

// Deals a hand, sets a trick and then calls one entry of the table view: the turn start, a
// chooser, the play made for the player, the clock tick or the automatic play switch. The outcome
// is read from the selection, the view's list of throws, the passes sent on the channel and the
// marks on the seats' boards. Cases in one test share the view, the store and the channel, so a
// loop clears what it is going to count. OwnTurn has to be repeated before a further play, because
// a play hides the buttons and the view will not play without the throw button.
constexpr int kPartner = (HintFixture::kOwn + 2) % 4;
// Partners sit two seats apart, so the next seat is an opponent. The modulo keeps both in 0..3.
constexpr int kOpponent = (HintFixture::kOwn + 1) % 4;

class AutoPlayTest : public HintFixture {
public:
    // Sends the clock event itself, so the number of ticks is exact and no time has to pass.
    void Tick() { Send(kTvEvClockTick); }
    // The turn is the player's, the throw button is up (as the start of the turn leaves it).
    void OwnTurn()
    {
        // Both steps are needed: AutoPlayOwnSeat does nothing on another seat's turn or while the
        // throw button is hidden.
        Store()->SetCurrentSeat(kOwn);
        TurnButtonsUp();
    }
};

// ---- turn start ----------------------------------------------------------------------------

TEST_F(AutoPlayTest, TurnStartOpensTheButtonsForTheTrickOnTheTable)
{
    struct Case {
        const char* what;
        int currentSeat;
        int onlooker;
        bool onTrick;
        bool wantShown;  // the turn buttons were touched at all
        bool wantPassAndHint;
    };
    const Case cases[] = {
        {"another seat's turn", kOpponent, 0, true, false, false},
        {"an onlooker", kOwn, 1, true, false, false},
        {"open trick: throw only", kOwn, 0, false, true, false},
        {"on a trick: throw, pass and hint", kOwn, 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buttons start hidden but enabled, a state that none of the cases with an own turn
        // expects to keep for the throw button. A turn start that does nothing is thus told apart
        // from one that sets the buttons.
        for (CLmButton* b : {view->throwButton, view->passButton, view->hintButton}) {
            b->Hide();
            b->Enable(1);
        }
        Deal(Cards(kA, 2));
        if (c.onTrick)
            SetTrick(kOpponent, Combo(kGamePair, 5, 2));
        else
            OpenTrick();
        Store()->SetCurrentSeat(c.currentSeat);
        app.StartFields().lookOn = c.onlooker;
        // The hints are filled beforehand so that it can be seen whether the turn start cleared
        // them. On a trick they must be gone, since they were found for an earlier one; when the
        // turn is not the player's they must still be there.
        view->rawHint = Combo(kGamePair, 9, 2);
        view->cleanHint = Combo(kGamePair, 9, 2);
        const int updates = view->throwButtonUpdates;

        view->OnTurnStarted();

        EXPECT_EQ(view->throwButton->IsShown() != 0, c.wantShown);
        if (!c.wantShown) {
            EXPECT_EQ(view->throwButtonUpdates, updates);
            EXPECT_EQ(view->rawHint.type, kGamePair);  // left alone
            continue;
        }
        EXPECT_FALSE(view->throwButton->IsEnabled());
        EXPECT_GT(view->throwButtonUpdates, updates);
        for (CLmButton* b : {view->passButton, view->hintButton}) {
            EXPECT_EQ(b->IsShown() != 0, c.wantPassAndHint);
            EXPECT_EQ(b->IsEnabled(), c.wantPassAndHint);
        }
        // The hints are checked on a trick alone, where the hint button is offered.
        if (c.onTrick) {
            EXPECT_EQ(view->rawHint.type, 0u);
            EXPECT_EQ(view->cleanHint.type, 0u);
        }
        EXPECT_FALSE(view->passHint->IsShown());  // the aces beat the pair
    }
    app.StartFields().lookOn = 0;
}

TEST_F(AutoPlayTest, TurnStartOnAnOpenTrickClearsEverySeatsPlays)
{
    Deal(Cards(kA, 2));
    CCardGroupView* played = MakeCard<CCardGroupView>();
    played->ownerChair = kOpponent;
    played->state = kCardOnTable;
    played->cardId = Card(k9);
    // The opponent's card goes into the next free slot after Deal, beside the hand instead of over
    // it.
    view->cardSprites[next++] = played;
    OpenTrick();
    view->OnTurnStarted();
    // The card belongs to another seat, which shows that an open trick clears more than the
    // player's own plays.
    EXPECT_EQ(played->state, kCardCleared);
    EXPECT_GT(view->layouts, 0);
}

// What decides is the number of cards. One card can never answer a pair, not even the big joker,
// so the view passes by itself. When the hand has enough cards but none that beat the trick, as
// with a 9 against a single ace, the view just shows the hint and leaves the pass to the player.
TEST_F(AutoPlayTest, TurnStartWithoutABeatingHandHintsThePassOrPassesALoneCardAfterASecond)
{
    struct Case {
        const char* what;
        std::vector<int> hand;
        CardCombination trick;
        bool wantPassHint;
        int wantPasses;  // after a second
    };
    const Case cases[] = {
        {"two cards against a pair of aces", Cards(k9, 2), Combo(kGamePair, 13, 2), true, 0},
        {"one card against a single ace", {Card(k9)}, Combo(kGameSingle, 13, 1), true, 0},
        {"one card against a pair: passes", {Card(k9)}, Combo(kGamePair, 13, 2), false, 1},
        {"a lone big joker against a pair: passes", {Card(kBig)}, Combo(kGamePair, 13, 2), false, 1},
        {"a beating pair", Cards(k9, 2), Combo(kGamePair, 5, 2), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passes are counted from what was sent, so those of the case before have to go first.
        app.channel.sent.clear();
        view->passHint->Hide();
        Deal(c.hand);
        SetTrick(kOpponent, c.trick);
        view->OnTurnStarted();
        EXPECT_EQ(view->passHint->IsShown() != 0, c.wantPassHint);
        // The two steps close in on the one-second delay: no pass after 900 ms, and the expected
        // number after 1100 ms.
        RunFor(900);
        EXPECT_EQ(Passes(), 0);
        RunFor(200);
        EXPECT_EQ(Passes(), c.wantPasses);
    }
}

// ---- choices -------------------------------------------------------------------------------

TEST_F(AutoPlayTest, AutoLeadTakesTheLowestSingleOrPairThenALoneJokerThenTheLowestValue)
{
    struct Case {
        const char* what;
        std::vector<int> hand;
        std::vector<int> want;
    };
    // Values held once or twice compete together and the lowest wins: with three 3s, two 8s and an
    // ace, the 3s are out and the 8s come before the ace. Without such a value a lone joker goes.
    // With four 7s, three 6s and two jokers neither rule applies, so the lowest value goes whole,
    // the three 6s.
    const Case cases[] = {
        {"lowest single", Join({Cards(k5, 3), {Card(k3)}, Cards(k4, 2)}), {Card(k3)}},
        {"lowest pair under three 3s", Join({Cards(k3, 3), Cards(k8, 2), {Card(kA)}}), Cards(k8, 2)},
        {"the 2 weighs above the ace", Join({{Card(k2)}, Cards(kA, 3)}), {Card(k2)}},
        {"a lone small joker", Join({Cards(k6, 3), {Card(kSmall)}}), {Card(kSmall)}},
        {"a lone big joker", Join({Cards(k6, 3), {Card(kBig)}}), {Card(kBig)}},
        {"two jokers: the lowest value held", Join({Cards(k7, 4), Cards(k6, 3), {Card(kSmall), Card(kBig)}}),
         Cards(k6, 3)},
        {"only jokers: all of them", Join({Cards(kSmall, 2), {Card(kBig)}}),
         Join({Cards(kSmall, 2), {Card(kBig)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Deal(c.hand);
        view->ClearSelection();
        view->ChooseAutoLead();
        EXPECT_EQ(Selected(), Sorted(c.want));
    }
}

TEST_F(AutoPlayTest, AutoFollowPrefersWholeValuesElseTheWeakestBeating)
{
    struct Case {
        const char* what;
        std::vector<int> hand;
        CardCombination trick;
        std::vector<int> want;
    };
    // Against the low single, the lone 8 goes although a 6 would do, because the 6 would break a
    // pair. In the next case either value breaks a pair, so the weaker 6 is taken.
    const Case cases[] = {
        {"the lone 8 before a 6 of a pair",
         Join({Cards(k6, 2), {Card(k8)}}),
         Combo(kGameSingle, 2, 1),
         {Card(k8)}},
        {"every single breaks a pair: the weakest",
         Join({Cards(k6, 2), Cards(k8, 2)}),
         Combo(kGameSingle, 2, 1),
         {Cards(k6, 2)[0]}},
        {"nothing beats", Cards(k6, 2), Combo(kGameSingle, 22, 1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Deal(c.hand);
        SetTrick(kOpponent, c.trick);
        view->ChooseAutoFollow();
        const std::vector<int> got = Selected();
        // The two cards of a pair serve equally well, so their values are compared and not their
        // ids. If the number of cards differs, the exact comparison below still fails the case.
        if (c.want.size() == 1 && got.size() == 1)
            EXPECT_EQ(CallCardValue(got[0]), CallCardValue(c.want[0]));  // either card of the value
        else
            EXPECT_EQ(got, Sorted(c.want));
    }
}

// ---- playing for the player ----------------------------------------------------------------

TEST_F(AutoPlayTest, PlayingForThePlayerLeadsFollowsOrPasses)
{
    struct Case {
        const char* what;
        std::vector<int> hand;
        int trickSeat;  // -1: open
        CardCombination trick;
        int autoPlay;
        std::vector<int> wantThrown;  // empty: no throw
        int wantPasses;
    };
    // The pairs 6, 7 and 8 make one combination and leave in a single throw. Three jacks and three
    // queens make a double bomb, yet the lead throws just the jacks.
    const std::vector<int> pairRun = Join({Cards(k6, 2), Cards(k7, 2), Cards(k8, 2)});
    const std::vector<int> twoGroups = Join({Cards(kJ, 3), Cards(kQ, 3)});
    // An open trick is led even with automatic play off, since the leader has to throw. On a trick
    // with it off, the view passes although the 9s would win. With it on, a partner's trick is
    // left alone unless the throw would empty the hand.
    const Case cases[] = {
        {"lead: one combination goes out whole", pairRun, -1, EmptyCombination(), 0, pairRun, 0},
        {"lead: a double bomb goes in parts", twoGroups, -1, EmptyCombination(), 0, Cards(kJ, 3), 0},
        {"lead: no combination, the lowest single",
         Join({Cards(k9, 2), {Card(k4)}}),
         -1,
         EmptyCombination(),
         0,
         {Card(k4)},
         0},
        {"trick, automatic play off: pass", Cards(k9, 2), kOpponent, Combo(kGamePair, 5, 2), 0, {}, 1},
        {"opponent's trick: follow", Join({Cards(k9, 2), {Card(k4)}}), kOpponent, Combo(kGamePair, 5, 2), 1,
         Cards(k9, 2), 0},
        {"partner's trick: pass",
         Join({Cards(k9, 2), {Card(k4)}}),
         kPartner,
         Combo(kGamePair, 5, 2),
         1,
         {},
         1},
        {"partner's trick, the last cards: throw", Cards(k9, 2), kPartner, Combo(kGamePair, 5, 2), 1,
         Cards(k9, 2), 0},
        {"nothing beats: pass", Cards(k4, 2), kOpponent, Combo(kGamePair, 5, 2), 1, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.channel.sent.clear();
        view->thrown.clear();
        // AutoPlayOwnSeat counts its plays and turns automatic play on at the second. Starting
        // from -10 in each case leaves that far away, so the case's own autoPlay value stays in
        // force.
        view->timeOutCount = -10;  // no switch in this test
        Deal(c.hand);
        if (c.trickSeat < 0)
            OpenTrick();
        else
            SetTrick(c.trickSeat, c.trick);
        OwnTurn();
        view->SetAutoPlay(c.autoPlay);
        view->AutoPlayOwnSeat();
        if (c.wantThrown.empty())
            EXPECT_TRUE(view->thrown.empty());
        else
            EXPECT_EQ(view->thrown, std::vector<std::vector<int>>{Sorted(c.wantThrown)});
        EXPECT_EQ(Passes(), c.wantPasses);
    }
}

// Each case breaks one of the conditions and keeps the others. A refused call must also leave
// timeOutCount at 0, or it would bring the switch to automatic play closer.
TEST_F(AutoPlayTest, PlayingForThePlayerNeedsTheOwnTurnAndTheThrowButton)
{
    struct Case {
        const char* what;
        int currentSeat;
        int onlooker;
        bool throwShown;
    };
    const Case cases[] = {
        {"another seat's turn", kOpponent, 0, true},
        {"an onlooker", kOwn, 1, true},
        {"the throw button hidden", kOwn, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Deal(Cards(k9, 2));
        SetTrick(kOpponent, Combo(kGamePair, 5, 2));
        // OwnTurn makes the turn valid first; the lines after it then spoil what the case is
        // about.
        OwnTurn();
        Store()->SetCurrentSeat(c.currentSeat);
        app.StartFields().lookOn = c.onlooker;
        if (!c.throwShown)
            view->throwButton->Hide();
        view->AutoPlayOwnSeat();
        EXPECT_TRUE(view->thrown.empty());
        EXPECT_EQ(Passes(), 0);
        EXPECT_EQ(view->timeOutCount, 0);
    }
    app.StartFields().lookOn = 0;
}

// The count reaches 2 in the second call and turns automatic play on, but that call throws nothing
// yet: the list of throws at the end holds one entry, made by the third call. The 9s go there
// before the jacks because they are the weaker of two whole pairs that beat the 5s.
TEST_F(AutoPlayTest, SecondPlayMadeForThePlayerSwitchesAutomaticPlayOn)
{
    Deal(Join({Cards(k9, 2), Cards(kJ, 2), {Card(k4)}}));
    SetTrick(kOpponent, Combo(kGamePair, 5, 2));
    OwnTurn();
    view->AutoPlayOwnSeat();  // a pass: automatic play is off
    EXPECT_EQ(view->timeOutCount, 1);
    EXPECT_EQ(view->GetAutoPlay(), 0);
    EXPECT_EQ(Passes(), 1);

    OwnTurn();
    view->AutoPlayOwnSeat();
    EXPECT_EQ(view->timeOutCount, 2);
    EXPECT_EQ(view->GetAutoPlay(), 1);
    EXPECT_EQ(boards[0].marks, std::vector<int>{1});

    // From now on it follows by itself.
    OwnTurn();
    view->AutoPlayOwnSeat();
    EXPECT_EQ(view->thrown, std::vector<std::vector<int>>{Sorted(Cards(k9, 2))});
}

// ---- clock and pace ------------------------------------------------------------------------

TEST_F(AutoPlayTest, ClockAtZeroPlaysOnceAndTellsTheServerOnTicksThreeThirteenTwentyThree)
{
    Deal(Cards(k9, 2));
    SetTrick(kOpponent, Combo(kGamePair, 13, 2));
    OwnTurn();
    view->clock->SetValue(2);
    view->clock->Show();
    std::vector<int> messageTicks;
    for (int tick = 1; tick <= 26; ++tick) {
        // Comparing the number of messages before and after a tick shows which ticks sent one, and
        // not just how many were sent.
        const size_t before = app.channel.GameMessages().size();
        Tick();
        if (app.channel.GameMessages().size() > before)
            messageTicks.push_back(tick);
        OwnTurn();  // the pass hid the buttons; a second play must still not come
    }
    EXPECT_EQ(view->clock->GetValue(), 0);
    // The trick is a pair of aces and automatic play is off, so the play made here is a pass.
    EXPECT_EQ(Passes(), 1);  // ticks 1 and 2 count down, the third (the first at 0) plays
    // Zero ticks 3, 13, 23 are the clock's 5th, 15th and 25th.
    EXPECT_EQ(messageTicks, (std::vector<int>{5, 15, 25}));
    for (int32_t id : app.channel.GameMessages())
        EXPECT_EQ(id, CTableView::kMsgClockAtZero);

    // A new count from a shown value starts the zero ticks over.
    view->clock->SetValue(1);
    // From 1, the first tick brings the clock to 0 and the second is the first at 0, which plays
    // again. The once-only rule holds for one count, not for the whole game.
    Tick();
    Tick();
    EXPECT_EQ(Passes(), 2);
}

TEST_F(AutoPlayTest, ClockTicksNothingWhileHiddenAndAnOnlookerNeverTellsTheServer)
{
    Deal(Cards(k9, 2));
    SetTrick(kOpponent, Combo(kGamePair, 13, 2));
    OwnTurn();
    view->clock->SetValue(3);
    view->clock->Hide();
    Tick();
    // A hidden clock keeps its 3, so it cannot run down to a play unseen.
    EXPECT_EQ(view->clock->GetValue(), 3);

    app.StartFields().lookOn = 1;
    view->clock->SetValue(0);
    view->clock->Show();
    // Five ticks at zero go past the first, where a player's turn would be played, and the third,
    // where the server would be told. The empty channel therefore covers both.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_TRUE(app.channel.sent.empty());
    app.StartFields().lookOn = 0;
}

TEST_F(AutoPlayTest, AutomaticPlayPlaysOnTheSecondTickOfTheOwnTurn)
{
    Deal(Join({Cards(k9, 2), {Card(k4)}}));
    SetTrick(kOpponent, Combo(kGamePair, 5, 2));
    OwnTurn();
    view->clock->SetValue(15);
    view->clock->Show();
    // Automatic play is switched on before the first tick, so the two ticks of its pace are
    // counted from here.
    view->ToggleAutoPlay();
    ASSERT_EQ(view->GetAutoPlay(), 1);
    Tick();
    EXPECT_TRUE(view->thrown.empty());
    Tick();
    EXPECT_EQ(view->thrown, std::vector<std::vector<int>>{Sorted(Cards(k9, 2))});
    // Two ticks take the clock from 15 to 13, so the throw came from the pace of automatic play
    // and not from the clock running out.
    EXPECT_EQ(view->clock->GetValue(), 13);

    // Another seat's turn: the pace does not run.
    view->thrown.clear();
    Store()->SetCurrentSeat(kOpponent);
    // Four ticks are twice the pace, enough for a throw if the view did not look at whose turn it
    // is.
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_TRUE(view->thrown.empty());
}

// ---- switching -----------------------------------------------------------------------------

TEST_F(AutoPlayTest, AutomaticPlaySwitchesLocallyAndMarksTheSeatsBoard)
{
    view->ToggleAutoPlay();
    EXPECT_EQ(view->GetAutoPlay(), 1);
    view->ToggleAutoPlay();
    EXPECT_EQ(view->GetAutoPlay(), 0);
    // The own seat's board gets a mark at each switch, 1 for on and 0 for off, in order.
    EXPECT_EQ(boards[0].marks, (std::vector<int>{1, 0}));
    EXPECT_TRUE(app.channel.sent.empty());  // nothing goes to the server

    // Another seat's switch shows only on its board; an onlooker's own flag never changes.
    view->OnAutoPlayStarted(kPartner);
    EXPECT_EQ(boards[2].marks, std::vector<int>{1});
    // The partner's switch must not reach the player's own flag, or the view would start to play
    // this hand as well.
    EXPECT_EQ(view->GetAutoPlay(), 0);
    app.StartFields().lookOn = 1;
    // An onlooker sees the seat's mark change but has no hand to play, so the flag stays 0 while
    // the board gets its third mark.
    view->OnAutoPlayStarted(kOwn);
    EXPECT_EQ(view->GetAutoPlay(), 0);
    EXPECT_EQ(boards[0].marks, (std::vector<int>{1, 0, 1}));
    // A seat outside 0..3 has to be ignored; the call just has to return without reaching for a
    // board.
    view->OnAutoPlayStopped(9);  // no such seat
    app.StartFields().lookOn = 0;
}

}  // namespace
