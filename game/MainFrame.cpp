/*
 * Lets the base window finish WM_CREATE first and records the bar only if that did not return -1.
 */
#include "game/MainFrame.h"

host::LRESULT CMainFrame::WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam)
{
    if (message != host::WM_CREATE)
        return CGameFrameWnd::WindowProc(message, wParam, lParam);
    if (CGameFrameWnd::WindowProc(message, wParam, lParam) == -1)
        return -1;
    bar_ = MainFrameBar{GetSafeHwnd(), kBarTemplate, kBarStyle, kBarId};
    barCreated_ = true;
    return 0;
}
