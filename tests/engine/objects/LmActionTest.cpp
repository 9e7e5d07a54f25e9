/*
 * Runs the action creators against a live object module and checks what the actions do to objects,
 * to the action count and to recorded events. A creator only posts its action, so a test creates
 * first, calls Tick to advance the clock and run the module, and then reads the result. The
 * fixture's recorder receives done records whose tag in p1 tells one finished action from another.
 * The later tests put actions between begin, next and end group calls, stop or delete things
 * halfway, and shut the module down while actions are pending.
 */
#include "engine/objects/LmActionCreators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmLog.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Paths.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::EventRecorder;
using lmtest::ObjectFixture;
using lmtest::TestPicture;

class LmActionTest : public ObjectFixture {
protected:
    LmActionTest()
    {
        sink = new EventRecorder;
        // Registered before any test body runs, because Done addresses its records by the sink's
        // id. The module owns the sink from here on, so the pointer is dead after a Shutdown.
        module->AddObject(sink, nullptr);
    }
    // A done record to the sink with a tag in p1.
    LmEvent* Done(intptr_t tag)
    {
        // One record is overwritten by each call. Tests that create several actions before a tick
        // therefore rely on a creator having taken its own copy by the time it returns.
        MakeEvent(doneRecord, sink->GetId(), 80000050, tag, 0);
        return &doneRecord;
    }
    int DoneCount(intptr_t tag) const
    {
        int n = 0;
        // The comparison adds 1 or 0 per event. The list is never cleared during a test, so a tag
        // must not be used twice in one test or the old record would count again.
        for (const LmEvent& e : sink->received)
            n += e.eventId == 80000050 && e.p1 == tag;
        return n;
    }
    // Ticks of 11 ms until the done record with tag arrives; the number of ticks, or -1.
    int TicksUntilDone(intptr_t tag, int limit = 200)
    {
        // The tick comes before the check, so a record that was already there gives 1, not 0. The
        // -1 on a timeout is what makes the callers' "greater than 0" checks fail.
        for (int i = 1; i <= limit; ++i) {
            Tick();
            if (DoneCount(tag))
                return i;
        }
        return -1;
    }
    CLmObject* Target()
    {
        CLmObject* o = module->CreateObject(nullptr);
        o->SetPos(0, 0);
        o->SetSize(10, 10);
        return o;
    }
    EventRecorder* sink = nullptr;
    LmEvent doneRecord;
};

TEST_F(LmActionTest, HandlesCountUpFromOneAcrossActionsAndGroups)
{
    // Actions and groups draw on one counter: the delay takes 1, the group 2 and the delay inside
    // it 3. A handle is given out at the call, before the module has seen the message, and 0 is
    // left free to mean refusal.
    const uint64_t a = CreateDelayEvent(&core, 0, nullptr);
    const uint64_t g = PostBeginGroup(&core);
    const uint64_t b = CreateDelayEvent(&core, 0, nullptr);
    PostEndGroup(&core);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(g, 2u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(module->ActionCount(), 0) << "posted, not yet added";
    Tick();
    // Zero again, but for another reason: by now both zero delays have been added, run and removed
    // within the one tick.
    EXPECT_EQ(module->ActionCount(), 0);
}

TEST_F(LmActionTest, PulseAlphaEndsWhenCyclesReachZero)
{
    CLmObject* t = Target();
    t->SetAlpha(0.5);
    // From 0.5 in steps of 0.1 the upper bound is about five steps away, and reaching it uses up
    // the single cycle. The exact comparison with 1.0 below needs the last step to land on the
    // bound itself, whatever rounding the additions left.
    ASSERT_NE(CreatePulseAlpha(&core, t, 0.1, 1, 0, 1.0, 0.3, Done(1)), 0u);
    EXPECT_GT(TicksUntilDone(1), 0);
    EXPECT_EQ(t->GetAlpha(), 1.0) << "ended the first time it reached the upper bound";
    EXPECT_EQ(CreatePulseAlpha(&core, t, 0.0, 1, 0, 1.0, 0.3, nullptr), 0u) << "a step of 0 never ends";
    EXPECT_EQ(CreatePulseAlpha(&core, nullptr, 0.1, 1, 0, 1.0, 0.3, nullptr), 0u);
    // Endless by design (a caret): still running after many ticks, bouncing between bounds.
    const uint64_t caret = CreatePulseAlpha(&core, t, 1.0, -1, 500, 1.0, 0.0, Done(2));
    ASSERT_NE(caret, 0u);
    // 300 ticks of 11 ms are 3.3 seconds, time for six intervals of 500 ms, so an action that
    // counted its bounces would have had several chances to end.
    for (int i = 0; i < 300; ++i)
        Tick();
    EXPECT_EQ(DoneCount(2), 0);
    // Just the caret is left: the first pulse has ended and the two refused calls posted nothing.
    EXPECT_EQ(module->ActionCount(), 1);
    PostStopAction(&core, caret);
    // Stopping is posted like creating, so it takes effect during a tick and not at the call. Two
    // ticks are allowed before the count is read.
    Tick();
    Tick();
    EXPECT_EQ(module->ActionCount(), 0);
    EXPECT_EQ(DoneCount(2), 0) << "a stopped action delivers no done record";
}

TEST_F(LmActionTest, RotateToReachesTheAngleAndShowsIt)
{
    CLmObject* t = Target();
    EXPECT_EQ(CreateRotateTo(&core, t, 0.5, 45, 0, nullptr), 0u) << "whole step 0";
    // Steps of 10 give 10, 20, 30 and 40, and the next would overshoot to 50. The exact check for
    // 45 shows that the last step is cut to the goal.
    ASSERT_NE(CreateRotateTo(&core, t, 10, 45, 30, Done(1)), 0u);
    EXPECT_GT(TicksUntilDone(1), 0);
    EXPECT_EQ(t->GetAngle(), 45.0);
}

TEST_F(LmActionTest, FadeToClampsAndRefusesTheWrongDirection)
{
    CLmObject* t = Target();
    t->SetAlpha(0.5);
    // At 0.5 a negative step can't reach 1.0 and a positive one can't reach 0.0, so such a fade
    // would never end. The creator compares the sign of the step with the direction to the goal
    // and answers 0.
    EXPECT_EQ(CreateFadeTo(&core, t, -0.1, 1.0, 30, nullptr), 0u);
    EXPECT_EQ(CreateFadeTo(&core, t, 0.1, 0.0, 30, nullptr), 0u);
    EXPECT_EQ(CreateFadeTo(&core, t, 0, 1.0, 30, nullptr), 0u);
    t->SetAlpha(0.0);
    // 0.3, 0.6 and 0.9 are followed by 1.2, which has to be clamped. The loop notes each new alpha
    // so that a value above 1 on the way is caught, not just one at the end.
    ASSERT_NE(CreateFadeTo(&core, t, 0.3, 1.0, 30, Done(1)), 0u);
    std::vector<double> seen;
    for (int i = 0; i < 60 && !DoneCount(1); ++i) {
        Tick();
        if (seen.empty() || seen.back() != t->GetAlpha())
            seen.push_back(t->GetAlpha());
    }
    EXPECT_EQ(DoneCount(1), 1);
    EXPECT_EQ(seen.back(), 1.0);
    for (double a : seen)
        EXPECT_LE(a, 1.0);
    // A goal above 1 is taken as 1 (it could never be reached by the clamped steps).
    t->SetAlpha(0.0);
    ASSERT_NE(CreateFadeTo(&core, t, 0.5, 1.5, 30, Done(2)), 0u);
    EXPECT_GT(TicksUntilDone(2), 0);
    EXPECT_EQ(t->GetAlpha(), 1.0);
}

TEST_F(LmActionTest, ShowLaterAndDeleteLater)
{
    CLmObject* t = Target();
    ASSERT_NE(CreateShowLater(&core, t, 1, Done(1)), 0u);
    EXPECT_EQ(t->IsShown(), 0);
    Tick();
    EXPECT_EQ(t->IsShown(), 1);
    EXPECT_EQ(DoneCount(1), 1);
    // The id is saved while the object lives, because t may not be dereferenced after the second
    // tick. Looking the id up tells whether the object still exists.
    const int id = t->GetId();
    ASSERT_NE(CreateDeleteLater(&core, t, Done(2)), 0u);
    Tick();
    EXPECT_EQ(DoneCount(2), 1) << "done fires before the object is gone";
    EXPECT_EQ(module->FindById(id), t);
    Tick();
    EXPECT_EQ(module->FindById(id), nullptr);
    EXPECT_EQ(CreateDeleteLater(&core, nullptr, nullptr), 0u);
    // This object was never added to the module, so the creator has nothing to find at a later run
    // and refuses it at once.
    CLmObject loose;
    EXPECT_EQ(CreateShowLater(&core, &loose, 1, nullptr), 0u) << "an unregistered target";
}

TEST_F(LmActionTest, MoveToStraightDiagonalAndAccelerated)
{
    CLmObject* t = Target();
    ASSERT_NE(CreateMoveTo(&core, t, 20, 0, 5, 0, 0, Done(1)), 0u);
    std::vector<double> xs;
    for (int i = 0; i < 40 && !DoneCount(1); ++i) {
        Tick();
        // Positions are noted only when they change, since a tick may pass without a step. The
        // list then holds the steps themselves, whatever the number of ticks between them.
        if (xs.empty() || xs.back() != t->GetX())
            xs.push_back(t->GetX());
    }
    EXPECT_EQ(xs, (std::vector<double>{5, 10, 15, 20}));
    ASSERT_NE(CreateMoveTo(&core, t, 50, 40, 10, 0, 0, Done(2)), 0u);  // 30, 40 away: 50 long
    // Five steps of 10 along the diagonal cover the 50, each moving 6 in x and 8 in y, so both
    // coordinates arrive together.
    EXPECT_GT(TicksUntilDone(2), 0);
    EXPECT_EQ(t->GetX(), 50.0);
    EXPECT_EQ(t->GetY(), 40.0);
    ASSERT_NE(CreateMoveTo(&core, t, 50, 1000, 0, 10, 30, Done(3)), 0u);  // speeds 10, 20, 30, 30 ...
    // The way from 40 to 1000 is 960 long: 10 and 20 while speeding up, then 31 steps at the top
    // speed of 30.
    EXPECT_GT(TicksUntilDone(3), 0);
    EXPECT_EQ(t->GetY(), 1000.0);
    EXPECT_EQ(CreateMoveTo(&core, t, 0, 0, 0.5, 0.9, 0, nullptr), 0u) << "whole speed and acceleration 0";
    // The speed is 0 here as well, yet the call is accepted, because no distance is left to cover.
    // A zero speed is refused only when there is somewhere to go.
    EXPECT_NE(CreateMoveTo(&core, t, 50, 1000, 0, 0, 0, nullptr), 0u) << "already there: ends at once";
}

TEST_F(LmActionTest, DelayAndWaitEvents)
{
    ASSERT_NE(CreateDelayEvent(&core, 0, Done(1)), 0u);
    Tick();
    EXPECT_EQ(DoneCount(1), 1) << "delay 0 delivers on the first run";
    const uint32_t t0 = core.GetTime();
    ASSERT_NE(CreateDelayEvent(&core, 100, Done(2)), 0u);
    Tick();  // first run: the clock of the action starts
    // The delay is measured from the action's first run and not from its creation, so the time of
    // that run is the reference for both bounds below.
    const uint32_t started = module->GetLastRunTime();
    // In steps of 7 ms the first run at or past 100 ms is the fifteenth, at 105. The upper bound
    // of 20 ms extra leaves room for such an overshoot.
    while (!DoneCount(2))
        Tick(7);
    EXPECT_GE(module->GetLastRunTime() - started, 100u);
    EXPECT_LT(module->GetLastRunTime() - started, 100u + 20u);
    ASSERT_NE(CreateWaitEvent(&core, 50, Done(3)), 0u);
    while (!DoneCount(3))
        Tick(7);
    EXPECT_GT(core.GetTime() - t0, 50u);
}

TEST_F(LmActionTest, TimingSurvivesTheClockWrappingAround)
{
    core.GetClock().Start(0xFFFFFFFFu - 100);  // 32-bit time wraps in 100 ms
    Tick();
    ASSERT_NE(CreateDelayEvent(&core, 200, Done(1)), 0u);
    Tick();
    const uint32_t started = module->GetLastRunTime();
    int ticks = 0;
    while (!DoneCount(1) && ticks < 100) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(DoneCount(1), 1);
    // A later run with a smaller time can only mean that the clock passed its 32-bit end in
    // between.
    EXPECT_LT(module->GetLastRunTime(), started) << "the end came after the wrap";
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFFB0 to 0x00000080 it gives
    // 0xD0, which is 208 ms. Comparing the two times directly would fail there.
    EXPECT_GE(module->GetLastRunTime() - started, 200u);
    EXPECT_LT(module->GetLastRunTime() - started, 200u + 25u);
}

TEST_F(LmActionTest, RepeatEventCatchesUpAndCounts)
{
    EventRecorder* r = new EventRecorder;
    module->AddObject(r, nullptr);
    LmEvent tick;
    MakeEvent(tick, r->GetId(), 80000099, 0, 0);
    // The 350 ms run below holds three whole periods of 100, and the 50 ms left over deliver
    // nothing yet.
    ASSERT_NE(CreateRepeatEvent(&core, 100, -1, &tick), 0u);
    Tick();  // first run, elapsed 0: nothing yet
    EXPECT_TRUE(r->received.empty());
    Tick(350);  // one run after 350 ms: three deliveries at once
    EXPECT_EQ(r->received.size(), 3u);

    EventRecorder* c = new EventRecorder;
    module->AddObject(c, nullptr);
    // The record is reused while the endless repeat still runs towards r. A second recorder keeps
    // the two streams apart, so the count for c is not disturbed.
    MakeEvent(tick, c->GetId(), 80000098, 0, 0);
    ASSERT_NE(CreateRepeatEvent(&core, 50, 2, &tick), 0u);
    // 40 ticks are 440 ms, enough for eight periods of 50 ms, so exactly two deliveries show that
    // the count ended the action and not the end of the test.
    for (int i = 0; i < 40; ++i)
        Tick();
    EXPECT_EQ(c->received.size(), 2u);
    EXPECT_EQ(CreateRepeatEvent(&core, 0, 2, &tick), 0u);
    // The id belongs to no object in the module. The target is looked up at creation, so the call
    // answers 0 instead of posting an action that could never deliver.
    MakeEvent(tick, 4321, 1, 0, 0);
    EXPECT_EQ(CreateRepeatEvent(&core, 10, 2, &tick), 0u) << "no such target";
}

TEST_F(LmActionTest, RepeatEventTargetDeletedByItsOwnHandlerIsNeverTouchedAgain)
{
    EventRecorder* r = new EventRecorder;
    module->AddObject(r, nullptr);
    const int id = r->GetId();
    // The handler captures the id and not r, because r is the very object it destroys. The repeat
    // action has to notice this between two deliveries of the same run.
    r->onEvent = [this, id](const LmEvent&) { module->DeleteObject(id); };
    LmEvent tick;
    MakeEvent(tick, id, 80000099, 0, 0);
    ASSERT_NE(CreateRepeatEvent(&core, 10, -1, &tick), 0u);
    Tick();
    Tick(500);  // fifty due; the first one deletes the target
    EXPECT_EQ(module->FindById(id), nullptr);
    Tick();
    EXPECT_EQ(module->ActionCount(), 0);
}

TEST_F(LmActionTest, ResizeToStartsAtItsStartingSizeAndStepsToTheGoal)
{
    CLmObject* t = Target();
    EXPECT_EQ(CreateResizeTo(&core, t, 10, 10, 40, 10, 0, 5, nullptr), 0u) << "width must change, step 0";
    // Width goes 20, 27, 34 and then 41 cut to 40, while height goes 20, 16, 12 and then 8 cut to
    // 10. The first tick only applies the starting size, which the checks after it rely on.
    ASSERT_NE(CreateResizeTo(&core, t, 20, 20, 40, 10, 7, -4, Done(1)), 0u);
    Tick();
    EXPECT_EQ(t->GetWidth(), 20.0);
    EXPECT_EQ(t->GetHeight(), 20.0);
    EXPECT_GT(TicksUntilDone(1), 0);
    EXPECT_EQ(t->GetWidth(), 40.0);
    EXPECT_EQ(t->GetHeight(), 10.0);
}

// The data starts with the address of the string to write to, and the text follows directly behind
// that pointer. This lets a plain function without captures report back to the test.
void Remember(void* data)
{
    static std::string* seen = nullptr;
    if (!data) {
        seen = nullptr;
        return;
    }
    std::string** where = static_cast<std::string**>(data);
    seen = where[0];
    seen->assign(reinterpret_cast<const char*>(where + 1));
}

TEST_F(LmActionTest, CallLaterCopiesItsDataAndRefusesMoreThan60Bytes)
{
    std::string seen;
    unsigned char data[60] = {};
    std::string* target = &seen;
    std::memcpy(data, &target, sizeof(target));
    std::strcpy(reinterpret_cast<char*>(data + sizeof(target)), "later");
    ASSERT_NE(CreateCallLater(&core, &Remember, data, sizeof(data)), 0u);
    // Only the text is wiped, between the creation and the tick that makes the call. The pointer
    // in front stays intact, so if the caller's buffer were read late the result would be an empty
    // string, not a crash.
    std::memset(data + sizeof(target), 0, 10);  // the action keeps its own copy
    Tick();
    EXPECT_EQ(seen, "later");
    unsigned char big[61] = {};
    EXPECT_EQ(CreateCallLater(&core, &Remember, big, sizeof(big)), 0u);
    EXPECT_EQ(CreateCallLater(&core, nullptr, data, 4), 0u);
}

struct SoundCall {
    std::string name;
    int repeat;
    LmEvent record;
};
// The player is installed as a plain function pointer and can't capture anything, so the calls are
// kept in a static list. It outlives a test, which is why the test clears it first.
std::vector<SoundCall>& SoundCalls()
{
    static std::vector<SoundCall> calls;
    return calls;
}
int FakePlayer(GameCore*, const char* name, int32_t repeat, const LmEvent* done)
{
    SoundCalls().push_back({name, repeat, done ? *done : LmEvent{}});
    return 1;
}

TEST_F(LmActionTest, PlaySoundLaterGoesToTheInstalledPlayer)
{
    SoundCalls().clear();
    module->SetSoundPlayer(&FakePlayer);
    EXPECT_EQ(CreatePlaySoundLater(&core, std::string(32, 'a').c_str(), 1, nullptr), 0u);
    ASSERT_NE(CreatePlaySoundLater(&core, "Snd_HitCard", 2, Done(7)), 0u);
    Tick();
    ASSERT_EQ(SoundCalls().size(), 1u);
    EXPECT_EQ(SoundCalls()[0].name, "Snd_HitCard");
    EXPECT_EQ(SoundCalls()[0].repeat, 2);
    EXPECT_EQ(SoundCalls()[0].record.p1, 7);
    EXPECT_EQ(DoneCount(7), 0) << "the record is the sound's completion event, not the action's";
}

TEST_F(LmActionTest, PlayFramesModes)
{
    TestPicture picture(8, 6, {100, 50, 70, 30});  // total 250 ms
    const LmFrameInfo info = picture.Info();
    CLmAnimation* a = module->CreateAnimation(&info, nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(CreatePlayFrames(&core, a, 5, 1, 0, 30, nullptr), 0u);
    EXPECT_EQ(CreatePlayFrames(&core, a, -1, 1, 0, 30, nullptr), 0u);
    EXPECT_EQ(CreatePlayFrames(&core, nullptr, 0, 1, 0, 30, nullptr), 0u);

    // Mode 0, once through from frame 0: ends on the last frame after 250 ms.
    ASSERT_NE(CreatePlayFrames(&core, a, 0, 1, 0, 0, Done(1)), 0u);
    Tick();
    const uint32_t started = module->GetLastRunTime();
    // Seeded with the frame on show after the first tick, so that frames.back() is valid in the
    // loop and frame 0 is part of the expected sequence.
    std::vector<int> frames{a->GetCurrentFrame()};
    while (!DoneCount(1)) {
        Tick();
        if (frames.back() != a->GetCurrentFrame())
            frames.push_back(a->GetCurrentFrame());
    }
    EXPECT_GE(module->GetLastRunTime() - started, 250u);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3}));

    // Mode 1 plays count frames from the current one: 3 then 0 last 130 ms.
    ASSERT_NE(CreatePlayFrames(&core, a, 1, 2, 3, 0, Done(6)), 0u);
    Tick();
    const uint32_t started1 = module->GetLastRunTime();
    // The start argument 3 is a frame number and takes effect on the first run. Frame 3 lasts 30
    // ms and frame 0, reached by wrapping, lasts 100, which makes the 130 ms below.
    EXPECT_EQ(a->GetCurrentFrame(), 3);
    while (!DoneCount(6))
        Tick();
    EXPECT_GE(module->GetLastRunTime() - started1, 130u);
    EXPECT_LT(module->GetLastRunTime() - started1, 130u + 45u);

    // Mode 3 shows one frame; mode 4 steps count frames.
    ASSERT_NE(CreatePlayFrames(&core, a, 3, 6, 0, 0, Done(2)), 0u);
    // The count argument is a frame number in this mode and wraps at the four frames: 6 becomes 2.
    Tick();
    EXPECT_EQ(a->GetCurrentFrame(), 2);
    ASSERT_NE(CreatePlayFrames(&core, a, 4, 3, 0, 0, Done(3)), 0u);
    EXPECT_GT(TicksUntilDone(3), 0);
    EXPECT_EQ(a->GetCurrentFrame(), 1);  // 2 -> 3 -> 0 -> 1

    // Mode 2 plays for a time, then shows frame count.
    ASSERT_NE(CreatePlayFrames(&core, a, 2, 2, 0, 0, Done(4)), 0u);
    EXPECT_GT(TicksUntilDone(4), 0);
    EXPECT_EQ(a->GetCurrentFrame(), 2);

    // Endless loop until the image goes stale: then it ends at its next call.
    ASSERT_NE(CreatePlayFrames(&core, a, 0, -1, 0, 0, Done(5)), 0u);
    // 100 ticks are 1100 ms, more than four passes of 250 ms, so reaching the last frame does not
    // end an endless loop.
    for (int i = 0; i < 100; ++i)
        Tick();
    EXPECT_EQ(DoneCount(5), 0);
    picture.image.serial = 99;  // released and reloaded
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(DoneCount(5), 1);
}

TEST_F(LmActionTest, FlipToNarrowsSwapsFacesAndWidens)
{
    TestPicture back(20, 30, {0});
    TestPicture front(20, 30, {0}, 9);
    const LmFrameInfo backInfo = back.Info();
    const LmFrameInfo frontInfo = front.Info();
    CLmAnimation* card = module->CreateAnimation(&backInfo, nullptr);
    EXPECT_EQ(CreateFlipTo(&core, card, 0, 180, &frontInfo, 30, nullptr), 0u) << "step 0 never ends";
    // Twelve steps of 15 degrees reach 180. A width of 20 narrowed by the cosine is about 5.2 at
    // 75 degrees, so a flip that really passes the edge gets below the limit of 6.
    ASSERT_NE(CreateFlipTo(&core, card, 15, 180, &frontInfo, 30, Done(1)), 0u);
    double narrowest = 20;
    while (!DoneCount(1)) {
        Tick();
        narrowest = std::min(narrowest, card->GetWidth());
    }
    LmFrameInfo shown;
    card->GetFrameInfo(&shown);
    EXPECT_EQ(shown.image, &front.image) << "turned over";
    EXPECT_LT(narrowest, 6.0);
    EXPECT_NEAR(card->GetWidth(), 20.0, 0.01) << "comes to rest at 180 degrees, full width";
}

// ---- groups ------------------------------------------------------------------------------------
TEST_F(LmActionTest, GroupStepsRunInSequence)
{
    CLmObject* t = Target();
    t->SetAlpha(0.0);
    PostBeginGroup(&core);
    // Two steps of 0.5 finish the fade long before the 200 ms delay, so the delay is the action
    // that holds the second step back. The loop checks x on each tick until its record arrives.
    CreateFadeTo(&core, t, 0.5, 1.0, 30, Done(1));
    CreateDelayEvent(&core, 200, Done(2));
    PostNextGroup(&core);
    CreateMoveTo(&core, t, 30, 0, 10, 0, 0, Done(3));
    PostEndGroup(&core);
    int ticks = 0;
    while (!DoneCount(3) && ticks < 200) {
        Tick();
        ++ticks;
        if (!DoneCount(2)) {
            EXPECT_EQ(t->GetX(), 0.0) << "the second step waits for both actions of the first";
        }
    }
    EXPECT_EQ(DoneCount(1), 1);
    EXPECT_EQ(t->GetX(), 30.0);
}

TEST_F(LmActionTest, NestedGroupsAndEmptySteps)
{
    // Begin, Next at once (the empty first step is replaced), a nested sequence, End.
    PostBeginGroup(&core);
    PostNextGroup(&core);
    // The first step holds this delay and the nested sequence side by side. Tag 1 comes after 50
    // ms, tag 2 after 100, tag 3 follows inside the nested group, and tag 4 waits until that whole
    // group has ended.
    CreateDelayEvent(&core, 50, Done(1));
    PostBeginGroup(&core);
    CreateDelayEvent(&core, 100, Done(2));
    PostNextGroup(&core);
    CreateDelayEvent(&core, 0, Done(3));
    PostEndGroup(&core);
    PostNextGroup(&core);
    CreateDelayEvent(&core, 0, Done(4));
    PostNextGroup(&core);
    PostEndGroup(&core);  // drops the empty last step
    std::vector<int> order;
    for (int i = 0; i < 100 && order.size() < 4; ++i) {
        Tick();
        for (int tag = 1; tag <= 4; ++tag) {
            if (DoneCount(tag) && std::find(order.begin(), order.end(), tag) == order.end())
                order.push_back(tag);
        }
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(module->ActionCount(), 0);
}

// Reads the log from disk at each call, so it has to be called after the code whose messages are
// wanted.
std::string ErrorLogText()
{
    std::string text;
    host::ReadWholeFile(GetGameLogPath(), &text);
    return text;
}

TEST_F(LmActionTest, OutOfOrderGroupCallsAreReportedAndChangeNothing)
{
    PostEndGroup(&core);
    PostNextGroup(&core);
    CreateDelayEvent(&core, 0, Done(1));
    Tick();
    EXPECT_EQ(DoneCount(1), 1) << "no group was made current";
    const std::string log = ErrorLogText();
    EXPECT_NE(log.find("can't EndGroup without BeginGroup!"), std::string::npos) << log;
    EXPECT_NE(log.find("can't NextGroup without BeginGroup!"), std::string::npos) << log;
}

TEST_F(LmActionTest, StoppedActionDeliversNoDoneButItsStepStillCompletes)
{
    CLmObject* t = Target();
    PostBeginGroup(&core);
    // 1000 is 200 steps of 5 away, so the move can't end by itself within the few ticks here. The
    // second step can run only because the stop counts as the end of the action.
    const uint64_t move = CreateMoveTo(&core, t, 1000, 0, 5, 0, 0, Done(1));
    PostNextGroup(&core);
    CreateDelayEvent(&core, 0, Done(2));
    PostEndGroup(&core);
    Tick();
    Tick();
    Tick();
    Tick();
    const double x = t->GetX();
    EXPECT_GT(x, 0.0);
    PostStopAction(&core, move);
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(t->GetX(), x) << "stays where it is";
    EXPECT_EQ(DoneCount(1), 0);
    EXPECT_EQ(DoneCount(2), 1) << "the next step ran";
}

TEST_F(LmActionTest, StopGroupTreeStopsTheSequenceEvenAfterItsFirstStepEnded)
{
    CLmObject* t = Target();
    // The second step holds a move and a nested group with another move. Stopping the tree by the
    // first handle has to reach both, although the step that was current when the handle was given
    // out has already ended.
    const uint64_t group = PostBeginGroup(&core);
    CreateDelayEvent(&core, 0, Done(1));
    PostNextGroup(&core);
    CreateMoveTo(&core, t, 1000, 0, 5, 0, 0, Done(2));
    PostBeginGroup(&core);
    CreateMoveTo(&core, t, 1000, 0, 5, 0, 0, Done(3));
    PostEndGroup(&core);
    PostEndGroup(&core);
    for (int i = 0; i < 6; ++i)
        Tick();
    EXPECT_EQ(DoneCount(1), 1);
    EXPECT_TRUE(module->IsGroupLive(group)) << "the handle names the rest of the sequence";
    PostStopGroupTree(&core, group);
    for (int i = 0; i < 6; ++i)
        Tick();
    EXPECT_EQ(module->ActionCount(), 0);
    EXPECT_EQ(DoneCount(2) + DoneCount(3), 0);
    EXPECT_FALSE(module->IsGroupLive(group));
}

TEST_F(LmActionTest, ActionAddedToAStepWhosePreviousStepEndedStartsAtOnce)
{
    PostBeginGroup(&core);
    CreateDelayEvent(&core, 0, Done(1));
    PostNextGroup(&core);
    Tick();  // the first step ends while the second is still being filled
    Tick();
    EXPECT_EQ(DoneCount(1), 1);
    // The group stays current across ticks until its end call. This delay joins a step whose turn
    // has already come, so no ending of an earlier step is left to start it.
    CreateDelayEvent(&core, 0, Done(2));
    PostEndGroup(&core);
    Tick();
    Tick();
    EXPECT_EQ(DoneCount(2), 1);
}

TEST_F(LmActionTest, DeletingAnObjectStopsItsActions)
{
    CLmObject* t = Target();
    CreateMoveTo(&core, t, 1000, 0, 5, 0, 0, Done(1));
    CreatePulseAlpha(&core, t, 0.1, -1, 30, 1, 0, Done(2));
    Tick();
    EXPECT_EQ(module->ActionCount(), 2);
    // The count drops without a tick in between: deleting an object removes its actions within the
    // call. Waiting for the next run would leave them pointing at a dead object.
    module->DeleteObject(t->GetId());
    EXPECT_EQ(module->ActionCount(), 0);
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(DoneCount(1) + DoneCount(2), 0);
    // An action posted for an object deleted before it arrives never touches it.
    CLmObject* u = Target();
    CreateMoveTo(&core, u, 1000, 0, 5, 0, 0, Done(3));
    module->DeleteObject(u->GetId());
    Tick();
    Tick();
    EXPECT_EQ(DoneCount(3), 0);
}

TEST_F(LmActionTest, StopPostedBeforeACreationLeavesTheNewActionAlone)
{
    CLmObject* t = Target();
    // A stop by object covers what was created before it was posted. The move created next is for
    // the same object and must survive, although both messages arrive in the same tick.
    PostStopObjectActions(&core, t->GetId());
    CreateMoveTo(&core, t, 20, 0, 5, 0, 0, Done(1));
    EXPECT_GT(TicksUntilDone(1), 0);
    EXPECT_EQ(t->GetX(), 20.0);
    // Stopping by object after the creation does stop it.
    CreateMoveTo(&core, t, 1000, 0, 5, 0, 0, Done(2));
    PostStopObjectActions(&core, t->GetId());
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(DoneCount(2), 0);
    EXPECT_EQ(t->GetX(), 20.0);
}

TEST_F(LmActionTest, StopActionCarriesTheWholeHandle)
{
    CLmObject* t = Target();
    const uint64_t h = CreateMoveTo(&core, t, 1000, 0, 5, 0, 0, nullptr);
    Tick();
    // Setting bit 40 leaves the low 32 bits equal to the real handle. If the handle were cut to 32
    // bits anywhere on its way, this message would stop the move.
    core.PostModuleMessage(1002, kLmMsgStopAction, static_cast<intptr_t>(h | (uint64_t(1) << 40)), 0);
    Tick();
    EXPECT_EQ(module->ActionCount(), 1) << "another handle: not stopped";
    PostStopAction(&core, h);
    Tick();
    Tick();
    EXPECT_EQ(module->ActionCount(), 0);
}

TEST_F(LmActionTest, DoneHandlerDeletingTheTargetAndQueryHook)
{
    EventRecorder* t = new EventRecorder;
    module->AddObject(t, nullptr);
    t->SetPos(0, 0);
    LmEvent done;
    MakeEvent(done, t->GetId(), 80000051, 0, 0);
    const int id = t->GetId();
    // The moving object is also the receiver of its own done record, so the delivery destroys the
    // target while its action is still being finished.
    t->onEvent = [this, id](const LmEvent& e) {
        if (e.eventId == 80000051)
            module->DeleteObject(id);
    };
    CreateMoveTo(&core, t, 10, 0, 5, 0, 0, &done);
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(module->FindById(id), nullptr);
    // QueryEvent reaches the done target of a stopped action, without the delivery.
    CreateDelayEvent(&core, 100000, Done(9));
    // Of the two long delays only this one is stopped. Its tag 10 in the last query shows that the
    // record of the stopped action was offered, and the done count shows that it was not
    // delivered.
    const uint64_t h = CreateDelayEvent(&core, 100000, Done(10));
    Tick();
    PostStopAction(&core, h);
    Tick();
    Tick();
    ASSERT_FALSE(sink->queried.empty());
    EXPECT_EQ(sink->queried.back().p1, 10);
    EXPECT_EQ(DoneCount(10), 0);
}

TEST_F(LmActionTest, ShutdownDropsPendingActionsAndCreatorsAnswerZeroAfterwards)
{
    CLmObject* t = Target();
    CreateMoveTo(&core, t, 1000, 0, 5, 0, 0, Done(1));
    CreateDelayEvent(&core, 0, Done(2));  // still posted
    Tick();
    module->Shutdown();
    EXPECT_EQ(module->NewAction(), nullptr);
    EXPECT_EQ(module->ObjectCount(), 0);
}

// A done handler that shuts the module down ends the run there; the action in front of the
// finished one died with the pool and is not read again (clean under ASan).
TEST_F(LmActionTest, DoneHandlerShuttingTheModuleDownEndsTheRun)
{
    CreateDelayEvent(&core, 100000, nullptr);  // stays pending in front
    CreateDelayEvent(&core, 0, Done(1));
    // Due in the same run as the action before it. Its tag must not appear in the list, because
    // the shutdown in the first handler ends the run before this action's turn.
    CreateDelayEvent(&core, 0, Done(2));
    CLmObjectModule* m = module;
    std::vector<intptr_t> delivered;  // the sink itself goes with the shutdown
    sink->onEvent = [m, &delivered](const LmEvent& e) {
        delivered.push_back(e.p1);
        m->Shutdown();
    };
    Tick();
    EXPECT_EQ(delivered, std::vector<intptr_t>{1});
    EXPECT_EQ(module->ObjectCount(), 0);
    EXPECT_EQ(module->NewAction(), nullptr);
}

// Resize makes a negative size 0: starting or goal sizes below 0 are taken as 0, so the action
// still reaches its goal instead of resizing to its start forever.
TEST_F(LmActionTest, ResizeToTakesNegativeSizesAsZero)
{
    struct Case {
        int width, height, toWidth, toHeight, stepWidth, stepHeight;
        double endWidth, endHeight;
    };
    // Row one grows from 0 by 5 to 10, row two from 0 by 2 to 6. Row three shrinks to 0 although
    // its step is positive, so the sign of the step need not match. In row four start and goal
    // both become 0, so steps of 0 are accepted.
    const Case cases[] = {
        {-5, 10, 10, 10, 5, 0, 10, 10},
        {10, -3, 10, 6, 0, 2, 10, 6},
        {10, 10, -5, 10, 5, 0, 0, 10},
        {-5, -5, -1, -1, 0, 0, 0, 0},
    };
    intptr_t tag = 1;
    for (const Case& c : cases) {
        CLmObject* t = Target();
        ASSERT_NE(CreateResizeTo(&core, t, c.width, c.height, c.toWidth, c.toHeight, c.stepWidth,
                                 c.stepHeight, Done(tag)),
                  0u)
            << tag;
        EXPECT_GT(TicksUntilDone(tag, 50), 0) << tag;
        EXPECT_EQ(t->GetWidth(), c.endWidth) << tag;
        EXPECT_EQ(t->GetHeight(), c.endHeight) << tag;
        ++tag;
    }
}

}  // namespace
