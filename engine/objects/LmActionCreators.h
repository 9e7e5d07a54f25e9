#pragma once
// The fourteen action creators and the group and stop operations of the engine-object API, as
// functions of a core: CLmEngineObject's operations of the same names forward to them with
// GetCore(). Each creator takes an action from the object module, fills it and posts message
// kLmMsgAddAction with its handle, so that actions, groups and stops reach the module on its
// next run in the order of the calls. A creator answers the action's 64-bit handle, or 0 when it creates
// nothing (no object module or pool, a null or unregistered target, or a check below).
//
// Refused because they could never end: RotateTo with a whole step of 0; MoveTo with whole
// speed and whole acceleration both 0 while away from its goal; PulseAlpha with a step of 0;
// ResizeTo with a step of 0 in a dimension that must change; FlipTo with a step of 0 or less;
// PlayFrames with a mode outside 0 to 4. Endless by design and kept: PulseAlpha with negative
// cycles, RepeatEvent with a count of 0 or less, PlayFrames mode 0 with count -1.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAction.h"

class GameCore;
class CLmObject;
class CLmAnimation;

// An alpha pulse between lower and upper; cycles < 0 never ends.
uint64_t CreatePulseAlpha(GameCore* core, CLmObject* target, double step, int cycles, uint32_t interval,
                          double upper, double lower, const LmEvent* done);
uint64_t CreateRotateTo(GameCore* core, CLmObject* target, double step, double angle, uint32_t interval,
                        const LmEvent* done);
// Refused when step is 0 or leads away from alpha; alpha is taken within 0 .. 1.
uint64_t CreateFadeTo(GameCore* core, CLmObject* target, double step, double alpha, uint32_t interval,
                      const LmEvent* done);
uint64_t CreateShowLater(GameCore* core, CLmObject* target, int show, const LmEvent* done);
uint64_t CreateMoveTo(GameCore* core, CLmObject* target, int x, int y, double speed, double acceleration,
                      double maxSpeed, const LmEvent* done);
uint64_t CreateDelayEvent(GameCore* core, uint32_t ms, const LmEvent* done);
uint64_t CreateWaitEvent(GameCore* core, uint32_t ms, const LmEvent* done);
// Delivers record to its target every interval ms, count times (count <= 0: until stopped).
uint64_t CreateRepeatEvent(GameCore* core, uint32_t interval, int count, const LmEvent* record);
uint64_t CreatePlayFrames(GameCore* core, CLmAnimation* animation, int mode, int count, int first,
                          uint32_t interval, const LmEvent* done);
// The name must be shorter than 32 bytes; record is the sound's completion event.
uint64_t CreatePlaySoundLater(GameCore* core, const char* name, int repeat, const LmEvent* record);
uint64_t CreateDeleteLater(GameCore* core, CLmObject* target, const LmEvent* done);
uint64_t CreateResizeTo(GameCore* core, CLmObject* target, int width, int height, int toWidth, int toHeight,
                        int stepWidth, int stepHeight, const LmEvent* done);
uint64_t CreateFlipTo(GameCore* core, CLmAnimation* animation, int step, int endAngle,
                      const LmFrameInfo* otherFace, uint32_t interval, const LmEvent* done);
// Calls function with a copy of length bytes of data (at most kLmCallLaterDataMax; more is
// refused).
uint64_t CreateCallLater(GameCore* core, LmCallLaterFn function, const void* data, uint32_t length);

// ---- groups and stops (posted) ----------------------------------------------------------------
// BeginGroup and NextGroup answer the new group's handle (0 without a module); keep the handle,
// not a pointer: StopGroupTree looks it up, and a finished first step hands its handle on to the
// rest of its sequence.
uint64_t PostBeginGroup(GameCore* core);
uint64_t PostNextGroup(GameCore* core);
void PostEndGroup(GameCore* core);
void PostStopGroupTree(GameCore* core, uint64_t group);
void PostStopObjectActions(GameCore* core, int32_t objectId);
// The whole 64-bit handle travels.
void PostStopAction(GameCore* core, uint64_t handle);
