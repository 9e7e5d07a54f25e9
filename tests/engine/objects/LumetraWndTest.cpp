// The engine window on the headless display: module load order and flags, timer ids, WM_SIZE,
// WM_COPYDATA only while the engine runs, unload in load order, input dropped without the input
// module, and scripted input reaching the scene's objects through the real message loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmPaintModule.h"
#include "engine/core/LmResourceModule.h"
#include "engine/objects/LumetraWnd.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Paths.h"
#include "tests/engine/objects/LumetraWndTestScene.h"
#include "tests/support/FakeModule.h"

namespace {

using namespace host;
using lmtest::SceneLog;
using lmtest::TestScene;

// Counts the view resizes and then lets the base class carry them out, so the modules and the
// scene still get the new size.
class CountingWnd : public CLumetraWnd {
public:
    int resizes = 0;
    void OnViewResize() override
    {
        ++resizes;
        CLumetraWnd::OnViewResize();
    }
};

// Notes its shutdown in the same journal that the scene writes to, which makes the unload order of
// two different modules comparable. The journal has to outlive the module.
class JournalResources : public CLmResourceModule {
public:
    explicit JournalResources(std::vector<std::string>* journal) : journal_(journal) {}
    void Shutdown() override
    {
        journal_->push_back("resource shutdown");
        CLmResourceModule::Shutdown();
    }

private:
    std::vector<std::string>* journal_;
};

class EngineWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless));
        picture = lmtest::MakeRedPicture();
    }
    // Some tests destroy the window themselves, hence the check. The window has to go before the
    // display it lives on.
    void TearDown() override
    {
        if (IsWindow(wnd.m_hWnd))
            wnd.DestroyWindow();
        ShutdownDisplay();
    }
    void Open(int x = 50, int y = 40, int w = 400, int h = 300)
    {
        // RECT takes corners, not a size: the defaults give {50, 40, 450, 340}. A failed ASSERT in
        // a helper ends only the helper, so the calling test carries on.
        ASSERT_TRUE(wnd.Create("engine", WS_POPUP | WS_VISIBLE, 0, RECT{x, y, x + w, y + h}, 0));
    }
    // The object module deletes the scene when the engine unloads, so the scene pointer must not
    // be used after the window is destroyed. The result is the engine's timer id, which the tests
    // expect not to be 0.
    UINT_PTR Start(CLmResourceModule* resources = nullptr)
    {
        scene = new TestScene(&log, picture.get());
        return wnd.InitEngine(scene, resources);
    }
    // Runs the UI loop (timers, posted input, paint) for ms of real time.
    static void Loop(DWORD ms)
    {
        const DWORD start = GetTickCount();
        // The unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0
        // and a current count of 0x10 give 0x20, or 32 ms.
        while (GetTickCount() - start < ms)
            PumpDisplay(5);
    }
    // The log is not cleared between steps, so the result is the total since the scene started,
    // not since the last loop.
    int Count(int32_t id) const
    {
        int n = 0;
        for (int32_t e : log.targetEvents)
            n += e == id;
        return n;
    }

    // The declaration order matters: members are destroyed from last to first, so the window goes
    // before the log and the picture that its scene still points to.
    std::unique_ptr<lmtest::TestPicture> picture;
    SceneLog log;
    TestScene* scene = nullptr;
    CountingWnd wnd;
};

TEST_F(EngineWindow, InitEngineLoadsTheModulesInOrderAndStartsTheScene)
{
    Open();
    EXPECT_EQ(wnd.GetViewWidth(), 400) << "WM_SIZE during creation stored the size";
    EXPECT_EQ(wnd.resizes, 1) << "and found no modules to resize";
    EXPECT_NE(Start(), 0u);
    std::vector<int32_t> ids;
    for (CLmModule* m : wnd.GetCore().GetModules()) {
        ids.push_back(m->GetID());
        EXPECT_TRUE(m->IsEnabled());
        // The object and music modules are the two that are expected to be loaded unprotected.
        const bool expectProtected = m->GetID() != kLmObjectModuleId && m->GetID() != kLmMusicModuleId;
        EXPECT_EQ(m->IsProtected(), expectProtected) << m->GetName();
    }
    // The music module stays out when there is no audio device (its Init fails).
    std::vector<int32_t> expected = {kLmResourceModuleId, kLmObjectModuleId, kLmPaintModuleId};
    // When it did load, the music module sits between the paint module and the input module, so it
    // has to be added to the list before the latter.
    if (wnd.GetCore().GetModule(kLmMusicModuleId))
        expected.push_back(kLmMusicModuleId);
    expected.push_back(kLmInputModuleId);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(wnd.GetGameObject(), scene);
    EXPECT_GT(scene->GetId(), 0) << "the root was added to the object module";
    EXPECT_EQ(log.layouts, 1) << "and laid out once";
    auto* paint = static_cast<CLmPaintModule*>(wnd.GetCore().GetModule(kLmPaintModuleId));
    EXPECT_EQ(paint->GetViewWidth(), 400);
    auto* objects = static_cast<CLmObjectModule*>(wnd.GetCore().GetModule(kLmObjectModuleId));
    EXPECT_EQ(objects->GetViewRect().right, 400);
    EXPECT_EQ(objects->GetViewRect().left, 0);
}

TEST_F(EngineWindow, ActionGroupSoundsGoToTheMusicModuleWhenItLoaded)
{
    Open();
    ASSERT_NE(Start(), 0u);
    auto* objects = static_cast<CLmObjectModule*>(wnd.GetCore().GetModule(kLmObjectModuleId));
    ASSERT_NE(objects, nullptr);
    const bool music = wnd.GetCore().GetModule(kLmMusicModuleId) != nullptr;
    // The player is a plain callable that takes the core as its first argument, so the object
    // module can start sounds without knowing the music module.
    LmSoundPlayer player = objects->GetSoundPlayer();
    EXPECT_EQ(player != nullptr, music)
        << "the delayed-sound action has the module's player exactly when it exists";
    if (player) {
        // A name without a resource plays nothing; an empty completion record sends nothing.
        const LmEvent none{};
        EXPECT_EQ(player(&wnd.GetCore(), "no such sound", 1, &none), 0);
        EXPECT_EQ(player(&wnd.GetCore(), nullptr, 1, nullptr), 0);
    }
}

TEST_F(EngineWindow, EachEngineStartTakesTheNextTimerId)
{
    Open();
    const UINT_PTR first = Start();
    CLumetraWnd second;
    ASSERT_TRUE(second.Create("second", WS_POPUP, 0, RECT{0, 0, 100, 100}, 0));
    // An engine can start without a scene and without a resource module of the caller's own, and
    // it still takes a timer id.
    const UINT_PTR next = second.InitEngine(nullptr, nullptr);
    // The ids count up across all windows of the process, so the first one here depends on how
    // many engines earlier tests started. Only the step of one to the next is fixed.
    EXPECT_GE(first, CLumetraWnd::kFirstTimerId);
    EXPECT_EQ(next, first + 1);
    EXPECT_EQ(wnd.GetTimerId(), first);
    // Destroyed by hand, because TearDown knows only the fixture's own window and shuts the
    // display down after it.
    second.DestroyWindow();
}

TEST_F(EngineWindow, SizeChangesResizeTheViewOnlyWhenNewAndNotZero)
{
    Open();
    Start();
    // Creation and start have already caused a resize and a layout, so the test compares against
    // the counts at this point.
    const int before = wnd.resizes;
    const int layouts = log.layouts;
    wnd.SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
    // A zero in just one direction is enough for the size to be ignored; the message before it has
    // zero in both.
    wnd.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 300));
    wnd.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
    EXPECT_EQ(wnd.resizes, before) << "zero and unchanged sizes change nothing";
    MoveWindow(wnd, 50, 40, 640, 480, TRUE);
    EXPECT_EQ(wnd.resizes, before + 1);
    EXPECT_EQ(wnd.GetViewWidth(), 640);
    EXPECT_EQ(log.layouts, layouts + 1) << "the root is laid out again";
    auto* paint = static_cast<CLmPaintModule*>(wnd.GetCore().GetModule(kLmPaintModuleId));
    EXPECT_EQ(paint->GetViewHeight(), 480);
}

TEST_F(EngineWindow, CopyDataReachesTheRootOnlyWhileTheEngineRuns)
{
    Open();
    COPYDATASTRUCT cds;
    // Only dwData is filled in, since that is all the scene's OnCopyData reads.
    cds.dwData = 1;
    wnd.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_EQ(log.copies, 0) << "before InitEngine there is no root";
    Start();
    cds.dwData = 2;
    wnd.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_EQ(log.copies, 1);
    wnd.DestroyWindow();
    cds.dwData = 3;
    // The window handle is gone by now, so the message is handed straight to WindowProc instead of
    // being sent.
    wnd.WindowProc(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_EQ(log.copies, 1) << "after WM_DESTROY the root is forgotten";
    EXPECT_EQ(wnd.GetGameObject(), nullptr);
}

TEST_F(EngineWindow, DestroyUnloadsTheModulesInLoadOrderAndKillsTheTimer)
{
    Open();
    Start(new JournalResources(&log.journal));
    // Starting the engine has already written a layout entry; clearing the journal makes entry 0
    // the first thing that the unload does.
    log.journal.clear();
    wnd.DestroyWindow();
    EXPECT_TRUE(wnd.GetCore().GetModules().empty());
    ASSERT_GE(log.journal.size(), 2u);
    EXPECT_EQ(log.journal[0], "resource shutdown") << "the resource module goes first";
    EXPECT_EQ(log.journal[1], "root deleted") << "then the object module, with the scene";
    // KillTimer returns false when there is no such timer, so this shows that the engine's timer
    // did not survive the window.
    EXPECT_FALSE(KillTimer(wnd.m_hWnd, wnd.GetTimerId()));
}

TEST_F(EngineWindow, TimerDispatchLogsAnUnprotectedModulesExceptionAndTheTicksGoOn)
{
    Open();
    Start();
    auto* faulty = new lmtest::FakeModule(1007, "FaultyModule", nullptr);
    // The module throws when it is run, and the exception must end at the timer dispatch rather
    // than leave the message loop.
    faulty->throwInRun = true;
    ASSERT_EQ(wnd.GetCore().LoadModule(faulty, true, false), LUMETRA_RETURN_OK);
    Loop(120);
    // More than one run means that at least one tick followed the first exception.
    EXPECT_GT(faulty->runs, 1) << "the loop kept dispatching the engine timer";
    EXPECT_NE(wnd.GetCore().GetModule(1007), nullptr) << "an unprotected module is not disabled or dropped";
    std::string runLog;
    ASSERT_TRUE(ReadWholeFile(GetRunLogPath(), &runLog));
    EXPECT_NE(runLog.find("engine tick: fault"), std::string::npos);
}

TEST_F(EngineWindow, SystemCursorEnteringAndLeavingTheWindowIsReportedToTheListener)
{
    // The cursor is put outside before the window opens, so the later move inside is a real change
    // and not the starting state.
    InjectMouseMove(5, 5);  // outside the window at (50, 40)
    Open(50, 40);
    Start();
    auto* input = static_cast<CLmInputModule*>(wnd.GetCore().GetModule(kLmInputModuleId));
    ASSERT_NE(input, nullptr);
    // The listener gets the cursor events wherever the cursor is in the window. Binding them to
    // the target itself brings them to its OnEvent, where the log records them.
    input->SetListener(scene->target->GetId());
    scene->target->BindEventToSelf(kLmEvCursorEnter);
    scene->target->BindEventToSelf(kLmEvCursorLeave);
    Loop(250);
    EXPECT_EQ(Count(kLmEvCursorEnter), 0) << "the cursor starts outside";
    // In the view this is (10, 10), far from the target around (200, 150), so the event cannot
    // come from the pointer touching the target.
    InjectMouseMove(60, 50);  // inside, away from the target
    Loop(250);
    EXPECT_EQ(Count(kLmEvCursorEnter), 1);
    EXPECT_EQ(Count(kLmEvCursorLeave), 0);
    InjectMouseMove(5, 5);
    Loop(250);
    EXPECT_EQ(Count(kLmEvCursorEnter), 1);
    EXPECT_EQ(Count(kLmEvCursorLeave), 1);
}

TEST_F(EngineWindow, WithoutTheInputModuleInputIsDroppedWhole)
{
    Open();
    Start();
    wnd.GetCore().UnloadModule(kLmInputModuleId);
    // Creating the window may have given it the focus, which would hide whether the button press
    // below takes it.
    SetFocus(0);
    // The point is the centre of the target, so with the input module loaded this press would
    // reach it.
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 150));
    EXPECT_EQ(GetCapture(), 0u) << "no capture";
    EXPECT_EQ(GetFocus(), 0u) << "no focus";
    // Wheel messages carry screen coordinates, unlike button messages: (250, 190) is the target's
    // centre (200, 150) plus the window's origin (50, 40). The 120 is one notch.
    EXPECT_EQ(wnd.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(250, 190)), 0);
    wnd.SendMessage(WM_KEYDOWN, 'A', 1);
    wnd.SendMessage(WM_CHAR, 'a', 1);
    Loop(150);
    EXPECT_TRUE(log.targetEvents.empty());
}

TEST_F(EngineWindow, ButtonRowsCaptureAndReleaseOnlyWithTheInputModule)
{
    Open();
    Start();
    struct Case {
        UINT message;
        bool capturedBefore;
        bool capturedWithInput;
    };
    // Each row gives a message, the capture before it and the capture expected after it when the
    // input module is loaded. The middle button is the exception among the presses: it takes no
    // capture.
    const Case cases[] = {
        {WM_LBUTTONDOWN, false, true}, {WM_LBUTTONUP, true, false},    {WM_RBUTTONDOWN, false, true},
        {WM_RBUTTONUP, true, false},   {WM_MBUTTONDOWN, false, false},
    };
    // The order of the two passes is fixed: the input module is unloaded for the second one and
    // never loaded again.
    for (bool withInput : {true, false}) {
        if (!withInput)
            wnd.GetCore().UnloadModule(kLmInputModuleId);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.message) + (withInput ? " with" : " without") +
                         " the input module");
            // Every row starts from a known capture, so the result of one row cannot carry over
            // into the next.
            ReleaseCapture();
            if (c.capturedBefore)
                SetCapture(wnd.m_hWnd);
            wnd.SendMessage(c.message, 0, MAKELPARAM(10, 10));
            // Without the input module the capture must stay as it was. A WM_LBUTTONUP then leaves
            // the window captured, where with the module it would release it.
            const bool expected = withInput ? c.capturedWithInput : c.capturedBefore;
            EXPECT_EQ(GetCapture(), expected ? wnd.m_hWnd : HWND(0));
        }
        EXPECT_EQ(wnd.SendMessage(WM_SETCURSOR, static_cast<WPARAM>(wnd.m_hWnd), MAKELPARAM(1, WM_MOUSEMOVE)),
                  0);
    }
    ReleaseCapture();
}

TEST_F(EngineWindow, ScriptedInputReachesTheSceneThroughTheMessageLoop)
{
    Open(50, 40);
    Start();
    // Lets the engine run a few ticks first, so the scene is up before the pointer arrives.
    Loop(120);
    // The target is centred at (200, 150) of the view; the window's client area starts at (50, 40).
    InjectMouseMove(50 + TestScene::kTargetX, 40 + TestScene::kTargetY);
    InjectMouseButton(MouseButton::kLeft, true);
    InjectMouseButton(MouseButton::kLeft, false);
    Loop(150);
    EXPECT_EQ(Count(kLmEvLeftDown), 1);
    EXPECT_EQ(Count(kLmEvClick), 1);
    // The scene made the target an input target, which is what lets a press give it the focus.
    EXPECT_EQ(Count(kLmEvGotFocus), 1) << "the pressed input target took the focus";
    EXPECT_EQ(GetFocus(), wnd.m_hWnd);
    EXPECT_EQ(GetCapture(), 0u) << "captured on the press, released on the release";

    // A second press at the same point at once: a double click by the module's clock (the
    // window's class makes no WM_LBUTTONDBLCLK).
    InjectMouseButton(MouseButton::kLeft, true);
    InjectMouseButton(MouseButton::kLeft, false);
    Loop(150);
    EXPECT_EQ(Count(kLmEvDoubleClick), 1);

    // A drag moves nothing here (no drag binding to the default handler) but is reported.
    InjectMouseButton(MouseButton::kLeft, true);
    // 30 to the right of the centre is still inside the target, whose half width is 32.
    InjectMouseMove(50 + TestScene::kTargetX + 30, 40 + TestScene::kTargetY);
    InjectMouseButton(MouseButton::kLeft, false);
    Loop(150);
    EXPECT_EQ(Count(kLmEvLeftDrag), 1);

    InjectMouseWheel(1);
    // Keys and text carry no position; they reach the target because it took the focus on the
    // first press.
    InjectKey('A', true);
    InjectKey('A', false);
    InjectText(u8"牌a");
    Loop(150);
    EXPECT_EQ(Count(kLmEvWheelAway), 1) << "the wheel goes to the focus object";
    EXPECT_EQ(Count(kLmEvKeyDown), 1);
    // The first character takes two bytes and the second one, so a split character would show up
    // as three entries instead of two.
    EXPECT_EQ(log.characters, std::vector<std::string>({"牌", "a"})) << "a GBK character arrives whole";

    PresentedFrame frame;
    ASSERT_TRUE(GetPresentedFrame(wnd, &frame)) << "WM_PAINT presented the back buffer";
    EXPECT_EQ(frame.width, 400);
    // The pixels lie row by row, 400 to a row, so the centre is at 150 * 400 + 200 = 60200.
    const uint32_t centre =
        frame.pixels[static_cast<size_t>(TestScene::kTargetY) * 400 + TestScene::kTargetX];
    // The point (5, 5) lies well outside the picture, which covers x from 168 to 232 and y from
    // 126 to 174.
    const uint32_t corner = frame.pixels[5 * 400 + 5];
    // The blitters blend by /256, so an opaque 0xE0 may come out as 0xDF.
    EXPECT_GE((centre >> 16) & 0xFF, 0xDFu) << "the red picture";
    EXPECT_LE((centre >> 8) & 0xFF, 0x20u);
    // The scene gives its colour as 0x00BBGGRR, so 0x00804010 shows up here with red and blue
    // swapped, as 0x104080. The mask drops the top byte, which is not part of the colour.
    EXPECT_EQ(corner & 0x00FFFFFF, 0x104080u) << "the blue background";
}

}  // namespace
