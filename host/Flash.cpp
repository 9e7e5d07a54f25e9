/*
 * Forwards foreground queries and flash requests to two atomic function pointers that the display
 * side installs, answering 0 or FALSE while they are null, and keeps one main-window handle per
 * thread.
 */
#include "host/Flash.h"

#include <atomic>

#include "host/Window.h"

namespace host {
namespace {

std::atomic<HWND (*)()> g_foreground{nullptr};
std::atomic<BOOL (*)(HWND, BOOL)> g_flash{nullptr};
thread_local HWND t_mainWindow = 0;

}  // namespace

void SetFlashHooks(const FlashHooks& hooks)
{
    g_foreground.store(hooks.foreground);
    g_flash.store(hooks.flash);
}

HWND GetForegroundWindow()
{
    auto foreground = g_foreground.load();
    return foreground ? foreground() : 0;
}

BOOL FlashWindow(HWND hwnd, BOOL invert)
{
    // Tested first, so the flash hook is not called for a handle that IsWindow rejects.
    if (!IsWindow(hwnd))
        return FALSE;
    auto flash = g_flash.load();
    return flash ? flash(hwnd, invert) : FALSE;
}

void SetThreadMainWindow(HWND hwnd)
{
    t_mainWindow = hwnd;
}
HWND GetThreadMainWindow()
{
    return t_mainWindow;
}

}  // namespace host
