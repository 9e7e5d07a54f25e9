// The exchange activity through real client sockets: the activity after a ticket request, and
// tickets for the winners after each game, played out by clients on two opposing chairs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rules/GameTableRecords.h"
#include "server/ServerIds.h"
#include "tests/support/ServerFixture.h"

namespace {

using namespace serverids;
using lmtest::WordBody;
using lmtest::WordOf;

constexpr int32_t kActivity = 77;
constexpr int32_t kTickets = 3;

ServerConfig ExchangeConfig(int32_t activity)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 100;
    config.robotThinkMs = 10;
    config.exchangeActivity = activity;
    config.exchangeTicketsPerWin = kTickets;
    return config;
}

std::vector<uint8_t> TicketRequest(int32_t user, int table, int chair)
{
    return WordBody({user, 1, table, chair}, 48);
}

// Sends the ticket request and waits for the answer, which comes behind everything the server
// sent the client before.
void AskForTheActivity(lmtest::RobotClient& client, int32_t user, int table, int chair)
{
    const size_t before = client.Received(kOnExchangeTickets).size();
    client.QueueRequest(kRequestExchangeTickets, TicketRequest(user, table, chair));
    ASSERT_TRUE(client.WaitForLogCount(false, kOnExchangeTickets, before + 1, 10000));
}

TEST(ServerExchangeNetTsan, TheRequestGetsTheActivityAndNothingForAnotherUser)
{
    lmtest::InProcessServer server(ExchangeConfig(kActivity));
    lmtest::RobotClient seat(81, 1, 3, 0);
    seat.KeepSeat();
    seat.Start(server.Port());
    ASSERT_TRUE(seat.WaitForLog(true, kSendReady, 10000));
    seat.QueueRequest(kRequestExchangeTickets, TicketRequest(82, 1, 3));      // another user's
    seat.QueueRequest(kRequestExchangeTickets, WordBody({81, 1, 1, 3}, 47));  // a byte short
    AskForTheActivity(seat, 81, 1, 3);
    const auto activity = seat.Received(kOnExchangeTickets);
    ASSERT_EQ(activity.size(), 1u);
    ASSERT_EQ(activity[0].size(), 20u);
    EXPECT_EQ(WordOf(activity[0], 0), 81);
    EXPECT_EQ(WordOf(activity[0], 8), 1);
    EXPECT_EQ(WordOf(activity[0], 12), 3);
    EXPECT_EQ(WordOf(activity[0], 16), kActivity);
}

TEST(ServerExchangeNetTsan, TheWinnersOfEachGameGetTheirTickets)
{
    lmtest::InProcessServer server(ExchangeConfig(kActivity));
    // Chairs 0 and 1 play in opposing pairs: a game with a winner pays one side only.
    lmtest::RobotClient first(91, 2, 0, 3);
    lmtest::RobotClient second(92, 2, 1, 3);
    first.KeepSeat();
    second.KeepSeat();
    first.Start(server.Port());
    second.Start(server.Port());
    ASSERT_TRUE(first.WaitForLogCount(false, kOnGameResult, 3, 120000));
    ASSERT_TRUE(second.WaitForLogCount(false, kOnGameResult, 3, 120000));
    AskForTheActivity(first, 91, 2, 0);
    AskForTheActivity(second, 92, 2, 1);

    // Each client's log in order: a game's tickets come right behind its result.
    int paid = 0;
    for (auto* client : {&first, &second}) {
        const int chair = client == &first ? 0 : 1;
        const int32_t user = client == &first ? 91 : 92;
        const auto log = client->Log();
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].sent || log[i].id != kOnGameResult)
                continue;
            ASSERT_EQ(log[i].body.size(), sizeof(GameResult));
            GameResult result;
            std::memcpy(&result, log[i].body.data(), sizeof result);
            const int own = result.captured[chair] + result.captured[(chair + 2) % 4];
            const int other = result.captured[(chair + 1) % 4] + result.captured[(chair + 3) % 4];
            bool settled = false;
            for (int32_t change : result.base.scoreChange)
                settled = settled || change > 0;
            const bool won = settled ? result.base.scoreChange[chair] > 0 : own > other;
            size_t next = i + 1;  // the next notice (the client's ready may lie between)
            while (next < log.size() && log[next].sent)
                ++next;
            const bool ticketNext = next < log.size() && log[next].id == kOnExchangeAward;
            EXPECT_EQ(ticketNext, won) << "chair " << chair << " points " << own << " to " << other;
            if (!ticketNext)
                continue;
            ++paid;
            const auto& award = log[next].body;
            ASSERT_EQ(award.size(), 20u);
            EXPECT_EQ(WordOf(award, 0), user);
            EXPECT_EQ(WordOf(award, 12), chair);
            EXPECT_EQ(WordOf(award, 16), kTickets);
        }
    }
    EXPECT_GE(paid, 1) << "three games and nobody won a ticket";
}

TEST(ServerExchangeNetTsan, WithoutAnActivityNoneIsToldAndNoTicketsGo)
{
    lmtest::InProcessServer server(ExchangeConfig(0));
    lmtest::RobotClient seat(95, 3, 0, 1);
    seat.KeepSeat();
    seat.Start(server.Port());
    ASSERT_TRUE(seat.WaitForLog(false, kOnGameResult, 120000));
    seat.QueueRequest(kRequestExchangeTickets, TicketRequest(95, 3, 0));
    // A chat echo behind the request: whatever it caused came before it.
    seat.QueueRequest(kSendChatText, WordBody({95}, 128));
    ASSERT_TRUE(seat.WaitForLog(false, kOnTableChat, 10000));
    EXPECT_TRUE(seat.Received(kOnExchangeTickets).empty());
    EXPECT_TRUE(seat.Received(kOnExchangeAward).empty());
}

}  // namespace
