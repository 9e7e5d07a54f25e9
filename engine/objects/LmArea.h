#pragma once
// CLmArea: an engine object that owns a rectangle and lays its children out in it. The engine
// window's root object and the frame's scenes are areas: the window calls Layout at start and on
// every resize, and hands every WM_COPYDATA to OnCopyData.

#include "engine/objects/LmEngineObject.h"
#include "host/Window.h"

class CLmArea : public CLmEngineObject {
public:
    CLmArea() = default;
    ~CLmArea() override = default;

    // Hooks, empty here; scenes override them.
    virtual void Layout() {}
    virtual void StartSession() {}
    virtual void OnCopyData(const host::COPYDATASTRUCT*) {}
    // Stores the rectangle and lays out, also when it did not change.
    virtual void SetRect(const host::RECT* rect);
    virtual host::RECT* GetRect(host::RECT* out);

private:
    host::RECT rect_;
};
