// Threads: ids, the CWinThread-like loop, exit codes, EndThread, auto-delete, worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Timer.h"
#include "host/Window.h"

namespace {

using namespace host;

constexpr UINT kSetRelay = 34125;
constexpr UINT kQuitThread = 34126;

// Serves as the thread under test: it counts the calls of its start and end hooks and keeps the
// last relayed value. The members are atomic because the thread writes them while a test may read
// them.
class CommThread : public Thread {
public:
    std::atomic<int> initCalls{0};
    std::atomic<int> exitCalls{0};
    std::atomic<WPARAM> relay{0};
    // This flag is a plain bool, so it has to be set before CreateThread.
    bool endInHandler = false;

    BOOL InitInstance() override
    {
        ++initCalls;
        return TRUE;
    }
    BOOL OnThreadMessage(const MSG& msg) override
    {
        if (msg.message == kSetRelay) {
            relay = msg.wParam;
            return TRUE;
        }
        if (msg.message == kQuitThread) {
            if (endInHandler) {
                // EndThread ends the thread here with code 0 and skips ExitInstance.
                // PostQuitMessage lets the loop finish, so ExitInstance runs and the code is 3.
                EndThread(0);
            } else {
                PostQuitMessage(3);
            }
            return TRUE;
        }
        return Thread::OnThreadMessage(msg);
    }
    int ExitInstance() override
    {
        ++exitCalls;
        return Thread::ExitInstance();
    }
};

TEST(ThreadTsan, IdsAreSmallPositiveAndDistinct)
{
    std::set<DWORD> ids{GetCurrentThreadId()};
    EXPECT_EQ(GetCurrentThreadId(), *ids.begin()) << "fixed for the thread's life";
    for (int i = 0; i < 4; ++i) {
        // The thread returns its own id as exit code, which lets the test compare it with the id
        // that the handle reports.
        ThreadHandlePtr h = StartThread([]() -> DWORD { return GetCurrentThreadId(); });
        ASSERT_TRUE(h);
        ASSERT_EQ(h->Wait(5000), WAIT_OBJECT_0);
        EXPECT_EQ(h->GetExitCode(), h->GetThreadId());
        ids.insert(h->GetThreadId());
    }
    // Each thread has ended before the next one starts, so four new ids beside the caller's also
    // show that ended ids were not handed out again.
    EXPECT_EQ(ids.size(), 5u);
    for (DWORD id : ids) {
        EXPECT_GT(id, 0u);
        // The upper bound keeps an id positive when it is stored in a signed 32-bit integer.
        EXPECT_LE(id, 0x7FFFFFFFu);
    }
}

TEST(ThreadTsan, LoopHandlesThreadMessagesAndQuitGivesExitCode)
{
    CommThread t;
    ASSERT_TRUE(t.CreateThread());
    EXPECT_FALSE(t.CreateThread()) << "started once";
    // The queue exists as soon as CreateThread returns.
    ASSERT_TRUE(t.PostThreadMessage(kSetRelay, 0x10005, 0));
    // Messages are handled in the order of posting, so the relay value is stored before the loop
    // ends.
    ASSERT_TRUE(t.PostThreadMessage(kQuitThread, 0, 0));
    ASSERT_EQ(t.Wait(5000), WAIT_OBJECT_0);
    // The value needs more than 16 bits; cut to 16 it would arrive as 5.
    EXPECT_EQ(t.relay.load(), 0x10005);
    EXPECT_EQ(t.initCalls.load(), 1);
    EXPECT_EQ(t.exitCalls.load(), 1);
    EXPECT_EQ(t.GetHandle()->GetExitCode(), 3u);
    EXPECT_FALSE(t.PostThreadMessage(kSetRelay, 0, 0)) << "an ended thread has no queue";
}

TEST(ThreadTsan, EndThreadSkipsExitInstance)
{
    CommThread t;
    t.endInHandler = true;
    ASSERT_TRUE(t.CreateThread());
    ASSERT_TRUE(t.PostThreadMessage(kQuitThread, 0, 0));
    ASSERT_EQ(t.Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(t.exitCalls.load(), 0);
    EXPECT_EQ(t.GetHandle()->GetExitCode(), 0u);
}

class SelfDeleting : public CommThread {
public:
    // An auto-delete thread deletes its own object, so it must come from new, and the flag it
    // reports to must outlive it.
    explicit SelfDeleting(std::atomic<bool>* deleted) : deleted_(deleted) { m_bAutoDelete = true; }
    ~SelfDeleting() override { *deleted_ = true; }

private:
    std::atomic<bool>* deleted_;
};

TEST(ThreadTsan, AutoDeleteThreadDeletesItselfAndHandleOutlivesIt)
{
    std::atomic<bool> deleted{false};
    auto* t = new SelfDeleting(&deleted);
    ASSERT_TRUE(t->CreateThread());
    // The handle has to be taken before the quit message is posted; after that the object may be
    // gone at any moment.
    ThreadHandlePtr handle = t->GetHandle();
    ASSERT_TRUE(t->PostThreadMessage(kQuitThread, 0, 0));
    ASSERT_EQ(handle->Wait(5000), WAIT_OBJECT_0);
    // The flag is read straight after the wait, so the object must be deleted before the handle is
    // signalled.
    EXPECT_TRUE(deleted.load());
    EXPECT_EQ(handle->GetExitCode(), 3u);
}

std::atomic<int> g_threadTimerTicks{0};
void CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_threadTimerTicks;
}

TEST(ThreadTsan, ThreadTimerProcedureRunsThroughTheLoop)
{
    g_threadTimerTicks = 0;
    class TimerThread : public CommThread {
    public:
        BOOL InitInstance() override
        {
            // The timer is set on the new thread, whose own loop has to dispatch it. There is no
            // window, so the procedure is the only receiver.
            SetTimer(0, 0, 10, CountTick);
            return TRUE;
        }
    } t;
    ASSERT_TRUE(t.CreateThread());
    // Polls for at most 500 times 5 ms. Two ticks are wanted because one would not show that the
    // timer repeats.
    for (int i = 0; i < 500 && g_threadTimerTicks < 2; ++i) {
        Sleep(5);
    }
    EXPECT_GE(g_threadTimerTicks.load(), 2);
    t.PostThreadMessage(kQuitThread, 0, 0);
    EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
}

TEST(ThreadTsan, WaitTimesOutWhileRunning)
{
    CommThread t;
    ASSERT_TRUE(t.CreateThread());
    EXPECT_EQ(t.Wait(30), WAIT_TIMEOUT);
    EXPECT_EQ(t.GetHandle()->GetExitCode(), STILL_ACTIVE);
    // The thread object lives on this stack, so the thread has to end before the test returns.
    t.PostThreadMessage(kQuitThread, 0, 0);
    EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
}

}  // namespace
