// The input module with a real object module: scripted input and the events each object gets
// (enter, click, drag, double click, wheel and keys to the focus object, GBK characters, rest,
// modal objects, focus loss), and the hand-back of every pooled record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmPaintJob.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "tests/support/CursorFixture.h"
#include "tests/support/FakeModule.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::EventRecorder;
using lmtest::FakeModule;
using lmtest::FakeSteadyClock;

// Every input trigger an object can bind to itself.
const int32_t kAllInputs[] = {
    kLmEvMouseEnter,  kLmEvMouseLeave, kLmEvMouseMove, kLmEvLeftDown,   kLmEvLeftUp,    kLmEvClick,
    kLmEvLeftDrag,    kLmEvRightDown,  kLmEvRightUp,   kLmEvRightClick, kLmEvRightDrag, kLmEvButtonUp,
    kLmEvDoubleClick, kLmEvRest,       kLmEvRestEnd,   kLmEvMiddle,     kLmEvWheelAway, kLmEvWheelTowards,
    kLmEvKeyDown,     kLmEvKeyUp,      kLmEvChar,      kLmEvFirstPress, kLmEvFocusLost, kLmEvCursorEnter,
    kLmEvCursorLeave, kLmEvGotFocus,   kLmEvLostFocus,
};

// Runs the real input and object modules against a fake paint module. A test calls the input
// module's window handlers directly, which update its state at once and post events, and then
// calls Run so that the objects receive them. The objects log what arrives, and the map of states
// keeps a snapshot of the input state that came with an event, so both the order of events and
// their contents can be checked.
class InputModuleTest : public testing::Test {
protected:
    InputModuleTest()
    {
        objects = new CLmObjectModule;
        auto* paint = new FakeModule(kLmPaintModuleId, "PaintModule", nullptr);
        // Message 1033 hands over a paint job that the receiver has to free. No real painter is
        // loaded, so the fake frees it here, or the jobs would leak.
        paint->onMessage = [](int32_t msg, intptr_t p1, intptr_t) {
            if (msg == 1033)
                FreePaintJob(reinterpret_cast<LmPaintJob*>(p1));
            return 0;
        };
        input = new CLmInputModule;
        core.LoadModule(objects, true, false);
        core.LoadModule(paint, true, false);
        core.LoadModule(input, true, true);
        // Half of 800 x 600 is 400 x 300, so the view starts at (0, 0) and pointer positions equal
        // object positions. The one test that needs an offset moves the centre itself.
        objects->SetViewCentre(400, 300);
        objects->SetViewSize(800, 600);
        Run();
    }
    // Unloads while the fixture's members are still alive, since the handlers set in Make write
    // into the map of states.
    ~InputModuleTest() override { core.UnloadAllModules(); }

    // A shown, enabled object of 40 x 40 centred at (x, y) that binds the triggers to itself.
    EventRecorder* Make(double x, double y, std::vector<int32_t> triggers = {})
    {
        auto* o = new EventRecorder;
        objects->AddObject(o, nullptr);
        o->SetSize(40, 40);
        o->SetPos(x, y);
        o->Show();
        // An empty list stands for the full set of triggers, which is why a test that wants none
        // has to pass kNoBinding.
        if (triggers.empty())
            triggers.assign(std::begin(kAllInputs), std::end(kAllInputs));
        for (int32_t t : triggers) {
            // The marker is skipped, so a list holding it alone leaves the object without
            // bindings.
            if (t != kNoBinding)
                o->BindEventToSelf(t);
        }
        o->Update();
        o->onEvent = [o, this](const LmEvent& e) {
            // p2 is the module's state copy, valid while the event is delivered.
            if (e.p2 != 0 && e.p2 != kOwnData)
                states[o].push_back(*reinterpret_cast<const LmInputState*>(e.p2));
        };
        return o;
    }

    // One tick after ms: the object module delivers what was posted, the input module runs
    // every 100 ms and takes its records back.
    void Run(uint32_t ms = 101)
    {
        // The default of 101 ms is just over the 100 ms period of the input module, so a plain Run
        // gives that module a turn.
        clock.AdvanceMs(ms);
        core.Tick();
    }

    static std::vector<int32_t> Ids(const EventRecorder* o)
    {
        std::vector<int32_t> ids;
        for (const LmEvent& e : o->received)
            ids.push_back(e.eventId);
        return ids;
    }
    // Empties the event lists only. A test that reads states by index after this has to clear that
    // map as well, or index 0 is still an older snapshot.
    static void Clear(std::initializer_list<EventRecorder*> list)
    {
        for (EventRecorder* o : list)
            o->received.clear();
    }

    // Not an address. The handler in Make compares p2 with it first, so that it does not read this
    // number as a pointer to a state.
    static constexpr intptr_t kOwnData = 0x5A5A;
    static constexpr int32_t kNoBinding = -1;
    FakeSteadyClock clock;
    GameCore core;
    CLmObjectModule* objects = nullptr;
    CLmInputModule* input = nullptr;
    // Filled only for events that carried a state copy, so an index here matches the index in
    // received only if no event with a zero or private p2 came in between.
    std::map<const EventRecorder*, std::vector<LmInputState>> states;
};

TEST_F(InputModuleTest, ClickEntersPressesReleasesAndClicksTheHoverObject)
{
    EventRecorder* a = Make(100, 100);
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    input->OnLButtonUp(100, 100, 0);
    // The three calls above merely post. One run delivers everything in posting order, which is
    // why the list can be compared as a whole.
    Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvMouseEnter, kLmEvMouseMove, kLmEvFirstPress, kLmEvLeftDown,
                                            kLmEvLeftUp, kLmEvClick, kLmEvButtonUp, kLmEvMouseMove}))
        << "enter and move from the hover change, the first press, then press, release, click (no focus: "
           "not an input target)";
    ASSERT_FALSE(states[a].empty());
    EXPECT_EQ(states[a][0].x, 100);
    // The snapshot sent with the enter event already names the object as the hover, so the state
    // is updated before the event is made.
    EXPECT_EQ(states[a][0].hover, a->GetId());
    // Gives the input module one more turn to collect the records that the first run delivered.
    Run();
    EXPECT_EQ(input->PendingRecords(), 0) << "every posted record came back to the pools";
}

TEST_F(InputModuleTest, DragOutsideAndReleaseGivesNoClickAndKeepsTheHover)
{
    EventRecorder* a = Make(100, 100);
    EventRecorder* b = Make(300, 300);
    EventRecorder* listener = Make(600, 500);
    input->SetListener(listener->GetId());
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    Run();
    Clear({a, b, listener});
    // Cleared together with the event lists, so that the first snapshot of a is the one that came
    // with the drag.
    states.clear();
    // The button flag makes this move a drag: the pressed object stays the hover although the
    // pointer is now over b.
    input->OnMouseMove(300, 300, host::MK_LBUTTON);
    input->OnLButtonUp(300, 300, 0);
    Run();
    EXPECT_EQ(Ids(b), std::vector<int32_t>({kLmEvMouseEnter, kLmEvMouseMove}))
        << "b becomes the hover only once the button is up";
    std::vector<int32_t> aIds = Ids(a);
    EXPECT_EQ(aIds, std::vector<int32_t>({kLmEvLeftDrag, kLmEvLeftUp, kLmEvMouseLeave}))
        << "drag to the pressed object, its release, no click";
    // The listener gets the button-up in addition to drag and release, while a does not, because
    // the pointer was no longer over it. In the click test, released over the object, a gets it
    // too.
    EXPECT_EQ(Ids(listener), std::vector<int32_t>({kLmEvLeftDrag, kLmEvLeftUp, kLmEvButtonUp}));
    ASSERT_FALSE(states[a].empty());
    // The offset is measured from the previous pointer position: 300 - 100 = 200 on both axes.
    EXPECT_EQ(states[a][0].dx, 200);
    EXPECT_EQ(states[a][0].dy, 200);
}

TEST_F(InputModuleTest, DoubleClickNeedsTheSamePointWithinTheTimeOfTheModulesRuns)
{
    struct Case {
        const char* name;
        int secondX;
        int ticksBetween;  // 101 ms each
        int32_t second;
    };
    // Four runs, 404 ms, still pair the two presses and five, 505 ms, do not, so the limit lies
    // between them. The last row shows that a shift of one pixel is enough to break the pair.
    const Case cases[] = {
        {"same point, 101 ms", 100, 1, kLmEvDoubleClick},
        {"same point, 404 ms", 100, 4, kLmEvDoubleClick},
        {"same point, 505 ms", 100, 5, kLmEvLeftDown},
        {"another point", 101, 1, kLmEvLeftDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Binding just these two triggers leaves out moves, releases and clicks, so the list after
        // the second press has one entry.
        EventRecorder* a = Make(100, 100, {kLmEvLeftDown, kLmEvDoubleClick});
        input->OnMouseMove(100, 100, 0);
        Run();
        input->OnLButtonDown(100, 100, 0);
        input->OnLButtonUp(100, 100, 0);
        for (int i = 0; i < c.ticksBetween; ++i)
            Run();
        a->received.clear();
        // Position 101 is still inside the object, which spans 80 to 120, so in the last case the
        // press reaches it and only the pairing fails.
        input->OnLButtonDown(c.secondX, 100, 0);
        input->OnLButtonUp(c.secondX, 100, 0);
        Run();
        EXPECT_EQ(Ids(a), std::vector<int32_t>({c.second})) << "a bound double click replaces the press";
        // Clears the ground for the next case. The object goes, the pointer leaves its place, and
        // six runs, 606 ms, outlast the longest gap in the table, so the next first press cannot
        // pair with this last one.
        objects->DeleteObject(a->GetId());
        input->OnMouseMove(700, 500, 0);
        for (int i = 0; i < 6; ++i)
            Run();
    }
}

TEST_F(InputModuleTest, HoverChangeBetweenPressesCancelsTheDoubleClick)
{
    EventRecorder* a = Make(100, 100, {kLmEvLeftDown, kLmEvDoubleClick});
    // Spans 180 to 220 and so does not overlap the first object, which ends at 120. The two moves
    // below therefore change the hover twice.
    Make(200, 100, {kLmEvLeftDown});
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    input->OnLButtonUp(100, 100, 0);
    input->OnMouseMove(200, 100, 0);
    input->OnMouseMove(100, 100, 0);
    Run();
    a->received.clear();
    // Same point and a single 101 ms run since the last press, which the table in the previous
    // test counts as a double click. The visit to the neighbour is the one difference.
    input->OnLButtonDown(100, 100, 0);
    Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvLeftDown}));
}

TEST_F(InputModuleTest, WheelKeysAndCharactersGoToTheFocusObject)
{
    EventRecorder* f = Make(100, 100);
    // Needed before the press: it is the press on an input target that gives the object the focus.
    f->SetInputTarget(1);
    EventRecorder* other = Make(300, 300);
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    input->OnLButtonUp(100, 100, 0);
    input->OnMouseMove(300, 300, 0);  // the hover leaves; the focus stays
    Run();
    EXPECT_EQ(input->GetState().focus, f->GetId());
    EXPECT_TRUE(f->GetFlags() & LM_OBJ_FOCUS);
    Clear({f, other});
    states.clear();

    // A positive amount is reported as turning away from the user and a negative one as turning
    // towards. The pointer is over the other object for both, so the target is chosen by focus and
    // not by position.
    input->OnMouseWheel(300, 300, 120, 0);
    input->OnMouseWheel(300, 300, -120, 0);
    input->OnKeyDown('A', 1, 0x1E);
    input->OnKeyUp('A', 1, 0xC01E);
    input->OnChar(0xD6, 1, 0);  // lead byte of a GBK character: nothing yet
    input->OnChar(0xD0, 1, 0);
    input->OnChar(0x0D, 1, 0);  // control character: nothing
    input->OnChar(0x80, 1, 0);  // the euro sign is one byte, not a lead
    input->OnChar('x', 1, 0);
    Run();
    EXPECT_EQ(Ids(f), std::vector<int32_t>({kLmEvWheelAway, kLmEvWheelTowards, kLmEvKeyDown, kLmEvKeyUp,
                                            kLmEvChar, kLmEvChar, kLmEvChar}));
    // Two moves or nothing at all are accepted for the hover object; a wheel, key or character
    // event among them fails the test.
    EXPECT_TRUE(Ids(other).empty() || Ids(other) == std::vector<int32_t>({kLmEvMouseMove, kLmEvMouseMove}))
        << "the hover object gets no wheel, key or character";
    const std::vector<LmInputState>& s = states[f];
    // Has to stop the test on a mismatch, since the checks below index up to 6. The order is two
    // wheel events, key down, key up, then three characters, of which the first holds two bytes.
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[2].keyDown, static_cast<uint32_t>('A'));
    EXPECT_EQ(s[3].keyDown, 0u) << "key-up of the held key clears the key-down code";
    EXPECT_EQ(s[3].keyUp, static_cast<uint32_t>('A'));
    EXPECT_EQ(s[4].character[0], 0xD6);
    EXPECT_EQ(s[4].character[1], 0xD0);
    EXPECT_EQ(s[5].character[0], 0x80);
    EXPECT_EQ(s[5].character[1], 0);
    EXPECT_EQ(s[6].character[0], 'x');
}

TEST_F(InputModuleTest, RestFiresOnceAndTheNextMoveEndsIt)
{
    EventRecorder* a = Make(100, 100, {kLmEvRest, kLmEvRestEnd});
    input->OnMouseMove(100, 100, 0);
    // Twelve runs are 1212 ms without movement, enough for the rest to be reported, and the single
    // entry below shows that it is not repeated while the pointer stays put.
    for (int i = 0; i < 12; ++i)
        Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvRest}));
    // One pixel is enough to end the rest. Moves are not bound here, so the list holds nothing but
    // the two rest events.
    input->OnMouseMove(101, 100, 0);
    Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvRest, kLmEvRestEnd}));
}

TEST_F(InputModuleTest, ModalObjectKeepsTheHoverFromObjectsOutsideIt)
{
    EventRecorder* inside = Make(100, 100);
    EventRecorder* outside = Make(300, 300);
    input->SetModalObject(inside->GetId());
    input->OnMouseMove(100, 100, 0);
    input->OnMouseMove(300, 300, 0);
    Run();
    // The hover stays with the modal object although the pointer is outside it and, as its last
    // event below shows, it was told that the pointer left.
    EXPECT_EQ(input->GetState().hover, inside->GetId());
    EXPECT_EQ(Ids(outside), std::vector<int32_t>()) << "no enter for an object outside the modal one";
    std::vector<int32_t> ids = Ids(inside);
    EXPECT_EQ(ids.back(), kLmEvMouseLeave);
    inside->Hide();
    inside->Update();
    // No run is needed after the hiding: the check for a modal object that is no longer shown is
    // made while these moves are handled.
    input->OnMouseMove(301, 300, 0);
    input->OnMouseMove(300, 300, 0);
    EXPECT_EQ(input->GetModalObject(), 0) << "a hidden modal object is forgotten";
}

TEST_F(InputModuleTest, BindingWithItsOwnDataKeepsItAndTheStateCopyGoesBack)
{
    EventRecorder* a = Make(100, 100, {kNoBinding});
    // The record carries its own id 777 and its own p2, so it differs from what BindEventToSelf
    // sets up in Make. No other trigger is bound, so the hover events do not show up in the list.
    a->BindEvent(kLmEvLeftDown, a->GetId(), 777, 5, kOwnData);
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    Run();
    ASSERT_EQ(a->received.size(), 1u);
    EXPECT_EQ(a->received[0].eventId, 777);
    EXPECT_EQ(a->received[0].p2, kOwnData) << "a binding's own p2 is delivered, never replaced or freed";
    // The state copy was not delivered, as the binding's own p2 took its place, but it still has
    // to return to its pool before the count can reach 0.
    Run();
    EXPECT_EQ(input->PendingRecords(), 0);
}

TEST_F(InputModuleTest, FocusLossReleasesButtonsLeavesAndResetsTheState)
{
    EventRecorder* a = Make(100, 100);
    a->SetInputTarget(1);
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    Run();
    a->received.clear();
    // One call ends everything in progress: the held button is released, the pointer leaves and
    // the focus goes, in the order listed below.
    input->OnKillFocus();
    Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>(
                          {kLmEvFocusLost, kLmEvLeftUp, kLmEvMouseLeave, kLmEvMouseLeave, kLmEvLostFocus}));
    LmInputState s;
    input->GetInputState(&s);
    LmInputState zero{};
    // Compares the raw bytes, so a field added to the state later is covered without a change
    // here.
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
    // The reset also dropped the hover, so a move has to find the object again before the press.
    // Clearing the list afterwards leaves the events of the press alone.
    input->OnMouseMove(101, 100, 0);
    Run();
    a->received.clear();
    input->OnLButtonDown(101, 100, 0);
    Run();
    ASSERT_FALSE(a->received.empty());
    EXPECT_EQ(Ids(a).front(), kLmEvFirstPress) << "the first press after a focus loss is reported again";
}

TEST_F(InputModuleTest, DisabledInputDropsEverythingButTheFirstPress)
{
    EventRecorder* a = Make(100, 100);
    // The hover is settled while input is still enabled, so the press below has an object to
    // report to.
    input->OnMouseMove(100, 100, 0);
    Run();
    a->received.clear();
    core.SendModuleMessage(kLmInputModuleId, kLmMsgInputDisable, 0, 0);
    // The object has the full set of triggers bound, so the lone first press in the list shows
    // that the press itself, the key and the character were dropped by the module and not for want
    // of a binding.
    input->OnLButtonDown(100, 100, 0);
    input->OnKeyDown('A', 1, 0);
    input->OnChar('a', 1, 0);
    Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvFirstPress}));
    core.SendModuleMessage(kLmInputModuleId, kLmMsgInputEnable, 0, 0);
    EXPECT_TRUE(input->IsInputEnabled());
}

TEST_F(InputModuleTest, CursorObjectDrawsTheCursorWhileItIsShown)
{
    EventRecorder* cursor = Make(0, 0, {kNoBinding});
    // The input module finds the cursor object by this name, and the refresh event reaches it
    // although no trigger is bound.
    cursor->SetName("object_cursor");
    // What the object answers to the refresh event comes back as the result of UpdateCursor, so 7
    // proves that the answer was passed through.
    cursor->answer = 7;
    EXPECT_EQ(input->UpdateCursor(), 7);
    ASSERT_EQ(cursor->received.size(), 1u);
    EXPECT_EQ(cursor->received[0].eventId, kLmEvCursorRefresh);
    input->ShowCursor(0);
    EXPECT_EQ(input->UpdateCursor(), 0);
    EXPECT_EQ(cursor->received.size(), 1u) << "a hidden cursor is not refreshed";
    input->ShowCursor(1);
}

// Cursors the module loaded from files are freed when another replaces them, so a skin that
// sets its cursor again and again does not keep every one; cursors it was only handed stay.
TEST_F(InputModuleTest, CursorsLoadedFromFilesAreFreedWhenReplaced)
{
    const std::string path = host::JoinPath(host::GetDataFolder(), "pointer.cur");
    ASSERT_TRUE(host::WriteWholeFile(path, lmtest::MakeCursorFile(1)));
    const host::HCURSOR first = host::LoadCursorFromFile(path.c_str());
    const host::HCURSOR second = host::LoadCursorFromFile(path.c_str());
    const host::HCURSOR handed = host::LoadCursorFromFile(path.c_str());
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_NE(handed, 0u);
    // Adopting passes ownership to the module, while SetCursorHandle below merely lends it a
    // cursor. The choice of call decides who frees the handle later.
    input->AdoptCursorHandle(first);
    input->AdoptCursorHandle(second);
    // Destroying a handle that is already gone fails, so false is the sign that the module freed
    // it when the second cursor took its place.
    EXPECT_FALSE(host::DestroyCursor(first)) << "the replaced cursor was freed";
    input->SetCursorHandle(handed);
    // An adopted cursor is freed even when its successor is a lent one.
    EXPECT_FALSE(host::DestroyCursor(second));
    // A stock arrow takes the place of the lent cursor first, so that the module no longer uses it
    // when the test destroys it. The destroy succeeds, which shows that the module left it alone,
    // and it also cleans up.
    input->SetCursorHandle(host::LoadCursor(nullptr, host::IDC_ARROW));
    EXPECT_TRUE(host::DestroyCursor(handed)) << "a cursor the module was handed is its caller's";
}

TEST_F(InputModuleTest, RightMiddleAndWindowDoubleClickReachListenerAndHover)
{
    EventRecorder* a = Make(100, 100);
    EventRecorder* listener = Make(600, 500);
    input->SetListener(listener->GetId());
    input->OnMouseMove(100, 100, 0);
    // Uses up the first press, which would otherwise appear in the lists of the first case.
    input->OnLButtonDown(100, 100, 0);
    input->OnLButtonUp(100, 100, 0);
    Run();
    struct Case {
        const char* name;
        // Stored as a function so that the input happens inside the loop, after the lists have
        // been cleared, and not while the table is being built.
        std::function<void()> input;
        std::vector<int32_t> hover;
        std::vector<int32_t> listener;
    };
    const Case cases[] = {
        {"right press, drag away and back, release over the object",
         [this] {
             // The two moves with the button held arrive as two drags. The release is over the
             // object again, so it counts as a click despite the detour, and the click goes to the
             // object but not to the listener.
             input->OnRButtonDown(100, 100, host::MK_RBUTTON);
             input->OnMouseMove(300, 300, host::MK_RBUTTON);
             input->OnMouseMove(100, 100, host::MK_RBUTTON);
             input->OnRButtonUp(100, 100, 0);
         },
         {kLmEvRightDown, kLmEvRightDrag, kLmEvRightDrag, kLmEvRightUp, kLmEvRightClick, kLmEvButtonUp},
         {kLmEvRightDown, kLmEvRightDrag, kLmEvRightDrag, kLmEvRightUp, kLmEvButtonUp}},
        {"right press, release elsewhere",
         [this] {
             // Press at 100 and release at 300 with no move between: the object gets the release
             // but neither click nor button-up. The last move brings the pointer back for the next
             // case.
             input->OnRButtonDown(100, 100, host::MK_RBUTTON);
             input->OnRButtonUp(300, 300, 0);
             input->OnMouseMove(100, 100, 0);
         },
         {kLmEvRightDown, kLmEvRightUp, kLmEvMouseMove},
         {kLmEvRightDown, kLmEvRightUp, kLmEvButtonUp, kLmEvMouseMove}},
        {"middle press and release",
         [this] {
             // Press and release of the middle button share one trigger, so it appears twice in
             // both lists.
             input->OnMButtonDown(100, 100, host::MK_MBUTTON);
             input->OnMButtonUp(100, 100, 0);
         },
         {kLmEvMiddle, kLmEvMiddle},
         {kLmEvMiddle, kLmEvMiddle}},
        {"the window's own double click",
         [this] { input->OnLButtonDblClk(100, 100, host::MK_LBUTTON); },
         {kLmEvDoubleClick, kLmEvLeftDown},
         {kLmEvDoubleClick, kLmEvLeftDown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear({a, listener});
        c.input();
        Run();
        EXPECT_EQ(Ids(a), c.hover);
        EXPECT_EQ(Ids(listener), c.listener);
        // The cases run one after another on the same module, so they have to end with no button
        // down and the hover back on the object. The window's own double click reports a press
        // without a release and still must not leave the left button marked as down.
        EXPECT_EQ(input->GetState().bits & (kLmInputRightDown | kLmInputMiddleDown | kLmInputLeftDown), 0u);
        EXPECT_EQ(input->GetState().hover, a->GetId());
    }
}

TEST_F(InputModuleTest, RunRefreshesTheHoverAndDropsAHiddenFocusObject)
{
    EventRecorder* a = Make(100, 100);
    a->SetInputTarget(1);
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    input->OnLButtonUp(100, 100, 0);
    Run();
    ASSERT_EQ(input->GetState().focus, a->GetId());
    a->received.clear();
    // No pointer call follows the hiding, so the module's own run has to notice that its hover and
    // focus object has gone from view.
    a->Hide();
    a->Update();
    Run();  // the input module's run sees the hidden hover and focus objects
    Run();  // the object module delivers what it posted
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvMouseLeave, kLmEvLostFocus}));
    EXPECT_EQ(input->GetState().hover, 0);
    EXPECT_EQ(input->GetState().focus, 0);
    // The focus is held in two places, the module's state and a flag on the object, and both have
    // to be cleared.
    EXPECT_FALSE(a->GetFlags() & LM_OBJ_FOCUS);

    // An object that appears under a resting pointer becomes the hover without a move.
    EventRecorder* b = Make(100, 100);
    // Two runs again: the first lets the input module find the new object under the pointer, the
    // second delivers the events it posted.
    Run();
    Run();
    EXPECT_EQ(Ids(b), std::vector<int32_t>({kLmEvMouseEnter, kLmEvMouseMove}));
    EXPECT_EQ(input->GetState().hover, b->GetId());
}

TEST_F(InputModuleTest, OtherEventIdsArePostedAsPlainRecords)
{
    EventRecorder* a = Make(100, 100, {kNoBinding});
    // Ids that are not input triggers are posted straight to the object given. The two calls below
    // return 0 and post nothing, one for want of a binding and one because the target is 0.
    EXPECT_EQ(input->FireInputEvent(80000001, a->GetId()), 1) << "no binding is needed";
    EXPECT_EQ(input->FireInputEvent(kLmEvLeftDown, a->GetId()), 0) << "an input trigger without a binding";
    EXPECT_EQ(input->FireInputEvent(80000001, 0), 0);
    Run();
    // One record out of three calls. Its p1 and p2 are zero, so no state copy travels with a plain
    // record.
    ASSERT_EQ(a->received.size(), 1u);
    EXPECT_EQ(a->received[0].targetId, a->GetId());
    EXPECT_EQ(a->received[0].eventId, 80000001);
    EXPECT_EQ(a->received[0].p1, 0);
    EXPECT_EQ(a->received[0].p2, 0);
    Run();
    EXPECT_EQ(input->PendingRecords(), 0);
}

TEST_F(InputModuleTest, PointerIsKeptRelativeToTheViewsTopLeft)
{
    objects->SetViewCentre(500, 350);  // the view's left and top are now 100 and 50
    EventRecorder* a = Make(150, 100);
    input->OnMouseMove(150, 100, 0);
    // The view starts at (100, 50), so the window point (150, 100) is kept as 150 - 100 = 50 and
    // 100 - 50 = 50. No run is needed, as the state changes within the call.
    EXPECT_EQ(input->GetState().x, 50);
    EXPECT_EQ(input->GetState().y, 50);
    EXPECT_EQ(input->GetState().hover, a->GetId()) << "the hit test adds the view's corner back";
    input->OnMouseMove(152, 101, 0);
    // Both positions are shifted by the same corner, so the difference does not depend on the
    // view: 152 - 150 = 2 and 101 - 100 = 1.
    EXPECT_EQ(input->GetState().dx, 2);
    EXPECT_EQ(input->GetState().dy, 1);
}

TEST_F(InputModuleTest, UnloadWithRecordsInFlightKeepsThemReadableUntilTheyComeBack)
{
    EventRecorder* a = Make(100, 100);
    input->OnMouseMove(100, 100, 0);
    input->OnLButtonDown(100, 100, 0);
    // Without records still under way the unload below would test nothing, so the test stops here
    // if there are none.
    ASSERT_GT(input->PendingRecords(), 0);
    core.UnloadModule(kLmInputModuleId);  // the object module has not delivered them yet
    // The pointer must not be used after the unload, and clearing it makes a slip show at once.
    input = nullptr;
    Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvMouseEnter, kLmEvMouseMove, kLmEvFirstPress, kLmEvLeftDown}))
        << "delivered from the old module's pools, which outlive it";
    // The handler copied this state out of the old module's memory after the unload, so a correct
    // x of 100 shows that the memory was still intact.
    ASSERT_FALSE(states[a].empty());
    EXPECT_EQ(states[a].back().x, 100);

    // A module loaded later takes the old records back (1044 waited for id 1005) and works.
    input = new CLmInputModule;
    core.LoadModule(input, true, true);
    // Gives the new module its turn to take over the old records. The list is cleared afterwards
    // so that the final check sees the new module's events alone.
    Run();
    a->received.clear();
    input->OnMouseMove(100, 100, 0);
    Run();
    Run();
    EXPECT_EQ(Ids(a), std::vector<int32_t>({kLmEvMouseEnter, kLmEvMouseMove}));
    EXPECT_EQ(input->PendingRecords(), 0);
}

TEST_F(InputModuleTest, WithoutTheObjectModuleNothingFires)
{
    core.UnloadModule(kLmObjectModuleId);
    objects = nullptr;
    // The id 1 stands for no object here; the calls have to answer 0 because nobody can look it
    // up.
    EXPECT_EQ(input->FireInputEvent(kLmEvLeftDown, 1), 0);
    EXPECT_EQ(input->SetFocusObject(1), 0);
    EXPECT_EQ(input->AllowsHover(1), 0);
    EXPECT_EQ(input->IsPointInObject(0, 0, 1), 0);
    // The window handlers can still be called in this state. They must post nothing, since there
    // is no module to deliver a record and hand it back, and the count would stay above 0.
    input->OnMouseMove(10, 10, 0);
    input->OnLButtonDown(10, 10, 0);
    EXPECT_EQ(input->PendingRecords(), 0);
}

}  // namespace
