/*
 * Checks how the hall's start line, fields split by '|', is read, taken over by the application
 * and written again for a restart. ParseHallLine is tried alone on a table of lines, then through
 * TestApp, which adds the default port and the question shown when a line has too few fields. The
 * restart tests compare the built line as text, and one also parses it back. Two tests replace the
 * message box hook to answer the question themselves and restore the earlier hook at the end, as
 * it outlives the single test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "frame/core/FrameUtil.h"
#include "frame/core/HallRecords.h"
#include "host/MessageBox.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "host/SystemDir.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

// For a result other than kOk only the result is compared, and the remaining columns are fillers.
struct LineCase {
    const char* name;
    std::string line;
    HallLineResult result;
    int gameId;
    std::string host;
    int chair;
    int lookOn;
    int relaunched;
    std::string gameName;
    int port;  // as stored (0: the default applies)
    uint32_t roomFlags, roomOptions, thirdWord;
    int fieldCount;
};

std::string Repeat(const std::string& piece, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// The order is fixed: the first field is the game id, then come the host, the hall window as
// fourth, the user id as sixth, the chair as eighth and the look-on flag as ninth. Optional fields
// follow: relaunched, game name, port and the three room words.
const std::string kNineFields = "7|10.0.0.5|30|4097|5|1001|3|2|0";
const std::string kGbkName = Repeat("牌", 64);  // 128 bytes

// Nine fields are the minimum, and optional ones that are absent read as zero or empty. Port 0 is
// stored as it is, since the default is applied by the application and not by the parser.
TEST(HallCommandLine, TableOfLines)
{
    // Nine fields have 8 separators; 23 more make 31, which would be 32 fields, but counting stops
    // at 30. The GBK name keeps 63 of 64 characters, 126 bytes, instead of ending in half a
    // character. In "a\x81|b" the byte 0x7C is the second half of a double-byte character, so it
    // does not separate. Too large numbers stop at the ends of int; the lower end is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    const LineCase cases[] = {
        {"nine fields, the rest zero", "\"" + kNineFields + "\"", HallLineResult::kOk, 7, "10.0.0.5", 2, 0, 0,
         "", 0, 0, 0, 0, 9},
        {"fifteen fields", "\"" + kNineFields + "|1|沐溪牌局|21999|4|72|131072\"", HallLineResult::kOk, 7,
         "10.0.0.5", 2, 0, 1, "沐溪牌局", 21999, 4, 72, 131072, 15},
        {"no quotes: nothing removed", kNineFields, HallLineResult::kOk, 7, "10.0.0.5", 2, 0, 0, "", 0, 0, 0,
         0, 9},
        {"a leading quote only keeps the last character", "\"7|h|30|4097|5|1001|3|2|1", HallLineResult::kOk,
         7, "h", 2, 1, 0, "", 0, 0, 0, 0, 9},
        {"31 separators: 30 fields", kNineFields + Repeat("|9", 23), HallLineResult::kOk, 7, "10.0.0.5", 2, 0,
         9, "9", 9, 9, 9, 9, 30},
        {"a 32-byte host is refused", "7|" + Repeat("h", 32) + "|30|4097|5|1001|3|2|0",
         HallLineResult::kHostTooLong, 0, "", 0, 0, 0, "", 0, 0, 0, 0, 0},
        {"a 31-byte host fits", "7|" + Repeat("h", 31) + "|30|4097|5|1001|3|2|0", HallLineResult::kOk, 7,
         Repeat("h", 31), 2, 0, 0, "", 0, 0, 0, 0, 9},
        {"a 128-byte GBK name is cut on a character", kNineFields + "|0|" + kGbkName + "|0",
         HallLineResult::kOk, 7, "10.0.0.5", 2, 0, 0, Repeat("牌", 63), 0, 0, 0, 0, 12},
        {"a trail byte 0x7C splits nothing", kNineFields + "|0|a\x81|b|21600", HallLineResult::kOk, 7,
         "10.0.0.5", 2, 0, 0, "a\x81|b", 21600, 0, 0, 0, 12},
        {"port 0", kNineFields + "|0|g|0", HallLineResult::kOk, 7, "10.0.0.5", 2, 0, 0, "g", 0, 0, 0, 0, 12},
        {"numbers saturate", "99999999999|h|30|4097|5|1001|3|-99999999999|0", HallLineResult::kOk, 2147483647,
         "h", -2147483647 - 1, 0, 0, "", 0, 0, 0, 0, 9},
        {"eight fields", "7|h|30|4097|5|1001|3|2", HallLineResult::kTooFewFields, 0, "", 0, 0, 0, "", 0, 0, 0,
         0, 0},
        {"empty", "", HallLineResult::kTooFewFields, 0, "", 0, 0, 0, "", 0, 0, 0, 0, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so no value of an earlier line can satisfy a later one.
        HallStartFields f;
        ASSERT_EQ(ParseHallLine(c.line, &f), c.result);
        if (c.result != HallLineResult::kOk)
            continue;
        EXPECT_EQ(f.gameId, c.gameId);
        EXPECT_EQ(std::string(f.serverHost), c.host);
        EXPECT_EQ(f.chair, c.chair);
        EXPECT_EQ(f.lookOn, c.lookOn);
        EXPECT_EQ(f.relaunched, c.relaunched);
        EXPECT_EQ(std::string(f.gameName), c.gameName);
        EXPECT_EQ(f.port, c.port);
        EXPECT_EQ(f.roomFlags, c.roomFlags);
        EXPECT_EQ(f.roomOptions, c.roomOptions);
        EXPECT_EQ(f.thirdWord, c.thirdWord);
        EXPECT_EQ(f.fieldCount, c.fieldCount);
    }
}

TEST(HallCommandLine, ApplicationTakesFieldsAndDefaultPort)
{
    frametest::TestApp app;
    app.SetCommandLineText("\"" + kNineFields + "\"");
    ASSERT_TRUE(app.ParseHallCommandLine());
    EXPECT_EQ(app.GetGameId(), 7);
    EXPECT_EQ(app.GetServerHost(), "10.0.0.5");
    EXPECT_EQ(app.GetHallWindow(), 4097);
    EXPECT_EQ(app.GetMyUserId(), 1001);
    EXPECT_EQ(app.GetMyChair(), 2);
    // The line has no port field, so the stored port is 0 and the default comes in.
    EXPECT_EQ(app.GetServerPort(), 21561);
    EXPECT_EQ(app.GetGameName(), "");

    // The same app reads a second line, so its port must replace the default used before. This
    // line has no quotes, which are optional.
    app.SetCommandLineText(kNineFields + "|0|g|21600|4|72|131072");
    ASSERT_TRUE(app.ParseHallCommandLine());
    EXPECT_EQ(app.GetServerPort(), 21600);
    EXPECT_EQ(app.GetRoomFlags(), 4u);
    EXPECT_EQ(app.GetRoomOptions(), 72u);
    EXPECT_EQ(app.GetRoomOptions2(), 131072u);
    EXPECT_TRUE(app.IsSilverRoom());
    EXPECT_TRUE(app.IsRecordingOn());
}

TEST(HallCommandLine, TooFewFieldsAsksToStartTheHall)
{
    std::string shown;
    // The hook refers to the local string, so it has to be taken out before this function ends.
    auto previous = host::SetMessageBoxHook(
        [&](host::HWND, const std::string& text, const std::string&, host::UINT type) {
            shown = text;
            EXPECT_EQ(type, host::MB_ICONINFORMATION | host::MB_YESNO);
            // Answering no keeps the launcher from being started; the parse fails all the same.
            return host::IDNO;
        });
    frametest::TestApp app;
    app.SetCommandLineText("1|2|3");
    EXPECT_FALSE(app.ParseHallCommandLine());
    EXPECT_EQ(shown, "该程序必须从游戏大厅中启动,是否启动游戏大厅？\r\n\r\n(frame2.0)");
    // Offline mode never reads the line.
    shown.clear();
    // The text is still the three-field line that was just refused, so success here shows that it
    // was not looked at.
    app.SetOfflineMode(1);
    EXPECT_TRUE(app.ParseHallCommandLine());
    EXPECT_TRUE(shown.empty());
    host::SetMessageBoxHook(previous);
}

TEST(HallCommandLine, YesToTooFewFieldsStartsTheLauncher)
{
    // A stand-in launcher that leaves a mark when it runs.
    const std::string root = lmtest::TestDataFolder() + "launcher-" + lmtest::RandomHex(4) + "/";
    ASSERT_TRUE(host::CreateFolders(root));
    const std::string mark = root + "started";
    const std::string launcher = root + "Launcher.exe";
    // Mode 0755 makes the script executable, without which it could not be started.
    ASSERT_TRUE(lmtest::WriteTextFile(launcher, "#!/bin/sh\ntouch '" + mark + "'\n", 0755));
    // The launcher's ini file needs its folder to exist before the path can be written into it.
    ASSERT_TRUE(host::CreateFolders(host::GetSystemDirectory()));
    ASSERT_TRUE(
        host::WritePrivateProfileString("SYSTEM", "ExePath", launcher.c_str(), GetLauncherIniPath().c_str()));
    int asked = 0;
    auto previous =
        host::SetMessageBoxHook([&](host::HWND, const std::string&, const std::string&, host::UINT) {
            ++asked;
            return host::IDYES;
        });
    frametest::TestApp app;
    // Eight fields, one below the minimum. Even with yes as the answer the parse returns false:
    // the hall is started, but this line still gives no game to run.
    app.SetCommandLineText("1|2|3|4|5|6|7|8");
    EXPECT_FALSE(app.ParseHallCommandLine());
    EXPECT_EQ(asked, 1);
    bool started = false;
    // The launcher is a process of its own and may run later than the call returns, so its mark is
    // awaited for up to 250 rounds of 20 ms, about five seconds.
    for (int i = 0; i < 250 && !started; ++i) {
        started = host::FileExists(mark);
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(started);
    host::SetMessageBoxHook(previous);
    ::unlink(GetLauncherIniPath().c_str());
}

TEST(HallCommandLine, RestartLineRoundTripsEveryField)
{
    HallStartFields f;
    ASSERT_EQ(ParseHallLine(kNineFields + "|0|沐溪牌局|21999|4|-8|131072", &f), HallLineResult::kOk);
    // The line said 0, so the 1 in the tenth field of the built line shows that the struct is
    // written and not the text once read.
    f.relaunched = 1;
    const std::string line = BuildHallLine(f);
    EXPECT_EQ(line, "\"7|10.0.0.5|30|4097|5|1001|3|2|0|1|沐溪牌局|21999|4|-8|131072\"");
    HallStartFields back;
    ASSERT_EQ(ParseHallLine(line, &back), HallLineResult::kOk);
    // Stored unsigned, -8 is 4294967288, but the line writes it signed again, so reading it back
    // gives the same bits.
    EXPECT_EQ(back.roomOptions, static_cast<uint32_t>(-8));
    EXPECT_EQ(back.thirdWord, 131072u);
    EXPECT_EQ(std::string(back.gameName), "沐溪牌局");
    EXPECT_EQ(back.relaunched, 1);
}

TEST(HallCommandLine, RestartLineCarriesTheRoomWordsInForceNow)
{
    frametest::TestApp app;
    app.SetCommandLineText(kNineFields + "|0|g|21600|4|72|131072");
    ASSERT_TRUE(app.ParseHallCommandLine());
    // Before any room words arrive, the restart line repeats the values of the command line, with
    // the quotes added.
    EXPECT_EQ(app.GetRestartLine(), "\"7|10.0.0.5|30|4097|5|1001|3|2|0|0|g|21600|4|72|131072\"");
    // The replay header (and the server's room reply likewise) replaces flags and options.
    int32_t words[17] = {};
    // Word 4 becomes the flags and word 16 the options, so the array needs 17 words for the
    // options to be included.
    words[0] = 30;
    words[1] = 3;
    words[2] = 4;
    words[4] = 0x4004;
    words[16] = 0x2;
    app.SetRoomWords(words, sizeof(words));
    ASSERT_EQ(app.GetRoomFlags(), 0x4004u);
    // 0x4004 appears as 16388 and the options change from 72 to 2, while the third room word keeps
    // its 131072 from the command line.
    EXPECT_EQ(app.GetRestartLine(), "\"7|10.0.0.5|30|4097|5|1001|3|2|0|0|g|21600|16388|2|131072\"");
}

}  // namespace
