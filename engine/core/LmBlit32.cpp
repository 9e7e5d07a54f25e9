// The members for 32-bit sources: per-pixel alpha (unrotated, onto opaque, rotated), smooth
// rotation, pictures without alpha (keyed, plain copy, rotated) and inverting.

#include <vector>

#include "engine/core/LmBlitMembers.h"
#include "engine/core/LmBlitPixel.h"

using namespace lmblit;

namespace {

// Weight of a source alpha under the global alpha: sa at full strength, else (sa x ga) >> 8.
struct Strength {
    // True for full strength. Weight then ignores ga, so an alpha of 255 stays 255; scaling it by
    // a ga of 255 would give (255 x 255) >> 8 = 254.
    bool full;
    uint32_t ga;
    uint32_t Weight(uint32_t sa) const { return full ? sa : (sa * ga) >> 8; }
};

// The model's pixel rules shared by BlitAlpha32 and BlitRotatedAlpha32.
template <class Loop>
void AlphaModel(const LmBlitJob& job, Strength st, Loop loop)
{
    // Without a key the target pixel takes part in the mix through PutOver; with a key the matte
    // colour replaces it and the result is opaque.
    if (job.colourKey == kNoKey) {
        loop(job, [st](uint32_t& d, const uint8_t* s) {
            const uint32_t p = Load32(s);
            const uint32_t sa = p >> 24;
            // The test is needed even though the weight would be 0: Blend at weight 0 still
            // computes (d x 255) >> 8, so a channel of 255 would drop to 254 wherever the picture
            // is transparent.
            if (sa != 0)
                PutOver(d, p, st.Weight(sa));
        });
        return;
    }
    const uint32_t matte = MatteOf(job.colourKey), t = ThresholdOf(job.colourKey);
    loop(job, [st, matte, t](uint32_t& d, const uint8_t* s) {
        const uint32_t p = Load32(s);
        const uint32_t sa = p >> 24;
        // Strictly above the threshold: with a threshold of 128, alpha 128 is skipped and 129 is
        // drawn. The old value of d is never read.
        if (sa > t)
            d = Blend(p, matte, st.Weight(sa)) | 0xFF000000u;
    });
}

// Pictures without alpha: skip alpha 0 (no key) or alpha up to the threshold (matte); A >= 1
// copies whole pixels (the matte colour not used), 0 < A < 1 blends with ga over the target or
// over the matte colour, alpha 255; A <= 0 draws nothing.
template <class Loop>
void KeyedModel(const LmBlitJob& job, Loop loop)
{
    const double a = job.alpha;
    if (a <= 0.0)
        return;
    if (a >= 1.0) {
        // Without a key the threshold 0 skips exactly the alpha-0 pixels.
        const uint32_t t = job.colourKey == kNoKey ? 0 : ThresholdOf(job.colourKey);
        loop(job, [t](uint32_t& d, const uint8_t* s) {
            const uint32_t p = Load32(s);
            if ((p >> 24) > t)
                d = p;
        });
        return;
    }
    // Only 0 < A < 1 gets here, the range in which GlobalAlphaByte does not wrap. A = 0.5 gives
    // 127.
    const uint32_t ga = GlobalAlphaByte(a);
    if (job.colourKey == kNoKey) {
        loop(job, [ga](uint32_t& d, const uint8_t* s) {
            const uint32_t p = Load32(s);
            // The source alpha only decides whether a pixel is drawn; the strength is ga alone, so
            // alpha 1 and alpha 255 blend equally.
            if (p >> 24)
                d = Blend(p, d, ga) | 0xFF000000u;
        });
        return;
    }
    const uint32_t matte = MatteOf(job.colourKey), t = ThresholdOf(job.colourKey);
    loop(job, [ga, matte, t](uint32_t& d, const uint8_t* s) {
        const uint32_t p = Load32(s);
        if ((p >> 24) > t)
            d = Blend(p, matte, ga) | 0xFF000000u;
    });
}

// A struct with a templated call operator can be passed as an argument, which a bare function
// template cannot. The models hand it lambdas of different types.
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

}  // namespace

void BlitAlpha32(const LmBlitJob& job)
{
    const double a = job.alpha;
    // A = 0 draws nothing only without a key. With a key it goes on and counts as full strength
    // below, as negative A does.
    if (a == 0.0 && job.colourKey == kNoKey)
        return;
    const bool full = a <= 0.0 || a >= 1.0;
    if (full && job.colourKey == kNoKey) {
        // The kernel is chosen once per blit rather than per row.
        const RowOverKernel kernel = ChooseRowOver();
        ForEachUnrotatedRow(job, [kernel](uint32_t* d, const uint8_t* s, int64_t n) { kernel(d, s, n); });
        return;
    }
    // The 255 is never read, since Weight ignores ga when full is set.
    AlphaModel(job, Strength{full, full ? 255u : GlobalAlphaByte(a)}, UnrotatedLoop{});
}

bool BlitAlpha32Nearest(const LmBlitJob& job, int32_t newWidth, int32_t newHeight)
{
    const double a = job.alpha;
    // This test comes before the one for A = 0, because a keyed job with A = 0 does draw and must
    // go back to the caller. True means the job is done, even if nothing was drawn.
    if (job.colourKey != kNoKey)
        return false;
    if (a == 0.0)
        return true;
    if (!(a <= 0.0 || a >= 1.0))
        return false;
    // With x and y at 0 and the new size, ClipUnrotated returns span.x and span.y as offsets
    // inside the scaled picture, not positions in the source.
    LmBlitJob drawn = job;
    drawn.x = drawn.y = 0;
    drawn.w = newWidth, drawn.h = newHeight;
    const UnrotatedSpan span = ClipUnrotated(drawn);
    // Must precede the buffer sizing: a fully clipped drawing can leave a negative span.w, which
    // would turn into a huge size_t.
    if (span.Empty() || newWidth <= 0 || newHeight <= 0 || job.w <= 0 || job.h <= 0)
        return true;
    // The resampler's steps (10-bit, centres of the first and last pixels kept).
    const int64_t w = job.w, h = job.h;
    // Must stay equal to the nearest steps in ResampleRect32, or the two paths stop giving the
    // same bytes. For w = 4 and newWidth = 7 the step is 3072 / 6 = 512, and column 6 reads (512 +
    // 3072) >> 10 = 3, the last pixel.
    const int64_t stepX = (w >= 2 && newWidth >= 2) ? (w * 1024 - 1024) / (newWidth - 1) : 0;
    const int64_t stepY = (h >= 2 && newHeight >= 2) ? (h * 1024 - 1024) / (newHeight - 1) : 0;
    // Kept per thread: a frame of cards blits this many times, and the buffers only grow.
    thread_local std::vector<uint32_t> columnBuffer, gatheredBuffer;
    columnBuffer.resize(size_t(span.w));
    gatheredBuffer.resize(size_t(span.w));
    uint32_t* const columns = columnBuffer.data();  // pixel index of each column in a source row
    uint32_t* const gathered = gatheredBuffer.data();
    const int64_t n = span.w;
    // job.x is added here because GatherRow gets the start of the whole source row, not of the
    // rectangle.
    for (int64_t i = 0; i < n; ++i)
        columns[i] = uint32_t(job.x + std::min<int64_t>((512 + (span.x + i) * stepX) >> 10, w - 1));
    const RowOverKernel kernel = ChooseRowOver();
    // No source row is -1, so the first pass always gathers.
    int64_t gatheredRow = -1;
    for (int64_t j = 0; j < span.h; ++j) {
        const int64_t row = std::min<int64_t>((512 + (span.y + j) * stepY) >> 10, h - 1);
        // Source rows never decrease as j grows, so remembering the last one is enough to gather
        // each just once when enlarging.
        if (row != gatheredRow) {
            GatherRow(gathered, job.source + (job.y + row) * int64_t(job.sourcePitch), columns, n);
            gatheredRow = row;
        }
        kernel(job.target + (span.y0 + j) * job.targetWidth + span.x0,
               reinterpret_cast<const uint8_t*>(gathered), n);
    }
    return true;
}

void BlitAlphaOntoOpaque32(const LmBlitJob& job)
{
    const double a = job.alpha;
    if (a == 0.0 && job.colourKey == kNoKey)
        return;
    const bool full = a <= 0.0 || a >= 1.0;
    const Strength st{full, full ? 255u : GlobalAlphaByte(a)};
    if (job.colourKey == kNoKey) {
        ForEachUnrotated(job, [st](uint32_t& d, const uint8_t* s) {
            const uint32_t p = Load32(s);
            const uint32_t sa = p >> 24;
            // Target pixels that are not fully opaque stay untouched, so the drawing is confined
            // to what is already solid.
            if (sa != 0 && (d >> 24) == 255)
                d = Blend(p, d, st.Weight(sa)) | 0xFF000000u;
        });
        return;
    }
    const uint32_t matte = MatteOf(job.colourKey), t = ThresholdOf(job.colourKey);
    ForEachUnrotated(job, [st, matte, t](uint32_t& d, const uint8_t* s) {
        const uint32_t p = Load32(s);
        const uint32_t sa = p >> 24;
        if (sa > t && (d >> 24) == 255)
            d = Blend(p, matte, st.Weight(sa)) | 0xFF000000u;
    });
}

void BlitRotatedAlpha32(const LmBlitJob& job)
{
    const double a = job.alpha;
    // Unlike in BlitAlpha32, A = 0 is not full strength here: ga is 0 and so is every weight.
    const bool full = a < 0.0 || a >= 1.0;
    AlphaModel(job, Strength{full, full ? 255u : GlobalAlphaByte(a)}, RotatedLoop{});
}

void BlitSmoothRotated32(const LmBlitJob& job)
{
    const uint32_t ga = WrappedAlphaByte(job.alpha);
    const int64_t pitch = job.sourcePitch;
    // ForEachSmooth reports ix and iy relative to the rectangle, so the base is its top-left
    // pixel.
    const uint8_t* base = job.source + int64_t(job.y) * pitch + int64_t(job.x) * 4;
    ForEachSmooth(job, [=](uint32_t& d, int64_t ix, int64_t iy, uint32_t fx, uint32_t fy, bool border) {
        const uint8_t* p = base + iy * pitch + ix * 4;
        // Border pixels include the last column and row, where p + 4 or p + pitch would read
        // outside the rectangle; they use the single pixel.
        const uint32_t sample = border ? Load32(p)
                                       : SampleBilinear(Load32(p), Load32(p + 4), Load32(p + pitch),
                                                        Load32(p + pitch + 4), fx, fy);
        // There is no full-strength shortcut here: sample alpha 255 with ga 255 gives a weight of
        // 254.
        BlendCoverage(d, sample, ((sample >> 24) * ga) >> 8);
    });
}

void BlitKeyed32(const LmBlitJob& job)
{
    KeyedModel(job, UnrotatedLoop{});
}

void BlitCopy32(const LmBlitJob& job)
{
    // Copies alpha-0 pixels too, and looks at neither the global alpha nor the key.
    ForEachUnrotated(job, [](uint32_t& d, const uint8_t* s) { d = Load32(s); });
}

void BlitRotated32(const LmBlitJob& job)
{
    KeyedModel(job, RotatedLoop{});
}

void BlitInvert32(const LmBlitJob& job)
{
    // Any other A, even a negative one, inverts completely; there is no partial strength.
    if (job.alpha == 0.0)
        return;
    ForEachRotated(job, [](uint32_t& d, const uint8_t* s) {
        // The source only acts as a mask through its alpha byte. A target of 0x80FF0010 becomes
        // 0xFF00FFEF.
        if (s[3] != 0)
            d = (~d & 0xFFFFFFu) | 0xFF000000u;
    });
}
