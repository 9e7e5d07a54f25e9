#pragma once
// Shape geometry of an object's render state (centre x, y, angle in degrees, width, height):
// its integer bounding box, exact shape equality and whether a rectangle touches the possibly
// rotated shape. The object module finds dirty areas and the objects a dirty rectangle touches
// with them. The templates take any record with those five fields (the render state).

#include "host/Win32Types.h"

struct LmShapeState {
    double x;
    double y;
    double angle;
    double width;
    double height;
};

template <class State>
LmShapeState ShapeOf(const State& s)
{
    return {s.x, s.y, s.angle, s.width, s.height};
}

// Unrotated: the rectangle centred on (x, y) with its left and top at x - (width + 1) div 2 and
// y - (height + 1) div 2; rotated: the square around the circle through the corners. Values
// truncate toward zero and stop at the ends of the int32 range.
host::RECT GetShapeBounds(const LmShapeState& state);
// x, y, width, height and angle exactly equal (depth, alpha and flags do not count).
bool IsSameShape(const LmShapeState& a, const LmShapeState& b);
// Whether rect (half-open) touches the shape: the bounds for an unrotated shape, else the
// bounds turned about the centre, tested edge against edge, then by the centres.
bool IntersectRotatedRect(const host::RECT& rect, const LmShapeState& state);

template <class State>
host::RECT GetShapeBounds(const State& state)
{
    return GetShapeBounds(ShapeOf(state));
}
template <class State>
bool IsSameShape(const State& a, const State& b)
{
    return IsSameShape(ShapeOf(a), ShapeOf(b));
}
template <class State>
bool IntersectRotatedRect(const host::RECT& rect, const State& state)
{
    return IntersectRotatedRect(rect, ShapeOf(state));
}
