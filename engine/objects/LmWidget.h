#pragma once
// CLmWidget: an engine object that shows one content object (a picture, a canvas, any object)
// and looks, to its callers, like that content: geometry and state queries, flag and child
// operations go to the content (by the content's child mask), while the widget itself becomes
// transparent to the pointer so that hits land on the content. All controls and most panels are
// widgets.
//
// The content is a child on the widget's own list; when it leaves that list (detached, moved or
// deleted) the widget forgets it, so the widget never holds a pointer to a deleted object.

#include <cstdint>

#include "engine/core/LmIds.h"
#include "engine/objects/LmEngineObject.h"

class CLmWidget : public CLmEngineObject {
public:
    CLmWidget() = default;
    ~CLmWidget() override = default;

    // ---- CLmObject operations that go to the content ----------------------------------------
    int GetType() override { return 4; }
    int AttachChild(CLmObject* object, uint32_t mask) override;
    uint32_t GetChildMask(int id) override;
    void SetChildMask(int id, uint32_t mask) override;
    void DetachChild(int id) override;
    void DetachAllChildren() override;
    void Enable(int enable) override;
    void EnableDrag(int enable) override;
    void SetFlags(uint32_t flags) override;
    void AddFlags(uint32_t flags) override;
    void RemoveFlags(uint32_t flags) override;
    void SetLayer(uint32_t layer) override;
    void SetTopLayer() override;
    bool ContainsPoint(int x, int y) override;
    int IsShown() override;
    bool IsEnabled() override;
    bool HasFocus() override;
    double GetX() override;
    double GetY() override;
    double GetDepth() override;
    double GetDepthAbove() override;
    double GetWidth() override;
    double GetHeight() override;
    double GetAlpha() override;
    double GetAngle() override;
    host::RECT* GetClipRect(host::RECT* out) override;
    uint32_t GetFlags() override;
    uint32_t GetLayer() override;
    double GetLeft() override;
    double GetTop() override;
    double GetRight() override;
    double GetBottom() override;
    void OnChildDetached(CLmObject* child) override;

    // ---- widget operations ------------------------------------------------------------------
    // Replaces the content (the old one is detached, not deleted); the widget becomes
    // mouse-transparent. The content is attached with mask | LM_CHILD_BINDINGS.
    virtual void SetContent(CLmObject* object, uint32_t mask);
    // Enable, Update, then the widget's own OnEvent with kLmEvEnabled or kLmEvDisabled; its answer.
    virtual int SetEnabled(int enable);
    // The content, or the widget itself when it has none (never null).
    virtual CLmObject* GetContent();
    virtual void WidgetHook1(int) {}
    virtual void WidgetHook2() {}

protected:
    // The content when its mask has all of bits, else null.
    CLmObject* ContentWith(uint32_t bits);

private:
    CLmObject* content_ = nullptr;
};
