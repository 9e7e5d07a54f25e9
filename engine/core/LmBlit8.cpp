// The members for paletted sources: index+alpha pairs (unrotated, onto opaque, rotated,
// smooth), index-only pictures (plain, rotated, smooth) and inverting. Colours come from the
// job's 256-entry colour table built from the palette.

#include "engine/core/LmBlitMembers.h"
#include "engine/core/LmBlitPixel.h"

using namespace lmblit;

namespace {

struct Strength {
    bool full;
    uint32_t ga;
    uint32_t Weight(uint32_t sa) const { return full ? sa : (sa * ga) >> 8; }
};

struct UnrotatedLoop {
    template <class Put>
    void operator()(const LmBlitJob& job, Put put) const
    {
        ForEachUnrotated(job, put);
    }
};
struct RotatedLoop {
    template <class Put>
    void operator()(const LmBlitJob& job, Put put) const
    {
        ForEachRotated(job, put);
    }
};

// Index+alpha pixels: skip the transparent index, and alpha 0 (no key) or alpha below the
// threshold (matte: alpha equal to the threshold is drawn, unlike 32-bit pictures).
template <class Loop>
void AlphaModel8(const LmBlitJob& job, Strength st, Loop loop)
{
    const uint32_t* colours = job.colours;
    const uint32_t transparent = job.transparent;
    if (job.colourKey == kNoKey) {
        loop(job, [=](uint32_t& d, const uint8_t* s) {
            const uint32_t sa = s[1];
            if (s[0] != transparent && sa != 0)
                PutOver(d, colours[s[0]], st.Weight(sa));
        });
        return;
    }
    const uint32_t matte = MatteOf(job.colourKey), t = ThresholdOf(job.colourKey);
    loop(job, [=](uint32_t& d, const uint8_t* s) {
        const uint32_t sa = s[1];
        if (s[0] != transparent && sa >= t)
            d = Blend(colours[s[0]], matte, st.Weight(sa)) | 0xFF000000u;
    });
}

// Index-only pixels: skip the transparent index; A >= 1 palette colour, 0 < A < 1 blend with
// ga over the target or the matte colour; alpha 255; A <= 0 nothing.
template <class Loop>
void IndexModel8(const LmBlitJob& job, Loop loop)
{
    const double a = job.alpha;
    if (a <= 0.0)
        return;
    const uint32_t* colours = job.colours;
    const uint32_t transparent = job.transparent;
    if (a >= 1.0) {
        loop(job, [=](uint32_t& d, const uint8_t* s) {
            if (s[0] != transparent)
                d = colours[s[0]];
        });
        return;
    }
    const uint32_t ga = GlobalAlphaByte(a);
    if (job.colourKey == kNoKey) {
        loop(job, [=](uint32_t& d, const uint8_t* s) {
            if (s[0] != transparent)
                d = Blend(colours[s[0]], d, ga) | 0xFF000000u;
        });
        return;
    }
    const uint32_t matte = MatteOf(job.colourKey);
    loop(job, [=](uint32_t& d, const uint8_t* s) {
        if (s[0] != transparent)
            d = Blend(colours[s[0]], matte, ga) | 0xFF000000u;
    });
}

// Smooth rotation of a paletted picture; the rectangle's x is not applied (columns start at
// 0), as the pictures drawn this way expect. sampleOf(pixel bytes) gives the 32-bit sample.
template <class SampleOf>
void Smooth8(const LmBlitJob& job, SampleOf sampleOf)
{
    const uint32_t ga = WrappedAlphaByte(job.alpha);
    const int64_t pitch = job.sourcePitch, bpp = job.bytesPerPixel;
    const uint8_t* base = job.source + int64_t(job.y) * pitch;
    ForEachSmooth(job, [=](uint32_t& d, int64_t ix, int64_t iy, uint32_t fx, uint32_t fy, bool border) {
        const uint8_t* p = base + iy * pitch + ix * bpp;
        const uint32_t sample = border ? sampleOf(p)
                                       : SampleBilinear(sampleOf(p), sampleOf(p + bpp), sampleOf(p + pitch),
                                                        sampleOf(p + pitch + bpp), fx, fy);
        BlendCoverage(d, sample, ((sample >> 24) * ga) >> 8);
    });
}

}  // namespace

void BlitAlpha8(const LmBlitJob& job)
{
    const double a = job.alpha;
    if (a == 0.0 && job.colourKey == kNoKey)
        return;
    const bool full = a <= 0.0 || a >= 1.0;
    AlphaModel8(job, Strength{full, full ? 255u : GlobalAlphaByte(a)}, UnrotatedLoop{});
}

void BlitAlphaOntoOpaque8(const LmBlitJob& job)
{
    const double a = job.alpha;
    if (a == 0.0 && job.colourKey == kNoKey)
        return;
    const bool full = a <= 0.0 || a >= 1.0;
    const Strength st{full, full ? 255u : GlobalAlphaByte(a)};
    const uint32_t* colours = job.colours;
    const uint32_t transparent = job.transparent;
    if (job.colourKey == kNoKey) {
        ForEachUnrotated(job, [=](uint32_t& d, const uint8_t* s) {
            const uint32_t sa = s[1];
            if (s[0] != transparent && sa != 0 && (d >> 24) == 255)
                d = Blend(colours[s[0]], d, st.Weight(sa)) | 0xFF000000u;
        });
        return;
    }
    const uint32_t matte = MatteOf(job.colourKey), t = ThresholdOf(job.colourKey);
    ForEachUnrotated(job, [=](uint32_t& d, const uint8_t* s) {
        const uint32_t sa = s[1];
        if (s[0] != transparent && sa >= t && (d >> 24) == 255)
            d = Blend(colours[s[0]], matte, st.Weight(sa)) | 0xFF000000u;
    });
}

void BlitRotatedAlpha8(const LmBlitJob& job)
{
    const double a = job.alpha;
    const bool full = a < 0.0 || a >= 1.0;
    AlphaModel8(job, Strength{full, full ? 255u : GlobalAlphaByte(a)}, RotatedLoop{});
}

void BlitSmoothRotatedAlpha8(const LmBlitJob& job)
{
    const uint32_t* colours = job.colours;
    Smooth8(job,
            [colours](const uint8_t* p) { return (colours[p[0]] & 0xFFFFFFu) | (uint32_t(p[1]) << 24); });
}

void Blit8(const LmBlitJob& job)
{
    IndexModel8(job, UnrotatedLoop{});
}

void BlitRotated8(const LmBlitJob& job)
{
    IndexModel8(job, RotatedLoop{});
}

void BlitSmoothRotated8(const LmBlitJob& job)
{
    const uint32_t* colours = job.colours;
    Smooth8(job, [colours](const uint8_t* p) { return colours[p[0]]; });
}

void BlitInvert8(const LmBlitJob& job)
{
    // Index-only pictures have no alpha byte: only the transparent index is skipped.
    const uint32_t transparent = job.transparent;
    const bool withAlpha = job.bytesPerPixel == 2;
    ForEachRotated(job, [=](uint32_t& d, const uint8_t* s) {
        if (s[0] != transparent && (!withAlpha || s[1] != 0))
            d = (~d & 0xFFFFFFu) | 0xFF000000u;
    });
}
