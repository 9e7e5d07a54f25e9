#pragma once
// CLmToolTip: a small bordered text box tied to a target object. Entering the target places the
// tip above it and fades it in; leaving hides it at once. The content is a white canvas made
// when the object module registers the tip.
//
// The target's enter binding carries the target's id, not a pointer: the binding is delivered
// later and the target may be gone by then, so the tip looks it up and shows nothing for an id
// that no longer lives.

#include <cstdint>

#include "engine/objects/LmWidget.h"

class CLmCanvas;

class CLmToolTip : public CLmWidget {
public:
    static constexpr uint32_t kBorderColour = 0xE7BFC8;

    CLmToolTip() = default;
    ~CLmToolTip() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;

    // Sizes the tip to text (at most maxWidth wide before the margins) and draws it.
    virtual void SetText(const char* text, int maxWidth);
    using CLmWidget::Attach;  // the object module's registration keeps its name
    // SetText, then binds the target's pointer enter and leave to this tip.
    virtual void Attach(CLmObject* target, const char* text, int maxWidth);
    // Shows the tip by an alpha tween of step per turn; hideAfter hides it when the tween ends.
    virtual void FadeIn(double step, int hideAfter);
    virtual void HideTip();
    virtual void DrawFrame();
    // Places the tip above target, pulled inside the view.
    virtual void PlaceNear(CLmObject* target);
    // Sizes the canvas for text; answers the text margin (3), 0 without a canvas.
    virtual int FitToText(const char* text, int maxWidth);
    virtual CLmCanvas* GetCanvas();
};
