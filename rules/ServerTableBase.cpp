// CServerTableBase: construction, resets, users and seats, teams, the turn clock, the state
// word, the countdown and the owner hand-over.
// The start checks are in ServerTableBaseStart.cpp, the hooks and per-seat tests in
// ServerTableBaseHooks.cpp, the table records in ServerTableBaseRecords.cpp, the settlement in
// TableSettlement.cpp and TableSettlementEscape.cpp, the robots and the kick time in
// ServerTableBaseRobots.cpp.
//
// Index: helpers | construction | settings | resets | users | start hooks and resume |
//        seats and teams | turn clock | state | countdown | snapshots | locks and owner |
//        driver's setters and accessors

#include "rules/ServerTableBase.h"

#include <algorithm>
#include <cstring>

#include "host/Clock.h"

// ---- helpers -------------------------------------------------------------------------------

namespace {

// Takes the array by reference, so sizeof covers the whole array and passing a pointer fails to
// compile. Suited to element types for which all-zero bytes are a proper empty value.
template <typename T, std::size_t N>
void ZeroArray(T (&a)[N])
{
    std::memset(a, 0, sizeof(a));
}

// Reads the 32-bit word at the given index, counted from 0. The record must hold that word in
// full: index 1 needs at least 8 bytes, and a 7-byte or null record reads as 0, the same as a
// stored 0.
int32_t ReadWord(const void* record, int length, int index)
{
    if (!record || length < (index + 1) * 4)
        return 0;
    int32_t w = 0;
    // Copied bytewise because the record comes as an untyped pointer that need not be aligned for
    // a 32-bit read.
    std::memcpy(&w, static_cast<const uint8_t*>(record) + index * 4, 4);
    return w;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------

CServerTableBase::CServerTableBase(int tableNo, int roomValue, int levelScale, int chairCount,
                                   uint32_t options, int extraArgument, int /*seventhArgument*/)
    : m_tableNo(tableNo),
      m_settings{},
      m_roomValue(roomValue),
      m_levelScale(levelScale),
      // The seat arithmetic divides by the count and the arrays hold eight.
      m_chairCount(std::clamp(chairCount, 1, kTableMaxChairs)),
      m_tableOptions(options),
      m_extraArgument(extraArgument),
      m_users(17),
      m_seatUsers{},
      m_rightsWords{},
      m_optionWords{},
      m_allRights2(0),
      m_allRights4(0),
      m_allRights4000(0),
      m_recentSeatWatch(0),
      m_params{},
      m_robotCushions{},
      m_firstGameLatch(0),
      m_gamesPlayed(0),
      m_firstSeat(0),
      m_teams{},
      m_resumeWord(0),
      m_seatTicks{},
      m_gameId{},
      m_state(0),
      m_stateTick(0),
      m_currentSeat(-1),
      m_activityTick(0),
      m_turnTick(0),
      m_gameStartTick(0),
      m_turnTimeUsed{},
      m_excused{},
      m_turnStartTicks{},
      m_timeoutCounts{},
      m_seatStatus{},
      m_answers{},
      m_baseSilver(0),
      m_stake(0),
      m_endCode(0),
      m_turnTimeout(0),
      m_resetTick(0),
      m_countdownTick(0),
      m_countdownSeconds(0),
      m_recordFlag(0),
      m_notReadyCounts{},
      m_seatSnapshots{},
      m_pendingValue(-1),
      m_gameStartTime(0),
      m_guardedWord(0),
      m_ownerId(0),
      m_ownerChanged(0),
      m_generator(std::random_device{}())
{
    // Virtual calls made here reach this class's own operations: the derived table
    // is not built yet, so its overrides do not run.
    Initialize();
    // Sets what the initializers leave at zero but must not be zero: the teams become -1 (zero
    // would put all seats into team 0), and the state and reset ticks get the current time.
    ResetRound(1);
    ClearTableSettings();
    ZeroArray(m_seatSnapshots);
}

CServerTableBase::~CServerTableBase()
{
    // An injected tick source may live in a derived part that is already gone.
    m_tickSource = nullptr;
    // A full reset deletes the users that the user map still owns. With the tick source cleared
    // first, Now falls back to the host clock during this call.
    ResetRound(1);
    m_robotNames.clear();
    m_robotAttributes.clear();
}

// ---- settings ------------------------------------------------------------------------------

void CServerTableBase::SetTableSettings(const TableSettings* settings)
{
    if (!settings)
        return;
    // Copies the settings, so the caller keeps its own record. ResetRound leaves this copy alone,
    // and ClearTableSettings is what empties it.
    std::memcpy(&m_settings, settings, sizeof(m_settings));
    // A full ResetRound or ResetGameState sets the games played back to 0, so apply the settings
    // after such a reset if their count is to hold.
    m_gamesPlayed = m_settings.gamesPlayed;
    m_stateTick = Now();
    m_activityTick = m_stateTick;
    // Replaces the whole state word, so a playing bit that was set is dropped along with the
    // others.
    SetStateBits(kTableStateWaiting);
}

void CServerTableBase::ClearTableSettings()
{
    std::memset(&m_settings, 0, sizeof(m_settings));
}

int CServerTableBase::HasTableSettings()
{
    return m_settings.enabled != 0 ? 1 : 0;
}

void CServerTableBase::Initialize() {}

// ---- resets --------------------------------------------------------------------------------

void CServerTableBase::DeleteAllUsers()
{
    // The entry is erased before its object is deleted, and erase supplies the next iterator. Seat
    // pointers and looker-on lists still refer to the deleted objects afterwards, so the caller
    // has to clear them, as ResetRound does.
    for (auto it = m_users.begin(); it != m_users.end();) {
        TableUser* user = it->value;
        it = m_users.erase(it);
        delete user;
    }
}

// Resets the entries to their defaults but keeps the size of both tables, so the accessors still
// return a table after this.
void CServerTableBase::ZeroRobotTables()
{
    std::fill(m_robotAttributes.begin(), m_robotAttributes.end(), RobotAttributes{});
    std::fill(m_robotNames.begin(), m_robotNames.end(), RobotName{});
}

// The value goes back to -1 together with the bytes, so an empty result and the value -1 belong
// together. Pointers obtained from PendingResult end here.
void CServerTableBase::FreePendingResult()
{
    m_pendingResult.clear();
    m_pendingResult.shrink_to_fit();
    m_pendingValue = -1;
}

// With full 0 just the deal's own state is cleared: users, seats, teams, owner, stake, games
// played, first seat and resume word stay. With any other value these are cleared too and the
// users are deleted, so pointers to them held elsewhere become invalid.
void CServerTableBase::ResetRound(int full)
{
    const uint32_t now = Now();
    if (full != 0) {
        DeleteAllUsers();
        for (UserMap& lookers : m_lookersOn)
            lookers.RemoveAll();  // the objects belong to the user map
        ZeroArray(m_seatUsers);
        ZeroArray(m_rightsWords);
        ZeroArray(m_optionWords);
        m_ownerId = 0;
        m_ownerChanged = 0;
        m_allRights2 = m_allRights4 = m_allRights4000 = 0;
        m_recentSeatWatch = 0;
        m_baseSilver = 0;
        m_stake = 0;
        m_params = GameParameters{};
        m_firstGameLatch = 0;
        m_gamesPlayed = 0;
        m_firstSeat = 0;
        m_resumeWord = 0;
        ZeroArray(m_seatTicks);
        // -1 means no team. CountTeams and CountSeatsOutsideTeam skip such seats until teams are
        // assigned.
        std::fill(std::begin(m_teams), std::end(m_teams), -1);
        m_resetTick = now;
        ZeroArray(m_notReadyCounts);
        ZeroRobotTables();
    }
    m_gameId[0] = '\0';
    // Clears the playing and waiting bits alike, so the table counts as idle but not as waiting. A
    // caller that wants the waiting bit has to set it afterwards.
    m_state = 0;
    m_stateTick = now;
    // With no current seat, the next SetCurrentSeat to a real seat starts the clock and charges no
    // time to anyone.
    m_currentSeat = -1;
    m_activityTick = m_turnTick = m_gameStartTick = 0;
    m_turnTimeout = 0;
    ZeroArray(m_turnTimeUsed);
    ZeroArray(m_excused);
    ZeroArray(m_timeoutCounts);
    ZeroArray(m_seatStatus);
    ZeroArray(m_answers);
    ZeroArray(m_turnStartTicks);
    m_endCode = 0;
    FreePendingResult();
    ResetCountdown();
    m_recordFlag = 0;
    ZeroArray(m_seatSnapshots);
    ZeroArray(m_robotCushions);
    SetGuardedWord(0);
    m_gameStartTime = 0;
}

// Forgets the seat's data without deleting the user or taking it out of the user map;
// RemoveSeatedUser does both beforehand. A seat of -1 is ignored, so callers may pass on a failed
// lookup.
void CServerTableBase::ClearSeat(int seat)
{
    if (!IsValidChair(seat))
        return;
    m_seatUsers[seat] = nullptr;
    m_lookersOn[seat].RemoveAll();
    m_rightsWords[seat] = 0;
    m_optionWords[seat] = 0;
    m_seatTicks[seat] = 0;
    m_turnTimeUsed[seat] = 0;
    m_excused[seat] = 0;
    m_turnStartTicks[seat] = 0;
    m_timeoutCounts[seat] = 0;
    m_seatStatus[seat] = 0;
    m_notReadyCounts[seat] = 0;
    m_teams[seat] = -1;
}

// Clears the game and its parameters much as a full ResetRound does, but keeps the users, seats,
// teams, owner, seat status words (with the ready bits) and a countdown.
void CServerTableBase::ResetGameState()
{
    const uint32_t now = Now();
    m_allRights2 = m_allRights4 = m_allRights4000 = 0;
    m_recentSeatWatch = 0;
    m_baseSilver = 0;
    m_stake = 0;
    m_params = GameParameters{};
    m_firstGameLatch = 0;
    m_gamesPlayed = 0;
    m_firstSeat = 0;
    m_resumeWord = 0;
    m_state = 0;
    m_stateTick = now;
    m_currentSeat = -1;
    m_activityTick = m_turnTick = m_gameStartTick = 0;
    m_turnTimeout = 0;
    m_endCode = 0;
    FreePendingResult();
    m_resetTick = now;
    m_recordFlag = 0;
    ZeroArray(m_turnTimeUsed);
    ZeroArray(m_excused);
    ZeroArray(m_timeoutCounts);
    ZeroArray(m_answers);
    ZeroArray(m_turnStartTicks);
    ZeroArray(m_seatSnapshots);
    ZeroRobotTables();
    SetGuardedWord(0);
}

void CServerTableBase::ResetAll()
{
    ResetRound(1);
}

// ---- users ---------------------------------------------------------------------------------

int CServerTableBase::AddSeatedUser(TableUser* user)
{
    // The caller must have put the seat number into the user's words beforehand. On -1 nothing has
    // changed and the object stays with the caller; on success the user map owns it and the resets
    // delete it.
    if (!user || GetUserCount() >= m_chairCount)
        return -1;
    const int seat = user->words.seat;
    if (!IsValidChair(seat) || m_seatUsers[seat] != nullptr)
        return -1;
    m_seatUsers[seat] = user;
    // A newly seated user starts as not ready, whatever the previous occupant left. The other
    // status bits of the seat are kept.
    m_seatStatus[seat] &= ~kSeatReady;
    m_users.SetAt(user->words.userId, user);
    return GetUserCount();
}

// Returns the seat that was freed, or -1 if the id is unknown. With destroy 0 the object is taken
// out of the table but not deleted, so the caller must hold a pointer to it, and ownership is not
// handed over.
int CServerTableBase::RemoveSeatedUser(uint32_t userId, int destroy)
{
    TableUser** found = m_users.Find(userId);
    if (!found)
        return -1;
    TableUser* user = *found;
    // The seat is read now because the object may be deleted before ClearSeat needs the number.
    const int seat = user ? user->words.seat : -1;
    if (IsValidChair(seat))
        m_seatUsers[seat] = nullptr;
    // The order matters: the user leaves the map first, so that HandOverOwner can tell whether
    // anyone remains and cannot pick the leaver. The deletion comes after, since HandOverOwner
    // still reads the user's fields.
    m_users.RemoveKey(userId);
    HandOverOwner(user, destroy);
    if (destroy != 0)
        delete user;
    ClearSeat(seat);
    return seat;
}

// Deletes the user found under this id and then drops the id from the list of the one chair given.
// An invalid chair skips just the list step.
void CServerTableBase::RemoveLookerOn(uint32_t userId, int chair)
{
    TableUser* user = nullptr;
    if (m_users.Lookup(userId, user)) {
        m_users.RemoveKey(userId);
        // A seat must not keep pointing at an object deleted here.
        for (int i = 0; i < m_chairCount; ++i) {
            if (m_seatUsers[i] == user)
                m_seatUsers[i] = nullptr;
        }
        delete user;
    }
    // The list still holds the deleted object's pointer at this point, but removal goes by key and
    // does not read the object.
    if (IsValidChair(chair))
        m_lookersOn[chair].RemoveKey(userId);
}

void CServerTableBase::RemoveUser(uint32_t userId, int destroy)
{
    if (destroy != 0) {
        TableUser* user = nullptr;
        if (m_users.Lookup(userId, user)) {
            m_users.RemoveKey(userId);
            for (int i = 0; i < m_chairCount; ++i) {
                if (m_seatUsers[i] == user)
                    m_seatUsers[i] = nullptr;
            }
            delete user;
        }
    }
    // Runs whatever destroy is, and over all chairs, so no chair number is needed. With destroy 0
    // this is the sole effect: the user map keeps the object and a seat keeps its pointer.
    for (UserMap& lookers : m_lookersOn)
        lookers.RemoveKey(userId);
}

int CServerTableBase::IsSeatedUser(uint32_t userId)
{
    return FindSeatedUser(userId) != nullptr ? 1 : 0;
}

int CServerTableBase::IsLookerOn(uint32_t userId)
{
    return FindLookerOn(userId) != nullptr ? 1 : 0;
}

int CServerTableBase::IsTableFull()
{
    return GetUserCount() == m_chairCount ? 1 : 0;
}

int CServerTableBase::IsTableEmpty()
{
    return GetUserCount() == 0 ? 1 : 0;
}

int CServerTableBase::IsFullAndEnabled()
{
    // The && binds tighter than the ?:, so both conditions together choose between 1 and 0.
    return IsTableFull() && m_settings.enabled != 0 ? 1 : 0;
}

// The bound is this table's chair count, not the array size: with four chairs seat 4 is refused
// although the arrays have room for it. It also filters out the -1 that the seat searches return.
int CServerTableBase::IsValidChair(int seat)
{
    return seat >= 0 && seat < m_chairCount ? 1 : 0;
}

int CServerTableBase::GetUserCount()
{
    // Counts the entries of the user map, where seated users and lookers-on are kept together.
    return static_cast<int>(m_users.GetCount());
}

// Both kinds of user share one map, so the lookerOn word decides: an id found with that word set
// gives null here and is found by FindLookerOn instead.
TableUser* CServerTableBase::FindSeatedUser(uint32_t userId)
{
    TableUser* user = nullptr;
    if (!m_users.Lookup(userId, user) || !user)
        return nullptr;
    return user->words.lookerOn == 0 ? user : nullptr;
}

TableUser* CServerTableBase::FindLookerOn(uint32_t userId)
{
    TableUser* user = nullptr;
    if (!m_users.Lookup(userId, user) || !user)
        return nullptr;
    return user->words.lookerOn != 0 ? user : nullptr;
}

// Puts the user into two maps: the user map, which owns it, and the chair's list, which just
// refers to it. No seat pointer is set. On false the object is unchanged and stays with the
// caller.
bool CServerTableBase::AddLookerOn(TableUser* user, int chair)
{
    if (!user || !IsValidChair(chair))
        return false;
    user->words.lookerOn = 1;
    m_users.SetAt(user->words.userId, user);
    m_lookersOn[chair].SetAt(user->words.userId, user);
    return true;
}

// ---- start hooks and resume ----------------------------------------------------------------

void CServerTableBase::DealCards()
{
    // The base version deals no cards; it just draws the seat that BeginTurns will use.
    m_firstSeat = ChooseFirstSeat();
}

int CServerTableBase::AfterDealCards()
{
    return 1;
}

void CServerTableBase::OnStartPrepare() {}

void CServerTableBase::OnStartPrepareSeats() {}

// Takes over what the record yields and then clears the deal's state. ResetRound must get 0 here:
// a full reset would wipe the first seat and the resume word just stored and delete the users.
int CServerTableBase::ResumeGame(const void* record, int length)
{
    m_firstSeat = ChooseFirstSeatFrom(record, length);
    OnResume(record, length);
    GetFirstGameLatch(record, length);
    // This is the record's second word, bytes 4 to 7, so a record shorter than 8 bytes gives 0.
    m_resumeWord = GetStateWord1(record, length);
    ResetRound(0);
    return 1;
}

int CServerTableBase::OnResume(const void* /*record*/, int /*length*/)
{
    return 0;
}

// Once set, the latch stays 1 for later games until a full ResetRound or ResetGameState. It needs
// a call while the count is exactly 1: a table that begins with 5 games played keeps 0.
int CServerTableBase::LatchFirstGame()
{
    if (m_gamesPlayed == 1)
        m_firstGameLatch = 1;
    return m_firstGameLatch;
}

int CServerTableBase::GetFirstGameLatch(const void* /*record*/, int /*length*/)
{
    return m_firstGameLatch;
}

int32_t CServerTableBase::GetStateWord0(const void* record, int length)
{
    return ReadWord(record, length, 0);
}

int32_t CServerTableBase::GetStateWord1(const void* record, int length)
{
    return ReadWord(record, length, 1);
}

// ---- seats and teams -----------------------------------------------------------------------

int CServerTableBase::IsIdle()
{
    // Tests the playing bit alone, so a table that is waiting or has bit 12 set is still idle.
    return (m_state & kTableStatePlaying) == 0 ? 1 : 0;
}

// Counts distinct team numbers by marking those already seen. Teams 0, 1, 0, 1 give 2; right after
// ResetTeams a four-chair table gives 4. Seats at -1 do not count.
int CServerTableBase::CountTeams()
{
    bool seen[kTableMaxChairs] = {};
    int n = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        const int t = m_teams[i];
        if (t >= 0 && t < kTableMaxChairs && !seen[t]) {
            seen[t] = true;
            ++n;
        }
    }
    return n;
}

int CServerTableBase::GetTeamSize(int team)
{
    // Without this test, asking for -1 would count the seats that have no team.
    if (team < 0 || team >= kTableMaxChairs)
        return 0;
    return static_cast<int>(std::count(m_teams, m_teams + m_chairCount, team));
}

// Counts seats that have a team other than the given one: for teams 0, 1, 0, -1 and team 0 the
// answer is 1, as the seat without a team is left out.
int CServerTableBase::CountSeatsOutsideTeam(int team)
{
    int n = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        const int t = m_teams[i];
        if (t >= 0 && t < kTableMaxChairs && t != team)
            ++n;
    }
    return n;
}

// Walks backwards around the table and stops on reaching the start, so the start seat itself is
// never the answer. With teams 0, 1, 0, 1, from seat 0 and for team 0, it passes seat 3 and
// returns 2; -1 means no other seat matches.
int CServerTableBase::FindPrevSeatInTeam(int seat, int team)
{
    if (!IsValidChair(seat))
        return -1;
    for (int s = GetPrevSeat(seat); s != seat; s = GetPrevSeat(s)) {
        if (m_teams[s] == team)
            return s;
    }
    return -1;
}

int CServerTableBase::FindPrevSeatOutsideTeam(int seat, int team)
{
    if (!IsValidChair(seat))
        return -1;
    for (int s = GetPrevSeat(seat); s != seat; s = GetPrevSeat(s)) {
        // A seat at -1 counts as outside the team here, unlike in CountSeatsOutsideTeam.
        if (m_teams[s] != team)
            return s;
    }
    return -1;
}

// Makes each chair its own team, numbered as the seat, and marks the slots beyond the chair count
// as having none.
void CServerTableBase::ResetTeams()
{
    for (int i = 0; i < kTableMaxChairs; ++i)
        m_teams[i] = i < m_chairCount ? i : -1;
}

int CServerTableBase::IsSameSeat(int a, int b)
{
    return a == b ? 1 : 0;
}

int CServerTableBase::GetPrevSeat(int seat)
{
    if (!IsValidChair(seat))
        return -1;
    // Adding the count first keeps the dividend from going negative: with four chairs seat 0 gives
    // (4 + 0 - 1) % 4 = 3, where -1 % 4 would be -1 in C++.
    return (m_chairCount + seat - 1) % m_chairCount;
}

int CServerTableBase::GetNextSeat(int seat)
{
    if (!IsValidChair(seat))
        return -1;
    return (seat + 1) % m_chairCount;
}

int CServerTableBase::ChooseFirstSeat()
{
    return RandomBelow(m_chairCount);
}

int CServerTableBase::ChooseFirstSeatFrom(const void* /*record*/, int /*length*/)
{
    return RandomBelow(m_chairCount);
}

int CServerTableBase::RandomBelow(int n)
{
    // The distribution requires its lower bound not to exceed the upper, which n of 0 or less
    // would break. Otherwise the result runs from 0 to n - 1.
    if (n <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(m_generator);
}

// ---- turn clock ----------------------------------------------------------------------------

uint32_t CServerTableBase::Now() const
{
    return m_tickSource ? m_tickSource() : host::GetTickCount();
}

// Charges the time since the turn tick to the current seat. Call it before the seat or the tick is
// overwritten, or the time goes to the wrong seat or is lost. A tick of 0 means no turn is
// running.
void CServerTableBase::AccountTurnTime(uint32_t now)
{
    if (IsValidChair(m_currentSeat) && m_turnTick != 0)
        m_turnTimeUsed[m_currentSeat] += now - m_turnTick;
}

int CServerTableBase::GetCurrentSeat()
{
    return m_currentSeat;
}

// Starts a fresh turn even when the seat is already current, charging the time so far to it. This
// is the difference from SetCurrentSeat, which does nothing in that case.
int CServerTableBase::StartTurn(int seat, int seconds)
{
    const uint32_t now = Now();
    AccountTurnTime(now);
    m_currentSeat = seat;
    m_activityTick = now;
    m_turnTick = now;
    if (IsValidChair(seat))
        m_turnStartTicks[seat] = now;
    // One second is added to the allowance: 15 seconds become 16000 ms, and 0 becomes 1000. The
    // 64-bit step keeps large values from overflowing an int before the conversion.
    m_turnTimeout = static_cast<uint32_t>((static_cast<int64_t>(seconds) + 1) * 1000);
    return m_currentSeat;
}

int CServerTableBase::SetCurrentSeat(int seat)
{
    // The same seat keeps its running clock; restarting the ticks here would lose the time not yet
    // charged.
    if (seat == m_currentSeat)
        return m_currentSeat;
    const uint32_t now = Now();
    AccountTurnTime(now);
    // Moves the turn but leaves the turn timeout and the seat's start tick as they were; StartTurn
    // is the call that sets those.
    m_currentSeat = seat;
    m_activityTick = now;
    m_turnTick = now;
    return m_currentSeat;
}

// Leaves the turn tick alone, so activity during a turn does not shorten the time charged to the
// seat.
uint32_t CServerTableBase::TouchActivity()
{
    m_activityTick = Now();
    return m_activityTick;
}

// The first seat must have been chosen beforehand, by DealCards or ResumeGame. After a ResetRound
// the current seat is -1, so this call starts the clock.
int CServerTableBase::BeginTurns()
{
    SetCurrentSeat(m_firstSeat);
    return GetCurrentSeat();
}

// ---- state ---------------------------------------------------------------------------------

uint32_t CServerTableBase::AddStateBits(uint32_t bits)
{
    m_stateTick = Now();
    m_state |= bits;
    // Playing ends waiting, even if both bits are passed in one call. Removing the playing bit
    // later does not bring the waiting bit back.
    if (bits & kTableStatePlaying)
        m_state &= ~kTableStateWaiting;
    return m_state;
}

uint32_t CServerTableBase::RemoveStateBits(uint32_t bits)
{
    m_stateTick = Now();
    m_state &= ~bits;
    return m_state;
}

// Overwrites the word instead of merging, and does not apply the rule in AddStateBits that playing
// clears waiting.
uint32_t CServerTableBase::SetStateBits(uint32_t bits)
{
    m_stateTick = Now();
    m_state = bits;
    return m_state;
}

uint32_t CServerTableBase::SetPlaying()
{
    return AddStateBits(kTableStatePlaying);
}

// Adding no bits leaves the state as it is and just renews the state tick.
uint32_t CServerTableBase::StampState()
{
    return AddStateBits(0);
}

uint32_t CServerTableBase::SetStateBit12()
{
    return AddStateBits(kTableStateBit12);
}

uint32_t CServerTableBase::ClearStateBit12()
{
    return RemoveStateBits(kTableStateBit12);
}

// ---- countdown -----------------------------------------------------------------------------

int CServerTableBase::IsCountdownEnabled()
{
    // While this answers 0, StartCountdown refuses to start or stop, and IsCountdownRunning
    // reports 0.
    return 0;
}

// A start tick of 0 means stopped. While the table is playing the answer is 0 even though the tick
// is kept.
int CServerTableBase::IsCountdownRunning()
{
    return IsIdle() && IsCountdownEnabled() && m_countdownTick != 0 ? 1 : 0;
}

int CServerTableBase::StartCountdown(int start, int seconds)
{
    if (!IsCountdownEnabled())
        return 0;
    if (start != 0) {
        // A running countdown is not restarted or extended; stop it first with start 0. Lengths
        // below one second are refused.
        if (IsCountdownRunning() || seconds < 1)
            return 0;
        m_countdownSeconds = seconds;
        m_countdownTick = Now();
    } else {
        ResetCountdown();
    }
    return 1;
}

int CServerTableBase::GetCountdownSeconds()
{
    return m_countdownSeconds;
}

// At least one second counts as elapsed. For a countdown of 10, 0.4 s in gives 9 and 3.5 s in
// gives 7; from 10 s on the difference is no longer positive and the answer is 2. So 0 means that
// no countdown is running.
int CServerTableBase::GetCountdownRemaining(uint32_t now)
{
    if (!IsCountdownRunning())
        return 0;
    const uint32_t elapsed = std::max<uint32_t>((now - m_countdownTick) / 1000u, 1u);
    const int64_t left = static_cast<int64_t>(m_countdownSeconds) - elapsed;
    return left > 0 ? static_cast<int>(left) : 2;
}

// Does not ask whether countdowns are enabled, so ResetRound can clear the fields regardless.
int CServerTableBase::ResetCountdown()
{
    m_countdownTick = 0;
    m_countdownSeconds = 0;
    return 0;
}

// ---- snapshots -----------------------------------------------------------------------------

void CServerTableBase::SnapshotSeats(int includeAway)
{
    if (!TestOptionsAny1000())
        return;
    // Clearing first makes empty seats, and away users left out by includeAway 0, read as zero
    // instead of showing an earlier snapshot.
    ZeroArray(m_seatSnapshots);
    for (int i = 0; i < m_chairCount; ++i) {
        const TableUser* user = m_seatUsers[i];
        if (user && (includeAway != 0 || user->words.away == 0))
            m_seatSnapshots[i].words = user->words;
    }
}

void CServerTableBase::SnapshotSeat(int includeAway, int seat)
{
    if (!TestOptionsAny1000() || !IsValidChair(seat))
        return;
    const TableUser* user = m_seatUsers[seat];
    if (user && (includeAway != 0 || user->words.away == 0)) {
        // Refreshes just score and silver; the rest of the seat's snapshot stays as SnapshotSeats
        // took it. If the seat is empty or its user is skipped, the old values remain.
        m_seatSnapshots[seat].words.score = user->words.score;
        m_seatSnapshots[seat].words.silver = user->words.silver;
    }
}

// ---- locks and owner -----------------------------------------------------------------------

int32_t CServerTableBase::GetGuardedWord()
{
    host::CriticalSectionLock hold(m_tableLock);
    // The value is copied before the lock's destructor releases it, so the caller gets a
    // consistent word, though it may be outdated at once.
    return m_guardedWord;
}

void CServerTableBase::SetGuardedWord(int32_t value)
{
    host::CriticalSectionLock hold(m_tableLock);
    m_guardedWord = value;
}

int CServerTableBase::CountActiveUsers()
{
    host::CriticalSectionLock hold(m_tableLock);
    int n = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        TableUser* user = m_seatUsers[i];
        // IsActive runs with the table lock held, so the seat's user is tested within one locked
        // pass over all chairs.
        if (user && user->words.away == 0 && user->IsActive())
            ++n;
    }
    return n;
}

int CServerTableBase::IsSeatActive(int seat)
{
    if (!IsValidChair(seat))
        return 0;
    host::CriticalSectionLock hold(m_tableLock);
    TableUser* user = m_seatUsers[seat];
    return user && user->words.away == 0 && user->IsActive() ? 1 : 0;
}

// Expects the leaver to be out of the user map but not yet deleted. With destroy 0 the owner stays
// as it is.
void CServerTableBase::HandOverOwner(TableUser* user, int destroy)
{
    if (destroy == 0 || !user)
        return;
    if (m_users.IsEmpty()) {
        m_ownerId = 0;
        return;
    }
    const uint32_t leaving = user->words.userId;
    // An owner-capable user can own a group, whose members carry its id in groupOwnerId. If the
    // leaver belongs to someone else's group, nothing needs to change.
    if (user->ownerCapable != 0) {
        if (user->groupOwnerId != leaving)
            return;
        TableUser* newOwner = nullptr;
        for (int i = 0; i < m_chairCount; ++i) {
            TableUser* other = m_seatUsers[i];
            if (!other || other == user || other->words.userId == leaving || other->groupOwnerId != leaving)
                continue;
            // The first remaining member in seat order becomes the owner, and all members, itself
            // included, are pointed at it. If user 7 leaves and users 8 and 9 of its group sit in
            // seats 1 and 3, both get group owner 8 and the table's owner becomes 8.
            if (!newOwner) {
                newOwner = other;
                m_ownerId = other->words.userId;
                m_ownerChanged = 1;
            }
            other->groupOwnerId = newOwner->words.userId;
        }
        return;
    }
    // Without a group, the first user in the map's own order takes over; seats are not considered,
    // so it may be a looker-on.
    if (m_ownerId == leaving) {
        for (const auto& entry : m_users) {
            if (entry.value) {
                m_ownerId = entry.value->words.userId;
                m_ownerChanged = 1;
                break;
            }
        }
    }
}

// ---- driver's setters and accessors --------------------------------------------------------

void CServerTableBase::SetRightsWord(int seat, uint32_t bits)
{
    if (IsValidChair(seat))
        m_rightsWords[seat] = bits;
}

void CServerTableBase::SetOptionWord(int seat, uint32_t bits)
{
    if (IsValidChair(seat))
        m_optionWords[seat] = bits;
}

void CServerTableBase::SetSeatTick(int seat, uint32_t tick)
{
    if (IsValidChair(seat))
        m_seatTicks[seat] = tick;
}

void CServerTableBase::SetExcused(int seat, int32_t value)
{
    if (IsValidChair(seat))
        m_excused[seat] = value;
}

void CServerTableBase::SetAnswer(int seat, int other, int32_t value)
{
    // Both indexes are checked because the answers form a table of seat by seat.
    if (IsValidChair(seat) && IsValidChair(other))
        m_answers[seat][other] = value;
}

void CServerTableBase::SetSeatStatus(int seat, uint32_t bits)
{
    if (IsValidChair(seat))
        m_seatStatus[seat] = bits;
}

bool CServerTableBase::SetPendingResult(const void* data, int size, int32_t value)
{
    // The earlier result is dropped even if the new one is then refused. Since its bytes are
    // released first, data must not point into it.
    FreePendingResult();
    // A full base record is the minimum, because PendingResult hands the bytes out as a
    // GameResultBase.
    if (!data || size < static_cast<int>(sizeof(GameResultBase)))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_pendingResult.assign(bytes, bytes + size);
    m_pendingValue = value;
    return true;
}

// The pointer leads into the table's own copy and holds until the next SetPendingResult,
// FreePendingResult or reset. Null means that no result is pending.
const GameResultBase* CServerTableBase::PendingResult() const
{
    return m_pendingResult.empty() ? nullptr
                                   : reinterpret_cast<const GameResultBase*>(m_pendingResult.data());
}

const RobotAttributes* CServerTableBase::RobotAttributeTable() const
{
    return m_robotAttributes.empty() ? nullptr : m_robotAttributes.data();
}

const RobotName* CServerTableBase::RobotNameTable() const
{
    return m_robotNames.empty() ? nullptr : m_robotNames.data();
}

int CServerTableBase::Team(int seat) const
{
    // The range test is written out in these const accessors because IsValidChair is not a const
    // method. The -1 for a bad seat looks the same as a seat without a team.
    return seat >= 0 && seat < m_chairCount ? m_teams[seat] : -1;
}

uint32_t CServerTableBase::SeatStatus(int seat) const
{
    return seat >= 0 && seat < m_chairCount ? m_seatStatus[seat] : 0;
}

uint32_t CServerTableBase::RightsWord(int seat) const
{
    return seat >= 0 && seat < m_chairCount ? m_rightsWords[seat] : 0;
}

uint32_t CServerTableBase::OptionWord(int seat) const
{
    return seat >= 0 && seat < m_chairCount ? m_optionWords[seat] : 0;
}

TableUser* CServerTableBase::SeatUser(int seat) const
{
    return seat >= 0 && seat < m_chairCount ? m_seatUsers[seat] : nullptr;
}

// Milliseconds of finished turns; the turn now running is added when StartTurn or SetCurrentSeat
// ends it.
uint32_t CServerTableBase::TurnTimeUsed(int seat) const
{
    return seat >= 0 && seat < m_chairCount ? m_turnTimeUsed[seat] : 0;
}
