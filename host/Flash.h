#pragma once
// Window flashing: the stand-in for FlashWindow, GetForegroundWindow and MFC's per-thread main
// window (AfxGetMainWnd). The display backend installs its hooks; until it does, no window is
// in the foreground and flashing does nothing.

#include "host/Win32Types.h"

namespace host {

struct FlashHooks {
    HWND (*foreground)() = nullptr;              // the window that has the user's attention, or 0
    BOOL (*flash)(HWND, BOOL invert) = nullptr;  // draws the attention to the window once
};
void SetFlashHooks(const FlashHooks& hooks);

HWND GetForegroundWindow();
// FALSE when the window is not a window or no backend draws it.
BOOL FlashWindow(HWND hwnd, BOOL invert);

// The calling thread's main window (MFC's m_pMainWnd), 0 when none was set.
void SetThreadMainWindow(HWND hwnd);
HWND GetThreadMainWindow();

}  // namespace host
