#pragma once
// CTableStateStore: the game's per-table data as the server last described it: the table
// information of the enter reply, the table snapshot, the start information of the current
// game (the snapshot's head) and the result of the last game. It copies records in and answers
// accessors; the records are the rules layer's.
//
// The client's names for the rules' fields it reads:
//   snapshot head.gamesPlayed (+32)  the number of the game within the round
//   snapshot head.stake (+36)        base silver
//   snapshot head.baseSilver (+40)   base score
//   snapshot head.newRound (+84)     a turned card exists
//   snapshot trickIds (+6076)        the finishing order
//   result seatWord5 (+1108)         bombs thrown per seat
//   result base.stakeValue (+416)    the next base silver
//   result reserved1860 (+1860)      the per-seat marks shown as the sign-in mark

#include <cstdint>

#include "frame/core/GameDataBase.h"
#include "rules/GameTableRecords.h"

class CTableStateStore : public CGameDataBase {
public:
    CTableStateStore();
    ~CTableStateStore() override;

    // ---- the interface ------------------------------------------------------------------------
    int IsGameInProgress() override;
    int GetSnapshotValueA() override;
    // Chairs outside 0..7 are never ready.
    int IsChairReady(int chair) override;
    int GetStateWord() override;
    void SetStateWord(int value) override;
    int GetGameNumber() override;
    int GetBaseSilver() override;
    int GetBaseScore() override;
    int GetCurrentSeat() override;
    int GetFirstSeat() override;
    void ResetSnapshot() override;
    void SetCurrentSeat(int seat) override;
    // The body of 201160: the chair at +12 (chairs outside 0..7 change nothing).
    void SetChairReady(const void* body) override;
    // Clears every chair's ready bit; the quit request count and tick stay.
    void ResetQuitRequests() override;

    // ---- the store's own ----------------------------------------------------------------------
    virtual GameResult* GetGameResult();
    virtual TableSnapshot* GetSnapshot();
    virtual TableSnapshot* GetSnapshotAgain();
    virtual int GetSnapshotValueC();
    virtual int GetSnapshotValueD();
    virtual int GetLevelValue();
    virtual int GetClockSeconds();
    virtual void ClearChairReady(int chair);
    // Clears the ready bits, copies the 544 bytes over the snapshot's head, zeroes the result.
    virtual void SetStartInfo(const StartInfo* info);
    // State word 0, the result stored, its games count and team points into the snapshot.
    virtual void SetGameResult(const GameResult* result);

    TableInfo* GetTableInfo() { return &info_; }

private:
    TableInfo info_;
    TableSnapshot snapshot_;
    GameResult result_;
};
