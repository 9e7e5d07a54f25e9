#pragma once
// The software blitters: BlitImage draws one rectangle of one frame of an LmImage onto a 32-bit
// B, G, R, A buffer, scaled to the drawn size, rotated about the picture's centre, with a global
// alpha, the picture's transparency or per-pixel alpha, an optional matte colour, clipping, and
// two special modes (draw only onto opaque target pixels; invert the target). ResampleNearest is
// also used on its own by the canvas to resize its buffer.
//
// All per-pixel arithmetic is integer: 10-bit fixed point for nearest scaling and rotation,
// 16.16 for bilinear, 8-bit weights for blending. Blends divide by 256 (>> 8) although the
// weights add up to 255: a fully weighted source comes out as (s * 255) >> 8; callers and
// pictures rely on these exact bytes.

#include <cstdint>
#include <vector>

#include "engine/core/LmImage.h"

// Render flags the blitters read (the object's flags).
constexpr uint32_t kLmBlitClip = 0x2;              // clip to the params' clip rectangle
constexpr uint32_t kLmBlitOntoOpaque = 0x8;        // alpha pictures, unrotated: only onto alpha 255
constexpr uint32_t kLmBlitSmoothRotate = 0x20;     // rotated drawing with bilinear sampling
constexpr uint32_t kLmBlitInvert = 0x800;          // transparent pictures: invert the target
constexpr uint32_t kLmBlitBilinearScale = 0x4000;  // 32-bit pictures: bilinear resampling

// Resampled sizes above this many pixels are not drawn (a damaged render state must not make a
// blit allocate without bound).
constexpr int64_t kLmBlitMaxResamplePixels = int64_t(1) << 26;

struct LmBlitTarget {
    uint32_t* pixels;  // rows of width pixels, 0xAARRGGBB words (bytes B, G, R, A), no padding
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;  // not read: the target is always 4 bytes per pixel
    uint32_t colourKey;     // not read
};

struct LmBlitParams {
    double angle;     // degrees
    int32_t centreX;  // where the picture's centre lands on the target
    int32_t centreY;
    int32_t posX;  // the object's own position; only places the clip rectangle
    int32_t posY;
    int32_t width;  // drawn size; the source rectangle is resampled when it differs
    int32_t height;
    int32_t radius;    // half the drawn diagonal; recomputed and stored back when 0 or less
    uint32_t flags;    // render flags above
    int32_t clipLeft;  // with kLmBlitClip
    int32_t clipTop;
    int32_t clipRight;
    int32_t clipBottom;
};

// Draws the source rectangle (x, y, w, h) - in strip coordinates, so y includes the frame
// (originY + frame x height) - with global alpha alpha (0 to 1) and colour key colourKey
// (0xFF00FF none; otherwise a matte colour 0x00BBGGRR with an alpha threshold in the top byte).
// The rectangle is cut to the picture and to the rows its pixel block holds; nothing is drawn
// for an empty rectangle, a drawn size of 0 or less, or a paletted picture without palette (the
// last writes "256color pic without rgbquad!" to the engine error log).
void BlitImage(const LmBlitTarget& target, LmBlitParams& params, const LmImage& image, int32_t x, int32_t y,
               int32_t w, int32_t h, double alpha, uint32_t colourKey);

// A new newWidth x newHeight buffer holding the rectangle (x, y, w, h) of a 32-bit buffer of
// rows x rowWidth pixels, resampled nearest: step ((w x 1024 - 1024) div (newWidth - 1)), or 0
// for w or newWidth below 2; position 512 + i x step; column min(position >> 10, w - 1); rows
// alike. Empty when a new size is 0 or less, or the rectangle leaves the buffer. When the new
// size equals (w, h) the first newWidth x newHeight pixels of the buffer are copied as they
// stand (position and row width not applied), as the canvas expects when it resizes.
std::vector<uint32_t> ResampleNearest(const uint32_t* pixels, int32_t rowWidth, int32_t rows, int32_t x,
                                      int32_t y, int32_t w, int32_t h, int32_t newWidth, int32_t newHeight);
