#pragma once
// CCardGameChannel: the card games' requests on the frame's connection: throw, pass, game
// messages between the table views, look-on requests and the report of a failed notification.
// Card-game ids (above 220000) wait 5 s; a measured one (reply wanted) that fails logs one line
// and fails, an unmeasured one always succeeds, so fire-and-forget callers never see a fault.

#include <cstdint>
#include <memory>
#include <string>

#include "frame/core/GameConnection.h"

class CCardGameChannel : public CGameConnection {
public:
    CCardGameChannel() = default;
    ~CCardGameChannel() override;

    bool SendRequest(std::string& text, int32_t requestId, int& length, const void* body, int& resultCode,
                     uint8_t*& reply, int wantReply) override;
    int GetRequestTimeout(int32_t requestId) override;
    // The frame's report, with the game-message ids of the failed and the last notification;
    // not measured, so always true.
    bool ReportFailedNotification(int32_t notificationId, const void* body, int length) override;

    // 229550: the own head; always true.
    virtual bool AskToViewCards();
    // 221080 from a 320-byte throw record: the head, the seat before the own chair and the
    // first count ids. 10100 with nothing sent unless 1 <= count <= 64; else the reply code.
    virtual int ThrowCards(std::string& text, const void* throwRecord);
    // 223000 with the table view's 56-byte body; the reply code, or 10100.
    virtual int Pass(std::string& text, const void* body56);
    // 221070; 1 when the reply code is 10.
    virtual int SendTableValues(int value1, int value2);

    // 229510: a game message of length bytes. Measured: the reply code, or 10100; unmeasured:
    // 10 once handed on (nothing is waited for), 10100 for a bad length.
    int SendGameMessageRequest(int32_t messageId, int length, const void* data, int measure);
    // 229510 with the reply waited for: its body (length in *length), or null with *code 10100
    // and *length 0.
    std::unique_ptr<uint8_t[]> SendGameMessageRequestWithReply(int32_t messageId, int* code, int* length,
                                                               const void* data);
};
