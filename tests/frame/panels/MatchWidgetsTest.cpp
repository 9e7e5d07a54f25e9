// The frame scene's match widgets on real modules (headless display, fake clock): login replies,
// sign-up and withdraw, the countdown, the begin, washout and tables-left lines, the queue of
// match ends and results, and the result dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmBitmapText.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmEventQueue.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameNotifySink.h"
#include "frame/panels/GameFrameScene.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/SubSystem.h"
#include "host/Window.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/frame/panels/PanelTestSupport.h"
#include "tests/support/HallSim.h"

namespace {

// Remembers the last text it was given.
class RecordingText : public CLmBitmapText {
public:
    // The text is copied into a std::string before it goes on to the base, so a check can still
    // read it after the caller's buffer is gone. A null text has no meaning here: assigning null
    // to a std::string is undefined.
    void SetText(const char* text) override
    {
        shown = text;
        CLmBitmapText::SetText(text);
    }
    std::string shown;
};

std::string TextOf(CLmBitmapText* text)
{
    return text ? static_cast<RecordingText*>(text)->shown : "<none>";
}

// The scene under test, with its match widgets real and the rest left out. It notes the id of each
// event that reaches it, makes its texts readable through NewMatchText, and opens
// LayoutMatchWidgets so that the fixture can place the widgets itself.
class MatchScene : public CGameFrameScene {
public:
    using CGameFrameScene::LayoutMatchWidgets;
    // The base version is not called, so the scene starts with its name and match widgets alone;
    // the fixture adds the main game and side bar afterwards.
    void OnCreate() override
    {
        SetName("GameFrame");
        CreateMatchWidgets();
    }
    // The id is noted before anything handles it, so Count sees events that the match code
    // consumes as well. The match code is asked first, then the close event is swallowed, and what
    // remains goes to the frame.
    int OnEvent(LmEvent* event) override
    {
        events.push_back(event->eventId);
        if (OnMatchEvent(event))
            return 1;
        // Closing the client is the frame's: here it is only counted.
        if (event->eventId == kFrEvCloseWindow)
            return 1;
        return CGameFrameScene::OnEvent(event);
    }
    // This is what makes the cast in TextOf valid for the scene's match texts.
    CLmBitmapText* NewMatchText() override { return new RecordingText; }
    int Count(int32_t id) const
    {
        int n = 0;
        for (int32_t e : events)
            n += e == id;
        return n;
    }
    std::vector<int32_t> events;
};

// Stands in for the wire: the four overridden requests note their id and report success, so a test
// can count what would have been sent without a server. The sign-up and withdraw ids are the ones
// the in-process server logs in the network test below.
class MatchConnection : public CGameConnection {
public:
    bool SignUpMatch() override
    {
        sent.push_back(201231);
        return true;
    }
    bool WithdrawMatch() override
    {
        sent.push_back(201232);
        return true;
    }
    bool SendMatchCheckIn() override
    {
        sent.push_back(201221);
        return true;
    }
    bool SendMatchRoundAck() override
    {
        sent.push_back(201161);
        return true;
    }
    int Count(int32_t id) const
    {
        int n = 0;
        for (int32_t e : sent)
            n += e == id;
        return n;
    }
    std::vector<int32_t> sent;
};

// Hands the widgets the scene that the test chooses and counts match logins instead of performing
// them. The frame stays null until the fixture sets it, and a test may swap it.
class MatchApp : public frametest::TestApp {
public:
    CFrameSceneBase* GetFrameScene() override { return frame; }
    host::BOOL LoginMatch() override
    {
        ++logins;
        return 1;
    }
    CFrameSceneBase* frame = nullptr;
    int logins = 0;
};

// The offset counts bytes, not words, and nothing checks it against the record's size. The copy
// goes through memcpy, so the place need not be aligned and the record's real type does not
// matter.
void SetWord(void* record, std::size_t at, int32_t v)
{
    std::memcpy(static_cast<uint8_t*>(record) + at, &v, sizeof(v));
}

// The counterpart of SetWord, with the same rule: the four bytes from the offset on must lie
// inside the record.
int32_t GetWord(const void* record, std::size_t at)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof(v));
    return v;
}

// Builds a match-mode scene with a recording main game and side bar in a 600 by 600 area. Both
// recorders write to one shared log, so a test can check the order of events between the two and
// not just within one.
class MatchWidgets : public paneltest::PanelFixture {
protected:
    MatchWidgets()
    {
        const std::vector<uint32_t> one{0xFF204060};
        // The sizes double as identities: the eight banners are 101 to 108 wide, the begin
        // animation 90, the end picture 70 and the named table picture 150. A test reads the width
        // of the shown animation to learn which picture was chosen, so a new picture needs a width
        // of its own.
        struct Pic {
            const char* name;
            int w, h, frames;
        } pictures[] = {
            {"animation_WaitArrangeTable.pps", 120, 60, 2},
            {"animation_NoSignUp.pps", 100, 80, 2},
            {"animation_MatchBegin.pps", 90, 90, 2},
            {"animation_MatchEnd.pps", 70, 70, 1},  // a still picture
            {"btn_signup.pps", 60, 30, 4},
            {"btn_giveup.pps", 50, 20, 4},
            {"word_waitmatchstart.pps", 12, 16, 18},
            {"digit_waitmatchstart.pps", 10, 16, 10},
            {"word_washturn.pps", 12, 16, 6},
            {"word_resttable.pps", 12, 16, 11},
            {"MatchResultDlg.pps", 300, 200, 1},
            {"btn_redcrossEx.pps", 20, 20, 4},
            {"btn_ExChange.pps", 80, 24, 4},
            {"btn_Award.pps", 80, 26, 4},
            {"digit_MatchRank.pps", 14, 20, 10},
            {"bit_systemboard.pps", 270, 190, 1},
            {"btn_gameset_ok.pps", 60, 24, 4},
            {"bit_Washout.pps", 101, 41, 1},
            {"bit_MatchEnd.pps", 102, 42, 1},
            {"bit_MatchLate.pps", 103, 43, 1},
            {"bit_SystemCancel.pps", 104, 44, 1},
            {"bit_WaitSignUpCheck.pps", 105, 45, 1},
            {"bit_SystemRejected.pps", 106, 46, 1},
            {"bit_MatchStarted.pps", 107, 47, 1},
            {"bit_SelfCancel.pps", 108, 48, 1},
            {"table_pic.pps", 150, 50, 1},
        };
        for (const Pic& p : pictures)
            AddSolidPicture(p.name, p.w, p.h, std::vector<uint32_t>(size_t(p.frames), 0xFF204060));
        // The mode has to be set before AddObject below: with 0 the scene makes no match widgets,
        // as the last test shows. The pictures are registered earlier still, so that the widgets
        // find them.
        app.match = 1;
        app.connection = &connection;
        scene = new MatchScene;
        app.frame = scene;
        objects->AddObject(scene, root);
        mainGame = new frametest::Recording<CMainGame>;
        mainGame->name = "MainGame";
        // One log for both recorders, with the name in front of each entry, gives lines such as
        // "MainGame:80000028:7".
        mainGame->shared = &log;
        scene->AddMainGame(mainGame);
        // Positions expected in the tests follow from this area: the give-up button's bottom at
        // 600, the begin animation at y 200, the result dialog at 300, 360.
        const host::RECT area{0, 0, 600, 600};
        mainGame->SetRect(&area);
        side = new frametest::Recording<CSubSystem>;
        side->name = "SubSystem";
        side->shared = &log;
        scene->AddSubSystem(side);
        scene->LayoutMatchWidgets(area);
    }

    // The seconds left are the word at byte 32 of the match state. The countdown changes that word
    // in place, so the tests set and read it directly.
    void SetSecondsLeft(int32_t s) { SetWord(&app.MatchState(), 32, s); }
    int32_t SecondsLeft() { return GetWord(&app.MatchState(), 32); }
    // Builds a 224-byte result body. Later checks show where some words end up: the rank (20) goes
    // to the rank list, the words at 180, 184 and 188 to the chair, and the award id (36) picks
    // the button, with 0 meaning the exchange. The user id at 12 must match the rank entry and
    // chair a test prepares. Unset bytes are 0, which also ends the award text.
    std::vector<uint8_t> Result(int rank, int awardId)
    {
        std::vector<uint8_t> body(224, 0);
        SetWord(body.data(), 12, 1001);
        SetWord(body.data(), 16, 555);
        SetWord(body.data(), 20, rank);
        SetWord(body.data(), 24, 12);
        SetWord(body.data(), 32, 300);
        SetWord(body.data(), 36, awardId);
        std::strcpy(reinterpret_cast<char*>(body.data()) + 44, "award");
        SetWord(body.data(), 180, 6);
        SetWord(body.data(), 184, 321);
        SetWord(body.data(), 188, 99);
        return body;
    }

    MatchApp app;
    MatchConnection connection;
    MatchScene* scene = nullptr;
    frametest::Recording<CMainGame>* mainGame = nullptr;
    frametest::Recording<CSubSystem>* side = nullptr;
    std::vector<std::string> log;
};

// ---- login replies -----------------------------------------------------------------------------
TEST_F(MatchWidgets, LoggedInTellsMainGameThenSideBarAndOffersGiveUp)
{
    // Starting the countdown takes one second off at once: 100 becomes 99, shown as 1 minute 39.
    SetSecondsLeft(100);
    // The word at byte 44 comes back as the value of event 80000028, for the main game and the
    // side bar alike.
    SetWord(&app.MatchState(), 44, 7);
    scene->OnMatchLoggedIn(nullptr, 0);
    // The order is part of the check: the main game hears both of its events before the side bar
    // hears its first, and the side bar gets one more at the end.
    const std::vector<std::string> want{"MainGame:80000030:0", "MainGame:80000028:7", "SubSystem:80000030:0",
                                        "SubSystem:80000028:7", "SubSystem:80000083:0"};
    EXPECT_EQ(log, want);
    EXPECT_TRUE(scene->GetGiveUpButton()->IsShown());
    EXPECT_TRUE(scene->GetGiveUpButton()->IsEnabled());
    EXPECT_EQ(scene->GetGiveUpButton()->GetLeft(), 0);
    EXPECT_EQ(scene->GetGiveUpButton()->GetBottom(), 600);
    EXPECT_EQ(TextOf(scene->GetCountdownText()), "比赛倒计时:1分39秒");

    // Once begun there is nothing to give up.
    scene->GetGiveUpButton()->Hide();
    app.MatchState().state = kMatchStateBegun;
    scene->OnMatchLoggedIn(nullptr, 0);
    EXPECT_FALSE(scene->GetGiveUpButton()->IsShown());
}

TEST_F(MatchWidgets, NotSignedUpShowsTheFeeBesideTheButton)
{
    // The kind picks the currency word, and an unknown kind such as 3 leaves the fee text empty
    // while the button is still offered. The last row goes through the self-cancelled banner,
    // which has a wider picture (108, not 100) and a smaller gap before the fee.
    const struct {
        int kind, fee;
        bool self;
        const char* text;
        int gap;
    } rows[] = {
        {1, 500, false, "报名费500两\r\n", 10},
        {2, 30, false, "报名费30通宝\r\n", 10},
        {3, 500, false, "", 10},
        {1, 200, true, "报名费200两\r\n", 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        SetWord(&app.MatchBlock(), 1232, row.kind);
        SetWord(&app.MatchBlock(), 1236, row.fee);
        if (row.self)
            scene->ShowSelfCancelled(nullptr, 0);
        else
            scene->ShowNotSignedUp(nullptr, 0);
        CLmAnimation* wait = scene->GetWaitAnimation();
        CLmButton* button = scene->GetSignUpButton();
        EXPECT_TRUE(wait->IsShown());
        EXPECT_EQ(wait->GetWidth(), row.self ? 108 : 100);
        EXPECT_TRUE(button->IsShown() && button->IsEnabled());
        EXPECT_EQ(button->GetX(), wait->GetX());
        // Positions are centres. The button is 30 high, so a centre 30 below the picture's bottom
        // leaves a gap of 15 above the button.
        EXPECT_EQ(button->GetY(), wait->GetBottom() + button->GetHeight());
        CLmBitmapText* fee = scene->GetFeeText();
        EXPECT_EQ(TextOf(fee), row.text);
        // Half the fee's width is added because x is the centre, so the gap is measured from the
        // button's right edge to the text's left edge.
        EXPECT_EQ(fee->GetX(), button->GetRight() + row.gap + fee->GetWidth() / 2);
        EXPECT_EQ(fee->GetY(), button->GetY());
    }
}

TEST_F(MatchWidgets, BannersLoopAndCloseTheClientAfterFifteenSeconds)
{
    using Show = void (CGameFrameScene::*)(const void*, int);
    // The width tells which banner was shown. The self-cancelled row is the exception that leaves
    // the client open, because it offers signing up again.
    const struct {
        Show show;
        int width;
        bool closes;
    } rows[] = {
        {&CGameFrameScene::ShowWashedOut, 101, true},
        {&CGameFrameScene::ShowMatchEnded, 102, true},
        {&CGameFrameScene::ShowMatchLate, 103, true},
        {&CGameFrameScene::ShowSystemCancelled, 104, true},
        {&CGameFrameScene::ShowWaitSignUpCheck, 105, true},
        {&CGameFrameScene::ShowSystemRejected, 106, true},
        {&CGameFrameScene::ShowMatchStarted, 107, true},
        {&CGameFrameScene::ShowSelfCancelled, 108, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        // The scene's event list grows over the whole test, so without clearing it a close from an
        // earlier row would be counted in this one.
        scene->events.clear();
        (scene->*row.show)(nullptr, 0);
        EXPECT_TRUE(scene->GetWaitAnimation()->IsShown());
        EXPECT_EQ(scene->GetWaitAnimation()->GetWidth(), row.width);
        // The two runs bracket the limit: nothing at 14.9 seconds, the close by 15.1. The steps
        // are 100 ms, so the check is no finer than that.
        RunFor(14900, 100);
        EXPECT_EQ(scene->Count(kFrEvCloseWindow), 0);
        RunFor(200, 100);
        EXPECT_EQ(scene->Count(kFrEvCloseWindow), row.closes ? 1 : 0);
    }
}

// ---- sign-up and withdraw ----------------------------------------------------------------------
TEST_F(MatchWidgets, ClickedButtonSendsAndStaysDisabledFiveSeconds)
{
    const struct {
        bool signUp;
        int32_t request;
    } rows[] = {{true, 201231}, {false, 201232}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        CLmButton* button = row.signUp ? scene->GetSignUpButton() : scene->GetGiveUpButton();
        // Enabled by hand, so the click counts whatever state the button starts in.
        button->SetEnabled(1);
        button->FireClick();
        Tick();
        EXPECT_EQ(connection.Count(row.request), 1);
        EXPECT_FALSE(button->IsEnabled());
        // 4.9 seconds still finds the button disabled, and 5.1 finds it enabled again.
        RunFor(4900, 100);
        EXPECT_FALSE(button->IsEnabled());
        RunFor(200, 100);
        EXPECT_TRUE(button->IsEnabled());
    }
}

// The buttons against the game server in this process: what it logs of each body, and its answers.
class MatchWidgetsSignUpNet : public MatchWidgets {};

TEST_F(MatchWidgetsSignUpNet, ButtonsSendFiftySixByteBodiesTheServerTakes)
{
    // These three ids are expected again as the first words of the request the server logs, so
    // they are set in the app's records before connecting.
    constexpr int32_t kUser = 1001, kGame = 5, kRoom = 1;
    ServerConfig config = lmtest::TestServerConfig();
    // The test reads the bodies back from the server's log, so request logging must be on before
    // the server is built from this config.
    config.logRequests = true;
    config.matchStartSeconds = 3600;
    lmtest::InProcessServer server(config);
    frametest::WriteTestKeyTable();
    // Notices reach this thread through its message queue, and ConnectTo below is given the
    // thread's id, so the queue has to exist first.
    host::EnsureMessageQueue();
    app.StartFields().userId = kUser;
    app.StartFields().gameId = kGame;
    app.RoomRecord().roomId = kRoom;
    *app.GetSeatRecord(0) = frametest::Player(kUser, 0, "阿明");
    CGameConnection real;
    ASSERT_TRUE(frametest::ConnectTo(real, server, host::GetCurrentThreadId()));
    app.connection = &real;
    std::string text;
    ASSERT_TRUE(real.LoginMatch(text)) << text;

    // The rows depend on their order: the withdrawal takes back the sign-up of the row before,
    // which is why the count goes from 1 to 0.
    const struct {
        bool signUp;
        int32_t request;
        int32_t answer;
        int32_t count;  // signed up afterwards
    } rows[] = {{true, 201231, 211203, 1}, {false, 201232, 211204, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        CLmButton* button = row.signUp ? scene->GetSignUpButton() : scene->GetGiveUpButton();
        button->SetEnabled(1);
        button->FireClick();
        Tick();
        // Collects up to the signed-up count notice (211242), waiting at most five seconds. The
        // answer to the request comes just before it, so the checks look at the last two notices
        // and ignore earlier ones.
        const std::vector<lmtest::ServerNotice> notices = lmtest::CollectNotices(211242, 5000);
        ASSERT_GE(notices.size(), 2u);
        EXPECT_EQ(notices[notices.size() - 2].id, row.answer);
        ASSERT_EQ(notices.back().id, 211242);
        ASSERT_GE(notices.back().body.size(), 4u);
        EXPECT_EQ(GetWord(notices.back().body.data(), 0), row.count);
        // The server's line of the request: its length and first six words (user, game, room).
        const std::string log = frametest::ReadTestLog();
        // From here on, "log" is the server's text and hides the fixture's event list of the same
        // name.
        const std::string head = "request " + std::to_string(row.request) + " from #";
        std::string line;
        // A later match replaces an earlier one, so the last line with a body length is kept.
        // Lines with the same start but no length are passed over.
        for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
            // If the line has no line break after it, find_first_of gives npos, the length becomes
            // huge and substr stops at the end of the text.
            const std::string l = log.substr(at, log.find_first_of("\r\n", at) - at);
            if (l.find(" bytes, ") != std::string::npos)
                line = l;
        }
        const std::size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << "the request's line";
        // The expected piece is exactly 11 characters long, colon and comma included, so another
        // length such as 156 would not match.
        EXPECT_EQ(line.substr(colon, 11), ": 56 bytes,") << line;
        const std::string words = " words " + std::to_string(kUser) + " " + std::to_string(kGame) + " " +
                                  std::to_string(kRoom) + " 0 0 0";
        // Sizes are unsigned: without this check a short line would make the subtraction below
        // wrap round and substr throw.
        ASSERT_GE(line.size(), words.size());
        // The words are compared with the tail of the line, so further words after the sixth would
        // fail the check too.
        EXPECT_EQ(line.substr(line.size() - words.size()), words) << line;
    }
    // Nothing left to paint, or draining this thread's messages keeps meeting the window's paint.
    host::ValidateRect(window, nullptr);
    real.Disconnect();
    // Takes the messages still waiting after the disconnect without waiting for more, so they do
    // not stay in this thread's queue for a later test.
    lmtest::CollectNotices(0, 0);
}

TEST_F(MatchWidgets, SignUpTakenHidesTheOfferAndLogsInAgain)
{
    // Kind 1 gives the fee a visible text, so hiding it is a real change.
    SetWord(&app.MatchBlock(), 1232, 1);
    SetWord(&app.MatchBlock(), 1236, 100);
    using Taken = void (CGameFrameScene::*)();
    for (Taken taken : {&CGameFrameScene::ShowSignUpSucceeded, &CGameFrameScene::ShowWithdrawn}) {
        SetSecondsLeft(500);
        scene->ShowNotSignedUp(nullptr, 0);
        // Started so that there is a running countdown to stop; the 500 seconds drop to 499 here.
        // The second pass sets and shows it all again after the first has hidden it.
        scene->StartMatchCountdown();
        // The app counts logins over the whole test, so each pass compares with its own starting
        // count.
        const int logins = app.logins;
        (scene->*taken)();
        EXPECT_EQ(app.logins, logins + 1);
        EXPECT_FALSE(scene->GetSignUpButton()->IsShown());
        EXPECT_FALSE(scene->GetFeeText()->IsShown());
        EXPECT_FALSE(scene->GetWaitAnimation()->IsShown());
        EXPECT_FALSE(scene->GetCountdownText()->IsShown());
        ASSERT_NE(scene->GetSystemBoard(), nullptr);
        EXPECT_TRUE(scene->GetSystemBoard()->IsShown());
        // The countdown stopped with the offer.
        const int32_t s = SecondsLeft();
        RunFor(2000, 100);
        EXPECT_EQ(SecondsLeft(), s);
    }
    EXPECT_EQ(music->played.back(), "snd_dang");
}

// ---- countdown ---------------------------------------------------------------------------------
TEST_F(MatchWidgets, CountdownTexts)
{
    // One second comes off before the text is made: 90061 becomes 90060, which is 86400 + 3600 +
    // 60, hence 1 day, 1 hour, 1 minute, 0 seconds. Leading units that are 0 are left out. At 61
    // the remaining 60 seconds hide the give-up button. A start at 0 is its own case: it stays 0,
    // uses the full wording and leaves the button alone.
    const struct {
        int32_t seconds;
        const char* text;
        bool giveUpShown;
    } rows[] = {
        {90061, "比赛倒计时:1天1小时1分0秒", true},
        {3600, "比赛倒计时:59分59秒", true},
        {61, "比赛倒计时:1分0秒", false},
        {0, "比赛倒计时:0时0分0秒", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Shown again for each row, since the row with 61 seconds hides it and the row after
        // expects it visible.
        scene->GetGiveUpButton()->Show();
        SetSecondsLeft(row.seconds);
        scene->StartMatchCountdown();
        EXPECT_EQ(TextOf(scene->GetCountdownText()), row.text);
        EXPECT_TRUE(scene->GetCountdownText()->IsShown());
        EXPECT_EQ(scene->GetGiveUpButton()->IsShown() != 0, row.giveUpShown);
    }
    // At 0 no timer runs.
    RunFor(3000, 100);
    // The count stops at 0 and does not go negative.
    EXPECT_EQ(SecondsLeft(), 0);
    EXPECT_EQ(TextOf(scene->GetCountdownText()), "比赛倒计时:0时0分0秒");
}

TEST_F(MatchWidgets, CountdownCatchesUpAfterABlockWithOneTimer)
{
    SetSecondsLeft(100);
    scene->StartMatchCountdown();
    EXPECT_EQ(SecondsLeft(), 99);
    Tick();      // the timer starts
    // One late tick has to make up for three seconds: 99 goes to 96, not 98.
    Tick(3000);  // the UI thread was blocked three seconds
    Tick();
    EXPECT_EQ(SecondsLeft(), 96);
    // A second login while it runs: still one tick a second.
    scene->StartMatchCountdown();
    // Starting again takes its own second off at once, 96 to 95.
    EXPECT_EQ(SecondsLeft(), 95);
    RunFor(2100, 50);
    // Two seconds pass, so one timer gives 93. A second timer beside the first would give 91.
    EXPECT_EQ(SecondsLeft(), 93);
    EXPECT_EQ(TextOf(scene->GetCountdownText()), "比赛倒计时:1分33秒");
}

// ---- begin, washout and tables left ------------------------------------------------------------
TEST_F(MatchWidgets, BeginFadesThenChecksIn)
{
    // Gives the begin a countdown text to hide.
    SetSecondsLeft(30);
    scene->StartMatchCountdown();
    app.MatchState().state = kMatchStateBegun;
    scene->OnMatchBegin(nullptr);
    EXPECT_EQ(log.back(), "SubSystem:80000025:0");
    // A group other than 0 means the fade is still running; it returns to 0 once the check-in has
    // been sent.
    EXPECT_NE(scene->GetMatchBeginGroup(), 0u);
    EXPECT_FALSE(scene->GetCountdownText()->IsShown());
    ASSERT_NE(scene->GetCentreAnimation(), nullptr);
    EXPECT_EQ(scene->GetCentreAnimation()->GetWidth(), 90);
    EXPECT_EQ(scene->GetCentreAnimation()->GetY(), 200);
    EXPECT_EQ(music->played.back(), "Snd_GameStart");
    // Long enough for the whole fade. The check-in belongs to its end, so exactly one must have
    // been sent by now.
    RunFor(2500, 30);
    EXPECT_EQ(scene->GetCentreAnimation()->GetAlpha(), 0.0);
    EXPECT_EQ(connection.Count(201221), 1);
    EXPECT_EQ(scene->GetMatchBeginGroup(), 0u);
    EXPECT_TRUE(scene->GetWaitAnimation()->IsShown());
}

TEST_F(MatchWidgets, MatchEndDuringTheFadeStopsTheGroup)
{
    app.MatchState().state = kMatchStateBegun;
    scene->OnMatchBegin(nullptr);
    RunFor(300, 30);
    // The state turns to over before the end is queued, while the fade is still under way.
    app.MatchState().state = kMatchStateOver;
    std::vector<uint8_t> end(40, 0);
    scene->QueueMatchEnd(end.data());
    // The group is stopped as the end is queued, before any tick, and does not wait for the end to
    // be shown.
    EXPECT_EQ(scene->GetMatchBeginGroup(), 0u);
    // The test above finds the check-in sent within 2.5 seconds, so none after 3.3 shows that the
    // fade was cancelled and not merely late.
    RunFor(3000, 30);
    EXPECT_EQ(connection.Count(201221), 0);
}

TEST_F(MatchWidgets, WashoutRoundLineAndTheDelayedAck)
{
    for (int running : {1, 0}) {
        SCOPED_TRACE(running);
        log.clear();
        // The word at byte 224 of the chair head is the round number in the text.
        SetWord(&app.ChairHead(), 224, 3);
        if (running)
            app.SetGameRunning();
        else
            app.ClearGameRunning();
        // The connection keeps its requests from row to row, so the acknowledgements are counted
        // from here.
        const int acks = connection.Count(201161);
        scene->ShowWashoutRound();
        EXPECT_EQ(TextOf(scene->GetWashoutText()), "定局淘汰第3轮");
        EXPECT_TRUE(scene->GetWashoutText()->IsShown());
        EXPECT_EQ(log, std::vector<std::string>{"MainGame:80000002:0"});
        RunFor(2100, 100);
        EXPECT_FALSE(scene->GetWashoutText()->IsShown());
        // Together with the 2.1 seconds above this makes 14.9, just short of the acknowledgement;
        // the next run passes 15.
        RunFor(12800, 100);
        EXPECT_EQ(connection.Count(201161), acks);
        RunFor(200, 100);
        // "running" is 1 or 0, so it is also the number of acknowledgements expected: one while
        // the game runs, none otherwise.
        EXPECT_EQ(connection.Count(201161), acks + running);
    }
}

TEST_F(MatchWidgets, TablesLeft)
{
    // A promoted count of 0 drops the second half of the line. With a count, the line also begins
    // with a space. With the picture flag set, the text is not a message but a picture's name
    // without its ending, here table_pic.pps.
    const struct {
        int32_t picture, tables, promoted;
        const char* text;
        const char* line;
    } rows[] = {
        {0, 3, 0, "", "还有3桌游戏中"},
        {0, 3, 8, "", " 还有3桌游戏中，前8名晋级"},
        {1, 2, 0, "table_pic", "还有2桌游戏中"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // The head takes 28 bytes and the text field 256. The zero fill ends the short texts
        // copied in below.
        std::vector<uint8_t> body(28 + 256, 0);
        SetWord(body.data(), 16, row.picture);
        SetWord(body.data(), 20, row.tables);
        SetWord(body.data(), 24, row.promoted);
        std::strcpy(reinterpret_cast<char*>(body.data()) + 28, row.text);
        scene->ShowTablesLeft(body.data());
        EXPECT_EQ(TextOf(scene->GetTablesLeftText()), row.line);
        EXPECT_TRUE(scene->GetTablesLeftText()->IsShown());
        if (row.picture) {
            EXPECT_EQ(scene->GetWaitAnimation()->GetWidth(), 150);
            EXPECT_TRUE(scene->GetWaitAnimation()->IsShown());
        }
    }
    // A text without the picture flag goes to the chat.
    std::vector<uint8_t> body(28 + 256, 0);
    std::strcpy(reinterpret_cast<char*>(body.data()) + 28, "hello");
    scene->ShowTablesLeft(body.data());
    ASSERT_FALSE(side->texts.empty());
    EXPECT_EQ(side->texts.back(), " <z=qz系统通知><c=255> hello");

    // A text that fills its field without an end stops at the field.
    std::memset(body.data() + 28, 'a', 256);
    scene->ShowTablesLeft(body.data());
    // The buffer ends with the field, so exactly 256 letters may appear, with nothing after them.
    EXPECT_EQ(side->texts.back(), " <z=qz系统通知><c=255> " + std::string(256, 'a'));

    // Once the match is over: ignored.
    app.MatchState().state = kMatchStateOver;
    // Hidden first, because the rows above left it showing; if the message were acted on, it would
    // reappear.
    scene->GetTablesLeftText()->Hide();
    SetWord(body.data(), 20, 5);
    scene->ShowTablesLeft(body.data());
    EXPECT_FALSE(scene->GetTablesLeftText()->IsShown());
}

// ---- the queue ---------------------------------------------------------------------------------
TEST_F(MatchWidgets, BusyQueueHoldsEndAndResultUntilFired)
{
    CLmEventQueue* queue = scene->GetMatchEventQueue();
    ASSERT_NE(queue, nullptr);
    queue->SetBusy();  // a round's result is on the table
    std::vector<uint8_t> end(40, 0);
    scene->QueueMatchEnd(end.data());
    // The temporary body is gone after this statement, while the result is shown many ticks later,
    // so the queue has to hold its own copy.
    scene->QueueMatchResult(Result(2, 0).data());
    RunFor(500, 50);
    EXPECT_EQ(scene->GetCentreAnimation(), nullptr);
    EXPECT_EQ(scene->GetResultDialog(), nullptr);

    // Firing once is enough to release both: the end shows on the next tick and the result on the
    // one after.
    queue->FireNext();
    Tick();
    ASSERT_NE(scene->GetCentreAnimation(), nullptr);
    EXPECT_EQ(scene->GetCentreAnimation()->GetWidth(), 70);
    EXPECT_EQ(music->played.back(), "Snd_GameWin");
    // Still missing after the first tick, which shows that the queue handles one entry a tick.
    EXPECT_EQ(scene->GetResultDialog(), nullptr);
    Tick();
    ASSERT_NE(scene->GetResultDialog(), nullptr);
    EXPECT_TRUE(scene->GetResultDialog()->IsShown());
    EXPECT_EQ(queue->WaitingCount(), 0u);
}

TEST_F(MatchWidgets, IdleQueueShowsBothInOrder)
{
    std::vector<uint8_t> end(40, 0);
    scene->QueueMatchEnd(end.data());
    scene->QueueMatchResult(Result(2, 0).data());
    Tick();
    Tick();
    ASSERT_NE(scene->GetResultDialog(), nullptr);
    EXPECT_TRUE(scene->GetResultDialog()->IsShown());
    const auto endAt =
        std::find(scene->events.begin(), scene->events.end(), CGameFrameScene::kEvMatchEndQueued);
    const auto resultAt =
        std::find(scene->events.begin(), scene->events.end(), CGameFrameScene::kEvMatchResultQueued);
    // If the end event had never come, endAt would be the end of the list and this would fail. A
    // missing result event would slip through here, but the dialog check above covers it.
    EXPECT_LT(endAt, resultAt);
    EXPECT_EQ(scene->GetMatchEventQueue()->IsBusy(), 0);
}

// The result's buttons open their pages in the hall: hallsim logs the page request (type 11)
// with the activity URL and the award's query, or the exchange's.
TEST_F(MatchWidgets, ResultButtonsOpenTheirPagesInTheHall)
{
    lmtest::HallSim sim;
    ASSERT_TRUE(sim.Start("game-id 20\nroom 30\nuid 1001\ntable 3\nchair 0\nmode match\n"));
    // The page requests go to this window, so it must be set before a button is clicked. The ids
    // that follow repeat those in the simulator's script.
    app.StartFields().hallWindow = static_cast<int>(sim.hall);
    app.StartFields().userId = 1001;
    app.StartFields().gameId = 20;
    app.StartFields().roomId = 30;
    std::strcpy(app.MatchBlock().activityUrl, "http://127.0.0.1/act?m=4");
    // The address already has a query, so the page's own part is joined with "&". An award id
    // other than 0 adds the id itself; 0 opens the exchange page, which carries none.
    const struct {
        int awardId;
        const char* url;
    } rows[] = {
        {7, "http://127.0.0.1/act?m=4&act=lj&awardid=7"},
        {0, "http://127.0.0.1/act?m=4&act=dj"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        scene->ShowMatchResult(Result(3, row.awardId).data());
        CLmButton* button = row.awardId ? scene->GetAwardButton() : scene->GetExchangeButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsShown());
        button->FireClick();
        Tick();
        std::vector<std::string> pages;
        // The simulator's lines may include other messages, so they are filtered by type; a line
        // without a type reads as -1 and drops out.
        for (const std::string& line : sim.SentUntilMarker())
            if (lmtest::JsonInt(line, "type", -1) == 11)
                pages.push_back(line);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(lmtest::JsonText(pages[0], "url"), row.url) << pages[0];
        EXPECT_EQ(lmtest::JsonInt(pages[0], "userId", 0), 1001);
        EXPECT_EQ(lmtest::JsonInt(pages[0], "value", 0), 1);
        // Hidden, so that the next result shows afresh (a result while shown is only kept).
        scene->GetResultDialog()->Hide();
    }
}

// ---- hostile bodies ----------------------------------------------------------------------------
// Bodies a peer may send, each in a buffer of exactly its length, through the sink as the main
// window hands them: nothing is read past a body, counts are checked, texts end at their field.
TEST_F(MatchWidgets, HostileBodiesThroughTheSinkReadNothingPastTheirEnd)
{
    RankList& ranks = app.Ranks();
    // One known entry serves as a marker: the bad rank lists below carry user 4242 first, so
    // accepting one would overwrite 1001.
    ranks.head.count = 1;
    ranks.entries[0].userId = 1001;
    app.GetChairRecord(0)->userId = 1001;
    const std::string chatHead = " <z=qz系统通知><c=255> ";
    // The rows share one scene and one rank list, so their order matters: the result comes last
    // because it changes the rank. A row without a check passes if delivery reports success
    // without a fault.
    const struct {
        const char* name;
        int32_t id;
        std::vector<uint8_t> body;
        std::function<void()> check;
    } rows[] = {
        {"tables left, a text without its end", 211220,
         [] {
             std::vector<uint8_t> b(28 + 256, 'b');
             SetWord(b.data(), 16, 0);
             SetWord(b.data(), 20, 3);
             SetWord(b.data(), 24, 0);
             return b;
         }(),
         [&] {
             EXPECT_EQ(TextOf(scene->GetTablesLeftText()), "还有3桌游戏中");
             ASSERT_FALSE(side->texts.empty());
             EXPECT_EQ(side->texts.back(), chatHead + std::string(256, 'b'));
         }},
        {"rank list counting 101 entries", 211170,
         [] {
             // A list is a 24-byte head with the count at 4, followed by 64 bytes per entry. All
             // 101 entries are present here, so the count itself is the reason to refuse it.
             std::vector<uint8_t> b(24 + 101 * 64, 0);
             SetWord(b.data(), 4, 101);
             SetWord(b.data(), 24, 4242);
             return b;
         }(),
         [&] {
             EXPECT_EQ(ranks.head.count, 1);
             EXPECT_EQ(ranks.entries[0].userId, 1001);
         }},
        {"rank list counting more entries than came", 211170,
         [] {
             // The count says 3, which needs 216 bytes, but two entries make only 152. The whole
             // list is refused, including the entries that did arrive.
             std::vector<uint8_t> b(24 + 2 * 64, 0);
             SetWord(b.data(), 4, 3);
             SetWord(b.data(), 24, 4242);
             return b;
         }(),
         [&] { EXPECT_EQ(ranks.entries[0].userId, 1001); }},
        {"player details of 8 bytes", 211241,
         [] {
             std::vector<uint8_t> b(8, 0xFF);
             SetWord(b.data(), 0, 1001);
             return b;
         }(),
         nullptr},
        {"match end of 4 bytes", 211190, std::vector<uint8_t>(4, 0xEE), nullptr},
        {"result of 100 bytes, the award text without its end", 211191,
         [] {
             // The award text starts at 44, so it runs to the body's last byte without a
             // terminator, and the words at 180 to 188 are absent altogether. The rank at 20 did
             // arrive and must still be used.
             std::vector<uint8_t> b(100, 'x');
             SetWord(b.data(), 12, 1001);
             SetWord(b.data(), 16, 555);
             SetWord(b.data(), 20, 4);
             SetWord(b.data(), 24, 12);
             SetWord(b.data(), 32, 300);
             SetWord(b.data(), 36, 0);
             return b;
         }(),
         [&] {
             // Two ticks, because the queue shows one entry a tick and the match end from the row
             // before may be ahead of this result.
             Tick();
             Tick();
             ASSERT_NE(scene->GetResultDialog(), nullptr);
             EXPECT_TRUE(scene->GetResultDialog()->IsShown());
             EXPECT_EQ(ranks.entries[0].rank, 4);
             ASSERT_NE(scene->GetExchangeButton(), nullptr);
             EXPECT_TRUE(scene->GetExchangeButton()->IsShown());
         }},
    };
    CGameNotifySink sink;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy on the heap of exactly the body's size, so a read past it is a fault.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[row.body.size()]);
        std::memcpy(exact.get(), row.body.data(), row.body.size());
        EXPECT_TRUE(sink.Deliver(row.id, exact.get(), static_cast<int>(row.body.size())));
        // Calling an empty std::function throws, so rows without a check are skipped here.
        if (row.check)
            row.check();
    }
}

// ---- the result dialog -------------------------------------------------------------------------
TEST_F(MatchWidgets, ResultPicksAwardOrExchangeWithOneSetOfButtons)
{
    // The result is matched to this entry by user id 1001, the id that Result writes into each
    // body.
    RankList& ranks = app.Ranks();
    ranks.head.count = 1;
    ranks.entries[0].userId = 1001;
    GameChairRecord* chair = app.GetChairRecord(0);
    chair->userId = 1001;

    scene->ShowMatchResult(Result(3, 0).data());
    CLmButton* close = scene->GetResultCloseButton();
    CLmButton* exchange = scene->GetExchangeButton();
    CLmButton* award = scene->GetAwardButton();
    // The first result makes all three buttons, even though one of award and exchange stays
    // hidden.
    ASSERT_TRUE(close && exchange && award);
    EXPECT_TRUE(exchange->IsShown());
    EXPECT_FALSE(award->IsShown());
    EXPECT_EQ(ranks.entries[0].rank, 3);
    // The chair takes its values from the words at 188, 180 and 184 of the body.
    EXPECT_EQ(chair->loginWord, 99);
    EXPECT_EQ(chair->matchValue, 6);      // duan level
    EXPECT_EQ(GetWord(chair, 100), 321);  // duan points
    CLmCanvas* dialog = scene->GetResultDialog();
    EXPECT_EQ(dialog->GetX(), 300);
    EXPECT_EQ(dialog->GetY(), 360);
    EXPECT_EQ(close->GetX(), dialog->GetRight() - 20);
    // The exchange button is 24 high: 12 brings its centre to its edge, and 10 is the margin above
    // the dialog's bottom. The award button is 26 high, so its check further down uses 13.
    EXPECT_EQ(exchange->GetY(), dialog->GetBottom() - 12 - 10);
    ASSERT_NE(scene->GetDimLayer(), nullptr);
    EXPECT_TRUE(scene->GetDimLayer()->IsShown());
    EXPECT_DOUBLE_EQ(scene->GetDimLayer()->GetAlpha(), 0.7);
    EXPECT_EQ(log.back(), "MainGame:80000052:0");

    // A second result while shown is only kept.
    scene->ShowMatchResult(Result(1, 7).data());
    // The newest body is kept, but the rank and the visible button still belong to the first
    // result.
    EXPECT_EQ(GetWord(scene->GetLastMatchResult(), 36), 7);
    EXPECT_EQ(ranks.entries[0].rank, 3);
    EXPECT_FALSE(award->IsShown());

    // Shown again after hiding: the same buttons, now the award.
    scene->HideMatchResult();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(scene->GetDimLayer()->IsShown());
    scene->ShowMatchResult(Result(1, 7).data());
    // The same pointers as after the first result, so showing again reuses the buttons instead of
    // making a second set.
    EXPECT_EQ(scene->GetAwardButton(), award);
    EXPECT_EQ(scene->GetExchangeButton(), exchange);
    EXPECT_TRUE(award->IsShown());
    EXPECT_FALSE(exchange->IsShown());
    EXPECT_EQ(award->GetY(), dialog->GetBottom() - 13 - 10);

    // The close button closes the client.
    close->FireClick();
    Tick();
    // The events are not cleared in this test, so this also shows that nothing earlier asked to
    // close.
    EXPECT_EQ(scene->Count(kFrEvCloseWindow), 1);
}

TEST_F(MatchWidgets, OutsideMatchModeNothingIsMade)
{
    // Set before the new scene is added, since that is when the widgets would be made. The
    // fixture's own scene already has its widgets and is not affected.
    app.match = 0;
    auto* plain = new MatchScene;
    // The app must name the new scene as its frame while that scene is being tested.
    app.frame = plain;
    objects->AddObject(plain, root);
    EXPECT_EQ(plain->GetMatchEventQueue(), nullptr);
    EXPECT_EQ(plain->GetWaitAnimation(), nullptr);
    // Every operation is safe without its widgets.
    plain->ShowNotSignedUp(nullptr, 0);
    plain->ShowWashedOut(nullptr, 0);
    plain->StartMatchCountdown();
    plain->OnMatchBegin(nullptr);
    plain->ShowWashoutRound();
    std::vector<uint8_t> end(40, 0);
    plain->QueueMatchEnd(end.data());
    plain->HideMatchResult();
    plain->HideSignUpWidgets();
    RunFor(500, 50);
    // Half a second has passed, so an end that had been queued would have shown up among the
    // events by now.
    EXPECT_EQ(plain->Count(CGameFrameScene::kEvMatchEndQueued), 0);
    // Puts the fixture's scene back as the app's frame before the teardown.
    app.frame = scene;
}

}  // namespace
