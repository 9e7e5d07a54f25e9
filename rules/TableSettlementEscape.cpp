// CServerTableBase: the settlement of one user who leaves during a game, and the one-user forms
// of the loss cap, the fees and the balance check.

#include <algorithm>
#include <cmath>

#include "rules/ServerTableBase.h"

// A penalty is negative: units times stake, limited first by the user's silver and then by the
// cap, where a cap of 0 means none. Units -4 at stake 500 give -2000; with 1500 silver that is
// -1500, and a cap of 1000 makes it -1000.
int32_t CServerTableBase::ComputeEscapePenalty(int seat, int32_t units, int32_t* fee)
{
    if (!IsValidChair(seat) || !m_seatUsers[seat])
        return 0;
    const int64_t silver = m_seatUsers[seat]->words.silver;
    int64_t p = static_cast<int64_t>(units) * m_stake;
    if (silver < -p)
        p = -silver;
    const int64_t cap = m_params.escapePenaltyCap;
    if (cap != 0 && -p > cap)
        p = -cap;
    // Dividing by -100 turns the negative penalty into a positive fee: -1000 at 5 percent gives
    // 50. It is based on the limited penalty, not on the full one.
    if (fee)
        *fee = ClampToInt32(p * m_params.escapeFeePercent / -100);
    return ClampToInt32(p);
}

// Splits the total evenly over the seats outside the payer's team and gives the whole remainder to
// one of them, so the shares add up to the total exactly. 100 over three seats is 33, 33 and 34.
int32_t CServerTableBase::ShareOfPayment(int payee, int payer, int32_t total)
{
    if (payee == payer || !IsValidChair(payer))
        return 0;
    const int team = m_teams[payer];
    const int k = CountSeatsOutsideTeam(team);
    if (k == 0)
        return 0;  // nobody to pay
    const int32_t q = total / k;
    const int32_t r = total % k;
    if (r != 0 && payee == FindPrevSeatOutsideTeam(payer, team))
        return q + r;
    return q;
}

// Sets each output that is given to zero, so with this form a leaver's score stays as it is and
// only a fee can move silver.
int CServerTableBase::GetEscapePenalty(int /*seat*/, int32_t* word, int32_t* scoreChange,
                                       int32_t* silverChange)
{
    if (word)
        *word = 0;
    if (scoreChange)
        *scoreChange = 0;
    if (silverChange)
        *silverChange = 0;
    return 0;
}

// Follows the order of SettleGame for one seat and writes to no other user, so a loss cut by the
// cap is not taken back from any winner. Returns 1 even when the balance check cancelled the
// silver change.
int CServerTableBase::SettleEscape(EscapeRecord* record, int /*word*/, int seat, int discard,
                                   const LevelNameMap* names)
{
    if (!record || !IsValidChair(seat) || !m_seatUsers[seat])
        return 0;
    TableUser* user = m_seatUsers[seat];
    record->userId = user->words.userId;
    record->seat = seat;
    record->gamesPlayed = m_gamesPlayed;
    record->baseSilver = m_baseSilver;
    record->stake = m_stake;
    record->scoreBefore = user->words.score;
    record->silverBefore = user->words.silver;
    record->fee = 0;
    GetEscapePenalty(seat, &record->penaltyWord, &record->scoreChange, &record->silverChange);

    const int32_t silver = record->silverBefore;
    if (MovesSilver()) {
        const int mode = m_params.settleMode;
        // As in SettleGame, a fee on the silver held must come before the cap, so that loss and
        // fee together don't exceed what the user has.
        if (mode == 7 || mode == 8 || mode == 9) {
            int32_t after = 0;
            CollectFeeFromSilverOne(silver, &after, record->silverChange, &record->fee);
            CapLoss(after, &record->silverChange);
            record->silverChange -= record->fee;
        } else {
            CapLoss(silver, &record->silverChange);
            CollectFeeOne(silver, &record->silverChange, &record->fee);
        }
        CheckBalanceOne(&record->silverChange, &record->fee);
    }
    record->newLevel =
        GetLevel(ClampToInt32(static_cast<int64_t>(record->scoreBefore) + record->scoreChange), m_levelScale);

    // The record has to end up matching the user: on a discard the changes are cleared and the
    // level computed above is replaced by the current one.
    if (discard != 0) {
        record->scoreChange = 0;
        record->silverChange = 0;
        record->newLevel = user->words.level;
    } else {
        user->words.score = ClampToInt32(static_cast<int64_t>(user->words.score) + record->scoreChange);
        user->words.level = record->newLevel;
        if (MovesSilver())
            user->words.silver = std::max<int32_t>(
                ClampToInt32(static_cast<int64_t>(record->silverBefore) + record->silverChange), 0);
    }
    if (!TestOptionsAny1())
        FindLevelTitle(names, record->newLevel, record->levelTitle, sizeof(record->levelTitle));
    return 1;
}

// Returns 1 when the silver covers the change and 0 when the loss was cut to exactly the silver
// held.
int CServerTableBase::CapLoss(int32_t silver, int32_t* change)
{
    if (!change)
        return 0;
    if (static_cast<int64_t>(silver) + *change < 0) {
        *change = -silver;
        return 0;
    }
    return 1;
}

// Unlike CollectFee, mode 1 drops the part of the fixed fee the user can't pay, since there is no
// winner here to charge for it.
int32_t CServerTableBase::CollectFeeOne(int32_t silver, int32_t* change, int32_t* fee)
{
    if (!change || !fee)
        return 0;
    switch (m_params.settleMode) {
    case 6:
        if (*change > 0) {
            const int32_t f = Mode6Fee(*change);
            *change -= f;
            *fee += f;
        }
        break;
    case 1: {
        const int64_t left = std::max<int64_t>(static_cast<int64_t>(silver) + *change, 0);
        const int32_t f = static_cast<int32_t>(std::min<int64_t>(left, m_params.fixedFee));
        *change -= f;
        *fee += f;
        break;
    }
    default:
        break;
    }
    return *fee;
}

int32_t CServerTableBase::CollectFeeFromSilverOne(int32_t silver, int32_t* after, int32_t /*ignored*/,
                                                  int32_t* fee)
{
    if (!after || !fee)
        return 0;
    *after = silver;
    int32_t f = 0;
    switch (m_params.settleMode) {
    case 7:
        f = std::min(silver, m_params.fixedFee);
        break;
    case 8:
    case 9: {
        int32_t m = silver;
        if (m_params.settleMode == 8) {
            // Mode 8 takes its base from the seat snapshots, not from the leaver's silver, which
            // then only limits the amount paid.
            int32_t snapshotSilvers[kTableMaxChairs] = {};
            for (int i = 0; i < m_chairCount; ++i)
                snapshotSilvers[i] = m_seatSnapshots[i].words.silver;
            m = SmallestPositive(snapshotSilvers);
        }
        // Leaves fee untouched and after at the full silver.
        if (m < m_params.feeThreshold)
            return *fee;
        const double raw = std::ceil(static_cast<double>(m_params.feeRate) * m * 0.0001);
        f = std::min<int32_t>(silver, raw >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(raw));
        break;
    }
    default:
        return *fee;
    }
    f = std::max<int32_t>(f, 0);
    *fee = f;
    *after = silver - f;
    return *fee;
}

// The change is net of the fee, so the sum is the change before the fee. A leaver may not gain: a
// change of 90 with a fee of 10 sums to 100 and both are cleared, while -1000 with 50 passes.
int CServerTableBase::CheckBalanceOne(int32_t* change, int32_t* fee)
{
    if (!change || !fee)
        return 0;
    if (static_cast<int64_t>(*change) + *fee > 0) {
        *change = 0;
        *fee = 0;
        return 0;
    }
    return 1;
}
