#pragma once
// Plane geometry of the engine's shape tests and rotations. Angles are degrees.

#include <cstdint>

#include "host/Win32Types.h"

// Degrees to radians: 3.14159 / 180, not the exact pi / 180. Object rotations use the same
// factor, so shapes and pictures turn alike.
constexpr double kLmDegreesToRadians = 0.01745327777777778;

// A double truncated toward zero into the int32 range (NaN gives 0): the engine's (int) cast,
// without the undefined behaviour of values out of range.
inline int32_t LmTruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// (x2 - x1)(y3 - y1) - (x3 - x1)(y2 - y1): 0 for three points on one line.
double CrossProduct(double x1, double y1, double x2, double y2, double x3, double y3);
// (x2 - x1)(x3 - x1) + (y2 - y1)(y3 - y1): 0 when the legs from (x1, y1) are perpendicular.
double DotProduct(double x1, double y1, double x2, double y2, double x3, double y3);

// (x, y) turned about (cx, cy) by degrees: direction 0 turns clockwise on the screen (whose y
// runs down), any other direction anticlockwise; (10, 0) about the origin by 90 goes to (0, 10)
// and (0, -10) respectively. Results are rounded to the nearest integer, halves away from zero; 0 degrees
// gives the point back unchanged. Results beyond the int32 range stop at its ends.
host::POINT RotatePointAbout(int32_t x, int32_t y, int32_t cx, int32_t cy, double degrees, int direction);
