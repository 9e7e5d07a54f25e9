// CGameLogic's settlement: the deal's result record, the end of a round at 750 carried points
// per team, the score changes of both modes with their zero-sum check, the score factors, the
// score history of finished rounds and the next base score.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/Profile.h"
#include "rules/GameLogic.h"
#include "util/KvxLog.h"

namespace {

constexpr int kRoundGoesOnSeconds = 10;
// Change for each seat of the winning team, with the same amount taken from each loser;
// ComputeChanges multiplies by silver or stake later.
constexpr int kTeamWinChange = 20;

}  // namespace

int CGameLogic::GetGameResultSize()
{
    return static_cast<int>(sizeof(GameResult));
}

// Writes the result record and moves the round state on before the base settlement runs. The
// captured points are added to the live status and not cleared here, so call it once per deal. It
// returns 1 only if the base call succeeds and the scores were settled during it.
int CGameLogic::SettleGame(GameResultBase* base, int context, int seat)
{
    if (!base || context < static_cast<int>(sizeof(GameResult)))
        return 0;
    GameResult& result = *AsGameResult(base);
    TableSnapshot& status = *GetStatus();

    // The deal's captured points join the carried points of the round.
    for (SeatRecord& record : status.seats)
        record.carried += record.captured;

    // 1. The seats' words.
    std::memset(&result, 0, sizeof(result));
    for (int s = 0; s < kSeats; ++s) {
        // Filled with -1 first, so slots beyond the cards ListHand finds do not read as card ids.
        FillMinusOne(result.cardsLeft[s], kRecordHandCards);
        result.cardsLeftCount[s] = ListHand(s, result.cardsLeft[s], kRecordHandCards);
        result.seatWord5[s] = status.seats[s].word5;
        result.timedOut[s] = TestSeatStatus28(s);
        result.place[s] = status.place[s];
        result.captured[s] = status.seats[s].captured;
        // Already includes this deal's points: 300 carried and 120 captured give 420 here, with
        // 120 in captured.
        result.carried[s] = status.seats[s].carried;
    }

    // 2. and 3. Whether the round ends here.
    bool roundEnds = false;
    if (IsFinishingOrderMode()) {
        roundEnds = true;
    } else {
        // Counts the teams as seat 0 with its partner and seat 1 with its partner, so seats 0 and
        // 1 must be opponents.
        const int teamA = result.carried[0] + result.carried[PartnerSeat(0)];
        const int teamB = result.carried[1] + result.carried[PartnerSeat(1)];
        // Reaching the limit exactly is enough: 500 + 250 ends the round, 500 + 245 does not.
        if (teamA >= kRoundEndPoints || teamB >= kRoundEndPoints) {
            roundEnds = true;
            m_gamesPlayed = 0;
            m_betweenRounds = 1;
        }
    }
    if (roundEnds) {
        // Advanced before the base settlement, so from here on the round just finished is
        // m_roundNumber - 1, which the history code relies on.
        ++m_roundNumber;
        m_roundFinished = 1;
        m_newRound = 1;
        result.roundOver = 1;
        std::fill(std::begin(m_savedCarried), std::end(m_savedCarried), 0);
    } else {
        result.roundOver = 0;
        result.nextStepSeconds = kRoundGoesOnSeconds;
        m_newRound = 0;
        // Keeps the running totals outside the table status while the round goes on; a finished
        // round zeroes them instead.
        for (int s = 0; s < kSeats; ++s)
            m_savedCarried[s] = status.seats[s].carried;
        m_betweenRounds = 0;
    }

    // 4. Round block, dealt hands, the next deal's first seat, then the base part.
    result.roundBlockCount = m_roundBlockCount;
    std::memcpy(result.roundBlock, m_roundBlock, sizeof(result.roundBlock));
    if (m_dealtHands)
        std::memcpy(result.dealtHands, m_dealtHands.get(), sizeof(result.dealtHands));
    else
        FillMinusOne(&result.dealtHands[0][0], kDealtHandWords);
    m_nextFirstSeat = SeatWithPlace(1);
    // Cleared so that an earlier deal's success cannot count for this one; ComputeScores sets it
    // again after its zero-sum check.
    m_scoresSettled = 0;
    const int balanced = CServerTableBase::SettleGame(base, context, seat);
    return balanced && m_scoresSettled ? 1 : 0;
}

// Fills out with one change per chair. An early refusal leaves out as it was, while a failed
// zero-sum check sets it to zeros.
int CGameLogic::ComputeScores(GameResultBase* base, int context, int /*seat*/, int32_t* out)
{
    m_scoresSettled = 0;
    if (!base || !out || context < static_cast<int>(sizeof(GameResult)))
        return 0;
    const GameResult& result = *AsGameResult(base);
    int32_t changes[kSeats] = {};
    if (IsFinishingOrderMode()) {
        const int first = SeatWithPlace(1);
        const int second = SeatWithPlace(2);
        if (first < 0 || second < 0)
            return 0;
        const int partner = PartnerSeat(first);
        // Rates the team of the first finisher by its points. 340 with the partner second gives
        // 10, 340 without that gives 5, 150 still gives 5, and 145 gives -5, so the other team
        // gains 5 per seat.
        const int total = result.carried[first] + result.carried[partner];
        int c = 5;
        if (total == 340 && partner == second)
            c = 10;
        else if (total < 150)
            c = -5;
        for (int s = 0; s < kSeats; ++s)
            changes[s] = (s == first || s == partner) ? c : -c;
    } else {
        if (SeatWithPlace(1) < 0)
            return 0;
        const int partner0 = PartnerSeat(0);
        const int teamA = result.carried[0] + result.carried[partner0];
        const int teamB = result.carried[1] + result.carried[PartnerSeat(1)];
        // Stays 0 when neither team has reached the limit; all changes are then 0, which passes
        // the sum check and counts as settled. If both have, m_seat750 decides which team wins.
        int d = 0;
        if (teamA >= kRoundEndPoints && teamB >= kRoundEndPoints)
            d = (m_seat750 == 0 || m_seat750 == partner0) ? kTeamWinChange : -kTeamWinChange;
        else if (teamA >= kRoundEndPoints)
            d = kTeamWinChange;
        else if (teamB >= kRoundEndPoints)
            d = -kTeamWinChange;
        for (int s = 0; s < kSeats; ++s)
            changes[s] = (s == 0 || s == partner0) ? d : -d;
    }
    // Only occupied chairs are summed. With three chairs and a change of 20 the sum is 20 or -20,
    // so the settlement is refused.
    int sum = 0;
    for (int s = 0; s < kSeats && s < m_chairCount; ++s)
        sum += changes[s];
    if (sum != 0) {
        KvxLog("%s", kScoreSumError);
        for (int s = 0; s < kSeats; ++s)
            out[s] = 0;
        return 0;
    }
    for (int s = 0; s < kSeats && s < m_chairCount; ++s)
        out[s] = changes[s];
    m_scoresSettled = 1;
    return 1;
}

int CGameLogic::ComputeChanges(GameResultBase* result, int /*context*/, int32_t* scoreChanges,
                               int32_t* silverChanges)
{
    if (!result || !scoreChanges || !silverChanges)
        return 0;
    for (int s = 0; s < m_chairCount; ++s) {
        const int64_t change = result->seatWords[s];
        // Multiplied in 64 bits and then clamped, so a large base silver saturates instead of
        // overflowing.
        scoreChanges[s] = ClampToInt32(change * m_baseSilver);
        // With no stake the silver entries are not written at all, so the caller's values remain.
        if (m_stake != 0)
            silverChanges[s] = ClampToInt32(change * m_stake);
    }
    return 1;
}

void CGameLogic::ApplyResultToUsers(GameResultBase* result, int context)
{
    CServerTableBase::ApplyResultToUsers(result, context);
    if (!result || !m_roundFinished || m_roundNumber < 2)
        return;
    // The round that has just finished is m_roundNumber - 1.
    const int column = (m_roundNumber - 2) % kHistoryRounds;
    // The column wraps after kHistoryRounds rounds and overwrites the oldest entry, whereas the
    // totals keep growing and still include overwritten rounds. Finishing round 1 leaves
    // m_roundNumber at 2 and writes column 0.
    for (int s = 0; s < kSeats && s < m_chairCount; ++s) {
        const int32_t v = m_stake != 0 ? result->silverChange[s] : result->scoreChange[s];
        m_history[s][column] = v;
        m_historyTotals[s] = ClampToInt32(static_cast<int64_t>(m_historyTotals[s]) + v);
    }
}

void CGameLogic::StoreStakeValue(GameResultBase* base, int context, int word)
{
    CServerTableBase::StoreStakeValue(base, context, word);
    if (!base || context < static_cast<int>(sizeof(GameResult)))
        return;
    // The computed value is only the default: a positive entry under the table number in the
    // settings replaces it, while a missing, zero or negative one does not.
    int32_t value = ComputeBaseSilver(0);
    char key[16];
    std::snprintf(key, sizeof(key), "%ld", static_cast<long>(m_tableNo));
    const std::string path = GetSettingsPath();
    const int32_t configured =
        static_cast<int32_t>(host::GetPrivateProfileInt("basescore", key, 0, path.c_str()));
    if (configured > 0)
        value = configured;
    AsGameResult(base)->baseScore = value;
}
