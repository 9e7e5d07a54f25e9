/*
 * Holds the shared steps by which controls bind triggers, attach parts, notify owners and change
 * the cursor. Triggers come back to the control under the id they were bound with, and the control
 * answers its owner through LmFireControlRecord. The cursor calls share one helper that differs
 * only in event id and system cursor.
 */
#include "engine/objects/LmControl.h"

#include "engine/core/LmIds.h"
#include "engine/objects/LmEngineObject.h"
#include "engine/objects/LmObject.h"
#include "host/Display.h"

void LmBindControlTriggers(CLmObject* content, CLmObject* control, std::initializer_list<int32_t> triggers)
{
    if (!content || !control)
        return;
    for (int32_t trigger : triggers)
        content->BindEvent(trigger, control->GetId(), trigger, 0, 0);
}

void LmAttachControlPart(CLmObject* owner, CLmObject* part, CLmObject* base, double depthOffset,
                         uint32_t mask)
{
    if (!owner || !part)
        return;
    // Without a base the owner's depth is the start: depth 5 and offset 0.01 put the part at 5.01.
    part->SetDepth((base ? base->GetDepth() : owner->GetDepth()) + depthOffset);
    owner->AttachChild(part, mask);
}

int LmFireControlRecord(CLmObject* sender, const LmEvent& record, bool post)
{
    if (!sender || record.eventId == 0)
        return 0;
    LmEvent copy = record;  // the record lives in the sender, which the handler may delete
    return post ? sender->PostEvent(&copy) : sender->SendEvent(&copy);
}

namespace {

void ShowCursor(CLmEngineObject* control, int32_t eventId, int systemCursor)
{
    if (!control)
        return;
    // A scene object of this name takes precedence; the system cursor is then left as it was.
    if (CLmObject* cursor = control->FindObjectByName("object_cursor")) {
        LmEvent e;
        MakeEvent(e, cursor->GetId(), eventId, 0, 0);
        control->SendEvent(&e);
        return;
    }
    control->SetCursor(host::LoadCursor(nullptr, systemCursor));
}

}  // namespace

void LmShowHandCursor(CLmEngineObject* control)
{
    ShowCursor(control, kLmEvHandCursor, host::IDC_HAND);
}
void LmShowArrowCursor(CLmEngineObject* control)
{
    ShowCursor(control, kLmEvArrowCursor, host::IDC_ARROW);
}
