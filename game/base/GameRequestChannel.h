#pragma once
// CGameRequestChannel: the game's connection; it adds the exchange-ticket request.

#include "game/base/CardGameChannel.h"

class CGameRequestChannel : public CCardGameChannel {
public:
    CGameRequestChannel() = default;
    ~CGameRequestChannel() override;

    // 400003: the own head and nickname (31 bytes at most, cut on a whole character); not
    // measured, so it succeeds also when it could not be sent.
    virtual bool RequestExchangeTickets();
};
