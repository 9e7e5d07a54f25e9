/*
 * Checks the run log, the daily error log, the system error box and the application title by
 * comparing exact file contents and box texts. The fixture replaces the local time source, so the
 * timestamps and the dated file names are known in advance. The run log starts afresh at each
 * StartRunLog, which first keeps the previous one as the old log, while the error log is only
 * appended to. Tests move time with SetTime between calls.
 */
#include "engine/core/LmLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/core/LmFiles.h"
#include "host/Clock.h"
#include "host/MessageBox.h"
#include "host/Paths.h"

namespace {

// The time source receives nothing but an output pointer, so the time to report is kept in this
// global.
host::SYSTEMTIME g_time;
void FakeLocalTime(host::SYSTEMTIME* out)
{
    *out = g_time;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    host::ReadWholeFile(path, &text);
    return text;
}

class LmLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Single-digit month, day and time fields make missing zero padding show up in the
        // expected lines.
        SetTime(2016, 3, 5, 9, 4, 7);
        host::SetLocalTimeSource(&FakeLocalTime);
    }
    void TearDown() override { host::SetLocalTimeSource(nullptr); }
    static void SetTime(int y, int mo, int d, int h, int mi, int s)
    {
        // Resets the whole record first, so fields not set below keep nothing from an earlier
        // call.
        g_time = host::SYSTEMTIME();
        g_time.wYear = static_cast<host::WORD>(y);
        g_time.wMonth = static_cast<host::WORD>(mo);
        g_time.wDay = static_cast<host::WORD>(d);
        g_time.wHour = static_cast<host::WORD>(h);
        g_time.wMinute = static_cast<host::WORD>(mi);
        g_time.wSecond = static_cast<host::WORD>(s);
    }
    static std::string Data(const std::string& name) { return host::GetDataFolder() + "/" + name; }
};

TEST_F(LmLogTest, RunLogIsRewrittenAtEachStartThenAppended)
{
    StartRunLog();
    WriteRunLog("LumetraVesion:%f", 1.0);
    EXPECT_EQ(ReadText(Data("GameRun.log")),
              "2016/03/05     09:04:07     GameCore Start\r\n"
              "2016/03/05     09:04:07     LumetraVesion:1.000000\r\n");
    SetTime(2017, 12, 31, 23, 59, 58);
    StartRunLog();
    // The comparison covers the whole file, so lines left from the first session would fail it.
    EXPECT_EQ(ReadText(Data("GameRun.log")), "2017/12/31     23:59:58     GameCore Start\r\n");
}

TEST_F(LmLogTest, PreviousRunLogIsKeptAsTheOldLogAtEachStart)
{
    StartRunLog();
    EXPECT_FALSE(host::FileExists(Data("GameRun.old.log"))) << "a first start has nothing to keep";
    WriteRunLog("crashed session");
    const std::string first = ReadText(Data("GameRun.log"));
    SetTime(2016, 3, 5, 10, 0, 0);
    StartRunLog();
    // The old log must match the first session's file byte for byte, including the line written
    // after the start.
    EXPECT_EQ(ReadText(Data("GameRun.old.log")), first);
    WriteRunLog("second session");
    const std::string second = ReadText(Data("GameRun.log"));
    StartRunLog();
    EXPECT_EQ(ReadText(Data("GameRun.old.log")), second) << "only the session before is kept";
    EXPECT_EQ(ReadText(Data("GameRun.log")), "2016/03/05     10:00:00     GameCore Start\r\n");
}

TEST_F(LmLogTest, ErrorLogGoesToTheDailyFileWithSixSpaces)
{
    WriteGameLog("模块:<%s>因故障关闭!", "PaintModule");
    WriteGameLog("%d", 42);
    EXPECT_EQ(GetGameLogPath(), Data("Game20160305.log"));
    EXPECT_EQ(ReadText(Data("Game20160305.log")),
              "2016/03/05     09:04:07      模块:<PaintModule>因故障关闭!\r\n"
              "2016/03/05     09:04:07      42\r\n");
    // Only the date changes; the next write has to pick a new file by itself, with no call to
    // reopen the log.
    SetTime(2016, 3, 6, 0, 0, 1);
    WriteGameLog("next day");
    EXPECT_EQ(ReadText(Data("Game20160306.log")), "2016/03/06     00:00:01      next day\r\n");
}

// The clock passes midnight between two readings: the first answers 23:59:59, every later one
// the next day.
int g_readings = 0;
// Advances on each reading, so code that reads the clock once for the file name and again for the
// line would get two different dates.
void MidnightLocalTime(host::SYSTEMTIME* out)
{
    *out = host::SYSTEMTIME();
    out->wYear = 2016;
    out->wMonth = 3;
    out->wDay = g_readings == 0 ? 5 : 6;
    out->wHour = g_readings == 0 ? 23 : 0;
    out->wMinute = g_readings == 0 ? 59 : 0;
    out->wSecond = g_readings == 0 ? 59 : 0;
    ++g_readings;
}

TEST_F(LmLogTest, ErrorLineAtMidnightGoesToTheFileOfItsOwnDate)
{
    g_readings = 0;
    host::SetLocalTimeSource(&MidnightLocalTime);
    WriteGameLog("midnight");
    const std::string day5 = ReadText(Data("Game20160305.log"));
    const std::string day6 = ReadText(Data("Game20160306.log"));
    // Either day is accepted, since how often the clock is read is left open; what counts is that
    // the date in the line matches the file name.
    EXPECT_TRUE(day5.empty() || day5 == "2016/03/05     23:59:59      midnight\r\n") << day5;
    EXPECT_TRUE(day6.empty() || day6 == "2016/03/06     00:00:00      midnight\r\n") << day6;
    // Both possible lines have the same length, so this sum proves that exactly one was written:
    // not none, and not one in each file.
    EXPECT_EQ(day5.size() + day6.size(), std::string("2016/03/05     23:59:59      midnight\r\n").size());
}

TEST_F(LmLogTest, LongTextsAreCutAt1023BytesBeforeASplitCharacter)
{
    const std::string prefix = "2016/03/05     09:04:07      ";
    struct Case {
        std::string text;
        // Bytes of the text expected in the file.
        size_t kept;
    };
    // With two bytes to a character, 1022 + 2 = 1024 is one over the limit and the character is
    // dropped whole, while 1021 + 2 = 1023 just fits.
    const Case cases[] = {
        {std::string(1023, 'a'), 1023},
        {std::string(2000, 'b'), 1023},
        {std::string(1022, 'c') + "中文", 1022},  // the character at 1022..1023 would be split
        {std::string(1021, 'd') + "中文", 1023},
    };
    for (const Case& c : cases) {
        // The log is appended to, so each case needs a new file to find only its own line.
        host::RemoveFile(Data("Game20160305.log"));
        WriteGameLog("%s", c.text.c_str());
        // The limit applies to the text alone: the time prefix and the line end come on top of the
        // 1023 bytes.
        EXPECT_EQ(ReadText(Data("Game20160305.log")), prefix + c.text.substr(0, c.kept) + "\r\n")
            << c.text.size();
    }
}

TEST_F(LmLogTest, UnwritableLogLosesTheLineOnly)
{
    // A folder where the file would be: the line cannot be written, and nothing else happens.
    ASSERT_TRUE(host::CreateFolders(Data("GameRun.log")));
    StartRunLog();
    WriteRunLog("lost");
    EXPECT_TRUE(host::FolderExists(Data("GameRun.log")));
}

TEST_F(LmLogTest, SystemErrorBoxNamesTheOperationAndTheSystemsText)
{
    std::vector<std::string> shown;
    host::MessageBoxHook previous = host::SetMessageBoxHook(
        [&](host::HWND owner, const std::string& text, const std::string& caption, host::UINT type) {
            EXPECT_EQ(owner, host::HWND_NONE);
            EXPECT_EQ(caption, "错误");
            EXPECT_EQ(type & host::MB_ICONMASK, host::MB_ICONERROR);
            shown.push_back(text);
            return host::IDOK;
        });
    // Set immediately before the call, because library calls in between may change errno.
    errno = ENOENT;
    ShowSystemErrorBox("CreateFont");
    host::SetMessageBoxHook(previous);
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(shown[0].rfind("CreateFont 由于以下错误而失败: ", 0), 0u) << shown[0];
    // The system's own wording differs between platforms and languages, so the test asks only that
    // some text follows.
    EXPECT_GT(shown[0].size(), std::string("CreateFont 由于以下错误而失败: ").size());
}

TEST_F(LmLogTest, AppTitleDefaultsToTheExecutablesTitle)
{
    EXPECT_EQ(GetEngineAppTitle(), GetFileTitle(host::GetExecutablePath()));
    SetEngineAppTitle("沐溪牌局");
    EXPECT_EQ(GetEngineAppTitle(), "沐溪牌局");
    // The title is not tied to the fixture, so it is cleared here to keep this one from reaching
    // later tests.
    SetEngineAppTitle("");
}

}  // namespace
