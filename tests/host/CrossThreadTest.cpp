// Messages between threads: SendMessage and its time-out, nested sends while blocked, posts to
// threads, blocks released when the receiving thread ends, and the queue's wake descriptor.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"

namespace {

using namespace host;

// Sends and posts messages between the test's thread and a second one, and checks who handles
// them, what comes back and what happens when the receiver is busy, blocked or gone. The send
// tests start a WindowThread, spin until its window handle is published, send to it, then post
// WM_QUIT and wait for the thread to end. The post tests use bare workers that read their own
// queue. Values shared while both threads run are atomics; plain fields are written before the
// thread starts or read after it has ended.
constexpr UINT kAdd = WM_USER + 1;
constexpr UINT kCallBack = WM_USER + 2;
constexpr UINT kSlow = WM_USER + 3;
// The value after this one, kRecord + 1, is in use too: it is the message the filtered wait asks
// for.
constexpr UINT kRecord = WM_USER + 4;

// A window on its own thread, pumping until WM_QUIT.
class WindowThread : public Thread {
public:
    class Target : public Window {
    public:
        // Counts kAdd and kSlow, so a test can tell how many of its messages were really begun.
        std::atomic<int> handled{0};
        std::atomic<DWORD> handlerThread{0};
        // Set before the thread starts, as is release, because the handler reads both without a
        // lock.
        HWND peer = 0;
        Event* release = nullptr;
        std::string copied;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            handlerThread = GetCurrentThreadId();
            switch (message) {
            case kAdd:
                ++handled;
                return wParam + lParam;
            case kCallBack:
                // Sends back to the thread that is blocked sending to us.
                return host::SendMessage(peer, kAdd, wParam, 1) * 10;
            case kSlow:
                // Counted before blocking, so the test can tell that the handler has been entered
                // and the thread is busy.
                ++handled;
                release->Wait(INFINITE);
                return 5;
            case WM_COPYDATA: {
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                // Copied by length while the sender is still waiting; the pointer is good just for
                // the duration of the message.
                copied.assign(static_cast<const char*>(cds->lpData), cds->cbData);
                return static_cast<LRESULT>(cds->dwData);
            }
            default:
                return Window::WindowProc(message, wParam, lParam);
            }
        }
    };

    Target target;
    // Zero until the window exists. Tests spin on it, since before that there is nothing to send
    // to.
    std::atomic<HWND> hwnd{0};

    // Runs on the new thread, which makes that thread the owner of the window and the one that
    // handles its messages.
    BOOL InitInstance() override
    {
        if (!target.CreateEx(0, AfxRegisterWndClass(0), "target", 0, 0, 0, 10, 10, 0)) {
            return FALSE;
        }
        hwnd = target.GetSafeHwnd();
        return TRUE;
    }
    // Runs on the owner thread as well, so the window is destroyed by the thread that created it.
    int ExitInstance() override
    {
        target.DestroyWindow();
        return Thread::ExitInstance();
    }
};

// A window on the test's own thread.
class LocalWindow : public Window {
public:
    // A plain int is enough: the handler runs on the test's own thread, inside its blocked
    // SendMessage.
    int added = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kAdd) {
            ++added;
            return wParam + lParam;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

TEST(CrossThreadSendTsan, SendRunsOnOwnerThreadAndReturnsAnswer)
{
    WindowThread t;
    ASSERT_TRUE(t.CreateThread());
    while (t.hwnd == 0) {
        Sleep(1);
    }
    EXPECT_EQ(SendMessage(t.hwnd, kAdd, 40, 2), 42);
    // The handler noted the thread it ran on, which shows that the call was carried over and not
    // made directly by the sender.
    EXPECT_EQ(t.target.handlerThread.load(), t.GetThreadId());
    EXPECT_NE(t.GetThreadId(), GetCurrentThreadId());
    EXPECT_EQ(GetWindowThreadId(t.hwnd), t.GetThreadId());

    DWORD_PTR result = 0;
    // The return value tells whether the message was handled; the handler's answer, 1 + 2, comes
    // through result.
    EXPECT_NE(SendMessageTimeout(t.hwnd, kAdd, 1, 2, SMTO_NORMAL, 5000, &result), 0);
    EXPECT_EQ(result, 3u);

    t.PostThreadMessage(WM_QUIT, 0, 0);
    // The thread must have ended before t leaves scope, since its window and fields are part of t.
    EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
}

TEST(CrossThreadSendTsan, NestedSendWhileBlockedIsHandled)
{
    LocalWindow local;
    ASSERT_TRUE(local.CreateEx(0, AfxRegisterWndClass(0), "", 0, 0, 0, 10, 10, 0));
    WindowThread t;
    // Must come before CreateThread, so that the handler finds the handle in place.
    t.target.peer = local.GetSafeHwnd();
    ASSERT_TRUE(t.CreateThread());
    while (t.hwnd == 0) {
        Sleep(1);
    }
    // We block in SendMessage; the other thread's handler sends to our window meanwhile.
    EXPECT_EQ(SendMessage(t.hwnd, kCallBack, 6, 0), 70);
    EXPECT_EQ(local.added, 1);
    t.PostThreadMessage(WM_QUIT, 0, 0);
    EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
}

TEST(CrossThreadSendTsan, TimeoutWithdrawsUnhandledMessage)
{
    Event release(true);
    WindowThread t;
    t.target.release = &release;
    ASSERT_TRUE(t.CreateThread());
    while (t.hwnd == 0) {
        Sleep(1);
    }
    // Occupy the owner, then send with a short time-out: the second message is never begun.
    PostMessage(t.hwnd, kSlow, 0, 0);
    // Until the slow handler is running, the owner could still take the next message in time and
    // spoil the time-out.
    while (t.target.handled == 0) {
        Sleep(1);
    }
    // A value no handler here gives, so the zero checked below shows that a time-out clears the
    // result.
    DWORD_PTR result = 99;
    const std::uint64_t start = RealMilliseconds();
    EXPECT_EQ(SendMessageTimeout(t.hwnd, kAdd, 1, 1, SMTO_NORMAL, 100, &result), 0);
    const std::uint64_t took = RealMilliseconds() - start;
    EXPECT_GE(took, 90u);
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(result, 0u);
    release.Set();
    // Once free, the owner handles later messages but never the withdrawn one.
    EXPECT_EQ(SendMessage(t.hwnd, kAdd, 2, 2), 4);
    // One for kSlow and one for the last kAdd. Had the message that timed out stayed in the queue,
    // the count would be 3.
    EXPECT_EQ(t.target.handled.load(), 2) << "the slow message and the last one only";
    t.PostThreadMessage(WM_QUIT, 0, 0);
    EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
}

TEST(CrossThreadSendTsan, CopyDataTravelsAsCopy)
{
    WindowThread t;
    ASSERT_TRUE(t.CreateThread());
    while (t.hwnd == 0) {
        Sleep(1);
    }
    std::string payload = "enter data \x01\x02";
    COPYDATASTRUCT cds;
    cds.dwData = 1;
    cds.cbData = static_cast<DWORD>(payload.size());
    cds.lpData = payload.data();
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeout(t.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                                 &result),
              0);
    EXPECT_EQ(result, 1u);
    t.PostThreadMessage(WM_QUIT, 0, 0);
    EXPECT_EQ(t.Wait(5000), WAIT_OBJECT_0);
    // Read after the thread has ended, so the plain string needs no lock. It includes the two
    // control bytes, as the length was passed along.
    EXPECT_EQ(t.target.copied, payload);
}

TEST(CrossThreadSendTsan, SendToEndedThreadFailsAtOnce)
{
    WindowThread t;
    ASSERT_TRUE(t.CreateThread());
    while (t.hwnd == 0) {
        Sleep(1);
    }
    const HWND hwnd = t.hwnd;
    t.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(t.Wait(5000), WAIT_OBJECT_0);
    // The handle value was kept from before the end, so this asks about a window that did exist.
    EXPECT_FALSE(IsWindow(hwnd)) << "a thread's windows go with it";
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeout(hwnd, kAdd, 1, 1, SMTO_NORMAL, 5000, &result), 0);
}

std::atomic<int> g_released{0};
// Owns the heap int whose address travels in wParam. The queue calls it for a message that is
// dropped without being taken.
void ReleaseCounter(UINT, WPARAM wParam, LPARAM)
{
    delete reinterpret_cast<int*>(wParam);
    ++g_released;
}

TEST(CrossThreadPostTsan, BlocksPostedToAThreadThatEndsAreReleased)
{
    g_released = 0;
    Event go(true);
    ThreadHandlePtr worker = StartThread([&go]() -> DWORD {
        // Holding the worker here keeps its queue alive while the posts go in and makes sure they
        // are still there when it ends.
        go.Wait(INFINITE);  // never takes its messages
        return 7;
    });
    ASSERT_TRUE(worker);
    const DWORD id = worker->GetThreadId();
    ASSERT_GT(id, 0u);
    for (int i = 0; i < 3; ++i) {
        // A successful post hands the int over to the queue, which must then get rid of it through
        // ReleaseCounter.
        ASSERT_TRUE(PostThreadMessage(id, WM_USER, reinterpret_cast<WPARAM>(new int(i)), 0, ReleaseCounter));
    }
    go.Set();
    ASSERT_EQ(worker->Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(worker->GetExitCode(), 7u);
    // The blocks are already released when the wait on the thread returns, so no further waiting
    // is needed.
    EXPECT_EQ(g_released.load(), 3);
    int* late = new int(9);
    EXPECT_FALSE(PostThreadMessage(id, WM_USER, reinterpret_cast<WPARAM>(late), 0, ReleaseCounter))
        << "the thread's queue is gone";
    // A failed post leaves the block with the caller and does not run the callback, which is why
    // the count stays at 3.
    delete late;
    EXPECT_EQ(g_released.load(), 3);
}

TEST(CrossThreadPostTsan, NetworkThreadPollsSocketAndQueueTogether)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::atomic<int> bytes{0};
    std::atomic<int> posted{0};
    std::atomic<DWORD> id{0};
    Event ready(true);
    ThreadHandlePtr worker = StartThread([&]() -> DWORD {
        // Asked for on the worker itself, since it is the calling thread's queue, and before ready
        // is set, so the queue can take posts by then.
        const int queueFd = GetMessageQueueFd();
        id = GetCurrentThreadId();
        ready.Set();
        for (;;) {
            pollfd fds[2] = {{pair[1], POLLIN, 0}, {queueFd, POLLIN, 0}};
            const DWORD wait = GetQueueWaitTimeout();
            // poll takes -1 for no limit, so INFINITE has to be translated.
            poll(fds, 2, wait == INFINITE ? -1 : static_cast<int>(wait));
            if (fds[0].revents & POLLIN) {
                char buffer[16];
                const ssize_t n = read(pair[1], buffer, sizeof buffer);
                // End of stream and errors give 0 or -1 and must not change the count.
                bytes += static_cast<int>(n > 0 ? n : 0);
            }
            MSG msg;
            // Empties the queue before polling again: a wake comes for a post into an empty queue,
            // so one wake may stand for both posts.
            while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    return 0;
                }
                ++posted;
            }
        }
    });
    ASSERT_EQ(ready.Wait(5000), WAIT_OBJECT_0);
    ASSERT_EQ(write(pair[0], "abc", 3), 3);
    ASSERT_TRUE(PostThreadMessage(id, kRecord, 0, 0));
    ASSERT_TRUE(PostThreadMessage(id, kRecord, 0, 0));
    const std::uint64_t start = RealMilliseconds();
    // Bytes and posts travel separately and may arrive in either order, so both counts have to be
    // reached.
    while ((bytes < 3 || posted < 2) && RealMilliseconds() - start < 5000) {
        Sleep(1);
    }
    EXPECT_EQ(bytes.load(), 3);
    EXPECT_EQ(posted.load(), 2);
    ASSERT_TRUE(PostThreadMessage(id, WM_QUIT, 0, 0));
    EXPECT_EQ(worker->Wait(5000), WAIT_OBJECT_0);
    close(pair[0]);
    close(pair[1]);
}

TEST(CrossThreadPostTsan, EveryWaitWakesForAPostItCanTake)
{
    // A wait that blocks although posts are queued (a filtered GetMessage) must still wake for
    // the post it takes; plain waits and outside pollers wake for a post into an empty queue.
    enum Kind { kFiltered, kPlain, kOutsidePoll };
    for (Kind kind : {kFiltered, kPlain, kOutsidePoll}) {
        SCOPED_TRACE(kind);
        std::atomic<DWORD> id{0};
        std::atomic<UINT> got{0};
        Event ready(true);
        ThreadHandlePtr worker = StartThread([&]() -> DWORD {
            EnsureMessageQueue();
            id = GetCurrentThreadId();
            // Leaves a message in the queue that the filter skips, so the later post does not go
            // into an empty queue.
            if (kind == kFiltered)
                PostThreadMessage(GetCurrentThreadId(), kRecord, 0, 0);  // waits, never taken
            ready.Set();
            MSG msg;
            if (kind == kOutsidePoll) {
                // poll may return with no message to take, so the worker polls again until
                // PeekMessage gets one.
                for (;;) {
                    pollfd fd{GetMessageQueueFd(), POLLIN, 0};
                    const DWORD wait = GetQueueWaitTimeout();
                    poll(&fd, 1, wait == INFINITE ? -1 : static_cast<int>(wait));
                    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
                        break;
                }
            } else {
                // Zero for both ends of the range means no filter.
                const UINT wanted = kind == kFiltered ? kRecord + 1 : 0;
                GetMessage(&msg, 0, wanted, wanted);
            }
            got = msg.message;
            return 0;
        });
        ASSERT_EQ(ready.Wait(5000), WAIT_OBJECT_0);
        Sleep(50);  // the worker blocks
        ASSERT_TRUE(PostThreadMessage(id, kRecord + 1, 0, 0));
        // A missed wake shows up here as a time-out.
        EXPECT_EQ(worker->Wait(2000), WAIT_OBJECT_0);
        EXPECT_EQ(got.load(), kRecord + 1);
        // Reached when the worker is still blocked: more posts get it moving, and the unlimited
        // wait keeps ready, id and got alive until it is done, because it holds them by reference.
        if (worker->Wait(0) != WAIT_OBJECT_0) {
            PostThreadMessage(id, WM_QUIT, 0, 0);
            PostThreadMessage(id, kRecord + 1, 0, 0);
            worker->Wait(INFINITE);
        }
    }
}

TEST(CrossThreadPostTsan, MsgWaitReturnsEventsBeforeTheQueue)
{
    // false makes an event that resets itself when a wait takes it, true one that stays set until
    // Reset.
    Event first(false);
    Event second(true);
    Event* events[] = {&first, &second};
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    PostMessage(0, WM_USER, 0, 0);
    // The queue counts as the entry after the last event, so with two events its index is 2.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    second.Set();
    // The posted message is still queued, yet the set event at index 1 is reported first.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "the wait consumed no message";
    // This event stays set after a wait, so without the reset the last wait could return at once
    // for it and not for first.
    second.Reset();

    ThreadHandlePtr setter = StartThread([&first]() -> DWORD {
        Sleep(20);
        first.Set();
        return 0;
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_FALSE(first.IsSet()) << "the auto-reset event was consumed";
    setter->Wait(INFINITE);
}

}  // namespace
