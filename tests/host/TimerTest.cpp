// Timers: coalescing after a stall, restart on the same id, procedures through dispatch.
#include <gtest/gtest.h>

#include <atomic>

#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Timer.h"
#include "host/Window.h"

namespace {

using namespace host;

// The current time of the fake clock in nanoseconds. It moves only through Advance and the reset
// in SetUp, so due times can be checked to the millisecond.
std::atomic<std::uint64_t> g_fakeNanoseconds{0};
std::uint64_t FakeClock()
{
    return g_fakeNanoseconds.load();
}
void Advance(std::uint64_t ms)
{
    // Five milliseconds, for example, add 5000000 nanoseconds.
    g_fakeNanoseconds += ms * 1000000u;
}

// A frozen clock that the test moves, so that no test sleeps.
class TimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_fakeNanoseconds = 1000000000u;
        // The fake clock goes in before a test sets any timer, so that due times and the checks
        // against them use the same clock.
        SetSteadyClockSource(FakeClock);
        ASSERT_TRUE(window_.CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 10, 10, 0));
    }
    void TearDown() override
    {
        window_.DestroyWindow();
        // The clock source is shared by the process; a null source brings back the real clock for
        // the tests that follow.
        SetSteadyClockSource(nullptr);
    }
    // How many WM_TIMER of the id one pump yields.
    int CountTimers(UINT_PTR id)
    {
        int n = 0;
        MSG msg;
        // Empties the whole queue and dispatches other messages too. The loop ends because the
        // clock stands still: a timer retrieved once is not due again until a test advances the
        // time.
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.wParam == static_cast<WPARAM>(id)) {
                ++n;
            }
            DispatchMessage(&msg);
        }
        return n;
    }
    Window window_;
};

TEST_F(TimerTest, StallOfFiveSecondsGivesOneTick)
{
    ASSERT_EQ(SetTimer(window_, 19840323, 5, nullptr), 19840323u);
    EXPECT_EQ(CountTimers(19840323), 0) << "not due yet";
    Advance(5000);
    EXPECT_EQ(CountTimers(19840323), 1) << "one tick, not a thousand";
    EXPECT_EQ(CountTimers(19840323), 0);
    // The tick was taken at 5000 ms, so the next is due at 5005. At 5004 there is nothing, and one
    // millisecond later there is one.
    Advance(4);
    EXPECT_EQ(CountTimers(19840323), 0) << "the next one counts from the last tick";
    Advance(1);
    EXPECT_EQ(CountTimers(19840323), 1);
    EXPECT_TRUE(KillTimer(window_, 19840323));
    Advance(100);
    EXPECT_EQ(CountTimers(19840323), 0);
    // Killing a timer that is already gone reports failure.
    EXPECT_FALSE(KillTimer(window_, 19840323));
}

TEST_F(TimerTest, OnlyGeneratedWhenTheQueueIsOtherwiseEmpty)
{
    SetTimer(window_, 1, 10, nullptr);
    Advance(10);
    // The message is posted after the timer has become due and still arrives first.
    PostMessage(window_, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "a peek without removing left it due";
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(TimerTest, SettingAnExistingIdRestartsIt)
{
    SetTimer(window_, 4, 100, nullptr);
    Advance(90);
    // The second call replaces the due time: first 100, now 90 + 100 = 190. At 180 nothing has
    // come, although the first setting would have fired by then; at 190 it ticks.
    SetTimer(window_, 4, 100, nullptr);
    Advance(90);
    EXPECT_EQ(CountTimers(4), 0) << "restarted 90 ms ago";
    Advance(10);
    EXPECT_EQ(CountTimers(4), 1);
    // The new interval counts from the call at 190 ms, so the tick is due at 210.
    SetTimer(window_, 4, 20, nullptr);  // a new interval
    Advance(20);
    EXPECT_EQ(CountTimers(4), 1);
}

TEST_F(TimerTest, DueTimersComeInDueOrderAndDestroyKillsThem)
{
    // At 40 ms both timers are overdue. Timer 2 was due at 10 and timer 1 at 30, so the order
    // follows the due times and not the ids or the order of setting.
    SetTimer(window_, 1, 30, nullptr);
    SetTimer(window_, 2, 10, nullptr);
    Advance(40);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1);
    // Both timers were retrieved at 40 ms, so timer 2 is next due at 50 and timer 1 at 70. A
    // blocking wait may therefore last 10 ms.
    EXPECT_EQ(GetQueueWaitTimeout(), 10u);
    window_.DestroyWindow();
    Advance(100);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    // With no timer left, only a message can end the wait.
    EXPECT_EQ(GetQueueWaitTimeout(), INFINITE);
    EXPECT_EQ(SetTimer(0x7FFFFFF0u, 1, 10, nullptr), 0u) << "invalid window";
}

HWND g_procWindow = 0;
UINT_PTR g_procId = 0;
int g_procCalls = 0;
// Records what the dispatcher passes in, so that the test can compare the window and the id with
// those given to SetTimer.
void EngineTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(message, WM_TIMER);
    g_procWindow = hwnd;
    g_procId = id;
    ++g_procCalls;
}

// Counts the timer messages that reach the window itself, to tell them from those that a procedure
// took.
class CountingWindow : public Window {
public:
    int timers = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER) {
            ++timers;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

TEST_F(TimerTest, ProcedureRunsThroughDispatchInsteadOfTheWindow)
{
    CountingWindow w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 10, 10, 0));
    g_procCalls = 0;
    SetTimer(w, 19840323, 5, EngineTimerProc);
    Advance(5);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(g_procCalls, 0) << "retrieval alone runs nothing";
    DispatchMessage(&msg);
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_EQ(g_procWindow, w.GetSafeHwnd());
    EXPECT_EQ(g_procId, 19840323u);
    EXPECT_EQ(w.timers, 0);

    // A WM_TIMER whose procedure is no longer a live timer's goes to the window.
    KillTimer(w, 19840323);
    // The message was copied before the timer was killed and still carries the procedure. Dispatch
    // has to check it against the live timers, or a callback could run after its owner had stopped
    // it.
    DispatchMessage(&msg);
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_EQ(w.timers, 1);
}

}  // namespace

namespace {

using namespace host;

// Runs on the real clock, outside the fixture, because blocking and waking need time that really
// passes.
TEST(TimerRealClock, BlockedThreadGetsOneTickPerTimer)
{
    Window w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 10, 10, 0));
    SetTimer(w, 1, 5, nullptr);
    SetTimer(w, 2, 5, nullptr);
    Sleep(200);  // the thread is busy: forty intervals pass
    int ticks1 = 0, ticks2 = 0;
    MSG msg;
    // The filter takes timer messages only, so other messages of the new window do not disturb the
    // count.
    while (PeekMessage(&msg, 0, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        (msg.wParam == 1 ? ticks1 : ticks2)++;
    }
    EXPECT_EQ(ticks1, 1);
    EXPECT_EQ(ticks2, 1);
    // And a waiting GetMessage wakes for the next one.
    ASSERT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_TIMER);
    w.DestroyWindow();
}

}  // namespace
