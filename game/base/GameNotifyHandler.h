#pragma once
// CGameNotifyHandler: the game's dispatcher of server notifications. It takes the game's ids
// (game start, result, snapshot, exchange tickets, quick phrases, sign-in) and the card-game
// ids it shares with the layer below before them; every other id goes on down. The game's
// bodies are checked here as the card-game ones are below.

#include <cstdint>

#include "game/base/CardGameMsgHandler.h"

class CCardTableView;
class CTableStateStore;

class CGameNotifyHandler : public CCardGameMsgHandler {
public:
    CGameNotifyHandler() = default;
    ~CGameNotifyHandler() override;

    int DispatchNotification(int32_t id, const uint8_t* body, int length) override;
    int GetBodyLayout(int32_t id) override;

    // 211000: the frame's handler, then the window to the front and the table notice.
    void OnGameEndedByLeave(const uint8_t* body) override;
    // 211200: the table view's phrase bubble, then the side bar's chat line.
    void OnTableChat(const uint8_t* body) override;
    // The tail of 211028 (a game under way): as a game start, when it holds a whole start
    // information.
    void OnTablePlayersTail(const uint8_t* body) override;

    virtual void OnRoundStart(const uint8_t* body);
    virtual void OnExchangeTickets(const uint8_t* body);
    virtual void OnExchangeAward(const uint8_t* body);
    virtual void OnGameResult(const uint8_t* body);
    virtual void OnTableSnapshot(const uint8_t* body);

protected:
    CCardTableView* GetGameTableView();
    CTableStateStore* GetStore();

private:
    // The notification being dispatched, for the tail's length.
    const uint8_t* dispatching_ = nullptr;
    int dispatchingLength_ = 0;
};
