// BlitImage: clamps the source rectangle, resamples it to the drawn size when that differs,
// and hands it to the member that fits the source kind, the angle and the render flags.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/LmBlit.h"
#include "engine/core/LmBlitMembers.h"
#include "engine/core/LmLog.h"

namespace {

// Picks the member for 32-bit pictures: inversion first, which disregards angle and render alpha,
// then per-pixel alpha, then the rest. The onto-opaque flag counts only for unrotated alpha
// pictures.
void Dispatch32(LmBlitJob& job, const LmBlitParams& params, uint32_t imageFlags)
{
    if ((params.flags & kLmBlitInvert) && (imageFlags & LM_IMG_TRANSPARENT)) {
        // Inversion is placed by the radius instead of the drawn size: centre 100 and radius 20
        // start at 80. The subtraction is done in 64 bits so that extreme values do not overflow
        // it.
        job.left = int32_t(int64_t(params.centreX) - params.radius);
        job.top = int32_t(int64_t(params.centreY) - params.radius);
        BlitInvert32(job);
        return;
    }
    const bool smooth = (params.flags & kLmBlitSmoothRotate) != 0;
    if (imageFlags & LM_IMG_ALPHA) {
        if (params.angle == 0.0)
            (params.flags & kLmBlitOntoOpaque) ? BlitAlphaOntoOpaque32(job) : BlitAlpha32(job);
        else
            smooth ? BlitSmoothRotated32(job) : BlitRotatedAlpha32(job);
        return;
    }
    // Whole degrees decide here, while alpha pictures above test the exact angle: at 0.7 degrees
    // this picture is drawn unrotated and an alpha picture is rotated. The plain copy is left for
    // pictures without transparency at full alpha.
    if (std::trunc(params.angle) == 0.0)
        ((imageFlags & LM_IMG_TRANSPARENT) || job.alpha < 1.0) ? BlitKeyed32(job) : BlitCopy32(job);
    else
        smooth ? BlitSmoothRotated32(job) : BlitRotated32(job);
}

// Same order of choices as Dispatch32, for palette indexes. It needs job.colours filled in, smooth
// rotation has a separate member for alpha pictures, and Blit8 serves unrotated pictures with or
// without transparency.
void Dispatch8(LmBlitJob& job, const LmBlitParams& params, uint32_t imageFlags)
{
    if ((params.flags & kLmBlitInvert) && (imageFlags & LM_IMG_TRANSPARENT)) {
        job.left = int32_t(int64_t(params.centreX) - params.radius);
        job.top = int32_t(int64_t(params.centreY) - params.radius);
        BlitInvert8(job);
        return;
    }
    const bool smooth = (params.flags & kLmBlitSmoothRotate) != 0;
    if (imageFlags & LM_IMG_ALPHA) {
        if (params.angle == 0.0)
            (params.flags & kLmBlitOntoOpaque) ? BlitAlphaOntoOpaque8(job) : BlitAlpha8(job);
        else
            smooth ? BlitSmoothRotatedAlpha8(job) : BlitRotatedAlpha8(job);
        return;
    }
    if (std::trunc(params.angle) == 0.0)
        Blit8(job);
    else
        smooth ? BlitSmoothRotated8(job) : BlitRotated8(job);
}

}  // namespace

void BlitImage(const LmBlitTarget& target, LmBlitParams& params, const LmImage& image, int32_t x, int32_t y,
               int32_t w, int32_t h, double alpha, uint32_t colourKey)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0 || !image.pixels || image.width == 0)
        return;
    const bool paletted = IsPalettedImageFlags(image.flags);
    const int32_t bpp = int32_t(ImageBytesPerPixel(image.flags));

    // The strip height is taken in 16 bits; the rows are also cut to what the block holds, and
    // a rectangle reaching left of or above the strip loses that part.
    const uint16_t strip =
        image.frameCount > 1 ? uint16_t(uint32_t(image.height) * image.frameCount) : image.height;
    // Counts whole rows only: 40200 bytes at 100 pixels of 4 bytes give 100 rows, and the half row
    // left over is not read. The width was checked for 0 above, so the division is defined.
    const int64_t heldRows = int64_t(image.pixelBytes) / (int64_t(image.width) * bpp);
    const int64_t rows = std::min<int64_t>(strip, heldRows);
    // Worked in 64 bits so that the sums cannot overflow. With x = -10 and w = 50, sx becomes 0
    // and sw 40; a picture 30 wide then cuts sw to 30.
    int64_t sx = x, sy = y, sw = w, sh = h;
    if (sx < 0)
        sw += sx, sx = 0;
    if (sy < 0)
        sh += sy, sy = 0;
    sw = std::min<int64_t>(sw, int64_t(image.width) - sx);
    sh = std::min<int64_t>(sh, rows - sy);
    if (sw <= 0 || sh <= 0)
        return;
    if (paletted && !image.palette) {
        WriteGameLog("%s", "256color pic without rgbquad!");
        return;
    }
    // Comes before the size check, so the caller's params receive the radius even when nothing is
    // drawn.
    if (params.radius <= 0)
        params.radius = BlitRadius(params.width, params.height);
    if (params.width <= 0 || params.height <= 0)
        return;
    // Compares with the rectangle after cutting, so one that lost a part is stretched to the full
    // drawn size. The limit applies only when a buffer must be made; 8192 x 8192 is exactly the
    // limit and still passes.
    const bool resample = params.width != sw || params.height != sh;
    if (resample && int64_t(params.width) * params.height > kLmBlitMaxResamplePixels)
        return;

    LmBlitJob job{};
    job.target = target.pixels;
    job.targetWidth = target.width;
    job.targetHeight = target.height;
    job.clip = ClipToRect(params, target.width, target.height);
    if (host::IsRectEmpty(job.clip))
        return;
    GetBlitRect(params, (image.flags & LM_IMG_ALPHA) != 0, &job.left, &job.top);
    job.angle = params.angle;
    job.alpha = alpha;
    job.colourKey = colourKey;
    job.transparent = image.transparent;
    job.bytesPerPixel = bpp;
    job.source = image.pixels;
    job.sourcePitch = int32_t(image.width) * bpp;
    job.x = int32_t(sx), job.y = int32_t(sy), job.w = int32_t(sw), job.h = int32_t(sh);

    if (!paletted) {
        const bool bilinear = (params.flags & kLmBlitBilinearScale) != 0;
        const bool plainAlpha = (image.flags & LM_IMG_ALPHA) && params.angle == 0.0 &&
                                !(params.flags & (kLmBlitOntoOpaque | kLmBlitInvert));
        // Tries to scale and blend in one pass without a temporary buffer. The job still describes
        // the unscaled source here; when the member returns false, the general path below does the
        // work.
        if (resample && !bilinear && plainAlpha && BlitAlpha32Nearest(job, params.width, params.height))
            return;
        // Declared outside the if because job.source points into it until Dispatch32 returns. Once
        // resampled, the job describes the new buffer: origin 0, drawn size, and a pitch without
        // padding.
        std::vector<uint32_t> scaled;
        if (resample) {
            scaled = ResampleRect32(image.pixels, image.width, int32_t(rows), job.x, job.y, job.w, job.h,
                                    params.width, params.height, bilinear);
            job.source = reinterpret_cast<const uint8_t*>(scaled.data());
            job.sourcePitch = params.width * 4;
            job.x = job.y = 0;
            job.w = params.width, job.h = params.height;
        }
        Dispatch32(job, params, image.flags);
        return;
    }

    // Palette entries are R, G, B; the record holds at least 256 of them.
    uint32_t colours[256];
    // Builds opaque 0xAARRGGBB words to match the target: the entry 255, 128, 0 becomes
    // 0xFFFF8000.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = image.palette + 3 * i;
        colours[i] = 0xFF000000u | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
    job.colours = colours;
    std::vector<uint8_t> scaled;
    if (resample) {
        // The bilinear flag is not consulted for paletted pictures, since averaging two indexes
        // would name an unrelated colour. The pitch uses bpp, not 4, because the pixels stay
        // indexed until the member looks them up in colours.
        scaled = ResampleIndexed(image.pixels, image.width, bpp, job.x, job.y, job.w, job.h, params.width,
                                 params.height);
        job.source = scaled.data();
        job.sourcePitch = params.width * bpp;
        job.x = job.y = 0;
        job.w = params.width, job.h = params.height;
    }
    Dispatch8(job, params, image.flags);
}
