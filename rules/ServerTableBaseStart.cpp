// CServerTableBase: the start checks, the base silver and the stake, and the levels.

#include <algorithm>

#include "rules/ServerTableBase.h"
#include "util/KvxRandom.h"
#include "util/KvxSystem.h"

// Runs the checks in order and starts the game when all pass. A check that fails after step 3
// leaves the new parameters and rights results in place. outSeat may be null and is written when
// one chair caused the failure; for too few ready users or the table's own limit it keeps its old
// value.
int CServerTableBase::CheckStartConditions(int* outSeat, int stakeBase, int minimumSilver, int feePer100,
                                           int escapePenaltyCap, int escapeFeePercent, int bigWinThreshold,
                                           int settleMode, int fixedFee, int stakeCap, int playedTimeCap,
                                           int baseSilverArgument, int minimumScore, int maximumScore,
                                           int gamesCounterLimit, int tableGamesLimit, int readyMinimum,
                                           int feeRate, int feeThreshold)
{
    const int n = m_chairCount;
    auto report = [outSeat](int seat, int code) {
        if (outSeat)
            *outSeat = seat;
        return code;
    };

    // 1. Who must be there.
    const int a = TestOptionsAny1000();
    const int b = TestOptionsAny2();
    // With a set and b clear, enough ready users will do: a readyMinimum of 2 accepts a table of
    // four with two empty chairs. Otherwise each chair needs a user, and the ready bit is not
    // looked at.
    if (a && !b) {
        int ready = 0;
        for (int i = 0; i < n; ++i) {
            if (m_seatUsers[i] && (m_seatStatus[i] & kSeatReady))
                ++ready;
        }
        if (ready < readyMinimum)
            return kStartSeatMissing;
    } else {
        for (int i = 0; i < n; ++i) {
            if (!m_seatUsers[i])
                return report(i, kStartSeatMissing);
        }
    }

    // 2. The all-rights words, over the chairs that have a user.
    uint32_t rights[kTableMaxChairs] = {};
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        if (m_seatUsers[i])
            rights[counted++] = m_rightsWords[i];
    }
    m_allRights2 = AllHaveBit2(rights, counted);
    m_allRights4 = AllHaveBit4(rights, counted);
    m_allRights4000 = AllHaveBit4000(rights, counted);

    // 3. The game's parameters.
    m_params.stakeBase = stakeBase;
    m_params.minimumSilver = minimumSilver;
    m_params.feePer100 = feePer100;
    m_params.escapePenaltyCap = escapePenaltyCap;
    m_params.escapeFeePercent = escapeFeePercent;
    m_params.bigWinThreshold = bigWinThreshold;
    m_params.settleMode = settleMode;
    m_params.fixedFee = fixedFee;
    m_params.stakeCap = stakeCap;
    m_params.playedTimeCap = playedTimeCap;
    m_params.minimumScore = minimumScore;
    m_params.maximumScore = maximumScore;
    m_params.feeRate = feeRate;
    m_params.feeThreshold = feeThreshold;
    ResetCountdown();
    MarkAwayUsers();

    auto active = [this](int i) { return m_seatUsers[i] && m_seatUsers[i]->words.away == 0; };

    // 4. Silver, in a deposit game.
    if (m_allRights4 && !(m_tableOptions & kTableOptSkipSilverCheck)) {
        // Steps 2 and 3 must come first, as ComputeStake reads m_allRights2, stakeCap and
        // settleMode. When this block is skipped, m_stake keeps its earlier value.
        m_stake = ComputeStake(stakeBase);
        for (int i = 0; i < n; ++i) {
            if (active(i) && m_seatUsers[i]->words.silver < minimumSilver)
                return report(i, kStartSilverLow);
        }
    }

    // 5. Score bounds.
    for (int i = 0; i < n; ++i) {
        // A low score on any chair is reported before a high one: with chair 0 too high and chair
        // 2 too low, chair 2 is named. Scores equal to a bound pass.
        if (active(i) && m_seatUsers[i]->words.score < minimumScore)
            return report(i, kStartScoreLow);
    }
    for (int i = 0; i < n; ++i) {
        if (active(i) && m_seatUsers[i]->words.score > maximumScore)
            return report(i, kStartScoreHigh);
    }

    // 6. Games counters grow for every user; the check stops at the first active one over.
    for (int i = 0; i < n; ++i) {
        TableUser* user = m_seatUsers[i];
        if (!user)
            continue;
        // Raised before the test, so with a limit of 10 a user at 9 passes and one at 10 fails.
        // Away users are counted but not tested.
        ++user->words.gamesCounter;
        if (active(i) && user->words.gamesCounter > gamesCounterLimit)
            return report(i, kStartGamesCounter);
    }

    // 7. The table's own limit.
    if (m_gamesPlayed >= tableGamesLimit)
        return kStartTableGames;
    ++m_gamesPlayed;

    // 8. Start.
    m_gameStartTick = Now();
    m_baseSilver = ComputeBaseSilver(baseSilverArgument);
    m_gameStartTime = KvxNow();
    // Taken after step 6, when gamesCounter already includes this game.
    SnapshotSeats(0);
    OnStartPrepare();
    OnStartPrepareSeats();
    DealCards();
    AfterDealCards();
    SetPlaying();
    BeginTurns();
    ResetTeams();
    LatchFirstGame();
    // Filled last, so the deal and the hooks above run before this game's id is made.
    KvxMakeUniqueId(m_gameId);
    return kStartOk;
}

int32_t CServerTableBase::ComputeBaseSilver(int32_t value)
{
    // A positive argument is used as it is. Otherwise the value comes from the scores, where an
    // empty chair goes in as 0.
    if (value > 0)
        return value;
    int32_t scores[kTableMaxChairs] = {};
    for (int i = 0; i < m_chairCount; ++i)
        scores[i] = m_seatUsers[i] ? m_seatUsers[i]->words.score : 0;
    return BaseSilverFromScores(scores, m_roomValue);
}

int32_t CServerTableBase::BaseSilverFromScores(const int32_t* scores, int32_t roomValue)
{
    if (HasTableSettings())
        return m_settings.fixedBaseSilver;
    return LevelFactorOfMinimum(scores, roomValue, m_chairCount, m_levelScale);
}

int32_t CServerTableBase::StakeFactor(const int32_t* silvers, int32_t roomValue)
{
    return StakeFactorOfMinimum(silvers, roomValue, m_chairCount);
}

int32_t CServerTableBase::SmallestPositive(const int32_t* silvers) const
{
    int32_t m = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        // An m of 0 means none found yet. The amounts 500, 0, 200 and -3 give 200; with no
        // positive amount the result is 0.
        if (silvers[i] > 0 && (m == 0 || silvers[i] < m))
            m = silvers[i];
    }
    return m;
}

int32_t CServerTableBase::ComputeStake(int32_t base)
{
    int32_t silvers[kTableMaxChairs] = {};
    for (int i = 0; i < m_chairCount; ++i)
        silvers[i] = m_seatUsers[i] ? m_seatUsers[i]->words.silver : 0;
    const int32_t factor = StakeFactor(silvers, m_allRights2 ? 0 : m_roomValue);
    // Multiplied in 64 bits and then clamped, so a large product saturates instead of wrapping.
    const int32_t stake = ClampToInt32(static_cast<int64_t>(base) * factor);
    const int32_t cap = m_params.stakeCap;
    switch (m_params.settleMode) {
    case 0:
    case 1:
        // The cap is a ceiling here: stake 300 with cap 200 gives 200. A cap of 0 means no cap.
        return cap != 0 && cap < stake ? cap : stake;
    case 7:
    case 8:
    case 9:
        // Here the cap replaces the stake, even a smaller one, once the smallest positive silver
        // reaches it. Stake 50 and cap 200 give 200 when that silver is 250, but 50 when it is
        // 150.
        return cap != 0 && SmallestPositive(silvers) >= cap ? cap : stake;
    default:
        return stake;
    }
}

int CServerTableBase::GetLevel(int32_t value, int32_t scale)
{
    return LevelIndex(value, scale);
}

int CServerTableBase::UpdateLevels(const int32_t* scores, const int32_t* changes, int32_t* levels)
{
    if (!scores || !changes || !levels)
        return 0;
    for (int i = 0; i < m_chairCount; ++i)
        levels[i] = GetLevel(ClampToInt32(static_cast<int64_t>(scores[i]) + changes[i]), m_levelScale);
    return 1;
}

void CServerTableBase::FillLevelTitles(GameResultBase* result, int /*context*/, const LevelNameMap* names)
{
    // The newLevel words must be filled before this runs. With the option set, the titles stay as
    // they are.
    if (!result || TestOptionsAny1())
        return;
    for (int i = 0; i < m_chairCount; ++i)
        FindLevelTitle(names, result->newLevel[i], result->levelTitle[i], sizeof(result->levelTitle[i]));
}

void CServerTableBase::StoreStakeValue(GameResultBase* result, int /*context*/, int /*word*/)
{
    // Computed again from the silver the users hold now, so it can differ from the m_stake set by
    // the start checks.
    if (result)
        result->stakeValue = ComputeStake(m_params.stakeBase);
}
