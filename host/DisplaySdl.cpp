// The SDL2 backend: one SDL window per shown top-level window, its client area showing the last
// presented frame through a streaming texture; SDL's events go through the input router into
// window messages. Titles and typed text cross to UTF-8 here and nowhere else.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "host/Clock.h"
#include "host/DisplayBackend.h"
#include "host/Gbk.h"
#include "host/Keys.h"
#include "host/LibraryAllocations.h"
#include "host/MessageBox.h"
#include "host/Window.h"
#include "host/WindowPlacement.h"

namespace host {
namespace detail {

// Runs the display on SDL2: SyncWindow creates or updates the SDL window of a host window,
// ShowFrame and ShowFrameRects upload pixels to its texture, and PumpEvents turns SDL events into
// router calls. The views_ map holds the state of each window and byWindowId_ leads from an
// event's window id back to the host window, so both must change together. Geometry and minimised
// state that come from the desktop are recorded in the View before the host is told; otherwise the
// next SyncWindow would send them back. Message boxes go through a hook set in Start and put back
// in Stop.
int SdlWindowEventFd(SDL_Window* window);
// The pointer's screen position from the X server of the window (false: not X11).
bool SdlX11PointerPosition(SDL_Window* window, int* x, int* y);

namespace {

// SDL's video set-up and tear-down calls run inside a LibraryAllocations (host/LibraryAllocations.h).

// Without a pollable X connection the loop looks at SDL this often.
constexpr DWORD kPollIntervalMs = 10;

// What SDL was last told about one host window. SyncWindow compares against it and sends only
// differences. CaptionHitTest is given a pointer to it, so a View must keep its address while its
// window exists, which std::map guarantees.
struct View {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0;
    int textureH = 0;
    RECT rect;          // the host rectangle last applied to or taken from the screen
    std::string title;  // GBK
    bool iconic = false;
    bool topmost = false;
    HICON icon = 0;
    // The caption strip the desktop moves the window by (Wayland); height 0: none.
    int dragHeight = 0;
    int dragRightMargin = 0;
};

// Under Wayland only the compositor may move a window: the caption strip is handed to it.
SDL_HitTestResult CaptionHitTest(SDL_Window* window, const SDL_Point* point, void* data)
{
    const auto* v = static_cast<const View*>(data);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // With a strip 30 high, a margin of 100 and a window 800 wide, points with y from 0 to 29 and
    // x below 700 drag the window; the rest gets ordinary mouse events.
    if (point->y >= 0 && point->y < v->dragHeight && point->x < w - v->dragRightMargin)
        return SDL_HITTEST_DRAGGABLE;
    return SDL_HITTEST_NORMAL;
}

int MessageBoxWithSdl(HWND owner, const std::string& text, const std::string& caption, UINT type);

class SdlBackend;
SdlBackend* g_sdl = nullptr;  // the running backend, for message boxes on the display thread

class SdlBackend final : public DisplayBackend {
public:
    ~SdlBackend() override
    {
        // A newer backend may already have taken g_sdl, so only the object's own entry is cleared.
        if (g_sdl == this)
            g_sdl = nullptr;
    }
    DisplayKind Kind() const override { return DisplayKind::kSdl; }
    bool DesktopMovesWindows() override
    {
        // The driver name is null while SDL's video is not set up, which counts as no.
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver != nullptr && std::strcmp(driver, "wayland") == 0;
    }

    bool Start() override
    {
        // The hints come before SDL_InitSubSystem because SDL reads some of them only while it
        // starts. Without this one SDL would turn SIGINT and SIGTERM into a quit event, and Handle
        // has no case for that.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");  // Windows delivers the activating click
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
        LibraryAllocations ignore;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        SDL_StartTextInput();
        // Set only after SDL came up, so a failed Start leaves the hook as it was.
        previousHook_ = SetMessageBoxHook(MessageBoxWithSdl);
        return true;
    }

    // What SDL made goes before the video subsystem it depends on: first the windows with their
    // renderers, then the cursors, and SDL itself last.
    void Stop() override
    {
        LibraryAllocations ignore;
        for (auto& v : views_)
            DestroyView(v.second);
        views_.clear();
        for (auto& c : cursors_)
            SDL_FreeCursor(c.second);
        cursors_.clear();
        SetMessageBoxHook(previousHook_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    int WaitDescriptor() const override { return fd_; }
    DWORD MaxWaitMs() const override { return fd_ >= 0 ? INFINITE : kPollIntervalMs; }
    bool HasPendingEvents() override
    {
        // Events that SDL has already read into its queue no longer make the descriptor readable,
        // so a wait could miss them. The queue is counted here without taking anything out.
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    }

    void PumpEvents() override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Handle(e);
        // Runs after the queue is drained, so lastPointer_ already holds the newest motion and
        // only a move that SDL did not report is added.
        FollowHeldPointer();
    }

    // A window that moves under a held pointer (a caption drag) keeps the pointer at the same
    // place inside it, and SDL drops motion that does not change that place: Windows still
    // sends WM_MOUSEMOVE then, so the pointer's screen position is followed while a button is
    // held.
    void FollowHeldPointer()
    {
        // SDL_GetMouseState returns the mask of pressed buttons, so 0 means that nothing is held.
        // pointerWindow_ is 0 before the first motion and after its window was dropped.
        if (pointerWindow_ == 0 || SDL_GetMouseState(nullptr, nullptr) == 0)
            return;
        const POINT now = GetCursorPos();
        if (now.x != lastPointer_.x || now.y != lastPointer_.y)
            Display().router.MouseMove(pointerWindow_, now);
        lastPointer_ = now;
    }

    // The first call for a window creates the SDL window; each call then sends only what differs
    // from the View. Border, resizability and taskbar entry come from the styles at creation and
    // are not looked at again, while the topmost state is followed.
    void SyncWindow(HWND hwnd) override
    {
        View& v = views_[hwnd];
        RECT r;
        GetWindowRect(hwnd, &r);
        std::string title = GetWindowText(hwnd);
        if (v.window == nullptr) {
            LibraryAllocations ignore;
            DWORD style = GetWindowStyle(hwnd);
            Uint32 flags = SDL_WINDOW_SHOWN;
            if (style & WS_THICKFRAME)
                flags |= SDL_WINDOW_RESIZABLE;
            // WS_CAPTION is two bits, so a popup with either of them keeps its border.
            if ((style & WS_POPUP) && !(style & WS_CAPTION))
                flags |= SDL_WINDOW_BORDERLESS;
            const DWORD exStyle = GetWindowExStyle(hwnd);
            if (exStyle & WS_EX_TOPMOST)
                flags |= SDL_WINDOW_ALWAYS_ON_TOP;
            if (exStyle & WS_EX_TOOLWINDOW)
                flags |= SDL_WINDOW_SKIP_TASKBAR;
            v.topmost = (exStyle & WS_EX_TOPMOST) != 0;
            v.window = SDL_CreateWindow(GbkToUtf8(title).c_str(), r.left, r.top, std::max(1, RectWidth(r)),
                                        std::max(1, RectHeight(r)), flags);
            if (v.window == nullptr) {
                // The entry made by views_[hwnd] is taken out again, so no View without a window
                // stays in the map and the next sync tries anew. v is invalid from here on.
                views_.erase(hwnd);
                return;
            }
            // The software renderer: one texture copy per frame needs no GPU, and it loads no GL
            // driver (which would not unload cleanly).
            v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
            // Any other renderer is the second choice. If this fails too, the window stays and the
            // frame functions return early.
            if (v.renderer == nullptr)
                v.renderer = SDL_CreateRenderer(v.window, -1, 0);
            v.rect = r;
            v.title = title;
            byWindowId_[SDL_GetWindowID(v.window)] = hwnd;
            // SDL uses one X connection for its windows, so the first window that yields a
            // descriptor serves them all.
            if (fd_ < 0)
                fd_ = SdlWindowEventFd(v.window);
            PresentedFrame f;
            if (GetPresentedFrame(hwnd, &f))
                ShowFrame(hwnd, f);
        }
        // The memcmp works because a RECT is four plain integers without padding. Position and
        // size are sent separately, so a pure move does not resize.
        if (std::memcmp(&r, &v.rect, sizeof r) != 0) {
            if (r.left != v.rect.left || r.top != v.rect.top)
                SDL_SetWindowPosition(v.window, r.left, r.top);
            if (RectWidth(r) != RectWidth(v.rect) || RectHeight(r) != RectHeight(v.rect)) {
                SDL_SetWindowSize(v.window, std::max(1, RectWidth(r)), std::max(1, RectHeight(r)));
            }
            v.rect = r;
        }
        if (title != v.title) {
            SDL_SetWindowTitle(v.window, GbkToUtf8(title).c_str());
            v.title = title;
        }
        const bool topmost = (GetWindowExStyle(hwnd) & WS_EX_TOPMOST) != 0;
        if (topmost != v.topmost) {
            SDL_SetWindowAlwaysOnTop(v.window, topmost ? SDL_TRUE : SDL_FALSE);
            v.topmost = topmost;
        }
        // The big icon is preferred and the small one stands in. A View starts with 0, so a first
        // icon counts as a change.
        HICON icon = GetWindowIcon(hwnd, ICON_BIG);
        if (icon == 0)
            icon = GetWindowIcon(hwnd, ICON_SMALL);
        if (icon != v.icon) {
            v.icon = icon;
            SetIcon(v.window, icon);
        }
        if (DesktopMovesWindows()) {
            const auto& areas = Display().dragAreas;
            const auto area = areas.find(hwnd);
            const int height = area == areas.end() ? 0 : area->second.height;
            const int margin = area == areas.end() ? 0 : area->second.rightMargin;
            if (height != v.dragHeight || margin != v.dragRightMargin) {
                v.dragHeight = height;
                v.dragRightMargin = margin;
                // Height 0 takes the hit test off again. The address of v stays valid for SDL
                // because DropWindow destroys the SDL window before it erases the map entry.
                SDL_SetWindowHitTest(v.window, height > 0 ? CaptionHitTest : nullptr, &v);
            }
        }
        bool iconic = IsIconic(hwnd) != FALSE;
        // A window that is already minimised when first synced gets here with v.iconic false, so
        // it is minimised right after its creation.
        if (iconic != v.iconic) {
            v.iconic = iconic;
            if (iconic)
                SDL_MinimizeWindow(v.window);
            else
                SDL_RestoreWindow(v.window);
        }
    }

    void Raise(HWND hwnd) override
    {
        auto it = views_.find(hwnd);
        if (it != views_.end() && it->second.window != nullptr)
            SDL_RaiseWindow(it->second.window);
    }

    static void SetIcon(SDL_Window* window, HICON icon)
    {
        std::vector<std::uint32_t> px;
        int w = 0;
        int h = 0;
        if (!GetIconPixels(icon, &px, &w, &h))
            return;
        LibraryAllocations ignore;
        // The surface only points into px, so px has to outlive it; SDL_SetWindowIcon makes its
        // own copy.
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s == nullptr)
            return;
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }

    void DropWindow(HWND hwnd) override
    {
        // Otherwise FollowHeldPointer would go on sending moves to a window that is gone.
        if (pointerWindow_ == hwnd)
            pointerWindow_ = 0;
        auto it = views_.find(hwnd);
        if (it == views_.end())
            return;
        DestroyView(it->second);
        views_.erase(it);
    }

    void ShowFrame(HWND hwnd, const PresentedFrame& f) override
    {
        auto it = views_.find(hwnd);
        if (it == views_.end() || it->second.renderer == nullptr)
            return;
        View& v = it->second;
        // A texture has a fixed size, so a frame of another size needs a new one. A failed
        // creation leaves null, and the next frame tries again.
        if (v.texture == nullptr || v.textureW != f.width || v.textureH != f.height) {
            if (v.texture)
                SDL_DestroyTexture(v.texture);
            // ARGB8888 is the packed 0xAARRGGBB value: bytes B, G, R, A in memory, as the frame.
            v.texture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          f.width, f.height);
            v.textureW = f.width;
            v.textureH = f.height;
            if (v.texture == nullptr)
                return;
        }
        SDL_UpdateTexture(v.texture, nullptr, f.pixels.data(), f.width * 4);
        RenderTexture(v, f);
    }

    void ShowFrameRects(HWND hwnd, const PresentedFrame& f, const std::vector<RECT>& rects) override
    {
        auto it = views_.find(hwnd);
        if (it == views_.end() || it->second.renderer == nullptr)
            return;
        View& v = it->second;
        // Without a texture of this size there is no earlier frame to patch, so the whole frame
        // goes up.
        if (v.texture == nullptr || v.textureW != f.width || v.textureH != f.height) {
            ShowFrame(hwnd, f);
            return;
        }
        // Only the changed parts of the texture are uploaded; the rest still holds the frame.
        for (const RECT& r : rects) {
            const SDL_Rect part{r.left, r.top, r.right - r.left, r.bottom - r.top};
            // The source starts at the rectangle's first pixel while the pitch stays that of the
            // whole frame: left 10, top 2 in a frame 100 wide starts at pixel 210.
            SDL_UpdateTexture(v.texture, &part, &f.pixels[static_cast<std::size_t>(r.top) * f.width + r.left],
                              f.width * 4);
        }
        RenderTexture(v, f);
    }

    // Copies 1:1 from the top left and does not scale: a 640 x 480 frame in an 800 x 600 window
    // leaves black at the right and bottom, and a larger frame is cut off.
    void RenderTexture(View& v, const PresentedFrame& f)
    {
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(v.window, &ww, &wh);
        SDL_Rect area{0, 0, std::min(ww, f.width), std::min(wh, f.height)};
        SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
        SDL_RenderClear(v.renderer);
        SDL_RenderCopy(v.renderer, v.texture, &area, &area);
        SDL_RenderPresent(v.renderer);
    }

    void SetCursorShape(HCURSOR cursor, const CursorImage* image) override
    {
        SDL_Cursor* c = CursorFor(cursor, image);
        if (c != nullptr)
            SDL_SetCursor(c);
    }

    void DropCursor(HCURSOR cursor) override
    {
        auto it = cursors_.find(cursor);
        if (it == cursors_.end())
            return;
        LibraryAllocations ignore;
        SDL_FreeCursor(it->second);  // SDL puts its default back when this one is current
        cursors_.erase(it);
    }

    void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

    POINT GetCursorPos() override
    {
        int x = 0;
        int y = 0;
        // SDL's global position under X11 is a cache that pointer moves do not always refresh.
        for (const auto& v : views_)
            if (v.second.window != nullptr && SdlX11PointerPosition(v.second.window, &x, &y))
                return POINT{x, y};
        SDL_GetGlobalMouseState(&x, &y);
        return POINT{x, y};
    }

    void SetCursorPos(POINT p) override { SDL_WarpMouseGlobal(p.x, p.y); }

    RECT GetScreenRect() override
    {
        SDL_Rect b{0, 0, 1920, 1080};
        SDL_GetDisplayBounds(0, &b);
        return RECT{b.x, b.y, b.x + b.w, b.y + b.h};
    }

    RECT GetWorkArea() override
    {
        SDL_Rect b{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &b) != 0 || b.w <= 0)
            return GetScreenRect();
        return RECT{b.x, b.y, b.x + b.w, b.y + b.h};
    }

    void SetCursorClip(const RECT* rect) override
    {
        for (auto& kv : views_) {
            if (rect == nullptr) {
                SDL_SetWindowMouseRect(kv.second.window, nullptr);
                continue;
            }
            RECT wr;
            if (!GetWindowRect(kv.first, &wr))
                continue;
            // SDL wants the rectangle relative to the window: a clip starting at x = 300 with the
            // window at 100 becomes 200.
            SDL_Rect local{rect->left - wr.left, rect->top - wr.top, RectWidth(*rect), RectHeight(*rect)};
            SDL_SetWindowMouseRect(kv.second.window, &local);
        }
    }

    void SetMouseCapture(bool on) override
    {
        if (on != captured_) {
            captured_ = on;
            LibraryAllocations ignore;
            SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
        }
    }

    void SetTextInputRect(HWND, const RECT& r) override
    {
        SDL_Rect rect{r.left, r.top, RectWidth(r), RectHeight(r)};
        SDL_SetTextInputRect(&rect);
    }

    bool Flash(HWND hwnd, DWORD flags) override
    {
        auto it = views_.find(hwnd);
        if (it == views_.end())
            return false;
        // FLASHW_STOP is 0 and cannot be tested as a bit, so the whole value is compared. Anything
        // else flashes until the window gets the focus.
        return SDL_FlashWindow(it->second.window,
                               flags == FLASHW_STOP ? SDL_FLASH_CANCEL : SDL_FLASH_UNTIL_FOCUSED) == 0;
    }

    bool SetClipboard(const std::string& utf8) override { return SDL_SetClipboardText(utf8.c_str()) == 0; }
    bool GetClipboard(std::string* utf8) override
    {
        char* text = SDL_GetClipboardText();
        if (text == nullptr)
            return false;
        *utf8 = text;
        SDL_free(text);
        return true;
    }

    bool ReadShownPixels(HWND hwnd, PresentedFrame* out) override
    {
        auto it = views_.find(hwnd);
        if (it == views_.end() || it->second.renderer == nullptr)
            return false;
        int w = 0;
        int h = 0;
        if (SDL_GetRendererOutputSize(it->second.renderer, &w, &h) != 0 || w <= 0 || h <= 0)
            return false;
        out->pixels.resize(static_cast<std::size_t>(w) * h);
        if (SDL_RenderReadPixels(it->second.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out->pixels.data(),
                                 w * 4) != 0)
            return false;
        out->width = w;
        out->height = h;
        return true;
    }

    bool IsActive(HWND hwnd) override
    {
        auto it = views_.find(hwnd);
        return it != views_.end() && SDL_GetKeyboardFocus() == it->second.window;
    }

    SDL_Window* WindowOf(HWND hwnd)
    {
        auto it = views_.find(hwnd);
        return it == views_.end() ? nullptr : it->second.window;
    }

private:
    // The id is read from the window, so the byWindowId_ entry goes while the window still exists.
    // Then texture, renderer and window go in that order, each before the one it depends on. The
    // View is reset but stays in views_; removing it is the caller's part.
    void DestroyView(View& v)
    {
        if (v.window)
            byWindowId_.erase(SDL_GetWindowID(v.window));
        if (v.texture)
            SDL_DestroyTexture(v.texture);
        if (v.renderer)
            SDL_DestroyRenderer(v.renderer);
        if (v.window)
            SDL_DestroyWindow(v.window);
        v = View();
    }

    // Gives 0 for an unknown id, such as that of an event still queued for a window already
    // destroyed.
    HWND HwndOf(Uint32 windowId) const
    {
        auto it = byWindowId_.find(windowId);
        return it == byWindowId_.end() ? 0 : it->second;
    }

    // SDL gives mouse positions relative to the client area; adding the window position gives the
    // screen point. A window at 100, 50 and an event at 20, 10 give 120, 60. Without a window the
    // point comes back as it was.
    POINT ScreenPoint(HWND hwnd, int x, int y)
    {
        SDL_Window* w = WindowOf(hwnd);
        int wx = 0;
        int wy = 0;
        if (w)
            SDL_GetWindowPosition(w, &wx, &wy);
        return POINT{wx + x, wy + y};
    }

    // The window moved or was resized by the user or the window manager: the host follows.
    void TakeGeometry(HWND hwnd)
    {
        View& v = views_[hwnd];
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(v.window, &x, &y);
        SDL_GetWindowSize(v.window, &w, &h);
        RECT r{x, y, x + w, y + h};
        // The echo of a move that SyncWindow made itself ends here.
        if (std::memcmp(&r, &v.rect, sizeof r) == 0)
            return;
        // Recorded before MoveWindow, so that a sync that follows finds no difference and does not
        // move the SDL window again.
        v.rect = r;
        MoveWindow(hwnd, x, y, w, h, TRUE);
    }

    void Handle(const SDL_Event& e)
    {
        InputRouter& router = Display().router;
        // Modifiers pressed or released while another application had the keyboard. (Only here:
        // SDL's state is that of the last event pumped, not of the event being handled, so key
        // messages in order keep the table right from then on.)
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            const SDL_Keymod mods = SDL_GetModState();
            router.SyncModifiers((mods & KMOD_SHIFT) != 0, (mods & KMOD_CTRL) != 0, (mods & KMOD_ALT) != 0);
        }
        switch (e.type) {
        case SDL_WINDOWEVENT: {
            HWND hwnd = HwndOf(e.window.windowID);
            if (hwnd == 0)
                return;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_MOVED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                TakeGeometry(hwnd);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                // Set first, so that a sync after ShowWindow does not minimise the SDL window
                // again.
                views_[hwnd].iconic = true;
                if (!IsIconic(hwnd))
                    ShowWindow(hwnd, SW_MINIMIZE);
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                views_[hwnd].iconic = false;
                // A maximise event also arrives here for a window that was not minimised; then
                // only its geometry is taken.
                if (IsIconic(hwnd))
                    ShowWindow(hwnd, SW_RESTORE);
                TakeGeometry(hwnd);
                break;
            case SDL_WINDOWEVENT_EXPOSED: {
                PresentedFrame f;
                if (GetPresentedFrame(hwnd, &f))
                    ShowFrame(hwnd, f);
                break;
            }
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                router.Focus(hwnd);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // The focus is cleared only while it is on this window, on a child of it or
                // nowhere. When it has already gone to another window, a late loss event must not
                // take it away.
                if (GetFocus() == hwnd || GetFocus() == 0 || GetParent(GetFocus()) == hwnd)
                    router.Focus(0);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                // Closing is only requested: the message is posted, and the window decides when it
                // handles WM_CLOSE.
                PostMessage(hwnd, WM_CLOSE, 0, 0);
                break;
            default:
                break;
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            HWND hwnd = HwndOf(e.motion.windowID);
            // Remembered before routing, so FollowHeldPointer does not send the same position a
            // second time.
            lastPointer_ = ScreenPoint(hwnd, e.motion.x, e.motion.y);
            pointerWindow_ = hwnd;
            router.MouseMove(hwnd, lastPointer_);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            RawButton b;
            if (e.button.button == SDL_BUTTON_LEFT)
                b = RawButton::kLeft;
            else if (e.button.button == SDL_BUTTON_RIGHT)
                b = RawButton::kRight;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                b = RawButton::kMiddle;
            else
                break;
            HWND hwnd = HwndOf(e.button.windowID);
            const POINT at = ScreenPoint(hwnd, e.button.x, e.button.y);
            // Last routed at 100, 50 and released at 104, 50 gives a move to 104, 50 and then the
            // button. Without a window the point would not be a screen position, so no move is
            // added.
            if (e.type == SDL_MOUSEBUTTONUP && hwnd != 0 &&
                (at.x != lastPointer_.x || at.y != lastPointer_.y)) {
                // The last step of a drag whose motion SDL dropped comes before the release.
                lastPointer_ = at;
                pointerWindow_ = hwnd;
                router.MouseMove(hwnd, at);
            }
            router.Button(hwnd, b, e.type == SDL_MOUSEBUTTONDOWN, at, GetTickCount());
            break;
        }
        case SDL_MOUSEWHEEL: {
            int notches = e.wheel.y;
            // SDL reverses the sign under natural scrolling; turning it back makes a positive
            // value mean away from the user again.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                notches = -notches;
            router.Wheel(HwndOf(e.wheel.windowID), notches * WHEEL_DELTA, GetCursorPos());
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            SDL_Keymod mods = SDL_GetModState();
            // Lock keys can change while another application has the keyboard, so their state is
            // taken from SDL at each key event, before the key is routed.
            router.SetToggled(VK_CAPITAL, (mods & KMOD_CAPS) != 0);
            router.SetToggled(VK_NUMLOCK, (mods & KMOD_NUM) != 0);
            KeyInfo k = KeyFromSdlScancode(e.key.keysym.scancode);
            router.Key(HwndOf(e.key.windowID), k.virtualKey, k.scanCode, k.extended, e.type == SDL_KEYDOWN,
                       e.key.repeat != 0);
            break;
        }
        case SDL_TEXTINPUT:
            router.Text(HwndOf(e.text.windowID), e.text.text);
            break;
        default:
            break;
        }
    }

    // Makes each cursor once and keeps it by its handle, so another image for the same handle is
    // not looked at until DropCursor removes the entry. A failure is not stored and is tried again
    // next time.
    SDL_Cursor* CursorFor(HCURSOR cursor, const CursorImage* image)
    {
        auto it = cursors_.find(cursor);
        if (it != cursors_.end())
            return it->second;
        LibraryAllocations ignore;  // the cursor theme library keeps its caches
        SDL_Cursor* c = nullptr;
        if (image != nullptr) {
            // The surface borrows the image's pixels. The const_cast serves SDL's signature; the
            // pixels are only read.
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint32_t*>(image->pixels.data()), image->width, image->height, 32,
                image->width * 4, SDL_PIXELFORMAT_ARGB8888);
            if (s) {
                c = SDL_CreateColorCursor(s, image->hotX, image->hotY);
                SDL_FreeSurface(s);
            }
        } else {
            SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
            switch (static_cast<int>(cursor)) {
            case IDC_IBEAM:
                id = SDL_SYSTEM_CURSOR_IBEAM;
                break;
            case IDC_WAIT:
                id = SDL_SYSTEM_CURSOR_WAIT;
                break;
            case IDC_CROSS:
                id = SDL_SYSTEM_CURSOR_CROSSHAIR;
                break;
            case IDC_SIZEALL:
                id = SDL_SYSTEM_CURSOR_SIZEALL;
                break;
            case IDC_NO:
                id = SDL_SYSTEM_CURSOR_NO;
                break;
            case IDC_HAND:
                id = SDL_SYSTEM_CURSOR_HAND;
                break;
            case IDC_APPSTARTING:
                id = SDL_SYSTEM_CURSOR_WAITARROW;
                break;
            default:
                break;
            }
            c = SDL_CreateSystemCursor(id);
        }
        if (c != nullptr)
            cursors_[cursor] = c;
        return c;
    }

    std::map<HWND, View> views_;
    std::map<Uint32, HWND> byWindowId_;
    std::map<HCURSOR, SDL_Cursor*> cursors_;
    MessageBoxHook previousHook_;
    int fd_ = -1;
    POINT lastPointer_{};     // the pointer's screen position as last handed to the router
    HWND pointerWindow_ = 0;  // the window of the last motion
    bool captured_ = false;
};

// The buttons of each MB_ type, left to right, with the Chinese captions the system's users see.
struct BoxButton {
    // Comes back as the answer of the box, so it has to be the ID value that callers of the
    // message box compare with.
    int id;
    const char* text;  // UTF-8
};

std::vector<BoxButton> ButtonsOf(UINT type)
{
    static const char* ok = u8"确定";
    static const char* cancel = u8"取消";
    // Only the type bits count; MB_OK and unknown types end in the default with a single OK
    // button.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, ok}, {IDCANCEL, cancel}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, u8"中止"}, {IDRETRY, u8"重试"}, {IDIGNORE, u8"忽略"}};
    case MB_YESNOCANCEL:
        return {{IDYES, u8"是"}, {IDNO, u8"否"}, {IDCANCEL, cancel}};
    case MB_YESNO:
        return {{IDYES, u8"是"}, {IDNO, u8"否"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, u8"重试"}, {IDCANCEL, cancel}};
    case MB_CANCELTRYCONTINUE:
        return {{IDCANCEL, cancel}, {IDTRYAGAIN, u8"重试"}, {IDCONTINUE, u8"继续"}};
    default:
        return {{IDOK, ok}};
    }
}

int MessageBoxWithSdl(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    std::vector<BoxButton> buttons = ButtonsOf(type);
    int def = DefaultMessageBoxAnswer(type);
    std::vector<SDL_MessageBoxButtonData> data;
    for (const BoxButton& b : buttons) {
        SDL_MessageBoxButtonData d{};
        d.buttonid = b.id;
        d.text = b.text;
        if (b.id == def)
            d.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape answers Cancel, or presses the only button of a plain OK box. A Yes/No box gets
        // no Escape button.
        if (b.id == IDCANCEL || (buttons.size() == 1))
            d.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(d);
    }
    // These strings must live until SDL_ShowMessageBox returns, as the box only holds pointers to
    // them. The button texts are already UTF-8.
    std::string title = GbkToUtf8(caption);
    std::string message = GbkToUtf8(text);
    SDL_MessageBoxData box{};
    UINT icon = type & MB_ICONMASK;
    box.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
    box.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    // An owner without an SDL window gives null, and the box stands alone.
    box.window = DisplayRunning() && g_sdl != nullptr ? g_sdl->WindowOf(owner) : nullptr;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    // No button has the id -1, so a negative value afterwards means that the box was closed
    // without a choice.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return def;  // no box possible: the default, as headless
    // Closing the box without a button answers Cancel where there is one, else the default.
    if (pressed < 0) {
        for (const BoxButton& b : buttons) {
            if (b.id == IDCANCEL)
                return IDCANCEL;
        }
        return def;
    }
    return pressed;
}

}  // namespace

std::unique_ptr<DisplayBackend> MakeSdlBackend()
{
    auto b = std::make_unique<SdlBackend>();
    g_sdl = b.get();
    return b;
}

}  // namespace detail
}  // namespace host
