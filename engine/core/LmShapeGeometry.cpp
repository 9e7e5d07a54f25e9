/*
 * Turns a shape's centre, size and angle into an integer box and tests whether a rectangle meets
 * that shape. IntersectRotatedRect builds on GetShapeBounds: at angle 0 it compares two upright
 * boxes, otherwise it turns the box's corners about the centre and tries each pair of edges with
 * SegmentsTouch. Two containment tests follow, for the case where one figure lies inside the other
 * and no edges meet. No state is kept between calls.
 */
#include "engine/core/LmShapeGeometry.h"

#include <cmath>
#include <cstdint>

#include "engine/core/LmGeometry.h"

namespace {

constexpr double kEpsilon = 1e-7;

int Sign(double v)
{
    if (std::fabs(v) < kEpsilon)
        return 0;
    return v > 0 ? 1 : -1;
}

bool AtMostZero(double v)
{
    return v <= 0 || std::fabs(v) < kEpsilon;
}

// The two signs of each pair tell on which side of one segment the other's ends lie. Opposite
// signs both ways are a proper crossing. A zero sign means an end lies on the other segment's
// line, and the dot product then decides whether it lies between that segment's ends.
bool SegmentsTouch(const host::POINT& p1, const host::POINT& p2, const host::POINT& q1, const host::POINT& q2)
{
    const int d1 = Sign(CrossProduct(p1.x, p1.y, p2.x, p2.y, q1.x, q1.y));
    const int d2 = Sign(CrossProduct(p1.x, p1.y, p2.x, p2.y, q2.x, q2.y));
    const int d3 = Sign(CrossProduct(q1.x, q1.y, q2.x, q2.y, p1.x, p1.y));
    const int d4 = Sign(CrossProduct(q1.x, q1.y, q2.x, q2.y, p2.x, p2.y));
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    if (d1 == 0 && AtMostZero(DotProduct(q1.x, q1.y, p1.x, p1.y, p2.x, p2.y)))
        return true;
    if (d2 == 0 && AtMostZero(DotProduct(q2.x, q2.y, p1.x, p1.y, p2.x, p2.y)))
        return true;
    if (d3 == 0 && AtMostZero(DotProduct(p1.x, p1.y, q1.x, q1.y, q2.x, q2.y)))
        return true;
    if (d4 == 0 && AtMostZero(DotProduct(p2.x, p2.y, q1.x, q1.y, q2.x, q2.y)))
        return true;
    return false;
}

bool Inside(const host::RECT& r, int64_t x, int64_t y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

host::POINT Point(int32_t x, int32_t y)
{
    host::POINT p;
    p.x = x;
    p.y = y;
    return p;
}

}  // namespace

host::RECT GetShapeBounds(const LmShapeState& s)
{
    host::RECT r;
    if (s.angle == 0) {
        // Rounds half the width up: width 5 at x 10 gives 3, so left is 7 and right 12. The int64
        // keeps the + 1 from overflowing at the int32 maximum.
        const int64_t hw = (int64_t(LmTruncToInt32(s.width)) + 1) / 2;
        const int64_t hh = (int64_t(LmTruncToInt32(s.height)) + 1) / 2;
        r.left = LmTruncToInt32(s.x - double(hw));
        r.top = LmTruncToInt32(s.y - double(hh));
        r.right = LmTruncToInt32(double(r.left) + s.width);
        r.bottom = LmTruncToInt32(double(r.top) + s.height);
        return r;
    }
    // Half the diagonal: 6 by 8 gives 5. A size that is not positive gives 0 and so an empty box.
    const double radius = (s.width > 0 && s.height > 0)
                              ? std::sqrt((s.width / 2) * (s.width / 2) + (s.height / 2) * (s.height / 2))
                              : 0.0;
    r.left = LmTruncToInt32(s.x - radius);
    r.top = LmTruncToInt32(s.y - radius);
    r.right = LmTruncToInt32(s.x + radius);
    r.bottom = LmTruncToInt32(s.y + radius);
    return r;
}

bool IsSameShape(const LmShapeState& a, const LmShapeState& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.angle == b.angle;
}

bool IntersectRotatedRect(const host::RECT& rect, const LmShapeState& s)
{
    const host::RECT b = GetShapeBounds(s);
    if (s.angle == 0) {
        // Boxes that merely share an edge do not meet: 0..10 and 10..20 give left 10 and right 10.
        const int64_t left = b.left > rect.left ? b.left : rect.left;
        const int64_t right = b.right < rect.right ? b.right : rect.right;
        const int64_t top = b.top > rect.top ? b.top : rect.top;
        const int64_t bottom = b.bottom < rect.bottom ? b.bottom : rect.bottom;
        return left < right && top < bottom;
    }
    const int32_t cx = LmTruncToInt32(s.x), cy = LmTruncToInt32(s.y);
    const host::POINT corners[4] = {Point(b.left, b.top), Point(b.left, b.bottom), Point(b.right, b.bottom),
                                    Point(b.right, b.top)};
    host::POINT turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = RotatePointAbout(corners[i].x, corners[i].y, cx, cy, s.angle, 1);
    const host::POINT q[4] = {Point(rect.left, rect.top), Point(rect.left, rect.bottom),
                              Point(rect.right, rect.bottom), Point(rect.right, rect.top)};
    for (int i = 1; i <= 4; ++i) {
        const host::POINT& p1 = turned[i - 1];
        // The modulo closes the outline: i = 4 joins corner 3 to corner 0.
        const host::POINT& p2 = turned[i % 4];
        for (int j = 0; j < 4; ++j) {
            if (SegmentsTouch(p1, p2, q[j], q[(j + 1) % 4]))
                return true;
        }
    }
    if (Inside(rect, cx, cy))
        return true;
    // The sum is taken in 64 bits because two int32 edges can overflow. The centre is turned with
    // a last argument of 0, where the corners had 1, and is compared with the unturned box.
    const int64_t mx = (int64_t(rect.left) + rect.right + 1) / 2;
    const int64_t my = (int64_t(rect.top) + rect.bottom + 1) / 2;
    const host::POINT centre =
        RotatePointAbout(static_cast<int32_t>(mx), static_cast<int32_t>(my), cx, cy, s.angle, 0);
    return Inside(b, centre.x, centre.y);
}
