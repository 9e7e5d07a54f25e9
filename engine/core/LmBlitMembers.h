#pragma once
// The blitter family behind BlitImage: the geometry they share, the pixel rules, and the
// members. BlitImage picks one member by source kind, angle and render flags; these are
// declared here for BlitImage and for tests that drive a member directly.
//
// Index: the job record - geometry - samplers - row kernels - members (32-bit sources, then
// paletted sources).

#include <cmath>
#include <cstdint>

#include "engine/core/LmBlit.h"
#include "host/Win32Types.h"

// One blit as a member sees it: the target, the source rectangle after clamping and
// resampling, where its top-left lands, the clip rectangle and the strength.
struct LmBlitJob {
    uint32_t* target;
    int32_t targetWidth;
    int32_t targetHeight;
    const uint8_t* source;  // the strip (or the resampled buffer)
    int32_t sourcePitch;    // bytes per source row
    int32_t bytesPerPixel;  // 4, or 1 / 2 for index / index+alpha
    int32_t x;              // source rectangle
    int32_t y;
    int32_t w;
    int32_t h;
    const uint32_t* colours;  // paletted: 256 palette colours as 0xFFRRGGBB
    uint32_t transparent;     // paletted: the transparent index, 256 none
    int32_t left;             // top-left of the drawing on the target
    int32_t top;
    host::RECT clip;  // [left, right) x [top, bottom), inside the target
    double angle;
    double alpha;        // the global alpha A
    uint32_t colourKey;  // K
};

// ---- geometry ----------------------------------------------------------------------------
// trunc(sqrt((w / 2)^2 + (h / 2)^2)), 0 when w or h is not positive.
int32_t BlitRadius(int32_t w, int32_t h);
// The clip rectangle: the target, or with kLmBlitClip the params' clip shifted by
// (posX - centreX, posY - centreY) and cut to the target; {0, 0, 0, 0} when empty.
host::RECT ClipToRect(const LmBlitParams& params, int32_t targetWidth, int32_t targetHeight);
// Top-left of the drawing: centred ((width + 1) div 2) for angle exactly 0, and for angles that
// truncate to 0 when the picture has no per-pixel alpha; otherwise centre - radius.
void GetBlitRect(const LmBlitParams& params, bool hasAlpha, int32_t* left, int32_t* top);
// 10-bit (scale 1024) or 16.16 (scale 65536) cosine and sine, exact at 0, 90, 180 and 270.
void RotationFactors(double angle, int64_t scale, int64_t* c, int64_t* s);

// ---- samplers ----------------------------------------------------------------------------
// Bilinear mix of p (at ix, iy), p1 (right), q (below), q1 (below right) with fractions fx, fy
// (0..255): w11 = fx fy >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - the others.
uint32_t SampleBilinear(uint32_t p, uint32_t p1, uint32_t q, uint32_t q1, uint32_t fx, uint32_t fy);
// The 32-bit pixel at 16.16 position (x16, y16) of a width x height buffer, the coordinates
// clamped into it; a pixel that needed clamping comes back with alpha 0.
uint32_t SampleClamped(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, int64_t x16,
                       int64_t y16);
// Nearest (or, with bilinear, 16.16 bilinear) resampling of a 32-bit rectangle of a strip of
// stripWidth x stripHeight pixels into newWidth x newHeight pixels.
std::vector<uint32_t> ResampleRect32(const uint8_t* strip, int32_t stripWidth, int32_t stripHeight, int32_t x,
                                     int32_t y, int32_t w, int32_t h, int32_t newWidth, int32_t newHeight,
                                     bool bilinear);
// Nearest resampling of an index (1 byte) or index+alpha (2 bytes) rectangle: step (w << 10)
// div newWidth, position i x step from 0.
std::vector<uint8_t> ResampleIndexed(const uint8_t* strip, int32_t stripWidth, int32_t bytesPerPixel,
                                     int32_t x, int32_t y, int32_t w, int32_t h, int32_t newWidth,
                                     int32_t newHeight);

// ---- row kernels ---------------------------------------------------------------------------
// The model's rule at full strength without colour key over n pixels (BlitAlpha32's common
// case): the plain loop, and the one BlitAlpha32 uses (AVX2 where the processor has it and
// host::HideCpuFeatures does not hide it, else SSE2), which gives the same bytes.
// ChooseRowOver answers that kernel, for a blit to pick once.
void BlendRowOverPlain(uint32_t* target, const uint8_t* source, int64_t n);
void BlendRowOver(uint32_t* target, const uint8_t* source, int64_t n);
using RowOverKernel = void (*)(uint32_t* target, const uint8_t* source, int64_t n);
RowOverKernel ChooseRowOver();
// out[i] = the pixel at index columns[i] of a 32-bit source row (little-endian words): the plain
// loop, and the one the scaled blit uses (AVX2 gathers where the processor has them).
void GatherRowPlain(uint32_t* out, const uint8_t* row, const uint32_t* columns, int64_t n);
void GatherRow(uint32_t* out, const uint8_t* row, const uint32_t* columns, int64_t n);

// ---- members: 32-bit sources -------------------------------------------------------------
void BlitAlpha32(const LmBlitJob& job);
// BlitAlpha32 of the job's source rectangle resampled (nearest) to newWidth x newHeight, without
// a resampling buffer: one column table per blit, each source row gathered once and blended
// into the target rows it lands on. Same bytes as ResampleRect32 followed by BlitAlpha32. Takes
// the common case only (full strength, no colour key); false leaves the job to the caller.
bool BlitAlpha32Nearest(const LmBlitJob& job, int32_t newWidth, int32_t newHeight);
void BlitAlphaOntoOpaque32(const LmBlitJob& job);
void BlitRotatedAlpha32(const LmBlitJob& job);
void BlitSmoothRotated32(const LmBlitJob& job);
void BlitKeyed32(const LmBlitJob& job);
void BlitCopy32(const LmBlitJob& job);
void BlitRotated32(const LmBlitJob& job);
// job.left / job.top: centre - radius (rotated geometry even at angle 0).
void BlitInvert32(const LmBlitJob& job);

// ---- members: paletted sources -----------------------------------------------------------
void BlitAlpha8(const LmBlitJob& job);
void BlitAlphaOntoOpaque8(const LmBlitJob& job);
void BlitRotatedAlpha8(const LmBlitJob& job);
void BlitSmoothRotatedAlpha8(const LmBlitJob& job);
void Blit8(const LmBlitJob& job);
void BlitRotated8(const LmBlitJob& job);
void BlitSmoothRotated8(const LmBlitJob& job);
void BlitInvert8(const LmBlitJob& job);
