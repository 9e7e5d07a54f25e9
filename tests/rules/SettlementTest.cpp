// The settlement: capped losses, the fee of every settle mode, the balance check, the result
// record of SettleGame, the application to the users, the pending result and the escape
// settlement of a user who leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rules/ServerTableBase.h"
#include "tests/rules/ServerTableTestUtil.h"

using tabletest::ClockedTable;
using tabletest::CountedUser;
using tabletest::SeatUsers;

namespace {

// A table in a deposit game whose score and silver changes the test supplies.
class SettleTable : public ClockedTable {
public:
    // The options go to the constructor, since some tests need the capping or big-win option from
    // the beginning.
    explicit SettleTable(uint32_t options = 0) : ClockedTable(4, options) {}

    // Sets directly what a deposit start would work out, so a test can pick any stake and mode
    // without passing the start checks. The flag and the rights words are set together to keep
    // them consistent.
    void Deposit(int32_t stake, int mode)
    {
        m_allRights4 = 1;
        m_stake = stake;
        m_params.settleMode = mode;
        for (int s = 0; s < m_chairCount; ++s)
            m_rightsWords[s] = 4;
    }
    // Gives the tests write access to the protected parameters, which a start would otherwise
    // fill.
    GameParameters& Params() { return m_params; }
    // Seats facing each other play together: 0 and 2 against 1 and 3.
    void PairTeams()
    {
        m_teams[0] = m_teams[2] = 0;
        m_teams[1] = m_teams[3] = 1;
    }

    // Stands in for the rules of a concrete game. It copies all eight entries whatever the chair
    // count, so both target arrays must have room for eight.
    int ComputeChanges(GameResultBase*, int, int32_t* scoreChanges, int32_t* silverChanges) override
    {
        std::memcpy(scoreChanges, scores, sizeof(scores));
        std::memcpy(silverChanges, silvers, sizeof(silvers));
        return 0;
    }
    // The two hooks return different bits, so the combined value 0x30 proves that both were asked
    // and their answers joined.
    int GetResultFlags(GameResultBase*, int) override { return 0x10; }
    int GetExtraResultFlags(GameResultBase*, int) override { return 0x20; }

    // Zero unless a test fills them, which makes an untouched table settle an even game.
    int32_t scores[8] = {};
    int32_t silvers[8] = {};
};

// ---- fees ----------------------------------------------------------------------------------

TEST(Settlement, Mode6FeePerHundredWithItsCap)
{
    struct Case {
        int32_t win, fee;
    };
    // The fee is counted per full hundred and starts above a win of 100: 101 has one hundred and
    // costs 2. The rate grows with the win: 10000 pays 100 * 2, 20001 pays 200 * 4 and 99999 pays
    // 999 * 5. Losses and zero pay nothing.
    const Case cases[] = {{100, 0},       {101, 2}, {10000, 200}, {20001, 800},
                          {100001, 5000}, {-50, 0}, {0, 0},       {99999, 4995}};
    for (const Case& c : cases) {
        SettleTable table;
        table.Deposit(10, 6);
        table.Params().feePer100 = 2;
        int32_t changes[8] = {c.win};
        int32_t fees[8] = {};
        EXPECT_EQ(table.CollectFee(changes, fees), c.fee) << c.win;
        EXPECT_EQ(fees[0], c.fee);
        // The fee comes out of the winner's change, so the change and the fee together still make
        // the original win.
        EXPECT_EQ(changes[0], c.win - c.fee);
    }
}

// Everyone owes 10, the loser included. Seat 0 has 100 - 96 = 4 left and pays that, and its
// missing 6 moves to seat 1, which pays 16. The total stays at 4 * 10 = 40, whoever ends up paying
// it.
TEST(Settlement, Mode1FixedFeeShortageTakenFromTheFirstWinner)
{
    SettleTable table;
    SeatUsers(table, 0xF, 0, 1000);
    table.SeatUser(0)->words.silver = 100;
    table.Deposit(10, 1);
    table.Params().fixedFee = 10;
    int32_t changes[8] = {-96, 50, 46, 0};
    int32_t fees[8] = {};
    EXPECT_EQ(table.CollectFee(changes, fees), 40);
    EXPECT_EQ(fees[0], 4) << "ends with 4 silver and pays 4";
    EXPECT_EQ(fees[1], 16) << "the first winner pays the missing 6";
    EXPECT_EQ(fees[2], 10);
    EXPECT_EQ(fees[3], 10);
    EXPECT_EQ(changes[0], -100);
    EXPECT_EQ(changes[1], 34);
    EXPECT_EQ(changes[3], -10);
}

// Seat 0 would end at 5 - 20 = -15. Its fee must be 0 and not negative, or the fee would hand
// silver back to it.
TEST(Settlement, Mode1NeverPaysAUserLeftBelowNothing)
{
    SettleTable table;
    SeatUsers(table, 0x3, 0, 5);
    table.Deposit(10, 1);
    table.Params().fixedFee = 10;
    int32_t changes[8] = {-20, 30};
    int32_t fees[8] = {};
    table.CollectFee(changes, fees);
    EXPECT_EQ(fees[0], 0);
    EXPECT_EQ(changes[0], -20);
    EXPECT_EQ(fees[1], 20) << "its own 10 and the 10 seat 0 could not pay";
}

// With option 0x1000 the settlement reads the silver kept by SnapshotSeats. The live value of 1
// would allow a fee of only 1, so the fee of 10 shows which source was used.
TEST(Settlement, Mode1WithSnapshotsUsesTheSnapshotSilver)
{
    SettleTable table;
    SeatUsers(table, 0xF, 0, 1000);
    table.SetOptionWord(0, 0x1000);
    table.SnapshotSeats(1);
    table.SeatUser(0)->words.silver = 1;  // the snapshot still says 1000
    table.Deposit(10, 1);
    table.Params().fixedFee = 10;
    int32_t changes[8] = {};
    int32_t fees[8] = {};
    EXPECT_EQ(table.CollectFee(changes, fees), 40);
    EXPECT_EQ(fees[0], 10);
}

// In these modes the fee depends on the silver a user holds and not on what was won. Mode 7 takes
// a fixed amount, mode 8 one equal fee from everybody, and mode 9 a rate of each user's own
// silver.
TEST(Settlement, FeesTakenFromTheSilverInModes7To9)
{
    struct Case {
        int mode;
        int32_t fixedFee, feeRate, feeThreshold;
        std::vector<int32_t> fees;
    };
    // Rates are in ten-thousandths. A seat with no silver pays nothing and doesn't count as the
    // smallest, so in mode 8 that is 20, which passes a threshold of 10 and fails one of 21. In
    // mode 9 the threshold applies to each seat, so only the seat with 20 drops out alongside the
    // empty one.
    const Case cases[] = {
        {7, 30, 0, 0, {30, 20, 30, 0}},    // min(silver, fixed fee)
        {8, 0, 500, 10, {1, 1, 1, 0}},     // ceil(20 * 500 / 10000) = 1 from everyone
        {8, 0, 500, 21, {0, 0, 0, 0}},     // the smallest silver is below the threshold
        {9, 0, 100, 500, {10, 0, 50, 0}},  // 1% of each silver at or above 500
        {0, 30, 100, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SettleTable table;
        table.Deposit(10, c.mode);
        table.Params().fixedFee = c.fixedFee;
        table.Params().feeRate = c.feeRate;
        table.Params().feeThreshold = c.feeThreshold;
        const int32_t silvers[8] = {1000, 20, 5000, 0};
        int32_t after[8] = {};
        int32_t changes[8] = {};
        int32_t fees[8] = {};
        int32_t total = table.CollectFeeFromSilver(silvers, after, changes, fees);
        int32_t sum = 0;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fees[i], c.fees[static_cast<std::size_t>(i)]) << "mode " << c.mode << " seat " << i;
            // The silver after the fee is written for every seat, including those that pay
            // nothing, so the caller can go on with that array alone.
            EXPECT_EQ(after[i], silvers[i] - fees[i]);
            sum += fees[i];
        }
        EXPECT_EQ(total, sum);
    }
}

// ---- capped losses and the balance ---------------------------------------------------------

TEST(Settlement, CapLossesGivesTheShortfallBackInProportion)
{
    // The loser can pay only 100 of 300, so 200 is missing from the winners' 300. Their shares of
    // 133.3 and 66.7 are both rounded up, which takes back 201 and leaves a sum of -1. Rounding
    // this way can never pay out more than was lost.
    SettleTable table(kTableOptCapLossAtOwnSilver);
    const int32_t silvers[8] = {100, 5000, 5000, 5000};
    int32_t changes[8] = {-300, 200, 100, 0};
    const int32_t sum = table.CapLosses(silvers, changes);
    EXPECT_EQ(changes[0], -100);
    EXPECT_EQ(changes[1], 200 - 134) << "ceil(200 / 300 * 200)";
    EXPECT_EQ(changes[2], 100 - 67) << "ceil(200 / 300 * 100)";
    EXPECT_EQ(changes[3], 0);
    EXPECT_EQ(sum, -100 + 66 + 33);
}

// Seat 1 has no silver and is ignored, so the limit is seat 2's 150 even though the loser owns
// 5000. The 250 missing from the loss comes off the only winner: 400 - 250 = 150.
TEST(Settlement, CapLossesAtTheSmallestSilverWithoutTheOption)
{
    SettleTable table;
    const int32_t silvers[8] = {5000, 0, 150, 5000};
    int32_t changes[8] = {-400, 400, 0, 0};
    table.CapLosses(silvers, changes);
    EXPECT_EQ(changes[0], -150) << "the smallest silver above 0 caps every loss";
    EXPECT_EQ(changes[1], 150);
}

// Each loss is cut from 50 to 10, but there is no winner to take the missing 80 from and no total
// of wins to divide by. The losses just stay capped.
TEST(Settlement, CapLossesWithoutWinnersKeepsTheCap)
{
    SettleTable table(kTableOptCapLossAtOwnSilver);
    const int32_t silvers[8] = {10, 10, 10, 10};
    int32_t changes[8] = {-50, -50, 0, 0};
    EXPECT_EQ(table.CapLosses(silvers, changes), -20);
}

// The balance is the sum of the changes and the fees: -100 + 90 + 10 = 0 passes. With 95 the users
// would gain 5 more than was lost, so every change and fee is cleared rather than corrected.
TEST(Settlement, CheckBalanceCancelsAnUnevenSettlement)
{
    SettleTable table;
    int32_t changes[8] = {-100, 90, 0, 0};
    int32_t fees[8] = {0, 10, 0, 0};
    EXPECT_EQ(table.CheckBalance(changes, fees, 10), 1);
    EXPECT_EQ(changes[1], 90);
    changes[1] = 95;
    EXPECT_EQ(table.CheckBalance(changes, fees, 10), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(changes[i], 0);
        EXPECT_EQ(fees[i], 0);
    }
}

// ---- SettleGame ----------------------------------------------------------------------------

TEST(Settlement, SettleGameFillsTheBaseResult)
{
    SettleTable table;
    SeatUsers(table, 0xF, 95, 20000);
    table.SeatUser(3)->words.away = 1;
    // ResetTeams has to come first, because it would overwrite the pairing.
    table.ResetTeams();
    table.PairTeams();
    table.Deposit(100, 6);
    table.Params().feePer100 = 2;
    table.SetEndCode(0, 0);
    // The changes add up to zero before the fee. After it each winner has 1960 and has paid 40, so
    // changes and fees still balance and the settlement stands.
    const int32_t scores[4] = {20, -20, 20, -20};
    const int32_t silvers[4] = {2000, -2000, 2000, -2000};
    std::memcpy(table.scores, scores, sizeof(scores));
    std::memcpy(table.silvers, silvers, sizeof(silvers));

    GameResultBase r{};
    EXPECT_EQ(table.SettleGame(&r, sizeof(r), 1), 1);
    EXPECT_EQ(r.endCode, 4);
    EXPECT_EQ(r.chairCount, 4);
    EXPECT_EQ(r.teams[2], 0);
    EXPECT_EQ(r.teams[3], 1);
    EXPECT_EQ(r.stake, 100);
    // The values before the game come from the users and are stored in the result, so applying it
    // later doesn't depend on reading them again.
    EXPECT_EQ(r.scoreBefore[0], 95);
    EXPECT_EQ(r.silverBefore[2], 20000);
    EXPECT_EQ(r.fee[0], 40) << "20 hundreds at 2";
    EXPECT_EQ(r.silverChange[0], 1960);
    EXPECT_EQ(r.silverChange[1], -2000);
    EXPECT_EQ(r.scoreChange[1], -20);
    EXPECT_EQ(r.newLevel[0], 4) << "115 is level 4";
    EXPECT_EQ(r.newLevel[1], 3) << "75 is level 3";
    EXPECT_EQ(r.resultFlags, 0x30);
    // The mask has one bit for each absent seat; seat 3, marked away above, is bit 3.
    EXPECT_EQ(r.absentSeatMask, 0x8);
    EXPECT_EQ(r.firstSeatSide, 1) << "seat 1 is not on first seat 0's side, end code 4";
}

// One seat wins 500 and nobody loses it. The return value 0 is how the caller learns of the
// cancelled settlement, and the record already holds the cleared changes.
TEST(Settlement, SettleGameReportsACancelledSettlement)
{
    SettleTable table;
    SeatUsers(table, 0xF, 0, 20000);
    table.Deposit(100, 0);
    const int32_t silvers[4] = {500, 0, 0, 0};  // money from nowhere
    std::memcpy(table.silvers, silvers, sizeof(silvers));
    GameResultBase r{};
    EXPECT_EQ(table.SettleGame(&r, sizeof(r), 0), 0);
    EXPECT_EQ(r.silverChange[0], 0);
}

// The same uneven silver as above, but without Deposit. The settlement reports success, and
// applying it leaves the users' silver alone, because silver moves only in a deposit game.
TEST(Settlement, SilverStaysWhenTheGameIsNotADeposit)
{
    SettleTable table;
    SeatUsers(table, 0xF, 0, 1000);
    const int32_t silvers[4] = {500, 0, 0, 0};
    std::memcpy(table.silvers, silvers, sizeof(silvers));
    GameResultBase r{};
    EXPECT_EQ(table.SettleGame(&r, sizeof(r), 0), 1);
    table.ApplyResultToUsers(&r, sizeof(r));
    EXPECT_EQ(table.SeatUser(0)->words.silver, 1000);
}

TEST(Settlement, FinishGameAppliesOrDiscards)
{
    // Only level 4 has a title, so finding it in the result proves that the new level was used for
    // the lookup and not the old one.
    LevelNameMap names;
    LevelName l4{};
    std::strcpy(l4.title, "Four");
    names.SetAt(4, l4);
    // Both rounds use the same numbers on a fresh table, so the discard argument is the only
    // difference between them.
    for (int discard = 0; discard < 2; ++discard) {
        SettleTable table;
        SeatUsers(table, 0xF, 95, 1000);
        // Starting at level 3 makes the rise visible: 95 + 20 = 115 reaches level 4.
        for (int s = 0; s < 4; ++s)
            table.SeatUser(s)->words.level = 3;
        table.Deposit(10, 0);
        const int32_t scores[4] = {20, -20, 0, 0};
        // Every user holds 1000, so the loss of 1300 is cut to 1000 and the missing 300 is taken
        // from seats 0 and 2 in proportion to their wins.
        const int32_t silvers[4] = {300, -1300, 1000, 0};
        std::memcpy(table.scores, scores, sizeof(scores));
        std::memcpy(table.silvers, silvers, sizeof(silvers));
        GameResultBase r{};
        EXPECT_EQ(table.FinishGame(&r, sizeof(r), 0, discard, &names), 1);
        // A discarded game still returns 1 and fills the record, but with no changes and with the
        // level the user already has.
        if (discard) {
            EXPECT_EQ(r.scoreChange[0], 0);
            EXPECT_EQ(r.newLevel[0], 3);
            EXPECT_EQ(table.SeatUser(0)->words.score, 95);
        } else {
            EXPECT_EQ(table.SeatUser(0)->words.score, 115);
            EXPECT_EQ(table.SeatUser(0)->words.level, 4);
            EXPECT_STREQ(r.levelTitle[0], "Four");
            EXPECT_EQ(r.silverChange[1], -1000) << "capped at the smallest silver";
            EXPECT_EQ(table.SeatUser(1)->words.silver, 0);
        }
        // The stake value is recomputed from the stored base and reported whether or not the
        // result is applied.
        EXPECT_EQ(r.stakeValue, table.ComputeStake(table.Parameters().stakeBase));
    }
}

// Silver has a floor and the score hasn't: 100 - 500 is raised to 0, while 10 - 30 stays at -20.
// Seat 1 is away, so its change of 99 is ignored. Chairs 2 and 3 are empty and have to be skipped.
TEST(Settlement, ApplyResultSkipsAwayUsersAndRaisesSilverToZero)
{
    SettleTable table;
    SeatUsers(table, 0x3, 10, 100);
    table.SeatUser(1)->words.away = 1;
    table.Deposit(5, 0);
    GameResultBase r{};
    r.scoreBefore[0] = 10;
    r.scoreChange[0] = -30;
    r.silverBefore[0] = 100;
    r.silverChange[0] = -500;
    r.newLevel[0] = 0;
    r.scoreChange[1] = 99;
    table.ApplyResultToUsers(&r, sizeof(r));
    EXPECT_EQ(table.SeatUser(0)->words.score, -20);
    EXPECT_EQ(table.SeatUser(0)->words.silver, 0);
    EXPECT_EQ(table.SeatUser(1)->words.score, 10);
}

// The zeroed result asks for level 0, and the map has a title for it. Only the option bit keeps
// "Zero" from replacing the text already there.
TEST(Settlement, LevelTitlesLeftAloneWithOption1)
{
    SettleTable table;
    SeatUsers(table, 0xF);
    table.SetOptionWord(1, 0x1);
    LevelNameMap names;
    LevelName l0{};
    std::strcpy(l0.title, "Zero");
    names.SetAt(0, l0);
    GameResultBase r{};
    std::strcpy(r.levelTitle[0], "Kept");
    table.FillLevelTitles(&r, 0, &names);
    EXPECT_STREQ(r.levelTitle[0], "Kept");
}

// Both conditions must hold. A threshold of 0 turns the check off instead of making every win big,
// and the threshold itself counts: 100 is a big win, 99 is not.
TEST(Settlement, BigWinNeedsTheOptionAndTheThreshold)
{
    SettleTable plain;
    plain.Params().bigWinThreshold = 100;
    GameResultBase r{};
    r.silverChange[2] = 100;
    EXPECT_EQ(plain.IsBigWin(&r, 0), 0);
    SettleTable big(kTableOptBigWin);
    EXPECT_EQ(big.IsBigWin(&r, 0), 0) << "threshold 0";
    big.Params().bigWinThreshold = 100;
    EXPECT_EQ(big.IsBigWin(&r, 0), 1);
    r.silverChange[2] = 99;
    EXPECT_EQ(big.IsBigWin(&r, 0), 0);
}

TEST(Settlement, PlayedTimeIsCappedAt60000SecondsByDefault)
{
    // Sets the protected start tick by itself, so the time can be tested without running a whole
    // start. The clock begins at 1000, which keeps the tick different from 0, the value for no
    // game.
    class Timed : public SettleTable {
    public:
        void Start() { m_gameStartTick = now; }
    } table;
    int32_t seconds = -1, minutes = -1;
    EXPECT_EQ(table.GetPlayedTime(&seconds, &minutes), 0) << "no game";
    table.Start();
    // 125000 ms are 125 seconds, and the minutes are cut down to 2.
    table.Advance(125000);
    EXPECT_EQ(table.GetPlayedTime(&seconds, &minutes), 1);
    EXPECT_EQ(seconds, 125);
    EXPECT_EQ(minutes, 2);
    table.Params().playedTimeCap = 100;
    table.GetPlayedTime(&seconds, &minutes);
    // Time over the cap is reported as 0 and not as the cap: 125 seconds against a limit of 100
    // count for nothing.
    EXPECT_EQ(seconds, 0);
}

// ---- pending result ------------------------------------------------------------------------

TEST(Settlement, PendingResultIsAppliedFromTheRecordRows)
{
    SettleTable table;
    SeatUsers(table, 0xF, 0, 1000);
    GameRecord record{};
    record.header.rowCount = 4;
    for (int i = 0; i < 4; ++i) {
        record.rows[i].scoreBefore = 100;
        // One user gains 150 and three lose 50 each, so the rows balance.
        record.rows[i].scoreChange = i == 0 ? 150 : -50;
        // 9 is a level these scores don't lead to, so it would be noticed if it were copied into
        // the result.
        record.rows[i].newLevel = 9;
        record.rows[i].fee = i;
    }
    EXPECT_EQ(table.ApplyPendingResult(&record, nullptr), 0) << "nothing pending";

    std::vector<uint8_t> pending(2136, 0);
    // The buffer must be big enough for the result; a shorter one is refused and nothing becomes
    // pending.
    EXPECT_FALSE(table.SetPendingResult(pending.data(), 100, 1)) << "too small";
    ASSERT_TRUE(table.SetPendingResult(pending.data(), 2136, 1));
    // The row count has to match the four chairs. A mismatch changes no user and keeps the result
    // pending, so the corrected record can still be applied below.
    record.header.rowCount = 3;
    EXPECT_EQ(table.ApplyPendingResult(&record, nullptr), 0) << "rows for another table";
    EXPECT_EQ(table.SeatUser(0)->words.score, 0);

    record.header.rowCount = 4;
    EXPECT_EQ(table.ApplyPendingResult(&record, nullptr), 1);
    // The new score is built from the row, 100 + 150, and not from the user's live score of 0. The
    // row counts as the truth about the time before the game.
    EXPECT_EQ(table.SeatUser(0)->words.score, 250);
    EXPECT_EQ(table.SeatUser(1)->words.score, 50);
    const GameResultBase* p = table.PendingResult();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fee[3], 3);
    EXPECT_EQ(p->resultFlags, 0x30);
    EXPECT_EQ(p->newLevel[0], 5) << "recomputed from 100 + 150";
}

// ---- escape --------------------------------------------------------------------------------

class EscapeTable : public SettleTable {
public:
    // Replaces the rules' penalty with fixed values, so the tests see only what the settlement
    // does with them. The silver part is a field that each test can change.
    int GetEscapePenalty(int, int32_t* word, int32_t* scoreChange, int32_t* silverChange) override
    {
        *word = 3;
        *scoreChange = -40;
        *silverChange = penalty;
        return 0;
    }
    // Larger than the 500 silver the users get below, so by default the limit at the user's own
    // silver applies.
    int32_t penalty = -600;
};

// The penalty is the stake times the given word: 100 * -3 = -300, with a fee of 10 percent. At -8
// it would be -800, which is first limited to the silver of 500 and then to the cap of 200. The
// fee follows the limited amount, hence 20 and not 80.
TEST(Settlement, EscapePenaltyIsLimitedBySilverAndCap)
{
    SettleTable table;
    SeatUsers(table, 0x3, 0, 500);
    table.Deposit(100, 0);
    table.Params().escapeFeePercent = 10;
    int32_t fee = -1;
    EXPECT_EQ(table.ComputeEscapePenalty(0, -3, &fee), -300);
    EXPECT_EQ(fee, 30);
    EXPECT_EQ(table.ComputeEscapePenalty(0, -8, &fee), -500) << "no more than its silver";
    table.Params().escapePenaltyCap = 200;
    EXPECT_EQ(table.ComputeEscapePenalty(0, -8, &fee), -200);
    EXPECT_EQ(fee, 20);
    EXPECT_EQ(table.ComputeEscapePenalty(2, -8, &fee), 0) << "empty chair";
}

// A payment is split among the opponents of the payer, and nobody gets a share of their own
// payment. 101 / 2 gives 50 with 1 left over, and handing that 1 to a single seat keeps the shares
// adding up to the payment.
TEST(Settlement, ShareOfPaymentGivesTheRemainderToTheNextOpponent)
{
    SettleTable table;
    table.ResetTeams();
    table.PairTeams();
    EXPECT_EQ(table.ShareOfPayment(1, 1, 101), 0);
    // Payer 0 pays seats 1 and 3; walking back from 0, seat 3 comes first.
    EXPECT_EQ(table.ShareOfPayment(3, 0, 101), 51);
    EXPECT_EQ(table.ShareOfPayment(1, 0, 101), 50);
    EXPECT_EQ(table.ShareOfPayment(1, 0, 100), 50);

    SettleTable lonely;
    // Without an opponent there is nobody to divide by, so the share must come out as 0.
    lonely.SetRightsWord(0, 0);  // teams all -1: nobody outside
    EXPECT_EQ(lonely.ShareOfPayment(1, 0, 100), 0);
}

TEST(Settlement, SettleEscapeChargesTheLeavingUser)
{
    LevelNameMap names;
    LevelName l3{};
    std::strcpy(l3.title, "Three");
    names.SetAt(3, l3);
    EscapeTable table;
    SeatUsers(table, 0xF, 100, 500);
    table.Deposit(50, 6);
    table.Params().feePer100 = 2;
    EscapeRecord record;
    // The 0x11 fill exposes fields that SettleEscape doesn't write, because the record is not
    // cleared beforehand.
    std::memset(&record, 0x11, sizeof(record));
    // Seat 2 leaves. The penalty of 600 is cut to its 500 silver and the score drops from 100 to
    // 60. Unlike SettleGame, this call also applies the result to the user at once, as the last
    // three checks show.
    EXPECT_EQ(table.SettleEscape(&record, 0, 2, 0, &names), 1);
    EXPECT_EQ(record.userId, 102u);
    EXPECT_EQ(record.seat, 2);
    EXPECT_EQ(record.penaltyWord, 3);
    EXPECT_EQ(record.stake, 50);
    EXPECT_EQ(record.scoreBefore, 100);
    EXPECT_EQ(record.silverBefore, 500);
    EXPECT_EQ(record.silverChange, -500) << "capped at its silver";
    EXPECT_EQ(record.fee, 0) << "a loss pays no mode-6 fee";
    EXPECT_EQ(record.newLevel, 3) << "60 is level 3";
    EXPECT_STREQ(record.levelTitle, "Three");
    EXPECT_EQ(table.SeatUser(2)->words.score, 60);
    EXPECT_EQ(table.SeatUser(2)->words.silver, 0);
    EXPECT_EQ(table.SeatUser(2)->words.level, 3);

    // A missing record and a seat beyond the four chairs are both refused with 0.
    EXPECT_EQ(table.SettleEscape(nullptr, 0, 2, 0, &names), 0);
    EXPECT_EQ(table.SettleEscape(&record, 0, 6, 0, &names), 0);
}

// With the discard argument the record is filled but carries no changes. Level 7 doesn't fit a
// score of 100, so finding it in the record shows that the user's own level is taken over and not
// recomputed. A null name map is accepted here.
TEST(Settlement, SettleEscapeDiscardedChangesNothing)
{
    EscapeTable table;
    SeatUsers(table, 0xF, 100, 500);
    table.SeatUser(1)->words.level = 7;
    table.Deposit(50, 0);
    EscapeRecord record{};
    EXPECT_EQ(table.SettleEscape(&record, 0, 1, 1, nullptr), 1);
    EXPECT_EQ(record.scoreChange, 0);
    EXPECT_EQ(record.silverChange, 0);
    EXPECT_EQ(record.newLevel, 7);
    EXPECT_EQ(table.SeatUser(1)->words.score, 100);
    EXPECT_EQ(table.SeatUser(1)->words.silver, 500);
}

// In mode 7 even a leaving user pays the fixed fee. It is added to the penalty in the reported
// change: -100 - 30 = -130, which leaves 500 - 130 = 370.
TEST(Settlement, SettleEscapeFromSilverInMode7)
{
    EscapeTable table;
    table.penalty = -100;
    SeatUsers(table, 0xF, 100, 500);
    table.Deposit(50, 7);
    table.Params().fixedFee = 30;
    EscapeRecord record{};
    EXPECT_EQ(table.SettleEscape(&record, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(record.fee, 30);
    EXPECT_EQ(record.silverChange, -130);
    EXPECT_EQ(table.SeatUser(0)->words.silver, 370);
}

TEST(Settlement, OneUserFormsOfCapFeeAndBalance)
{
    SettleTable table;
    table.Deposit(10, 1);
    table.Params().fixedFee = 10;
    int32_t change = -80, fee = 0;
    // The return value tells whether the loss was left alone: 0 after a cut to the 50 silver
    // available, 1 when it already fitted.
    EXPECT_EQ(table.CapLoss(50, &change), 0);
    EXPECT_EQ(change, -50);
    change = -20;
    EXPECT_EQ(table.CapLoss(50, &change), 1);
    // After losing 20 of 50 the user still has 30, enough for the whole fee of 10, which deepens
    // the loss to 30.
    EXPECT_EQ(table.CollectFeeOne(50, &change, &fee), 10);
    EXPECT_EQ(change, -30);
    // For a single user the sum may be negative, since the others' gains aren't in view: -30 + 10
    // passes. Only a sum above zero, 5 + 10, is cancelled and cleared.
    EXPECT_EQ(table.CheckBalanceOne(&change, &fee), 1);
    change = 5;
    EXPECT_EQ(table.CheckBalanceOne(&change, &fee), 0);
    EXPECT_EQ(change, 0);
    EXPECT_EQ(fee, 0);

    table.Params().settleMode = 9;
    table.Params().feeRate = 1000;
    table.Params().feeThreshold = 100;
    int32_t after = 0;
    fee = 0;
    // 500 * 1000 / 10000 = 50. With 99 the user is just below the threshold of 100 and keeps
    // everything, but the remaining silver is still written.
    EXPECT_EQ(table.CollectFeeFromSilverOne(500, &after, 0, &fee), 50);
    EXPECT_EQ(after, 450);
    fee = 0;
    EXPECT_EQ(table.CollectFeeFromSilverOne(99, &after, 0, &fee), 0);
    EXPECT_EQ(after, 99);
}

// In mode 8 the fee for one user depends on the poorest user at the table. The rate applies to
// seat 2's 400, which gives 10; the user's own 3000 would give 75.
TEST(Settlement, OneUserMode8RatesTheSmallestSnapshotSilver)
{
    SettleTable table;
    SeatUsers(table, 0xF, 0, 3000);
    table.SeatUser(2)->words.silver = 400;
    table.SetOptionWord(0, 0x1000);
    // The snapshot must be taken after seat 2's silver is lowered, or it would hold 3000 for
    // everyone.
    table.SnapshotSeats(1);
    table.Deposit(10, 8);
    table.Params().feeRate = 250;
    table.Params().feeThreshold = 300;
    int32_t after = 0, fee = 0;
    EXPECT_EQ(table.CollectFeeFromSilverOne(3000, &after, 0, &fee), 10) << "ceil(250 * 400 / 10000)";
    EXPECT_EQ(after, 2990);
    // The threshold is also compared with the smallest silver: 401 is one more than 400, so even a
    // user with 3000 pays nothing.
    table.Params().feeThreshold = 401;
    fee = 0;
    EXPECT_EQ(table.CollectFeeFromSilverOne(3000, &after, 0, &fee), 0);
    EXPECT_EQ(after, 3000);
}

}  // namespace
