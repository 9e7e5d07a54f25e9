// The end of a game on the real table view: the settlement box's count asks for exactly one next
// game, the "等待玩家准备" countdown steps through its frames and asks once, a game that starts
// meanwhile ends it, the result box gives back the start button, and the chat summary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmNumber.h"
#include "tests/game/TableEdgeFixture.h"

namespace {

// Results come in under the first id; the second is looked up among the requests recorded by the
// channel.
constexpr int32_t kNoteResult = 211080;
constexpr int32_t kReqReady = 201160;

// Each test builds a result with Result, delivers it with Show and lets time run, then checks the
// view's boxes and the requests the channel recorded. A roundOver of 0 leads to the settlement box
// and 1 to the result box. Many tests run several rows on one view, so each row first resets
// whatever the one before left behind.
class GameResultTest : public edgetest::TableEdgeFixture {
public:
    GameResult Result(int roundOver, int seconds)
    {
        GameResult r;
        std::memset(&r, 0, sizeof r);
        r.roundOver = roundOver;
        r.nextStepSeconds = seconds;
        // Unused card slots hold -1, because 0 would count as a card id. The fill starts at the
        // first slot and runs through all four rows as one block.
        std::fill(&r.cardsLeft[0][0], &r.cardsLeft[0][0] + 4 * kRecordHandCards, -1);
        for (int c = 0; c < 4; ++c) {
            // Each chair gets its own values, so a mix-up of chairs shows: chair 3 has 40
            // captured, 400 carried and place 4.
            r.captured[c] = 10 * (c + 1);
            r.carried[c] = 100 * (c + 1);
            r.place[c] = c + 1;
        }
        return r;
    }
    // A failed ASSERT ends only this helper; the test that called it carries on with its next
    // line.
    void Show(const GameResult& r) { ASSERT_TRUE(Deliver(kNoteResult, &r, sizeof r)); }
    // Which frame of "等待玩家准备" the countdown panel shows (-1: none of them).
    int CountdownFrame()
    {
        CLmCanvas* panel = view->countdownPanel;
        if (panel == nullptr)
            return -1;
        for (int k = 0; k < 4; ++k) {
            const LmFrameInfo f = Frame("等待玩家准备", k);
            // Each candidate frame is drawn on a canvas of the panel's size, one pixel down from
            // the top, and compared with the panel pixel by pixel. The first frame that matches is
            // the answer, so the panel must be drawn at the same offset for any to match.
            CLmCanvas* probe =
                objects->CreateCanvas(panel->GetPixelWidth(), panel->GetPixelHeight(), 0xFF00FF, root);
            probe->DrawFrame(&f, 0, 1, f.width, f.height, 0, 1.0);
            bool same = true;
            for (int y = 1; y < 1 + f.height && same; ++y)
                for (int x = 0; x < f.width && same; ++x)
                    same = probe->GetPixel(x, y) == panel->GetPixel(x, y);
            // The probe is deleted before the result is returned, since the countdown test calls
            // this many times and the canvases would pile up.
            objects->DeleteObject(probe->GetId());
            if (same)
                return k;
        }
        return -1;
    }
};

TEST_F(GameResultTest, SettlementCountAsksForOneNextGame)
{
    enum class Then { kCountRunsOut, kButtonAtOneSecond, kHiddenAndStarted, kNewGameStarts };
    // All rows start from a count of 3 seconds, and all but the first step in after 1 second. The
    // request may come from the count, the button or the start event, but no row may give two.
    const struct {
        const char* name;
        Then then;
        int requests;
    } cases[] = {
        {"the count runs out", Then::kCountRunsOut, 1},
        {"the button is pressed first", Then::kButtonAtOneSecond, 1},
        {"the box is hidden and the start sent by hand", Then::kHiddenAndStarted, 1},
        {"the next game starts first", Then::kNewGameStarts, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.channel.sent.clear();
        Show(Result(0, 3));
        ASSERT_NE(view->settlementBox, nullptr);
        EXPECT_TRUE(view->settlementBox->IsShown());
        ASSERT_NE(view->settlementNumber, nullptr);
        EXPECT_EQ(view->settlementNumber->GetValue(), 3);
        if (c.then == Then::kButtonAtOneSecond) {
            RunFor(1000);
            ASSERT_NE(view->settlementButton, nullptr);
            Click(int(view->settlementButton->GetX()), int(view->settlementButton->GetY()));
        } else if (c.then == Then::kHiddenAndStarted) {
            RunFor(1000);
            view->settlementBox->Hide();
            LmEvent start{};
            // The event goes straight to the view while the box is hidden, so the one request
            // expected comes from it and the old count must add none.
            view->OnEvent(&MakeEvent(start, view->GetId(), kTvEvStartGame, 0, 0));
        } else if (c.then == Then::kNewGameStarts) {
            RunFor(1000);
            view->ResetRound();
        }
        // 6 seconds is well past the 3-second count, so a count left running by mistake would
        // still send its request in time to be seen.
        RunFor(6000);
        EXPECT_EQ(app.channel.Count(kReqReady), c.requests);
        EXPECT_FALSE(view->settlementBox->IsShown());
        view->gameUnderWay = 1;  // keeps the start countdown of this result quiet
    }
}

TEST_F(GameResultTest, SettlementBoxFollowsItsDrag)
{
    // Zero seconds means no count, so nothing but the drag acts on the box here.
    Show(Result(0, 0));
    const double x = view->settlementBox->GetX(), y = view->settlementBox->GetY();
    const double bx = view->settlementButton->GetX();
    LmInputState drag{};
    drag.dx = 15;
    drag.dy = -4;
    LmEvent e{};
    view->OnEvent(
        &MakeEvent(e, view->GetId(), CTableView::kEvSettlementDrag, 0, reinterpret_cast<intptr_t>(&drag)));
    EXPECT_EQ(view->settlementBox->GetX(), x + 15);
    EXPECT_EQ(view->settlementBox->GetY(), y - 4);
    // The button must move by the same 15 as the box, or it would be left behind on the table.
    EXPECT_EQ(view->settlementButton->GetX(), bx + 15);
    // Without seconds the box waits for its button.
    RunFor(3000);
    EXPECT_TRUE(view->settlementBox->IsShown());
    EXPECT_EQ(app.channel.Count(kReqReady), 0);
}

TEST_F(GameResultTest, CountdownStepsThroughItsFramesAndAsksOnce)
{
    const struct {
        const char* name;
        int gameStartsAfterStep;  // -1: no game starts
        int results;              // a second result half a second after the first
        std::vector<int> frames;
        int requests;
    } cases[] = {
        {"nobody starts", -1, 1, {0, 1, 2, 3}, 1},
        {"a game starts after the second step", 2, 1, {0, 1}, 0},
        {"two results, one countdown", -1, 2, {0, 1, 2, 3}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.channel.sent.clear();
        // The row in which a game starts leaves this at 1, which would keep the next row's
        // countdown from running.
        view->gameUnderWay = 0;
        Snapshot().head.offtime = 4;
        Show(Result(0, 0));
        if (c.results == 2) {
            RunFor(500);
            Show(Result(0, 0));
        }
        // The delay is measured from the latest result. With two results this point is the delay
        // plus 400 ms after the first one, so a countdown timed from the first would already be on
        // show.
        RunFor(CTableView::kCountdownDelayMs - 100);
        EXPECT_TRUE(view->countdownPanel == nullptr || !view->countdownPanel->IsShown());
        // Sampled every 100 ms: each step's frame once, in order.
        std::vector<int> frames;
        for (int t = 0; t < 8000; t += 100) {
            RunFor(100);
            const int f = view->countdownPanel && view->countdownPanel->IsShown() ? CountdownFrame() : -1;
            if (f >= 0 && (frames.empty() || frames.back() != f))
                frames.push_back(f);
            // The game starts at the sample where the second frame is first seen, so frame 2 must
            // never appear. With -1 the sizes never match and no game starts.
            if (int(frames.size()) == c.gameStartsAfterStep)
                view->gameUnderWay = 1;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_FALSE(view->countdownPanel->IsShown());
        // The extra 5 seconds give a repeated request, or one from a countdown that should have
        // ended, time to show up.
        RunFor(5000);
        ASSERT_EQ(app.channel.Count(CTableView::kReqCountdownOver), c.requests);
        for (const edgetest::SentRequest& s : app.channel.sent) {
            if (s.id != CTableView::kReqCountdownOver)
                continue;
            EXPECT_EQ(s.wantReply, 0);
            // The body is four 32-bit words, and the last two both follow from the own chair.
            ASSERT_EQ(s.body.size(), 16u);
            EXPECT_EQ(gametest::Word(s.body, 0), 61);
            EXPECT_EQ(gametest::Word(s.body, 4), 7);
            EXPECT_EQ(gametest::Word(s.body, 8), 1000 + kOwnChair);
            EXPECT_EQ(gametest::Word(s.body, 12), kOwnChair);
        }
    }
}

TEST_F(GameResultTest, ClosingTheResultBoxGivesBackTheStartButton)
{
    // A match player gets the slogan back but not the start button, and an onlooker gets neither.
    // Each row sets both flags itself, so the rows do not depend on their order.
    const struct {
        const char* name;
        int onlooker, match;
        bool start, slogan;
        bool byClose;  // the close button instead of "确定"
    } cases[] = {
        {"a player", 0, 0, true, true, false},
        {"a player, by the close button", 0, 0, true, true, true},
        {"a player in a match", 0, 1, false, true, false},
        {"an onlooker", 1, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.StartFields().lookOn = c.onlooker;
        app.match = c.match;
        // Both are hidden beforehand, so that what is shown at the end can only have come from
        // this row.
        view->startButton->Hide();
        view->slogan->Hide();
        Show(Result(1, 0));
        ASSERT_NE(view->resultBox, nullptr);
        EXPECT_TRUE(view->resultBox->IsShown());
        EXPECT_FALSE(view->startButton->IsShown());
        CLmButton* button = c.byClose ? view->resultCloseButton : view->resultOkButton;
        ASSERT_NE(button, nullptr);
        Click(int(button->GetX()), int(button->GetY()));
        Tick();
        EXPECT_FALSE(view->resultBox->IsShown());
        EXPECT_EQ(view->startButton->IsShown() != 0, c.start);
        EXPECT_EQ(view->slogan->IsShown() != 0, c.slogan);
    }
}

TEST_F(GameResultTest, ResultBoxIsTheTablesResultPanel)
{
    Show(Result(1, 0));
    // The two names must point to the same object, otherwise the toggles below would act on some
    // other panel.
    ASSERT_EQ(view->resultPanel, view->resultBox);
    view->ToggleResultPanel();
    EXPECT_FALSE(view->resultBox->IsShown());
    view->ToggleResultPanel();
    EXPECT_TRUE(view->resultBox->IsShown());
    EXPECT_TRUE(view->resultOkButton->IsEnabled());
}

TEST_F(GameResultTest, PressingStartAsksOnceAndPutsOutGlowAndSlogan)
{
    auto* start = static_cast<CGlowSprite*>(view->startButton);
    view->OnStartCommand();
    ASSERT_TRUE(start->IsShown());
    ASSERT_TRUE(view->slogan->IsShown());
    ASSERT_NE(start->GetHalo(), nullptr);
    EXPECT_TRUE(start->GetHalo()->IsShown());
    // Calling OnClick directly leaves out the mouse, and the Tick after it lets the view act on
    // the press before anything is checked.
    start->OnClick();  // the press as the button reports it
    Tick();
    EXPECT_EQ(app.channel.Count(kReqReady), 1);
    EXPECT_FALSE(start->IsShown());
    EXPECT_FALSE(view->slogan->IsShown());
    EXPECT_FALSE(start->GetHalo()->IsShown());
    // Shown again, it stays without its glow.
    start->Show();
    // Showing the button must not bring its halo along; the earlier OnStartCommand is what lit
    // both.
    EXPECT_FALSE(start->GetHalo()->IsShown());
}

TEST_F(GameResultTest, SummaryPadsNamesToTwentyOneBytesAndTheRoundWinNeedsTwoWinnersOnline)
{
    // "北家北家" is 8 bytes: 11 spaces; a 19-byte name fills the 21 bytes by itself.
    std::strcpy(app.GetSeatRecord(2)->nickname, "abcdefghijklmnopqrs");
    std::strcpy(app.GetSeatRecord(0)->nickname, "a<b");
    // Seats 1 and 3 gain 20 in the first two rows. Seat 2, a loser, is the one that drops, and
    // that alone removes the win line. In the last row seat 0 has a change of 0, which does not
    // make it a second winner.
    const struct {
        const char* name;
        int change[4];
        int offline;
        int winLines;
    } cases[] = {
        {"two winners", {-5, 20, -5, 20}, 0, 1},
        {"two winners, one seat dropped", {-5, 20, -5, 20}, 1, 0},
        {"one winner", {0, 20, -5, -5}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        side.chat.clear();
        GameResult r = Result(1, 0);
        for (int s = 0; s < 4; ++s)
            r.base.scoreChange[s] = c.change[s];
        r.timedOut[2] = c.offline;
        Show(r);
        const std::string chat = Chat();
        // The brackets belong to the 21 bytes: 8 for the name, 2 for the brackets and 11 spaces,
        // or 19 and 2 with no space left.
        EXPECT_NE(chat.find(" <c=0><size=14>===玩家抓分===\r\n"), std::string::npos);
        EXPECT_NE(chat.find(" <c=2302755>[北家北家]           <c=2302755>40分\r\n"), std::string::npos)
            << chat;
        EXPECT_NE(chat.find(" <c=2302755>[abcdefghijklmnopqrs]<c=2302755>30分\r\n"), std::string::npos)
            << chat;
        EXPECT_NE(chat.find(" <c=255>[南家长]"), std::string::npos) << chat;
        // A '<' in a name is written as "#<", since a bare one starts a tag such as <c=255> in the
        // chat text.
        EXPECT_NE(chat.find("[a#<b]"), std::string::npos) << chat;
        EXPECT_EQ(CountChat("抓分超过750分获胜"), c.winLines);
        if (c.winLines) {
            EXPECT_NE(chat.find("玩家<c=255>南家长<>和玩家<c=255>北家北家<>抓分超过750分获胜"),
                      std::string::npos);
        }
    }
}

TEST_F(GameResultTest, ResultLaysDownTheOtherHandsAndShowsTheBombs)
{
    const struct {
        const char* name;
        int onlooker, noSummary;
        bool ownShown, othersShown;
    } cases[] = {
        {"a player", 0, 0, false, true},
        {"an onlooker", 1, 0, true, true},
        {"a result without summary", 0, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.StartFields().lookOn = c.onlooker;
        side.chat.clear();
        // Two face-down cards at chair 0, one at chair 2, two of the own hand.
        const int holders[5] = {0, 0, 2, kOwnChair, kOwnChair};
        for (int i = 0; i < 5; ++i) {
            CCardGroupView* card = view->cardSprites[i];
            // The sprites are used again in each row, so the cards laid down by the row before are
            // cleared first.
            card->Reset();
            card->ownerChair = holders[i];
            card->viewPosition = view->GetViewIndex(holders[i]);
            card->state = kCardInHand;
            // The own cards start as 103 and 104, ids that are not in the result, so finding 7 or
            // 8 later proves that the hand was replaced. The other hands start at -1, face down.
            card->cardId = holders[i] == kOwnChair ? 100 + i : -1;
        }
        GameResult r = Result(0, 0);
        r.word1124 = c.noSummary;
        r.cardsLeft[0][0] = 12;
        r.cardsLeft[0][1] = 25;
        r.cardsLeft[2][0] = 40;
        r.cardsLeft[kOwnChair][0] = 7;
        r.cardsLeft[kOwnChair][1] = 8;
        r.seatWord5[3] = 2;
        // A value of -1 makes the update visible: with a summary seat 3 takes 400 from the result,
        // without one it keeps -1.
        Snapshot().seats[3].carried = -1;
        Show(r);
        auto revealed = [&](int i) {
            return view->cardSprites[i]->revealed != 0 && view->cardSprites[i]->cardId >= 0;
        };
        EXPECT_EQ(revealed(0) && revealed(1) && revealed(2), c.othersShown);
        if (c.othersShown) {
            // Chair 2 has a single card, so its id is certain. With two cards in a hand the order
            // is left open, as in the check for 7 or 8.
            EXPECT_EQ(view->cardSprites[2]->cardId, 40);
        }
        EXPECT_EQ(view->cardSprites[3]->cardId == 7 || view->cardSprites[3]->cardId == 8, c.ownShown);
        EXPECT_EQ(side.chat.empty(), c.noSummary != 0);
        EXPECT_EQ(Snapshot().seats[3].carried, c.noSummary ? -1 : 400);
        // Only chair 3 was given a value in seatWord5, and its count shows in all three rows, even
        // in the one without a summary.
        EXPECT_TRUE(boards[view->GetViewIndex(3)]->GetBombCount()->IsShown());
        EXPECT_FALSE(boards[view->GetViewIndex(2)]->GetBombCount()->IsShown());
        // Keeps the start countdown of this result from running into the next row.
        view->gameUnderWay = 1;
    }
}

TEST_F(GameResultTest, EachShownResultIsLoggedOnce)
{
    GameResult r = Result(0, 0);
    r.base.gamesPlayed = 3;
    Show(r);
    // The four points are the carried values that Result fills in, in chair order, and the game
    // number is gamesPlayed. One delivery must leave exactly one such line.
    EXPECT_EQ(gametest::CountLogLines("game 3 result shown: round over 0, points 100 200 300 400"), 1);
}

}  // namespace
