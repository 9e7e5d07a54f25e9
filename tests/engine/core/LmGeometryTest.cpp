#include "engine/core/LmGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LmGeometry, RotatePointAboutTurnsBothWaysAndRoundsToNearest)
{
    struct Case {
        int x, y, cx, cy;
        double degrees;
        int direction;
        int ex, ey;
    };
    const Case cases[] = {
        {10, 0, 0, 0, 90, 0, 0, 10},
        {10, 0, 0, 0, 90, 1, 0, -10},
        {10, 0, 0, 0, 180, 0, -10, 0},
        {10, 0, 0, 0, -90, 0, 0, -10},
        {15, 5, 5, 5, 90, 0, 5, 15},           // about a centre that is not the origin
        {5, 5, 5, 5, 37, 0, 5, 5},             // the centre itself stays
        {100000, -7, 3, 3, 0, 0, 100000, -7},  // 0 degrees: unchanged, however far away
        {10, 0, 0, 0, 45, 0, 7, 7},            // 7.07 each way
        {-10, 0, 0, 0, 45, 0, -7, -7},
        {10, 0, 0, 0, 30, 0, 9, 5},     // 8.66 and 4.99998: rounded, not truncated
        {-10, 0, 0, 0, 30, 0, -9, -5},  // the same below zero
        {10, 0, 0, 0, 30, 1, 9, -5},
        // The factor is 3.14159 / 180: far from the centre it shows (exact pi gives 0 and 707107).
        {1000000, 0, 0, 0, 90, 0, 1, 1000000},
        {1000000, 0, 0, 0, 45, 0, 707107, 707106},
    };
    for (const Case& c : cases) {
        host::POINT p = RotatePointAbout(c.x, c.y, c.cx, c.cy, c.degrees, c.direction);
        EXPECT_EQ(p.x, c.ex) << c.x << "," << c.y << " by " << c.degrees << " dir " << c.direction;
        EXPECT_EQ(p.y, c.ey) << c.x << "," << c.y << " by " << c.degrees << " dir " << c.direction;
    }
}

TEST(LmGeometry, RotatedPointBeyondTheInt32RangeStopsAtItsEnd)
{
    host::POINT far = RotatePointAbout(INT32_MAX, 0, -INT32_MAX, 0, 180, 0);
    EXPECT_EQ(far.x, INT32_MIN);
}

TEST(LmGeometry, CrossAndDotProducts)
{
    EXPECT_EQ(CrossProduct(0, 0, 1, 1, 2, 2), 0.0) << "three points on one line";
    EXPECT_EQ(CrossProduct(0, 0, 1, 0, 0, 1), 1.0);
    EXPECT_EQ(CrossProduct(0, 0, 0, 1, 1, 0), -1.0);
    EXPECT_EQ(DotProduct(1, 1, 4, 1, 1, 5), 0.0) << "perpendicular legs";
    EXPECT_EQ(DotProduct(0, 0, 2, 3, 4, 5), 23.0);
}

}  // namespace
