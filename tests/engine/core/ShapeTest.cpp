/*
 * Checks the shape geometry functions with tables of shapes and expected results. A shape is a
 * centre, an angle in degrees and a size; from these come its integer bounds, its equality with
 * another shape and its overlap with a rectangle. The functions accept LmShapeState as well as a
 * larger record with the same field names, which FakeRenderState stands for.
 */
#include <gtest/gtest.h>

#include "engine/core/LmShapeGeometry.h"

namespace {

// Any record with the five fields works, as the object's render state does.
struct FakeRenderState {
    // Depth and alpha sit between the shape fields, so the order differs from LmShapeState and the
    // functions must pick fields by name.
    double x, y, depth, angle, alpha, width, height;
    unsigned flags;
};

host::RECT Rect(int l, int t, int r, int b)
{
    host::RECT rect;
    rect.left = l;
    rect.top = t;
    rect.right = r;
    rect.bottom = b;
    return rect;
}

TEST(Shape, BoundsTable)
{
    struct Case {
        LmShapeState s;
        int left, top, right, bottom;
    };
    // The centre is truncated before half the size is applied, then the result is truncated again.
    // For x = 100.7 and width 11: 100 - 5.5 = 94.5 gives 94, and 100 + 5.5 gives 105. Truncation
    // goes towards zero, so -3.5 becomes -3. Values beyond the int range stop at its limits.
    const Case cases[] = {
        {{10, 10, 0, 5, 4}, 7, 8, 12, 12},
        {{0, 0, 90, 4, 2}, -2, -2, 2, 2},  // r = sqrt(5) truncated
        {{0, 0, 0, 0, 0}, 0, 0, 0, 0},
        {{100.7, 50.2, 0, 11, 11}, 94, 44, 105, 55},
        {{-3.5, -3.5, 0, 2.5, 2.5}, -4, -4, -1, -1},
        {{20, 20, 45, 0, 10}, 20, 20, 20, 20},  // no size, no radius
        {{0, 0, 30, 3e10, 3e10}, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        const host::RECT r = GetShapeBounds(c.s);
        EXPECT_EQ(r.left, c.left) << c.s.x << "," << c.s.y << " angle " << c.s.angle;
        EXPECT_EQ(r.top, c.top) << c.s.x;
        EXPECT_EQ(r.right, c.right) << c.s.x;
        EXPECT_EQ(r.bottom, c.bottom) << c.s.x;
    }
}

TEST(Shape, SameShapeIgnoresDepthAlphaAndFlags)
{
    FakeRenderState a{1, 2, 3, 4, 0.5, 6, 7, 0x1};
    FakeRenderState b = a;
    b.depth = 99;
    b.alpha = 1;
    b.flags = 0x1000;
    EXPECT_TRUE(IsSameShape(a, b));
    // The comparison has no tolerance: a difference of 0.0000001 in the angle already makes
    // another shape.
    b.angle = 4.0000001;
    EXPECT_FALSE(IsSameShape(a, b));
    // Starts again from an equal copy, so that width is the only difference.
    b = a;
    b.width = 6.5;
    EXPECT_FALSE(IsSameShape(a, b));
    const host::RECT r = GetShapeBounds(a);
    EXPECT_EQ(r.left, -3);  // rotated: r = sqrt(9 + 12.25) = 4.6, trunc(1 - 4.6)
}

TEST(Shape, IntersectRotatedRectTable)
{
    struct Case {
        const char* what;
        host::RECT rect;
        LmShapeState s;
        bool touches;
    };
    // Edge contact counts differently in the two paths. Unrotated, {12, 5, 0, 6, 6} starts at x =
    // 9, and a rectangle ending at 9 does not overlap. Turned by 90 degrees, the 4 by 2 shape ends
    // at x = 1, and a rectangle starting at 1 does. A 10 by 10 shape at 45 degrees covers |x| +
    // |y| up to about 7.07, so the corner (-4, -3) is inside and (-6, -6) is not.
    const Case cases[] = {
        {"unrotated overlap", Rect(0, 0, 10, 10), {12, 5, 0, 6, 6}, true},
        {"unrotated edge contact is not overlap", Rect(0, 0, 9, 10), {12, 5, 0, 6, 6}, false},
        {"unrotated apart", Rect(0, 0, 5, 5), {50, 50, 0, 6, 6}, false},
        {"rotated, rect crosses an edge", Rect(0, -1, 100, 1), {50, 0, 45, 20, 20}, true},
        {"rotated, rect inside the shape", Rect(48, -2, 52, 2), {50, 0, 45, 40, 40}, true},
        {"rotated, shape inside the rect", Rect(0, -100, 100, 100), {50, 0, 30, 10, 10}, true},
        {"rotated, far away", Rect(500, 500, 510, 510), {50, 0, 30, 10, 10}, false},
        // The bounding square of a 45-degree shape reaches its corners, but the rotated square
        // (turned about the centre) does not reach the box's own corner.
        {"rotated, inside bounds but outside the turned box",
         Rect(-7, -7, -6, -6),
         {0, 0, 45, 10, 10},
         false},
        {"rotated, inside the turned box near its edge", Rect(-5, -4, -4, -3), {0, 0, 45, 10, 10}, true},
        {"rotated at 90, touching", Rect(1, -1, 10, 1), {0, 0, 90, 4, 2}, true},
        {"rotated at 90, just past the box", Rect(3, -1, 10, 1), {0, 0, 90, 4, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectRotatedRect(c.rect, c.s), c.touches) << c.what;
    // The same numbers as the "rect crosses an edge" row, passed in the larger record.
    FakeRenderState state{50, 0, 0, 45, 1, 20, 20, 0};
    EXPECT_TRUE(IntersectRotatedRect(Rect(0, -1, 100, 1), state));
}

}  // namespace
