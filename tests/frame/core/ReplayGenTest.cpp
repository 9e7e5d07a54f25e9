// The replay loader against replaygen's fixtures (its own writer of the format, in Python): each
// file is loaded, warned about and loaded, or refused with its message and an empty buffer; and
// replaygen reads a file written by the recorder back field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/core/ReplayRecorder108.h"
#include "frame/core/ReplayRecorder172.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "tests/frame/core/ReplayTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeSteadyClock.h"

namespace {

// Gives each test freshly generated fixture files and an offline application to load them into.
// SetUp runs replaygen before every test body, and Check goes the other way: it hands replaygen a
// file the recorder wrote and returns what replaygen read.
class ReplayGenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // python3 reports a skip, while a failing replaygen run below counts as a failure.
        python_ = lmtest::FindTool("python3");
        if (python_.empty())
            GTEST_SKIP() << "python3 is not installed";
        folder_ = lmtest::TestDataFolder() + "fixtures/";
        ASSERT_EQ(lmtest::RunTool({python_, LM_REPLAYGEN, "--out", folder_}), 0);
        app.scene = &scene;
        // Loading is refused outside offline mode, so this has to be set before a test calls
        // LoadReplayFile.
        app.SetOfflineMode(1);
    }
    // replaygen's reading of a file: its key=value lines, and its exit status under "rc".
    std::map<std::string, std::string> Check(const std::string& path)
    {
        const std::string out = lmtest::TestDataFolder() + "check.txt";
        // The recorder's path is GBK; the file system's name of it is UTF-8.
        const int rc = lmtest::RunTool({python_, LM_REPLAYGEN, "--check", host::ToNativePath(path)}, "", out);
        std::map<std::string, std::string> fields;
        std::istringstream lines(lmtest::ReadTextFile(out));
        // Splits at the first '=' only, so a value may contain another one. Lines without '=' are
        // ignored, and a repeated key keeps its last value.
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                fields[line.substr(0, eq)] = line.substr(eq + 1);
        }
        // Stored after the parsed lines, so the exit status wins over an rc line in the output.
        fields["rc"] = std::to_string(rc);
        return fields;
    }

    std::string python_;
    std::string folder_;
    replaytest::ReplayScene scene;
    replaytest::ReplayApp app;
};

TEST_F(ReplayGenTest, EachFixtureLoadsWarnsOrIsRefused)
{
    const std::string otherGame = u8"游戏类型不符，请选择本游戏的Replay";
    const std::string damaged = u8"录像文件已损坏";
    // One load attempt with its expected outcome. The same file can appear with both loaders:
    // table.qzrep loads in the table loader but is refused by the match loader with the other-game
    // message.
    struct Case {
        const char* file;
        bool match;  // the loader
        bool loads;
        std::string message;  // the one table message, "" for none
        int32_t records;
    };
    // Marks the cases where only part of the message is compared. Every other non-empty message
    // must match in full.
    const std::string warning = "version";
    const std::vector<Case> cases = {
        {"table.qzrep", false, true, "", 5},
        {"match.qzrep", true, true, "", 5},
        {"table.qzrep", true, false, otherGame, 0},
        {"match.qzrep", false, false, otherGame, 0},
        {"empty.qzrep", false, true, "", 0},
        {"othergame.qzrep", false, false, otherGame, 0},
        {"minor.qzrep", true, true, warning, 5},
        {"major.qzrep", false, true, warning, 5},
        {"truncated.qzrep", false, false, damaged, 0},
        {"remainder_large.qzrep", false, false, damaged, 0},
        {"remainder_negative.qzrep", true, false, damaged, 0},
        {"chairs9.qzrep", true, false, damaged, 0},
        {"past_end.qzrep", false, false, damaged, 0},
        {"count_above.qzrep", false, false, damaged, 0},
        {"marked.qzrep", true, true, "", 5},
        {"same_time.qzrep", false, true, "", 4},
        {"gap30s.qzrep", false, true, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.match ? " (match loader)" : " (table loader)"));
        scene.messages.clear();
        // An accepted load leaves replay mode at 1, so a refused case that follows one would read
        // 1 if the mode were not put back here.
        app.SetReplayMode(0);
        std::unique_ptr<CReplayPanel> panel;
        if (c.match)
            panel = std::make_unique<CReplayRecorder172>();
        else
            panel = std::make_unique<CReplayRecorder108>();
        EXPECT_EQ(panel->LoadReplayFile(folder_ + c.file), c.loads);
        EXPECT_EQ(app.IsReplayMode(), c.loads ? 1 : 0);
        EXPECT_EQ(panel->Buffer().GetSize() > 0, c.loads);
        // The marked record is not counted: marked.qzrep gives 5 here, although playing it also
        // delivers the marked word 99.
        EXPECT_EQ(panel->GetRecordCount(), c.records);
        if (c.message.empty()) {
            EXPECT_TRUE(scene.messages.empty());
        } else {
            // ASSERT and not EXPECT, because the next line reads messages[0] and must not run on
            // an empty list.
            ASSERT_EQ(scene.messages.size(), 1u);
            const std::string shown = host::GbkToUtf8(scene.messages[0].text);
            if (c.message == warning)
                EXPECT_NE(shown.find(u8"录像版本"), std::string::npos) << shown;
            else
                EXPECT_EQ(shown, c.message);
        }
    }
}

TEST_F(ReplayGenTest, TheMarkedFixturePlaysTheMarkedRecordAfterEachRoundStart)
{
    CReplayRecorder172 panel;
    ASSERT_TRUE(panel.LoadReplayFile(folder_ + "marked.qzrep"));
    // The load has already played the first record, so the loop makes four steps, from index 1 to
    // 5. Seven words arrive for five records because 99 comes twice without moving the index.
    while (panel.GetNextIndex() < panel.GetRecordCount())
        panel.OnStepForwardClicked();
    EXPECT_EQ(app.sink.Words(), (std::vector<int32_t>{1, 2, 99, 3, 4, 99, 5}));
    EXPECT_STREQ(app.GetSeatRecord(3)->nickname, "player3");
    EXPECT_EQ(app.GetMyUserId(), 1234);
}

TEST_F(ReplayGenTest, ReplaygenReadsTheRecordersFileBack)
{
    // Recorded times come from this clock, which moves only when the test advances it, so the
    // expected time below is exact.
    lmtest::FakeSteadyClock clock;
    app.match = 1;
    std::strcpy(app.MatchBlock().matchTitle, "cup");
    app.ChairHead().chairCount = 3;
    app.ChairHead().matchNo = 17;
    app.StartFields().userId = 42;
    CReplayRecorder172 recorder;
    recorder.BeginRecording();
    recorder.WriteTableBlock();
    const int32_t word = 5;
    // Five steps of 250 ms put the last record at 1250 ms. The first one lies at 250 and not at 0,
    // since time counts from the start of the recording.
    for (int32_t id : {211150, 211040, 211160, 229500, 211080}) {
        clock.AdvanceMs(250);
        recorder.AppendRecord(id, &word, 4);
    }
    const std::string path = recorder.SaveReplay(1);
    std::map<std::string, std::string> f = Check(path);
    EXPECT_EQ(f["rc"], "0");
    EXPECT_EQ(f["kind"], "match");
    EXPECT_EQ(f["game"], "pxjt");
    EXPECT_EQ(f["major"], "3");
    EXPECT_EQ(f["minor"], "2");
    EXPECT_EQ(f["count"], "5");
    EXPECT_EQ(f["records"], "5");
    EXPECT_EQ(f["last"], "1250");
    // A 229500 appended like the others does not become the marked record: it is one of the five
    // counted, and the field stays at -1.
    EXPECT_EQ(f["marked"], "-1");
    EXPECT_EQ(f["user"], "42");
    EXPECT_EQ(f["title"], "cup");
    EXPECT_EQ(f["match"], "17");
    EXPECT_EQ(f["chairs"], "3");
    EXPECT_EQ(f["ids"], "211150,211040,211160,229500,211080");

    // A recording without any records must still give a file that replaygen accepts, with both
    // counts at zero.
    app.match = 0;
    CReplayRecorder108 table;
    table.BeginRecording();
    table.WriteTableBlock();
    f = Check(table.SaveReplay(1));
    EXPECT_EQ(f["rc"], "0");
    EXPECT_EQ(f["kind"], "table");
    EXPECT_EQ(f["count"], "0");
    EXPECT_EQ(f["records"], "0");
    EXPECT_EQ(f["chairs"], "4");
}

}  // namespace
