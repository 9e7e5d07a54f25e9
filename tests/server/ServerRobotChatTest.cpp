// The server's robots saying their lines at the table: every few turns, in turn, as a player's
// chat line; and the lines as the ini gives them (UTF-8 there, GBK on the wire).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/Paths.h"
#include "server/ServerConfig.h"
#include "server/ServerIds.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ServerFixture.h"

namespace {

using namespace serverids;
using lmtest::WordOf;

// One test plays a live table where a single client holds chair 0 and robots take the other three,
// then goes through the chat notices that client received. The other starts no server: it writes
// an ini into a folder of its own and loads it. They meet in robotChatLines, which the first fills
// by hand and the second expects from the loader in the same form.
TEST(ServerRobotChatNetTsan, RobotsSayTheirLinesInTurnAsPlayersLines)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 100;
    config.robotThinkMs = 10;
    config.robotChatTurns = 2;
    config.robotChatLines = {"单", "#微笑"};
    lmtest::InProcessServer server(config);
    lmtest::RobotClient seat(1101, 1, 0, 1);
    seat.KeepSeat();
    seat.Start(server.Port());
    ASSERT_TRUE(seat.WaitForLogCount(false, kOnTableChat, 4, 60000));
    const auto lines = seat.Received(kOnTableChat);
    std::set<int32_t> chairs;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        ASSERT_EQ(line.size(), 128u);
        EXPECT_GE(WordOf(line, 0), 1) << "a robot's user id";
        EXPECT_NE(WordOf(line, 0), 1101);
        const int32_t chair = WordOf(line, 4);
        // Chair 0 is the client's own, so a robot can only speak from 1 to 3.
        EXPECT_TRUE(chair >= 1 && chair <= 3) << chair;
        chairs.insert(chair);
        EXPECT_EQ(WordOf(line, 8), 8);
        EXPECT_EQ(WordOf(line, 12), 1);
        const std::string text(reinterpret_cast<const char*>(line.data() + 36));
        // The lines alternate over the whole table, not per robot: notices 0 and 2 carry the first
        // line, 1 and 3 the second, whoever speaks.
        EXPECT_EQ(text, std::string(i % 2 == 0 ? "单" : "#微笑") + "\r\n");
    }
    EXPECT_GE(chairs.size(), 2u) << "every robot speaks, not one of them";
}

TEST(ServerRobotChatConfig, TheLinesComeInGbkAndCutOnWholeCharacters)
{
    // 30 characters of two bytes each: 57 bytes hold 28 of them.
    std::string longLine;
    std::string cut;
    for (int i = 0; i < 30; ++i) {
        // The u8 literal is what the ini holds; the plain literal added to cut stands for the
        // bytes expected after loading. A 29th character would need 58 bytes.
        longLine += u8"单";
        if (i < 28)
            cut += "单";
    }
    struct Case {
        const char* name;
        std::string lines;
        std::vector<std::string> expected;
    } cases[] = {
        {"none", "", {}},
        {"two with an empty one between", std::string(u8"单||#微笑"), {"单", "#微笑"}},
        {"a long one", longLine, {cut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array names its folder, so c has to stay a reference for the
        // subtraction to work.
        const std::string folder = lmtest::TestDataFolder() + "chat-" + std::to_string(&c - cases);
        ASSERT_TRUE(host::CreateFolders(folder));
        const std::string ini = lmtest::WriteServerFolder(
            folder, {"Server.RobotChatTurns=3", "Server.RobotChatLines=" + c.lines});
        ServerConfig config;
        std::string error;
        ASSERT_TRUE(LoadServerConfig(ini, &config, &error)) << error;
        EXPECT_EQ(config.robotChatTurns, 3);
        EXPECT_EQ(config.robotChatLines, c.expected);
    }
}

}  // namespace
