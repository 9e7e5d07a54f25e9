#pragma once
// Internal to host/: the state behind Window.h, Timer.h and Thread.h (queues, the window table).
// Nothing outside host/ includes this file.
//
// Locks: one process-wide mutex (WindowSystem::mutex) guards the window table, the classes,
// focus, capture and every window's fields; each queue's own mutex guards its messages and
// timers. The process-wide mutex may be taken before a queue's, never after. No lock is held
// while a window procedure, a timer procedure or a deleter runs.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/Timer.h"
#include "host/Window.h"

namespace host {
namespace detail {

struct Queue;

// A message sent from another thread, shared by the sender (waiting) and the owner's queue.
struct SentMessage {
    enum State { kPending, kRunning, kDone, kWithdrawn };
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // WM_COPYDATA travels as a copy, so a sender that timed out cannot leave the receiver with a
    // dangling block.
    COPYDATASTRUCT copy;
    std::vector<unsigned char> copyBytes;
    std::shared_ptr<Queue> replyTo;
    std::mutex mutex;
    State state = kPending;
    LRESULT result = 0;
    bool handled = false;  // the window procedure ran
};

struct PostedMessage {
    MSG msg;
    PostDeleter deleter = nullptr;
};

struct TimerEntry {
    HWND hwnd = 0;
    UINT_PTR id = 0;
    UINT intervalMs = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t due = 0;
};

struct Queue {
    explicit Queue(DWORD threadId);
    ~Queue();
    void Wake();   // makes the wake descriptor readable
    void Drain();  // empties it (only the owner thread, and only right before it blocks)

    const DWORD threadId;
    int fd = -1;
    std::mutex mutex;
    bool alive = true;  // false once the thread ended: nothing more is queued
    std::deque<PostedMessage> posted;
    bool refusing = false;  // the last post found the queue full (one log line per burst)
    // The owner blocks although posted messages wait (a filtered GetMessage): every post must
    // signal, not only the one that makes the queue non-empty.
    bool waitingWithPending = false;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quitCode = 0;
    std::vector<TimerEntry> timers;
    std::vector<HWND> windows;  // owned windows in creation order (under WindowSystem::mutex)
};

struct WindowRecord {
    HWND hwnd = 0;
    DWORD threadId = 0;
    std::shared_ptr<Queue> queue;
    Window* object = nullptr;     // null once the object was deleted from another thread
    bool internalObject = false;  // made by CreateWindowEx: deleted with the window
    std::string className;
    UINT classStyle = 0;
    WNDPROC classProc = nullptr;
    HWND parent = 0;
    int controlId = 0;  // a child's id among its parent's children (0: none)
    std::string text;
    RECT rect;  // position and size (client area = whole window)
    DWORD style = 0;
    DWORD exStyle = 0;
    bool visible = false;
    bool enabled = true;
    bool iconic = false;
    bool zoomed = false;
    RECT update;  // bounding rectangle of the update region
    bool erase = false;
    bool destroying = false;
};

struct ClassRecord {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    ATOM atom = 0;
};

struct WindowSystem {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<WindowRecord>> windows;
    std::vector<std::unique_ptr<ClassRecord>> classes;
    std::unordered_map<DWORD, std::weak_ptr<Queue>> queues;
    HWND nextHandle = 0x00010000;
    ATOM nextAtom = 0xC000;
    HWND focus = 0;
    HWND capture = 0;
};

// The process-wide state (never destroyed, so thread exits at process end find it intact).
WindowSystem& System();
// The calling thread's queue, created on first use.
std::shared_ptr<Queue> CurrentQueue();
// The queue of a thread id, or null.
std::shared_ptr<Queue> FindQueue(DWORD threadId);
// The record of a live window, or null. Takes the system mutex.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);
// Ends the calling thread's queue: destroys its windows, drops its messages (running their
// deleters) and releases every thread waiting on it. Called when a thread ends.
void ShutdownCurrentQueue();
// Calls the window procedure of hwnd on the calling thread.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the timer (hwnd, id) is live on the queue with that procedure.
bool IsLiveTimer(Queue& queue, HWND hwnd, UINT_PTR id, TIMERPROC proc);
// Waits until fd reports one of events (its revents), the time-out passes (0; -1 ms = none) or
// the calling thread's queue wakes it (0), handling messages sent to the thread meanwhile when
// handleSent is set. -1 on a poll error.
int WaitForDescriptor(int fd, short events, int timeoutMs, bool handleSent);

// ---- windows of other processes (host/WindowBridge.cpp) -------------------------------------
// Claims an exported handle with its endpoint for a window about to be made; 0 on failure.
HWND ClaimExportedHandle();
// Serves the endpoint of a window now in the table, with its class link when asked.
void ActivateExportedWindow(HWND hwnd, const std::string& className, bool linkClass);
// Removes the endpoint and class link of an exported handle (claimed or active); nothing else.
void ReleaseExportedWindow(HWND hwnd);
// Handles that are not in this process's table.
BOOL RemotePostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT RemoteSendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                 UINT timeoutMs, DWORD_PTR* result);
BOOL RemoteIsWindow(HWND hwnd);
HWND RemoteFindWindow(const char* className);

}  // namespace detail
}  // namespace host
