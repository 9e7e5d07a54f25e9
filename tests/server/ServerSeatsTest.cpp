// Seats across a game: a client that goes away is played for and may come back (210210), an
// onlooker gets the snapshot (210220), leaving a running game ends it for the table (211000) and
// a play that meets the ended game is refused after the end was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/Paths.h"
#include "server/ServerIds.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;
using lmtest::SendServerRequest;

std::vector<uint8_t> Words(std::initializer_list<int32_t> values, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    size_t at = 0;
    for (int32_t v : values) {
        KvxWriteInt32(out.data() + at, v);
        at += 4;
    }
    return out;
}

std::string ServerLog()
{
    std::string text;
    host::ReadWholeFile(KvxLogFilePath(), &text);
    return text;
}

bool Has(const std::vector<lmtest::ServerNotice>& notices, int32_t id)
{
    for (const auto& n : notices)
        if (n.id == id)
            return true;
    return false;
}

TEST(ServerSeatsNetTsan, AClientThatWentAwayIsPlayedForAndComesBack)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 2000;  // the partner is seated before the robots come, even under load
    config.robotThinkMs = 20;   // a game of some seconds: the return comes while it runs
    lmtest::InProcessServer server(config);
    // A robot client at chair 2 plays one game to its end.
    lmtest::RobotClient partner(33, 3, 2, 1);
    partner.SetEnterDelay(50);
    partner.Start(server.Port());

    auto first = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*first, server.Port()));
    ASSERT_EQ(SendServerRequest(*first, kEnterGame, Words({31, 0, 0, 1, 3, 0}, 108).data(), 108, true).code,
              kCodeEntered);
    // Before a game, looking on is refused.
    auto watcher = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*watcher, server.Port()));
    auto look = Words({41, 0, 0, 1, 3, 2}, 108);
    KvxWriteInt32(look.data() + 56, 1);
    EXPECT_EQ(SendServerRequest(*watcher, kEnterGame, look.data(), 108, true).code, kCodeOnlookNotReady);

    SendServerRequest(*first, kSendReady, Words({31, 1, 3, 0}, 32).data(), 32, false);
    ASSERT_TRUE(Has(lmtest::CollectNotices(kOnRoundStart, 30000), kOnRoundStart));
    const auto looking = SendServerRequest(*watcher, kEnterGame, look.data(), 108, true);
    EXPECT_EQ(looking.code, kCodeOnlooking);
    EXPECT_EQ(looking.body.size(), 7448u);

    // Gone during the game: the server plays chair 0; back again, the seat is its own.
    first->Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto back = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*back, server.Port()));
    const auto again =
        SendServerRequest(*back, kEnterGame, Words({31, 0, 0, 1, 3, 0}, 108).data(), 108, true);
    ASSERT_EQ(again.code, kCodeReentered);
    {
        EXPECT_EQ(again.body.size(), 7448u);
        // Somebody else cannot take the seat meanwhile.
        auto thief = lmtest::MakeTestClientSocket();
        ASSERT_TRUE(lmtest::ConnectTestClient(*thief, server.Port()));
        EXPECT_EQ(
            SendServerRequest(*thief, kEnterGame, Words({32, 0, 0, 1, 3, 0}, 108).data(), 108, true).code,
            kCodeServerText);
        thief->Close();
    }
    back->Close();
    ASSERT_TRUE(partner.Wait(60000));
    EXPECT_EQ(partner.Error(), "");
    ASSERT_EQ(partner.Results().size(), 1u);
    watcher->Close();
}

TEST(ServerSeatsNetTsan, LeavingARunningGameEndsItForTheTable)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 2000;  // the partner is seated before the robots come, even under load
    config.robotThinkMs = 200;
    lmtest::InProcessServer server(config);
    lmtest::RobotClient partner(53, 1, 2, 1);
    partner.SetEnterDelay(50);
    partner.Start(server.Port());
    auto leaver = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*leaver, server.Port()));
    ASSERT_EQ(SendServerRequest(*leaver, kEnterGame, Words({51, 0, 0, 1, 1, 0}, 108).data(), 108, true).code,
              kCodeEntered);
    SendServerRequest(*leaver, kSendReady, Words({51, 1, 1, 0}, 32).data(), 32, false);
    ASSERT_TRUE(Has(lmtest::CollectNotices(kOnRoundStart, 30000), kOnRoundStart));
    // The leave asked for during a game is refused with its text code; the plain leave ends it.
    EXPECT_EQ(SendServerRequest(*leaver, kRequestLeave, Words({51, 1, 1, 0}, 96).data(), 96, true).code,
              kCodeLeaveRefused);
    EXPECT_EQ(
        SendServerRequest(*leaver, kQueryGameInProgress, Words({51, 1, 1, 0}, 32).data(), 32, true).code,
        kCodeGameInProgress);
    SendServerRequest(*leaver, kSendLeave, Words({51, 1, 1, 0}, 96).data(), 96, false);
    ASSERT_TRUE(partner.Wait(60000));
    EXPECT_EQ(partner.Error(), "a player left the game") << ServerLog();
    EXPECT_TRUE(partner.Results().empty());
    leaver->Close();
}

TEST(ServerSeatsNetTsan, APlayAfterTheGameEndedByALeaveHearsTheEndBeforeItsRefusal)
{
    lmtest::InProcessServer server(lmtest::TestServerConfig());
    std::unique_ptr<CKvxSocket> clients[4];
    for (int chair = 0; chair < 4; ++chair) {
        clients[chair] = lmtest::MakeTestClientSocket();
        ASSERT_TRUE(lmtest::ConnectTestClient(*clients[chair], server.Port()));
        ASSERT_EQ(SendServerRequest(*clients[chair], kEnterGame,
                                    Words({81 + chair, 0, 0, 1, 2, chair}, 108).data(), 108, true)
                      .code,
                  kCodeEntered);
    }
    for (int chair = 0; chair < 4; ++chair)
        SendServerRequest(*clients[chair], kSendReady, Words({81 + chair, 1, 2, chair}, 32).data(), 32,
                          false);
    int started = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (started < 4 && std::chrono::steady_clock::now() < end)
        for (const auto& n : lmtest::CollectNotices(-1, 100))
            started += n.id == kOnRoundStart ? 1 : 0;
    ASSERT_EQ(started, 4);
    // Chair 0 leaves; its next request answered means the leave was handled.
    SendServerRequest(*clients[0], kSendLeave, Words({81, 1, 2, 0}, 96).data(), 96, false);
    ASSERT_EQ(SendServerRequest(*clients[0], kCheckVersion, nullptr, 0, true).code, kCodeDone);
    // Chair 2's pass meets no game: by the time its refusal is read, the end is already queued.
    const auto refused = SendServerRequest(*clients[2], kPass, Words({83, 1, 2, 2}, 56).data(), 56, true);
    ASSERT_TRUE(refused.ok);
    EXPECT_EQ(refused.code, kCodeNoObject);
    bool endHeard = false;
    for (const auto& n : lmtest::CollectNotices(-1, 0))
        endHeard = endHeard || (n.id == kOnGameEndedByLeave && n.socket == clients[2]->GetSocket());
    EXPECT_TRUE(endHeard) << ServerLog();
    for (auto& c : clients)
        c->Close();
}

TEST(ServerSeatsNetTsan, ASeatWhoseClockRanOutIsPlayedFor)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 0;
    config.turnSeconds = 1;
    lmtest::InProcessServer server(config);
    auto idle = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*idle, server.Port()));
    ASSERT_EQ(SendServerRequest(*idle, kEnterGame, Words({61, 0, 0, 1, 0, 3}, 108).data(), 108, true).code,
              kCodeEntered);
    SendServerRequest(*idle, kSendReady, Words({61, 1, 0, 3}, 32).data(), 32, false);
    // The client never plays: each of its turns ends by the clock with a play for chair 3.
    int forChair3 = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (forChair3 < 2 && std::chrono::steady_clock::now() < end) {
        for (const auto& n : lmtest::CollectNotices(-1, 100)) {
            if (n.id == kOnCardsThrown && n.body.size() >= 16 && KvxReadInt32(n.body.data() + 12) == 3)
                ++forChair3;
            if (n.id == kOnPlayerPassed && n.body.size() >= 12 && KvxReadInt32(n.body.data() + 8) == 3)
                ++forChair3;
        }
    }
    EXPECT_GE(forChair3, 2);
    idle->Close();
}

TEST(ServerSeatsNetTsan, ARandomSeatRoomPicksTheSeatAndHoldsItAWhile)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.roomOptions = 0x8;
    config.randomSeatStaySeconds = 30;
    lmtest::InProcessServer server(config);
    auto first = lmtest::MakeTestClientSocket();
    auto second = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*first, server.Port()));
    ASSERT_TRUE(lmtest::ConnectTestClient(*second, server.Port()));
    // The chair asked for does not count: the first free one is taken.
    ASSERT_EQ(SendServerRequest(*first, kEnterGame, Words({71, 0, 0, 1, 0, 7}, 108).data(), 108, true).code,
              kCodeEntered);
    ASSERT_EQ(SendServerRequest(*second, kEnterGame, Words({72, 0, 0, 1, 0, 0}, 108).data(), 108, true).code,
              kCodeEntered);
    // Both clients hear seat notices (each other's and their own) in any order: wait for 72's.
    bool seatedAt1 = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seatedAt1 && std::chrono::steady_clock::now() < end) {
        for (const auto& n : lmtest::CollectNotices(kOnPlayerSeated, 200))
            seatedAt1 =
                seatedAt1 || (n.id == kOnPlayerSeated && n.body.size() >= 20 &&
                              KvxReadInt32(n.body.data()) == 72 && KvxReadInt32(n.body.data() + 16) == 1);
    }
    EXPECT_TRUE(seatedAt1);
    const auto leave = SendServerRequest(*first, kRequestLeave, Words({71, 1, 0, 0}, 96).data(), 96, true);
    EXPECT_EQ(leave.code, kCodeLeaveRandomWait);
    ASSERT_EQ(leave.body.size(), 4u);
    EXPECT_GT(KvxReadInt32(leave.body.data()), 25);
    EXPECT_LE(KvxReadInt32(leave.body.data()), 30);
    first->Close();
    second->Close();
}

}  // namespace
