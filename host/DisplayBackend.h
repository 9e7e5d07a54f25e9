#pragma once
// Internal to host/: what a display backend does and the state every backend shares (shown
// windows, frames, cursor, key state, the input router). Nothing outside host/ includes this.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/Display.h"
#include "host/InputRouter.h"

namespace host {

class WebView;

namespace detail {

// A cursor made from a file: 32-bit B, G, R, A pixels and the hot spot.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> pixels;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual DisplayKind Kind() const = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // A descriptor that is readable when the backend has events (-1: none) and the longest wait
    // the loop may do without asking the backend again.
    virtual int WaitDescriptor() const { return -1; }
    virtual DWORD MaxWaitMs() const { return INFINITE; }
    virtual bool HasPendingEvents() { return false; }
    // Turns the pending events into input (through the router).
    virtual void PumpEvents() {}
    // Makes the screen follow the host state of the window: shown, position, size, title,
    // minimised. Called for every visible top-level window of the display thread.
    virtual void SyncWindow(HWND hwnd) = 0;
    // Asks the desktop to put the shown window in front (SetForegroundWindow).
    virtual void Raise(HWND) {}
    // The window is no longer shown (hidden, destroyed or no longer top-level).
    virtual void DropWindow(HWND hwnd) = 0;
    // Puts the window's stored frame on the screen.
    virtual void ShowFrame(HWND hwnd, const PresentedFrame& frame) = 0;
    // The stored frame changed only inside rects (non-empty, inside the frame).
    virtual void ShowFrameRects(HWND hwnd, const PresentedFrame& frame, const std::vector<RECT>&)
    {
        ShowFrame(hwnd, frame);
    }
    virtual void SetCursorShape(HCURSOR cursor, const CursorImage* image) = 0;
    // The cursor is destroyed: free what the backend made of it.
    virtual void DropCursor(HCURSOR) {}
    virtual void SetCursorVisible(bool visible) = 0;
    virtual POINT GetCursorPos() = 0;
    virtual void SetCursorPos(POINT p) = 0;
    virtual RECT GetScreenRect() = 0;
    virtual RECT GetWorkArea() = 0;
    virtual void SetCursorClip(const RECT* rect) = 0;
    virtual void SetMouseCapture(bool on) = 0;
    virtual void SetTextInputRect(HWND hwnd, const RECT& clientRect) = 0;
    virtual bool Flash(HWND hwnd, DWORD flags) = 0;
    // UTF-8 text of the desktop's clipboard; false when the backend has none of its own.
    virtual bool SetClipboard(const std::string&) { return false; }
    virtual bool GetClipboard(std::string*) { return false; }
    virtual bool IsActive(HWND hwnd) = 0;
    // Whether the desktop, not the program, moves windows (Wayland).
    virtual bool DesktopMovesWindows() { return false; }
    // What the screen shows of the window (its renderer's pixels); false when the backend has
    // no screen of its own.
    virtual bool ReadShownPixels(HWND, PresentedFrame*) { return false; }
};

std::unique_ptr<DisplayBackend> MakeHeadlessBackend();
std::unique_ptr<DisplayBackend> MakeSdlBackend();

// The shared display state (display thread only).
struct DisplayState {
    std::unique_ptr<DisplayBackend> backend;
    std::atomic<DWORD> thread{0};  // read by message boxes shown from other threads
    InputRouter router;
    std::map<HWND, PresentedFrame> frames;
    std::vector<HWND> shown;  // windows the backend shows, in creation order
    HCURSOR cursor = 0;
    int cursorCount = 0;
    bool haveClip = false;
    RECT clip;
    std::map<HCURSOR, CursorImage> fileCursors;
    HCURSOR nextFileCursor = 0x10000;
    std::uint32_t frameSerial = 0;
    std::string clipboard;  // GBK, when the backend has no clipboard of its own
    struct DragArea {
        int height = 0;
        int rightMargin = 0;
    };
    std::map<HWND, DragArea> dragAreas;  // SetWindowDragArea's marks
    // What the window itself presented, kept while web views are drawn over its frame (the
    // kept frame then holds the views too): hiding a view gives these pixels back.
    std::map<HWND, std::vector<std::uint32_t>> beneathViews;
};

DisplayState& Display();
bool DisplayRunning();
// Whether the window is one the display shows (visible, top-level, of the display thread).
bool IsShownWindow(HWND hwnd);
// The topmost shown window that contains the screen point, or 0.
HWND ShownWindowAt(POINT screen);
// Re-reads which windows are shown and lets the backend follow them.
void SyncShownWindows();

// ---- web views over their parents' frames (host/WebView.h; WebViewOverlay.cpp) ----------
// The shown views, per parent window, in the order they were first shown (later ones on top).
// The list is locked: views may come and go on any thread; each view is used on its parent's.
void AddShownWebView(WebView* view);
void RemoveShownWebView(WebView* view);
std::vector<WebView*> ShownWebViews(HWND parent);
bool IsShownWebView(const WebView* view);
// Draws the shown views of the window that meet the damaged rectangles of its kept frame over
// it (each view's area first taken back from beneath, when given), and adds their areas to
// damage. Views overlapping a redrawn view are redrawn too.
void DrawWebViewsOver(HWND hwnd, PresentedFrame& frame, const std::vector<std::uint32_t>* beneath,
                      std::vector<RECT>& damage);
// Shows the area of the window's kept frame again as the window presented it, with its shown
// views over it. Nothing without a kept frame.
void RepaintWebViewArea(HWND hwnd, const RECT& area);
// A left press at a client point of the window: the topmost shown view whose rectangle holds
// the point is asked first. True when it took the press.
bool OfferPressToWebView(HWND hwnd, POINT client);

// Reads a .cur file's bytes (ICONDIR type 2, first image, BMP form) into a cursor image.
bool DecodeCursorFile(const std::vector<unsigned char>& bytes, CursorImage* out);
// PNG bytes of a tightly packed B, G, R, A image.
std::vector<unsigned char> EncodePng(const std::uint32_t* pixels, int width, int height);

}  // namespace detail
}  // namespace host
