// The daily sign-in through real client sockets: the state each seated player gets after it
// enters, claims from a seat (only for its own chair, one a day, past the fifth day the fifth
// again), and the [SIGNIN] settings as the ini gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Paths.h"
#include "server/ServerConfig.h"
#include "server/ServerIds.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ServerFixture.h"

namespace {

using namespace serverids;
using lmtest::WordBody;
using lmtest::WordOf;

// The day is a setting here, so what a claim does never hangs on the machine's date. A claim goes
// out as a game message and is answered with the whole state as a row of words, which Entries
// unpacks for comparison. Many checks are that something did not arrive; those come after Sync,
// whose chat echo shows that the earlier requests were dealt with. The last test leaves the
// sockets out and checks how the same settings are read from the ini.
constexpr int32_t kToday = 20261227;

ServerConfig SignInConfig(int32_t claimed, int32_t lastDay)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 60000;  // no game needed: the seats stay as the clients took them
    config.signInOn = true;
    config.signInStart = 20261201;
    config.signInEnd = 20261231;
    config.signInToday = kToday;
    config.signInLastDay = lastDay;
    config.signInClaimed = claimed;
    // The rewards all differ, so a total tells which days were counted: 5, 11, 18, 26 and 35 after
    // one to five days.
    const int32_t rewards[5] = {5, 6, 7, 8, 9};
    std::copy(rewards, rewards + 5, config.signInRewards);
    return config;
}

// 229510 with a game message of one word of data.
std::vector<uint8_t> GameMessage(int32_t user, int32_t message, int32_t data)
{
    // Six words fill the 24 bytes. For a claim the last one is the chair it is made for, which the
    // server compares with the sender's own.
    return WordBody({1, user, message, 0, 4, data}, 24);
}

// A chat line of the sender's: its echo comes back to every seat behind whatever the requests
// queued before it caused.
void Sync(lmtest::RobotClient& sender, int32_t user, std::vector<lmtest::RobotClient*> seats)
{
    // The counts are taken before the line is sent. Taken after it, an echo already in would be
    // counted as old, and the wait would be for one more that never comes.
    std::vector<size_t> before;
    for (auto* seat : seats)
        before.push_back(seat->Received(kOnTableChat).size());
    sender.QueueRequest(kSendChatText, WordBody({user}, 128));
    // Every seat is waited for by itself, since the echo reaching one says nothing of another's
    // connection. ASSERT_TRUE needs a function returning void and leaves only this one when it
    // fails.
    for (size_t i = 0; i < seats.size(); ++i)
        ASSERT_TRUE(seats[i]->WaitForLogCount(false, kOnTableChat, before[i] + 1, 10000));
}

std::vector<int32_t> Entries(const std::vector<uint8_t>& state)
{
    std::vector<int32_t> words;
    // Only whole words are read; one to three bytes left over at the end are dropped, and an empty
    // body gives an empty list.
    for (size_t at = 0; at + 4 <= state.size(); at += 4)
        words.push_back(WordOf(state, at));
    return words;
}

TEST(ServerSignInNetTsan, EachSeatGetsItsStateAndOnlyTheClaimerTheClaim)
{
    // Two days are claimed and the last claim was yesterday, so today's is still open and will be
    // day 3.
    lmtest::InProcessServer server(SignInConfig(2, kToday - 1));
    lmtest::RobotClient claimer(71, 2, 0, 0);
    lmtest::RobotClient neighbour(72, 2, 1, 0);
    claimer.KeepSeat();
    neighbour.KeepSeat();
    claimer.Start(server.Port());
    neighbour.Start(server.Port());
    ASSERT_TRUE(claimer.WaitForLog(false, kOnSignInState, 10000));
    ASSERT_TRUE(neighbour.WaitForLog(false, kOnSignInState, 10000));
    // Words 3 to 6 are today, the day of the last claim, the days claimed and the total so far,
    // here 5 + 6 = 11. The five rewards follow.
    const std::vector<int32_t> before = {1, 20261201, 20261231, kToday, kToday - 1, 2, 11, 5, 6, 7, 8, 9, 0};
    ASSERT_EQ(claimer.Received(kOnSignInState).size(), 1u);
    EXPECT_EQ(Entries(claimer.Received(kOnSignInState)[0]), before);
    EXPECT_EQ(Entries(neighbour.Received(kOnSignInState)[0]), before);

    // A claim for the neighbour's chair is refused; the own chair's claims day 3 once.
    claimer.QueueRequest(kSendGameMessageRequest, GameMessage(71, kMsgSignInClaim, 1));
    claimer.QueueRequest(kSendGameMessageRequest, GameMessage(71, kMsgSignInClaim, 0));
    // The claim before this one has set the last day to today, so this second one on the same day
    // must bring no further notice.
    claimer.QueueRequest(kSendGameMessageRequest, GameMessage(71, kMsgSignInClaim, 0));
    // Both seats are synced because both are checked for absent notices below; without this the
    // checks could pass merely by running too early.
    Sync(claimer, 71, {&claimer, &neighbour});

    const auto claimed = claimer.Received(kOnSignInClaimed);
    // Three claims went out and one was granted: the count goes from 2 to 3 and the total from 11
    // to 11 + 7 = 18.
    ASSERT_EQ(claimed.size(), 1u);
    EXPECT_EQ(Entries(claimed[0]),
              (std::vector<int32_t>{1, 20261201, 20261231, kToday, kToday, 3, 18, 5, 6, 7, 8, 9, 0}));
    EXPECT_TRUE(neighbour.Received(kOnSignInClaimed).empty());
    // Byte 8 is the third word of the message, where GameMessage puts its number. Other relayed
    // messages are allowed, and so is none at all.
    for (const auto& relayed : neighbour.Received(kOnGameMessage))
        EXPECT_NE(WordOf(relayed, 8), kMsgSignInClaim) << "a claim reached the table";
}

TEST(ServerSignInNetTsan, ClaimsCountUpToFiveAndThenRepeatTheFifthDay)
{
    // From 0 days the first reward gives 5. From 4 the fifth gives 5 + 6 + 7 + 8 + 9 = 35. From 5
    // the claim is still granted, but count and total stay at 5 and 35.
    struct Case {
        int32_t claimedBefore;
        int32_t claimedAfter;
        int32_t totalAfter;
    } cases[] = {{0, 1, 5}, {4, 5, 35}, {5, 5, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimedBefore);
        // A last day of 0 leaves today open in each case. It also shows that days missed in
        // between don't set the count back, as 4 still becomes 5.
        lmtest::InProcessServer server(SignInConfig(c.claimedBefore, 0));
        lmtest::RobotClient seat(75, 0, 2, 0);
        seat.KeepSeat();
        seat.Start(server.Port());
        ASSERT_TRUE(seat.WaitForLog(false, kOnSignInState, 10000));
        seat.QueueRequest(kSendGameMessageRequest, GameMessage(75, kMsgSignInClaim, 2));
        ASSERT_TRUE(seat.WaitForLog(false, kOnSignInClaimed, 10000));
        const auto state = seat.Received(kOnSignInClaimed)[0];
        EXPECT_EQ(WordOf(state, 4 * 5), c.claimedAfter);
        EXPECT_EQ(WordOf(state, 4 * 6), c.totalAfter);
        // The last day moves to today even where the count could not grow, which is what closes
        // the day for a further claim.
        EXPECT_EQ(WordOf(state, 4 * 4), kToday);
    }
}

TEST(ServerSignInNetTsan, WithoutTheOfferNothingIsSentAndClaimsAreRefused)
{
    ServerConfig config = SignInConfig(0, 0);
    // Dates and rewards stay filled in, so the silence checked below comes from this switch alone.
    config.signInOn = false;
    lmtest::InProcessServer server(config);
    lmtest::RobotClient seat(76, 0, 0, 0);
    seat.KeepSeat();
    seat.Start(server.Port());
    seat.QueueRequest(kSendGameMessageRequest, GameMessage(76, kMsgSignInClaim, 0));
    Sync(seat, 76, {&seat});
    EXPECT_TRUE(seat.Received(kOnSignInState).empty());
    EXPECT_TRUE(seat.Received(kOnSignInClaimed).empty());
}

TEST(ServerSignInConfig, TheIniGivesTheOfferAndTheActivity)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // Where this is false only the failed load is checked, and the values after it in the row
        // are not looked at.
        bool loads;
        int32_t claimed;
        std::vector<int32_t> rewards;
        int32_t activity;
    } cases[] = {
        {"defaults", {}, true, 0, {10, 20, 30, 40, 50}, 0},
        {"all given",
         {"SIGNIN.On=1", "SIGNIN.Claimed=3", "SIGNIN.Rewards=1, 2,3,4,5", "EXCHANGE.ActivityId=9",
          "EXCHANGE.TicketsPerWin=2"},
         true,
         3,
         {1, 2, 3, 4, 5},
         9},
        // Bad items keep their defaults, claimed days stay within 0..5.
        {"bad items", {"SIGNIN.Claimed=9", "SIGNIN.Rewards=7,x,-1"}, true, 5, {7, 20, 30, 40, 50}, 0},
        {"negative activity", {"EXCHANGE.ActivityId=-1"}, false, 0, {}, 0},
        {"negative tickets", {"EXCHANGE.TicketsPerWin=-3"}, false, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = lmtest::TestDataFolder() + "ini-" + std::to_string(&c - cases);
        ASSERT_TRUE(host::CreateFolders(folder));
        const std::string ini = lmtest::WriteServerFolder(folder, c.lines);
        ServerConfig config;
        std::string error;
        ASSERT_EQ(LoadServerConfig(ini, &config, &error), c.loads) << error;
        if (!c.loads)
            continue;
        EXPECT_EQ(config.signInClaimed, c.claimed);
        // Each item falls back by its own place: from "7,x,-1" the 7 is taken, x and -1 leave 20
        // and 30, and the two items not given leave 40 and 50. A space after a comma does no harm.
        EXPECT_EQ(std::vector<int32_t>(config.signInRewards, config.signInRewards + 5), c.rewards);
        EXPECT_EQ(config.exchangeActivity, c.activity);
    }
}

}  // namespace
