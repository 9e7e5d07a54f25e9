/*
 * These tests write through the logger under a clock they control and compare the resulting files
 * byte for byte. The logger's file name and flags are process-wide, set by KvxLogInit, so the
 * fixture sets them before each test and puts them back afterwards. File names and line stamps
 * both follow the clock, which lets a test predict them or move to another day. The last test runs
 * outside the fixture and checks lines written by several threads.
 */
#include "util/KvxLog.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/Clock.h"
#include "tests/util/ExternalTool.h"

namespace {

// Global because the time source is a plain function with no context argument. A test changes it
// between two entries to move the clock.
host::SYSTEMTIME g_fixedTime;

void FixedTime(host::SYSTEMTIME* out)
{
    *out = g_fixedTime;
}

class KvxLogFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears the fields that are not set below, so nothing is left over from an earlier test.
        g_fixedTime = host::SYSTEMTIME{};
        g_fixedTime.wYear = 2026;
        g_fixedTime.wMonth = 3;
        g_fixedTime.wDay = 7;
        g_fixedTime.wHour = 9;
        g_fixedTime.wMinute = 5;
        g_fixedTime.wSecond = 2;
        host::SetLocalTimeSource(FixedTime);
        KvxLogInit("KVXLog", kKvxLogDefaultFlags);
    }
    void TearDown() override
    {
        KvxLogInit("KVXLog", kKvxLogDefaultFlags);
        host::SetLocalTimeSource(nullptr);
    }

    static std::string Read(const std::string& name)
    {
        const std::vector<uint8_t> bytes = utiltest::ReadFile(utiltest::TestFolder() + name);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(KvxLogFixture, LineFormatAndFileName)
{
    KvxLogInit(nullptr, 0);  // keeps the name and the flags
    EXPECT_EQ(KvxLogFilePath(), utiltest::TestFolder() + "KVXLog20260307.log");
    KvxLog("request %d sent to %s", 221080, "server");
    KvxLog("%s", "second");
    EXPECT_EQ(Read("KVXLog20260307.log"),
              "2026/03/07  09:05:02  request 221080 sent to server\r\n"
              "2026/03/07  09:05:02  second\r\n");
    // A new name takes effect with the next entry, which goes to a different file.
    KvxLogInit("Game", 0x000A001D);  // the frame's call
    KvxLog("%s", "x");
    EXPECT_EQ(Read("Game20260307.log"), "2026/03/07  09:05:02  x\r\n");
}

// The date is looked up for each entry, so the file changes at midnight without another
// KvxLogInit.
TEST_F(KvxLogFixture, EntriesAfterMidnightGoToTheNextDaysFile)
{
    g_fixedTime.wHour = 23;
    g_fixedTime.wMinute = 59;
    g_fixedTime.wSecond = 59;
    KvxLog("%s", "late");
    g_fixedTime.wDay = 8;
    g_fixedTime.wHour = 0;
    g_fixedTime.wMinute = 0;
    g_fixedTime.wSecond = 0;
    KvxLog("%s", "early");
    EXPECT_EQ(Read("KVXLog20260307.log"), "2026/03/07  23:59:59  late\r\n");
    EXPECT_EQ(Read("KVXLog20260308.log"), "2026/03/08  00:00:00  early\r\n");
}

TEST_F(KvxLogFixture, LongMessagesAreCutTo3999Characters)
{
    const std::string long5000(5000, 'a');
    KvxLog("%s", long5000.c_str());
    const std::string text = Read("KVXLog20260307.log");
    // The limit covers the message alone; the 22-character stamp and the line end come on top.
    EXPECT_EQ(text, "2026/03/07  09:05:02  " + std::string(3999, 'a') + "\r\n");

    // 2000 double-byte characters: the cut falls before a whole character.
    KvxLogInit("Wide", 0);
    std::string wide;
    for (int i = 0; i < 2000; ++i)
        wide += "\xD6\xD0";
    KvxLog("%s", wide.c_str());
    // 2000 two-byte characters are 4000 bytes. A cut at 3999 would split the last one, so 1999
    // whole characters, 3998 bytes, remain.
    EXPECT_EQ(Read("Wide20260307.log"), "2026/03/07  09:05:02  " + wide.substr(0, 3998) + "\r\n");
}

TEST_F(KvxLogFixture, FlagsChooseFileAndLineEnd)
{
    // Without the file flag neither KvxLog nor KvxLogWrite leaves anything on disk.
    KvxLogInit("NoFile", kKvxLogCrLf);
    KvxLog("%s", "lost");
    KvxLogWrite("lost too");
    EXPECT_TRUE(utiltest::ReadFile(utiltest::TestFolder() + "NoFile20260307.log").empty());

    KvxLogInit("NoCrLf", kKvxLogToFile);
    KvxLog("%s", "a");
    KvxLogWrite("b");
    // Without the line-end flag entries run together, yet each still gets its stamp, including the
    // one from KvxLogWrite.
    EXPECT_EQ(Read("NoCrLf20260307.log"), "2026/03/07  09:05:02  a2026/03/07  09:05:02  b");
}

TEST_F(KvxLogFixture, LoggingAfterTermStillWorks)
{
    KvxLogTerm();
    KvxLog("%s", "after term");
    KvxLogInit(nullptr, 0);
    EXPECT_EQ(Read("KVXLog20260307.log"), "2026/03/07  09:05:02  after term\r\n");
}

// Passed as an argument, the text is copied as it is. Used as the format, %n would make the
// formatter write through a missing pointer.
TEST_F(KvxLogFixture, OutsideTextIsNotAFormat)
{
    const std::string outside = "%s%n%d";
    KvxLog("%s", outside.c_str());
    EXPECT_EQ(Read("KVXLog20260307.log"), "2026/03/07  09:05:02  %s%n%d\r\n");
}

// Lines from many threads never interleave.
TEST(KvxLogTsan, LinesFromThreadsStayWhole)
{
    KvxLogInit("Threads", kKvxLogDefaultFlags);
    const int kThreads = 8;
    const int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread fills its lines with its own letter, so a piece of another thread's line
            // would show up in the comparison below.
            const std::string filler(200, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                KvxLog("thread %d line %d %s", t, i, filler.c_str());
        });
    for (std::thread& t : threads)
        t.join();
    // Taken before the name is reset, because the path follows the current name.
    const std::string path = KvxLogFilePath();
    KvxLogInit("KVXLog", kKvxLogDefaultFlags);
    const std::vector<uint8_t> bytes = utiltest::ReadFile(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        // 23 is the 22-character stamp plus the carriage return, since getline removes only the
        // line feed. The substr below cuts off exactly these two parts.
        ASSERT_GE(line.size(), 23u);
        ASSERT_EQ(line.back(), '\r');
        const std::string message = line.substr(22, line.size() - 23);
        int t = -1;
        int i = -1;
        char filler[256] = {};
        // The width 255 leaves room in the 256-byte array for the terminating zero.
        ASSERT_EQ(std::sscanf(message.c_str(), "thread %d line %d %255s", &t, &i, filler), 3) << message;
        EXPECT_EQ(std::string(filler), std::string(200, static_cast<char>('a' + t)));
        seen.insert(std::to_string(t) + ":" + std::to_string(i));
    }
    // 8 threads with 100 lines each must give 800 distinct pairs, so a lost line makes the set too
    // small.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
