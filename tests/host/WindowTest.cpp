// Windows on one thread: classes, creation and destruction, retrieval order, painting, posted
// blocks of destroyed windows, WM_QUIT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Timer.h"
#include "host/Window.h"
#include "tests/support/FakeSteadyClock.h"

namespace {

using namespace host;

// Records every message it receives.
class RecordingWindow : public Window {
public:
    // Filled in order of arrival. Tests clear it after creation when they want to compare just a
    // later phase.
    std::vector<UINT> messages;
    // What WM_CREATE returns: 0 lets creation go on, -1 makes CreateEx fail.
    LRESULT createAnswer = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before the base procedure runs, so if handling one message sends another, the
        // nested one is listed after its cause.
        messages.push_back(message);
        if (message == WM_CREATE) {
            return createAnswer;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
};

// Called afresh for nearly every window here, so asking again for a style that already has a class
// must still give a usable name, unlike RegisterClass, which refuses a duplicate.
const char* TestClass(UINT style = 0)
{
    return AfxRegisterWndClass(style);
}

TEST(WindowClass, RegisteredByNameWithStyle)
{
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "Kvx Test Window";
    ASSERT_NE(RegisterClass(wc), 0);
    EXPECT_EQ(RegisterClass(wc), 0) << "a name is registered once";
    WNDCLASS info;
    ASSERT_TRUE(GetClassInfo("kvx test WINDOW", &info)) << "class names ignore case";
    EXPECT_EQ(info.style, CS_DBLCLKS);

    const HWND hwnd = CreateWindowEx(0, "Kvx Test Window", "", WS_POPUP, 0, 0, 0, 0, 0);
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(GetClassStyle(hwnd), CS_DBLCLKS);
    // Just the one bit is compared, so other style bits of the class don't matter.
    EXPECT_EQ(GetClassStyle(CreateWindowEx(0, TestClass(), "", 0, 0, 0, 0, 0, 0)) & CS_DBLCLKS, 0u)
        << "a class without CS_DBLCLKS gets no double clicks";
    EXPECT_FALSE(UnregisterClass("Kvx Test Window")) << "windows of the class still exist";
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_TRUE(UnregisterClass("Kvx Test Window"));
    EXPECT_EQ(CreateWindowEx(0, "Kvx Test Window", "", 0, 0, 0, 0, 0, 0), 0u);
}

TEST(WindowLifecycle, CreationAndDestructionMessagesInOrder)
{
    RecordingWindow w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "title", WS_POPUP, 10, 20, 300, 200, 0));
    // All four arrive while CreateEx runs; the test retrieves nothing from the queue before
    // comparing.
    EXPECT_EQ(w.messages, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    const HWND hwnd = w.GetSafeHwnd();
    EXPECT_GT(hwnd, 0u);
    EXPECT_LE(hwnd, 0x7FFFFFFFu) << "handles fit in an int32 field";
    EXPECT_EQ(Window::FromHandle(hwnd), &w);
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    // The client rectangle starts at 0,0 and loses nothing to a frame: right is the width 300, not
    // 10 + 300.
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(GetWindowText(hwnd), "title");

    w.messages.clear();
    ASSERT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.messages, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(w.GetSafeHwnd(), 0u);
    EXPECT_EQ(Window::FromHandle(hwnd), nullptr);
    // The object w is still alive here, but its old handle no longer leads to it: posting fails
    // and sending answers 0.
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
}

TEST(WindowLifecycle, CreateAnswerMinusOneFailsAndHandlesAreNeverReused)
{
    RecordingWindow refused;
    refused.createAnswer = -1;
    EXPECT_FALSE(refused.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    // A refused creation must also detach the object, or it would keep the handle of a window that
    // doesn't exist.
    EXPECT_EQ(refused.GetSafeHwnd(), 0u);

    RecordingWindow a, b;
    ASSERT_TRUE(a.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    const HWND first = a.GetSafeHwnd();
    // Destroyed before b is created, so that the old value would be free for reuse if handles were
    // recycled.
    a.DestroyWindow();
    ASSERT_TRUE(b.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    EXPECT_NE(b.GetSafeHwnd(), first) << "a stale handle never names a newer window";
}

TEST(WindowLifecycle, DestroyingParentDestroysChildrenAndDeletingObjectDestroysWindow)
{
    RecordingWindow parent;
    ASSERT_TRUE(parent.CreateEx(0, TestClass(), "", 0, 0, 0, 100, 100, 0));
    // On the heap because window and object end separately: destroying the parent ends the child's
    // window but leaves this object, which the test still has to delete.
    auto* child = new RecordingWindow;
    ASSERT_TRUE(child->CreateEx(0, TestClass(), "", WS_CHILD, 0, 0, 10, 10, parent));
    const HWND childHandle = child->GetSafeHwnd();
    EXPECT_EQ(GetParent(childHandle), parent.GetSafeHwnd());
    parent.DestroyWindow();
    EXPECT_FALSE(IsWindow(childHandle));
    delete child;

    auto* owned = new RecordingWindow;
    ASSERT_TRUE(owned->CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    const HWND ownedHandle = owned->GetSafeHwnd();
    // No DestroyWindow call first: the destructor has to do it. By then the RecordingWindow part
    // is gone, so messages sent from the base destructor no longer reach its WindowProc override.
    delete owned;
    EXPECT_FALSE(IsWindow(ownedHandle));
}

TEST(WindowLifecycle, CloseDestroysThroughDefaultProcedure)
{
    RecordingWindow w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    const HWND hwnd = w.GetSafeHwnd();
    // SendMessage returns after the message is handled, so the window is already gone on the next
    // line. The override passes WM_CLOSE on to Window::WindowProc, which does the destroying.
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

// A window that deletes itself after WM_NCDESTROY, as MFC frames do.
class SelfDeletingWindow : public Window {
public:
    // The flag belongs to the caller and must outlive the window object, since the destructor
    // writes through the pointer.
    explicit SelfDeletingWindow(bool* deleted) : deleted_(deleted) {}
    ~SelfDeletingWindow() override { *deleted_ = true; }
    // Requires an object made with new, and nothing may touch its members after this returns.
    void PostNcDestroy() override { delete this; }

private:
    bool* deleted_;
};

TEST(WindowLifecycle, PostNcDestroyMayDeleteTheObject)
{
    bool deleted = false;
    auto* w = new SelfDeletingWindow(&deleted);
    ASSERT_TRUE(w->CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    // The object deletes itself inside this call, so w dangles afterwards and the test neither
    // uses nor deletes it.
    DestroyWindow(w->GetSafeHwnd());
    EXPECT_TRUE(deleted);
}

// Shared by the tests that post with FreeBlock; each sets it to 0 first, so the counts don't
// depend on test order.
int g_freedBlocks = 0;
// Deleter handed to PostMessage along with a block. lParam must hold a std::string made with new,
// as it is cast back and deleted.
void FreeBlock(UINT, WPARAM, LPARAM lParam)
{
    delete reinterpret_cast<std::string*>(lParam);
    ++g_freedBlocks;
}

TEST(WindowMessages, PostedBlocksReleasedWhenTargetIsDestroyed)
{
    g_freedBlocks = 0;
    RecordingWindow w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    // Once a post succeeds the queue owns the block. Neither message is retrieved, so destroying
    // the window has to run FreeBlock for both.
    ASSERT_TRUE(PostMessage(w, WM_USER + 1, 0, reinterpret_cast<LPARAM>(new std::string("one")), FreeBlock));
    ASSERT_TRUE(PostMessage(w, WM_USER + 2, 0, reinterpret_cast<LPARAM>(new std::string("two")), FreeBlock));
    w.DestroyWindow();
    EXPECT_EQ(g_freedBlocks, 2);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER + 10, PM_REMOVE)) << "the dropped messages are gone";

    // Delivered blocks are the receiver's: the deleter does not run.
    RecordingWindow other;
    ASSERT_TRUE(other.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    auto* block = new std::string("three");
    ASSERT_TRUE(PostMessage(other, WM_USER + 3, 0, reinterpret_cast<LPARAM>(block), FreeBlock));
    // Retrieving the message passes ownership to the test. Destroying the window then finds
    // nothing to release, the count stays at 2, and the test deletes the block itself.
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    other.DestroyWindow();
    EXPECT_EQ(g_freedBlocks, 2);
    delete reinterpret_cast<std::string*>(msg.lParam);
}

TEST(WindowMessages, FailedPostLeavesTheBlockToTheCaller)
{
    g_freedBlocks = 0;
    auto* block = new std::string("x");
    // A handle value that no window has, used in other tests too wherever an invalid window is
    // needed.
    EXPECT_FALSE(PostMessage(0x7FFFFFF0u, WM_USER, 0, reinterpret_cast<LPARAM>(block), FreeBlock));
    EXPECT_EQ(g_freedBlocks, 0);
    delete block;
}

TEST(WindowMessages, AFullQueueRefusesPostsUntilItDrains)
{
    g_freedBlocks = 0;
    RecordingWindow w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    for (size_t i = 0; i < kPostedMessageLimit; ++i)
        ASSERT_TRUE(PostMessage(w, WM_USER + 1, 0, 0)) << i;
    // Window and thread posts share the queue; every refusal leaves the block to the caller.
    for (int round = 0; round < 3; ++round) {
        // One block is offered to both calls and deleted once at the end. If either refusal had
        // freed it, the count would be off and the delete would be a second one.
        auto* block = new std::string("refused");
        EXPECT_FALSE(PostMessage(w, WM_USER + 2, 0, reinterpret_cast<LPARAM>(block), FreeBlock));
        EXPECT_FALSE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 0, reinterpret_cast<LPARAM>(block),
                                       FreeBlock));
        EXPECT_EQ(g_freedBlocks, 0);
        delete block;
    }
    MSG msg;
    // Takes out one of the WM_USER + 1 posts, which opens exactly one place: the next post fits
    // and the one after it is refused.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    auto* block = new std::string("accepted");
    EXPECT_TRUE(PostMessage(w, WM_USER + 3, 0, reinterpret_cast<LPARAM>(block), FreeBlock));
    EXPECT_FALSE(PostMessage(w, WM_USER + 3, 0, 0)) << "full again";
    size_t left = 0;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        ++left;
    // One message out and one in brings the total back to the limit. The last PeekMessage, which
    // finds nothing, leaves msg as it was, so it still holds the final message retrieved.
    EXPECT_EQ(kPostedMessageLimit, left);
    EXPECT_EQ(WM_USER + 3u, msg.message) << "the accepted post came last";
    delete block;
    w.DestroyWindow();
}

TEST(WindowMessages, RetrievalOrderPostedQuitPaintTimer)
{
    // Created before SetTimer so that the timer's due time is measured on the fake clock and the
    // test need not sleep.
    lmtest::FakeSteadyClock clock;
    RecordingWindow w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "", 0, 0, 0, 50, 50, 0));
    ASSERT_NE(SetTimer(w, 7, 10, nullptr), 0u);
    // Timer, paint and posts are set up in the reverse of the order in which they must come out,
    // so plain arrival order would fail the checks below.
    InvalidateRect(w, nullptr, FALSE);
    PostMessage(w, WM_USER + 5, 1, 2);
    PostMessage(0, WM_USER + 6, 3, 4);  // a thread message
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "not due yet";
    clock.AdvanceMs(10);  // the timer falls due

    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    EXPECT_EQ(msg.hwnd, w.GetSafeHwnd());
    EXPECT_EQ(msg.wParam, 1);
    EXPECT_EQ(msg.lParam, 2);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 6);
    EXPECT_EQ(msg.hwnd, 0u);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT) << "paint before timers";
    // PM_REMOVE does not take WM_PAINT away: it is reported for as long as the window has an
    // invalid area.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT) << "WM_PAINT stays until validated";
    DispatchMessage(&msg);  // the default procedure validates
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7);
    // The clock has not moved since the timer fired, so its next 10 ms have not passed.
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    KillTimer(w, 7);
}

TEST(WindowMessages, QuitPostedToWindowEndsGetMessage)
{
    RecordingWindow w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    PostMessage(w, WM_USER, 0, 0);
    // Posted as an ordinary message, WM_QUIT keeps its place behind WM_USER, and GetMessage
    // returns FALSE on reaching it.
    PostMessage(w, WM_QUIT, 0, 0);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
}

TEST(WindowMessages, PostQuitMessageComesAfterPostedMessages)
{
    // Requested before the post yet delivered after it: the quit waits until posted messages are
    // used up. The exit code 42 comes back in wParam.
    PostQuitMessage(42);
    PostMessage(0, WM_USER + 9, 0, 0);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 9);
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 42);
}

TEST(WindowMessages, FiltersByWindowAndRange)
{
    RecordingWindow a, b;
    ASSERT_TRUE(a.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    ASSERT_TRUE(b.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    MSG msg;
    // The filter passes over the older message for a and leaves it queued. A range of 0 to 0 means
    // no limit on the message number.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER + 3, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    // GetMessage has a third result besides TRUE and FALSE. As -1 counts as true, a loop that
    // tests only for nonzero would carry on after this error.
    EXPECT_EQ(GetMessage(&msg, 0x7FFFFFF0u, 0, 0), -1) << "an invalid filter window";
}

TEST(WindowPaint, InvalidateValidateAndBeginPaint)
{
    RecordingWindow w;
    ASSERT_TRUE(w.CreateEx(0, TestClass(), "", 0, 0, 0, 100, 80, 0));
    RECT r;
    EXPECT_FALSE(GetUpdateRect(w, &r));
    const RECT a{10, 10, 20, 20};
    const RECT b{50, 40, 200, 200};  // clipped to the client area
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    // The result is the box around both areas: b is cut to {50, 40, 100, 80}, and joined with a
    // that gives {10, 10, 100, 80}.
    ASSERT_TRUE(GetUpdateRect(w, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 80);

    const RECT topBand{0, 0, 100, 30};
    // The band spans the full width of the invalid box, so the rest is still a rectangle: top
    // moves from 10 to 30.
    ValidateRect(w, &topBand);
    ASSERT_TRUE(GetUpdateRect(w, &r));
    EXPECT_EQ(r.top, 30) << "a band along an edge shrinks the region";
    const RECT middle{40, 40, 50, 50};
    // This area lies wholly inside {10, 30, 100, 80}. Taking it out leaves no smaller enclosing
    // rectangle, so the reported one is unchanged.
    ValidateRect(w, &middle);
    ASSERT_TRUE(GetUpdateRect(w, &r));
    EXPECT_EQ(r.top, 30) << "a hole leaves it";

    PAINTSTRUCT ps;
    // BeginPaint hands the invalid rectangle over in rcPaint and the pair leaves the window valid,
    // which is why no WM_PAINT follows.
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    EXPECT_EQ(ps.rcPaint.top, 30);
    EXPECT_FALSE(GetUpdateRect(w, &r));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST(WindowState, FocusCaptureAndShowMessages)
{
    RecordingWindow a, b;
    ASSERT_TRUE(a.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    ASSERT_TRUE(b.CreateEx(0, TestClass(), "", 0, 0, 0, 10, 10, 0));
    a.messages.clear();
    b.messages.clear();
    SetFocus(a);
    SetFocus(b);
    EXPECT_EQ(GetFocus(), b.GetSafeHwnd());
    // The first message comes from a gaining the focus, the second from losing it to b. Both are
    // sent directly, without a message loop.
    EXPECT_EQ(a.messages, (std::vector<UINT>{WM_SETFOCUS, WM_KILLFOCUS}));
    SetCapture(a);
    EXPECT_EQ(GetCapture(), a.GetSafeHwnd());
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), 0u);
    b.messages.clear();
    // Returns whether the window was visible before; it was created without WS_VISIBLE, hence
    // FALSE.
    EXPECT_FALSE(ShowWindow(b, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(b));
    ShowWindow(b, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(b));
    // Showing gives WM_SHOWWINDOW and minimizing gives WM_SIZE. The window is already visible by
    // then, so there is no second WM_SHOWWINDOW.
    EXPECT_EQ(b.messages, (std::vector<UINT>{WM_SHOWWINDOW, WM_SIZE}));
    MoveWindow(b, 5, 6, 40, 30, FALSE);
    RECT r;
    GetWindowRect(b, &r);
    EXPECT_EQ(r.left, 5);
    // Top 6 plus height 30.
    EXPECT_EQ(r.bottom, 36);
    // Windows a and b share this class, so either could be found; the test checks just that one
    // is.
    EXPECT_EQ(FindWindow(GetClassName(b).c_str(), nullptr) != 0, true);
    SetWindowText(b, "系统通知");
    EXPECT_EQ(FindWindow(nullptr, "系统通知"), b.GetSafeHwnd());
    // Room for 4 bytes and the terminating zero. The expected two characters fill those 4 bytes,
    // so the literals must be compiled at two bytes per character; in UTF-8 each would take three.
    char text[5];
    EXPECT_EQ(SendMessage(b, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 4)
        << "cut at the buffer without splitting a character";
    EXPECT_EQ(std::string(text), "系统");
}

}  // namespace

namespace {

using namespace host;

// Counts calls to both procedures below; reset before each step that is measured.
int g_procMessages = 0;
// Lets every other message through to the default procedure, so creation gets as far as WM_CREATE
// and is refused there.
LRESULT RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++g_procMessages;
    if (message == WM_CREATE) {
        return -1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++g_procMessages;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(WindowLifecycle, WindowsWithoutObjectsUseTheClassProcedure)
{
    WNDCLASS refusing;
    refusing.lpfnWndProc = RefusingProc;
    refusing.lpszClassName = "Refusing Window";
    ASSERT_NE(RegisterClass(refusing), 0);
    g_procMessages = 0;
    EXPECT_EQ(CreateWindowEx(0, "Refusing Window", "", 0, 0, 0, 10, 10, 0), 0u);
    EXPECT_GT(g_procMessages, 0);
    EXPECT_EQ(CreateWindowEx(0, "Refusing Window", "", WS_CHILD, 0, 0, 10, 10, 0x7FFFFFF0u), 0u)
        << "an invalid parent";

    WNDCLASS counting;
    counting.lpfnWndProc = CountingProc;
    counting.lpszClassName = "Kvx Socket Window";
    ASSERT_NE(RegisterClass(counting), 0);
    const HWND hidden = CreateWindowEx(0, "Kvx Socket Window", "", WS_POPUP, 0, 0, 0, 0, 0);
    ASSERT_NE(hidden, 0u);
    EXPECT_EQ(Window::FromHandle(hidden), nullptr) << "no object of the system's own";
    // Drops the messages counted during creation, so that the single send below must give exactly
    // 1.
    g_procMessages = 0;
    EXPECT_EQ(SendMessage(hidden, WM_USER + 10001, 0, 0), 0);
    EXPECT_EQ(g_procMessages, 1);
    EXPECT_TRUE(DestroyWindow(hidden));
    EXPECT_TRUE(UnregisterClass("Kvx Socket Window"));
    // Succeeds only if the refused creation left no window of this class behind, since a class
    // with windows can't be unregistered.
    EXPECT_TRUE(UnregisterClass("Refusing Window"));
}

}  // namespace
