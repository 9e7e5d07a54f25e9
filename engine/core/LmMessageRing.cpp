/*
 * Keeps messages in arrival order in a circular array, with one entry left free so that equal
 * indexes mean an empty ring.
 */
#include "engine/core/LmMessageRing.h"

CLmMessageRing::CLmMessageRing()
    : entries_(new LmModuleMessage[kInitialCapacity]()), capacity_(kInitialCapacity)
{
}

void CLmMessageRing::Grow()
{
    // Copied oldest first, so a ring that did wrap keeps its order.
    const uint32_t capacity = capacity_ * 2;
    std::unique_ptr<LmModuleMessage[]> grown(new LmModuleMessage[capacity]());
    for (uint32_t i = 0; i < count_; ++i)
        grown[i] = entries_[(readIndex_ + i) % capacity_];
    entries_ = std::move(grown);
    capacity_ = capacity;
    readIndex_ = 0;
    // The copy filled entries 0 to count_ - 1, so the next free one is count_.
    writeIndex_ = count_;
}

void CLmMessageRing::Push(const LmModuleMessage& message)
{
    // With capacity 16, a push that finds 15 entries grows the ring to 32.
    if (count_ >= capacity_ - 1)
        Grow();
    entries_[writeIndex_] = message;
    writeIndex_ = (writeIndex_ + 1) % capacity_;
    ++count_;
}

bool CLmMessageRing::Pop(LmModuleMessage& out)
{
    if (count_ == 0)
        return false;
    out = entries_[readIndex_];
    readIndex_ = (readIndex_ + 1) % capacity_;
    --count_;
    return true;
}

void CLmMessageRing::Reset()
{
    readIndex_ = 0;
    writeIndex_ = 0;
    count_ = 0;
}
