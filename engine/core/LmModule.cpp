/*
 * Keeps a module's run clock, reference count and queue of posted messages, and forwards calls to
 * the core it is attached to. FetchMessages fills the ring from the core's shared list;
 * DrainMessages later empties it into OnMessage. Without a core the forwarding calls do nothing
 * and answer null or 0.
 */
#include "engine/core/LmModule.h"

#include "engine/core/GameCore.h"

int CLmModule::Update(uint32_t now)
{
    if (!IsEnabled())
        return 0;
    // The unsigned difference stays right when the clock wraps. With interval 10 and a last run at
    // 100, 110 does nothing and 111 runs.
    if (now - lastRunTime_ > interval_) {
        lastRunTime_ = now;
        Run();
    }
    return 1;
}

void CLmModule::SetProtected(bool on)
{
    if (on)
        flags_ |= kLmModuleProtected;
    else
        flags_ &= ~kLmModuleProtected;
}

void CLmModule::AttachCore(GameCore* core)
{
    core_ = core;
    ++refCount_;
}

int CLmModule::Release()
{
    return --refCount_;
}

int CLmModule::FetchMessages(LmPostedList& posted)
{
    const int32_t id = GetID();
    // Tested before this fetch adds anything, so one large fetch may pass the limit and is only
    // caught by the next.
    if (ring_.GetSize() > static_cast<uint32_t>(GetQueueLimit())) {
        SendModuleMessage(kLmErrorSinkId, kLmNoticeQueueLimit, id, 0);
        ring_.Reset();
    }
    // Moves ours into the ring and closes the gaps in one pass; nothing is allocated.
    size_t kept = 0;
    int moved = 0;
    for (size_t i = 0; i < posted.size(); ++i) {
        if (posted[i].targetId == id) {
            ring_.Push(posted[i]);
            ++moved;
        } else {
            // For targets 7, 5, 7 and id 5, the last entry moves to index 1 and the list shrinks
            // to 2.
            if (kept != i)
                posted[kept] = posted[i];
            ++kept;
        }
    }
    posted.resize(kept);
    return moved;
}

void CLmModule::DrainMessages()
{
    LmModuleMessage message;
    while (ring_.Pop(message))
        OnMessage(message.messageId, message.p1, message.p2);
    ring_.Reset();
}

CLmModule* CLmModule::GetModule(int32_t id) const
{
    return core_ ? core_->GetModule(id) : nullptr;
}

int CLmModule::SendModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2) const
{
    return core_ ? core_->SendModuleMessage(id, message, p1, p2) : 0;
}

void CLmModule::PostModuleMessage(int32_t id, int32_t message, intptr_t p1, intptr_t p2) const
{
    if (core_)
        core_->PostModuleMessage(id, message, p1, p2);
}

void CLmModule::PostErrorNotice(int32_t notice, const char* text) const
{
    if (core_)
        core_->PostErrorNotice(notice, text);
}
