#pragma once
// The window a test needs as an owner, a notify target or a parent: a class registered under
// the test's own name (once; registering it again is harmless) with the default procedure.

#include "host/Window.h"

namespace lmtest {

// The new window, or 0 when it could not be created.
inline host::HWND CreateTestWindow(const char* className, host::DWORD style = 0, int width = 0,
                                   int height = 0, host::HWND parent = 0, const char* title = "")
{
    host::WNDCLASS wc;
    wc.lpszClassName = className;
    host::RegisterClass(wc);  // 0 when the name is registered already: the class is there
    return host::CreateWindowEx(0, className, title, style, 0, 0, width, height, parent);
}

}  // namespace lmtest
