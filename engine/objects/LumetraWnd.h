#pragma once
// CLumetraWnd: the window the engine runs in. It embeds GameCore, creates and loads the five
// modules (resource, object, paint, music, input), adds the root engine object (the scene),
// drives the engine with a 5 ms window timer and hands every window message the engine cares
// about to the right module or to the root. The frame's main window derives from it.
//
// Input messages reach the input module only while it is loaded; without it they are dropped
// whole (no focus, capture or release either).
//
// UI thread only: the timer callback, the handlers and InitEngine run on the window's thread.

#include <cstdint>

#include "engine/core/GameCore.h"
#include "host/Timer.h"
#include "host/Window.h"

class CLmArea;
class CLmResourceModule;
class CLmInputModule;

class CLumetraWnd : public host::Window {
public:
    // The first engine window's timer id; each engine start takes the next.
    static constexpr uint32_t kFirstTimerId = 19840323;
    static constexpr uint32_t kTickMs = 5;

    CLumetraWnd();
    ~CLumetraWnd() override;

    // MFC dynamic creation: a new engine window object, and its runtime class's name.
    static CLumetraWnd* CreateObject() { return new CLumetraWnd(); }
    static const char* GetRuntimeClassName() { return "CLumetraWnd"; }

    // A window of a class with style 0 (no CS_DBLCLKS: the input module makes double clicks).
    virtual host::BOOL Create(const char* caption, host::DWORD style, host::DWORD exStyle,
                              const host::RECT& rect, host::HWND parent);
    // Loads the modules, adds and lays out the root, starts the timer: the timer id, or 0 when
    // SetTimer fails. A null resource module makes a new one.
    virtual host::UINT_PTR InitEngine(CLmArea* root, CLmResourceModule* resourceModule);
    virtual void OnViewResize();
    virtual void OnTick();
    virtual int32_t GetViewWidth() { return viewWidth_; }
    virtual int32_t GetViewHeight() { return viewHeight_; }

    GameCore& GetCore() { return core_; }
    CLmArea* GetGameObject() const { return gameObject_; }
    uint32_t GetTimerId() const { return timerId_; }

    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override;

    static void EngineTimerProc(host::HWND hwnd, host::UINT message, host::UINT_PTR id, host::DWORD time);

protected:
    // The message handlers of the message map.
    virtual host::LRESULT OnPaint();
    virtual host::LRESULT OnSize(host::WPARAM type, int cx, int cy);
    virtual void OnDestroy();
    virtual host::LRESULT OnCopyData(host::WPARAM wParam, host::LPARAM lParam);

private:
    CLmInputModule* Input();
    // The mouse, keyboard and focus rows; false when the message is not one of them.
    bool HandleInput(host::UINT message, host::WPARAM wParam, host::LPARAM lParam, host::LRESULT* result);

    CLmArea* gameObject_ = nullptr;  // owned by the object module once added
    uint32_t timerId_ = 0;
    int32_t viewWidth_ = 0;
    int32_t viewHeight_ = 0;
    GameCore core_;
};
