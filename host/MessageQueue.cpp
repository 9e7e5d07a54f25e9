// Per-thread message queues: posting, sending across threads, retrieval in Windows' order,
// dispatch, and the waits on the queue's wake descriptor.
//
// Index: queue - posting and sending - retrieving and dispatching.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/WindowBridge.h"
#include "host/WindowSystem.h"

namespace host {
namespace detail {
namespace {

// Ids count up from 1, which leaves 0 in t_threadId free to mean that this thread has not asked
// for its id yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
// Raised only around the procedure call in HandleSentMessages, so a same-thread SendMessage does
// not make InSendMessage true. It is a count because that procedure may itself wait and handle a
// further sent message.
thread_local int t_sendDepth = 0;

// Holds the thread's queue; its destruction at thread exit ends the queue.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    ~QueueHolder()
    {
        if (queue) {
            ShutdownCurrentQueue();
        }
    }
};
thread_local QueueHolder t_holder;

// Recomputed from the start time on each pass, so a wait that is woken early does not begin its
// limit anew. With a limit of 500 and 120 ms gone it gives 380, from 500 ms on it gives 0, and
// INFINITE gives -1, which poll takes as no limit.
int RemainingMs(DWORD timeoutMs, std::uint64_t start)
{
    if (timeoutMs == INFINITE) {
        return -1;
    }
    const std::uint64_t elapsed = RealMilliseconds() - start;
    return elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
}

// Negative means no limit, so a plain minimum would choose wrongly: (-1, 40) gives 40 and (-1, -1)
// stays -1.
int MinTimeout(int a, int b)
{
    if (a < 0) {
        return b;
    }
    if (b < 0) {
        return a;
    }
    return std::min(a, b);
}

bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// The filter window and its descendants; empty set = no window filter.
std::unordered_set<HWND> FilterSet(HWND filter)
{
    std::unordered_set<HWND> set;
    if (filter == 0) {
        return set;
    }
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    set.insert(filter);
    // The walk may meet a grandchild before its parent is in the set, so passes repeat until one
    // adds nothing.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [hwnd, record] : sys.windows) {
            if (record->parent && set.count(record->parent) && !set.count(hwnd)) {
                set.insert(hwnd);
                grew = true;
            }
        }
    }
    return set;
}

bool MatchesWindow(const std::unordered_set<HWND>& set, HWND filter, HWND hwnd)
{
    return filter == 0 || set.count(hwnd) != 0;
}

// The first completion wins and a later one changes nothing. With handled false, the waiting
// SendMessageTimeout returns 0.
void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result, bool handled)
{
    std::shared_ptr<Queue> replyTo;
    {
        std::lock_guard<std::mutex> lock(sent->mutex);
        if (sent->state == SentMessage::kDone) {
            return;
        }
        sent->state = SentMessage::kDone;
        sent->result = result;
        sent->handled = handled;
        // Copied under the lock and woken after it is released; the shared pointer keeps the
        // sender's descriptor open until then. It is null when the sender has timed out, and then
        // nobody is woken.
        replyTo = sent->replyTo;
    }
    if (replyTo) {
        replyTo->Wake();
    }
}

// Handles every message sent to this thread by others. Returns whether one ran.
bool HandleSentMessages(Queue& q)
{
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.sent.empty()) {
                return any;
            }
            // One message is taken per pass and the lock is dropped before the window procedure
            // runs, because that procedure may post to this same queue and the mutex is not
            // recursive.
            sent = std::move(q.sent.front());
            q.sent.pop_front();
        }
        {
            std::lock_guard<std::mutex> lock(sent->mutex);
            if (sent->state != SentMessage::kPending) {
                continue;  // withdrawn by a sender that timed out
            }
            // From here on a timeout can no longer withdraw the message: the sender stops waiting,
            // but the procedure runs to its end.
            sent->state = SentMessage::kRunning;
        }
        any = true;
        LRESULT result = 0;
        bool handled = false;
        // The window may have been destroyed since the send; the sender is then answered with
        // result 0 and handled false.
        if (IsWindow(sent->hwnd)) {
            LPARAM lParam = sent->lParam;
            // The procedure gets the copy held in the SentMessage, since the sender's own
            // structure may be gone once it has timed out.
            if (sent->message == WM_COPYDATA && lParam != 0) {
                lParam = reinterpret_cast<LPARAM>(&sent->copy);
            }
            ++t_sendDepth;
            result = CallWindowProcedure(sent->hwnd, sent->message, sent->wParam, lParam);
            --t_sendDepth;
            handled = true;
        }
        Complete(sent, result, handled);
    }
}

// Nothing is cleared here: a window goes on being reported until its update rectangle is empty.
// When several need painting, the first in q.windows is chosen.
bool AnyPaintPending(Queue& q, const std::unordered_set<HWND>& set, HWND filter, HWND* which)
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    for (HWND hwnd : q.windows) {
        auto it = sys.windows.find(hwnd);
        if (it != sys.windows.end() && !IsRectEmpty(it->second->update) && MatchesWindow(set, filter, hwnd)) {
            if (which) {
                *which = hwnd;
            }
            return true;
        }
    }
    return false;
}

// Real milliseconds until the next timer is due (0 when one is due), -1 when there is none.
int NextTimerDelay(Queue& q)
{
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.timers.empty()) {
        return -1;
    }
    const std::uint64_t now = GetTickCount64();
    std::uint64_t due = UINT64_MAX;
    for (const TimerEntry& t : q.timers) {
        due = std::min(due, t.due);
    }
    if (due <= now) {
        return 0;
    }
    // A scaled clock reaches the due time sooner in real time, which the caller waits in.
    const std::uint64_t wait = RealWaitFor(due - now);
    // poll takes an int, so a longer wait is cut to its largest value, about 24.8 days. The wait
    // then merely ends early and GetMessage computes the delay again.
    return wait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(wait);
}

// Timers are not counted, so callers that care about them ask NextTimerDelay as well.
bool HasPending(Queue& q)
{
    {
        // This lock must be released before AnyPaintPending takes the system lock. PostMessage and
        // ShutdownCurrentQueue take the system lock first and the queue's second, so nesting them
        // the other way round here could deadlock.
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!q.sent.empty() || !q.posted.empty() || q.quit) {
            return true;
        }
    }
    return AnyPaintPending(q, {}, 0, nullptr);
}

// Keeps "something to retrieve => descriptor readable" true for outside pollers after a wait
// drained the descriptor.
void Rearm(Queue& q)
{
    if (HasPending(q)) {
        q.Wake();
    }
}

// One message in Windows' retrieval order, sent messages handled first. False when none.
bool Fetch(Queue& q, MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove)
{
    // Runs for a mere peek too, and before the queue's lock is taken, because window procedures
    // run inside it.
    HandleSentMessages(q);
    const std::unordered_set<HWND> set = FilterSet(filter);
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            // Messages that do not match keep their place in the queue. A posted WM_QUIT passes
            // any message range but must still fit the window filter, and a message without a
            // window matches only when there is no window filter.
            if ((filter == 0 || (it->msg.hwnd != 0 && set.count(it->msg.hwnd))) &&
                (InRange(it->msg.message, filterMin, filterMax) || it->msg.message == WM_QUIT)) {
                *out = it->msg;
                if (remove) {
                    q.posted.erase(it);
                }
                return true;
            }
        }
        // The quit flag is looked at only after no posted message matched, so matching posts are
        // retrieved ahead of it. Unlike a posted WM_QUIT it must lie in the message range, while
        // the window filter does not matter to it.
        if (q.quit && InRange(WM_QUIT, filterMin, filterMax)) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = q.quitCode;
            out->time = GetTickCount();
            if (remove) {
                q.quit = false;
            }
            return true;
        }
    }
    HWND paint = 0;
    // The remove flag has no effect on WM_PAINT, as there is no queue entry to erase; the message
    // comes back until the window's update rectangle is emptied.
    if (InRange(WM_PAINT, filterMin, filterMax) && AnyPaintPending(q, set, filter, &paint)) {
        *out = MSG{};
        out->hwnd = paint;
        out->message = WM_PAINT;
        out->time = GetTickCount();
        return true;
    }
    if (InRange(WM_TIMER, filterMin, filterMax)) {
        std::lock_guard<std::mutex> lock(q.mutex);
        const std::uint64_t now = GetTickCount64();
        TimerEntry* best = nullptr;
        for (TimerEntry& t : q.timers) {
            const bool windowOk = filter == 0 || (t.hwnd != 0 && set.count(t.hwnd));
            // The timer that has been due longest wins; on a tie the strict comparison keeps the
            // earlier entry in the list.
            if (t.due <= now && windowOk && (!best || t.due < best->due)) {
                best = &t;
            }
        }
        if (best) {
            *out = MSG{};
            out->hwnd = best->hwnd;
            out->message = WM_TIMER;
            out->wParam = static_cast<WPARAM>(best->id);
            out->lParam = reinterpret_cast<LPARAM>(best->proc);
            out->time = static_cast<DWORD>(now);
            // A 100 ms timer due at 1000 but fetched at 1350 is next due at 1450, and the ticks
            // missed in between are not made up. A peek leaves the timer due.
            if (remove) {
                best->due = now + best->intervalMs;  // counted from now: a stall yields one tick
            }
            return true;
        }
    }
    return false;
}

// Waits on the queue's descriptor (and the extra descriptors) for at most timeoutMs (-1: no
// limit) and, when timers count, no longer than the next timer. Returns the poll result.
int PollQueue(Queue& q, int timeoutMs, bool timers, pollfd* extra = nullptr, std::size_t extraCount = 0)
{
    // One slot more than the wait limit, for the queue's own descriptor; extraCount must not
    // exceed MAXIMUM_WAIT_OBJECTS.
    pollfd fds[MAXIMUM_WAIT_OBJECTS + 1];
    std::size_t n = 0;
    for (; n < extraCount; ++n) {
        fds[n] = extra[n];
    }
    fds[n++] = pollfd{q.fd, POLLIN, 0};
    const int wait = timers ? MinTimeout(timeoutMs, NextTimerDelay(q)) : timeoutMs;
    const int r = poll(fds, n, wait);
    // A signal counts as a wait that ended early. The callers loop and look at their state again,
    // so nothing is lost.
    return r < 0 && errno == EINTR ? 0 : r;
}

// Appends under the queue's lock; false when the queue has ended or is full. *wake: the owner
// may be blocked without knowing of it (the queue was empty, or the owner waits past posts).
bool Enqueue(Queue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PostDeleter deleter, bool* wake)
{
    std::lock_guard<std::mutex> lock(q.mutex);
    // ShutdownCurrentQueue clears this flag under the same lock in which it takes the posted
    // messages, so a post is either among those or refused here.
    if (!q.alive) {
        return false;
    }
    if (q.posted.size() >= kPostedMessageLimit) {
        // A flood into an owner that does not pump must not grow without bound.
        if (!q.refusing) {
            // Reported once per flood: the flag stays set until a post is accepted again. The
            // deleter of a refused message is not run here.
            q.refusing = true;
            std::fprintf(stderr,
                         "host: the message queue of thread %u is full (%zu posted); posts are refused\n",
                         static_cast<unsigned>(q.threadId), q.posted.size());
        }
        return false;
    }
    q.refusing = false;
    PostedMessage posted;
    posted.msg.hwnd = hwnd;
    posted.msg.message = message;
    posted.msg.wParam = wParam;
    posted.msg.lParam = lParam;
    posted.msg.time = GetTickCount();
    posted.deleter = deleter;
    *wake = q.posted.empty() || q.waitingWithPending;
    q.posted.push_back(posted);
    return true;
}

// Posts a message without a window. A null queue, as FindQueue returns for a thread that has none,
// gives FALSE.
BOOL PostTo(const std::shared_ptr<Queue>& q, UINT message, WPARAM wParam, LPARAM lParam, PostDeleter deleter)
{
    bool wake = false;
    if (!q || !Enqueue(*q, 0, message, wParam, lParam, deleter, &wake)) {
        return FALSE;
    }
    // Posts behind an unread one normally skip the write, since the owner looks at the queue again
    // before it sleeps. Three quick posts into an empty queue cause one write, made for the first.
    if (wake) {
        q->Wake();
    }
    return TRUE;
}

// Before the owner blocks: the descriptor is emptied, then the state is checked again by the
// caller, so a post between the two is seen either way.
void PrepareToBlock(Queue& q, bool pastPosts)
{
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // A filtered GetMessage may sleep while posts it does not want stay queued. The flag makes
        // Enqueue ask for a wake on each further post, which would otherwise be skipped because
        // the queue is not empty.
        q.waitingWithPending = pastPosts && !q.posted.empty();
    }
    q.Drain();
}

void DoneBlocking(Queue& q)
{
    std::lock_guard<std::mutex> lock(q.mutex);
    q.waitingWithPending = false;
}

}  // namespace

// ---- queue ---------------------------------------------------------------------------------

Queue::Queue(DWORD id) : threadId(id)
{
    // Non-blocking, so that Drain returns at once when no wake is outstanding; close-on-exec keeps
    // the descriptor out of programs started by exec.
    fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Queue::~Queue()
{
    if (fd >= 0) {
        close(fd);
    }
}

void Queue::Wake()
{
    // An eventfd adds up what is written, so several wakes before a drain merge into one readable
    // state. Wakes therefore say that something changed, not how much.
    const std::uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Queue::Drain()
{
    // One read returns the counter to zero however many wakes came before; on an empty counter it
    // fails with EAGAIN and the loop ends.
    std::uint64_t value = 0;
    while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

WindowSystem& System()
{
    // Never deleted, so a thread whose holder shuts its queue down during process exit still finds
    // a live object.
    static WindowSystem* system = new WindowSystem;
    return *system;
}

// Creates the queue on the thread's first need and registers it for FindQueue. The map entry does
// not own the queue; the thread's holder and its window records do.
std::shared_ptr<Queue> CurrentQueue()
{
    if (!t_holder.queue) {
        auto q = std::make_shared<Queue>(GetCurrentThreadId());
        WindowSystem& sys = System();
        {
            std::lock_guard<std::mutex> lock(sys.mutex);
            sys.queues[q->threadId] = q;
        }
        t_holder.queue = std::move(q);
    }
    return t_holder.queue;
}

std::shared_ptr<Queue> FindQueue(DWORD threadId)
{
    WindowSystem& sys = System();
    std::lock_guard<std::mutex> lock(sys.mutex);
    auto it = sys.queues.find(threadId);
    return it == sys.queues.end() ? nullptr : it->second.lock();
}

// Works in stages: windows are destroyed while the queue still functions, the rest is detached
// under both locks, and deleters, replies and object deletion run with no lock held, as they may
// call back into this code.
void ShutdownCurrentQueue()
{
    std::shared_ptr<Queue> q = t_holder.queue;
    if (!q) {
        return;
    }
    // Windows first: their procedures may still post, send or kill timers.
    for (HWND hwnd : GetThreadWindows()) {
        DestroyWindow(hwnd);
    }
    std::deque<PostedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Window*> orphans;
    std::vector<HWND> unannounced;
    {
        WindowSystem& sys = System();
        std::lock_guard<std::mutex> sysLock(sys.mutex);
        sys.queues.erase(q->threadId);
        // A window made by a destruction handler meanwhile dies with the queue, unannounced.
        for (auto it = sys.windows.begin(); it != sys.windows.end();) {
            if (it->second->threadId == q->threadId) {
                if (Window* object = it->second->object) {
                    // The object loses its handle before the record goes, so it does not refer to
                    // an erased window. Only objects marked internalObject are deleted below;
                    // others are just detached.
                    object->m_hWnd = 0;
                    if (it->second->internalObject) {
                        orphans.push_back(object);
                    }
                }
                unannounced.push_back(it->first);
                it = sys.windows.erase(it);
            } else {
                ++it;
            }
        }
        q->windows.clear();
        // System lock first, then the queue's, the same order as in PostMessage.
        std::lock_guard<std::mutex> lock(q->mutex);
        q->alive = false;
        posted.swap(q->posted);
        sent.swap(q->sent);
        q->timers.clear();
    }
    for (const PostedMessage& p : posted) {
        if (p.deleter) {
            p.deleter(p.msg.message, p.msg.wParam, p.msg.lParam);
        }
    }
    for (const auto& s : sent) {
        // Releases senders still waiting in other threads; one with an INFINITE limit would
        // otherwise never return.
        Complete(s, 0, false);
    }
    for (HWND hwnd : unannounced) {
        ReleaseExportedWindow(hwnd);
    }
    for (Window* object : orphans) {
        delete object;
    }
    // Kept until last so that a CurrentQueue call made by the steps above gets this ended queue
    // and does not create a new one.
    t_holder.queue.reset();
}

// The procedure must match as well as window and id: a timer message fetched before the timer was
// set again with another procedure is no longer live.
bool IsLiveTimer(Queue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    std::lock_guard<std::mutex> lock(q.mutex);
    for (const TimerEntry& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            return t.proc == proc;
        }
    }
    return false;
}

// Waits once and returns the descriptor's revents, or -1 when poll fails. 0 can mean a timeout, a
// signal or a wake of the thread's own queue, so the caller must not take it as proof that the
// time has passed.
int WaitForDescriptor(int fd, short events, int timeoutMs, bool handleSent)
{
    std::shared_ptr<Queue> self = CurrentQueue();
    // Drained before sent messages are handled: one that arrives after this point makes the
    // descriptor readable again and ends the poll.
    self->Drain();
    if (handleSent) {
        HandleSentMessages(*self);
    }
    pollfd fds[2] = {{fd, events, 0}, {self->fd, POLLIN, 0}};
    int answer = poll(fds, 2, timeoutMs);
    if (answer < 0) {
        answer = errno == EINTR ? 0 : -1;
    } else {
        answer = fds[0].revents;
    }
    if (handleSent) {
        HandleSentMessages(*self);
    }
    Rearm(*self);
    return answer;
}

}  // namespace detail

using namespace detail;

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0) {
        t_threadId = g_nextThreadId.fetch_add(1);
    }
    return t_threadId;
}

void EnsureMessageQueue()
{
    CurrentQueue();
}

int GetMessageQueueFd()
{
    return CurrentQueue()->fd;
}

// For a caller that polls GetMessageQueueFd itself. It must be called before each such poll,
// because it empties the descriptor and only its answer then tells of work that is already queued.
DWORD GetQueueWaitTimeout()
{
    std::shared_ptr<Queue> q = CurrentQueue();
    // The caller polls the descriptor next: empty it first, then look.
    PrepareToBlock(*q, false);
    if (HasPending(*q)) {
        return 0;
    }
    const int delay = NextTimerDelay(*q);
    return delay < 0 ? INFINITE : static_cast<DWORD>(delay);
}

// ---- posting and sending -------------------------------------------------------------------

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PostDeleter deleter)
{
    if (hwnd == 0) {
        return PostTo(CurrentQueue(), message, wParam, lParam, deleter);
    }
    // Under the system lock, so that DestroyWindow either sees the message (and drops it) or
    // the post fails.
    WindowSystem& sys = System();
    std::shared_ptr<Queue> q;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(sys.mutex);
        auto it = sys.windows.find(hwnd);
        if (it == sys.windows.end()) {
            return IsExportedHandle(hwnd) ? RemotePostMessage(hwnd, message, wParam, lParam) : FALSE;
        }
        // DestroyWindow is already under way, so a message accepted now could outlive the window.
        if (it->second->destroying) {
            return FALSE;
        }
        q = it->second->queue;
        if (!Enqueue(*q, hwnd, message, wParam, lParam, deleter, &wake)) {
            return FALSE;
        }
    }
    // The wake is written after both locks are released, so the owner does not wake up only to
    // block on them; q keeps the queue alive meanwhile.
    if (wake) {
        q->Wake();
    }
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam, PostDeleter deleter)
{
    return PostTo(FindQueue(threadId), message, wParam, lParam, deleter);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    // A failed send also yields 0, so the caller cannot tell it from a procedure that answered 0.
    SendMessageTimeout(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    return static_cast<LRESULT>(result);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           DWORD_PTR* result)
{
    if (result) {
        *result = 0;
    }
    std::shared_ptr<WindowRecord> record = FindWindowRecord(hwnd);
    if (!record) {
        return IsExportedHandle(hwnd)
                   ? RemoteSendMessageTimeout(hwnd, message, wParam, lParam, flags, timeoutMs, result)
                   : 0;
    }
    // Within one thread the procedure is called directly: the queue, the flags and the time limit
    // play no part.
    if (record->threadId == GetCurrentThreadId()) {
        const LRESULT answer = CallWindowProcedure(hwnd, message, wParam, lParam);
        if (result) {
            *result = static_cast<DWORD_PTR>(answer);
        }
        return 1;
    }
    // The sender needs a queue of its own, since the reply arrives as a wake of its descriptor.
    // The SentMessage is shared because either side may finish with it first.
    std::shared_ptr<Queue> self = CurrentQueue();
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->replyTo = self;
    if (message == WM_COPYDATA && lParam != 0) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        sent->copy = *cds;
        if (cds->lpData && cds->cbData > 0) {
            const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
            sent->copyBytes.assign(bytes, bytes + cds->cbData);
        }
        // Set only once the bytes are in place, because it must point into the copy's own buffer
        // and not into the sender's memory.
        sent->copy.lpData = sent->copyBytes.empty() ? nullptr : sent->copyBytes.data();
    }
    const std::shared_ptr<Queue>& target = record->queue;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (!target->alive) {
            return 0;
        }
        target->sent.push_back(sent);
    }
    target->Wake();

    const std::uint64_t start = RealMilliseconds();
    LRESULT ok = 0;
    for (;;) {
        // Draining has to come before the checks. A reply that arrives after it makes the
        // descriptor readable and ends the poll; draining after the checks could swallow that wake
        // and leave the sender asleep.
        self->Drain();
        // Serving incoming messages while waiting lets two threads that send to each other both
        // finish. With SMTO_BLOCK they stay queued until this thread next handles its sent
        // messages.
        if (!(flags & SMTO_BLOCK)) {
            HandleSentMessages(*self);
        }
        {
            std::lock_guard<std::mutex> lock(sent->mutex);
            if (sent->state == SentMessage::kDone) {
                if (result) {
                    *result = static_cast<DWORD_PTR>(sent->result);
                }
                ok = sent->handled ? 1 : 0;
                break;
            }
        }
        const int remaining = RemainingMs(timeoutMs, start);
        // Reached only after the reply was looked for, so an answer already there wins over an
        // expired limit.
        if (remaining == 0) {
            std::lock_guard<std::mutex> lock(sent->mutex);
            // A message not yet begun is withdrawn, and HandleSentMessages then skips it. One that
            // is running is left alone and its result is ignored.
            if (sent->state == SentMessage::kPending) {
                sent->state = SentMessage::kWithdrawn;
            }
            sent->replyTo.reset();
            break;
        }
        pollfd fd{self->fd, POLLIN, 0};
        if (poll(&fd, 1, remaining) < 0 && errno != EINTR) {
            break;
        }
    }
    // Wakes for posts that came in during the wait were drained above, so readiness has to be
    // restored.
    Rearm(*self);
    return ok;
}

// Sets a flag instead of queueing a message, so the posted-message limit does not apply. A second
// call before retrieval just replaces the exit code.
void PostQuitMessage(int exitCode)
{
    std::shared_ptr<Queue> q = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->quit = true;
        q->quitCode = exitCode;
    }
    q->Wake();
}

BOOL InSendMessage()
{
    return t_sendDepth > 0 ? TRUE : FALSE;
}

// ---- retrieving and dispatching ------------------------------------------------------------

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg || (hwnd != 0 && !IsWindow(hwnd))) {
        // This is nonzero, so a loop that tests only for a true value takes the error for a
        // message.
        return -1;
    }
    std::shared_ptr<Queue> q = CurrentQueue();
    for (;;) {
        if (Fetch(*q, msg, hwnd, filterMin, filterMax, true)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        PrepareToBlock(*q, true);
        // The second look catches what arrived between the first look and the drain, whose wake is
        // now gone.
        const bool found = Fetch(*q, msg, hwnd, filterMin, filterMax, true);
        if (!found) {
            // Timers shorten the wait only if the filter admits WM_TIMER; otherwise a due timer
            // that Fetch must not return would make this loop spin.
            PollQueue(*q, -1, InRange(WM_TIMER, filterMin, filterMax));
        }
        // Needed on the found path too, or Enqueue would go on asking for a wake on every post.
        DoneBlocking(*q);
        if (found) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg) {
        return FALSE;
    }
    // Peeking never blocks: the descriptor is left to the next wait, which empties it first.
    std::shared_ptr<Queue> q = CurrentQueue();
    const bool found = Fetch(*q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
    return found ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg) {
        return 0;
    }
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        std::shared_ptr<Queue> q;
        if (msg->hwnd == 0) {
            q = CurrentQueue();
        } else if (auto record = FindWindowRecord(msg->hwnd)) {
            q = record->queue;
        }
        // Only the procedure of a live timer is called: a forged lParam never is.
        if (q && IsLiveTimer(*q, msg->hwnd, static_cast<UINT_PTR>(msg->wParam), proc)) {
            proc(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), msg->time);
            return 0;
        }
    }
    // Thread messages have no window procedure to go to. A timer message that failed the check
    // above is dropped here if it has no window, and otherwise goes on to the window's procedure.
    if (msg->hwnd == 0) {
        return 0;
    }
    return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*)
{
    // No character message is posted; FALSE says that nothing was translated.
    return FALSE;
}

BOOL WaitMessage()
{
    std::shared_ptr<Queue> q = CurrentQueue();
    for (;;) {
        q->Drain();
        // Sent messages are run here and do not end the wait by themselves; only a post, a quit, a
        // pending paint or a due timer does.
        HandleSentMessages(*q);
        if (HasPending(*q) || NextTimerDelay(*q) == 0) {
            Rearm(*q);
            return TRUE;
        }
        PollQueue(*q, -1, true);
    }
}

// Returns WAIT_OBJECT_0 + i for event i and WAIT_OBJECT_0 + count for the queue. With three
// events, 1 names the second event and 3 means queue input.
DWORD MsgWaitForMultipleObjects(DWORD count, Event* const* events, BOOL waitAll, DWORD timeoutMs,
                                DWORD wakeMask)
{
    if (waitAll || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !events)) {
        return WAIT_FAILED;
    }
    pollfd fds[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        if (!events[i] || !events[i]->IsValid()) {
            return WAIT_FAILED;
        }
        fds[i] = pollfd{events[i]->PollDescriptor(), POLLIN, 0};
    }
    std::shared_ptr<Queue> q = CurrentQueue();
    const std::uint64_t start = RealMilliseconds();
    DWORD answer = WAIT_TIMEOUT;
    for (;;) {
        q->Drain();
        HandleSentMessages(*q);
        bool found = false;
        for (DWORD i = 0; i < count && !found; ++i) {
            // Events are tried in index order and ahead of the queue, and at most one is acquired
            // per call.
            if (events[i]->TryAcquire()) {
                answer = WAIT_OBJECT_0 + i;
                found = true;
            }
        }
        if (found) {
            break;
        }
        bool queued = false;
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            queued = ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!q->posted.empty() || q->quit));
        }
        if (!queued && (wakeMask & QS_PAINT)) {
            queued = AnyPaintPending(*q, {}, 0, nullptr);
        }
        if (!queued && (wakeMask & QS_TIMER)) {
            queued = NextTimerDelay(*q) == 0;
        }
        if (queued) {
            answer = WAIT_OBJECT_0 + count;
            break;
        }
        const int remaining = RemainingMs(timeoutMs, start);
        // Tested after the events and the queue, so a limit of 0 still makes one full check.
        if (remaining == 0) {
            answer = WAIT_TIMEOUT;
            break;
        }
        pollfd all[MAXIMUM_WAIT_OBJECTS + 1];
        std::memcpy(all, fds, sizeof(pollfd) * count);
        // The poll result is not used: another thread may take an event before this one does, so
        // only TryAcquire on the next pass decides.
        PollQueue(*q, remaining, (wakeMask & QS_TIMER) != 0, all, count);
    }
    Rearm(*q);
    return answer;
}

}  // namespace host
