#pragma once
// CGameDataBase: the interface of the game's per-table data (the game's table-state store
// implements it), reached through the application's GetGameData.

#include <cstdint>

class CGameDataBase {
public:
    CGameDataBase() = default;
    virtual ~CGameDataBase() = default;

    virtual int IsGameInProgress() = 0;
    virtual int GetSnapshotValueA() = 0;
    virtual int IsChairReady(int chair) = 0;
    virtual int GetStateWord() = 0;
    virtual void SetStateWord(int value) = 0;
    virtual int GetGameNumber() = 0;
    virtual int GetBaseSilver() = 0;
    virtual int GetBaseScore() = 0;
    virtual int GetCurrentSeat() = 0;
    virtual int GetFirstSeat() = 0;
    virtual void ResetSnapshot() = 0;
    virtual void SetCurrentSeat(int seat) = 0;
    virtual void SetChairReady(const void* body) = 0;
    // Forgets the own quit requests.
    virtual void ResetQuitRequests()
    {
        quitRequestCount = 0;
        quitRequestTick = 0;
    }

    int32_t quitRequestCount = 0;
    uint32_t quitRequestTick = 0;  // GetTickCount of the last own quit request
};
