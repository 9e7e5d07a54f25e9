#pragma once
// CListScrollBar: the engine scroll bar for the side bar's lists (user list, advert bar, score
// board). It tells its owner which bar moved (p2 of 19840362: 1 vertical, 0 horizontal) and
// gives the range and position as whole pixels for the owner's stepping.

#include <cstdint>

#include "engine/objects/LmScrollBar.h"

class CListScrollBar : public CLmScrollBar {
public:
    // Without the engine bar's unused last argument.
    void Create(int32_t owner, int width, int height, int orientation)
    {
        CLmScrollBar::Create(owner, width, height, orientation, 0);
    }
    using CLmScrollBar::Create;

    // The three values and the step the bar keeps, without a step.
    void SetScroll(double position, double visible, double total)
    {
        SetScrollInfo(position, visible, total, -1.0);
    }

    void NotifyOwner() override;

    // Total minus visible size (negative when everything is visible) and the position.
    int GetRange() const;
    int GetPosition() const;
};
