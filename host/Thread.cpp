/*
 * Runs code on new threads that each get a message queue first, and reports their end through a
 * shared ThreadHandle. StartThread and Thread::CreateThread both block until the new thread has
 * published its id. On the way out the queue is shut down before the handle is marked as ended, so
 * a released waiter finds that done.
 */
#include "host/Thread.h"

#include <atomic>

#include "host/Sync.h"
#include "host/WindowSystem.h"

namespace host {

// ---- handle --------------------------------------------------------------------------------

struct ThreadHandle::State {
    // Manual reset, so the end releases all waiters and later waits return at once.
    Event ended{true};
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
    std::atomic<DWORD> threadId{0};
};

ThreadHandle::ThreadHandle() : state_(std::make_unique<State>()) {}
ThreadHandle::~ThreadHandle() = default;

DWORD ThreadHandle::Wait(DWORD timeoutMs) const
{
    return state_->ended.Wait(timeoutMs);
}
bool ThreadHandle::HasEnded() const
{
    return state_->ended.IsSet();
}
DWORD ThreadHandle::GetExitCode() const
{
    return state_->exitCode.load();
}

DWORD ThreadHandle::GetThreadId() const
{
    return state_->threadId.load();
}

void ThreadHandle::Started(DWORD threadId)
{
    state_->threadId.store(threadId);
}

void ThreadHandle::Ended(DWORD exitCode)
{
    // The code must be stored before the event is set; otherwise a released waiter could still
    // read STILL_ACTIVE.
    state_->exitCode.store(exitCode);
    state_->ended.Set();
}

// ---- worker threads ------------------------------------------------------------------------

ThreadHandlePtr StartThread(std::function<DWORD()> fn)
{
    auto handle = std::make_shared<ThreadHandle>();
    auto started = std::make_shared<Event>(true);
    try {
        // The thread holds its own references to handle and started, so the caller may drop the
        // returned handle while fn runs.
        std::thread([handle, started, fn = std::move(fn)] {
            EnsureMessageQueue();
            handle->Started(GetCurrentThreadId());
            started->Set();
            // An empty function is accepted and gives exit code 0.
            const DWORD code = fn ? fn() : 0;
            detail::ShutdownCurrentQueue();
            handle->Ended(code);
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    started->Wait(INFINITE);
    return handle;
}

// ---- user-interface threads ----------------------------------------------------------------

Thread::Thread() : handle_(std::make_shared<ThreadHandle>()) {}

Thread::~Thread()
{
    if (thread_.joinable()) {
        // A thread cannot join itself, so in that case the std::thread is only let go.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

BOOL Thread::CreateThread()
{
    if (started_) {
        return FALSE;
    }
    started_ = true;
    // The new thread waits at the gate until thread_ is assigned, so that an auto-deleting
    // thread never detaches a std::thread that is still being constructed.
    // Shared, so that neither side's last touch of an event can outlive it.
    auto gate = std::make_shared<Event>(true);
    auto ready = std::make_shared<Event>(true);
    try {
        thread_ = std::thread([this, gate, ready] {
            gate->Wait(INFINITE);
            EnsureMessageQueue();
            m_nThreadID = GetCurrentThreadId();
            handle_->Started(m_nThreadID);
            ready->Set();
            Entry();
        });
    } catch (const std::system_error&) {
        // Cleared so that CreateThread can be tried again and Wait does not block on a thread that
        // never ran.
        started_ = false;
        return FALSE;
    }
    gate->Set();
    ready->Wait(INFINITE);
    return TRUE;
}

void Thread::Entry()
{
    DWORD code = 0;
    if (InitInstance()) {
        code = static_cast<DWORD>(Run());
    } else {
        code = static_cast<DWORD>(ExitInstance());
    }
    // The code given to EndThread wins over whatever Run or ExitInstance returned.
    if (endRequested_) {
        code = endCode_;
    }
    detail::ShutdownCurrentQueue();
    // A local reference is needed because deleting the object below destroys handle_.
    ThreadHandlePtr handle = handle_;
    if (m_bAutoDelete) {
        // Detached first, so the destructor finds nothing to join.
        thread_.detach();
        delete this;
    }
    // Comes last, so a wait on the handle ends only after an auto-deleted object is gone. No
    // member may be used here.
    handle->Ended(code);
}

BOOL Thread::InitInstance()
{
    return TRUE;
}

int Thread::Run()
{
    for (;;) {
        const BOOL got = GetMessage(&m_msgCur, 0, 0, 0);
        if (got == 0 || got == -1) {
            quitCode_ = static_cast<int>(m_msgCur.wParam);
            break;
        }
        if (m_msgCur.hwnd == 0) {
            OnThreadMessage(m_msgCur);
        } else if (!PreTranslateMessage(&m_msgCur)) {
            DispatchMessage(&m_msgCur);
        }
        // Tested after each message, so the loop ends without first working through the messages
        // queued ahead of WM_QUIT.
        if (endRequested_) {
            return static_cast<int>(endCode_);
        }
    }
    return ExitInstance();
}

BOOL Thread::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL Thread::OnThreadMessage(const MSG& msg)
{
    // A nonzero lParam carries the timer's procedure, which DispatchMessage calls; a timer without
    // one counts as unhandled.
    if (msg.message == WM_TIMER && msg.lParam != 0) {
        DispatchMessage(&msg);
        return TRUE;
    }
    return FALSE;
}

int Thread::ExitInstance()
{
    return quitCode_;
}

void Thread::EndThread(DWORD exitCode)
{
    endRequested_ = true;
    endCode_ = exitCode;
    // The flag ends Run; the posted WM_QUIT also reaches a message loop nested inside the current
    // handler.
    PostQuitMessage(static_cast<int>(exitCode));
}

BOOL Thread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam, PostDeleter deleter)
{
    return host::PostThreadMessage(m_nThreadID, message, wParam, lParam, deleter);
}

DWORD Thread::Wait(DWORD timeoutMs) const
{
    // A thread that was never started never sets its end event, so an INFINITE wait on the handle
    // would hang.
    if (!started_) {
        return WAIT_OBJECT_0;
    }
    return handle_->Wait(timeoutMs);
}

}  // namespace host
