/*
 * Adds, restarts and removes entries in the timer list of a thread's message queue; nothing fires
 * here. SetTimer and KillTimer both find the queue through TimerQueue, then search its list by
 * window and id under the queue's mutex, so a pair of window and id has at most one entry.
 */
#include "host/Timer.h"

#include <algorithm>

#include "host/Clock.h"
#include "host/WindowSystem.h"

namespace host {

using namespace detail;

namespace {

// Atomic because threads share the counter: two thread timers started at once still get different
// ids.
std::atomic<UINT_PTR> g_nextThreadTimerId{0x7FFF0000};

// The queue that owns timers of hwnd (0: the calling thread's), or null.
std::shared_ptr<Queue> TimerQueue(HWND hwnd)
{
    if (hwnd == 0) {
        return CurrentQueue();
    }
    auto record = FindWindowRecord(hwnd);
    return record ? record->queue : nullptr;
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    std::shared_ptr<Queue> q = TimerQueue(hwnd);
    if (!q) {
        return 0;
    }
    if (hwnd == 0) {
        id = g_nextThreadTimerId.fetch_add(1);
    }
    const UINT interval = std::clamp<UINT>(elapseMs, 1, USER_TIMER_MAXIMUM);
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // The shared_ptr can keep a queue object after its alive flag is cleared, so the flag is
        // tested under the lock before anything is added.
        if (!q->alive) {
            return 0;
        }
        // The sum is 64-bit, so even the longest interval does not wrap it. At tick 1000, an
        // interval of 5 is due at 1005.
        const std::uint64_t due = GetTickCount64() + interval;
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != q->timers.end()) {
            it->intervalMs = interval;
            it->proc = proc;
            it->due = due;  // setting an existing timer restarts it
        } else {
            q->timers.push_back(TimerEntry{hwnd, id, interval, proc, due});
        }
    }
    // Called after the block above has released the mutex, so the woken thread need not wait for
    // it.
    q->Wake();  // a waiting loop recomputes its time-out
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<Queue> q = TimerQueue(hwnd);
    if (!q) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) {
        return FALSE;
    }
    q->timers.erase(it);
    return TRUE;
}

}  // namespace host
