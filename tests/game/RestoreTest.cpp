// A client entering a running table: the table snapshot (211160) rebuilds the cards, the boards'
// offline marks, bombs, points and places, says the player is back, shows faces as the seat and
// the room allow, and leaves hostile card entries in the stack. Also the reset before a game and
// the end of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "frame/core/FrameRecords.h"
#include "tests/game/TableEdgeFixture.h"

namespace {

// Each test starts from the record built by Running(), changes the fields it is about, and
// delivers it through Enter() as the server's message, so differences in the outcome come from
// those fields. The results are read back from the card sprites, the boards, the view's recorded
// clock calls and the score history kept by the app. Later tests call the view's reset, end,
// refresh and leave steps directly, mostly after an entry has filled the state they must clear.
constexpr int32_t kNoteSnapshot = 211160;
constexpr int kOwn = edgetest::TableEdgeFixture::kOwnChair;

class RestoreTest : public edgetest::TableEdgeFixture {
public:
    // A game in play: ten cards in each hand (the own ids known, the others -1), chair 2's
    // last throw of two cards on the table, chair 2 finished first; chair 0 dropped (0x20),
    // chair 3 away (0x8), and the own chair marked too (never shown for oneself).
    TableSnapshot Running()
    {
        // The memset has to come first, since it would wipe whatever InitTableStatus sets. The
        // fields assigned after it are the ones the tests read back.
        TableSnapshot s;
        std::memset(&s, 0, sizeof s);
        InitTableStatus(s);
        s.head.state = 0x101;
        // Chair 3 is to play with 4 of its 15 seconds used, so the restored clock must show 15 - 4
        // = 11.
        s.head.currentSeat = 3;
        s.head.throwSeconds = 15;
        s.head.turnElapsed = 4;
        // The fourth game is in progress, so three games are finished, and a history count of 3 is
        // expected after entry.
        s.head.roundNumber = 4;
        // Every entry is first written as held by nobody with an unknown id, because a zeroed one
        // would name chair 0 as its holder. The loops and lines below then overwrite entries 0 to
        // 41.
        for (int i = 0; i < kRecordCards; ++i)
            s.cards[i] = CardEntry{-1, 0, 0, 0, kCardNotDealt, -1, i, 0};
        // Cards go round the chairs: entry 6 belongs to chair 6 % 4 = 2, at place 6 / 4 = 1 in a
        // row of 10. The last two values of an entry are that order index and the row length.
        for (int i = 0; i < 40; ++i) {
            const int holder = i % 4;
            s.cards[i] = CardEntry{holder == kOwn ? i : -1, 0, 0, 0, kCardInHand, holder, i / 4, 10};
        }
        s.cards[40] = CardEntry{77, 0, 0, 0, kCardOnTable, 2, 0, 2};
        s.cards[41] = CardEntry{78, 0, 0, 0, kCardOnTable, 2, 1, 2};
        s.place[2] = 1;
        s.seatStatus[0] = 0x20;
        s.seatStatus[3] = 0x8;
        s.seatStatus[kOwn] = 0x20;
        s.seats[2].word5 = 2;
        s.seats[0].captured = 35;
        // Each value encodes its chair and game, so a swapped index shows: chair 3, game 2 gives
        // 302.
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                s.history[c][k] = 100 * c + k;
        for (int c = 0; c < 4; ++c)
            s.historyTotals[c] = 1000 + c;
        return s;
    }
    // ASSERT_TRUE leaves only this helper when it fails; the calling test carries on and reports
    // its own failures too.
    void Enter(const TableSnapshot& s) { ASSERT_TRUE(Deliver(kNoteSnapshot, &s, sizeof s)); }
    // The boards are stored by view position, not by chair, so a chair number must go through
    // GetViewIndex first.
    edgetest::EdgeBoard* BoardOf(int chair) { return boards[view->GetViewIndex(chair)]; }
    CCardGroupView* Card(int i) { return view->cardSprites[i]; }
};

TEST_F(RestoreTest, SeatedPlayerReentersTheRunningTable)
{
    Enter(Running());

    EXPECT_EQ(app.channel.CountGameMessages(kGmStillHere), 1);
    // Covers the 40 cards in the hands and the two on the table. A face is up exactly where the
    // record gives an id, so the other players' hands stay covered.
    for (int i = 0; i < 42; ++i) {
        SCOPED_TRACE(i);
        const CardEntry& e = Snapshot().cards[i];
        EXPECT_EQ(Card(i)->ownerChair, e.holder);
        EXPECT_EQ(Card(i)->viewPosition, view->GetViewIndex(e.holder));
        EXPECT_EQ(Card(i)->state, e.state);
        EXPECT_EQ(Card(i)->cardId, e.id);
        EXPECT_EQ(Card(i)->revealed, e.id != -1 ? 1 : 0);
    }
    // Entry 100 was sent as kCardNotDealt, and its sprite must end as kCardInStack with no owner.
    EXPECT_EQ(Card(100)->ownerChair, -1);
    EXPECT_EQ(Card(100)->state, kCardInStack);

    EXPECT_TRUE(BoardOf(0)->IsOffline());
    EXPECT_TRUE(BoardOf(3)->IsOffline());
    EXPECT_FALSE(BoardOf(kOwn)->IsOffline());
    EXPECT_FALSE(BoardOf(2)->IsOffline());
    ASSERT_NE(BoardOf(2)->GetPlacePicture(), nullptr);
    EXPECT_TRUE(BoardOf(2)->GetPlacePicture()->IsShown());
    // A board without a place may have no picture at all or a hidden one; both are accepted.
    EXPECT_TRUE(BoardOf(0)->GetPlacePicture() == nullptr || !BoardOf(0)->GetPlacePicture()->IsShown());
    EXPECT_TRUE(BoardOf(2)->GetBombCount()->IsShown());
    EXPECT_FALSE(BoardOf(1)->GetBombCount()->IsShown());

    EXPECT_EQ(view->actionButtons, std::vector<int>{1});
    EXPECT_EQ(view->turnStarts, 1);
    EXPECT_EQ(view->seatClocks, (std::vector<std::pair<int, int>>{{3, 11}}));
    EXPECT_NE(view->GetClockRepeat(), 0u);
    EXPECT_NE(view->watchdogAction, 0u);
    EXPECT_GE(view->dealStops, 1);

    const RoundScores& scores = app.GetRoundScores();
    // Round number 4 less the game being played leaves 3 entries.
    EXPECT_EQ(scores.count, 3);
    EXPECT_EQ(scores.ring[3][2], 302);
    EXPECT_EQ(scores.totals[1], 1001);

    // The server tells the others the dropped seat is back: its mark goes with a chat line.
    const int32_t back = 3;
    view->OnSeatGameMessage(kGmPlayerBack, reinterpret_cast<const uint8_t*>(&back), 4);
    EXPECT_EQ(CountChat("北家北家重新回到了游戏!"), 1);
    EXPECT_FALSE(BoardOf(3)->IsOffline());
    EXPECT_TRUE(BoardOf(0)->IsOffline());
}

TEST_F(RestoreTest, OnlookerSeesFacesOnlyInARandomSeatRoom)
{
    const struct {
        const char* name;
        bool randomSeats;
        int revealed;
    } cases[] = {
        {"a normal room", false, 0},
        {"a random-seat room", true, 1},
    };
    app.StartFields().lookOn = 1;
    // The boards keep their own onlooker flag besides the start field, so both are set before the
    // snapshot arrives.
    for (int v = 0; v < 4; ++v)
        boards[v]->onlooker = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same view is entered twice, so the sent messages are cleared to make the count below
        // cover this entry alone.
        app.channel.sent.clear();
        if (c.randomSeats)
            app.RoomRecord().roomOptions |= kRoomOptionRandomSeats;
        else
            app.RoomRecord().roomOptions &= ~kRoomOptionRandomSeats;
        Enter(Running());
        // Two cards of the watched hand and the two on the table, all with known ids: in a normal
        // room even the table cards stay covered. Card 0 has id -1 and can't be shown in either
        // room.
        for (int i : {kOwn, kOwn + 4, 40, 41})
            EXPECT_EQ(Card(i)->revealed, c.revealed) << i;
        EXPECT_EQ(Card(0)->revealed, 0);
        // An onlooker is not back at the table, and sees the watched seat's mark too.
        EXPECT_EQ(app.channel.CountGameMessages(kGmStillHere), 0);
        EXPECT_TRUE(BoardOf(kOwn)->IsOffline());
    }
}

TEST_F(RestoreTest, HostileCardEntriesLeaveTheSpriteInTheStack)
{
    // Each row spoils one field and keeps the others plausible, so no other field can cause the
    // rejection. The values sit just outside the limits (chair 4, id 162) or at the far end of the
    // integer range. Holder -1 and id -1 are missing here because they are legal: nobody, and
    // unknown.
    const struct {
        const char* name;
        CardEntry entry;
    } cases[] = {
        {"holder 4", {5, 0, 0, 0, kCardInHand, 4, 0, 1}},
        {"holder -2", {5, 0, 0, 0, kCardInHand, -2, 0, 1}},
        {"state 4", {5, 0, 0, 0, 4, 0, 0, 1}},
        {"state -1", {5, 0, 0, 0, -1, 0, 0, 1}},
        {"id 162", {162, 0, 0, 0, kCardInHand, 0, 0, 1}},
        {"id -2", {-2, 0, 0, 0, kCardInHand, 0, 0, 1}},
        {"id far out", {0x7FFFFFFF, 0, 0, 0, kCardOnTable, 0, 0, 1}},
        {"order index far out", {5, 0, 0, 0, kCardOnTable, 0, 0x7FFFFFFF, 1}},
        {"order index -1", {5, 0, 0, 0, kCardInHand, kOwn, -1, 1}},
        {"row length far out", {5, 0, 0, 0, kCardOnTable, 0, 0, 0x7FFFFFFF}},
        {"row length -3", {5, 0, 0, 0, kCardOnTable, 0, 0, -3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableSnapshot s = Running();
        s.cards[kOwn] = c.entry;
        Enter(s);
        EXPECT_EQ(Card(kOwn)->ownerChair, -1);
        EXPECT_EQ(Card(kOwn)->cardId, -1);
        EXPECT_EQ(Card(kOwn)->state, kCardInStack);
        EXPECT_EQ(Card(kOwn)->revealed, 0);
        // The entries around it are restored.
        EXPECT_EQ(Card(kOwn + 4)->cardId, kOwn + 4);
        EXPECT_EQ(Card(kOwn + 4)->ownerChair, kOwn);
    }
    EXPECT_GE(gametest::CountLogLines("card entries out of range"), 1);
}

TEST_F(RestoreTest, HostileTurnFiguresGiveNoNegativeClockOrHistory)
{
    TableSnapshot s = Running();
    // INT32_MIN - 1 doesn't fit in 32 bits, so a plain subtraction of the elapsed second, or of
    // the current game from the round number, would overflow. The expected results are 0 seconds
    // and an empty history.
    s.head.throwSeconds = INT32_MIN;
    s.head.turnElapsed = 1;
    s.head.roundNumber = INT32_MIN;
    Enter(s);
    EXPECT_EQ(view->seatClocks, (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_EQ(app.GetRoundScores().count, 0);
}

TEST_F(RestoreTest, IdleTableSnapshotOnlyBringsTheScoreHistory)
{
    TableSnapshot s = Running();
    // Only the state differs from the running record: the cards, marks and turn figures are still
    // filled in, yet must be ignored.
    s.head.state = 0;
    Enter(s);
    EXPECT_EQ(app.channel.CountGameMessages(kGmStillHere), 0);
    EXPECT_EQ(view->GetClockRepeat(), 0u);
    EXPECT_EQ(view->watchdogAction, 0u);
    EXPECT_TRUE(view->seatClocks.empty());
    EXPECT_EQ(Card(kOwn)->ownerChair, -1);
    EXPECT_FALSE(BoardOf(0)->IsOffline());
    EXPECT_EQ(app.GetRoundScores().count, 3);
}

TEST_F(RestoreTest, ResetBeforeAGameClearsTheRoundButKeepsTheClockShown)
{
    Enter(Running());
    // The clock is shown before the reset so that the last checks can tell hiding it from stopping
    // its repeat: the repeat must end while the number stays visible.
    view->clock = Add(new CLmNumber);
    view->clock->Show();
    view->ResetRound();
    // One card from a hand, one from the table and the last one, which was never dealt. Each must
    // return to the position equal to its own index.
    for (int i : {0, 40, 161}) {
        EXPECT_EQ(Card(i)->ownerChair, -1);
        EXPECT_EQ(Card(i)->state, kCardInStack);
        EXPECT_EQ(Card(i)->position, i);
    }
    const TableSnapshot& s = Snapshot();
    EXPECT_EQ(s.tableSeat, -1);
    EXPECT_EQ(s.seats[2].word5, 0);
    EXPECT_EQ(s.seats[0].captured, 0);
    EXPECT_EQ(s.trickIds[0], -1);
    EXPECT_EQ(s.trickIds[kTrickIdSlots - 1], -1);
    EXPECT_EQ(s.levelValue, 1);
    EXPECT_EQ(view->GetClockRepeat(), 0u);
    EXPECT_TRUE(view->clock->IsShown());
    EXPECT_FALSE(BoardOf(2)->GetBombCount()->IsShown());
}

TEST_F(RestoreTest, EndOfTheTableHidesTheBoxesAndStopsTheTimers)
{
    // Entering a running table starts the clock repeat and the watchdog, so the zero checks at the
    // end have something to prove.
    Enter(Running());
    GameResult r;
    std::memset(&r, 0, sizeof r);
    r.roundOver = 1;
    ASSERT_TRUE(Deliver(211080, &r, sizeof r));
    ASSERT_NE(view->resultBox, nullptr);
    view->ShowSettlementBox();
    view->EndSession();
    EXPECT_FALSE(view->resultBox->IsShown());
    EXPECT_FALSE(view->settlementBox->IsShown());
    EXPECT_EQ(view->watchdogAction, 0u);
    EXPECT_EQ(view->GetClockRepeat(), 0u);
    EXPECT_EQ(Card(kOwn)->ownerChair, -1);
}

TEST_F(RestoreTest, BoardsRefreshBringTheSettingsHistoryAndTheSlogan)
{
    auto* info = static_cast<TableInfo*>(app.GetGameSettingsBlock());
    // Here the count is of games already played and is taken as it is, so 2 gives 2, unlike the
    // snapshot's round number, which is one ahead.
    info->base.gamesPlayed = 2;
    info->history[0][1] = -40;
    info->historyTotals[0] = -40;
    view->RefreshBoards();
    EXPECT_EQ(app.GetRoundScores().count, 2);
    EXPECT_EQ(app.GetRoundScores().ring[0][1], -40);
    EXPECT_EQ(app.GetRoundScores().totals[0], -40);
    // The base shows the start button to a player between games; the slogan goes beside it.
    EXPECT_TRUE(view->startButton->IsShown());
    EXPECT_TRUE(view->slogan->IsShown());
}

TEST_F(RestoreTest, PlayerLeavingEmptiesTheBoardAndTheReadyMark)
{
    // Only chair 3 gets a non-zero entry. The assertion after it makes sure the mark was really
    // set, so finding it gone later is due to ClearPlayerBoard.
    int32_t ready[4] = {0, 0, 0, 3};
    app.Store().SetChairReady(ready);
    ASSERT_TRUE(app.Store().IsChairReady(3));
    view->ClearPlayerBoard(app.GetSeatRecord(3));
    EXPECT_FALSE(app.Store().IsChairReady(3));
    // The board is looked up by view position, so it can still be reached once its chair is -1.
    // Chair 2's board shows that the neighbours are left alone.
    EXPECT_EQ(BoardOf(3)->GetChair(), -1);
    EXPECT_EQ(BoardOf(2)->GetChair(), 2);
}

}  // namespace
