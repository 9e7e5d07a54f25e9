/*
 * Stores the area's rectangle; a null one keeps the old but still lays out.
 */
#include "engine/objects/LmArea.h"

void CLmArea::SetRect(const host::RECT* rect)
{
    if (rect != nullptr)
        rect_ = *rect;
    Layout();
}

host::RECT* CLmArea::GetRect(host::RECT* out)
{
    if (out != nullptr)
        *out = rect_;
    return out;
}
