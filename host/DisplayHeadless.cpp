// The headless backend: a 1920 x 1080 screen in memory (tests may change its size). Windows sit where their
// rectangles say; tests move the pointer, press buttons and type through the Inject functions and read what
// was presented with GetPresentedFrame.
#include <algorithm>

#include "host/Clock.h"
#include "host/DisplayBackend.h"
#include "host/Keys.h"
#include "host/Window.h"

namespace host {
namespace detail {
namespace {

// Keeps a screen, a pointer, a clip rectangle and an input time in memory, so that the display
// runs without a desktop. Each Inject function first makes sure that this backend is the running
// one and answers FALSE otherwise. Those for mouse, keys, text and focus then call
// SyncShownWindows, so that the list of shown windows is current, and hand the input to the shared
// router; minimising goes through ShowWindow instead. Calls that would only change a real screen
// do nothing.
constexpr RECT kScreen{0, 0, 1920, 1080};
constexpr int kPanelHeight = 40;  // the work area leaves this much at the bottom

class HeadlessBackend final : public DisplayBackend {
public:
    DisplayKind Kind() const override { return DisplayKind::kHeadless; }
    bool Start() override
    {
        time_ = GetTickCount();
        return true;
    }
    void Stop() override {}
    void SyncWindow(HWND) override {}
    void DropWindow(HWND) override {}
    void ShowFrame(HWND, const PresentedFrame&) override {}
    void SetCursorShape(HCURSOR, const CursorImage*) override {}
    void SetCursorVisible(bool) override {}
    POINT GetCursorPos() override { return pointer_; }
    void SetCursorPos(POINT p) override { pointer_ = Clamp(p); }
    RECT GetScreenRect() override { return screen_; }
    RECT GetWorkArea() override
    {
        return RECT{0, 0, screen_.right, std::max(0, screen_.bottom - kPanelHeight)};
    }
    void SetCursorClip(const RECT* rect) override
    {
        // Without a rectangle the whole screen bounds the pointer again. The pointer is pulled
        // inside at once, but no mouse move is sent for it.
        clip_ = rect ? *rect : screen_;
        pointer_ = Clamp(pointer_);
    }
    void SetMouseCapture(bool) override {}
    void SetTextInputRect(HWND, const RECT&) override {}
    bool Flash(HWND, DWORD) override { return true; }
    bool IsActive(HWND hwnd) override { return GetFocus() == hwnd; }

    // Right and bottom are exclusive, so on the default screen x = 2000 becomes 1919. For an empty
    // clip rectangle the outer max wins and the point lands on left, top.
    POINT Clamp(POINT p) const
    {
        p.x = std::max(clip_.left, std::min(p.x, clip_.right - 1));
        p.y = std::max(clip_.top, std::min(p.y, clip_.bottom - 1));
        return p;
    }

    POINT pointer_;
    RECT screen_ = kScreen;
    RECT clip_ = kScreen;
    DWORD time_ = 0;
};

// Null unless the display runs with this backend. DisplayRunning is asked first, so the backend
// pointer is not touched while the display is stopped.
HeadlessBackend* Headless()
{
    DisplayState& d = Display();
    if (!DisplayRunning() || d.backend->Kind() != DisplayKind::kHeadless)
        return nullptr;
    return static_cast<HeadlessBackend*>(d.backend.get());
}

}  // namespace

std::unique_ptr<DisplayBackend> MakeHeadlessBackend()
{
    return std::make_unique<HeadlessBackend>();
}

}  // namespace detail

using detail::Display;
using detail::Headless;

BOOL InjectMouseMove(int screenX, int screenY)
{
    detail::HeadlessBackend* h = Headless();
    if (h == nullptr)
        return FALSE;
    detail::SyncShownWindows();
    h->pointer_ = h->Clamp(POINT{screenX, screenY});
    Display().router.MouseMove(0, h->pointer_);
    return TRUE;
}

BOOL InjectMouseButton(MouseButton button, bool down)
{
    detail::HeadlessBackend* h = Headless();
    if (h == nullptr)
        return FALSE;
    detail::SyncShownWindows();
    // The click carries the stored time, not the clock. It stays as Start or SetInjectedInputTime
    // left it, so the caller decides how far apart two clicks are. The cast needs MouseButton and
    // RawButton to keep matching values.
    Display().router.Button(0, static_cast<detail::RawButton>(button), down, h->pointer_, h->time_);
    return TRUE;
}

BOOL InjectMouseWheel(int notches)
{
    detail::HeadlessBackend* h = Headless();
    if (h == nullptr)
        return FALSE;
    detail::SyncShownWindows();
    Display().router.Wheel(0, notches * WHEEL_DELTA, h->pointer_);
    return TRUE;
}

BOOL InjectKey(UINT virtualKey, bool down, bool repeat)
{
    if (Headless() == nullptr)
        return FALSE;
    detail::SyncShownWindows();
    KeyInfo k = KeyFromVirtualKey(virtualKey);
    Display().router.Key(0, virtualKey, k.scanCode, k.extended, down, repeat);
    return TRUE;
}

BOOL InjectText(const std::string& utf8)
{
    if (Headless() == nullptr)
        return FALSE;
    detail::SyncShownWindows();
    Display().router.Text(0, utf8);
    return TRUE;
}

BOOL InjectFocus(HWND hwnd)
{
    if (Headless() == nullptr)
        return FALSE;
    detail::SyncShownWindows();
    Display().router.Focus(hwnd);
    return TRUE;
}

BOOL InjectMinimise(HWND hwnd, bool minimised)
{
    if (Headless() == nullptr || !IsWindow(hwnd))
        return FALSE;
    // ShowWindow sends WM_SIZE (SIZE_MINIMIZED, or SIZE_RESTORED with the size) itself.
    ShowWindow(hwnd, minimised ? SW_MINIMIZE : SW_RESTORE);
    return TRUE;
}

BOOL SetHeadlessScreen(int width, int height)
{
    detail::HeadlessBackend* h = Headless();
    if (h == nullptr || width < 1 || height < 1)
        return FALSE;
    h->screen_ = RECT{0, 0, width, height};
    // The new bounds also replace a clip rectangle set before, and the pointer is brought inside
    // without a mouse move.
    h->clip_ = h->screen_;
    h->pointer_ = h->Clamp(h->pointer_);
    return TRUE;
}

void SetInjectedInputTime(DWORD ms)
{
    if (detail::HeadlessBackend* h = Headless())
        h->time_ = ms;
}

}  // namespace host
