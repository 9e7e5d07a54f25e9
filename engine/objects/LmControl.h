#pragma once
// The conventions every standard control follows, in one place:
//   - the content (a picture or a canvas) is attached with kLmControlContentMask, parts that
//     keep their own size with kLmControlPartMask, each part just above what it belongs to;
//   - pointer triggers are bound on the content to the control itself under the same ids;
//   - the control reads the input state that p2 of a pointer event carries, and does nothing
//     where it needs one and the event came from code without it;
//   - notifications are records the owner hands over, kept by value, fired only when their
//     event id is not 0, and fired last: a handler may delete the control, so nothing of it is
//     touched after the record went out;
//   - the hand and arrow cursors go through "object_cursor" when the scene has one.

#include <cstdint>
#include <initializer_list>

#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmInputModule.h"

class CLmEngineObject;
class CLmObject;

constexpr uint32_t kLmControlContentMask = 0x1BC0EB;  // owned, follows all but visibility memory
constexpr uint32_t kLmControlPartMask = 0x1BC0AB;     // the same without scale

// Binds each trigger on content to control with the same event id.
void LmBindControlTriggers(CLmObject* content, CLmObject* control, std::initializer_list<int32_t> triggers);

// Places part at base's depth + depthOffset and attaches it to owner with mask.
void LmAttachControlPart(CLmObject* owner, CLmObject* part, CLmObject* base, double depthOffset,
                         uint32_t mask);

// The input state of a pointer event, or null when the event carries none.
inline const LmInputState* LmEventInput(const LmEvent* event)
{
    return event ? reinterpret_cast<const LmInputState*>(event->p2) : nullptr;
}

// Sends (or with post, posts) a copy of record from sender; 0 and nothing for event id 0.
// The sender may be gone when this returns.
int LmFireControlRecord(CLmObject* sender, const LmEvent& record, bool post = false);

// Copies a record handed over by an owner; a null one leaves a zero record.
inline void LmCopyControlRecord(LmEvent* out, const LmEvent* record)
{
    *out = record ? *record : LmEvent{};
}

// The pointer events of a clickable control: enter, leave and press go to OnHover, OnLeave and
// OnPress; a click to OnClick when the pointer of its input state hits the control and the
// control is enabled. True when the event was one of these (the control answers 0 for them).
template <class Control>
bool LmHandlePointerEvent(Control* control, const LmEvent* event)
{
    const LmInputState* input = LmEventInput(event);
    switch (event->eventId) {
    case kLmEvMouseEnter:
        control->OnHover();
        return true;
    case kLmEvMouseLeave:
        control->OnLeave();
        return true;
    case kLmEvLeftDown:
        control->OnPress();
        return true;
    case kLmEvClick:
        if (input && control->HitTest(input->x, input->y) && control->IsEnabled())
            control->OnClick();
        return true;
    default:
        return false;
    }
}

// The hand and arrow cursors: an event to "object_cursor" when it exists, else the system one.
void LmShowHandCursor(CLmEngineObject* control);
void LmShowArrowCursor(CLmEngineObject* control);
