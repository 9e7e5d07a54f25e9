#pragma once
// CCardGameMsgHandler: the card games' notifications, taken before the frame's table. Each
// body is checked once here (its length, its seats, its counts and card ids): a bad one is
// dropped with one log line and reaches neither the store nor the table view. Ids outside the
// card-game table go to the frame's.

#include <cstdint>

#include "frame/core/GameNotifySink.h"

class CCardGameApp;
class CCardTableView;

class CCardGameMsgHandler : public CGameNotifySink {
public:
    CCardGameMsgHandler() = default;
    ~CCardGameMsgHandler() override;

    int DispatchNotification(int32_t id, const uint8_t* body, int length) override;
    // As the frame's, and the game-message id of a 229500 long enough to carry one.
    void RememberNotification(int32_t id, const uint8_t* body, int length) override;
    int GetBodyLayout(int32_t id) override;

    // ---- handlers, in slot order ----------------------------------------------------------------
    virtual void OnPlayerStarted(const uint8_t* body);
    virtual void OnGameMessage(const uint8_t* body);
    virtual void OnPlayerOffline(const uint8_t* body);
    virtual void OnViewCardsAsked(const uint8_t* body);
    virtual void OnLookOnPermission(const uint8_t* body);
    virtual void OnSeatCards(const uint8_t* record);
    virtual void OnPlayerPassed(const uint8_t* body);
    // The 320-byte throw record.
    virtual void OnCardsThrown(const uint8_t* record);
    virtual void OnSeatClock(const uint8_t* body);
    virtual void OnTurnClock(const uint8_t* body);
    virtual void OnBoardsReset();

protected:
    // The table view, the card-game application; null when there is none.
    CCardTableView* GetTableView();
    CCardGameApp* GetCardGameApp();
    // Checks a card-game body and calls its handler; false (one log line) when it was dropped.
    // Ids of other layers answer false without a log line.
    bool HandleCardGameId(int32_t id, const uint8_t* body, int length);
};

// A body's int32 at the offset (the dispatcher checked the length).
int32_t BodyWord(const uint8_t* body, int at);
// Whether the seat is one of the table's four.
bool IsTableSeat(int32_t seat);
