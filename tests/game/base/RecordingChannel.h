#pragma once
// The card game's request channel for tests: every request is kept with its body and its
// want-reply flag and answered with one code (10 = done), nothing goes on the wire.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/base/CardGameChannel.h"
#include "game/base/CardGameIds.h"
#include "tests/game/base/GameBaseTestSupport.h"

namespace cardtest {

struct SentRequest {
    int32_t id;
    std::vector<uint8_t> body;
    int wantReply = 0;
};

class RecordingChannel : public CCardGameChannel {
public:
    bool SendRequest(std::string&, int32_t requestId, int& length, const void* body, int& resultCode,
                     uint8_t*& reply, int wantReply) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        sent.push_back({requestId,
                        b && length > 0 ? std::vector<uint8_t>(b, b + length) : std::vector<uint8_t>{},
                        wantReply});
        resultCode = answer;
        reply = nullptr;
        length = 0;
        return answer == kCardGameReplyDone;
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> out;
        for (const SentRequest& s : sent)
            out.push_back(s.id);
        return out;
    }
    int Count(int32_t id) const
    {
        int n = 0;
        for (const SentRequest& s : sent)
            n += s.id == id;
        return n;
    }
    // The int32 at byte offset `at` of request `index`'s body.
    int32_t Word(size_t index, size_t at) const { return gametest::Word(sent.at(index).body, at); }
    // The game messages (229510) sent, by their message id (the body's word at 8).
    std::vector<int32_t> GameMessages() const
    {
        std::vector<int32_t> out;
        for (const SentRequest& s : sent)
            if (s.id == kReqGameMessage && s.body.size() >= 12)
                out.push_back(gametest::Word(s.body, 8));
        return out;
    }
    int CountGameMessages(int32_t message) const
    {
        int n = 0;
        for (int32_t m : GameMessages())
            n += m == message;
        return n;
    }
    std::vector<SentRequest> sent;
    int answer = kCardGameReplyDone;
};

}  // namespace cardtest
