/*
 * Keeps three records for one table and answers accessors from them. Ready bits live in the table
 * information, while state, stakes and seats come from the snapshot's head. A game start
 * overwrites that head and empties the last result; a result then ends the game and carries its
 * round totals back into the head. The class takes no lock.
 */
#include "game/base/TableStateStore.h"

#include <cstring>

namespace {
constexpr int32_t kReadyBit = 2;
constexpr int32_t kGameInProgressBit = 0x1;
constexpr int kChairWords = 8;

bool IsChairWord(int chair)
{
    return chair >= 0 && chair < kChairWords;
}
}  // namespace

CTableStateStore::CTableStateStore()
{
    std::memset(&info_, 0, sizeof(info_));
    std::memset(&result_, 0, sizeof(result_));
    InitTableStatus(snapshot_);
}

CTableStateStore::~CTableStateStore() = default;

int CTableStateStore::IsGameInProgress()
{
    return (snapshot_.head.state & kGameInProgressBit) != 0 ? 1 : 0;
}

int CTableStateStore::GetSnapshotValueA()
{
    return snapshot_.head.allRights4000;
}

// Only the ready bit is tested: a status of 3 is ready, 1 is not.
int CTableStateStore::IsChairReady(int chair)
{
    if (!IsChairWord(chair))
        return 0;
    return (info_.base.seatStatus[chair] & kReadyBit) != 0 ? 1 : 0;
}

int CTableStateStore::GetStateWord()
{
    return snapshot_.head.state;
}

void CTableStateStore::SetStateWord(int value)
{
    snapshot_.head.state = value;
}

int CTableStateStore::GetGameNumber()
{
    return snapshot_.head.gamesPlayed;
}

int CTableStateStore::GetBaseSilver()
{
    return snapshot_.head.stake;
}

int CTableStateStore::GetBaseScore()
{
    return snapshot_.head.baseSilver;
}

int CTableStateStore::GetCurrentSeat()
{
    return snapshot_.head.currentSeat;
}

int CTableStateStore::GetFirstSeat()
{
    return snapshot_.head.firstSeat;
}

// Ready bits and the last result are in other records and survive this.
void CTableStateStore::ResetSnapshot()
{
    InitTableStatus(snapshot_);
}

void CTableStateStore::SetCurrentSeat(int seat)
{
    snapshot_.head.currentSeat = seat;
}

void CTableStateStore::SetChairReady(const void* body)
{
    if (!body)
        return;
    int32_t chair = 0;
    // The chair occupies bytes 12 to 15, so a non-null body needs at least 16 bytes; no length is
    // passed to check it.
    std::memcpy(&chair, static_cast<const uint8_t*>(body) + 12, 4);
    if (IsChairWord(chair))
        info_.base.seatStatus[chair] |= kReadyBit;
}

void CTableStateStore::ResetQuitRequests()
{
    for (int chair = 0; chair < kChairWords; ++chair)
        ClearChairReady(chair);
}

GameResult* CTableStateStore::GetGameResult()
{
    return &result_;
}

// Hands out the live record: what a caller writes there changes the accessors' answers.
TableSnapshot* CTableStateStore::GetSnapshot()
{
    return &snapshot_;
}

TableSnapshot* CTableStateStore::GetSnapshotAgain()
{
    return &snapshot_;
}

int CTableStateStore::GetSnapshotValueC()
{
    return snapshot_.head.word68;
}

int CTableStateStore::GetSnapshotValueD()
{
    return snapshot_.head.word72;
}

int CTableStateStore::GetLevelValue()
{
    return 1;
}

int CTableStateStore::GetClockSeconds()
{
    return snapshot_.head.throwSeconds;
}

void CTableStateStore::ClearChairReady(int chair)
{
    // Other status bits are kept, so 3 becomes 1.
    if (IsChairWord(chair))
        info_.base.seatStatus[chair] &= ~kReadyBit;
}

// A null start still clears the ready bits and the last result, and leaves the snapshot alone.
void CTableStateStore::SetStartInfo(const StartInfo* info)
{
    ResetQuitRequests();
    if (info)
        std::memcpy(&snapshot_.head, info, sizeof(StartInfo));
    std::memset(&result_, 0, sizeof(result_));
}

void CTableStateStore::SetGameResult(const GameResult* result)
{
    // Comes before the null test, so even a missing result ends the game for IsGameInProgress.
    snapshot_.head.state = 0;
    if (!result)
        return;
    std::memcpy(&result_, result, sizeof(result_));
    // The head's round totals follow the result, so snapshot readers see them without waiting for
    // another snapshot.
    snapshot_.head.roundBlockCount = result_.roundBlockCount;
    std::memcpy(snapshot_.head.roundBlock, result_.roundBlock, sizeof(snapshot_.head.roundBlock));
}
