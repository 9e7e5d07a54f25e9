#pragma once
// CLmMessageRing: a module's queue of posted messages. Filled by FetchMessages and emptied whole
// by DrainMessages or the queue-limit reset, so in practice it never wraps; it grows by doubling
// (keeping the oldest first) and is reset, not freed, between ticks.

#include <cstdint>
#include <memory>

#include "engine/core/LmModuleMessage.h"

class CLmMessageRing {
public:
    static constexpr uint32_t kInitialCapacity = 16;

    CLmMessageRing();
    CLmMessageRing(const CLmMessageRing&) = delete;
    CLmMessageRing& operator=(const CLmMessageRing&) = delete;

    // Grows first when the ring would be left with no free entry.
    void Push(const LmModuleMessage& message);
    // The oldest message; false when the ring is empty.
    bool Pop(LmModuleMessage& out);
    // Empties the ring (the capacity stays).
    void Reset();

    uint32_t GetSize() const { return count_; }
    uint32_t GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }

private:
    void Grow();

    std::unique_ptr<LmModuleMessage[]> entries_;
    uint32_t readIndex_ = 0;
    uint32_t writeIndex_ = 0;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};
