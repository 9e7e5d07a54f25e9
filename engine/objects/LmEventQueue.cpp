#include "engine/objects/LmEventQueue.h"

#include <cstring>

CLmEventQueue::~CLmEventQueue()
{
    for (LmQueuedEvent& r : queue_)
        LmFreeEventBlock(r.data);
    queue_.clear();
}

bool CLmEventQueue::CanDeliver(const LmQueuedEvent& record)
{
    return IsRegistered() && record.targetId != 0 && record.eventId != 0 &&
           FindObjectById(record.targetId) != nullptr;
}

int CLmEventQueue::Enqueue(int32_t targetId, int32_t eventId, const void* data, int32_t length)
{
    LmQueuedEvent r{targetId, eventId, nullptr, 0};
    if (length > 0 && data != nullptr) {
        r.data = LmAllocEventBlock(static_cast<size_t>(length));
        if (r.data == nullptr)
            return busy_;
        std::memcpy(r.data, data, static_cast<size_t>(length));
        r.length = length;
    }
    if (busy_ == 0) {
        busy_ = 1;
        if (CanDeliver(r)) {
            LmEvent e;
            MakeEvent(e, r.targetId, r.eventId, reinterpret_cast<intptr_t>(r.data), r.length);
            SendEvent(&e);
        } else {
            LmFreeEventBlock(r.data);  // nobody will receive it: the record is consumed here
        }
        return busy_;  // the receiver may have called FireNext meanwhile
    }
    queue_.push_back(r);
    return 1;
}

int CLmEventQueue::FireNext()
{
    busy_ = 0;
    if (queue_.empty())
        return 0;
    busy_ = 1;
    // Off the queue before it is handed over: a FireNext made by the receiver sees the next one.
    LmQueuedEvent r = queue_.front();
    queue_.pop_front();
    LmEvent e;
    MakeEvent(e, r.targetId, r.eventId, reinterpret_cast<intptr_t>(r.data), r.length);
    if (!CanDeliver(r) || PostEvent(&e) == 0)
        LmFreeEventBlock(r.data);
    return 1;
}
