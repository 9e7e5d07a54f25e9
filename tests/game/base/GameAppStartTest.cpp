// The game's start-up without the hall: offline with a sample table, and a replay file that
// gives an empty table of four. The main window comes up on the headless display.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "game/base/GameApp.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "rules/TableUtil.h"
#include "tests/game/base/GameBaseTestSupport.h"

namespace {

// Gives each test its own headless display. The tests set a CGameApp's mode, run InitInstance,
// look at the resulting table and leave through ExitInstance. A failed display start ends the test
// before its body runs.
class GameAppStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host::InitDisplay(host::DisplayKind::kHeadless)); }
    void TearDown() override
    {
        // The settings are reached through a reference to one shared object that outlives the
        // test, so they go back to their defaults here. Otherwise one test's settings would reach
        // the next.
        GetGameSettings() = GameSettings();
        host::ShutdownDisplay();
    }
    // Whether the start message waits in the main window's queue.
    static bool StartPosted(CGameApp& app)
    {
        host::MSG msg;
        CLumetraWnd* window = app.GetMainWindow();
        // The filter runs from kMsgStartTable to itself, so other messages stay queued. PM_REMOVE
        // takes the message out, so a second call reports a new start message and not the same
        // one. Without a main window the answer is false.
        return window && host::PeekMessage(&msg, window->GetSafeHwnd(), kMsgStartTable, kMsgStartTable,
                                           host::PM_REMOVE);
    }
};

TEST_F(GameAppStart, OfflineFillsASampleTableAndStartsIt)
{
    // A fixed seed, set before InitInstance draws the sample players, makes their random figures
    // repeat from run to run.
    SeedRandomBelow(7);
    CGameApp app;
    app.SetOfflineMode(1);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetGameId(), 30);
    EXPECT_EQ(app.GetServerHost(), "127.0.0.1");
    EXPECT_EQ(app.GetStartFields().hallValue, 1);
    EXPECT_EQ(app.GetGameName(), "沐溪牌局");
    EXPECT_EQ(app.GetTablePlayerCount(), 4);
    for (int chair = 0; chair < 4; ++chair) {
        EXPECT_EQ(app.GetSeatUserId(chair), 10 + chair);
        EXPECT_EQ(app.GetOnlookerRecord(chair)->userId, 20 + chair);
        EXPECT_EQ(app.GetOnlookerRecord(chair)->lookOn, 1);
        const GamePlayerRecord* p = app.GetSeatRecord(chair);
        // The game counts must add up whatever was drawn, so this holds for another seed too.
        EXPECT_EQ(p->played, p->won + p->lost + p->drawn);
        EXPECT_GE(p->netSpeed, 100);
        EXPECT_LT(p->silver, 999999);
    }
    EXPECT_EQ(app.GetSeatRecord(0)->score, 99999999);
    // Row k holds 1000100 + 100k + seat: the last row sits in slot 100 mod 30 of the ring.
    const RoundScores& scores = app.GetRoundScores();
    // Rows 0 to 100 were added, so the count runs on past the ring's 30 slots.
    EXPECT_EQ(scores.count, 101);
    for (int seat = 0; seat < 4; ++seat) {
        // Row 100 holds 1000100 + 10000 + seat in slot 10. Slot 0 was last written by row 90,
        // which gives 1000100 + 9000 + seat.
        EXPECT_EQ(scores.ring[seat][100 % kRoundScoreRing], 1010100 + seat) << seat;
        EXPECT_EQ(scores.ring[seat][0], 1009100 + seat) << seat;
        // The totals cover all 101 rows, also those the ring has overwritten. The numbers 0 to 100
        // add up to 5050, so seat 0 has 101010100 + 505000 = 101515100.
        EXPECT_EQ(scores.totals[seat], 101 * (1000100 + seat) + 100 * 5050) << seat;
    }
    EXPECT_TRUE(StartPosted(app));
    app.ExitInstance();
    EXPECT_TRUE(host::FileExists(app.GetGameIniPath())) << "the settings are written at exit";
}

TEST_F(GameAppStart, AReplayFileGivesAnEmptyTableOfFour)
{
    const std::string file = host::GetDataFolder() + "/round.qzrep";
    ASSERT_TRUE(host::WriteWholeFile(file, std::string("replay")));
    CGameApp app;
    // The path is quoted as on a command line, and GetReplayFilePath must return it without the
    // quotes.
    app.SetCommandLineText("\"" + file + "\"");
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.IsReplayMode(), 1);
    // Nobody called SetOfflineMode here: opening a replay switches it on.
    EXPECT_EQ(app.IsOfflineMode(), 1);
    EXPECT_EQ(app.GetReplayFilePath(), file);
    EXPECT_EQ(app.GetTablePlayerCount(), 4);
    EXPECT_EQ(app.GetSeatUserId(0), 0) << "no sample players";
    EXPECT_TRUE(StartPosted(app));
    app.ExitInstance();
}

TEST_F(GameAppStart, TheWindowIsSmallUpToSixHundredPixelsHigh)
{
    CGameApp app;
    app.SetOfflineMode(1);
    ASSERT_TRUE(app.InitInstance());
    CLumetraWnd* window = app.GetMainWindow();
    ASSERT_NE(window, nullptr);
    // The limit itself still counts as small. One application goes through all four heights, so
    // the answer must follow each move of the window and not stay as it was at the start.
    for (const auto& [height, small] : {std::pair{599, 1}, {600, 1}, {601, 0}, {768, 0}}) {
        ASSERT_TRUE(host::MoveWindow(window->GetSafeHwnd(), 0, 0, 1024, height, host::TRUE));
        EXPECT_EQ(app.IsSmallWindow(), small) << height;
    }
    app.ExitInstance();
}

TEST(GameAppNetworkFailure, EndsTheSessionAndAsksForTheHallUnlessOffline)
{
    // Each round builds its own application, view and scene, so nothing recorded in the first can
    // reach the second.
    for (int offline : {0, 1}) {
        gametest::TestGameApp app;
        gametest::RecordingTableView view;
        frametest::RecordingScene scene;
        app.view = &view;
        app.scene = &scene;
        app.SetOfflineMode(offline);
        app.OnNetworkFailure();
        if (offline) {
            EXPECT_TRUE(view.calls.empty());
            EXPECT_TRUE(scene.messages.empty());
            EXPECT_EQ(app.GetRestartOnExit(), 0);
            continue;
        }
        // The order is part of the check: the session ends first, then the view is restored.
        EXPECT_EQ(view.Names(), (std::vector<std::string>{"EndSession", "RestoreFromSnapshot"}));
        EXPECT_EQ(app.GetRestartOnExit(), 1);
        app.SetRestartOnExit(0);  // the application would start the program again as it goes
        ASSERT_EQ(scene.messages.size(), 1u);
        EXPECT_EQ(scene.messages[0].text, "您的网络出现了异常，请重新登录大厅。");
        EXPECT_EQ(scene.messages[0].count, 10);
        EXPECT_EQ(scene.messages[0].style, 0);
    }
}

TEST(GameAppTable, ArrangeTableAsksTheTableView)
{
    gametest::TestGameApp app;
    gametest::RecordingTableView view;
    // Without a view the call must return quietly. The single entry expected below comes from the
    // second call.
    app.ArrangeTable();  // no table view: nothing
    app.view = &view;
    app.ArrangeTable();
    EXPECT_EQ(view.Names(), std::vector<std::string>{"ArrangeTable"});
}

}  // namespace
