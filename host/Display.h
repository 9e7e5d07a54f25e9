#pragma once
// The display: the stand-in for the parts of USER32 that face the screen and the user. A
// backend shows the visible top-level windows of the display thread (the UI thread), turns the
// user's input into the window messages a Windows program receives, and puts presented frames
// on the screen. Two backends share this interface: SDL2 (a real window) and headless (tests
// inject input and read the presented frames back).
//
// Index: backend selection - the UI thread's message loop - presentation - cursor - keyboard
// state - screen and work area - input method - clipboard - window flashing - headless
// injection.
//
// Input messages, as Windows delivers them to the window under the pointer (or the capture
// window):
//   WM_SETCURSOR is sent before each mouse move and button press while nothing has the capture;
//   WM_MOUSEMOVE and the button messages carry MK_* flags and the point in client coordinates
//   (negative or beyond the client size while the window has the capture);
//   WM_MOUSEWHEEL carries the delta in 120ths of a notch in the high word of wParam and the
//   point in screen coordinates;
//   WM_KEYDOWN/WM_KEYUP (WM_SYSKEY* while Alt is held) carry the virtual key and the Windows
//   lParam (repeat count, scan code, extended bit, previous state, transition);
//   WM_CHAR comes once per GBK byte (lead, then trail) for typed text, and for Enter, Backspace,
//   Tab, Escape and Ctrl+letter with their control codes;
//   a window whose class has CS_DBLCLKS gets WM_xBUTTONDBLCLK for a second press of the same
//   button within GetDoubleClickTime() inside a box of 4 x 4 pixels around the first (the
//   Windows rule; a third press starts again); other classes get two WM_xBUTTONDOWN.
// Input messages are posted, so they reach the window in order with everything else posted.
//
// Thread safety: the display belongs to the thread that called InitDisplay; every function here
// is for that thread, except PostMessage-style wakes (posting to the UI thread from any thread
// wakes its loop through the queue's wake descriptor).

#include <cstdint>
#include <string>
#include <vector>

#include "host/Win32Types.h"

namespace host {

// ---- backend selection ---------------------------------------------------------------------
enum class DisplayKind {
    kNone,      // no display: windows stay headless state, nothing is shown
    kHeadless,  // in-memory screen for tests
    kSdl,       // a real window through SDL2
};

// Starts the display on the calling thread, which becomes the display thread. kSdl falls back
// to nothing (false) when SDL cannot open a video device; the caller may then start kHeadless.
// The SDL backend installs a real message box hook (host/MessageBox.h) and restores the
// previous one on shutdown. Starting again while a display runs stops the old one first.
bool InitDisplay(DisplayKind kind);
// Closes every shown window and the backend. Windows themselves stay (they are host state).
void ShutdownDisplay();
DisplayKind GetDisplayKind();
// kSdl when env LM_DISPLAY is "sdl" or unset with DISPLAY or WAYLAND_DISPLAY set, kHeadless for
// "headless", kNone for "none".
DisplayKind DefaultDisplayKind();

// ---- the UI thread's message loop ----------------------------------------------------------
// Waits until the display or the thread's queue has something (or timeoutMs passed; INFINITE
// waits), turns pending display events into messages, mirrors changed window state to the
// screen, and dispatches every message that is ready (posted, sent, paint, due timers), without
// waiting again. Returns FALSE when WM_QUIT was retrieved (its code in *exitCode when given).
BOOL PumpDisplay(DWORD timeoutMs, int* exitCode = nullptr);
// PumpDisplay until WM_QUIT; returns its exit code. Works without a display too (then only the
// queue is waited on).
int RunMessageLoop();

// ---- presentation --------------------------------------------------------------------------
// Shows a frame in the window's client area: width x height pixels of 32-bit B, G, R, A, rows
// top-down, stride bytes apart (stride >= width * 4). The frame is kept, so the window can be
// redrawn when uncovered; only the client rectangle is shown (a larger frame is cut, a smaller
// one leaves black). FALSE for an invalid window or bad sizes.
BOOL PresentWindow(HWND hwnd, const void* pixels, int width, int height, int stride);
// The same for a frame that differs from the window's kept frame only inside rects (count of
// them, cut to the frame): only they are copied and sent to the screen. When the kept frame has
// another size, or there is none, or rects is null or count 0, the whole frame is presented.
BOOL PresentWindowRects(HWND hwnd, const void* pixels, int width, int height, int stride, const RECT* rects,
                        int count);
// The last frame presented to the window (any backend), tightly packed. FALSE when none.
struct PresentedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB values, i.e. bytes B, G, R, A
    std::uint32_t serial = 0;           // counts presents to this window, from 1
    std::vector<RECT> updated;          // what the last present copied (the whole frame, or its rects)
};
// The serial of the window's kept frame; 0 when none was presented.
std::uint32_t GetPresentedSerial(HWND hwnd);
BOOL GetPresentedFrame(HWND hwnd, PresentedFrame* out);
// Writes the last presented frame of the window as a PNG file (path in UTF-8, native). FALSE
// when there is no frame or the file cannot be written.
BOOL SavePresentedFrame(HWND hwnd, const std::string& path);
// Writes width x height pixels (0xAARRGGBB values, rows top-down, tightly packed) as a PNG file
// (path in UTF-8, native). FALSE for bad sizes or when the file cannot be written.
BOOL SavePngFile(const std::string& path, const std::uint32_t* pixels, int width, int height);
// What the screen shows in the window's client area, read back from the backend (width, height
// and pixels of out; the serial is left 0). FALSE when the display is not running, the window is
// not shown, or the backend has no screen of its own (headless).
BOOL ReadShownWindow(HWND hwnd, PresentedFrame* out);

// ---- cursor --------------------------------------------------------------------------------
using HCURSOR = std::uintptr_t;  // 0 = none
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
// The system cursor with the id (the instance is ignored: there are no resource cursors).
// 0 for an unknown id.
HCURSOR LoadCursor(const void* instance, int id);
// A cursor from a .cur file (GBK path); 0 when the file cannot be read or is not a cursor.
// Each call makes a new cursor, held until DestroyCursor.
HCURSOR LoadCursorFromFile(const char* path);
// Frees a cursor made by LoadCursorFromFile; FALSE for system cursors (shared, never freed) and
// handles already destroyed. When it is the current cursor, the arrow becomes current.
BOOL DestroyCursor(HCURSOR cursor);
// Makes the cursor current for the pointer over the display's windows; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display count: ShowCursor(TRUE) adds 1, FALSE subtracts 1; the cursor shows while the
// count is 0 or more. Returns the new count. Starts at 0.
int ShowCursor(BOOL show);
// Screen coordinates of the pointer.
BOOL GetCursorPos(POINT* out);
BOOL SetCursorPos(int x, int y);
// Confines the pointer to a screen rectangle (null: free); GetClipCursor answers the rectangle
// in force (the whole screen when free).
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* out);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// 500 ms, as Windows' default.
UINT GetDoubleClickTime();

// ---- keyboard state ------------------------------------------------------------------------
// The key's state as of the last input message made: bit 0x8000 (negative) when down, bit 1
// toggled (Caps Lock and Num Lock). VK_SHIFT, VK_CONTROL, VK_MENU answer for either side.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// ---- screen and work area ------------------------------------------------------------------
constexpr UINT SPI_GETWORKAREA = 0x0030;
// Only SPI_GETWORKAREA (pvParam a RECT*): the screen minus panels and docks. FALSE otherwise.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni);
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
int GetSystemMetrics(int index);
// Bits per pixel of the screen: 32 on every backend.
int GetScreenColourDepth();

// ---- caption drag area ---------------------------------------------------------------------
// Where the desktop does not let a program place its windows (Wayland), the top height pixels of
// the client area, less rightMargin pixels at the right (the caption buttons), are marked for
// the desktop to move the window by. Elsewhere nothing changes: the program moves the window.
// A height of 0 removes the mark. FALSE for an invalid window.
BOOL SetWindowDragArea(HWND hwnd, int height, int rightMargin);
// Whether the backend leaves window moves to the desktop (SDL on Wayland).
bool DesktopMovesWindows();

// ---- input method --------------------------------------------------------------------------
// Where the input method shows its candidates for typed text: a rectangle in the window's
// client coordinates (the caret's).
BOOL SetTextInputRect(HWND hwnd, const RECT& rect);

// ---- clipboard ------------------------------------------------------------------------------
// Text on the clipboard, GBK (converted to and from UTF-8 for the desktop; characters GBK lacks
// become '?'). Without a display (and headless) the clipboard is the process's own.
BOOL SetClipboardText(const std::string& gbk);
// "" when the clipboard holds no text.
std::string GetClipboardText();

// ---- window flashing -----------------------------------------------------------------------
constexpr DWORD FLASHW_STOP = 0;
constexpr DWORD FLASHW_CAPTION = 0x1;
constexpr DWORD FLASHW_TRAY = 0x2;
constexpr DWORD FLASHW_ALL = 0x3;
constexpr DWORD FLASHW_TIMER = 0x4;
constexpr DWORD FLASHW_TIMERNOFG = 0xC;
struct FLASHWINFO {
    UINT cbSize = sizeof(FLASHWINFO);
    HWND hwnd = 0;
    DWORD dwFlags = 0;
    UINT uCount = 0;
    DWORD dwTimeout = 0;
};
// Asks the desktop to draw attention to the window (SDL: until it is focused); FLASHW_STOP
// cancels. Answers whether the window was active before.
BOOL FlashWindowEx(const FLASHWINFO* info);

// ---- headless injection (tests) ------------------------------------------------------------
// Each call runs the same translation as real input and posts the resulting messages; call
// PumpDisplay to deliver them. The headless screen is 1920 x 1080 with a work area of
// 1920 x 1040; windows sit where their rectangles say. FALSE without the headless backend.
enum class MouseButton { kLeft, kRight, kMiddle };
// Pointer to a screen point (WM_MOUSEMOVE to the window under it, or the capture window).
BOOL InjectMouseMove(int screenX, int screenY);
BOOL InjectMouseButton(MouseButton button, bool down);
// Wheel notches: positive away from the user.
BOOL InjectMouseWheel(int notches);
// A key by virtual key; repeat marks an auto-repeat of a held key.
BOOL InjectKey(UINT virtualKey, bool down, bool repeat = false);
// Typed text in UTF-8 (as an input method commits it).
BOOL InjectText(const std::string& utf8);
// The window gains (hwnd) or the application loses (0) the keyboard focus.
BOOL InjectFocus(HWND hwnd);
// The user minimises or restores the window.
BOOL InjectMinimise(HWND hwnd, bool minimised);
// The headless screen's size; its work area is the screen less 40 rows at the bottom.
BOOL SetHeadlessScreen(int width, int height);
// Time in milliseconds the headless backend stamps input with (the double-click rule); starts
// at GetTickCount() and is advanced by tests.
void SetInjectedInputTime(DWORD ms);

}  // namespace host
