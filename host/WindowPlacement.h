// Window placement beyond MoveWindow: z-order (topmost and back), the foreground window,
// window icons (WM_SETICON with icons made from PNG files), and the WM_GETMINMAXINFO record
// that a maximised popup is asked for before it is sized.
//
// Destroying the UI thread's main window (SetThreadMainWindow) posts WM_QUIT to its thread,
// MFC's rule for a program whose main window is gone (host/Window.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "host/Win32Types.h"

namespace host {

// ---- z-order -------------------------------------------------------------------------------
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
constexpr HWND HWND_TOPMOST = 0xFFFFFFFFu;    // (HWND)-1
constexpr HWND HWND_NOTOPMOST = 0xFFFFFFFEu;  // (HWND)-2

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Moves, sizes, shows or hides the window and changes its z-order: HWND_TOPMOST puts it above
// every window that is not topmost (WS_EX_TOPMOST), HWND_NOTOPMOST takes it back among them;
// HWND_TOP, HWND_BOTTOM and a window handle keep the topmost state (the desktop orders the
// rest). The display follows on its next loop turn. FALSE for an invalid window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// ---- foreground ----------------------------------------------------------------------------
// Makes the window the foreground window and asks the desktop to raise it (a window of the
// display thread; others are only recorded). FALSE for an invalid window.
BOOL SetForegroundWindow(HWND hwnd);
// The window last made foreground here, 0 when none or it is gone. GetForegroundWindow
// (host/Flash.h) stays the desktop's answer: the user may have switched away since.
HWND GetRequestedForegroundWindow();

// ---- icons ---------------------------------------------------------------------------------
using HICON = std::uint32_t;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
// An icon from a PNG file (GBK path); 0 when it cannot be read. Held until DestroyIcon.
HICON LoadIconFromFile(const char* path);
// An icon from 0xAARRGGBB pixels; 0 for a bad size (1..256 each side).
HICON CreateIconFromPixels(const std::uint32_t* pixels, int width, int height);
BOOL DestroyIcon(HICON icon);
// The icon's pixels; FALSE for an unknown icon.
BOOL GetIconPixels(HICON icon, std::vector<std::uint32_t>* pixels, int* width, int* height);
// The icon WM_SETICON gave the window (ICON_BIG or ICON_SMALL); 0 when none. DefWindowProc
// answers WM_SETICON with the previous icon of that kind and stores the new one.
HICON GetWindowIcon(HWND hwnd, WPARAM kind);

// ---- maximised popups ----------------------------------------------------------------------
// WM_GETMINMAXINFO's lParam, filled with the work area before it is sent: a window may change
// the fields; ShowWindow(SW_SHOWMAXIMIZED) of a popup then places it at ptMaxPosition with
// ptMaxSize, limited by the tracking sizes.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

namespace detail {
// Window.cpp's hooks into this file.
LRESULT DefaultSetIcon(HWND hwnd, WPARAM kind, LPARAM icon);
void ForgetWindowIcons(HWND hwnd);
// Sends WM_GETMINMAXINFO and places the maximised popup.
void PlaceMaximisedPopup(HWND hwnd);
}  // namespace detail

}  // namespace host
