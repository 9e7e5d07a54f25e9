// The sign-in and exchange settings of tableserver.ini that reach the clients (the period and the
// two day values, the tickets per won game, the shipped ini as it stands), and an onlooker, who is
// offered no sign-in and may claim none.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/Paths.h"
#include "server/ServerConfig.h"
#include "server/ServerIds.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ServerFixture.h"

namespace {

// Checks the sign-in and exchange offers from two ends: the fields LoadServerConfig fills from an
// ini, and what a running server sends to a client that only watches. The config tests write a
// folder of their own, load it and compare fields, first with lines built here and then with the
// shipped file. The network test depends on its order: a round must be running before the watcher
// can enter, and the watcher must be looking on before its claim is sent.
TEST(ServerSignInExchangeConfig, TheIniGivesThePeriodTheDaysAndTheTickets)
{
    // One ini and the fields expected from it; the numbers are in the order of the declaration, so
    // the first row expects the offer off and every value zero.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool on;
        int32_t start, end, today, lastDay, tickets;
    } cases[] = {
        {"none given", {}, false, 0, 0, 0, 0, 0},
        {"all given",
         {"SIGNIN.On=1", "SIGNIN.Start=20261201", "SIGNIN.End=20261231", "SIGNIN.Today=20261227",
          "SIGNIN.LastDay=20261226", "EXCHANGE.ActivityId=4", "EXCHANGE.TicketsPerWin=2"},
         true,
         20261201,
         20261231,
         20261227,
         20261226,
         2},
        // The dates are passed on as they are: the client prints whatever they hold.
        {"odd dates",
         {"SIGNIN.Start=-5", "SIGNIN.End=99999999", "SIGNIN.Today=7", "SIGNIN.LastDay=7"},
         false,
         -5,
         99999999,
         7,
         7,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the address of c within the array, which works only while c is a
        // reference. It gives folders offers-0 to offers-2, so no case loads another's ini.
        const std::string folder = lmtest::TestDataFolder() + "offers-" + std::to_string(&c - cases);
        ASSERT_TRUE(host::CreateFolders(folder));
        ServerConfig config;
        std::string error;
        ASSERT_TRUE(LoadServerConfig(lmtest::WriteServerFolder(folder, c.lines), &config, &error)) << error;
        EXPECT_EQ(config.signInOn, c.on);
        EXPECT_EQ(config.signInStart, c.start);
        EXPECT_EQ(config.signInEnd, c.end);
        EXPECT_EQ(config.signInToday, c.today);
        EXPECT_EQ(config.signInLastDay, c.lastDay);
        EXPECT_EQ(config.exchangeTicketsPerWin, c.tickets);
    }
}

TEST(ServerSignInExchangeConfig, TheShippedIniLoadsWithBothOffersOff)
{
    const std::string folder = lmtest::TestDataFolder() + "offers-shipped";
    ASSERT_TRUE(host::CreateFolders(folder));
    std::string ini;
    ASSERT_TRUE(host::ReadWholeFile(LM_TABLESERVER_INI, &ini));
    // Loading a copy lets the tests' own key table lie beside the ini, and the shipped file is
    // only read.
    host::WriteWholeFile(folder + "/tableserver.ini", ini);
    host::WriteWholeFile(folder + "/GameKeyTable.bin", lmtest::TestKeyTable());
    ServerConfig config;
    std::string error;
    ASSERT_TRUE(LoadServerConfig(folder + "/tableserver.ini", &config, &error)) << error;
    EXPECT_FALSE(config.signInOn);
    EXPECT_EQ(config.signInStart, 20260101);
    EXPECT_EQ(config.signInEnd, 20261231);
    EXPECT_NE(config.signInToday, config.signInLastDay) << "a claim is open once the offer is switched on";
    // The rewards are copied into a vector because comparing the array itself would compare
    // addresses; the + 5 is the end, one past the last reward.
    EXPECT_EQ(std::vector<int32_t>(config.signInRewards, config.signInRewards + 5),
              (std::vector<int32_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(config.exchangeActivity, 0);
    EXPECT_EQ(config.exchangeTicketsPerWin, 0);
}

TEST(ServerSignInGapsNet, AnOnlookerIsOfferedNothingAndCannotClaim)
{
    using namespace serverids;
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 100;
    config.robotThinkMs = 15;
    config.signInOn = true;
    // Today and the last day differ, so the claim is open and a refusal later cannot come from a
    // day already claimed.
    config.signInToday = 20261227;
    config.signInLastDay = 20261226;
    lmtest::InProcessServer server(config);
    constexpr int32_t kSeated = 51, kWatcher = 61;
    lmtest::RobotClient seated(kSeated, 1, 0, 7);
    seated.Start(server.Port());
    ASSERT_TRUE(seated.WaitForLog(false, kOnRoundStart, 30000));
    // Shows that the offer is live on this server; otherwise the watcher's silence would prove
    // nothing.
    EXPECT_EQ(seated.Received(kOnSignInState).size(), 1u);

    // Looking on is taken only while a game runs: between two games the enter is tried again.
    auto watcher = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*watcher, server.Port()));
    std::vector<uint8_t> look = lmtest::WordBody({kWatcher, 0, 0, 1, 1, 0}, 108);
    look[56] = 1;
    int32_t entered = 0;
    // Fifty tries with 20 ms after each kCodeOnlookNotReady, so the pauses add up to a second at
    // most.
    for (int tries = 0; tries < 50 && entered != kCodeOnlooking; ++tries) {
        entered = lmtest::SendServerRequest(*watcher, kEnterGame, look.data(), 108, true).code;
        if (entered == kCodeOnlookNotReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(entered, kCodeOnlooking);
    // A claim for the chair it watches is refused, and nothing of the sign-in reaches it.
    const std::vector<uint8_t> claim = lmtest::WordBody({1, kWatcher, kMsgSignInClaim, 0, 4, 0}, 24);
    EXPECT_EQ(lmtest::SendServerRequest(*watcher, kSendGameMessageRequest, claim.data(), 24, true).code,
              kCodeBadArgument);
    // Counted because the checks in the loop would pass on an empty list as well.
    size_t notices = 0;
    for (const lmtest::ServerNotice& n : lmtest::CollectNotices(-1, 500)) {
        EXPECT_NE(n.id, kOnSignInState);
        EXPECT_NE(n.id, kOnSignInClaimed);
        ++notices;
    }
    EXPECT_GT(notices, 0u) << "the onlooker hears the game it watches";
    // The refused claim must not be credited to the watched chair either.
    EXPECT_TRUE(seated.Received(kOnSignInClaimed).empty());
}

}  // namespace
