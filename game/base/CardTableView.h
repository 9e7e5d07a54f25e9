#pragma once
// CCardTableView: the table area of the card games ("MainGame"). Here only the operations the
// notification dispatchers call, empty; the table view's own work fills them. Bodies are the
// dispatcher's checked copies, at least as long as their layouts.

#include <cstdint>

#include "frame/panels/MainGame.h"

class CCardTableView : public CMainGame {
public:
    CCardTableView() = default;
    ~CCardTableView() override = default;

    // ---- notifications, in slot order ---------------------------------------------------------
    virtual void OnPlayerStarted(int /*chair*/) {}
    virtual void OnRoundStart(const uint8_t* /*startInfo*/) {}
    virtual void OnPlayerOffline(int /*userId*/) {}
    virtual void OnLookOnPermission(const uint8_t* /*record*/) {}
    virtual void OnViewCardsRequest(const uint8_t* /*body*/) {}
    virtual void OnGameMessage(const uint8_t* /*envelope*/) {}
    // The 320-byte throw record: ids the body did not cover are -1.
    virtual void OnCardsThrown(const uint8_t* /*record*/) {}
    virtual void OnPlayerPassed(const uint8_t* /*record*/) {}
    virtual void OnShowSeatCards(const uint8_t* /*record*/) {}
    virtual void OnSeatClockNotice(const uint8_t* /*body*/) {}
    virtual void OnTurnClockNotice(const uint8_t* /*body*/) {}
    virtual void ResetRound() {}
    virtual void ResetBoards() {}
    virtual void ShowGameResult(const uint8_t* /*result*/) {}
    virtual void OnPlayersChanged() {}
    virtual void RecordNotification(int32_t /*id*/, const uint8_t* /*body*/, int /*length*/) {}
};
