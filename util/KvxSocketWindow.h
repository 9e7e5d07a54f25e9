#pragma once
// The window class of the sockets' hidden windows ("Kvx Socket Window").

#include "host/Win32Types.h"

constexpr const char* kKvxSocketWindowClass = "Kvx Socket Window";

// Registers the class: no class style, KvxSocketWndProc. FALSE when it cannot be registered
// (for instance because it already is).
host::BOOL KvxRegisterSocketWindow();
host::BOOL KvxUnregisterSocketWindow();
// Default processing only: the sockets' windows get their own procedure when they are made.
host::LRESULT KvxSocketWndProc(host::HWND hwnd, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
