#pragma once
// CTableView: the game's table view. Here only the operations the game's notification handler
// calls, empty; the game's table fills them.

#include <cstdint>

#include "game/base/CardTableView.h"

class CTableView : public CCardTableView {
public:
    CTableView() = default;
    ~CTableView() override = default;

    virtual void OnChatPhrase(const uint8_t* /*chat*/) {}
    virtual void OnQuickPhrase(const uint8_t* /*record*/) {}
    virtual void OnSignInClaimed(const uint8_t* /*record*/) {}
    virtual void ShowSignInState(const uint8_t* /*record*/) {}
    virtual void SetExchangeActivity(const uint8_t* /*record*/) {}
    virtual void ShowTicketAward(const uint8_t* /*record*/) {}
};
