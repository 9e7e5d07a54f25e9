/*
 * Reports a bar's position, page and total to its owner in one event, and narrows the engine's
 * doubles to whole pixels.
 */
#include "frame/panels/ListScrollBar.h"

#include <cmath>
#include <limits>

#include "engine/core/LmIds.h"

namespace {

int ToPixels(double v)
{
    // NaN passes both limit tests below, and casting it to int is undefined.
    if (!std::isfinite(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

}  // namespace

void CListScrollBar::NotifyOwner()
{
    // p1 carries the address of this local array, so the values are readable only until this
    // method returns.
    double values[3] = {CLmScrollBar::GetPosition(), GetPage(), GetTotal()};
    LmEvent e;
    MakeEvent(e, GetOwnerId(), kLmEvScrollPosition, reinterpret_cast<intptr_t>(values), GetOrientation());
    SendEvent(&e);
}

int CListScrollBar::GetRange() const
{
    return ToPixels(GetTotal() - GetPage());
}

int CListScrollBar::GetPosition() const
{
    return ToPixels(CLmScrollBar::GetPosition());
}
