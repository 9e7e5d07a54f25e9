#pragma once
// CMainFrame: the game's main window, the frame's main window with a bar under the caption.
// The bar is a placeholder that only remembers how it was made: the game puts nothing in it.

#include <cstdint>

#include "frame/core/GameFrameWnd.h"

// What the window's bar was created with.
struct MainFrameBar {
    host::HWND parent = 0;
    int templateId = 0;
    uint32_t style = 0;
    int id = 0;
};

class CMainFrame : public CGameFrameWnd {
public:
    static constexpr int kBarTemplate = 141;
    static constexpr uint32_t kBarStyle = 0x2830;
    static constexpr int kBarId = 141;

    CMainFrame() = default;
    ~CMainFrame() override = default;

    static CLumetraWnd* CreateObject() { return new CMainFrame(); }
    static const char* GetRuntimeClassName() { return "CMainFrame"; }

    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override;
    // The bar once the window exists, else null.
    void* GetDialogBar() override { return barCreated_ ? &bar_ : nullptr; }

private:
    MainFrameBar bar_;
    bool barCreated_ = false;
};
