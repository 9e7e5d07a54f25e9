#pragma once
// Threads with numeric ids and their own message loop: the stand-in for CreateThread,
// GetCurrentThreadId and MFC's CWinThread (InitInstance, Run, ExitInstance, thread messages).
//
// A thread started here has its message queue before its own code runs, so PostThreadMessage
// to its id works as soon as CreateThread has returned. There is no TerminateThread: a thread
// that does not end in time is waited for or left to end on its own (see Thread::m_bAutoDelete).

#include <functional>
#include <memory>
#include <thread>

#include "host/Win32Types.h"
#include "host/Window.h"

namespace host {

// The calling thread's id: a small positive number, fixed for the thread's life, given on the
// first call (threads of this file get theirs before their code runs). Ids are not reused.
DWORD GetCurrentThreadId();

constexpr DWORD STILL_ACTIVE = 259;

// What outlives a thread object: its id, its end and its exit code. Waiting on it is Windows'
// wait on a thread handle.
class ThreadHandle {
public:
    DWORD GetThreadId() const;
    // WAIT_OBJECT_0 once the thread's code has ended, else WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs) const;
    bool HasEnded() const;
    // STILL_ACTIVE while it runs.
    DWORD GetExitCode() const;

    // For the thread implementation.
    ThreadHandle();
    ~ThreadHandle();
    void Started(DWORD threadId);
    void Ended(DWORD exitCode);

private:
    struct State;
    std::unique_ptr<State> state_;
};
using ThreadHandlePtr = std::shared_ptr<ThreadHandle>;

// Starts a worker thread running fn (MFC's AfxBeginThread with a worker function); its return
// value is the exit code. The thread is detached: wait on the handle. Null when the system
// refuses a thread.
ThreadHandlePtr StartThread(std::function<DWORD()> fn);

// A user-interface thread with its own message loop (MFC's CWinThread). Override InitInstance
// to make the thread's windows, OnThreadMessage for thread messages (hwnd 0), ExitInstance to
// clean up. The object must outlive the thread unless m_bAutoDelete is set.
class Thread {
public:
    Thread();
    virtual ~Thread();  // waits for the thread to end; never call it on the thread itself
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread and returns once it has its id and queue. FALSE when already started or
    // the system refuses a thread.
    BOOL CreateThread();

    // On the new thread: TRUE runs the loop, FALSE skips it (ExitInstance still runs). The base
    // returns TRUE.
    virtual BOOL InitInstance();
    // The message loop: GetMessage until WM_QUIT; thread messages go to OnThreadMessage, the
    // others to PreTranslateMessage and then DispatchMessage. Returns ExitInstance().
    virtual int Run();
    // TRUE when the message needs no dispatch. The base returns FALSE.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // A thread message (hwnd 0) taken from the queue. TRUE when handled. The base dispatches a
    // thread timer's procedure (WM_TIMER) and ignores everything else.
    virtual BOOL OnThreadMessage(const MSG& msg);
    // Called when the loop ends; its result is the thread's exit code. The base returns the
    // WM_QUIT's wParam.
    virtual int ExitInstance();

    // MFC's AfxEndThread, called on the thread itself: the loop ends once the current message
    // is handled, ExitInstance is skipped and exitCode is the exit code.
    void EndThread(DWORD exitCode);

    DWORD GetThreadId() const { return m_nThreadID; }
    ThreadHandlePtr GetHandle() const { return handle_; }
    // Forwards to host::PostThreadMessage with this thread's id.
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam, PostDeleter deleter = nullptr);
    // Waits for the thread's end; WAIT_OBJECT_0 or WAIT_TIMEOUT (WAIT_OBJECT_0 when never started).
    DWORD Wait(DWORD timeoutMs) const;

    DWORD m_nThreadID = 0;
    // Set: the thread deletes this object after ExitInstance (MFC's default is TRUE; here the
    // default is FALSE so that objects on the stack or in members are safe). The creator then
    // must not touch the object once the thread may have ended; it keeps GetHandle() to wait.
    bool m_bAutoDelete = false;

protected:
    MSG m_msgCur;  // the message being handled
    int quitCode_ = 0;

private:
    void Entry();

    std::thread thread_;
    ThreadHandlePtr handle_;
    bool started_ = false;
    bool endRequested_ = false;
    DWORD endCode_ = 0;
};

}  // namespace host
