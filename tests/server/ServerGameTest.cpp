// Whole games on the wire: four robot clients (CKvxSocket) at one table, robots filling the
// seats of a lone client, and a round to 750.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "host/Paths.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxLog.h"

namespace {

using lmtest::InProcessServer;
using lmtest::RobotClient;

// Counts occurrences, not lines: the search resumes one character after each hit. The result
// equals a number of lines only if the needle stands at most once in each.
int CountLines(const std::string& log, const std::string& needle)
{
    int n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
        ++n;
    return n;
}

// Takes the log as it is at the moment of the call, so the tests read it after their clients have
// finished.
std::string ReadLog()
{
    std::string text;
    host::ReadWholeFile(KvxLogFilePath(), &text);
    return text;
}

// Four clients at table 0; every one must have played the games without a refusal.
void PlayFour(InProcessServer& server, std::vector<std::unique_ptr<RobotClient>>& clients, int games,
              bool stopAtRoundEnd, int timeoutMs)
{
    // Users 101 to 104 take chairs 0 to 3. All four clients are built before the first one starts.
    for (int chair = 0; chair < 4; ++chair)
        clients.push_back(std::make_unique<RobotClient>(101 + chair, 0, chair, games, stopAtRoundEnd));
    for (auto& c : clients)
        c->Start(server.Port());
    // The clients are waited for one after another, each with the full timeout. The ASSERT macros
    // return from the function they stand in, which is why this helper returns void and hands the
    // clients back through a parameter.
    for (auto& c : clients) {
        ASSERT_TRUE(c->Wait(timeoutMs)) << "the games did not end in time";
        ASSERT_EQ(c->Error(), "");
        EXPECT_EQ(c->Refused(), 0);
    }
}

TEST(ServerGameNetTsan, FourRobotClientsPlayTwoGames)
{
    InProcessServer server(lmtest::TestServerConfig());
    ASSERT_NE(server.Port(), 0);
    // Declared after the server, so the clients are destroyed first, while the server still
    // exists.
    std::vector<std::unique_ptr<RobotClient>> clients;
    PlayFour(server, clients, 2, false, 120000);

    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        // 162 distinct ids, dealt 41/41/40/40.
        std::set<int32_t> ids;
        std::vector<size_t> sizes;
        for (auto& c : clients) {
            ASSERT_EQ(c->Dealt().size(), 2u);
            ASSERT_EQ(c->Results().size(), 2u);
            const auto& hand = c->Dealt()[static_cast<size_t>(game)];
            sizes.push_back(hand.size());
            ids.insert(hand.begin(), hand.end());
        }
        // Sorting makes the check independent of which chairs received the 41 cards.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<size_t>{40, 40, 41, 41}));
        // 162 different ids within 0 to 161 can only be the full set, so these checks together
        // rule out a missing, repeated or foreign card.
        EXPECT_EQ(ids.size(), 162u);
        EXPECT_GE(*ids.begin(), 0);
        EXPECT_LT(*ids.rbegin(), 162);
        // One result for all, its score changes summing to 0.
        const GameResult& result = clients[0]->Results()[static_cast<size_t>(game)];
        int sum = 0;
        for (int seat = 0; seat < 4; ++seat)
            sum += result.base.scoreChange[seat];
        EXPECT_EQ(sum, 0);
        for (auto& c : clients)
            EXPECT_EQ(std::memcmp(&c->Results()[static_cast<size_t>(game)], &result, sizeof result), 0);
    }
    // One order of throws and passes at every client, every card thrown once per game.
    const auto& order = clients[0]->Actions();
    // A low floor that keeps the comparison below from passing on empty or nearly empty lists.
    EXPECT_GT(order.size(), 40u);
    for (auto& c : clients)
        EXPECT_TRUE(c->Actions() == order);
    EXPECT_EQ(server.Server().GamesFinished(), 2);

    // Flag-0 requests (the start presses) were logged, never answered.
    const std::string log = ReadLog();
    // Four clients pressing start for two games make at least 8 requests. The equal counts then
    // tie the unanswered requests to these presses: an answered press, or another request left
    // without a reply, would upset the balance.
    EXPECT_GE(CountLines(log, "request 201160 from"), 8) << log;
    EXPECT_EQ(CountLines(log, "request 201160 from"), CountLines(log, ": no reply"));
    EXPECT_EQ(CountLines(log, "refused"), 0) << log;
}

TEST(ServerGameNetTsan, RobotsFillTheSeatsOfALoneClient)
{
    ServerConfig config = lmtest::TestServerConfig();
    // A short wait lets the robots join soon after the lone client sits down.
    config.robotWaitMs = 100;
    InProcessServer server(config);
    RobotClient lone(201, 1, 2, 1);
    lone.Start(server.Port());
    ASSERT_TRUE(lone.Wait(60000));
    ASSERT_EQ(lone.Error(), "");
    ASSERT_EQ(lone.Results().size(), 1u);
    std::set<int32_t> seats;
    for (const auto& a : lone.Actions())
        seats.insert(a.seat);
    // Seats other than the client's own 2 can only have acted through robots, so all four must
    // appear here.
    EXPECT_EQ(seats, (std::set<int32_t>{0, 1, 2, 3}));
    const std::string log = ReadLog();
    // One log entry for each of the three empty seats. The needle is plain text, so any new log
    // message containing it would change the count.
    EXPECT_EQ(CountLines(log, "robot "), 3) << log;
}

TEST(ServerRoundNetSlow, FourRobotClientsPlayARoundTo750)
{
    InProcessServer server(lmtest::TestServerConfig());
    std::vector<std::unique_ptr<RobotClient>> clients;
    // The 60 games are only a ceiling, as the clients stop at the round's end. With 300 points a
    // deal, two teams both below 750 hold at most 1498 together, so the fifth deal must end the
    // round.
    PlayFour(server, clients, 60, true, 280000);
    const auto& results = clients[0]->Results();
    ASSERT_FALSE(results.empty());
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].roundOver, i + 1 == results.size() ? 1 : 0) << "game " << i;
    const GameResult& last = results.back();
    // Partners sit opposite each other, so chairs 0 and 2 form one team and 1 and 3 the other.
    const int teamA = last.carried[0] + last.carried[2];
    const int teamB = last.carried[1] + last.carried[3];
    EXPECT_GE(std::max(teamA, teamB), 750);
    // The round block lists every game of the round with each team's points; its sums are the
    // teams' carried points.
    ASSERT_LE(results.size(), static_cast<size_t>(kRoundGames));
    EXPECT_EQ(last.roundBlockCount, static_cast<int32_t>(results.size()));
    int sumA = 0, sumB = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const GameResult& r = results[i];
        EXPECT_EQ(last.roundBlock[i], r.captured[0] + r.captured[2]) << "game " << i;
        // The block holds the first team's points in its first kRoundGames entries and the second
        // team's behind them. The size check above keeps the index of one half from running into
        // the other.
        EXPECT_EQ(last.roundBlock[kRoundGames + i], r.captured[1] + r.captured[3]) << "game " << i;
        sumA += last.roundBlock[i];
        sumB += last.roundBlock[kRoundGames + i];
    }
    EXPECT_EQ(sumA, teamA);
    EXPECT_EQ(sumB, teamB);
    for (auto& c : clients)
        EXPECT_EQ(c->Results().size(), results.size());
}

}  // namespace
