/*
 * Repaints the menu line's canvas from scratch for the normal, hover and disabled looks, and
 * leaves other looks to the base class.
 */
#include "game/LinkLabel.h"

#include "engine/objects/LmCanvas.h"

void CLinkLabel::OnStateChanged(int look)
{
    // Pressed (the hover look inverted) and unknown looks are the menu line's own.
    if (look != kLookNormal && look != kLookHover && look != kLookDisabled) {
        CLmMenuItem::OnStateChanged(look);
        return;
    }
    CLmCanvas* c = GetCanvas();
    if (!c)
        return;
    const int size = GetFontSize();
    switch (look) {
    case kLookNormal:
        c->Clear();
        // The disabled look sets alpha to 0.3, so the normal and hover looks each put 1.0 back
        // before drawing; without that the text could stay faded.
        c->SetAlpha(1.0);
        c->SetFont(size, 400, "宋体");
        c->DrawText(0, 3, Text().c_str());
        break;
    case kLookHover:
        c->SetFont(size, 700, "宋体");
        c->Clear();
        c->SetAlpha(1.0);
        c->DrawText(0, 3, Text().c_str());
        c->Tint(kHoverTint, 0.2);
        c->DrawBorder(kHoverBorder, 1);
        break;
    case kLookDisabled:
        c->Clear();
        c->SetFont(size, 400, "宋体");
        c->SetAlpha(0.3);
        c->DrawText(0, 3, Text().c_str());
        break;
    default:
        break;
    }
    c->Update();
}
