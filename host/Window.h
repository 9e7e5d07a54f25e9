#pragma once
// Windows and message queues: the stand-in for USER32's window manager and MFC's CWnd.
//
// Index: records (MSG, COPYDATASTRUCT, CREATESTRUCT, PAINTSTRUCT) - window classes - the window
// base (Window) - creation and destruction - posting and sending - retrieving and dispatching -
// the queue's wake descriptor and waits - painting - window state (text, geometry, focus,
// capture).
//
// Model. Every thread that calls a message function gets one queue (created on first use). A
// window belongs to the thread that created it; its window procedure runs only on that thread.
// Handles are small positive numbers from one process-wide table, never reused. Retrieval order
// of GetMessage/PeekMessage, as on Windows:
//   1. messages sent from other threads (handled inside the call, never returned),
//   2. posted messages in posting order (a posted WM_QUIT ends GetMessage like PostQuitMessage),
//   3. WM_QUIT from PostQuitMessage,
//   4. WM_PAINT for a window of the thread whose update region is not empty,
//   5. WM_TIMER for a due timer (host/Timer.h): generated, never queued, so a thread that was
//      blocked for a long time gets one WM_TIMER per timer, not a backlog.
// A thread blocked in a cross-thread SendMessage handles the messages sent to it meanwhile (so
// two threads sending to each other do not deadlock), but not its posted messages.
//
// Thread safety: every function may be called from any thread unless it says otherwise;
// Window objects and FromHandle results are used on the window's own thread only.
//
// Inside a class derived from Window, the members PostMessage, SendMessage, ShowWindow,
// InvalidateRect, GetClientRect, GetWindowRect, DestroyWindow and DefWindowProc hide the free
// functions of the same names: write host::SendMessage(other, ...) for another window.

#include <cstddef>
#include <string>
#include <vector>

#include "host/Win32Types.h"

namespace host {

class Event;
class Window;

// ---- records -------------------------------------------------------------------------------
struct MSG {
    HWND hwnd = 0;  // 0 for a thread message
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;  // GetTickCount() when it was posted or generated
    POINT pt;
};

// WM_COPYDATA's lParam. Sent across threads the block is copied for the receiver (as Windows
// copies it across processes): the receiver may read lpData until its window procedure returns.
struct COPYDATASTRUCT {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    void* lpData = nullptr;
};

// WM_CREATE's and WM_NCCREATE's lParam.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent = 0;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct PAINTSTRUCT {
    RECT rcPaint;  // the update region's bounding rectangle when painting began
    BOOL fErase = FALSE;
};

// ---- window classes ------------------------------------------------------------------------
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASS {
    UINT style = 0;                 // CS_* bits; CS_DBLCLKS decides whether double clicks arrive
    WNDPROC lpfnWndProc = nullptr;  // procedure of windows made without a Window object; null = DefWindowProc
    const char* lpszClassName = nullptr;
};

// Registers a class by name (names compare case-insensitively, as on Windows). Returns a
// nonzero atom, or 0 when the name is taken or empty.
ATOM RegisterClass(const WNDCLASS& wc);
// Fails (FALSE) when the class is unknown or windows of the class still exist.
BOOL UnregisterClass(const char* className);
// Fills *out (the name pointer stays valid while the class is registered). FALSE when unknown.
BOOL GetClassInfo(const char* className, WNDCLASS* out);
// MFC's AfxRegisterWndClass: a class with these styles and DefWindowProc, registered once per
// distinct style; returns its name (valid for the whole run).
const char* AfxRegisterWndClass(UINT classStyle);
// The CS_* bits of the window's class; 0 for an invalid handle.
UINT GetClassStyle(HWND hwnd);
// The class name of a window; "" for an invalid handle.
std::string GetClassName(HWND hwnd);

// ---- the window base -----------------------------------------------------------------------
// MFC's CWnd in the small: a C++ object bound to one handle, whose virtual WindowProc receives
// every message of the window. Deleting the object destroys its window (on the owner thread).
class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window of a registered class on the calling thread, bound to this object.
    // Sends WM_NCCREATE, WM_CREATE (a -1 answer fails the creation), then WM_SIZE (SIZE_RESTORED,
    // width and height) and WM_MOVE; with WS_VISIBLE the window starts visible. FALSE when the
    // class is unknown, the object already has a window, or WM_CREATE refused.
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, void* createParam = nullptr);
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                  HWND parent, void* createParam = nullptr);
    BOOL DestroyWindow();

    // The window procedure. The base answers every message with DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after WM_NCDESTROY, once the handle is gone. MFC's frames delete themselves here.
    virtual void PostNcDestroy();

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object bound to a handle, or null (invalid handle, or a window made without an
    // object). Call it on the window's own thread.
    static Window* FromHandle(HWND hwnd);

    // Forwards to the free functions with this window's handle.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL ShowWindow(int command);
    BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    BOOL GetClientRect(RECT* out) const;
    BOOL GetWindowRect(RECT* out) const;
    BOOL IsWindowVisible() const;

    HWND m_hWnd = 0;  // MFC's public member name; 0 when the object has no window

private:
    friend struct WindowAccess;
};

// ---- creation and destruction --------------------------------------------------------------
// A window of a registered class with no C++ object; its procedure is the class's (or
// DefWindowProc). Returns 0 on failure. Messages of creation as in Window::CreateEx.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* createParam = nullptr);
// Sends WM_DESTROY, destroys the child windows, sends WM_NCDESTROY, then invalidates the
// handle: its timers are killed, its posted messages are dropped (their deleters run), threads
// blocked sending to it are released with 0. Only the owner thread may destroy a window (FALSE
// from any other thread, and for an invalid handle). Destroying a window from inside its own
// window procedure is allowed.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The thread that owns the window (0 for an invalid handle).
DWORD GetWindowThreadId(HWND hwnd);
// The first window in this process of the class (and title, when given), or 0. Names compare
// case-insensitively for the class and exactly for the title. Without a title and with no local
// match, a window of another process exported with its class (host/WindowBridge.h).
HWND FindWindow(const char* className, const char* windowName);
HWND GetParent(HWND hwnd);
// A child's control id (the hMenu of a Windows child): 0 until set. SetDlgCtrlID answers the
// previous id (0 for an invalid handle).
int SetDlgCtrlID(HWND hwnd, int id);
int GetDlgCtrlID(HWND hwnd);
// The first child of parent with the control id, in creation order; 0 when none.
HWND GetDlgItem(HWND parent, int id);

// ---- posting and sending -------------------------------------------------------------------
// Releases a heap block posted in wParam and/or lParam when the message is never delivered: the
// target window is destroyed or its thread ends before the message is retrieved. Once GetMessage
// or PeekMessage(PM_REMOVE) returned the message, the block is the receiver's.
using PostDeleter = void (*)(UINT message, WPARAM wParam, LPARAM lParam);

// A queue holds at most this many posted messages; later posts are refused until it drains.
constexpr std::size_t kPostedMessageLimit = 10000;

// Queues the message on the window's thread. hwnd 0 posts a thread message to the calling
// thread. FALSE when the window is invalid or its queue is full: nothing was queued, the deleter
// is not called and the block is still the caller's (who frees it, typically with the deleter).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, PostDeleter deleter = nullptr);
// Queues a thread message (hwnd 0) on the thread. FALSE when the thread has no queue (it has
// not called a message function yet, or it ended); as for PostMessage, the block stays the
// caller's then.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam,
                       PostDeleter deleter = nullptr);
// The window procedure's answer. On the owner thread a direct call; from another thread the
// message goes to the owner's queue and the caller blocks (handling messages sent to it) until
// the owner has handled it. 0 for an invalid handle, or when the window is destroyed or its
// thread ends before handling it.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;               // handle no sent messages while waiting
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;         // accepted; a thread is never judged hung here
constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;  // accepted; the time-out always applies
// As SendMessage with a time-out in ms. Nonzero on success with the answer in *result (when
// not null); 0 on a time-out, an invalid handle or a destroyed target. A message that timed out
// before the owner began handling it is withdrawn (never handled later); one already being
// handled completes on the owner thread, its answer lost.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           DWORD_PTR* result);
// Ends the calling thread's GetMessage loop: once its posted messages are retrieved, GetMessage
// returns 0 with msg.wParam = exitCode.
void PostQuitMessage(int exitCode);
// Whether the calling thread is handling a message sent from another thread.
BOOL InSendMessage();

// ---- retrieving and dispatching ------------------------------------------------------------
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Waits for a message for the calling thread (filter: hwnd 0 = any window and thread messages,
// else that window and its children; min = max = 0: any number). Returns 1, 0 for WM_QUIT, -1
// for an invalid filter window. WM_PAINT stays until the window is validated.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// As GetMessage without waiting; FALSE when nothing matches. PM_NOREMOVE leaves the message.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Calls the window procedure of msg->hwnd (on this thread) and returns its answer; a WM_TIMER
// whose lParam is the procedure of a live timer calls that procedure instead. Thread messages
// (hwnd 0) and invalid windows give 0.
LRESULT DispatchMessage(const MSG* msg);
// No keyboard translation here: WM_CHAR comes from the display backend directly. Returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Blocks until the calling thread's queue has something to retrieve (sent messages are handled
// meanwhile).
BOOL WaitMessage();
// The system's default procedure: WM_CLOSE destroys the window, WM_PAINT validates it,
// WM_NCCREATE answers TRUE, WM_ERASEBKGND, WM_SETCURSOR and WM_COPYDATA answer FALSE, WM_GETTEXT
// and WM_SETTEXT work on the window text; everything else answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the queue's wake descriptor and waits -------------------------------------------------
// The calling thread's queue wake descriptor (an eventfd), creating the queue. A loop that polls
// its own sources (a socket, the display) polls it beside them, with the time-out of
// GetQueueWaitTimeout() called right before the poll (so that timers fire, and a queue with
// something to retrieve answers 0), then empties the queue with PeekMessage. The descriptor is
// signalled only when a post may find the owner blocked, and emptied by GetQueueWaitTimeout
// and the blocking waits: it belongs to the queue: never read, write or close it.
int GetMessageQueueFd();
// Milliseconds until the calling thread's queue next has something to retrieve: 0 when it has
// now (a due timer included), the time to the next timer otherwise, INFINITE when none. It
// first empties the wake descriptor: call it right before polling, as the descriptor's wait.
DWORD GetQueueWaitTimeout();
// Creates the calling thread's queue (Windows makes one on the first message call; so do all
// functions here). Threads of host/Thread.h have theirs before their code runs.
void EnsureMessageQueue();

constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_ALLINPUT = 0x04FF;
// Waits for any of the events or for the calling thread's queue. Returns WAIT_OBJECT_0 + i for
// the lowest-index signalled event (an auto-reset event is consumed, the others are not),
// WAIT_OBJECT_0 + count when the queue has something to retrieve of the kinds in wakeMask,
// WAIT_TIMEOUT, or WAIT_FAILED for a null event. Messages sent to the thread meanwhile are
// handled. Unlike Windows, a message already in the queue before the call counts.
DWORD MsgWaitForMultipleObjects(DWORD count, Event* const* events, BOOL waitAll, DWORD timeoutMs,
                                DWORD wakeMask);

// ---- painting ------------------------------------------------------------------------------
// Adds the rectangle (null: the whole client area) to the window's update region, clipped to
// the client area. The region is kept as its bounding rectangle.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Removes the rectangle (null: all) from the update region. The region being one rectangle, a
// rectangle that covers it empties it, one that covers a whole band along an edge shrinks it,
// any other leaves it (painting a little more than needed, never less).
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// The update region's bounding rectangle; FALSE (and an empty *out) when there is none.
BOOL GetUpdateRect(HWND hwnd, RECT* out);
// Takes the update region for painting: fills ps and validates the window.
void BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// Sends WM_PAINT at once when the update region is not empty.
BOOL UpdateWindow(HWND hwnd);

// ---- window state --------------------------------------------------------------------------
// Text (GBK bytes). Stored directly: no WM_SETTEXT is sent.
BOOL SetWindowText(HWND hwnd, const char* text);
std::string GetWindowText(HWND hwnd);
// Geometry in screen coordinates for top-level windows, in the parent's client coordinates for
// children. The client area is the whole window (no frame is drawn by the host).
BOOL GetWindowRect(HWND hwnd, RECT* out);
BOOL GetClientRect(HWND hwnd, RECT* out);
// Moves and resizes; sends WM_MOVE and, when the size changed, WM_SIZE (SIZE_RESTORED).
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
DWORD GetWindowStyle(HWND hwnd);
DWORD GetWindowExStyle(HWND hwnd);
// Shows or hides (sends WM_SHOWWINDOW when visibility changes); minimise and maximise commands
// record the state (IsIconic, IsZoomed). Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// Keyboard focus, one window for the process: sends WM_KILLFOCUS to the old window and
// WM_SETFOCUS to the new one. Returns the previous focus window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Mouse capture, one window for the process. ReleaseCapture sends WM_CAPTURECHANGED.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Every window owned by the calling thread, in creation order (used by display backends and
// at thread exit).
std::vector<HWND> GetThreadWindows();

}  // namespace host
