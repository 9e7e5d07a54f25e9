/*
 * Computes cross and dot products of the legs from a first point, and turns integer points about a
 * centre. The turning is done in doubles relative to the centre, then rounded and clamped back to
 * integers.
 */
#include "engine/core/LmGeometry.h"

#include <cmath>
#include <cstdint>

namespace {

// Halves away from zero, then into the int32 range (a far point turned can leave it).
int64_t RoundHalfAway(double v)
{
    v = v > 0 ? v + 0.5 : v - 0.5;
    // The limits keep the cast to int64_t defined. The negated test also catches NaN, which ends
    // at the lower limit.
    if (!(v > -4e9))
        return -4000000000LL;
    if (!(v < 4e9))
        return 4000000000LL;
    return static_cast<int64_t>(v);
}

int32_t ClampToInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

}  // namespace

double CrossProduct(double x1, double y1, double x2, double y2, double x3, double y3)
{
    return (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
}

double DotProduct(double x1, double y1, double x2, double y2, double x3, double y3)
{
    return (x2 - x1) * (x3 - x1) + (y2 - y1) * (y3 - y1);
}

host::POINT RotatePointAbout(int32_t x, int32_t y, int32_t cx, int32_t cy, double degrees, int direction)
{
    host::POINT result;
    if (degrees == 0) {
        result.x = x;
        result.y = y;
        return result;
    }
    const double r = degrees * kLmDegreesToRadians;
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double dx = static_cast<double>(x) - cx;
    const double dy = static_cast<double>(cy) - y;  // y counted upwards from the centre
    double rx, ry;
    if (direction == 0) {
        rx = dx * c + dy * s;
        ry = dy * c - dx * s;
    } else {
        rx = dx * c - dy * s;
        ry = dx * s + dy * c;
    }
    result.x = ClampToInt32(cx + RoundHalfAway(rx));
    // ry counts upwards, so it is subtracted: (10, 0) about the origin by 90 with direction 0 has
    // ry near -10 and lands on y 10.
    result.y = ClampToInt32(cy - RoundHalfAway(ry));
    return result;
}
