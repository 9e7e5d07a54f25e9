// The real game table at the seams between the parts of a round, through the application's own
// notification handler and the table's own event routing: a table snapshot that arrives while
// the cards are still being dealt; the own turn's clock running out until the table plays by
// itself, also when the server refuses the play; a snapshot that gives the own seat every card;
// the hint button then the throw button; a trick of throw and pass notifications.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "game/CardSprite.h"
#include "rules/GameLogic.h"
#include "rules/GameTableRecords.h"
#include "tests/game/TableViewFixture.h"

namespace {

constexpr int32_t kNoteSnapshot = 211160;

class DealView : public CTableView {
public:
    void OnPlayStart() override { ++playStarts; }
    int playStarts = 0;
};

class TableViewRoundEdgesTest : public tabletest::BasicTableViewFixture<DealView> {
public:
    // The deal of a new game: the own 41 ids, dealt from chair 1.
    void PrepareDeal()
    {
        TableSnapshot& s = *app.Store().GetSnapshot();
        s.head.dealFirstSeat = 1;
        s.head.newRound = 0;
        for (int i = 0; i < kRecordHandCards; ++i)
            s.head.handIds[i] = 2 * i + 1;
    }
    // A game in play: ten cards in each hand (the own ids known), the rest never dealt.
    static TableSnapshot Running()
    {
        TableSnapshot s;
        std::memset(&s, 0, sizeof s);
        InitTableStatus(s);
        s.head.state = 0x101;
        s.head.currentSeat = 2;
        s.head.throwSeconds = 15;
        for (int i = 0; i < kRecordCards; ++i)
            s.cards[i] = CardEntry{-1, 0, 0, 0, kCardNotDealt, -1, i, 0};
        for (int i = 0; i < 40; ++i) {
            const int holder = i % 4;
            s.cards[i] = CardEntry{holder == 0 ? 120 + i : -1, 0, 0, 0, kCardInHand, holder, i / 4, 10};
        }
        return s;
    }
    CCardGroupView* Card(int k) { return view->cardSprites[k]; }
};

TEST_F(TableViewRoundEdgesTest, SnapshotDuringTheDealWinsOverTheRestOfTheDeal)
{
    const struct Case {
        const char* what;
        uint32_t snapshotAt;  // ms after the deal started; 0: none comes
    } cases[] = {
        {"no snapshot: the deal ends and play starts once", 0},
        {"a snapshot in the middle of the deal", 500},
        {"a snapshot between the last card and the start of play", 20 * 162 + 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->playStarts = 0;
        view->ResetRound();
        PrepareDeal();
        view->OnDealStart();
        if (c.snapshotAt == 0) {
            RunFor(20 * 162 + 1500);
            EXPECT_FALSE(view->dealing);
            EXPECT_EQ(view->dealCounter, 162);
            EXPECT_EQ(view->playStarts, 1);
            EXPECT_EQ(Card(161)->ownerChair, 0);  // from chair 1 down the chairs: the 162nd is chair 0's
            continue;
        }
        RunFor(c.snapshotAt);
        ASSERT_GT(view->dealCounter, 0);
        const TableSnapshot s = Running();
        ASSERT_TRUE(app.Handler().Deliver(kNoteSnapshot, reinterpret_cast<const uint8_t*>(&s), sizeof s));
        RunFor(20 * 162 + 1500);

        EXPECT_FALSE(view->dealing);
        EXPECT_EQ(view->playStarts, 0);
        for (int i = 0; i < 162; ++i) {
            SCOPED_TRACE(i);
            const CardEntry& e = s.cards[i];
            if (e.holder < 0) {
                ASSERT_EQ(Card(i)->ownerChair, -1);
                ASSERT_NE(Card(i)->state, kCardInHand);
                continue;
            }
            ASSERT_EQ(Card(i)->ownerChair, e.holder);
            ASSERT_EQ(Card(i)->state, kCardInHand);
            ASSERT_EQ(Card(i)->cardId, e.id);
        }
    }
}

// ---- the own turn's clock on the real table ------------------------------------------------------

// The id of a card: value 1 (the 2) .. 13, suit 0..3.
int Id(int value, int suit = 0)
{
    return suit * 13 + value - 1;
}

class TableViewClockTest : public tabletest::TableViewFixture {
public:
    // The own turn (chair 0) with this hand against the trick of `seat` (-1: an open table).
    void OwnTurn(const std::vector<int>& hand, int seat, const std::vector<int>& trick, int seconds)
    {
        for (int k = 0; k < CTableView::kCardCount; ++k)
            static_cast<CCardSprite*>(view->cardSprites[k])->Reset();
        SetHand(0, hand);
        TableSnapshot& s = *app.Store().GetSnapshot();
        s.head.throwSeconds = seconds;
        s.tableSeat = seat;
        ClearCombination(s.tableCombination);
        if (!trick.empty()) {
            CombinationList list;
            ASSERT_TRUE(GetGameLogic().FindCombinations(seat, trick.data(), int(trick.size()), list,
                                                        EmptyCombination(), kGameAllTypes));
            GetGameLogic().PickStrongestCandidate(list);
            s.tableCombination = list.records[0];
        }
        app.Store().SetCurrentSeat(0);
        view->StartSeatClock(0, seconds);
        view->OnTurnStarted();
        Channel().sent.clear();
    }
    // The cards of the throws sent, each sorted.
    std::vector<std::vector<int>> Throws()
    {
        std::vector<std::vector<int>> out;
        for (const tabletest::SentRequest& r : Requests()) {
            if (r.id != kReqThrowCards || r.body.size() < 64)
                continue;
            std::vector<int> ids;
            for (int i = 0; i < gametest::Word(r.body, 60) && 64 + 4 * size_t(i) + 4 <= r.body.size(); ++i)
                ids.push_back(gametest::Word(r.body, 64 + 4 * size_t(i)));
            std::sort(ids.begin(), ids.end());
            out.push_back(ids);
        }
        return out;
    }
    int Passes()
    {
        int n = 0;
        for (const tabletest::SentRequest& r : Requests())
            n += r.id == kReqPass;
        return n;
    }
};

TEST_F(TableViewClockTest, ExpiredTurnsArePlayedOnceEachAndTheSecondSwitchesAutomaticPlayOn)
{
    ASSERT_GT(loaded, 0);
    view->ResetRound();
    view->StartTurnTimer();  // once a game: it starts with automatic play off
    const std::vector<int> hand = {Id(3), Id(9, 0), Id(9, 1), Id(12)};
    const struct Case {
        const char* what;
        int seat;  // of the trick
        std::vector<int> trick;
        std::vector<std::vector<int>> throws;
        int passes;
        int autoPlayAfter;
    } cases[] = {
        {"open table: the lowest single", -1, {}, {{Id(3)}}, 0, 0},
        {"an opponent's single, automatic play off: a pass", 1, {Id(10, 2)}, {}, 1, 1},
        {"automatic play on: a single that beats, before the clock runs out",
         3,
         {Id(10, 2)},
         {{Id(12)}},
         0,
         1},
        {"automatic play on, the partner's trick: a pass", 2, {Id(10, 2)}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool byItself = view->GetAutoPlay() != 0;
        OwnTurn(hand, c.seat, c.trick, byItself ? 15 : 2);
        ASSERT_TRUE(view->throwButton->IsShown());
        ASSERT_TRUE(view->clock->IsShown());
        if (byItself) {
            RunFor(2500);  // the automatic play's pace, well before the clock runs out
            EXPECT_GT(view->clock->GetValue(), 10);
        } else {
            RunFor(20000);  // 2 s to zero, then zero ticks
        }
        EXPECT_EQ(Throws(), c.throws);
        EXPECT_EQ(Passes(), c.passes);
        EXPECT_FALSE(view->throwButton->IsShown()) << "the play was accepted";
        EXPECT_EQ(view->GetAutoPlay(), c.autoPlayAfter);
    }
}

// ---- a snapshot that gives the own seat more cards than a hand holds -------------------------------

TEST_F(TableViewClockTest, SnapshotGivingTheOwnSeatEveryCardKeepsEachRequestWithinItsRecord)
{
    ASSERT_GT(loaded, 0);
    const struct Case {
        const char* what;
        int trickSeat;
    } cases[] = {
        {"an open table", -1},
        {"an opponent's single on the table", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableSnapshot s;
        std::memset(&s, 0, sizeof s);
        InitTableStatus(s);
        s.head.state = 0x101;
        s.head.currentSeat = 0;
        s.head.throwSeconds = 1;
        for (int i = 0; i < kRecordCards; ++i)
            s.cards[i] = CardEntry{i, 0, 0, 0, kCardInHand, 0, i, kRecordCards};
        s.tableSeat = c.trickSeat;
        if (c.trickSeat >= 0) {
            CombinationList list;
            const int32_t three[] = {Id(2, 1)};
            ASSERT_TRUE(GetGameLogic().FindCombinations(c.trickSeat, three, 1, list, EmptyCombination(),
                                                        kGameAllTypes));
            s.tableCombination = list.records[0];
        }
        ASSERT_TRUE(app.Handler().Deliver(kNoteSnapshot, reinterpret_cast<const uint8_t*>(&s), sizeof s));
        Channel().sent.clear();
        app.Store().SetCurrentSeat(0);
        view->OnTurnStarted();

        // Every way the player or the table can pick and send cards.
        Send(80000128);  // hint
        Send(80000134);  // singles: every card
        Send(80000126);  // throw
        Send(80000159);  // arrange the selection
        Send(80000160);  // and restore
        int ids[CCardTableView::kMaxHand + 8];
        EXPECT_LE(view->GetOwnCards(ids, CCardTableView::kMaxHand + 8), CCardTableView::kMaxHand);
        EXPECT_LE(view->GetSelectedCards(ids, CCardTableView::kMaxHand + 8), CCardTableView::kMaxHand);
        view->StartSeatClock(0, 1);
        RunFor(4000);  // the clock runs out: the table plays for the player
        EXPECT_GE(Throws().size() + size_t(Passes()), 1u) << "the turn was played";
        for (const tabletest::SentRequest& r : Requests()) {
            if (r.id != kReqThrowCards)
                continue;
            ASSERT_GE(r.body.size(), 64u);
            const int n = gametest::Word(r.body, 60);
            EXPECT_GE(n, 1);
            EXPECT_LE(n, CCardTableView::kMaxHand);
            EXPECT_EQ(r.body.size(), 64u + 4u * size_t(n));
        }
    }
}

// ---- the hint button, then the throw button, on the real table -------------------------------------

TEST_F(TableViewClockTest, HintedCardsAreThrownByTheThrowButton)
{
    ASSERT_GT(loaded, 0);
    view->ResetRound();
    view->StartTurnTimer();
    const struct Case {
        const char* what;
        std::vector<int> hand;
        std::vector<int> trick;  // chair 1's
        std::vector<int> thrown;
        int passes;
    } cases[] = {
        {"a pair over a pair, the whole value",
         {Id(3), Id(9, 0), Id(9, 1), Id(12, 0), Id(12, 1), Id(12, 2)},
         {Id(5, 0), Id(5, 1)},
         {Id(9, 0), Id(9, 1)},
         0},
        {"a single over a single", {Id(3), Id(7), Id(9, 0), Id(9, 1)}, {Id(5, 2)}, {Id(7)}, 0},
        {"nothing beats: the hint passes", {Id(3), Id(4)}, {Id(12, 3)}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnTurn(c.hand, 1, c.trick, 15);
        Send(80000128);  // hint
        if (c.thrown.empty()) {
            EXPECT_TRUE(Throws().empty());
            EXPECT_EQ(Passes(), c.passes);
            continue;
        }
        EXPECT_TRUE(view->throwButton->IsEnabled()) << "the hinted cards beat the trick";
        Send(80000126);  // throw
        std::vector<int> want = c.thrown;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Throws(), std::vector<std::vector<int>>{want});
        EXPECT_EQ(Passes(), c.passes);
        EXPECT_FALSE(view->throwButton->IsShown());
    }
}

// ---- a trick through the notifications, on the real table ------------------------------------------

TEST_F(TableViewClockTest, TrickOfNotificationsEndsWithTheOwnTurnOnAnOpenTable)
{
    ASSERT_GT(loaded, 0);
    view->ResetRound();
    view->StartTurnTimer();
    app.Store().SetStateWord(0x101);
    app.Store().GetSnapshot()->head.throwSeconds = 15;
    SetHand(0, {Id(3), Id(7), Id(9)});
    SetHand(1, {-1, -1, -1});
    SetHand(2, {-1, -1, -1});
    SetHand(3, {-1, -1, -1});
    app.Store().SetCurrentSeat(0);

    // The own single 8, then chair 3, 2 and 1 pass down the chairs; the last pass gives the
    // trick back to the own seat.
    std::vector<uint8_t> thrown(64 + 4, 0);
    gametest::PutWord(thrown, 12, 0);
    gametest::PutWord(thrown, 20, 3);
    gametest::PutWord(thrown, 28, 15);
    gametest::PutWord(thrown, 48, int32_t(kGameSingle));
    gametest::PutWord(thrown, 56, 7);
    gametest::PutWord(thrown, 60, 1);
    gametest::PutWord(thrown, 64, Id(7));
    app.Handler().DispatchNotification(221170, thrown.data(), int(thrown.size()));
    EXPECT_EQ(view->CountSprites(0, kCardOnTable), 1);
    EXPECT_EQ(view->CountSprites(0, kCardInHand), 2);
    EXPECT_EQ(app.Store().GetCurrentSeat(), 3);
    EXPECT_FALSE(view->throwButton->IsShown()) << "not the own turn";

    const struct Pass {
        int seat, next, trickOver, taker;
    } passes[] = {{3, 2, 0, 0}, {2, 1, 0, 0}, {1, 0, 1, 0}};
    for (const Pass& p : passes) {
        std::vector<uint8_t> body(36, 0);
        gametest::PutWord(body, 8, p.seat);
        gametest::PutWord(body, 16, p.next);
        gametest::PutWord(body, 20, p.trickOver);
        gametest::PutWord(body, 24, p.taker);
        gametest::PutWord(body, 32, 15);
        app.Handler().DispatchNotification(223100, body.data(), int(body.size()));
    }
    EXPECT_EQ(app.Store().GetCurrentSeat(), 0);
    EXPECT_EQ(view->CountSprites(-1, kCardOnTable), 0) << "the trick is over: every seat's plays go";
    EXPECT_TRUE(view->throwButton->IsShown());
    EXPECT_FALSE(view->passButton->IsShown()) << "an open table cannot be passed";
    EXPECT_TRUE(view->clock->IsShown());
    EXPECT_EQ(view->clock->GetValue(), 15);

    // The own lead goes out as chosen.
    Send(80000134);  // singles: the three, the nine
    EXPECT_FALSE(view->throwButton->IsEnabled()) << "two singles are no combination";
    Send(80000134);  // off again
    static_cast<CCardSprite*>(view->cardSprites[0])->selected = 1;
    view->UpdateThrowButton();
    ASSERT_TRUE(view->throwButton->IsEnabled());
    Send(80000126);
    EXPECT_EQ(Throws(), (std::vector<std::vector<int>>{{Id(3)}}));
}

// ---- a play made for the player and refused -------------------------------------------------------

TEST_F(TableViewClockTest, RefusedPlayAtZeroGivesTheTurnBackAndIsNotMadeAgain)
{
    ASSERT_GT(loaded, 0);
    view->ResetRound();
    view->StartTurnTimer();
    Channel().answer = 10100;
    OwnTurn({Id(3), Id(9, 0), Id(9, 1)}, -1, {}, 1);
    RunFor(2500);  // a tick to zero, then the first zero tick plays
    EXPECT_EQ(Throws(), (std::vector<std::vector<int>>{{Id(3)}}));
    EXPECT_TRUE(view->throwButton->IsShown()) << "refused: the own turn again";
    RunFor(20000);  // the clock stays at zero: the server plays for the seat, the client does not
    EXPECT_EQ(Throws().size(), 1u);
    EXPECT_EQ(Passes(), 0);
}

}  // namespace
