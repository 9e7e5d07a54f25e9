// The tableserver program: its settings folder, the port file, the line it prints, and a key
// table that is missing or of the wrong size.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/Paths.h"
#include "server/ServerConfig.h"
#include "server/ServerIds.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ServerFixture.h"

namespace {

using namespace serverids;

// Polls the file about every 20 ms until needle appears or the time is up, and returns the last
// text read in both cases. A timeout is therefore not reported: the caller has to check the text
// itself. The read comes before the clock test, so the file is read at least once.
std::string WaitForText(const std::string& path, const std::string& needle, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string text = lmtest::ReadTextFile(path);
        if (text.find(needle) != std::string::npos || std::chrono::steady_clock::now() > end)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The program's logs ("TableServer<date>.log") in its settings folder.
std::string LogOf(const std::string& folder)
{
    // The name pattern can match more than one log, for example when the date changes during a
    // run, so the texts are joined and a search covers them all.
    std::string all;
    for (const host::FolderEntry& entry : host::ListFolder(folder, "TableServer*.log"))
        all += lmtest::ReadTextFile(host::JoinPath(folder, entry.name));
    return all;
}

TEST(TableServerProgramNet, ListensWritesThePortAndLogsUnansweredRequests)
{
    const std::string folder = lmtest::TestDataFolder() + "srv";
    ASSERT_TRUE(host::CreateFolders(folder));
    // Request logging is off in the shipped settings, so it is switched on here for the request
    // lines checked below.
    const std::string ini = lmtest::WriteServerFolder(folder, {"Test.LogRequests=1"});
    const std::string portFile = folder + "/port";
    const std::string output = folder + "/out.txt";
    lmtest::ChildProcess server;
    ASSERT_TRUE(server.Start({LM_TABLESERVER, "--config", ini, "--port-file", portFile}, output));
    // The newline shows that the number is complete. Without waiting for it, atoi could read the
    // start of a half-written port, such as 215 of 21561. After a timeout with no text atoi gives
    // 0, and the assertion below prints the program's output.
    const std::string portText = WaitForText(portFile, "\n", 20000);
    const int port = std::atoi(portText.c_str());
    ASSERT_GT(port, 0) << lmtest::ReadTextFile(output);
    EXPECT_NE(WaitForText(output, "listening", 20000).find("listening on 127.0.0.1:" + std::to_string(port)),
              std::string::npos);

    auto client = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*client, port));
    const auto version = lmtest::SendServerRequest(*client, kCheckVersion, nullptr, 0, true);
    ASSERT_TRUE(version.ok);
    ASSERT_EQ(version.body.size(), 8u);
    uint8_t keepAlive[16] = {};
    // The last argument asks for no reply, so the log is what shows that the server received these
    // 16 bytes.
    EXPECT_TRUE(lmtest::SendServerRequest(*client, kSendKeepAlive, keepAlive, 16, false).ok);
    // The unanswered request leaves its line; the answered one does not.
    const std::string log = [&] {
        // Another process writes the log, so its line may come after the send has returned. The
        // loop reads again until the line is there, and after 20 s hands back the last text so
        // that a failure can print it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text;
        while (std::chrono::steady_clock::now() < end) {
            text = LogOf(folder);
            if (text.find("request 201020 from #1: no reply") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return text;
    }();
    EXPECT_NE(log.find("request 201020 from #1: no reply"), std::string::npos) << log;
    EXPECT_EQ(log.find("request 201001 from #1: no reply"), std::string::npos) << log;
    // This is the version request sent above: no body, so 0 bytes, and a reply wanted.
    EXPECT_NE(log.find("request 201001 from #1: 0 bytes, reply wanted 1, words 0 0 0 0 0 0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("request 201020 from #1: 16 bytes, reply wanted 0"), std::string::npos) << log;
    client->Close();
    server.Stop();
}

// LM_TIME_SCALE runs the tables' clocks fast: a robot wait of 20 s of the clock is 1 s at 20
// times; a value the server cannot take leaves its line and the real pace.
TEST(TableServerProgramNet, TheTimeScaleRunsTheTablesFast)
{
    // 20 is the highest scale taken, 25 lies above the range and x is no number. The last two must
    // still start a server, at the real pace.
    const struct {
        const char* scale;
        const char* logged;
        bool fast;
    } cases[] = {{"20", "the clock runs 20 times as fast as real time", true},
                 {"25", "time scale \"25\" is not a whole number from 1 to 20: the clock runs at 1", false},
                 {"x", "time scale \"x\" is not a whole number from 1 to 20: the clock runs at 1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // A folder for each scale keeps the port file and the logs of one case from being read in
        // the next.
        const std::string folder = lmtest::TestDataFolder() + "scale" + c.scale;
        ASSERT_TRUE(host::CreateFolders(folder));
        // 20000 ms of the table's clock last 1 s at 20 times and 20 s at the real pace, far to
        // either side of the 3 s window below.
        const std::string ini = lmtest::WriteServerFolder(folder, {"Server.RobotWaitMs=20000"});
        const std::string portFile = folder + "/port";
        lmtest::ChildProcess server;
        // The child takes its environment from this process at the start. The variable is removed
        // before the result is asserted, because a failed assertion leaves the test and would pass
        // the scale on to later tests.
        setenv("LM_TIME_SCALE", c.scale, 1);
        const bool started = server.Start({LM_TABLESERVER, "--config", ini, "--port-file", portFile});
        unsetenv("LM_TIME_SCALE");
        ASSERT_TRUE(started);
        const int port = std::atoi(WaitForText(portFile, "\n", 20000).c_str());
        ASSERT_GT(port, 0);
        // Read once without waiting, so the server has to log its scale before it writes the port
        // file.
        EXPECT_NE(LogOf(folder).find(c.logged), std::string::npos) << LogOf(folder);

        auto client = lmtest::MakeTestClientSocket();
        ASSERT_TRUE(lmtest::ConnectTestClient(*client, port));
        uint8_t enter[108] = {};
        enter[0] = 7;
        enter[12] = 1;
        ASSERT_EQ(lmtest::SendServerRequest(*client, kEnterGame, enter, sizeof enter, true).code,
                  kCodeEntered);
        // Three robots sit down after the wait: within 3 s of real time only when it ran fast.
        int robots = 0;
        // The fast case leaves the loop once three robots are counted; the other two use the whole
        // 3 s to show that none came.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (robots < 3 && std::chrono::steady_clock::now() < end)
            for (const auto& n : lmtest::CollectNotices(-1, 50))
                robots += n.id == kOnPlayerSeated ? 1 : 0;
        EXPECT_EQ(robots, c.fast ? 3 : 0);
        client->Close();
        server.Stop();
    }
}

TEST(TableServerProgramNet, AKeyTableMissingOrOfAnotherSizeStopsTheStart)
{
    const struct {
        const char* name;
        size_t size;  // 0: no file
    } cases[] = {{"missing", 0}, {"500 bytes", 500}, {"513 bytes", 513}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = lmtest::TestDataFolder() + "keys" + std::to_string(c.size);
        ASSERT_TRUE(host::CreateFolders(folder));
        const std::string ini = lmtest::WriteServerFolder(folder, {});
        const std::string keys = folder + "/GameKeyTable.bin";
        // The file is deleted, not just left unwritten, so that no table already in the folder can
        // let the server start.
        if (c.size == 0)
            std::remove(keys.c_str());
        else
            host::WriteWholeFile(keys, std::vector<uint8_t>(c.size, 7));
        const int status = lmtest::RunTool({LM_TABLESERVER, "--config", ini}, "", folder + "/out.txt");
        EXPECT_EQ(status, 1);
        // Status 1 alone could come from another failure, so the log must name the key table as
        // the reason.
        EXPECT_NE(LogOf(folder).find("cannot start: key table"), std::string::npos);
    }
}

TEST(TableServerProgram, TheShippedSettingsAreTheDefaults)
{
    const std::string folder = lmtest::TestDataFolder() + "shipped";
    ASSERT_TRUE(host::CreateFolders(folder));
    std::string ini;
    ASSERT_TRUE(host::ReadWholeFile(LM_TABLESERVER_INI, &ini));
    host::WriteWholeFile(folder + "/tableserver.ini", ini);
    host::WriteWholeFile(folder + "/GameKeyTable.bin", lmtest::TestKeyTable());
    ServerConfig loaded;
    std::string error;
    ASSERT_TRUE(LoadServerConfig(folder + "/tableserver.ini", &loaded, &error)) << error;
    // Tables, silver and safe box are compared with a default-constructed config; the other
    // settings are pinned to literals, so a change to one of those in the shipped file needs a
    // change here too.
    const ServerConfig defaults;
    EXPECT_EQ(loaded.port, 21561);
    EXPECT_EQ(loaded.bind, "127.0.0.1");
    EXPECT_EQ(loaded.robotWaitMs, 3000);
    EXPECT_EQ(loaded.robotThinkMs, 600);
    EXPECT_EQ(loaded.turnGraceMs, 3000);
    EXPECT_EQ(loaded.versionMajor, 3);
    EXPECT_EQ(loaded.versionMinor, 2);
    EXPECT_EQ(loaded.tables, defaults.tables);
    EXPECT_EQ(loaded.silver, defaults.silver);
    EXPECT_EQ(loaded.safeBox, defaults.safeBox);
    EXPECT_TRUE(loaded.silentIds.empty());
    EXPECT_FALSE(loaded.logRequests);
    EXPECT_EQ(loaded.keyTable, lmtest::TestKeyTable());
}

TEST(TableServerProgram, TestKnobsAreRead)
{
    const std::string folder = lmtest::TestDataFolder() + "knobs";
    ASSERT_TRUE(host::CreateFolders(folder));
    const std::string ini =
        lmtest::WriteServerFolder(folder, {"Test.ReplyDelay=201130:1500, 201140:20,bad,7:x",
                                           "Test.SilentIds=201140,,x,5", "Test.Seed=9", "Match.Users=11,12"});
    ServerConfig loaded;
    std::string error;
    ASSERT_TRUE(LoadServerConfig(ini, &loaded, &error)) << error;
    // The space after the comma is accepted, while "bad", which has no colon, and "7:x", whose
    // delay is no number, are dropped without failing the load.
    EXPECT_EQ(loaded.replyDelayMs, (std::map<int32_t, int>{{201130, 1500}, {201140, 20}}));
    // The empty entry and the x are dropped in the same way.
    EXPECT_EQ(loaded.silentIds, (std::set<int32_t>{5, 201140}));
    EXPECT_EQ(loaded.seed, 9u);
    EXPECT_EQ(loaded.matchUsers, (std::set<int32_t>{11, 12}));
    // A key file outside the folder is refused.
    const std::string climbing = lmtest::WriteServerFolder(folder, {"Server.KeyFile=../x.bin"});
    EXPECT_FALSE(LoadServerConfig(climbing, &loaded, &error));
    // The word ties the refusal to the path, since a file that merely could not be read would fail
    // the load as well.
    EXPECT_NE(error.find("leaves"), std::string::npos);
}

}  // namespace
