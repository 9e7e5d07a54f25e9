// The display's shared part: backend selection, the UI loop, frames, cursor, key state and the
// functions every backend answers alike. The backends are DisplaySdl.cpp and DisplayHeadless.cpp.
#include "host/Display.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/DisplayBackend.h"
#include "host/Gbk.h"
#include "host/Notice.h"
#include "host/Paths.h"
#include "host/Thread.h"
#include "host/Window.h"

namespace host {
namespace detail {
namespace {

// A dispatch burst longer than this lets the display's own events in between (a 5 ms timer
// whose handler runs long could otherwise keep the loop from ever reading input).
constexpr int kMaxMessagesPerPump = 256;

RECT EmptyRect()
{
    return RECT{};
}

}  // namespace

DisplayState& Display()
{
    static DisplayState* state = new DisplayState();  // never destroyed: threads end after main
    return *state;
}

bool DisplayRunning()
{
    DisplayState& d = Display();
    // The thread first: other threads (message boxes) must not read the backend pointer.
    return d.thread == GetCurrentThreadId() && d.backend != nullptr;
}

bool IsShownWindow(HWND hwnd)
{
    DisplayState& d = Display();
    return std::find(d.shown.begin(), d.shown.end(), hwnd) != d.shown.end();
}

// Walks the list from its end, so where shown windows overlap the one listed last wins. Minimised
// windows, and handles whose rectangle cannot be read, let the point through to the next one; 0
// when nothing is hit.
HWND ShownWindowAt(POINT screen)
{
    DisplayState& d = Display();
    for (auto it = d.shown.rbegin(); it != d.shown.rend(); ++it) {
        RECT r;
        if (GetWindowRect(*it, &r) && PtInRect(r, screen) && !IsIconic(*it))
            return *it;
    }
    return 0;
}

// Brings the backend in line with the window state: rebuilds the list of visible top-level
// windows, drops those that left it, then syncs the rest. Message handlers may change windows
// freely, because this runs before and after they are dispatched.
void SyncShownWindows()
{
    DisplayState& d = Display();
    if (!d.backend)
        return;
    std::vector<HWND> now;
    for (HWND h : GetThreadWindows()) {
        if (GetParent(h) != 0 || (GetWindowStyle(h) & WS_CHILD) != 0)
            continue;
        if (!IsWindowVisible(h))
            continue;
        now.push_back(h);
    }
    // Needs the old list, so it runs before d.shown is replaced. A window that is merely hidden
    // keeps its frame and can be redrawn when it returns; only a destroyed one loses its pixels.
    for (HWND h : d.shown) {
        if (std::find(now.begin(), now.end(), h) == now.end()) {
            d.backend->DropWindow(h);
            if (!IsWindow(h)) {
                d.frames.erase(h);
                d.beneathViews.erase(h);
            }
        }
    }
    d.shown = now;
    for (HWND h : d.shown)
        d.backend->SyncWindow(h);
    // Comes after d.shown is replaced, since IsShownWindow looks there. Capture held by a child or
    // a hidden window does not reach the backend.
    d.backend->SetMouseCapture(GetCapture() != 0 && IsShownWindow(GetCapture()));
}

}  // namespace detail

using detail::Display;
using detail::DisplayRunning;

// ---- backend selection ---------------------------------------------------------------------
bool InitDisplay(DisplayKind kind)
{
    // Runs for kNone too, so asking for no display ends a running one.
    ShutdownDisplay();
    detail::DisplayState& d = Display();
    if (kind == DisplayKind::kNone)
        return true;
    std::unique_ptr<detail::DisplayBackend> backend =
        kind == DisplayKind::kSdl ? detail::MakeSdlBackend() : detail::MakeHeadlessBackend();
    EnsureMessageQueue();
    // Thread and backend are both set before Start, so DisplayRunning is already true for code
    // that Start calls on this thread. A failed Start undoes both, and GetDisplayKind answers
    // kNone again.
    d.thread = GetCurrentThreadId();
    d.router.Reset();
    d.cursor = LoadCursor(nullptr, IDC_ARROW);
    d.cursorCount = 0;
    d.haveClip = false;
    d.backend = std::move(backend);
    if (!d.backend->Start()) {
        d.backend.reset();
        d.thread = 0;
        return false;
    }
    // Windows made before the display started appear now instead of at the first pump.
    detail::SyncShownWindows();
    return true;
}

void ShutdownDisplay()
{
    detail::DisplayState& d = Display();
    if (!d.backend)
        return;
    // Windows are dropped while the backend still runs; Stop and the reset come after. The frames
    // go as well, so the next present to a window is a whole one with serial 1. File cursors and
    // the process's own clipboard text stay.
    for (HWND h : d.shown)
        d.backend->DropWindow(h);
    d.shown.clear();
    d.backend->Stop();
    d.backend.reset();
    d.frames.clear();
    d.beneathViews.clear();
    d.thread = 0;
}

DisplayKind GetDisplayKind()
{
    detail::DisplayState& d = Display();
    return d.backend ? d.backend->Kind() : DisplayKind::kNone;
}

DisplayKind DefaultDisplayKind()
{
    const char* v = std::getenv("LM_DISPLAY");
    if (v != nullptr && *v != 0) {
        if (std::strcmp(v, "headless") == 0)
            return DisplayKind::kHeadless;
        if (std::strcmp(v, "none") == 0)
            return DisplayKind::kNone;
        // Any other non-empty value selects SDL, a misspelt one included. An empty LM_DISPLAY
        // counts as unset and falls through to the desktop variables.
        return DisplayKind::kSdl;
    }
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != 0) || (w != nullptr && *w != 0) ? DisplayKind::kSdl
                                                                  : DisplayKind::kHeadless;
}

// ---- the UI thread's message loop ----------------------------------------------------------
BOOL PumpDisplay(DWORD timeoutMs, int* exitCode)
{
    // One round: mirror window state, wait, turn input into messages, dispatch them, mirror again.
    // The first sync comes before the wait so that changes made since the last round are on the
    // screen while the thread sleeps.
    detail::DisplayState& d = Display();
    detail::DisplayBackend* backend = DisplayRunning() ? d.backend.get() : nullptr;
    if (backend) {
        RepaintNotices();
        detail::SyncShownWindows();
    }

    // The shortest limit wins: with timeoutMs INFINITE, a timer due in 5 ms and a backend limit of
    // 100 ms, the wait is 5 ms. INFINITE is the largest DWORD, so it gives way to every real
    // limit.
    DWORD wait = std::min(timeoutMs, GetQueueWaitTimeout());
    if (backend) {
        wait = std::min(wait, backend->MaxWaitMs());
        // Events the backend already holds might not make its descriptor readable, so the poll
        // must not sleep on them.
        if (backend->HasPendingEvents())
            wait = 0;
    }
    pollfd fds[3];
    int n = 0;
    fds[n++] = pollfd{GetMessageQueueFd(), POLLIN, 0};
    if (backend && backend->WaitDescriptor() >= 0)
        fds[n++] = pollfd{backend->WaitDescriptor(), POLLIN, 0};
    // Another thread's notice changed: draw it even while no message comes.
    if (backend && NoticeChangeDescriptor() >= 0)
        fds[n++] = pollfd{NoticeChangeDescriptor(), POLLIN, 0};
    // poll takes a signed int, where a negative value means forever; the cap keeps a long finite
    // wait from turning into that. Its result is not needed: after a timeout, a signal or a wake,
    // the same non-blocking work follows.
    int pollTimeout = wait == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(wait, 0x7FFFFFFF));
    ::poll(fds, static_cast<nfds_t>(n), pollTimeout);

    if (backend) {
        // Input is turned into posted messages here, before the dispatch loop, so it can be
        // delivered in this same round.
        backend->PumpEvents();
        RepaintNotices();
    }
    MSG msg;
    // When the limit is reached the remaining messages stay queued for the next call, and TRUE is
    // returned as usual.
    for (int i = 0; i < detail::kMaxMessagesPerPump && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            // Returns at once: messages behind WM_QUIT stay in the queue and the closing sync is
            // skipped.
            if (exitCode)
                *exitCode = static_cast<int>(msg.wParam);
            return FALSE;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // Asks afresh instead of using the backend pointer from the top, because a handler may have
    // shut the display down and destroyed it.
    if (DisplayRunning())
        detail::SyncShownWindows();
    return TRUE;
}

int RunMessageLoop()
{
    int code = 0;
    while (PumpDisplay(INFINITE, &code)) {
    }
    return code;
}

// ---- presentation --------------------------------------------------------------------------
namespace {

// Rows of bytes from a frame of the given stride into a tightly packed frame of the given width;
// rows that lie back to back on both sides go in one copy.
void CopyFrameRect(std::uint32_t* pixels, int width, const unsigned char* src, int stride, const RECT& r)
{
    const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * 4;
    const std::size_t packed = static_cast<std::size_t>(width) * 4;
    unsigned char* dst = reinterpret_cast<unsigned char*>(pixels);
    // For width 100, stride 512 and the rectangle 10,5 to 20,8, rowBytes is 40, the destination
    // starts at 5 * 400 + 40 = 2040, the source at 5 * 512 + 40 = 2600, and 3 rows are copied. The
    // caller must have cut the rectangle to the frame; nothing is checked here.
    const std::size_t first = static_cast<std::size_t>(r.top) * packed + static_cast<std::size_t>(r.left) * 4;
    const std::size_t from = static_cast<std::size_t>(r.top) * static_cast<std::size_t>(stride) +
                             static_cast<std::size_t>(r.left) * 4;
    const int rows = r.bottom - r.top;
    // A single copy needs the rectangle to span the full width and the source to have no padding.
    // Otherwise it would also carry over pixels beside the rectangle or the padding between rows.
    if (rowBytes == packed && static_cast<std::size_t>(stride) == packed) {
        std::memcpy(dst + first, src + from, rowBytes * static_cast<std::size_t>(rows));
        return;
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + first + static_cast<std::size_t>(y) * packed,
                    src + from + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), rowBytes);
}

}  // namespace

BOOL PresentWindow(HWND hwnd, const void* pixels, int width, int height, int stride)
{
    return PresentWindowRects(hwnd, pixels, width, height, stride, nullptr, 0);
}

BOOL PresentWindowRects(HWND hwnd, const void* pixels, int width, int height, int stride, const RECT* rects,
                        int count)
{
    // The size limits are tested before the stride, so width * 4 is at most 65536 and cannot
    // overflow.
    if (!IsWindow(hwnd) || pixels == nullptr || width <= 0 || height <= 0 || width > 16384 ||
        height > 16384 || stride < width * 4) {
        return FALSE;
    }
    detail::DisplayState& d = Display();
    // Creates an empty entry for a window that has none; its serial of 0 then rules out a partial
    // update.
    PresentedFrame& f = d.frames[hwnd];
    const unsigned char* src = static_cast<const unsigned char*>(pixels);
    const bool partial =
        rects != nullptr && count > 0 && f.serial != 0 && f.width == width && f.height == height;
    // With web views over the window, its own picture is kept beneath them as well.
    std::vector<std::uint32_t>* beneath = nullptr;
    // The picture beneath must be complete, not just its changed rectangles. If web views appeared
    // after the last whole present, it is missing or has the wrong size, and is first filled from
    // the kept frame.
    if (!detail::ShownWebViews(hwnd).empty()) {
        beneath = &d.beneathViews[hwnd];
        if (partial && beneath->size() != f.pixels.size())
            *beneath = f.pixels;
    } else {
        d.beneathViews.erase(hwnd);
    }
    f.updated.clear();
    if (partial) {
        for (int i = 0; i < count; ++i) {
            // Cuts the rectangle to the frame: at width 800, a span from -5 to 900 becomes 0 to
            // 800. One wholly outside ends up with left >= right or top >= bottom and is skipped.
            RECT r{std::max<LONG>(rects[i].left, 0), std::max<LONG>(rects[i].top, 0),
                   std::min<LONG>(rects[i].right, width), std::min<LONG>(rects[i].bottom, height)};
            if (r.left >= r.right || r.top >= r.bottom)
                continue;
            CopyFrameRect(f.pixels.data(), width, src, stride, r);
            if (beneath)
                CopyFrameRect(beneath->data(), width, src, stride, r);
            f.updated.push_back(r);
        }
    } else {
        f.width = width;
        f.height = height;
        f.pixels.resize(static_cast<std::size_t>(width) * height);
        const RECT all{0, 0, width, height};
        CopyFrameRect(f.pixels.data(), width, src, stride, all);
        if (beneath) {
            beneath->resize(f.pixels.size());
            CopyFrameRect(beneath->data(), width, src, stride, all);
        }
        f.updated.push_back(all);
    }
    // Must follow the copies, which put the window's bare pixels into both buffers, and precede
    // the hand-over to the backend, so that the frame shown already has the views on it.
    if (beneath)
        detail::DrawWebViewsOver(hwnd, f, beneath, f.updated);
    // Counts even when every rectangle was cut away or no display runs, so the serial tells of
    // presents, not of pixels reaching the screen.
    f.serial += 1;
    if (DisplayRunning()) {
        // Lets a window made visible since the last pump take this frame straight away. The frame
        // in use survives the sync, which erases only those of destroyed windows.
        detail::SyncShownWindows();
        if (detail::IsShownWindow(hwnd)) {
            if (partial) {
                if (!f.updated.empty())
                    d.backend->ShowFrameRects(hwnd, f, f.updated);
            } else
                d.backend->ShowFrame(hwnd, f);
        }
    }
    return TRUE;
}

std::uint32_t GetPresentedSerial(HWND hwnd)
{
    // Looks up without inserting: an entry made here would have GetPresentedFrame succeed with an
    // empty frame.
    detail::DisplayState& d = Display();
    auto it = d.frames.find(hwnd);
    return it == d.frames.end() ? 0 : it->second.serial;
}

BOOL GetPresentedFrame(HWND hwnd, PresentedFrame* out)
{
    detail::DisplayState& d = Display();
    auto it = d.frames.find(hwnd);
    if (it == d.frames.end() || out == nullptr)
        return FALSE;
    *out = it->second;
    return TRUE;
}

BOOL ReadShownWindow(HWND hwnd, PresentedFrame* out)
{
    if (out == nullptr || !DisplayRunning() || !detail::IsShownWindow(hwnd))
        return FALSE;
    *out = PresentedFrame();
    return Display().backend->ReadShownPixels(hwnd, out) ? TRUE : FALSE;
}

BOOL SavePresentedFrame(HWND hwnd, const std::string& path)
{
    PresentedFrame f;
    if (!GetPresentedFrame(hwnd, &f))
        return FALSE;
    return SavePngFile(path, f.pixels.data(), f.width, f.height);
}

BOOL SavePngFile(const std::string& path, const std::uint32_t* pixels, int width, int height)
{
    // Both bounds are inclusive: up to 65535 columns and 65535 * 64 = 4194240 rows.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 65535 || height > 65535 * 64)
        return FALSE;
    std::vector<unsigned char> png = detail::EncodePng(pixels, width, height);
    if (png.empty())
        return FALSE;
    return WriteWholeFile(FromNativePath(path), png.data(), png.size()) ? TRUE : FALSE;
}

// ---- cursor --------------------------------------------------------------------------------
HCURSOR LoadCursor(const void*, int id)
{
    switch (id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
    case IDC_APPSTARTING:
        // A system cursor's handle is its id, so loading one twice gives the same handle and
        // nothing needs freeing.
        return static_cast<HCURSOR>(id);
    default:
        return 0;
    }
}

HCURSOR LoadCursorFromFile(const char* path)
{
    if (path == nullptr)
        return 0;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes))
        return 0;
    detail::CursorImage image;
    if (!detail::DecodeCursorFile(bytes, &image))
        return 0;
    detail::DisplayState& d = Display();
    // The number is taken only once the file has been read and decoded, so failures use none up.
    // Counting upwards keeps a destroyed handle from being given to the next cursor.
    HCURSOR h = d.nextFileCursor++;
    d.fileCursors[h] = std::move(image);
    return h;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    detail::DisplayState& d = Display();
    auto it = d.fileCursors.find(cursor);
    if (it == d.fileCursors.end())
        return FALSE;
    // The arrow replaces the cursor before its image is erased and before the backend drops it, so
    // the backend is not left showing a cursor that is gone. System cursors are not in the map and
    // have already returned FALSE.
    if (d.cursor == cursor)
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
    d.fileCursors.erase(it);
    if (d.backend)
        d.backend->DropCursor(cursor);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // The handle is remembered without a display too, but the backend hears only of changes, which
    // makes repeated calls with the same cursor cheap.
    detail::DisplayState& d = Display();
    HCURSOR old = d.cursor;
    d.cursor = cursor;
    if (DisplayRunning() && old != cursor) {
        // A null cursor hides the pointer, as on Windows.
        if (cursor != 0) {
            auto it = d.fileCursors.find(cursor);
            // A null image marks a handle that is not from a file, leaving the backend to go by
            // the handle alone.
            d.backend->SetCursorShape(cursor, it == d.fileCursors.end() ? nullptr : &it->second);
        }
        // The pointer shows only with a count of 0 or more and a cursor set; ShowCursor applies
        // the same test, so either call can hide it but neither overrides the other.
        d.backend->SetCursorVisible(d.cursorCount >= 0 && cursor != 0);
    }
    return old;
}

HCURSOR GetCursor()
{
    return Display().cursor;
}

int ShowCursor(BOOL show)
{
    detail::DisplayState& d = Display();
    // Calls nest: two hides from 0 give -2, and the pointer returns only after two shows.
    d.cursorCount += show ? 1 : -1;
    if (DisplayRunning())
        d.backend->SetCursorVisible(d.cursorCount >= 0 && d.cursor != 0);
    return d.cursorCount;
}

BOOL GetCursorPos(POINT* out)
{
    // Without a display the call still succeeds and answers 0,0.
    if (out == nullptr)
        return FALSE;
    *out = DisplayRunning() ? Display().backend->GetCursorPos() : POINT{};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (!DisplayRunning())
        return FALSE;
    Display().backend->SetCursorPos(POINT{x, y});
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    detail::DisplayState& d = Display();
    // An empty rectangle frees the pointer just as null does. The setting is kept even with no
    // display running, but InitDisplay clears it.
    if (rect == nullptr || IsRectEmpty(*rect)) {
        d.haveClip = false;
    } else {
        d.haveClip = true;
        d.clip = *rect;
    }
    if (DisplayRunning())
        d.backend->SetCursorClip(d.haveClip ? &d.clip : nullptr);
    return TRUE;
}

BOOL GetClipCursor(RECT* out)
{
    if (out == nullptr)
        return FALSE;
    detail::DisplayState& d = Display();
    // With no clip set and no display there is no screen to report, so the answer is an empty
    // rectangle.
    if (d.haveClip)
        *out = d.clip;
    else
        *out = DisplayRunning() ? d.backend->GetScreenRect() : detail::EmptyRect();
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    // Adds up window positions along the parent chain: for a child at 10,20 in a top-level window
    // at 100,50, the client point 3,4 becomes 113,74. No border or caption is added, so the client
    // area starts at the window's own corner.
    RECT r;
    if (point == nullptr || !GetWindowRect(hwnd, &r))
        return FALSE;
    // Children's rectangles are in their parent's client coordinates.
    for (HWND p = GetParent(hwnd); p != 0; p = GetParent(p)) {
        RECT pr;
        // A parent whose rectangle cannot be read ends the walk; the offsets summed so far are
        // used and the call still succeeds.
        if (!GetWindowRect(p, &pr))
            break;
        r.left += pr.left;
        r.top += pr.top;
    }
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    POINT origin;
    if (point == nullptr || !ClientToScreen(hwnd, &origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

UINT GetDoubleClickTime()
{
    return 500;
}

// ---- keyboard state ------------------------------------------------------------------------
SHORT GetKeyState(int virtualKey)
{
    return Display().router.KeyState(virtualKey);
}
SHORT GetAsyncKeyState(int virtualKey)
{
    // Same source as GetKeyState with the toggle bit masked off, so Caps Lock that is on but not
    // held reads as 0 here.
    return static_cast<SHORT>(Display().router.KeyState(virtualKey) & 0x8000);
}

// ---- screen and work area ------------------------------------------------------------------
BOOL SystemParametersInfo(UINT action, UINT, void* pvParam, UINT)
{
    if (action != SPI_GETWORKAREA || pvParam == nullptr)
        return FALSE;
    RECT r;
    if (DisplayRunning()) {
        r = Display().backend->GetWorkArea();
    } else {
        // With no display, this and the 1920 x 1080 of GetSystemMetrics give the same layout as
        // the default headless screen, with 40 rows kept off the bottom.
        r = RECT{0, 0, 1920, 1040};
    }
    // pvParam is untyped, so the caller must provide room for a whole RECT.
    std::memcpy(pvParam, &r, sizeof r);
    return TRUE;
}

// ---- caption drag area ---------------------------------------------------------------------
BOOL SetWindowDragArea(HWND hwnd, int height, int rightMargin)
{
    if (!IsWindow(hwnd))
        return FALSE;
    detail::DisplayState& d = Display();
    // Marks outlive their windows until the next call for a valid window sweeps them out. erase
    // returns the following entry, so the loop steps on by itself only past entries it keeps.
    for (auto it = d.dragAreas.begin(); it != d.dragAreas.end();)
        it = IsWindow(it->first) ? std::next(it) : d.dragAreas.erase(it);  // windows gone since
    // The mark is stored whether or not a display runs. A negative height removes it like 0 does,
    // and a negative margin counts as 0.
    if (height <= 0)
        d.dragAreas.erase(hwnd);
    else
        d.dragAreas[hwnd] = detail::DisplayState::DragArea{height, std::max(0, rightMargin)};
    return TRUE;
}

bool DesktopMovesWindows()
{
    return DisplayRunning() && Display().backend->DesktopMovesWindows();
}

int GetSystemMetrics(int index)
{
    RECT s = DisplayRunning() ? Display().backend->GetScreenRect() : RECT{0, 0, 1920, 1080};
    switch (index) {
    case SM_CXSCREEN:
        return RectWidth(s);
    case SM_CYSCREEN:
        return RectHeight(s);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    default:
        return 0;
    }
}

int GetScreenColourDepth()
{
    return 32;
}

// ---- input method --------------------------------------------------------------------------
BOOL SetTextInputRect(HWND hwnd, const RECT& rect)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // The rectangle is passed on, not kept: without a display the call succeeds with no effect,
    // and it has to be repeated once one is started.
    if (DisplayRunning())
        Display().backend->SetTextInputRect(hwnd, rect);
    return TRUE;
}

// ---- clipboard ------------------------------------------------------------------------------
BOOL SetClipboardText(const std::string& gbk)
{
    detail::DisplayState& d = Display();
    // The process's own copy is written only when no backend takes the text, so after a successful
    // hand-over d.clipboard still holds whatever was there before.
    if (DisplayRunning() && d.backend->SetClipboard(GbkToUtf8(gbk)))
        return TRUE;
    d.clipboard = gbk;
    return TRUE;
}

std::string GetClipboardText()
{
    detail::DisplayState& d = Display();
    std::string utf8;
    // When the backend delivers no text, the answer is the process's own copy, which is empty if
    // SetClipboardText never had to use it.
    if (DisplayRunning() && d.backend->GetClipboard(&utf8))
        return Utf8ToGbk(utf8);
    return d.clipboard;
}

// ---- window flashing -----------------------------------------------------------------------
BOOL FlashWindowEx(const FLASHWINFO* info)
{
    if (info == nullptr || !IsWindow(info->hwnd))
        return FALSE;
    if (!DisplayRunning())
        return FALSE;
    // Read before Flash so that the answer is the state the window had on entry. Of the request,
    // only the window and dwFlags are used; the count and timeout have no effect.
    bool active = Display().backend->IsActive(info->hwnd);
    Display().backend->Flash(info->hwnd, info->dwFlags);
    return active ? TRUE : FALSE;
}

}  // namespace host
