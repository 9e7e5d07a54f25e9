#pragma once
// The card game's request channel for tests: every request is kept with its body and answered
// with one code, nothing goes on the wire.

#include <cstdint>
#include <string>
#include <vector>

#include "game/base/CardGameChannel.h"

namespace cardtest {

struct SentRequest {
    int32_t id;
    std::vector<uint8_t> body;
};

class RecordingChannel : public CCardGameChannel {
public:
    bool SendRequest(std::string&, int32_t requestId, int& length, const void* body, int& resultCode,
                     uint8_t*& reply, int) override
    {
        const auto* b = static_cast<const uint8_t*>(body);
        sent.push_back({requestId, b ? std::vector<uint8_t>(b, b + length) : std::vector<uint8_t>{}});
        resultCode = answer;
        reply = nullptr;
        length = 0;
        return answer == 10;
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> out;
        for (const SentRequest& s : sent)
            out.push_back(s.id);
        return out;
    }
    std::vector<SentRequest> sent;
    int answer = 10;
};

}  // namespace cardtest
