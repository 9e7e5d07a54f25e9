// The game's start-up without the hall: offline with a sample table, and a replay file that
// gives an empty table of four. The main window comes up on the headless display.
#include <gtest/gtest.h>

#include <string>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "game/base/GameApp.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "rules/TableUtil.h"

namespace {

class GameAppStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host::InitDisplay(host::DisplayKind::kHeadless)); }
    void TearDown() override
    {
        GetGameSettings() = GameSettings();
        host::ShutdownDisplay();
    }
    // Whether the start message waits in the main window's queue.
    static bool StartPosted(CGameApp& app)
    {
        host::MSG msg;
        CLumetraWnd* window = app.GetMainWindow();
        return window && host::PeekMessage(&msg, window->GetSafeHwnd(), kMsgStartTable, kMsgStartTable,
                                           host::PM_REMOVE);
    }
};

TEST_F(GameAppStart, OfflineFillsASampleTableAndStartsIt)
{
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
        EXPECT_EQ(p->played, p->won + p->lost + p->drawn);
        EXPECT_GE(p->netSpeed, 100);
        EXPECT_LT(p->silver, 999999);
    }
    EXPECT_EQ(app.GetSeatRecord(0)->score, 99999999);
    EXPECT_EQ(app.GetRoundScores().count, 101);
    EXPECT_TRUE(StartPosted(app));
    app.ExitInstance();
    EXPECT_TRUE(host::FileExists(app.GetGameIniPath())) << "the settings are written at exit";
}

TEST_F(GameAppStart, AReplayFileGivesAnEmptyTableOfFour)
{
    const std::string file = host::GetDataFolder() + "/round.qzrep";
    ASSERT_TRUE(host::WriteWholeFile(file, std::string("replay")));
    CGameApp app;
    app.SetCommandLineText("\"" + file + "\"");
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.IsReplayMode(), 1);
    EXPECT_EQ(app.IsOfflineMode(), 1);
    EXPECT_EQ(app.GetReplayFilePath(), file);
    EXPECT_EQ(app.GetTablePlayerCount(), 4);
    EXPECT_EQ(app.GetSeatUserId(0), 0) << "no sample players";
    EXPECT_TRUE(StartPosted(app));
    app.ExitInstance();
}

}  // namespace
