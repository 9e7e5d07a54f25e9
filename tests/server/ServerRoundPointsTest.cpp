// The round's game list the server keeps for the clients' score boards: each result carries
// every game of the round so far, the pairs' points of each, and a new round starts it afresh.
#include <gtest/gtest.h>

#include "rules/GameTableRecords.h"
#include "tests/support/ServerFixture.h"

namespace {

constexpr int kGames = kRoundBlockWords / 2;

TEST(ServerRoundPointsNetTsan, EachResultListsTheRoundsGamesWithThePairsPoints)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 100;
    config.robotThinkMs = 10;
    lmtest::InProcessServer server(config);
    lmtest::RobotClient seat(1201, 2, 0, 3);
    seat.Start(server.Port());
    ASSERT_TRUE(seat.Wait(120000));
    ASSERT_TRUE(seat.Error().empty()) << seat.Error();
    const auto& results = seat.Results();
    ASSERT_EQ(results.size(), 3u);
    int inRound = 0;
    for (size_t k = 0; k < results.size(); ++k) {
        SCOPED_TRACE(k);
        const GameResult& r = results[k];
        ++inRound;
        ASSERT_EQ(r.roundBlockCount, inRound);
        EXPECT_EQ(r.roundBlock[inRound - 1], r.captured[0] + r.captured[2]);
        EXPECT_EQ(r.roundBlock[kGames + inRound - 1], r.captured[1] + r.captured[3]);
        for (int g = 0; g + 1 < inRound; ++g) {
            EXPECT_EQ(r.roundBlock[g], results[k - 1].roundBlock[g]) << "game " << g << " changed";
            EXPECT_EQ(r.roundBlock[kGames + g], results[k - 1].roundBlock[kGames + g]);
        }
        for (int g = inRound; g < kGames; ++g)
            EXPECT_EQ(r.roundBlock[g] | r.roundBlock[kGames + g], 0) << "game " << g << " of none";
        if (r.roundOver)
            inRound = 0;
    }
}

}  // namespace
