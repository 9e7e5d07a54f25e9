#pragma once
// CSafeBoxDialog: the common look of the safe-box dialogs and the keypad: the notice skin at a
// fixed outer size, the caption in 12-pixel 宋体, draggable, image buttons with a centred caption
// and the two button sounds, and the close button at the top right.

#include <cstdint>

#include "engine/objects/LmDialogPanel.h"

class CLmButton;

class CSafeBoxDialog : public CLmDialogPanel {
public:
    static constexpr uint32_t kButtonTextColour = 0x2E23;

    void DrawCaption() override;

    // The panel at w x h (outer size) with its caption, at depth, draggable. False without a
    // skin picture or a background.
    bool BuildDialog(int width, int height, const char* caption, double depth);
    // An image button centred at (x, y) in view coordinates, firing event (p1) at this dialog,
    // following the dialog; w, h > 0 size it.
    CLmButton* AddButton(const char* picture, const char* text, int textSize, uint32_t textColour,
                         int32_t event, intptr_t p1, double x, double y, int w = 0, int h = 0);
    // The close button: its right edge 7 pixels inside the dialog's, its top 1 pixel below.
    CLmButton* AddCloseButton(int32_t event);
    // Centred on the view.
    void CentreOnView();
    // The client rectangle's top-left in view coordinates.
    double ClientLeft();
    double ClientTop();
    int ClientWidth();
    int ClientHeight();
};
