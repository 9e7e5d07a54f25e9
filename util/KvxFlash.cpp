/*
 * Looks up the calling thread's main window afresh and flashes it unless foreground.
 */
#include "util/KvxFlash.h"

#include "host/Flash.h"

void FlashMainWindow()
{
    const host::HWND main = host::GetThreadMainWindow();
    if (!main || host::GetForegroundWindow() == main)
        return;
    host::FlashWindow(main, host::TRUE);
}
