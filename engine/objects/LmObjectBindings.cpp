// CLmObject: event bindings, dragging, and sending or posting events through the module.

#include "engine/objects/LmObject.h"

#include "engine/objects/LmObjectModule.h"

namespace {

bool IsInputTrigger(int32_t trigger)
{
    return trigger >= kLmEvMouseEnter && trigger <= kLmEvLastInput;
}

}  // namespace

// A record whose trigger, target and event id match a stored one is ignored, children included.
// The other parameters aren't compared, so the values bound first stay.
void CLmObject::BindEventRecord(int32_t trigger, const LmEvent* record)
{
    if (!record)
        return;
    for (const LmBinding& b : bindings_) {
        if (b.trigger == trigger && b.record.targetId == record->targetId &&
            b.record.eventId == record->eventId)
            return;
    }
    LmBinding binding;
    binding.trigger = trigger;
    binding.record = *record;
    bindings_.push_back(binding);
    if (!IsInputTrigger(trigger))
        return;
    const LmEvent copy = *record;  // record may point into a list that the calls below change
    Enable(1);
    Update();
    // Each child stores the same record and passes it on, so bindings further down still name the
    // original target.
    ForChildren(LM_CHILD_BINDINGS,
                [trigger, &copy](CLmObject* c, uint32_t) { c->BindEventRecord(trigger, &copy); });
}

void CLmObject::BindEvent(int32_t trigger, int32_t targetId, int32_t eventId, intptr_t p1, intptr_t p2)
{
    LmEvent record;
    MakeEvent(record, targetId, eventId, p1, p2);
    BindEventRecord(trigger, &record);
}

void CLmObject::BindEventToSelf(int32_t trigger)
{
    BindEvent(trigger, GetId(), trigger, 0, 0);
}

void CLmObject::UnbindEvent(int32_t trigger)
{
    // Survivors slide forward in order: with triggers 4, 7, 4, unbinding 4 moves 7 to slot 0 and
    // the resize keeps one entry.
    size_t kept = 0;
    for (size_t i = 0; i < bindings_.size(); ++i) {
        if (bindings_[i].trigger != trigger)
            bindings_[kept++] = bindings_[i];
    }
    bindings_.resize(kept);
}

// The pointer leads into bindings_, so a later bind or unbind can invalidate it.
LmEvent* CLmObject::FindBinding(int32_t trigger)
{
    for (LmBinding& b : bindings_) {
        if (b.trigger == trigger)
            return &b.record;
    }
    return nullptr;
}

LmEvent* CLmObject::FindNextBinding(int32_t trigger, int* position)
{
    if (!position)
        return nullptr;
    // With matches at 0 and 2, a position of 0 becomes 1, then 3; the next call returns null and
    // leaves it at 3.
    const size_t from = *position < 0 ? 0 : static_cast<size_t>(*position);
    for (size_t i = from; i < bindings_.size(); ++i) {
        if (bindings_[i].trigger == trigger) {
            *position = static_cast<int>(i + 1);
            return &bindings_[i].record;
        }
    }
    return nullptr;
}

void CLmObject::EnableDrag(int enable)
{
    const int32_t self = GetId();
    if (enable) {
        BindEvent(kLmEvLeftDown, self, kLmEvLeftDown, 0, 0);
        BindEvent(kLmEvLeftUp, self, kLmEvLeftUp, 0, 0);
        BindEvent(kLmEvLeftDrag, self, kLmEvDragStep, 0, 0);
    } else {
        // Drops left-drag bindings for every target; the two button bindings stay.
        UnbindEvent(kLmEvLeftDrag);
    }
}

int CLmObject::SendEvent(LmEvent* event)
{
    if (!IsRegistered() || !event || event->targetId == 0 || event->eventId == 0)
        return 0;
    // A direct call: the target's handler has run by the time this returns its answer.
    return objectModule_->OnMessage(kLmMsgDeliverEvent, reinterpret_cast<intptr_t>(event), 0);
}

int CLmObject::PostEvent(LmEvent* event)
{
    if (!IsRegistered() || !event || event->targetId == 0 || event->eventId == 0)
        return 0;
    // The module copies the event before returning, so the caller may pass a local one.
    return objectModule_->OnMessage(kLmMsgQueueEvent, reinterpret_cast<intptr_t>(event), 0);
}
