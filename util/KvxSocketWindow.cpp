/*
 * Registers and unregisters one window class under the same name constant; its procedure hands
 * every message to DefWindowProc, so the class adds no behaviour of its own.
 */
#include "util/KvxSocketWindow.h"

#include "host/Window.h"

host::BOOL KvxRegisterSocketWindow()
{
    host::WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = KvxSocketWndProc;
    wc.lpszClassName = kKvxSocketWindowClass;
    return host::RegisterClass(wc) != 0 ? host::TRUE : host::FALSE;
}

host::BOOL KvxUnregisterSocketWindow()
{
    return host::UnregisterClass(kKvxSocketWindowClass);
}

host::LRESULT KvxSocketWndProc(host::HWND hwnd, host::UINT message, host::WPARAM wParam, host::LPARAM lParam)
{
    return host::DefWindowProc(hwnd, message, wParam, lParam);
}
