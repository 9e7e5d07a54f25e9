#pragma once
// LmEvent: the engine's event record. Every notification between engine objects travels as one:
// from the input module to an object, from a control to its owner, from the frame to a panel.
// Events are plain values, copied whole into bindings, actions, queues and posted messages; who
// owns a block that p1 points to is part of each event's definition.
//
// The record never leaves the process, so its pointer-sized words are intptr_t here (16 bytes
// on the 32-bit platform, more on this one).

#include <cstdint>

struct LmEvent {
    int32_t targetId = 0;  // the object module's id of the receiver; 0 means none
    int32_t eventId = 0;   // engine events 1984xxxx, control and frame notifications 8000xxxx
    intptr_t p1 = 0;       // a number, a pointer or 0, as the event defines
    intptr_t p2 = 0;
};

// Fills the four fields of out and returns it: the one constructor of events in the system.
// An event with target 0 or event id 0 is never sent or posted (the object module refuses it),
// but one handed straight to an object's OnEvent is handled by that object.
inline LmEvent& MakeEvent(LmEvent& out, int32_t targetId, int32_t eventId, intptr_t p1, intptr_t p2)
{
    out.targetId = targetId;
    out.eventId = eventId;
    out.p1 = p1;
    out.p2 = p2;
    return out;
}

inline bool operator==(const LmEvent& a, const LmEvent& b)
{
    return a.targetId == b.targetId && a.eventId == b.eventId && a.p1 == b.p1 && a.p2 == b.p2;
}
inline bool operator!=(const LmEvent& a, const LmEvent& b)
{
    return !(a == b);
}
