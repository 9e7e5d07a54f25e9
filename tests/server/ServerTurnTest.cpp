// A seat's clock at the server (it plays for a client only after the clock and the grace) and
// the per-game lines of the log that tools read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "host/Clock.h"
#include "host/Paths.h"
#include "rules/GameTableRecords.h"
#include "rules/ThrowRequest.h"
#include "server/ServerIds.h"
#include "tests/support/FakeSteadyClock.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

using namespace serverids;
using lmtest::SendServerRequest;

// The first test moves a fake clock to one millisecond before a seat's time is up and then onto
// it, while its waits for the network run on real time. TurnWatch turns the notices into whose
// turn it is and how many plays there were. The second test plays a whole game and holds the log's
// counts against what its client saw. Words builds the raw requests: values from the front, zeros
// behind, so size must cover four bytes for each value.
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
    // The file is read afresh on each call, so call this only once the event whose line is wanted
    // has been seen.
    host::ReadWholeFile(KvxLogFilePath(), &text);
    return text;
}

// The table as one seat follows it from the notices.
struct TurnWatch {
    // No seat until the round start names one; each throw or pass then hands the turn on.
    int turn = -1;
    bool playing = false;
    int plays = 0;  // throws and passes of the game so far
    int playsOfSeat0 = 0;
    int clockSeconds = 0;  // what every notice should give the next seat's clock
    int otherSeconds = 0;  // notices that gave something else

    void Take(const lmtest::ServerNotice& n)
    {
        if (n.id == kOnRoundStart && n.body.size() >= sizeof(StartInfo)) {
            StartInfo info;
            // The body is a plain run of bytes, so it is copied into the struct instead of being
            // read through a cast pointer. The size check before it keeps the copy within the
            // body.
            std::memcpy(&info, n.body.data(), sizeof info);
            turn = info.currentSeat;
            playing = true;
        } else if (n.id == kOnCardsThrown && n.body.size() >= sizeof(ThrowRequest)) {
            ThrowRequest t;
            std::memcpy(&t, n.body.data(), sizeof t);
            turn = t.nextSeat;
            // Mismatches are counted rather than reported here, so the test can check them once at
            // its end.
            otherSeconds += t.nextSeconds != clockSeconds ? 1 : 0;
            ++plays;
            playsOfSeat0 += t.seat == 0 ? 1 : 0;
        } else if (n.id == kOnPlayerPassed && n.body.size() >= sizeof(PassRequest)) {
            PassRequest p;
            std::memcpy(&p, n.body.data(), sizeof p);
            turn = p.leadSeat;
            otherSeconds += p.nextSeconds != clockSeconds ? 1 : 0;
            ++plays;
            playsOfSeat0 += p.chair == 0 ? 1 : 0;
        }
    }
};

struct GraceCase {
    int turnSeconds;
    int graceMs;
};

class ServerTurnNet : public ::testing::TestWithParam<GraceCase> {};

TEST_P(ServerTurnNet, AClientSeatIsPlayedForOnlyAfterItsClockAndTheGrace)
{
    const GraceCase c = GetParam();
    // Declared before the server, so it is still there while the server shuts down.
    lmtest::FakeSteadyClock clock;
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 0;
    config.turnSeconds = c.turnSeconds;
    config.turnGraceMs = c.graceMs;
    lmtest::InProcessServer server(config);
    auto idle = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*idle, server.Port()));
    ASSERT_EQ(SendServerRequest(*idle, kEnterGame, Words({91, 0, 0, 1, 0, 0}, 108).data(), 108, true).code,
              kCodeEntered);
    SendServerRequest(*idle, kSendReady, Words({91, 1, 0, 0}, 32).data(), 32, false);
    clock.AdvanceMs(2);  // the robots' wait of 0 is due

    // The robots play at once (no think time, the clock stands): wait for chair 0's turn.
    TurnWatch watch;
    watch.clockSeconds = c.turnSeconds;
    // The deadline needs the real clock: the fake one stands still between the AdvanceMs calls and
    // would never reach it.
    const uint64_t end = host::RealMilliseconds() + 30000;
    while (!(watch.playing && watch.turn == 0) && host::RealMilliseconds() < end)
        for (const auto& n : lmtest::CollectNotices(-1, 50))
            watch.Take(n);
    ASSERT_TRUE(watch.playing && watch.turn == 0);
    // The first turn of a game has 3 s more on the engine's clock.
    const uint64_t dueMs = static_cast<uint64_t>(c.turnSeconds) * 1000u + (watch.plays == 0 ? 3000u : 0u) +
                           static_cast<uint64_t>(c.graceMs);

    clock.AdvanceMs(dueMs - 1);
    // 400 ms of real time give a play made too early the chance to arrive; without the wait the
    // check below would prove little.
    for (const auto& n : lmtest::CollectNotices(-1, 400))
        watch.Take(n);
    EXPECT_EQ(watch.playsOfSeat0, 0) << "played for the seat before its clock and the grace were over";
    clock.AdvanceMs(1);
    const uint64_t end2 = host::RealMilliseconds() + 10000;
    while (watch.playsOfSeat0 == 0 && host::RealMilliseconds() < end2)
        for (const auto& n : lmtest::CollectNotices(-1, 50))
            watch.Take(n);
    // One and no more: the clock stands again, so a later turn of chair 0 cannot run out.
    EXPECT_EQ(watch.playsOfSeat0, 1);
    EXPECT_EQ(watch.otherSeconds, 0) << "a throw or pass notice without the next seat's seconds";
    // The notice alone would not tell who made the play; the log line says it was the server.
    EXPECT_NE(ServerLog().find("table 0 game 1: the server plays for seat 0"), std::string::npos);
    idle->Close();
}

INSTANTIATE_TEST_SUITE_P(Clocks, ServerTurnNet,
                         ::testing::Values(GraceCase{15, 3000}, GraceCase{20, 3000}, GraceCase{2, 0}),
                         [](const auto& info) {
                             // The test library takes only letters, digits and underscores in
                             // these names, and each must be unique: Turn15Grace3000, for one.
                             return "Turn" + std::to_string(info.param.turnSeconds) + "Grace" +
                                    std::to_string(info.param.graceMs);
                         });

TEST(ServerGameLogNet, EachGameLogsItsSeatsAndItsResult)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.robotWaitMs = 100;
    lmtest::RobotClient lone(201, 1, 2, 1);
    // A pass for another chair before the game: turned down, and counted at the sender's seat.
    lone.QueueRequest(kPass, Words({201, 1, 3, 1}, 56));
    lmtest::InProcessServer server(config);
    lone.Start(server.Port());
    ASSERT_TRUE(lone.Wait(60000));
    ASSERT_EQ(lone.Error(), "");
    ASSERT_EQ(lone.Results().size(), 1u);
    int throws[4] = {};
    int passes[4] = {};
    // Throws and passes are counted per seat as the client heard them; an action that is not a
    // throw counts as a pass.
    for (const auto& a : lone.Actions())
        (a.id == kOnCardsThrown ? throws : passes)[a.seat] += 1;

    const std::string log = ServerLog();
    const std::regex seatLine(
        R"(table 1 game 1 seat (\d) user (\d+): threw (\d+), passed (\d+), server turns (\d+), refusals (\d+))");
    int seats = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), seatLine), stop; it != stop; ++it) {
        const std::smatch& m = *it;
        const int seat = std::stoi(m[1]);
        SCOPED_TRACE("seat " + m[1].str());
        ++seats;
        EXPECT_EQ(std::stoi(m[3]), throws[seat]);
        EXPECT_EQ(std::stoi(m[4]), passes[seat]);
        // Zero for the robots' seats too: server turns are those played in a client's place, not a
        // robot's own.
        EXPECT_EQ(std::stoi(m[5]), 0);
        // The refusal counts at seat 2, which sent the pass, and not at chair 3, which it named.
        EXPECT_EQ(std::stoi(m[6]), seat == 2 ? 1 : 0);
        if (seat == 2) {
            EXPECT_EQ(std::stoi(m[2]), 201);
        }
    }
    // This also guards the loop: if the log's wording changed and nothing matched, none of the
    // checks in it would have run.
    EXPECT_EQ(seats, 4) << log;
    const GameResult& r = lone.Results()[0];
    char result[160];
    std::snprintf(result, sizeof result, "table 1 game 1 result: round over %d, points %d %d %d %d",
                  r.roundOver, r.carried[0], r.carried[1], r.carried[2], r.carried[3]);
    EXPECT_NE(log.find(result), std::string::npos) << result << "\n" << log;
}

}  // namespace
