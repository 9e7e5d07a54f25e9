#pragma once
// Pixel rules and visiting loops shared by the blitter members (inline: they sit in the inner
// loops). Pixels are 0xAARRGGBB words, bytes B, G, R, A in memory.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/LmBlitMembers.h"

namespace lmblit {

constexpr uint32_t kNoKey = 0xFF00FF;

// (s x a + d x (255 - a)) >> 8 on B, G and R, two channels at a time; alpha byte 0.
inline uint32_t Blend(uint32_t s, uint32_t d, uint32_t a)
{
    const uint32_t na = 255 - a;
    const uint32_t rb = (((s & 0xFF00FF) * a + (d & 0xFF00FF) * na) >> 8) & 0xFF00FF;
    const uint32_t g = (((s & 0xFF00) * a + (d & 0xFF00) * na) >> 8) & 0xFF00;
    return rb | g;
}

// The matte colour of a key 0x??BBGGRR as a pixel (B, G, R), alpha 0.
inline uint32_t MatteOf(uint32_t key)
{
    return ((key >> 16) & 0xFF) | (key & 0xFF00) | ((key & 0xFF) << 16);
}
inline uint32_t ThresholdOf(uint32_t key)
{
    return key >> 24;
}

// ga = trunc(A x 255) for 0 <= A < 1.
inline uint32_t GlobalAlphaByte(double a)
{
    return static_cast<uint32_t>(a * 255.0) & 0xFF;
}
// The smooth members keep trunc(A x 255) as a byte whatever A is (it wraps outside 0..1).
inline uint32_t WrappedAlphaByte(double a)
{
    const double v = std::trunc(a * 255.0);
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF;
}

// The model's rule without colour key: onto alpha 0 copy colour and weight as alpha; otherwise
// blend and keep the larger alpha.
inline void PutOver(uint32_t& d, uint32_t s, uint32_t weight)
{
    const uint32_t ta = d >> 24;
    if (ta == 0)
        d = (s & 0xFFFFFF) | (weight << 24);
    else
        d = Blend(s, d, weight) | (std::max(ta, weight) << 24);
}

// Coverage blending of the smooth members: onto alpha 0 copy colour and a; otherwise blend and
// set max(a, 255 - a) (an opaque target's alpha can drop: kept as the pictures expect it).
inline void BlendCoverage(uint32_t& d, uint32_t s, uint32_t a)
{
    const uint32_t ta = d >> 24;
    if (ta == 0)
        d = (s & 0xFFFFFF) | (a << 24);
    else
        d = Blend(s, d, a) | (std::max(a, 255 - a) << 24);
}

inline uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Unrotated geometry: the rectangle loses what lies left of / above the clip, and is cut at its
// right / bottom edge. What is left: source offset (x, y) inside the rectangle's source, w x h
// pixels, landing at (x0, y0); empty when w or h is not positive.
struct UnrotatedSpan {
    int64_t x, y, w, h, x0, y0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

inline UnrotatedSpan ClipUnrotated(const LmBlitJob& job)
{
    int64_t x = job.x, y = job.y, w = job.w, h = job.h, x0 = job.left, y0 = job.top;
    const host::RECT& c = job.clip;
    if (x0 < c.left) {
        const int64_t d = c.left - x0;
        x += d;
        w -= d;
        x0 = c.left;
    }
    if (x0 + w >= c.right)
        w = c.right - x0;
    if (y0 < c.top) {
        const int64_t d = c.top - y0;
        y += d;
        h -= d;
        y0 = c.top;
    }
    if (y0 + h >= c.bottom)
        h = c.bottom - y0;
    return UnrotatedSpan{x, y, w, h, x0, y0};
}

// row(target row, source row, pixels) for every row the clip leaves.
template <class Row>
inline void ForEachUnrotatedRow(const LmBlitJob& job, Row row)
{
    const UnrotatedSpan span = ClipUnrotated(job);
    if (span.Empty())
        return;
    const int64_t bpp = job.bytesPerPixel;
    for (int64_t j = 0; j < span.h; ++j)
        row(job.target + (span.y0 + j) * job.targetWidth + span.x0,
            job.source + (span.y + j) * job.sourcePitch + span.x * bpp, span.w);
}

// The same, pixel by pixel: put(target word, source pixel).
template <class Put>
inline void ForEachUnrotated(const LmBlitJob& job, Put put)
{
    const int64_t bpp = job.bytesPerPixel;
    ForEachUnrotatedRow(job, [&](uint32_t* d, const uint8_t* s, int64_t n) {
        for (int64_t i = 0; i < n; ++i, s += bpp)
            put(d[i], s);
    });
}

// Columns i of the 2r square whose target column lies in [clip.left, clip.right).
inline void ClipSpan(int64_t origin, int64_t count, int64_t lo, int64_t hi, int64_t* first, int64_t* end)
{
    *first = std::max<int64_t>(0, lo - origin);
    *end = std::min<int64_t>(count, hi - origin);
}

// Rotated nearest geometry (10-bit): put(target word, source pixel) for every pixel of the
// 2r x 2r square from (left, top) whose source position lies inside the rectangle.
template <class Put>
inline void ForEachRotated(const LmBlitJob& job, Put put)
{
    int64_t c, s;
    RotationFactors(job.angle, 1024, &c, &s);
    const int64_t w = job.w, h = job.h, hw = (w + 1) / 2, hh = (h + 1) / 2;
    const int64_t r = BlitRadius(job.w, job.h);
    int64_t i0, i1, j0, j1;
    ClipSpan(job.left, 2 * r, job.clip.left, job.clip.right, &i0, &i1);
    ClipSpan(job.top, 2 * r, job.clip.top, job.clip.bottom, &j0, &j1);
    const int64_t bpp = job.bytesPerPixel;
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t v = j - r;
        uint32_t* row = job.target + (job.top + j) * job.targetWidth;
        for (int64_t i = i0; i < i1; ++i) {
            const int64_t u = i - r;
            const int64_t sx = hw + ((u * c - v * s) >> 10);
            const int64_t sy = hh - ((-v * c - u * s) >> 10);
            if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                continue;
            put(row[job.left + i], job.source + (job.y + sy) * job.sourcePitch + (job.x + sx) * bpp);
        }
    }
}

// Smooth rotated geometry (16.16): put(target word, ix, iy, fx, fy, border) for every covered
// pixel; border says the sample is SampleClamped's (an edge pixel), else bilinear.
template <class Put>
inline void ForEachSmooth(const LmBlitJob& job, Put put)
{
    int64_t c, s;
    RotationFactors(job.angle, 65536, &c, &s);
    const int64_t w = job.w, h = job.h;
    const int64_t r = BlitRadius(job.w, job.h);
    int64_t i0, i1, j0, j1;
    ClipSpan(job.left, 2 * r, job.clip.left, job.clip.right, &i0, &i1);
    ClipSpan(job.top, 2 * r, job.clip.top, job.clip.bottom, &j0, &j1);
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t v = j - r;
        uint32_t* row = job.target + (job.top + j) * job.targetWidth;
        for (int64_t i = i0; i < i1; ++i) {
            const int64_t u = i - r;
            const int64_t x16 = u * c - v * s + (w + 1) * 32768;
            const int64_t y16 = u * s + v * c + (h + 1) * 32768;
            const int64_t ix = x16 >> 16, iy = y16 >> 16;
            if (ix < 0 || ix >= w || iy < 0 || iy >= h)
                continue;
            const bool border = ix == 0 || ix == w - 1 || iy == 0 || iy == h - 1;
            put(row[job.left + i], ix, iy, uint32_t((x16 >> 8) & 255), uint32_t((y16 >> 8) & 255), border);
        }
    }
}

}  // namespace lmblit
