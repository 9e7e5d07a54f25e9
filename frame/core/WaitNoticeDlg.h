// The wait notice: a small borderless dialog of the communication thread with a text line and
// the animated bar, shown while the UI thread waits for the server. It lives on its own thread
// and publishes what it shows for the display thread to draw (host/Notice.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/core/WaitBar.h"
#include "host/Notice.h"
#include "host/Window.h"

class CWaitNoticeDlg : public host::Window {
public:
    static constexpr host::UINT_PTR kAutoHideTimerId = 100;
    static constexpr int kWaitBarId = 1008;
    static constexpr int kTextId = 1009;
    static constexpr std::size_t kSkinPathCopySize = 260;

    // The sign reply (WM_COPYDATA from the hall) is handled by the hall link; it is reached
    // through this hook so that the notice knows nothing of the hall.
    using CopyDataHook = host::LRESULT (*)(host::HWND dialog, host::HWND sender,
                                           const host::COPYDATASTRUCT* data);
    static void SetCopyDataHook(CopyDataHook hook);

    CWaitNoticeDlg();
    ~CWaitNoticeDlg() override;

    // Makes the dialog (hidden, owned by parent) on the calling thread and loads the skin.
    host::BOOL Create(host::HWND parent, const std::string& skinIniPath, host::DWORD exStyle = 0);
    // Shows the text; seconds > 0 hides it again after that long (the same timer restarts).
    void ShowText(const char* text, int seconds);
    void Hide();

    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override;

    // For the thread and for tests.
    const host::NoticeWindow& Notice() const { return m_notice; }
    const CWaitBar& Bar() const { return m_bar; }
    const std::string& GetText() const { return m_text; }
    bool HasBitmap() const { return m_bitmapWidth > 0; }
    bool HasAutoHideTimer() const { return m_autoHideTimer != 0; }
    const std::string& GetSkinIniPath() const { return m_skinIniPath; }

private:
    void OnInitDialog(const std::string& skinIniPath);
    void OnSetSkin(char* heapPath);
    void LoadSkin();
    void OnTimer(host::UINT_PTR id);
    void OnShowWindow(bool show);
    void OnDestroy();
    void Publish();

    host::UINT_PTR m_autoHideTimer = 0;
    std::vector<std::uint32_t> m_bitmap;  // 0xAARRGGBB; empty when none
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    CWaitBar m_bar;
    std::string m_skinIniPath;
    std::string m_text;
    host::NoticeWindow m_notice;
};
