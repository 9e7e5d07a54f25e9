// The game table's commands: which operation each button and table command reaches, that the
// card table's own events still reach it and unlisted ids fall through to it, the settings
// board's toggle, the requests the table sends itself, and the turn clock with its watchdog.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameRecords.h"
#include "game/GameSetBoard.h"
#include "host/Window.h"
#include "tests/game/TableViewFixture.h"

namespace {

// The real table with the slots that other parts fill (and the base's routes) noted.
class RoutingView : public CTableView {
public:
    // These overrides replace the table's operations, so a command leaves its name in calls and
    // nothing else happens. ToggleAutoPlay and OnTickWatchdog are the two that still act.
    void ThrowSelected() override { Note("ThrowSelected"); }
    void Pass() override { Note("Pass"); }
    void ShowHint() override { Note("ShowHint"); }
    void AskToViewCards() override { Note("AskToViewCards"); }
    void OnStartCommand() override { Note("OnStartCommand"); }
    void OnContinueCommand() override { Note("OnContinueCommand"); }
    void PickSingles(int c) override { Note("PickSingles " + std::to_string(c)); }
    void PickPairs(int c) override { Note("PickPairs " + std::to_string(c)); }
    void PickTriples(int c) override { Note("PickTriples " + std::to_string(c)); }
    void ToggleSortBigSmall() override { Note("ToggleSortBigSmall"); }
    void PickBombs() override { Note("PickBombs"); }
    void ToggleSortByCount() override { Note("ToggleSortByCount"); }
    void ToggleAlternateSort() override { Note("ToggleAlternateSort"); }
    // Flips the flag besides noting the call, because throw, pass and hint depend on GetAutoPlay
    // to decide whether automatic play must be switched off first.
    void ToggleAutoPlay() override
    {
        Note("ToggleAutoPlay");
        SetAutoPlay(GetAutoPlay() ? 0 : 1);
    }
    void OnPlayStart() override { Note("OnPlayStart"); }
    void ResumePlay() override { Note("ResumePlay"); }
    void DealWithTurnedCard() override { Note("DealWithTurnedCard"); }
    void ToggleResultPanel() override { Note("ToggleResultPanel"); }
    void ResetRound() override { Note("ResetRound"); }
    void ApplySoundSetting() override { Note("ApplySoundSetting"); }
    // The base's routes.
    void ArrangeTable() override { Note("ArrangeTable"); }
    void OnStartGame() override { Note("OnStartGame"); }
    void AnswerLookOnRequest(int who, int permission) override
    {
        Note("Answer " + std::to_string(who) + " " + std::to_string(permission));
    }
    void RefreshBoards() override { Note("RefreshBoards"); }
    void OnPlayersChanged() override { Note("OnPlayersChanged"); }
    void RefreshPlayerBoard(const GamePlayerRecord*) override { Note("RefreshPlayerBoard"); }
    void ArrangeSeats() override { Note("ArrangeSeats"); }
    void ArrangeOccupiedSeats() override { Note("ArrangeOccupiedSeats"); }
    void RefreshOwnBoard() override { Note("RefreshOwnBoard"); }
    void RedrawOwnBoard() override { Note("RedrawOwnBoard"); }
    void ChangeTable() override { Note("ChangeTable"); }
    void CheckSilverLimit() override { Note("CheckSilverLimit"); }
    void ResetAfterGame() override { Note("ResetAfterGame"); }
    void RefreshPlayerStatus(const void*) override { Note("RefreshPlayerStatus"); }
    void ShowServerText(const void*) override { Note("ShowServerText"); }
    int OnCardSpriteEvent(LmEvent* e) override
    {
        Note("OnCardSpriteEvent " + std::to_string(e->eventId));
        return 1;
    }
    void OnClockTick() override { ++ticks; }
    // The base version has to run too: it is what notices a lost clock and restarts it.
    void OnTickWatchdog() override
    {
        ++watchdogTicks;
        CTableView::OnTickWatchdog();
    }

    void Note(const std::string& call) { calls.push_back(call); }
    std::vector<std::string> calls;
    int ticks = 0;
    int watchdogTicks = 0;
};

class TableViewCommandsTest : public tabletest::BasicTableViewFixture<RoutingView> {
public:
    // Clears the notes first, so the result holds just what this one event caused while it was
    // handled. What the table queues for itself is noted later, once RunFor lets the loop run. A
    // result other than 1, meaning that the event was not taken, fails the test.
    std::vector<std::string> Calls(int32_t id, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        view->calls.clear();
        EXPECT_EQ(Send(id, p1, p2), 1) << id;
        return view->calls;
    }
    using Calls_ = std::vector<std::string>;
};

TEST_F(TableViewCommandsTest, CreationResetsTheRoundAndAppliesTheSoundLast)
{
    // The constructor's view already ran OnCreate: the round reset, then the sound setting.
    EXPECT_EQ(view->calls, (Calls_{"ResetRound", "ApplySoundSetting"}));
}

class TableViewDuringAGameTest : public tabletest::BasicTableViewFixture<RoutingView> {
public:
    // False holds back the creation of the view, because the state bit has to be in the snapshot
    // before creation looks at it. Set afterwards it would come too late, with the round already
    // reset.
    TableViewDuringAGameTest() : BasicTableViewFixture(false)
    {
        app.Store().GetSnapshot()->head.state |= 0x1;  // a game in progress
        Create();
    }
};

TEST_F(TableViewDuringAGameTest, CreationDuringAGameKeepsTheRound)
{
    EXPECT_EQ(view->calls, std::vector<std::string>{"ApplySoundSetting"});
}

TEST_F(TableViewCommandsTest, EveryButtonCommandReachesItsOperation)
{
    struct Case {
        int32_t id;
        Calls_ want;
    };
    // The three pick commands pass their own id on as the argument. An empty list means that the
    // event was taken without a noted operation; Calls still demands the result 1.
    const Case cases[] = {
        {80000126, {"ThrowSelected"}},
        {80000127, {"Pass"}},
        {80000128, {"ShowHint"}},
        {80000129, {"AskToViewCards"}},
        {80000130, {"AskToViewCards"}},
        {80000131, {"ToggleResultPanel"}},
        {80000132, {"OnStartCommand"}},
        {80000133, {"OnContinueCommand"}},
        {80000134, {"PickSingles 80000134"}},
        {80000135, {"PickPairs 80000135"}},
        {80000136, {"PickTriples 80000136"}},
        {80000137, {"ToggleSortBigSmall"}},
        {80000138, {"PickBombs"}},
        {80000139, {"ToggleSortByCount"}},
        {80000140, {"ToggleAlternateSort"}},
        {80000141, {"ToggleAutoPlay"}},
        {80000142, {}},  // no main window to close: nothing
        {80000147, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Calls(c.id), c.want) << c.id;
}

TEST_F(TableViewCommandsTest, TheLeaveButtonAsksTheMainWindowToClose)
{
    CLumetraWnd wnd;
    ASSERT_TRUE(wnd.Create("pxjt", host::WS_POPUP, 0, host::RECT{0, 0, 200, 100}, 0));
    app.SetMainWindow(&wnd);
    // Drops the messages left from making the window, so that the count after the command covers
    // that command alone.
    host::MSG msg{};
    while (host::PeekMessage(&msg, wnd.GetSafeHwnd(), 0, 0, host::PM_REMOVE)) {
    }
    EXPECT_EQ(Calls(80000142), Calls_{});
    int closes = 0;
    // Messages are taken off the queue without being dispatched, so WM_CLOSE is counted and the
    // window stays until DestroyWindow.
    while (host::PeekMessage(&msg, wnd.GetSafeHwnd(), 0, 0, host::PM_REMOVE))
        closes += msg.message == host::WM_CLOSE;
    EXPECT_EQ(closes, 1);
    // The window is a local of this test, so the application must let go of it before it is gone.
    app.SetMainWindow(nullptr);
    wnd.DestroyWindow();
}

TEST_F(TableViewCommandsTest, ThrowPassAndHintSwitchAutomaticPlayOffFirst)
{
    for (int32_t id : {80000126, 80000127, 80000128}) {
        Send(80000141);
        ASSERT_EQ(view->GetAutoPlay(), 1);
        // Two notes are expected, the toggle before the operation, so the throw, pass or hint
        // already runs with automatic play off. The second send below finds it off and notes the
        // operation alone.
        const Calls_ got = Calls(id);
        ASSERT_EQ(got.size(), 2u) << id;
        EXPECT_EQ(got[0], "ToggleAutoPlay");
        EXPECT_EQ(view->GetAutoPlay(), 0);
        // With automatic play off, no toggle.
        EXPECT_EQ(Calls(id).size(), 1u);
    }
}

TEST_F(TableViewCommandsTest, TheCardTablesOwnEventsStillReachIt)
{
    struct Case {
        int32_t id;
        Calls_ want;
    };
    // Sent through the view's normal entry, so the card table's handling is included. 80000011 and
    // 80000013 reach two operations each, boards before players.
    const Case cases[] = {
        {80000002, {"ArrangeTable"}},
        {80000003, {"ArrangeTable"}},
        {80000004, {"OnStartGame"}},
        {80000011, {"RefreshBoards", "OnPlayersChanged"}},
        {80000013, {"RefreshBoards", "OnPlayersChanged"}},
        {80000014, {"RefreshPlayerBoard"}},
        {80000018, {"ArrangeSeats"}},
        {80000020, {"ArrangeOccupiedSeats"}},
        {80000030, {"RefreshOwnBoard"}},
        {80000052, {"RedrawOwnBoard"}},
        {80000101, {"ChangeTable"}},
        {80000102, {"CheckSilverLimit"}},
        {80000110, {"ResetAfterGame"}},
        {80000116, {"OnCardSpriteEvent 80000116"}},
        {80000123, {"OnCardSpriteEvent 80000123"}},
        {80000150, {"Pass"}},
        {80000085, {"ApplySoundSetting"}},
        {80000107, {"DealWithTurnedCard"}},
        // Unlisted by the game: the frame's table events and nothing at all.
        {80000064, {"RefreshPlayerStatus"}},
        {80000070, {"ShowServerText"}},
        {80000100, {}},
        {80000176, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Calls(c.id), c.want) << c.id;

    // The game handles none of those itself.
    for (const Case& c : cases) {
        LmEvent e{};
        // 0 means that the game did not take the event, which then goes on to the card table. A 1
        // here would keep it from getting there.
        EXPECT_EQ(view->OnTableCommand(&MakeEvent(e, view->GetId(), c.id, 0, 0)), 0) << c.id;
    }
    view->ticks = 0;
    Send(kTvEvClockTick);
    EXPECT_EQ(view->ticks, 1);
}

TEST_F(TableViewCommandsTest, CommandsOfOtherPartsAreTakenAndGoNoFurther)
{
    // Their operations come with their parts; the base must not see them meanwhile.
    for (int32_t id : {80000163, 80000164, 80000179}) {
        EXPECT_EQ(Calls(id), Calls_{}) << id;
        LmEvent e{};
        // With this call each id has run twice, once through Send and once directly, and still a
        // single chat line is expected below.
        EXPECT_EQ(view->OnTableCommand(&MakeEvent(e, view->GetId(), id, 0, 0)), 1) << id;
    }
    // Only the picked phrase's chat line goes out.
    EXPECT_EQ(Channel().Ids(), std::vector<int32_t>{201211});
    // Play that starts or resumes is watched.
    for (const auto& [id, call] : {std::pair<int32_t, const char*>{80000154, "ResumePlay"},
                                   {80000155, "OnPlayStart"},
                                   {80000156, "OnPlayStart"}}) {
        // Stopped first, so that a nonzero watchdogAction afterwards can only come from this
        // command and not from the round before.
        view->StopTickWatchdog();
        EXPECT_EQ(Calls(id), Calls_{call});
        EXPECT_NE(view->watchdogAction, 0u) << id;
    }
    view->StopTickWatchdog();
    // A running watchdog would tick twice in the 2.1 seconds that follow, so a count of 0 shows
    // that the stop held.
    view->watchdogTicks = 0;
    RunFor(2100, 10);
    EXPECT_EQ(view->watchdogTicks, 0);
}

TEST_F(TableViewCommandsTest, ArrangementAndSplitCommandsReachTheHand)
{
    // 5, 10 and K of clubs, a 2 and a 9.
    std::vector<CCardSprite*> hand = SetHand(0, {3, 8, 11, 0, 20});
    // Should select cards 3, 8 and 11. The result is sorted before the comparison because the
    // order of selection does not matter here.
    Send(80000175);  // 510K
    std::vector<int> picked = Selected();
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(picked, (std::vector<int>{3, 8, 11}));

    Send(80000159);  // 理牌: the selection becomes a group
    // Group 0 means ungrouped. Three of the five cards, the selected ones, should carry a group
    // number, and after the restore command all five are back at 0.
    int grouped = 0;
    for (CCardSprite* c : hand)
        grouped += c->arrangementGroup > 0;
    EXPECT_EQ(grouped, 3);
    Send(80000160);  // 恢复
    for (CCardSprite* c : hand)
        EXPECT_EQ(c->arrangementGroup, 0);

    // The split panel's close and a split with no double bomb chosen: the panel goes, nothing
    // is thrown.
    view->throwButton->Show();
    view->ShowCombinationChoice(10, 543);
    ASSERT_TRUE(view->choicePanel && view->choicePanel->IsShown());
    Send(80000168);
    EXPECT_FALSE(view->choicePanel->IsShown());
    view->ShowCombinationChoice(10, 543);
    Send(80000169, 4);
    EXPECT_FALSE(view->choicePanel->IsShown());
    // Covers the whole test: picking, grouping and both ways of closing the panel send no request.
    EXPECT_TRUE(Channel().Ids().empty());
}

TEST_F(TableViewCommandsTest, SettingsToggleShowsHidesAndShowsAgainOnTop)
{
    CGameSetBoard* board = view->settingsBoard;
    ASSERT_NE(board, nullptr);
    ASSERT_FALSE(board->IsShown());
    // Starts the board at a low depth, so the 80000 expected at the first show can only come from
    // the toggle raising it.
    board->SetDepth(5);
    for (bool shown : {true, false, true}) {
        EXPECT_EQ(Calls(80000084), Calls_{});
        EXPECT_EQ(bool(board->IsShown()), shown);
        if (shown) {
            EXPECT_GE(board->GetDepth(), 80000);
        }
    }
}

TEST_F(TableViewCommandsTest, PanelsHideAndMoveByTheDragStep)
{
    // Four plain canvases go into the view's panel slots, so the commands can be tried without
    // building the real panels.
    CLmCanvas* settlement = view->CreateCanvas(100, 50, 0xFF00FF);
    CLmCanvas* fly = view->CreateCanvas(20, 20, 0xFF00FF);
    CLmCanvas* signIn = view->CreateCanvas(200, 100, 0xFF00FF);
    CLmCanvas* choice = view->CreateCanvas(200, 100, 0xFF00FF);
    ASSERT_TRUE(settlement && fly && signIn && choice);
    view->settlementBox = settlement;
    view->scoreFlyPanel = fly;
    view->signInPanel = signIn;
    view->choicePanel = choice;
    for (CLmObject* o : {static_cast<CLmObject*>(settlement), static_cast<CLmObject*>(fly),
                         static_cast<CLmObject*>(signIn), static_cast<CLmObject*>(choice)})
        o->Show();

    settlement->SetPos(300, 200);
    // The drag step is a difference, not a place: from 300, 200 the step 7, -4 leads to 307, 196.
    // It travels as a pointer in the second parameter, and null there means no move.
    LmInputState step{};
    step.dx = 7;
    step.dy = -4;
    Send(80000157, 0, reinterpret_cast<intptr_t>(&step));
    EXPECT_EQ(settlement->GetX(), 307);
    EXPECT_EQ(settlement->GetY(), 196);
    Send(80000157, 0, 0);  // no step: stays
    EXPECT_EQ(settlement->GetX(), 307);

    Send(80000161);
    EXPECT_FALSE(fly->IsShown());
    Send(80000166);
    EXPECT_FALSE(signIn->IsShown());
    Send(80000166);
    EXPECT_TRUE(signIn->IsShown());
    Send(80000167);
    EXPECT_FALSE(signIn->IsShown());
    Send(80000168);
    EXPECT_FALSE(choice->IsShown());

    // The settlement box's continue: hidden, then the start event to the table itself, once.
    settlement->Show();
    // No call is noted at first because the start event is queued and not handled on the spot; it
    // arrives while RunFor runs the loop.
    EXPECT_EQ(Calls(80000158), Calls_{});
    EXPECT_FALSE(settlement->IsShown());
    RunFor(50, 10);
    EXPECT_EQ(view->calls, Calls_{"OnStartGame"});
    EXPECT_EQ(Calls(80000158), Calls_{}) << "a hidden box asks for no second game";
    RunFor(50, 10);
    EXPECT_EQ(view->calls, Calls_{});

    view->phraseCooldown = 1;
    Send(80000172);
    EXPECT_EQ(view->phraseCooldown, 0);

    // Without their panels the commands do nothing.
    view->settlementBox = view->scoreFlyPanel = nullptr;
    // Empty slots are a normal state: the fly panel, for one, does not exist before the first
    // score. Each command has to cope with a null panel.
    view->signInPanel = view->choicePanel = nullptr;
    for (int32_t id :
         {80000157, 80000158, 80000161, 80000163, 80000166, 80000167, 80000168, 80000170, 80000171})
        Send(id, 0, reinterpret_cast<intptr_t>(&step));
}

TEST_F(TableViewCommandsTest, SignInClaimAndCountdownEndSendTheirRequests)
{
    SetOwnChair(2);
    Send(80000165);
    ASSERT_EQ(Channel().GameMessages(), std::vector<int32_t>{CTableView::kMsgSignInClaim});
    ASSERT_EQ(Requests()[0].body.size(), 24u);
    EXPECT_EQ(Channel().Word(0, 20), 2);  // the own chair

    Send(80000178);
    ASSERT_EQ(Requests().size(), 2u);
    // The body is four 4-byte words, with the own user id at offset 8 and the own chair, 2, at 12.
    // No answer is awaited, hence wantReply 0.
    const tabletest::SentRequest& r = Requests()[1];
    EXPECT_EQ(r.id, 19840341);
    ASSERT_EQ(r.body.size(), 16u);
    EXPECT_EQ(Channel().Word(1, 0), 61);
    EXPECT_EQ(Channel().Word(1, 4), 7);
    EXPECT_EQ(Channel().Word(1, 8), kOwnUserId);
    EXPECT_EQ(Channel().Word(1, 12), 2);
    EXPECT_EQ(r.wantReply, 0);
}

TEST_F(TableViewCommandsTest, SeatNamesAreCopiedBoundedAndCutAtWholeCharacters)
{
    // Four names of 52 bytes each, starting at 0, 52, 104 and 156. A nickname keeps at most 31
    // bytes and a terminator. The zeroed buffer is what ends the first two names.
    uint8_t names[4 * 52] = {};
    std::strcpy(reinterpret_cast<char*>(names), "alpha");
    // 30 ASCII bytes, then a double-byte character that would end at byte 32: cut before it.
    std::string long1(30, 'x');
    // This one character takes offsets 30 and 31. Keeping just its first byte would fill the 31
    // bytes but leave half a character, so 30 bytes remain.
    long1 += "\xC4\xE3";
    std::memcpy(names + 52, long1.data(), long1.size());
    // 52 bytes without an end.
    std::memset(names + 104, 'y', 52);
    // Double-byte characters only: 15 fit in the 31 bytes.
    for (int i = 0; i < 26; ++i) {
        // The last pair lands at 206 and 207, the end of the buffer, so this name has no
        // terminator. 15 characters take 30 bytes, and a 31st byte would be half a character.
        names[156 + 2 * i] = 0xC4;
        names[157 + 2 * i] = 0xE3;
    }
    EXPECT_EQ(Calls(80000062, reinterpret_cast<intptr_t>(names)), Calls_{});
    EXPECT_STREQ(app.GetSeatRecord(0)->nickname, "alpha");
    EXPECT_EQ(std::string(app.GetSeatRecord(1)->nickname), std::string(30, 'x'));
    EXPECT_EQ(std::string(app.GetSeatRecord(2)->nickname), std::string(31, 'y'));
    EXPECT_EQ(std::strlen(app.GetSeatRecord(3)->nickname), 30u);
    Send(80000062, 0);  // no names: nothing
    EXPECT_STREQ(app.GetSeatRecord(0)->nickname, "alpha");
}

TEST_F(TableViewCommandsTest, TurnClockStartedTwiceAndStoppedLeavesNoTick)
{
    view->StartTurnTimer();
    view->StartTurnTimer();
    view->ticks = 0;
    // Ticks fall at 1000, 2000 and 3000 ms, and the extra 50 keep the third clear of the edge. Two
    // running repeats would count 6.
    RunFor(3050, 10);
    EXPECT_EQ(view->ticks, 3);  // one repeat, not two
    view->StopTurnTimer();
    view->ticks = 0;
    RunFor(10000, 10);
    EXPECT_EQ(view->ticks, 0);
}

TEST_F(TableViewCommandsTest, WatchdogRestartsALostClockWithinTwoSecondsOnce)
{
    view->StartTurnTimer();
    view->StartTickWatchdog();
    view->StartTickWatchdog();  // a second start keeps one watchdog
    RunFor(3050, 10);
    EXPECT_EQ(view->watchdogTicks, 3);
    // Kept to show later that the restart made a new repeat.
    const uint64_t running = view->GetClockRepeat();
    // While the clock ticks, the watchdog leaves it alone.
    EXPECT_LE(view->watchdogCount, 1);

    // The clock's repeat is lost without a stop.
    view->StopAction(view->GetClockRepeat());
    view->ticks = 0;
    // This has to be enough for the watchdog to notice the silence, restart the clock and have it
    // tick at least once.
    RunFor(2100, 10);
    EXPECT_GE(view->ticks, 1);
    EXPECT_NE(view->GetClockRepeat(), running);
    view->ticks = 0;
    // Five ticks in five seconds mean one clock. A watchdog that started another one at each check
    // would give more.
    RunFor(5000, 10);
    EXPECT_EQ(view->ticks, 5);

    // A clock stopped on purpose stays stopped, and a stopped watchdog counts no more.
    view->StopTurnTimer();
    // Unlike StopAction on the repeat alone, StopTurnTimer leaves the watchdog nothing to restore,
    // so these five seconds pass without a restart.
    view->ticks = 0;
    RunFor(5000, 10);
    EXPECT_EQ(view->ticks, 0);
    view->StopTickWatchdog();
    view->watchdogTicks = 0;
    RunFor(3000, 10);
    EXPECT_EQ(view->watchdogTicks, 0);
    EXPECT_EQ(view->watchdogLock, 0);
}

}  // namespace

namespace {

TEST_F(TableViewCommandsTest, APressOnTheBareTableStopsAutomaticPlayOnce)
{
    // A hover of 0 means that no object is under the pointer. The first two cases share their
    // point and differ only in that.
    struct Case {
        int x, y, hover;
        bool stops;
    };
    const Case cases[] = {
        {500, 400, 0, true},    // inside the laid-out table (10, 20)-(1010, 720)
        {500, 400, 77, false},  // on another object
        {5, 400, 0, false},     // left of the table
        {500, 730, 0, false},   // below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Set directly and not through the toggle command, so a noted ToggleAutoPlay can only come
        // from the press.
        view->SetAutoPlay(1);
        LmInputState state{};
        state.x = c.x;
        state.y = c.y;
        state.hover = c.hover;
        EXPECT_EQ(Calls(kTvEvTablePress, 0, reinterpret_cast<intptr_t>(&state)),
                  c.stops ? Calls_{"ToggleAutoPlay"} : Calls_{});
        EXPECT_EQ(view->GetAutoPlay(), c.stops ? 0 : 1);
        // Once off (or never hit), a second press does nothing.
        EXPECT_TRUE(Calls(kTvEvTablePress, 0, reinterpret_cast<intptr_t>(&state)).empty());
    }
}

}  // namespace
