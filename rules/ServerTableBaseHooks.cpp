// CServerTableBase: the hooks a game's table overrides (scores, sides, the check hooks, the end
// code) and the tests on seats, rights, options and the turn that the table logic asks.

#include <cstring>

#include "rules/ServerTableBase.h"

// ---- hooks and tests -----------------------------------------------------------------------

int CServerTableBase::ComputeScores(GameResultBase* /*result*/, int /*context*/, int /*seat*/,
                                    int32_t* /*out*/)
{
    // The base leaves out untouched, so a game that keeps scores has to override this and fill the
    // words itself.
    return 0;
}

// Decides the side by comparing the seat's team with the first seat's, as the end code directs.
// Bit 1 is tested first and picks the first seat's team; 4 or 8 picks everyone else. With the
// first seat on team 0 and end code 4, a seat on team 1 gets 1 and the first seat gets 0. A code
// with none of these bits gives 0 for every seat.
int CServerTableBase::IsFirstSeatSide(GameResultBase* /*result*/, int /*context*/, int seat)
{
    if (!IsValidChair(seat) || !IsValidChair(m_firstSeat))
        return 0;
    if (m_endCode & 1)
        return m_teams[m_firstSeat] == m_teams[seat] ? 1 : 0;
    if (m_endCode & (4 | 8))
        return m_teams[m_firstSeat] != m_teams[seat] ? 1 : 0;
    return 0;
}

int CServerTableBase::CheckHookA()
{
    return 1;
}

int CServerTableBase::CheckHookB()
{
    return 1;
}

int CServerTableBase::CheckHookC()
{
    return 1;
}

int CServerTableBase::CheckHookD()
{
    return 1;
}

int CServerTableBase::SetEndCode(int /*word*/, int flag)
{
    // Replaces the whole code instead of adding a bit. Both values lead IsFirstSeatSide to the
    // same branch, the side against the first seat.
    m_endCode = flag != 0 ? 8 : 4;
    return m_endCode;
}

int CServerTableBase::SetEndCodeFixed(int /*word*/)
{
    // 2 matches neither test in IsFirstSeatSide, so after this no seat is on the chosen side.
    m_endCode = 2;
    return m_endCode;
}

int CServerTableBase::GetSettingsWord()
{
    return m_settings.enabled;
}

int32_t CServerTableBase::SumSeats(const int32_t* values)
{
    return SumInts(values, m_chairCount);
}

int CServerTableBase::IsPlaying(int /*word1*/, int /*word2*/)
{
    return (m_state & kTableStatePlaying) != 0 ? 1 : 0;
}

int CServerTableBase::IsRecentlySeated(int seat, int seconds)
{
    // Only counts before the table's first game, and only while the driver has the watch switched
    // on.
    if (!IsValidChair(seat) || (m_state & kTableStatePlaying) || m_gamesPlayed != 0 || m_recentSeatWatch == 0)
        return 0;
    const uint32_t tick = m_seatTicks[seat];
    // Tick 0 means no time was recorded. The subtraction is done in 32 bits before widening, so it
    // survives the wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
    return tick != 0 && static_cast<int64_t>(Now() - tick) < static_cast<int64_t>(seconds) * 1000 ? 1 : 0;
}

// Echoes the seat asked about unless another seat holds the turn and more than the given seconds
// have passed since the last activity; at exactly that time the asked seat still stands.
int CServerTableBase::GetSeatToAct(int seat, int seconds)
{
    if (seat != m_currentSeat &&
        static_cast<int64_t>(Now() - m_activityTick) > static_cast<int64_t>(seconds) * 1000)
        return m_currentSeat;
    return seat;
}

int CServerTableBase::CompareSeats(int a, int b, int value)
{
    // Comes before the chair check, so two equal seats give the negated value even when they are
    // out of range.
    if (a == b)
        return -value;
    if (!IsValidChair(a) || !IsValidChair(b))
        return 0;
    return m_teams[a] != m_teams[b] ? 1 : 0;
}

int CServerTableBase::Negate(int value)
{
    // Unsigned arithmetic keeps the smallest int from overflowing; it comes back unchanged.
    return static_cast<int>(0u - static_cast<uint32_t>(value));
}

int CServerTableBase::AllOthersExcused(int seat)
{
    if (!IsValidChair(seat))
        return 1;
    for (int i = 0; i < m_chairCount; ++i) {
        if (i == seat)
            continue;
        const TableUser* user = m_seatUsers[i];
        // One present user who is neither excused nor has a nonzero answer in this seat's row is
        // enough for 0. Empty chairs and away users never block.
        if (user && user->words.away == 0 && m_excused[i] == 0 && m_answers[seat][i] == 0)
            return 0;
    }
    return 1;
}

int CServerTableBase::TestRightsOrOption()
{
    return (m_tableOptions & kTableOptRightsOrOption) ||
                   AnyPlayerHasFlag(m_rightsWords, m_chairCount, 0x100000)
               ? 1
               : 0;
}

int CServerTableBase::TestRightsNotAll4()
{
    return AllHaveBits(m_rightsWords, m_chairCount, 4) ? 0 : 1;
}

int CServerTableBase::TestRightsAny400()
{
    return AnyPlayerHasFlag(m_rightsWords, m_chairCount, 0x400);
}

int CServerTableBase::TestRightsAny80000()
{
    return AnyPlayerHasFlag(m_rightsWords, m_chairCount, 0x80000);
}

int CServerTableBase::TestRightsAny200()
{
    return AnyPlayerHasFlag(m_rightsWords, m_chairCount, 0x200);
}

int CServerTableBase::IsWaiting()
{
    return (m_state & kTableStateWaiting) != 0 ? 1 : 0;
}

int CServerTableBase::IsStateStale()
{
    return m_settings.staleWatch != 0 && Now() - m_stateTick > 60000u ? 1 : 0;
}

int CServerTableBase::TestOptionsAny1()
{
    return AnyPlayerHasFlag(m_optionWords, m_chairCount, 0x1);
}

int CServerTableBase::TestOptionsAny1B()
{
    return AnyPlayerHasFlag(m_optionWords, m_chairCount, 0x1);
}

int CServerTableBase::TestOptionsAny40()
{
    return AnyPlayerHasFlag(m_optionWords, m_chairCount, 0x40);
}

int CServerTableBase::TestOptionsAny2()
{
    return AnyPlayerHasFlag(m_optionWords, m_chairCount, 0x2);
}

int CServerTableBase::TestOptionsAny1000()
{
    return AnyPlayerHasFlag(m_optionWords, m_chairCount, 0x1000);
}

int CServerTableBase::HasUsers()
{
    return GetUserCount() != 0 ? 1 : 0;
}

int CServerTableBase::IsTurnOver()
{
    // Inclusive, so a timeout of 0 makes the turn over at once.
    return Now() - m_turnTick >= m_turnTimeout ? 1 : 0;
}

int CServerTableBase::IsStalled()
{
    const uint32_t now = Now();
    if (m_state & kTableStatePlaying)
        return static_cast<uint64_t>(now - m_turnTick) >= 2 * static_cast<uint64_t>(m_turnTimeout) + 10000
                   ? 1
                   : 0;
    return now - m_stateTick > 120000u ? 1 : 0;
}

int CServerTableBase::TestSeatStatus28(int seat)
{
    return IsValidChair(seat) && (m_seatStatus[seat] & (kSeatTimedOut20 | kSeatTimedOut8)) ? 1 : 0;
}

int CServerTableBase::TestSeatStatus10(int seat)
{
    return IsValidChair(seat) && (m_seatStatus[seat] & kSeatStatus10) ? 1 : 0;
}

int CServerTableBase::IsSeatTimedOut(int seat)
{
    if (!IsValidChair(seat))
        return 0;
    // Measured from the seat's own turn start, unlike IsTurnOver, which uses the table's turn
    // tick. The status bit settles it regardless of the clock.
    return (m_seatStatus[seat] & kSeatTimedOut8) || Now() - m_turnStartTicks[seat] > m_turnTimeout ? 1 : 0;
}

int CServerTableBase::CountSeatTimeout(int seat)
{
    if (!IsValidChair(seat))
        return 0;
    return ++m_timeoutCounts[seat];
}

int CServerTableBase::HasNoGamesPlayed()
{
    return m_gamesPlayed == 0 ? 1 : 0;
}

int32_t CServerTableBase::GetUserExtraWord(uint32_t userId)
{
    TableUser* user = nullptr;
    // Lookers-on are found too, since AddLookerOn enters them in the same map.
    return m_users.Lookup(userId, user) && user ? user->seedWord2 : 0;
}

int CServerTableBase::IsGameYoungerThan(int seconds)
{
    return seconds != 0 &&
                   static_cast<int64_t>(Now() - m_gameStartTick) < static_cast<int64_t>(seconds) * 1000
               ? 1
               : 0;
}

int CServerTableBase::SetSeatReady(int seat)
{
    if (IsValidChair(seat))
        m_seatStatus[seat] |= kSeatReady;
    // Echoes the argument even for a bad seat, where nothing was marked.
    return seat;
}

int CServerTableBase::CountSeatedUsers()
{
    int n = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        if (m_seatUsers[i] && m_seatUsers[i]->words.userId > 0)
            ++n;
    }
    return n;
}

// Clears every seated user's away mark, then sets it again for those not ready, but only when
// option 0x1000 is present and 0x2 is not. AllOthersExcused skips the users marked here. The
// result is the 0x2 test, not a number of users.
int CServerTableBase::MarkAwayUsers()
{
    const int a = TestOptionsAny1000();
    const int b = TestOptionsAny2();
    for (int i = 0; i < m_chairCount; ++i) {
        TableUser* user = m_seatUsers[i];
        if (!user)
            continue;
        user->words.away = 0;
        if (a && !b) {
            if (m_seatStatus[i] & kSeatReady) {
                // Being ready restarts the count, so it holds consecutive misses: two misses, then
                // ready, then a miss gives 1.
                m_notReadyCounts[i] = 0;
            } else {
                user->words.away = 1;
                ++m_notReadyCounts[i];
            }
        }
    }
    return b;
}
