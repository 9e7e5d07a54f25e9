#pragma once
// LmAction and LmActionGroup: the timed jobs of the object module and the steps that sequence
// them. An action is a callback that the module runs on its runs until it answers non-zero;
// a group is one step of a sequence: its actions and child groups run side by side, and the
// next step starts when every one of them has ended.
//
// References from outside always go through 64-bit handles (the serials) and object ids, looked
// up when used: a target is held by id, so an action never touches a deleted object; a group is
// found by its handle in the module's live table.
//
// Both records come zero-filled from the object module's block pools; they are plain data.

#include <cstdint>
#include <type_traits>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"

class CLmObject;
class CLmObjectModule;

// The shortest interval of the tween actions (the engine-object API's GetMinActionInterval).
constexpr uint32_t kLmMinActionInterval = 30;
// CallLater keeps at most this many bytes of data.
constexpr uint32_t kLmCallLaterDataMax = 60;
constexpr uint32_t kLmSoundNameMax = 32;  // including the terminator

// ---- parameters, typed per kind ------------------------------------------------------------
struct LmPulseAlphaParams {
    double step, upper, lower;
    int32_t cycles;
};
struct LmRotateToParams {
    double step, angle;
};
struct LmFadeToParams {
    double step, alpha;
};
struct LmShowLaterParams {
    int32_t show;
};
struct LmMoveToParams {
    double speed, acceleration, maxSpeed, x, y;
};
struct LmDelayEventParams {
    uint32_t ms;
};
struct LmWaitEventParams {
    uint32_t created, ms;
};
struct LmRepeatEventParams {
    uint32_t interval;
    int32_t count;
    uint32_t delivered;
    LmEvent record;
};
struct LmPlayFramesParams {
    int32_t first, mode, count;
    uint32_t limit;  // ms for modes 0 to 2
    int32_t steps;   // frames left for mode 4
};
struct LmPlaySoundLaterParams {
    char name[kLmSoundNameMax];
    int32_t repeat;
    LmEvent record;
};
struct LmResizeToParams {
    int32_t width, height, toWidth, toHeight, stepWidth, stepHeight;
};
struct LmFlipToParams {
    int32_t step, endAngle, faceFlag, fullWidth, angle;
    LmFrameInfo otherFace;
};
using LmCallLaterFn = void (*)(void* data);
struct LmCallLaterParams {
    LmCallLaterFn function;
    alignas(8) unsigned char data[kLmCallLaterDataMax];
};

union LmActionParams {
    LmPulseAlphaParams pulse;
    LmRotateToParams rotate;
    LmFadeToParams fade;
    LmShowLaterParams showLater;
    LmMoveToParams move;
    LmDelayEventParams delay;
    LmWaitEventParams wait;
    LmRepeatEventParams repeat;
    LmPlayFramesParams play;
    LmPlaySoundLaterParams sound;
    LmResizeToParams resize;
    LmFlipToParams flip;
    LmCallLaterParams call;
    unsigned char bytes[128];  // for callers' own kinds (a system overlay's refresher)
};

// The step of an action: target is the live target (null for actions without one), elapsed the
// milliseconds since the action's first run. Non-zero ends the action. The callback must not
// touch target again after anything that may delete it.
using LmActionCallback = int (*)(CLmObject* target, LmActionParams* params, CLmObjectModule* module,
                                 uint32_t elapsed);

struct LmActionGroup;

struct LmAction {
    uint64_t serial;       // the action's handle
    LmActionGroup* group;  // the step that was current when it was added, or null
    int32_t targetId;      // 0: no target; otherwise looked up on every run
    int32_t waiting;       // 1 while the action's step has not started
    int32_t stopped;       // 1 once a stop has hit it
    int32_t started;       // 1 after the first run ("not started" is not a zero time)
    uint32_t start;        // module time of the first run
    uint32_t last;         // module time of the last callback
    uint32_t interval;     // ms between callbacks
    LmActionParams params;
    LmActionCallback callback;
    LmEvent done;  // completion record; event id 0 means none
    LmAction* next;
};

struct LmActionGroup {
    uint64_t serial;
    LmActionGroup* parent;    // the group current when begun, or the parent of its sequence
    LmActionGroup* previous;  // the unfinished step this one follows, or null
    LmActionGroup* nextStep;
    LmActionGroup* firstChild;  // first sub-sequence begun while this one was current
    LmActionGroup* nextSibling;
    int32_t pending;   // unfinished actions and child sequences of this step
    int32_t finished;  // pending reached 0 while the group was still open
};

static_assert(std::is_trivially_copyable<LmAction>::value, "actions are zero-filled pool blocks");
static_assert(std::is_trivially_copyable<LmActionGroup>::value, "groups are zero-filled pool blocks");
