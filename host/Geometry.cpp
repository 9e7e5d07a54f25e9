/*
 * Union and intersection of rectangles, with empty ones treated as covering nothing and an empty
 * result given as RECT{}.
 */
#include "host/Win32Types.h"

#include <algorithm>

namespace host {

RECT UnionRect(const RECT& a, const RECT& b)
{
    if (IsRectEmpty(a)) {
        return IsRectEmpty(b) ? RECT{} : b;
    }
    if (IsRectEmpty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool IntersectRect(RECT* out, const RECT& a, const RECT& b)
{
    // Spans 0..10 and 20..30 give left 20 and right 10, which counts as empty.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (IsRectEmpty(r)) {
        r = RECT{};
    }
    if (out) {
        *out = r;
    }
    return !IsRectEmpty(r);
}

}  // namespace host
