// Geometry and samplers shared by the blitter members: radius, clip rectangle, top-left,
// rotation factors, bilinear and clamped samples, and the resamplers.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/LmBlitMembers.h"
#include "engine/core/LmBlitPixel.h"

namespace {

constexpr double kDegToRad = 0.01745327777777778;  // 3.14159 / 180, as the engine converts

// pitch is in bytes, x and y in pixels. Nothing is checked, so the caller keeps the position
// inside the buffer.
inline uint32_t PixelAt(const uint8_t* pixels, int64_t pitch, int64_t x, int64_t y)
{
    return lmblit::Load32(pixels + y * pitch + x * 4);
}

}  // namespace

// The fraction is cut off: 100 x 50 gives sqrt(2500 + 625) = 55.9, so 55. ForEachRotated and
// ForEachSmooth visit a square of twice this size and take its middle as the turning point.
int32_t BlitRadius(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return 0;
    const double hw = w / 2.0, hh = h / 2.0;
    return static_cast<int32_t>(std::sqrt(hw * hw + hh * hh));
}

host::RECT ClipToRect(const LmBlitParams& params, int32_t targetWidth, int32_t targetHeight)
{
    host::RECT clip{0, 0, targetWidth, targetHeight};
    if (!(params.flags & kLmBlitClip))
        return clip;
    // 64-bit, so that neither the difference nor the sums below can overflow for extreme
    // positions.
    const int64_t dx = int64_t(params.posX) - params.centreX;
    const int64_t dy = int64_t(params.posY) - params.centreY;
    const int64_t l = std::max<int64_t>(params.clipLeft + dx, 0);
    const int64_t t = std::max<int64_t>(params.clipTop + dy, 0);
    const int64_t r = std::min<int64_t>(params.clipRight + dx, targetWidth);
    const int64_t b = std::min<int64_t>(params.clipBottom + dy, targetHeight);
    // Edges that meet count as empty, since right and bottom are exclusive. A clip wholly off the
    // target ends here too.
    if (l >= r || t >= b)
        return host::RECT{0, 0, 0, 0};
    // Past the test above all four values lie between 0 and the target size, so the narrowing
    // loses nothing.
    return host::RECT{host::LONG(l), host::LONG(t), host::LONG(r), host::LONG(b)};
}

void GetBlitRect(const LmBlitParams& params, bool hasAlpha, int32_t* left, int32_t* top)
{
    // An angle of 0.4 is centred for a picture without alpha but uses the radius for one with
    // alpha. The choice has to match the loop that draws: the rotated loops expect left and top to
    // be the corner of the 2r square.
    const bool centred = params.angle == 0.0 || (!hasAlpha && std::trunc(params.angle) == 0.0);
    // Odd sizes round up: width 5 starts at centreX - 3. ForEachRotated uses the same (w + 1) / 2
    // as its middle, so at angle 0 both geometries place a picture alike when radius is
    // BlitRadius's.
    if (centred) {
        *left = int32_t(int64_t(params.centreX) - (int64_t(params.width) + 1) / 2);
        *top = int32_t(int64_t(params.centreY) - (int64_t(params.height) + 1) / 2);
    } else {
        *left = int32_t(int64_t(params.centreX) - params.radius);
        *top = int32_t(int64_t(params.centreY) - params.radius);
    }
}

// The right angles need their own cases because the conversion below truncates: with the shortened
// pi, the sine of 90 degrees falls just under 1 and would give 1023 instead of 1024. Comparison is
// exact, so 360 or -90 takes the general branch.
void RotationFactors(double angle, int64_t scale, int64_t* c, int64_t* s)
{
    if (angle == 0.0) {
        *c = scale, *s = 0;
    } else if (angle == 90.0) {
        *c = 0, *s = scale;
    } else if (angle == 180.0) {
        *c = -scale, *s = 0;
    } else if (angle == 270.0) {
        *c = 0, *s = -scale;
    } else {
        const double theta = angle * kDegToRad;
        *c = static_cast<int64_t>(std::cos(theta) * double(scale));
        *s = static_cast<int64_t>(std::sin(theta) * double(scale));
    }
}

uint32_t SampleBilinear(uint32_t p, uint32_t p1, uint32_t q, uint32_t q1, uint32_t fx, uint32_t fy)
{
    // The weights always sum to 256, so four equal pixels come back unchanged. fx = fy = 128 gives
    // 64 for each; fx = fy = 255 gives w11 = 254, w10 = w01 = 1 and w00 = 0, the lowest it can
    // get.
    const uint32_t w11 = (fx * fy) >> 8;
    const uint32_t w10 = fx - w11;
    const uint32_t w01 = fy - w11;
    const uint32_t w00 = 256 - w10 - w01 - w11;
    // Two channels at a time: each 16-bit lane sums to at most 255 x 256.
    const uint32_t rb =
        (((p & 0xFF00FF) * w00 + (p1 & 0xFF00FF) * w10 + (q & 0xFF00FF) * w01 + (q1 & 0xFF00FF) * w11) >> 8) &
        0xFF00FF;
    // Alpha and green were shifted down by 8 before weighting, so their results already sit in the
    // upper byte of each lane and need only the mask, not another shift.
    const uint32_t ag = ((((p >> 8) & 0xFF00FF) * w00 + ((p1 >> 8) & 0xFF00FF) * w10 +
                          ((q >> 8) & 0xFF00FF) * w01 + ((q1 >> 8) & 0xFF00FF) * w11)) &
                        0xFF00FF00;
    return rb | ag;
}

uint32_t SampleClamped(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, int64_t x16,
                       int64_t y16)
{
    // The shift rounds down, so a position just left of 0 becomes -1 and is caught below instead
    // of passing as column 0.
    int64_t ix = x16 >> 16, iy = y16 >> 16;
    bool clamped = false;
    if (ix < 0)
        ix = 0, clamped = true;
    else if (ix >= width)
        ix = width - 1, clamped = true;
    if (iy < 0)
        iy = 0, clamped = true;
    else if (iy >= height)
        iy = height - 1, clamped = true;
    // Needs a width and height of at least 1; with 0 the clamping itself would yield index -1.
    const uint32_t p = PixelAt(pixels, pitch, ix, iy);
    return clamped ? (p & 0xFFFFFF) : p;
}

// The rectangle must lie inside the strip: the nearest path reads it unchecked, and
// ResampleNearest tests the bounds before calling.
std::vector<uint32_t> ResampleRect32(const uint8_t* strip, int32_t stripWidth, int32_t stripHeight, int32_t x,
                                     int32_t y, int32_t w, int32_t h, int32_t newWidth, int32_t newHeight,
                                     bool bilinear)
{
    std::vector<uint32_t> out;
    if (newWidth <= 0 || newHeight <= 0 || w <= 0 || h <= 0)
        return out;
    out.resize(size_t(newWidth) * size_t(newHeight));
    const int64_t pitch = int64_t(stripWidth) * 4;
    uint32_t* o = out.data();
    if (!bilinear) {
        // The first and last target pixels map to the first and last source pixels; a size of 1 on
        // either side gives step 0, which also avoids dividing by zero.
        const int64_t stepX = (w >= 2 && newWidth >= 2) ? (int64_t(w) * 1024 - 1024) / (newWidth - 1) : 0;
        const int64_t stepY = (h >= 2 && newHeight >= 2) ? (int64_t(h) * 1024 - 1024) / (newHeight - 1) : 0;
        for (int64_t j = 0; j < newHeight; ++j) {
            // For h = 3 and newHeight = 4 the step is 2048 / 3 = 682, and the rows read are 0, 1,
            // 1, 2.
            const int64_t row = std::min<int64_t>((512 + j * stepY) >> 10, h - 1);
            const uint8_t* s = strip + (y + row) * pitch + int64_t(x) * 4;
            int64_t pos = 512;
            for (int64_t i = 0; i < newWidth; ++i, pos += stepX)
                *o++ = lmblit::Load32(s + std::min<int64_t>(pos >> 10, w - 1) * 4);
        }
        return out;
    }
    // Truncation can leave the last position just short of the last pixel: w = 3 and newWidth = 4
    // give step 43690, so i = 3 lands on 131070, which is column 1 with fraction 255.
    const int64_t stepX = (w >= 2 && newWidth >= 2) ? (int64_t(w) * 65536 - 65536) / (newWidth - 1) : 0;
    const int64_t stepY = (h >= 2 && newHeight >= 2) ? (int64_t(h) * 65536 - 65536) / (newHeight - 1) : 0;
    for (int64_t j = 0; j < newHeight; ++j) {
        const int64_t posY = j * stepY;
        const int64_t row = posY >> 16;
        // Adding whole pixels leaves the 16 fraction bits alone, so the weights depend only on the
        // position within the rectangle.
        const int64_t absY = int64_t(y) * 65536 + posY;
        for (int64_t i = 0; i < newWidth; ++i) {
            const int64_t posX = i * stepX;
            const int64_t col = posX >> 16;
            const int64_t absX = int64_t(x) * 65536 + posX;
            // The edge test is relative to the rectangle, while SampleClamped clamps to the whole
            // strip. Taking edge pixels singly keeps ix + 1 and iy + 1 inside the rectangle below,
            // so strip pixels beyond it are never mixed in.
            if (col == 0 || col == w - 1 || row == 0 || row == h - 1) {
                *o++ = SampleClamped(strip, int32_t(pitch), stripWidth, stripHeight, absX, absY);
                continue;
            }
            // The fractions passed on are the upper 8 of the 16 fraction bits, the 0..255 range
            // SampleBilinear expects.
            const int64_t ix = absX >> 16, iy = absY >> 16;
            *o++ = SampleBilinear(PixelAt(strip, pitch, ix, iy), PixelAt(strip, pitch, ix + 1, iy),
                                  PixelAt(strip, pitch, ix, iy + 1), PixelAt(strip, pitch, ix + 1, iy + 1),
                                  uint32_t((absX >> 8) & 255), uint32_t((absY >> 8) & 255));
        }
    }
    return out;
}

std::vector<uint8_t> ResampleIndexed(const uint8_t* strip, int32_t stripWidth, int32_t bytesPerPixel,
                                     int32_t x, int32_t y, int32_t w, int32_t h, int32_t newWidth,
                                     int32_t newHeight)
{
    std::vector<uint8_t> out;
    if (newWidth <= 0 || newHeight <= 0 || w <= 0 || h <= 0)
        return out;
    out.resize(size_t(newWidth) * size_t(newHeight) * size_t(bytesPerPixel));
    const int64_t pitch = int64_t(stripWidth) * bytesPerPixel;
    // Not the step of ResampleRect32: reducing width 4 to 2 gives step 2048 and reads columns 0
    // and 2, whereas the 32-bit version reads 0 and 3.
    const int64_t stepX = (int64_t(w) << 10) / newWidth;
    const int64_t stepY = (int64_t(h) << 10) / newHeight;
    uint8_t* o = out.data();
    for (int64_t j = 0; j < newHeight; ++j) {
        const int64_t row = std::min<int64_t>((j * stepY) >> 10, h - 1);
        const uint8_t* s = strip + (y + row) * pitch + int64_t(x) * bytesPerPixel;
        for (int64_t i = 0; i < newWidth; ++i) {
            const uint8_t* p = s + std::min<int64_t>((i * stepX) >> 10, w - 1) * bytesPerPixel;
            // Index and alpha are copied together from one source pixel. Indices cannot be
            // averaged, hence nearest sampling only.
            for (int32_t b = 0; b < bytesPerPixel; ++b)
                *o++ = p[b];
        }
    }
    return out;
}

std::vector<uint32_t> ResampleNearest(const uint32_t* pixels, int32_t rowWidth, int32_t rows, int32_t x,
                                      int32_t y, int32_t w, int32_t h, int32_t newWidth, int32_t newHeight)
{
    std::vector<uint32_t> out;
    if (!pixels || newWidth <= 0 || newHeight <= 0 || rowWidth <= 0 || rows <= 0)
        return out;
    // Comes before the bounds check, so x and y play no part and a rectangle reaching outside the
    // buffer still gives a full-size result.
    if (newWidth == w && newHeight == h) {
        // The buffer's first pixels as they stand; what the buffer does not hold stays 0.
        out.assign(size_t(newWidth) * size_t(newHeight), 0);
        // The copy is one run, not row by row: a 10 x 10 buffer asked for 20 x 10 fills the first
        // 100 of 200 pixels.
        const size_t held = std::min(out.size(), size_t(rowWidth) * size_t(rows));
        std::memcpy(out.data(), pixels, held * 4);
        return out;
    }
    // The sums are 64-bit so that a large x + w cannot wrap round and pass. A rectangle that does
    // not fit gives an empty result.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > rowWidth || int64_t(y) + h > rows)
        return out;
    return ResampleRect32(reinterpret_cast<const uint8_t*>(pixels), rowWidth, rows, x, y, w, h, newWidth,
                          newHeight, false);
}
