#pragma once
// CLmEventQueue: holds events back while its owner is busy with an earlier one and hands them
// over one at a time. Idle, an Enqueue delivers at once and makes the queue busy; while busy,
// events wait; each FireNext takes the oldest waiting event off the queue and posts it (it
// arrives on the object module's next run), so a receiver that calls FireNext from its handler
// gets the next event, not the same one again. FireNext on an empty queue makes it idle.
//
// Data ownership: the queue copies the caller's bytes into a block from LmAllocEventBlock; the
// copy travels as p1 with its length as p2 and the receiver frees it (LmFreeEventBlock). Copies
// that are never handed over (a target that does not exist, a queue that is destroyed) are freed
// here.
//
// UI thread only; no lock.

#include <cstdint>
#include <deque>

#include "engine/objects/LmWidget.h"

struct LmQueuedEvent {
    int32_t targetId;
    int32_t eventId;
    void* data;      // the queue's copy, or null
    int32_t length;  // bytes, 0 without data
};

class CLmEventQueue : public CLmWidget {
public:
    CLmEventQueue() = default;
    ~CLmEventQueue() override;

    // Delivers at once when idle (answers the busy flag after the delivery) or queues (1).
    virtual int Enqueue(int32_t targetId, int32_t eventId, const void* data, int32_t length);
    // Posts the oldest waiting event (1), or makes the queue idle (0).
    virtual int FireNext();
    virtual void SetBusy() { busy_ = 1; }

    int IsBusy() const { return busy_; }
    size_t WaitingCount() const { return queue_.size(); }

private:
    // Whether an event to the target can be handed over now (else its copy is freed).
    bool CanDeliver(const LmQueuedEvent& record);

    std::deque<LmQueuedEvent> queue_;
    int32_t busy_ = 0;
};
