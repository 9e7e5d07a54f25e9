// The start checks: every result code with its out seat, the order of the checks and what a
// failed start has already done, and a successful start's state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rules/ServerTableBase.h"
#include "tests/rules/ServerTableTestUtil.h"

using tabletest::ClockedTable;
using tabletest::CountedUser;
using tabletest::SeatUsers;

namespace {

// The arguments of one start, with values that pass unless a test changes one.
struct StartArgs {
    int stakeBase = 10;
    // Compared with the users' silver only in a deposit game, where every chair's rights word is
    // 4.
    int minimumSilver = 100;
    int feePer100 = 2;
    int escapePenaltyCap = 0;
    int escapeFeePercent = 0;
    int bigWinThreshold = 0;
    // Selects how fees are taken and how stakeCap limits the stake; the cases further down show
    // the differences.
    int settleMode = 0;
    int fixedFee = 0;
    int stakeCap = 0;
    int playedTimeCap = 0;
    int baseSilverArgument = 0;
    int minimumScore = -100000;
    int maximumScore = 100000;
    // Each user's counter is raised before it is compared, so a counter equal to the limit already
    // fails.
    int gamesCounterLimit = 1000;
    // The start fails once the table's games played have reached this number; 0 therefore refuses
    // every start.
    int tableGamesLimit = 1000;
    // Counts only with option bit 0x1000, which lets a start go ahead without every user being
    // ready.
    int readyMinimum = 4;
    int feeRate = 0;
    int feeThreshold = 0;
};

// Passes eighteen int arguments by position. A swapped pair would still compile, so the order here
// has to follow the declaration of CheckStartConditions exactly.
int Start(CServerTableBase& table, int* outSeat, const StartArgs& a)
{
    return table.CheckStartConditions(outSeat, a.stakeBase, a.minimumSilver, a.feePer100, a.escapePenaltyCap,
                                      a.escapeFeePercent, a.bigWinThreshold, a.settleMode, a.fixedFee,
                                      a.stakeCap, a.playedTimeCap, a.baseSilverArgument, a.minimumScore,
                                      a.maximumScore, a.gamesCounterLimit, a.tableGamesLimit, a.readyMinimum,
                                      a.feeRate, a.feeThreshold);
}

// Makes the next start a deposit game. It has to run before Start, which derives the table's own
// AllRights4 flag from these words.
void AllRights4(CServerTableBase& table)
{
    for (int s = 0; s < table.ChairCount(); ++s)
        table.SetRightsWord(s, 4);
}

TEST(ServerTableStart, EmptyChairIsReportedWithItsSeat)
{
    ClockedTable table;
    SeatUsers(table, 0xB);  // chair 2 empty
    // -7 is no valid seat, so it shows whether the call wrote to the out parameter.
    int seat = -7;
    EXPECT_EQ(Start(table, &seat, StartArgs{}), kStartSeatMissing);
    EXPECT_EQ(seat, 2);
    EXPECT_EQ(table.IsIdle(), 1);
}

// All four chairs are taken but only three users are ready. The code is the same as for an empty
// chair, so a caller can tell the two apart only by whether the seat was set.
TEST(ServerTableStart, TooFewReadyUsersWithTheReadyOption)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    table.SetOptionWord(0, 0x1000);
    for (int s = 0; s < 3; ++s)
        table.SetSeatReady(s);
    int seat = -7;
    EXPECT_EQ(Start(table, &seat, StartArgs{}), kStartSeatMissing);
    EXPECT_EQ(seat, -7) << "out seat not set";
    StartArgs three;
    three.readyMinimum = 3;
    // The same table is started again, which shows that the refusal left the ready marks in place.
    EXPECT_EQ(Start(table, &seat, three), kStartOk);
    // The unready user is away and gets no silver or score check.
    EXPECT_EQ(table.SeatUser(3)->words.away, 1);
}

// With a ready minimum of 0 the count of ready users can't fail, so the refusal comes from option
// bit 0x2 alone, which names the empty chair 3.
TEST(ServerTableStart, ReadyOptionWithOption2NeedsEveryChair)
{
    ClockedTable table;
    SeatUsers(table, 0x7);
    table.SetOptionWord(0, 0x1000 | 0x2);
    int seat = -1;
    StartArgs a;
    a.readyMinimum = 0;
    EXPECT_EQ(Start(table, &seat, a), kStartSeatMissing);
    EXPECT_EQ(seat, 3);
}

TEST(ServerTableStart, SilverBelowTheMinimumOnlyInADepositGame)
{
    ClockedTable table;
    SeatUsers(table, 0xF, 1000, 1000);
    table.SeatUser(1)->words.silver = 50;
    int seat = -1;
    StartArgs a;
    // No game has been played, so a limit of 1 is just enough for one start.
    a.tableGamesLimit = 1;
    EXPECT_EQ(Start(table, &seat, a), kStartOk) << "not a deposit game";

    ClockedTable deposit;
    SeatUsers(deposit, 0xF, 1000, 1000);
    deposit.SeatUser(1)->words.silver = 50;
    AllRights4(deposit);
    EXPECT_EQ(Start(deposit, &seat, StartArgs{}), kStartSilverLow);
    EXPECT_EQ(seat, 1);
    EXPECT_EQ(deposit.AllRights4(), 1);
    // A refused deposit start isn't free of side effects: the stake stays set, so a stake other
    // than 0 doesn't prove that a game began.
    EXPECT_NE(deposit.Stake(), 0) << "the stake is fixed before the silver check";

    // This option also leaves out the step that fixes the stake, which is why it is still 0 after
    // a successful start.
    ClockedTable skipped(4, kTableOptSkipSilverCheck);
    SeatUsers(skipped, 0xF, 1000, 1000);
    skipped.SeatUser(1)->words.silver = 50;
    AllRights4(skipped);
    EXPECT_EQ(Start(skipped, &seat, StartArgs{}), kStartOk);
    EXPECT_EQ(skipped.Stake(), 0);
}

// The scores are checked in two passes over the chairs, first against the minimum and then against
// the maximum. In the third case seat 1 is too high, yet the lower bound at seat 3 is reported.
TEST(ServerTableStart, ScoreBoundsInOrder)
{
    struct Case {
        int32_t score1, score3;
        int expectedCode, expectedSeat;
    };
    const Case cases[] = {
        {-200000, 0, kStartScoreLow, 1},
        {0, 200000, kStartScoreHigh, 3},
        {200000, -200000, kStartScoreLow, 3},  // every low score is checked before high ones
    };
    for (const Case& c : cases) {
        ClockedTable table;
        SeatUsers(table, 0xF, 0, 1000);
        table.SeatUser(1)->words.score = c.score1;
        table.SeatUser(3)->words.score = c.score3;
        int seat = -1;
        EXPECT_EQ(Start(table, &seat, StartArgs{}), c.expectedCode);
        EXPECT_EQ(seat, c.expectedSeat);
    }
}

// Seat 3 is the one user not ready, so the start marks it away. Its score is far below the minimum
// and its counter goes from 50 to 51 against a limit of 10, but neither stops the start.
TEST(ServerTableStart, AwayUsersSkipTheChecksButTheirCounterGrows)
{
    ClockedTable table;
    SeatUsers(table, 0xF, 0, 1000);
    table.SetOptionWord(0, 0x1000);
    table.SetSeatReady(0);
    table.SetSeatReady(1);
    table.SetSeatReady(2);
    table.SeatUser(3)->words.score = -999999;  // away: not checked
    table.SeatUser(3)->words.gamesCounter = 50;
    StartArgs a;
    a.readyMinimum = 3;
    a.gamesCounterLimit = 10;
    int seat = -1;
    EXPECT_EQ(Start(table, &seat, a), kStartOk);
    EXPECT_EQ(table.SeatUser(3)->words.gamesCounter, 51);
}

// Chairs are handled in order and each counter grows before its check. Seat 0 goes from 0 to 1 and
// passes, seat 1 goes from 5 to 6 and exceeds 5, and the loop ends there without undoing the
// earlier increments.
TEST(ServerTableStart, GamesCounterLimitStopsAtTheFirstActiveUserOver)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    table.SeatUser(1)->words.gamesCounter = 5;
    StartArgs a;
    a.gamesCounterLimit = 5;
    int seat = -1;
    EXPECT_EQ(Start(table, &seat, a), kStartGamesCounter);
    EXPECT_EQ(seat, 1);
    EXPECT_EQ(table.SeatUser(0)->words.gamesCounter, 1) << "chairs passed keep their counters";
    EXPECT_EQ(table.SeatUser(1)->words.gamesCounter, 6);
    EXPECT_EQ(table.SeatUser(2)->words.gamesCounter, 0) << "later chairs untouched";
}

TEST(ServerTableStart, TableGamesLimitAfterTheCountersGrew)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    TableSettings settings{};
    // The count of games played comes in with the settings. At 3 of 3 the start is refused; with
    // the limit raised to 4 it passes and the count becomes 4.
    settings.gamesPlayed = 3;
    table.SetTableSettings(&settings);
    StartArgs a;
    a.tableGamesLimit = 3;
    int seat = -1;
    EXPECT_EQ(Start(table, &seat, a), kStartTableGames);
    EXPECT_EQ(table.GamesPlayed(), 3) << "grows only on success";
    // This check comes after the one on the users' counters, so even the last chair has already
    // been counted when the table's limit refuses the start.
    EXPECT_EQ(table.SeatUser(3)->words.gamesCounter, 1);
    EXPECT_EQ(table.Parameters().stakeBase, 10) << "the parameters are stored all the same";
    a.tableGamesLimit = 4;
    EXPECT_EQ(Start(table, &seat, a), kStartOk);
    EXPECT_EQ(table.GamesPlayed(), 4);
}

// Logs the virtual steps of a start in one string, so a single comparison covers their order as
// well as missing or repeated calls. The steps that change the table's state also call the base,
// because the test checks that state afterwards.
class RecordingTable : public ClockedTable {
public:
    std::string calls;
    void OnStartPrepare() override { calls += "prepare "; }
    void OnStartPrepareSeats() override { calls += "seats "; }
    void DealCards() override
    {
        calls += "deal ";
        CServerTableBase::DealCards();
    }
    // Answers 1 without calling the base; the start then goes on to SetPlaying.
    int AfterDealCards() override
    {
        calls += "afterdeal ";
        return 1;
    }
    uint32_t SetPlaying() override
    {
        calls += "playing ";
        return CServerTableBase::SetPlaying();
    }
    int BeginTurns() override
    {
        calls += "turns ";
        return CServerTableBase::BeginTurns();
    }
    void ResetTeams() override
    {
        // The last word has no trailing blank, so the expected string ends cleanly. A step added
        // after this one would need the separator.
        calls += "teams";
        CServerTableBase::ResetTeams();
    }
};

TEST(ServerTableStart, SuccessfulStartRunsTheStepsInOrder)
{
    RecordingTable table;
    SeatUsers(table, 0xF, 250, 1000);
    // The waiting bit is set on purpose: the state afterwards must equal the playing state
    // exactly, so the start has to clear it.
    table.SetStateBits(kTableStateWaiting);
    table.Advance(500);
    int seat = -1;
    StartArgs a;
    a.baseSilverArgument = 0;
    EXPECT_EQ(Start(table, &seat, a), kStartOk);
    EXPECT_EQ(table.calls, "prepare seats deal afterdeal playing turns teams");
    EXPECT_EQ(table.State(), kTableStatePlaying);
    EXPECT_EQ(table.GamesPlayed(), 1);
    EXPECT_EQ(table.GetCurrentSeat(), table.FirstSeat());
    // ResetTeams, the last step, puts each seat in a team of its own until the rules pair them.
    EXPECT_EQ(table.Team(2), 2);
    EXPECT_EQ(table.LatchFirstGame(), 1);
    EXPECT_EQ(std::strlen(table.GameId()), 30u);
    EXPECT_GT(table.GameStartTime(), 0);
    // Base silver from the smallest score: 250 is level 5, factor 10.
    EXPECT_EQ(table.BaseSilver(), 10);

    // The id is copied into a string because the table's own text changes with the next start.
    const std::string id = table.GameId();
    // The round is reset and the state bits are cleared, so the second start begins from a table
    // that is no longer playing.
    table.ResetRound(0);
    table.SetStateBits(0);
    EXPECT_EQ(Start(table, &seat, a), kStartOk);
    EXPECT_NE(table.GameId(), id) << "each game gets its own id after a reset";
}

// A positive argument is taken as it is. Zero falls back to the level of the smallest score, and
// with the settings enabled a fixed value replaces that calculation.
TEST(ServerTableStart, BaseSilverFromTheArgumentOrTheSettings)
{
    ClockedTable table;
    SeatUsers(table, 0xF, 250, 1000);
    EXPECT_EQ(table.ComputeBaseSilver(77), 77);
    EXPECT_EQ(table.ComputeBaseSilver(0), 10);
    TableSettings settings{};
    settings.enabled = 1;
    settings.fixedBaseSilver = 33;
    table.SetTableSettings(&settings);
    EXPECT_EQ(table.ComputeBaseSilver(-1), 33);
}

// The uncapped stake is 10 * 3 * 8 = 240. A cap of 0 means none, modes 1 and 6 ignore the cap, and
// modes 7 to 9 use it only when the smallest silver is at least as large: 800 reaches 100 and 800,
// but not 900.
TEST(ServerTableStart, StakeFromTheSmallestSilverAndTheCapOfEachMode)
{
    struct Case {
        int settleMode;
        int stakeCap;
        int32_t smallestSilver;
        int32_t expected;
    };
    // Base 10; room value 25 gives (25 / 10 + 1) = 3; silver 800 gives 2^3.
    const Case cases[] = {
        {0, 0, 800, 240},   {0, 100, 800, 100}, {1, 500, 800, 240},
        {6, 100, 800, 240}, {7, 100, 800, 100},  // the smallest silver reaches the cap
        {8, 900, 800, 240},                      // it does not
        {9, 800, 800, 800},                      // the cap stands even above the stake
    };
    for (const Case& c : cases) {
        ClockedTable table(4, 0, 1, 25);
        // The other users hold 5000, so seat 2 is sure to have the smallest silver.
        SeatUsers(table, 0xF, 0, 5000);
        table.SeatUser(2)->words.silver = c.smallestSilver;
        StartArgs a;
        a.settleMode = c.settleMode;
        a.stakeCap = c.stakeCap;
        // With a limit of 0 the start is refused, but ComputeStake needs only the stored mode and
        // cap, so the return value is ignored.
        a.tableGamesLimit = 0;  // stop after the parameters are stored
        int seat;
        Start(table, &seat, a);
        EXPECT_EQ(table.ComputeStake(10), c.expected) << "mode " << c.settleMode;
    }
}

// Same room and silver as in the first case above, but without the factor 3 from the room value:
// 10 * 8 = 80 instead of 240.
TEST(ServerTableStart, AllRights2DropsTheRoomValueFromTheStake)
{
    ClockedTable table(4, 0, 1, 25);
    SeatUsers(table, 0xF, 0, 800);
    for (int s = 0; s < 4; ++s)
        table.SetRightsWord(s, 2);
    StartArgs a;
    a.tableGamesLimit = 0;
    int seat;
    Start(table, &seat, a);
    EXPECT_EQ(table.AllRights2(), 1);
    EXPECT_EQ(table.ComputeStake(10), 80);
}

}  // namespace
