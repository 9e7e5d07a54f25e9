// CServerTableBase: the settlement of a finished game: the result record, capped losses, the
// fee schemes of the settle modes, the balance check and the application to the users.
//
// Settle modes: 0 no fee; 1 a fixed fee from every user; 6 a fee per hundred won; 7 a fixed
// fee taken from the silver; 8 a rate of the smallest silver from everyone; 9 a rate of each
// user's own silver.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rules/ServerTableBase.h"

namespace {

// Saturates at the 32-bit limits because converting a double outside the range of int32_t is
// undefined. The callers count on the rounding up: a share or fee with a fraction takes one silver
// more, not one less.
int32_t CeilToInt(double v)
{
    const double c = std::ceil(v);
    if (c >= 2147483647.0)
        return INT32_MAX;
    if (c <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(c);
}

}  // namespace

// Fills the record in steps that feed each other: the values before, then the changes, then caps
// and fees on both, then the levels. Returns 0 for a null record or a cancelled silver settlement,
// else 1; a cancelled one still carries its scores, levels and flags.
int CServerTableBase::SettleGame(GameResultBase* result, int context, int seat)
{
    if (!result)
        return 0;
    // 1. The table's words.
    result->endCode = m_endCode;
    result->chairCount = m_chairCount;
    result->gamesPlayed = m_gamesPlayed;
    result->firstSeat = m_firstSeat;
    std::memcpy(result->teams, m_teams, sizeof(result->teams));
    result->baseSilver = m_baseSilver;
    result->stake = m_stake;

    // 2. to 4. Values before, the scores and the changes.
    CopySeatValues(result, context);
    ComputeScores(result, context, seat, result->seatWords);
    result->firstSeatSide = IsFirstSeatSide(result, context, seat);
    ComputeChanges(result, context, result->scoreChange, result->silverChange);
    ApplyRobotCushion(result, context, result->scoreChange, result->silverChange);

    // 5. Silver and fees.
    int balanced = 1;
    if (MovesSilver()) {
        int32_t collected = 0;
        const int mode = m_params.settleMode;
        // These modes charge the silver held before the game, so the fee comes first and losses
        // are capped at what it leaves. The fee is then taken off the change too. With 1000
        // silver, a fee of 50 and a loss of 980 capped at own silver, the loss becomes 950 and the
        // final change -1000: the user ends at zero, not below.
        if (mode == 7 || mode == 8 || mode == 9) {
            int32_t after[kTableMaxChairs] = {};
            collected = CollectFeeFromSilver(result->silverBefore, after, result->silverChange, result->fee);
            CapLosses(after, result->silverChange);
            for (int i = 0; i < m_chairCount; ++i)
                result->silverChange[i] -= result->fee[i];
        } else {
            // Here the fee depends on the capped changes, so the cap has to run first: a win
            // reduced by a loser's shortfall pays its mode 6 fee on the reduced amount.
            CapLosses(result->silverBefore, result->silverChange);
            collected = CollectFee(result->silverChange, result->fee);
        }
        balanced = CheckBalance(result->silverChange, result->fee, collected);
    }

    // 6. and 7. Levels, flags and absent seats.
    UpdateLevels(result->scoreBefore, result->scoreChange, result->newLevel);
    result->resultFlags |= GetResultFlags(result, context);
    result->resultFlags |= GetExtraResultFlags(result, context);
    MarkAbsentSeats(result, context);
    // A cancelled settlement is a failure for the caller, though the record is complete.
    return balanced;
}

// Reads the seat snapshots or the seated users by the same option test as CollectFee, so both work
// from one source. With live users, an empty seat keeps what the record already held.
void CServerTableBase::CopySeatValues(GameResultBase* result, int /*context*/)
{
    if (!result)
        return;
    if (TestOptionsAny1000()) {
        for (int i = 0; i < m_chairCount; ++i) {
            result->scoreBefore[i] = m_seatSnapshots[i].words.score;
            result->silverBefore[i] = m_seatSnapshots[i].words.silver;
        }
        return;
    }
    for (int i = 0; i < m_chairCount; ++i) {
        if (const TableUser* user = m_seatUsers[i]) {
            result->scoreBefore[i] = user->words.score;
            result->silverBefore[i] = user->words.silver;
        }
    }
}

int CServerTableBase::ComputeChanges(GameResultBase* /*result*/, int /*context*/, int32_t* /*scoreChanges*/,
                                     int32_t* /*silverChanges*/)
{
    return 0;
}

// Cuts each loss to its limit and takes the uncovered part back from the winners in proportion to
// their wins. With the own-silver cap, silvers 100, 500, 500 and changes -300, 200, 100 give a
// shortfall of 200 and shares of 134 and 67, so the changes become -100, 66, 33. Their sum is -1,
// which CheckBalance accepts; shares rounded down would leave +1 and cancel the settlement.
int32_t CServerTableBase::CapLosses(const int32_t* silvers, int32_t* changes)
{
    const int n = m_chairCount;
    // The wins as they stood on entry. With several short losers, the weights must not shift as
    // earlier shortfalls are taken off.
    int32_t initial[kTableMaxChairs] = {};
    int64_t winners = 0;
    for (int i = 0; i < n; ++i) {
        initial[i] = changes[i];
        if (changes[i] > 0)
            winners += changes[i];
    }
    const int32_t smallest = SmallestPositive(silvers);
    for (int i = 0; i < n; ++i) {
        const int32_t c = changes[i];
        if (c >= 0)
            continue;
        // Without the option, all losers share the one limit from SmallestPositive, so a rich
        // loser pays no more than that.
        const int32_t limit = (m_tableOptions & kTableOptCapLossAtOwnSilver) ? silvers[i] : smallest;
        const int64_t left = static_cast<int64_t>(c) + limit;
        if (left >= 0)
            continue;
        const int64_t shortfall = -left;
        changes[i] = -limit;
        if (winners == 0)
            continue;  // nobody to give the shortfall back
        for (int j = 0; j < n; ++j) {
            if (initial[j] <= 0)
                continue;
            const int32_t share =
                CeilToInt(static_cast<double>(shortfall) / static_cast<double>(winners) * initial[j]);
            // Shares rounded up for several losers can add up to more than the win; the floor at 0
            // keeps a winner from turning into a payer.
            changes[j] = std::max<int32_t>(ClampToInt32(static_cast<int64_t>(changes[j]) - share), 0);
        }
    }
    return SumSeats(changes);
}

// Charges whole hundreds only, with a multiplier that grows in steps of 20000 between 10000 and
// 100000 and stays at 5 above. With feePer100 = 3, a win of 30000 has 300 hundreds and the
// multiplier 2, so 1800, which the cap of 5 per hundred lowers to 1500.
int32_t CServerTableBase::Mode6Fee(int32_t win)
{
    if (win <= 100)
        return 0;
    const int64_t h = win / 100;
    const int64_t p = m_params.feePer100;
    int64_t fee;
    if (win <= 10000)
        fee = p * h;
    else if (win <= 100000)
        fee = static_cast<int64_t>(std::ceil(win * 0.00005) * static_cast<double>(p * h));
    else
        fee = 5 * p * h;
    const int64_t cap = static_cast<int64_t>(GetFeeCapPer100()) * h;
    if (fee > cap)
        fee = cap;
    return ClampToInt32(fee);
}

// Takes the fees out of the changes, adds them to fees and returns the total for CheckBalance.
// Modes other than 1 and 6 leave both arrays alone and return 0.
int32_t CServerTableBase::CollectFee(int32_t* changes, int32_t* fees)
{
    const int n = m_chairCount;
    int64_t total = 0;
    switch (m_params.settleMode) {
    case 6:
        for (int i = 0; i < n; ++i) {
            if (changes[i] <= 0)
                continue;
            const int32_t fee = Mode6Fee(changes[i]);
            changes[i] -= fee;
            fees[i] += fee;
            total += fee;
        }
        break;
    case 1: {
        const bool snapshots = TestOptionsAny1000() != 0;
        const int32_t fixed = m_params.fixedFee;
        int64_t shortage = 0;
        for (int i = 0; i < n; ++i) {
            int32_t silver;
            if (snapshots) {
                if (m_seatSnapshots[i].words.userId == 0)
                    continue;
                silver = m_seatSnapshots[i].words.silver;
            } else {
                if (!m_seatUsers[i])
                    continue;
                silver = m_seatUsers[i]->words.silver;
            }
            // A user left with less than nothing pays nothing rather than being paid.
            const int64_t left = std::max<int64_t>(static_cast<int64_t>(silver) + changes[i], 0);
            // The fee is limited to what the user has after the game; the unpaid part goes into
            // the shortage.
            const int32_t f = static_cast<int32_t>(std::min<int64_t>(left, fixed));
            if (f < fixed)
                shortage += fixed - f;
            changes[i] -= f;
            fees[i] += f;
            total += f;
        }
        // Winners make up the shortage in seat order, each with at most the rest of the win. With
        // a fixed fee of 10, silvers of 100 and changes -100 and 100, the loser pays nothing and
        // the winner pays 20, ending at 80. A shortage the wins can't cover stays unpaid and is
        // not counted in the total.
        for (int i = 0; i < n && shortage > 0; ++i) {
            if (changes[i] <= 0)
                continue;
            const int32_t more = static_cast<int32_t>(std::min<int64_t>(changes[i], shortage));
            changes[i] -= more;
            fees[i] += more;
            total += more;
            shortage -= more;
        }
        break;
    }
    default:
        break;
    }
    return ClampToInt32(total);
}

// Only works out the fees and the silver left after them; the caller must still subtract the fees
// from the changes. after starts as a full copy so that a seat that isn't charged is capped at all
// of its silver.
int32_t CServerTableBase::CollectFeeFromSilver(const int32_t* silvers, int32_t* after, int32_t* /*changes*/,
                                               int32_t* fees)
{
    const int n = m_chairCount;
    for (int i = 0; i < n; ++i)
        after[i] = silvers[i];
    int64_t total = 0;
    auto charge = [&](int i, int32_t f) {
        f = std::max<int32_t>(std::min(silvers[i], f), 0);
        fees[i] += f;
        after[i] = silvers[i] - f;
        total += f;
    };
    switch (m_params.settleMode) {
    case 7:
        for (int i = 0; i < n; ++i)
            charge(i, m_params.fixedFee);
        break;
    case 8: {
        const int32_t m = SmallestPositive(silvers);
        // The smallest silver decides for the whole table: below the threshold nobody pays.
        if (m < m_params.feeThreshold)
            break;
        // The rate counts in ten-thousandths: a smallest silver of 12345 at rate 50 gives 61.725,
        // so 62 from each charged seat.
        const int32_t f = CeilToInt(static_cast<double>(m) * m_params.feeRate * 0.0001);
        const bool snapshots = TestOptionsAny1000() != 0;
        for (int i = 0; i < n; ++i) {
            if (snapshots && (m_seatSnapshots[i].words.userId == 0 || m_seatSnapshots[i].words.silver <= 0))
                continue;
            charge(i, f);
        }
        break;
    }
    case 9:
        for (int i = 0; i < n; ++i) {
            if (silvers[i] >= m_params.feeThreshold)
                charge(i, CeilToInt(static_cast<double>(m_params.feeRate) * silvers[i] * 0.0001));
        }
        break;
    default:
        break;
    }
    return ClampToInt32(total);
}

int CServerTableBase::GetFeeCapPer100()
{
    return 5;
}

// The changes are already net of fees, so adding the collected fees back shows whether the game
// would create silver. A negative sum passes, since rounding may lose a little. On a positive one
// both arrays are cleared, and no user wins, loses or pays silver.
int CServerTableBase::CheckBalance(int32_t* changes, int32_t* fees, int32_t collected)
{
    if (static_cast<int64_t>(collected) + SumSeats(changes) <= 0)
        return 1;
    for (int i = 0; i < m_chairCount; ++i) {
        changes[i] = 0;
        fees[i] = 0;
    }
    return 0;
}

// Writes value before plus change, not current value plus change, so applying the same record
// twice gives the same result. Levels are copied from the record and must be set by then.
void CServerTableBase::ApplyResultToUsers(GameResultBase* result, int /*context*/)
{
    if (!result)
        return;
    const bool silver = MovesSilver();
    for (int i = 0; i < m_chairCount; ++i) {
        TableUser* user = m_seatUsers[i];
        if (!user || user->words.away != 0)
            continue;
        user->words.score =
            ClampToInt32(static_cast<int64_t>(result->scoreBefore[i]) + result->scoreChange[i]);
        user->words.level = result->newLevel[i];
        if (silver)
            user->words.silver = std::max<int32_t>(
                ClampToInt32(static_cast<int64_t>(result->silverBefore[i]) + result->silverChange[i]), 0);
    }
}

// Turns the record into one without effect: each occupied seat gets zero changes and the level its
// user has now.
void CServerTableBase::DiscardResultChanges(GameResultBase* result, int /*context*/)
{
    if (!result)
        return;
    for (int i = 0; i < m_chairCount; ++i) {
        if (const TableUser* user = m_seatUsers[i]) {
            result->scoreChange[i] = 0;
            result->silverChange[i] = 0;
            result->newLevel[i] = user->words.level;
        }
    }
}

int CServerTableBase::GetPlayedTime(int32_t* seconds, int32_t* minutes)
{
    // The default is written back into the parameters. A game longer than the cap is reported as 0
    // seconds, not as the cap.
    if (m_params.playedTimeCap <= 0)
        m_params.playedTimeCap = 60000;
    return ElapsedSinceAt(Now(), m_gameStartTick, seconds, minutes, m_params.playedTimeCap);
}

// Titles come after the discard or apply step because a discard resets newLevel. A cancelled
// settlement is still applied: its silver changes are zero, but scores and levels count.
int CServerTableBase::FinishGame(GameResultBase* result, int context, int seat, int discard,
                                 const LevelNameMap* names)
{
    if (!result)
        return 0;
    const int settled = SettleGame(result, context, seat);
    if (discard != 0)
        DiscardResultChanges(result, context);
    else
        ApplyResultToUsers(result, context);
    FillLevelTitles(result, context, names);
    StoreStakeValue(result, context, seat);
    return settled;
}

int CServerTableBase::ApplyPendingResult(const GameRecord* record, const LevelNameMap* names)
{
    if (m_pendingResult.empty())
        return 0;
    if (!record || record->header.rowCount != m_chairCount)
        return 0;  // a record that does not describe this table is refused
    // The stored bytes are used in place as a result record, so everything written below lands in
    // m_pendingResult itself.
    auto* pending = reinterpret_cast<GameResultBase*>(m_pendingResult.data());
    const int size = static_cast<int>(m_pendingResult.size());
    for (int i = 0; i < m_chairCount; ++i) {
        const PlayerResultRow& row = record->rows[i];
        pending->scoreBefore[i] = row.scoreBefore;
        pending->silverBefore[i] = row.silverBefore;
        pending->scoreChange[i] = row.scoreChange;
        pending->silverChange[i] = row.silverChange;
        pending->newLevel[i] = row.newLevel;
        pending->fee[i] = row.fee;
    }
    ApplyResultToUsers(pending, size);
    pending->resultFlags |= GetResultFlags(pending, size);
    pending->resultFlags |= GetExtraResultFlags(pending, size);
    StoreStakeValue(pending, size, m_pendingValue);
    UpdateLevels(pending->scoreBefore, pending->scoreChange, pending->newLevel);
    FillLevelTitles(pending, size, names);
    return 1;
}

int CServerTableBase::IsBigWin(GameResultBase* result, int /*context*/)
{
    // A threshold of 0 switches the test off; otherwise a change of 0 would already count as a big
    // win.
    if (!result || !(m_tableOptions & kTableOptBigWin) || m_params.bigWinThreshold == 0)
        return 0;
    for (int i = 0; i < m_chairCount; ++i) {
        if (result->silverChange[i] >= m_params.bigWinThreshold)
            return 1;
    }
    return 0;
}
