// The action creators and the step of each kind of action.
//
// Index: helpers - steps (one per kind) - creators - groups and stops.
//
// A step may run the target's virtual operations, which may delete anything, the target
// included: after such a call a step looks its target up again by id before touching it.

#include "engine/objects/LmActionCreators.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/GameCore.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"

namespace {

// ---- helpers -----------------------------------------------------------------------------------
uint32_t AtLeastMin(uint32_t interval)
{
    // A request for 0 or 10 ms becomes 30.
    return interval < kLmMinActionInterval ? kLmMinActionInterval : interval;
}

// A registered target of this core's module, or null.
bool IsLiveTarget(CLmObjectModule* module, CLmObject* target)
{
    // Comparing the found pointer as well as the id rejects an object that is registered with
    // another module under the same number.
    return target && target->IsRegistered() && module->FindById(target->GetId()) == target;
}

// The opening of every creator with a target: the core's object module when it has one and the
// target is registered with it, else null.
CLmObjectModule* ModuleForTarget(GameCore* core, CLmObject* target)
{
    CLmObjectModule* module = CLmObjectModule::Of(core);
    return module && IsLiveTarget(module, target) ? module : nullptr;
}

// Takes an action for target (may be null) with callback, interval and done record.
LmAction* Take(CLmObjectModule* module, CLmObject* target, LmActionCallback callback, uint32_t interval,
               const LmEvent* done)
{
    LmAction* action = module->NewAction();
    if (!action)
        return nullptr;
    action->targetId = target ? target->GetId() : 0;
    action->callback = callback;
    action->interval = interval;
    // Without a done record the zero-filled one stays, and its event id 0 means that no completion
    // event is wanted.
    if (done)
        action->done = *done;
    return action;
}

// Hands a filled-in action to the module by posting its handle, so a creator sets every parameter
// before calling this. A null action gives handle 0, which lets a creator pass the result of Take
// straight in.
uint64_t Submit(CLmObjectModule* module, LmAction* action)
{
    if (!action)
        return 0;
    const uint64_t handle = action->serial;
    module->PostModuleMessage(CLmObjectModule::kId, kLmMsgAddAction, static_cast<intptr_t>(handle), 0);
    return handle;
}

CLmObject* LookUp(CLmObjectModule* module, int32_t id)
{
    return module->FindById(id);
}

// ---- steps -------------------------------------------------------------------------------------
int StepPulseAlpha(CLmObject* t, LmActionParams* p, CLmObjectModule*, uint32_t)
{
    // The alpha moves by step and turns round at the limits; a cycle is counted at each turn at
    // the upper one. With limits 0 and 1, step 0.5 and alpha 0.75, the first run computes 1.25,
    // shows 1, reverses the step and takes one off cycles. The next runs show 0.5 and 0, where the
    // step turns positive again. A negative count moves away from zero and so does not end the
    // pulse.
    LmPulseAlphaParams& q = p->pulse;
    const double a = t->GetAlpha() + q.step;
    double alpha = a;
    // Reaching the lower limit exactly turns at once, but reaching the upper one exactly does not:
    // the next run overshoots, shows the upper limit once more and turns then.
    if (a <= q.lower) {
        alpha = q.lower;
        if (q.step < 0)
            q.step = -q.step;
    } else if (a > q.upper) {
        alpha = q.upper;
        if (q.step > 0) {
            q.step = -q.step;
            --q.cycles;
        }
    }
    t->SetAlpha(alpha);
    t->Update();
    return q.cycles == 0;
}

int StepRotateTo(CLmObject* t, LmActionParams* p, CLmObjectModule* module, uint32_t)
{
    // The id is taken first because RotateBy or Update may delete the target, after which t can no
    // longer be asked for it.
    const int32_t id = t->GetId();
    t->RotateBy(p->rotate.step);
    t->Update();
    // With the target gone there is nothing left to turn; the step answers 0 and touches nothing
    // more.
    if (!(t = LookUp(module, id)))
        return 0;
    // Snaps to the goal once less than one whole step is left. With step 10 and goal 90, an angle
    // of 85 leaves 5 and becomes 90 at once; an angle of 80 leaves 10, which is not less than 10,
    // so the next run turns to 90 and ends there. The int64 casts keep the absolute value of the
    // lowest int32 defined.
    const int32_t d = LmTruncToInt32(t->GetAngle() - p->rotate.angle);
    const int32_t s = LmTruncToInt32(p->rotate.step);
    if (std::abs(static_cast<int64_t>(d)) < std::abs(static_cast<int64_t>(s))) {
        t->SetAngle(p->rotate.angle);
        // The final angle is shown too.
        t->Update();
        return 1;
    }
    return 0;
}

int StepFadeTo(CLmObject* t, LmActionParams* p, CLmObjectModule*, uint32_t)
{
    const double step = p->fade.step, goal = p->fade.alpha;
    const double now = t->GetAlpha();
    // The goal is tested before the alpha moves, so the action ends one run after the goal was
    // reached. From 0 to 1 by 0.4 the runs show 0.4, 0.8 and 1, and the fourth run finds the goal
    // met and ends.
    if ((step < 0 && now <= goal) || (step > 0 && now >= goal)) {
        t->SetAlpha(goal);
        t->Update();
        return 1;
    }
    double a = now + step;
    if (a < 0.0)
        a = 0.0;
    if (a > 1.0)
        a = 1.0;
    t->SetAlpha(a);
    t->Update();
    return 0;
}

int StepShowLater(CLmObject* t, LmActionParams* p, CLmObjectModule*, uint32_t)
{
    if (p->showLater.show)
        t->Show();
    else
        t->Hide();
    t->Update();
    return 1;
}

// One move of at most speed towards the goal along each differing axis.
int StepMoveTo(CLmObject* t, LmActionParams* p, CLmObjectModule*, uint32_t)
{
    // The speed grows before the move, so the first move already includes the acceleration: speed
    // 5, acceleration 2 and maximum 8 give moves of 7, 8 and 8. The maximum is applied only while
    // accelerating; a constant speed is not capped.
    LmMoveToParams& q = p->move;
    q.speed += q.acceleration;
    if (q.acceleration > 0 && q.speed > q.maxSpeed)
        q.speed = q.maxSpeed;
    const double cx = t->GetX(), cy = t->GetY();
    double nx = cx, ny = cy;
    if (cx == q.x && cy == q.y) {
        // there already
    } else if (cx == q.x) {
        // When the rest is no more than one move, the goal's own coordinates are copied. This
        // makes the exact comparison at the end of the step come out true, which adding speeds to
        // a fraction might never do.
        if (std::abs(static_cast<int64_t>(LmTruncToInt32(cy - q.y))) <= q.speed) {
            nx = q.x;
            ny = q.y;
        } else {
            ny = cy > q.y ? cy - q.speed : cy + q.speed;
        }
    } else if (cy == q.y) {
        if (std::abs(static_cast<int64_t>(LmTruncToInt32(cx - q.x))) <= q.speed) {
            nx = q.x;
            ny = q.y;
        } else {
            nx = cx > q.x ? cx - q.speed : cx + q.speed;
        }
    } else {
        // Both axes differ, so the move follows the straight line. From 0,0 to 30,40 at speed 10
        // the distance is 50 and the move is 6,8. The distance is truncated, so less than one unit
        // counts as 0; the speed is not negative, so that case takes the first branch and the
        // division below never sees a zero.
        const int32_t d = LmTruncToInt32(std::sqrt((cx - q.x) * (cx - q.x) + (cy - q.y) * (cy - q.y)));
        if (q.speed >= d) {
            nx = q.x;
            ny = q.y;
        } else {
            nx = cx + (q.x - cx) / d * q.speed;
            ny = cy + (q.y - cy) / d * q.speed;
        }
    }
    t->SetPos(nx, ny);
    t->Update();
    // Decided from the local values, because Update may have deleted the target.
    return nx == q.x && ny == q.y;
}

int StepDelayEvent(CLmObject*, LmActionParams* p, CLmObjectModule*, uint32_t elapsed)
{
    // Elapsed counts from the action's first run, so time spent waiting for its step in a sequence
    // is not included.
    return elapsed >= p->delay.ms;
}

int StepWaitEvent(CLmObject*, LmActionParams* p, CLmObjectModule* module, uint32_t)
{
    GameCore* core = module->GetCore();
    // Counts from the creation call instead, so time spent waiting for an earlier step is
    // included. The comparison is strict: created at 1000 with 500 ms, it ends at 1501, not 1500.
    // Without a core it goes on waiting.
    return core && core->GetTime() - p->wait.created > p->wait.ms;
}

int StepRepeatEvent(CLmObject* t, LmActionParams* p, CLmObjectModule* module, uint32_t elapsed)
{
    // Events follow the elapsed time, not the number of runs, so a late run catches up: with
    // interval 100, elapsed 350 and one event delivered, due is 3 and this run delivers two. A
    // count of 0 or less sets no end.
    LmRepeatEventParams& q = p->repeat;
    const int32_t id = q.record.targetId;
    const uint32_t due = elapsed / q.interval;
    while (q.delivered < due && !(q.count > 0 && q.delivered >= static_cast<uint32_t>(q.count))) {
        // The handler gets a copy, so whatever it writes into the event does not reach later
        // deliveries.
        LmEvent copy = q.record;
        t->OnEvent(&copy);
        ++q.delivered;
        // The handler may have deleted the target: never touch it again then.
        if (!(t = LookUp(module, id)))
            return 0;
    }
    return q.count > 0 && q.delivered >= static_cast<uint32_t>(q.count);
}

int StepPlayFrames(CLmObject* t, LmActionParams* p, CLmObjectModule*, uint32_t elapsed)
{
    CLmAnimation* a = dynamic_cast<CLmAnimation*>(t);
    // Ends at once when the target is no animation or its surface reports that its image is not
    // current.
    if (!a || !a->GetSurface()->IsImageCurrent())
        return 1;
    LmPlayFramesParams& q = p->play;
    const int frameCount = a->GetFrameCount();
    // Brings any frame number into range, negative ones included: with 4 frames, -1 gives 3 and 5
    // gives 1. Without frames the answer is 0, which also avoids a division by zero.
    auto wrap = [frameCount](int64_t n) {
        return frameCount > 0 ? static_cast<int>(((n % frameCount) + frameCount) % frameCount) : 0;
    };
    // Redraws only when the time selects a different frame, since runs come more often than frames
    // may change.
    auto stepToTime = [&]() {
        const int old = a->GetCurrentFrame();
        a->FrameAtTime(elapsed, static_cast<uint32_t>(q.first));
        if (a->GetCurrentFrame() != old)
            a->Update();
    };
    switch (q.mode) {
    case 0:
        stepToTime();
        // A limit of 0 plays on without end. Otherwise the animation comes to rest on the frame
        // before first: with 4 frames, first 0 rests on 3 and first 2 rests on 1.
        if (q.limit != 0 && elapsed >= q.limit) {
            a->SetFrame(wrap(int64_t(frameCount) + q.first - 1));
            a->Update();
            return 1;
        }
        return 0;
    case 1:
        stepToTime();
        // Unlike mode 0, this stays on whichever frame the time selected last.
        return q.limit != 0 && elapsed >= q.limit;
    case 2:
        stepToTime();
        if (elapsed >= q.limit) {
            a->SetFrame(wrap(q.count));
            a->Update();
            return 1;
        }
        return 0;
    case 3:
        a->SetFrame(wrap(q.count));
        a->Update();
        return 1;
    case 4:
        a->NextFrame();
        a->Update();
        // A count of 3 shows three more frames. A count of 0 or less is below zero after the first
        // run and does not end the playing.
        return --q.steps == 0;
    default:
        return 0;
    }
}

int StepPlaySoundLater(CLmObject*, LmActionParams* p, CLmObjectModule* module, uint32_t)
{
    // Without a registered player the action still ends, silently.
    if (LmSoundPlayer player = module->GetSoundPlayer())
        player(module->GetCore(), p->sound.name, p->sound.repeat, &p->sound.record);
    return 1;
}

int StepDeleteLater(CLmObject* t, LmActionParams*, CLmObjectModule* module, uint32_t)
{
    // The deletion is posted by id instead of being done here, so the target outlives this
    // callback.
    module->PostModuleMessage(CLmObjectModule::kId, kLmMsgDeleteObject, t->GetId(), 0);
    return 1;
}

// Moves from towards to without passing it, ignoring the step's sign: 10 to 25 by 10 gives 20 and
// then 25, and 25 to 10 by -10 gives 15 and then 10. The sums are made in 64 bits, so they cannot
// overflow before they are compared. A step of 0 leaves the value where it is.
int32_t StepTowards(int32_t from, int32_t to, int32_t step)
{
    const int64_t magnitude = std::abs(static_cast<int64_t>(step));
    if (from < to)
        return static_cast<int32_t>(from + magnitude >= to ? to : from + magnitude);
    if (from > to)
        return static_cast<int32_t>(from - magnitude <= to ? to : from - magnitude);
    return from;
}

int StepResizeTo(CLmObject* t, LmActionParams* p, CLmObjectModule*, uint32_t)
{
    LmResizeToParams& q = p->resize;
    // The first run only brings the target to the starting size, unless it has it already; later
    // runs advance. With widths 10 to 25 by 10, a target 40 wide shows 10, 20 and 25. If something
    // else resizes the target meanwhile, one run goes into restoring the tracked size.
    if (t->GetWidth() != q.width || t->GetHeight() != q.height) {
        t->Resize(q.width, q.height);
    } else {
        q.width = StepTowards(q.width, q.toWidth, q.stepWidth);
        q.height = StepTowards(q.height, q.toHeight, q.stepHeight);
        t->Resize(q.width, q.height);
    }
    t->Update();
    return q.width == q.toWidth && q.height == q.toHeight;
}

int StepFlipTo(CLmObject* t, LmActionParams* p, CLmObjectModule*, uint32_t)
{
    CLmAnimation* a = dynamic_cast<CLmAnimation*>(t);
    if (!a)
        return 1;
    LmFlipToParams& q = p->flip;
    // Ends after the call that showed endAngle itself, so a card comes to rest at its full
    // width (stepping past the end would stop one step short of it).
    if (q.angle == 0) {
        // The first call shows the face at full width. An end angle of 0 or less finishes right
        // here.
        a->Resize(q.fullWidth, a->GetHeight());
        a->Update();
        q.angle += q.step;
        return 0 >= q.endAngle;
    }
    // The last step is cut to the end angle: step 40 with end 90 shows 0, 40, 80 and 90.
    if (q.angle > q.endAngle)
        q.angle = q.endAngle;
    const double c = std::cos(q.angle * static_cast<double>(0.017453292f));
    // The cosine is negative between 90 and 270 degrees, where the other face belongs. The flag
    // tells which face is up, so frames are exchanged once per crossing, and the exchange keeps
    // the hidden face for the next one. With step 60 and end 180, angle 60 shows half the width,
    // 120 swaps the faces at half the width, and 180 shows the other face at full width.
    if ((c >= 0 && q.faceFlag) || (c < 0 && !q.faceFlag)) {
        LmFrameInfo shown;
        a->GetFrameInfo(&shown);
        a->SetFrames(&q.otherFace, 1);
        q.otherFace = shown;
        q.faceFlag = !q.faceFlag;
    }
    a->Resize(std::fabs(c) * q.fullWidth, a->GetHeight());
    a->Update();
    // Judged before the angle advances, so the end angle has been shown when the action ends.
    const bool reached = q.angle >= q.endAngle;
    q.angle += q.step;
    return reached;
}

int StepCallLater(CLmObject*, LmActionParams* p, CLmObjectModule*, uint32_t)
{
    // The pointer leads into the action's own copy of the data, not to the creator's argument.
    p->call.function(p->call.data);
    return 1;
}

}  // namespace

// ---- creators ----------------------------------------------------------------------------------
uint64_t CreatePulseAlpha(GameCore* core, CLmObject* target, double step, int cycles, uint32_t interval,
                          double upper, double lower, const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, target);
    // With a step of 0 the alpha would never turn at the upper limit and cycles would not run
    // down.
    if (!module || step == 0)
        return 0;
    LmAction* a = Take(module, target, &StepPulseAlpha, AtLeastMin(interval), done);
    if (!a)
        return 0;
    a->params.pulse.step = step;
    a->params.pulse.upper = upper;
    a->params.pulse.lower = lower;
    a->params.pulse.cycles = cycles;
    return Submit(module, a);
}

uint64_t CreateRotateTo(GameCore* core, CLmObject* target, double step, double angle, uint32_t interval,
                        const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, target);
    // StepRotateTo compares whole degrees: a step of 0.5 truncates to 0, and no remaining distance
    // is less than 0, so the action would never end.
    if (!module || LmTruncToInt32(step) == 0)
        return 0;
    LmAction* a = Take(module, target, &StepRotateTo, AtLeastMin(interval), done);
    if (!a)
        return 0;
    a->params.rotate.step = step;
    a->params.rotate.angle = angle;
    return Submit(module, a);
}

uint64_t CreateFadeTo(GameCore* core, CLmObject* target, double step, double alpha, uint32_t interval,
                      const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, target);
    // The self-comparisons are false only for NaN, with which the step's goal test would never
    // succeed.
    if (!module || step == 0 || !(step == step) || !(alpha == alpha))
        return 0;
    // A goal outside 0 .. 1 could never be reached by the clamped steps.
    if (alpha < 0.0)
        alpha = 0.0;
    if (alpha > 1.0)
        alpha = 1.0;
    // Refuses a step that leads away from the goal, such as -0.1 from 0.2 towards 0.8. An alpha
    // already at the goal is accepted with either sign, and the action then ends on its first run.
    const double now = target->GetAlpha();
    if ((now < alpha && step < 0) || (now > alpha && step > 0))
        return 0;
    LmAction* a = Take(module, target, &StepFadeTo, AtLeastMin(interval), done);
    if (!a)
        return 0;
    a->params.fade.step = step;
    a->params.fade.alpha = alpha;
    return Submit(module, a);
}

uint64_t CreateShowLater(GameCore* core, CLmObject* target, int show, const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, target);
    if (!module)
        return 0;
    LmAction* a = Take(module, target, &StepShowLater, kLmMinActionInterval, done);
    if (!a)
        return 0;
    a->params.showLater.show = show;
    return Submit(module, a);
}

uint64_t CreateMoveTo(GameCore* core, CLmObject* target, int x, int y, double speed, double acceleration,
                      double maxSpeed, const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, target);
    if (!module)
        return 0;
    // Speeds become whole numbers without sign, since the direction comes from the goal: 3.7 gives
    // 3 and -5 gives 5. A maximum that truncates to 0 is replaced by a huge one, so in effect
    // there is no cap.
    const double s = std::abs(static_cast<int64_t>(LmTruncToInt32(speed)));
    const double acc = std::abs(static_cast<int64_t>(LmTruncToInt32(acceleration)));
    double top = std::abs(static_cast<int64_t>(LmTruncToInt32(maxSpeed)));
    if (top == 0)
        top = 99999999.0;
    // Without speed or acceleration the goal could not be reached. A target already there is
    // accepted, so its done event still follows.
    if (s == 0 && acc == 0 && (target->GetX() != x || target->GetY() != y))
        return 0;
    LmAction* a = Take(module, target, &StepMoveTo, kLmMinActionInterval, done);
    if (!a)
        return 0;
    a->params.move.speed = s;
    a->params.move.acceleration = acc;
    a->params.move.maxSpeed = top;
    a->params.move.x = x;
    a->params.move.y = y;
    return Submit(module, a);
}

uint64_t CreateDelayEvent(GameCore* core, uint32_t ms, const LmEvent* done)
{
    CLmObjectModule* module = CLmObjectModule::Of(core);
    if (!module)
        return 0;
    // The delay also serves as the interval: the first run starts the clock, and the next is not
    // due before the delay has passed.
    LmAction* a = Take(module, nullptr, &StepDelayEvent, ms, done);
    if (!a)
        return 0;
    a->params.delay.ms = ms;
    return Submit(module, a);
}

uint64_t CreateWaitEvent(GameCore* core, uint32_t ms, const LmEvent* done)
{
    CLmObjectModule* module = CLmObjectModule::Of(core);
    if (!module)
        return 0;
    // The end is measured from the creation time and has no fixed distance from the first run, so
    // the action asks for the shortest interval.
    LmAction* a = Take(module, nullptr, &StepWaitEvent, 0, done);
    if (!a)
        return 0;
    a->params.wait.created = core->GetTime();
    a->params.wait.ms = ms;
    return Submit(module, a);
}

uint64_t CreateRepeatEvent(GameCore* core, uint32_t interval, int count, const LmEvent* record)
{
    CLmObjectModule* module = CLmObjectModule::Of(core);
    // The step divides by the interval, so 0 must be refused here.
    if (!module || !record || interval == 0)
        return 0;
    // The receiver is the one named in the record, and it must exist already.
    CLmObject* target = module->FindById(record->targetId);
    if (!target)
        return 0;
    LmAction* a = Take(module, target, &StepRepeatEvent, interval, nullptr);
    if (!a)
        return 0;
    a->params.repeat.interval = interval;
    a->params.repeat.count = count;
    a->params.repeat.delivered = 0;
    a->params.repeat.record = *record;
    return Submit(module, a);
}

uint64_t CreatePlayFrames(GameCore* core, CLmAnimation* animation, int mode, int count, int first,
                          uint32_t interval, const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, animation);
    if (!module || mode < 0 || mode > 4)
        return 0;
    uint32_t limit = 0;
    switch (mode) {
    case 0:
        if (count > 0) {
            // Multiplied in 64 bits and capped: 100000 ms played 50000 times is 5000000000, which
            // becomes 4294967295 instead of wrapping to a short limit.
            const uint64_t total =
                static_cast<uint64_t>(animation->GetTotalDelay()) * static_cast<uint64_t>(count);
            limit = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
        }
        break;
    case 1:
        // The limit is the time needed for count frames from the current one. With a count of 0 or
        // less it stays 0, which plays without end.
        if (count > 0) {
            const int current = animation->GetCurrentFrame();
            limit = static_cast<uint32_t>(animation->DelayBetween(current, current + count));
        }
        break;
    default:
        // Of the modes that come here, only mode 2 reads the limit.
        limit = static_cast<uint32_t>(count);
        break;
    }
    // Modes 0 to 2 choose the frame by time, so the caller's interval is ignored there. Mode 4
    // advances one frame per run, so its interval sets the pace.
    const uint32_t every = mode <= 2 ? kLmMinActionInterval : interval;
    LmAction* a = Take(module, animation, &StepPlayFrames, every, done);
    if (!a)
        return 0;
    a->params.play.first = first;
    a->params.play.mode = mode;
    a->params.play.count = count;
    a->params.play.limit = limit;
    a->params.play.steps = count;
    return Submit(module, a);
}

uint64_t CreatePlaySoundLater(GameCore* core, const char* name, int repeat, const LmEvent* record)
{
    CLmObjectModule* module = CLmObjectModule::Of(core);
    if (!module || !name || std::strlen(name) >= kLmSoundNameMax)
        return 0;
    LmAction* a = Take(module, nullptr, &StepPlaySoundLater, 0, nullptr);
    if (!a)
        return 0;
    // Fits because names of 32 or more characters were refused above, which leaves room for the
    // terminator after at most 31.
    std::strcpy(a->params.sound.name, name);
    a->params.sound.repeat = repeat;
    if (record)
        a->params.sound.record = *record;
    return Submit(module, a);
}

uint64_t CreateDeleteLater(GameCore* core, CLmObject* target, const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, target);
    if (!module)
        return 0;
    return Submit(module, Take(module, target, &StepDeleteLater, kLmMinActionInterval, done));
}

uint64_t CreateResizeTo(GameCore* core, CLmObject* target, int width, int height, int toWidth, int toHeight,
                        int stepWidth, int stepHeight, const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, target);
    if (!module)
        return 0;
    // Resize makes a negative size 0: tracked so, a negative size would never match the target.
    for (int* size : {&width, &height, &toWidth, &toHeight}) {
        if (*size < 0)
            *size = 0;
    }
    // An axis that has to change needs a step, or StepTowards would return the same size for ever.
    // An axis that keeps its size may have step 0.
    if ((width != toWidth && stepWidth == 0) || (height != toHeight && stepHeight == 0))
        return 0;
    LmAction* a = Take(module, target, &StepResizeTo, kLmMinActionInterval, done);
    if (!a)
        return 0;
    a->params.resize = LmResizeToParams{width, height, toWidth, toHeight, stepWidth, stepHeight};
    return Submit(module, a);
}

uint64_t CreateFlipTo(GameCore* core, CLmAnimation* animation, int step, int endAngle,
                      const LmFrameInfo* otherFace, uint32_t interval, const LmEvent* done)
{
    CLmObjectModule* module = ModuleForTarget(core, animation);
    // The angle starts at 0 and has to grow to reach the end angle, so the step must be positive.
    if (!module || !otherFace || step <= 0)
        return 0;
    LmAction* a = Take(module, animation, &StepFlipTo, AtLeastMin(interval), done);
    if (!a)
        return 0;
    a->params.flip.step = step;
    a->params.flip.endAngle = endAngle;
    a->params.flip.faceFlag = 0;
    // The width is taken now, not when the flip starts, so a resize in between does not change
    // what the flip returns to.
    a->params.flip.fullWidth = LmTruncToInt32(animation->GetWidth());
    a->params.flip.angle = 0;
    a->params.flip.otherFace = *otherFace;
    return Submit(module, a);
}

uint64_t CreateCallLater(GameCore* core, LmCallLaterFn function, const void* data, uint32_t length)
{
    CLmObjectModule* module = CLmObjectModule::Of(core);
    // No data is fine when the length is 0. The bytes are copied below, so the caller's buffer may
    // go after the call, but anything the bytes point to must live until the function runs.
    if (!module || !function || length > kLmCallLaterDataMax || (length > 0 && !data))
        return 0;
    LmAction* a = Take(module, nullptr, &StepCallLater, kLmMinActionInterval, nullptr);
    if (!a)
        return 0;
    a->params.call.function = function;
    if (length > 0)
        std::memcpy(a->params.call.data, data, length);
    return Submit(module, a);
}

// ---- groups and stops --------------------------------------------------------------------------
namespace {

// Takes the group record at once and posts only its handle, so the caller can hold the handle
// before the module has dealt with the message. Answers 0 without posting when no group can be
// had.
uint64_t PostGroup(GameCore* core, int32_t message)
{
    CLmObjectModule* module = CLmObjectModule::Of(core);
    LmActionGroup* group = module ? module->NewGroup() : nullptr;
    if (!group)
        return 0;
    core->PostModuleMessage(CLmObjectModule::kId, message, static_cast<intptr_t>(group->serial), 0);
    return group->serial;
}

void Post(GameCore* core, int32_t message, intptr_t p1)
{
    if (core)
        core->PostModuleMessage(CLmObjectModule::kId, message, p1, 0);
}

}  // namespace

// A sequence is built by the order of calls: begin, the creators of the first step, next, the
// creators of the second, then end.
uint64_t PostBeginGroup(GameCore* core)
{
    return PostGroup(core, kLmMsgBeginGroup);
}
uint64_t PostNextGroup(GameCore* core)
{
    return PostGroup(core, kLmMsgNextGroup);
}
// Carries no handle, so each begin needs its own end.
void PostEndGroup(GameCore* core)
{
    Post(core, kLmMsgEndGroup, 0);
}
// Like the two stops below it, this only posts a request, which takes effect when the module
// handles the message. It passes a number, not a pointer, so the caller need not know whether the
// group still exists.
void PostStopGroupTree(GameCore* core, uint64_t group)
{
    Post(core, kLmMsgStopGroupTree, static_cast<intptr_t>(group));
}
void PostStopObjectActions(GameCore* core, int32_t objectId)
{
    Post(core, kLmMsgStopObjectActions, objectId);
}
void PostStopAction(GameCore* core, uint64_t handle)
{
    Post(core, kLmMsgStopAction, static_cast<intptr_t>(handle));
}
