/*
 * Answers questions about single pixels of the frame now shown and changes which frame that is, by
 * number, by step or by play time. A pixel query first decides whether the image is read as
 * paletted or as 32-bit, then has PixelIndex turn the point into a byte offset, and reads the
 * block only when that offset is not -1. The shared state is info_, whose image pointer leads to a
 * record that is not owned here, so LM_IMG_CHANGED set through it is visible to every other holder
 * of the image.
 */
#include "engine/core/LmPictureFrames.h"

#include <cstring>

namespace {

bool IsSheet(const LmImage& image)
{
    return image.columns > 1;
}

// Images are read as paletted when they have a palette, except sprite sheets (32-bit only).
bool ReadsAsPaletted(const LmImage& image)
{
    return !IsSheet(image) && image.palette != nullptr;
}

// C++ gives a remainder the sign of the dividend, so -1 % 4 is -1; adding m makes it 3, the last
// of four frames. m must be positive, which the callers ensure by testing frameCount first.
int64_t Mod(int64_t n, int64_t m)
{
    const int64_t r = n % m;
    return r < 0 ? r + m : r;
}

}  // namespace

CLmPictureFrames::CLmPictureFrames()
{
    // Leaves the image pointer null, the state in which the image queries answer their fallback
    // values.
    std::memset(&info_, 0, sizeof(info_));
}

CLmPictureFrames::~CLmPictureFrames() = default;

int64_t CLmPictureFrames::PixelIndex(int32_t px, int32_t py, int32_t f, uint32_t bytesPerPixel) const
{
    const LmImage& image = *info_.image;
    if (!image.pixels || px < 0 || py < 0 || px >= image.width || py >= image.height || f < 0 ||
        f >= image.frameCount)
        return -1;
    const int64_t w = image.width, h = image.height;
    int64_t k;
    // A sheet row runs across all columns, so frames side by side interleave in memory. With w 10,
    // h 8 and 4 columns, pixel (3, 2) of frame 5 lies in column 1 of the second band: 3 + 10 * (1
    // + 4 * (2 + 8)) = 413.
    if (IsSheet(image)) {
        const int64_t c = image.columns;
        k = px + w * ((f % c) + c * (py + (f / c) * h));
    } else {
        k = px + (py + h * f) * w;
    }
    const int64_t at = k * bytesPerPixel;
    // The size fields may describe more than the block holds, so the pixel's last byte is checked
    // as well.
    if (at + bytesPerPixel > int64_t(image.pixelBytes))
        return -1;
    return at;
}

bool CLmPictureFrames::HitTestPixel(int32_t x, int32_t y)
{
    if (!info_.image || x < 0 || x >= info_.width || y < 0 || y >= info_.height)
        return false;
    const LmImage& image = *info_.image;
    // The sums are made in 64 bits and range-checked before narrowing, since a large origin could
    // otherwise overflow into a valid coordinate.
    const int64_t px = int64_t(x) + info_.originX, py = int64_t(y) + info_.originY;
    if (px > INT32_MAX || py > INT32_MAX || px < INT32_MIN || py < INT32_MIN)
        return false;
    if (!ReadsAsPaletted(image)) {
        const int64_t at = PixelIndex(int32_t(px), int32_t(py), info_.frame, 4);
        return at >= 0 && image.pixels[at + 3] != 0;
    }
    const bool alpha = (image.flags & LM_IMG_ALPHA) != 0;
    const int64_t at = PixelIndex(int32_t(px), int32_t(py), info_.frame, alpha ? 2 : 1);
    if (at < 0)
        return false;
    // The transparent index decides before the alpha byte: such a pixel is not solid whatever its
    // alpha.
    if (image.pixels[at] == image.transparent)
        return false;
    return !alpha || image.pixels[at + 1] != 0;
}

bool CLmPictureFrames::IsImageCurrent()
{
    // The serial is read through the pointer, so the image record must still exist when this is
    // called.
    return info_.image && info_.imageSerial == info_.image->serial;
}

void CLmPictureFrames::MarkImageChanged()
{
    if (info_.image)
        info_.image->flags |= LM_IMG_CHANGED;
}

void CLmPictureFrames::ClearImageChanged()
{
    if (info_.image)
        info_.image->flags &= ~LM_IMG_CHANGED;
}

uint32_t CLmPictureFrames::GetTransparentColour() const
{
    return info_.image ? info_.image->transparent : kLmNoColourKey;
}

uint32_t CLmPictureFrames::GetFrameDelay(int32_t n) const
{
    const LmImage* image = info_.image;
    if (!image || !image->frameDelays || image->frameCount == 0)
        return 0;
    return image->frameDelays[Mod(n, image->frameCount)];
}

uint32_t CLmPictureFrames::GetTotalDelay() const
{
    const LmImage* image = info_.image;
    if (!image || !image->frameDelays)
        return 0;
    uint32_t total = 0;
    for (uint32_t i = 0; i < image->frameCount; ++i)
        total += image->frameDelays[i];
    return total;
}

int32_t CLmPictureFrames::GetSliceX() const
{
    return info_.image ? info_.image->sliceX : 0;
}

int32_t CLmPictureFrames::GetSliceY() const
{
    return info_.image ? info_.image->sliceY : 0;
}

uint32_t CLmPictureFrames::GetPixelColour(int32_t x, int32_t y) const
{
    if (!info_.image)
        return 0;
    const LmImage& image = *info_.image;
    if (!ReadsAsPaletted(image)) {
        const int64_t at = PixelIndex(x, y, info_.frame, 4);
        if (at < 0)
            return 0;
        const uint8_t* p = image.pixels + at;
        // 32-bit pixels are stored blue first while palette entries are stored red first, hence
        // the opposite byte order in the two returns. Bytes 10, 20, 30 (hex) here give 0x102030.
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    const int64_t at = PixelIndex(x, y, info_.frame, (image.flags & LM_IMG_ALPHA) ? 2 : 1);
    if (at < 0)
        return 0;
    // The palette holds at least 256 entries (LmImage's invariant), so any index reads inside.
    const uint8_t* entry = image.palette + size_t(image.pixels[at]) * 3;
    return uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
}

uint32_t CLmPictureFrames::GetPixelAlpha(int32_t x, int32_t y) const
{
    if (!info_.image)
        return 0;
    const LmImage& image = *info_.image;
    if (!ReadsAsPaletted(image)) {
        const int64_t at = PixelIndex(x, y, info_.frame, 4);
        return at < 0 ? 0 : image.pixels[at + 3];
    }
    if (image.flags & LM_IMG_ALPHA) {
        const int64_t at = PixelIndex(x, y, info_.frame, 2);
        return at < 0 ? 0 : image.pixels[at + 1];
    }
    const int64_t at = PixelIndex(x, y, info_.frame, 1);
    if (at < 0)
        return 0;
    return image.pixels[at] == image.transparent ? 0 : 255;
}

uint32_t CLmPictureFrames::GetFrameCount() const
{
    return info_.image ? info_.image->frameCount : 0;
}

void CLmPictureFrames::SetSize(int32_t width, int32_t height)
{
    info_.width = width;
    info_.height = height;
}

uint32_t CLmPictureFrames::SetFrame(int32_t n)
{
    if (!info_.image || info_.image->frameCount <= 1)
        return 0;
    const int32_t frame = static_cast<int32_t>(Mod(n, info_.image->frameCount));
    if (frame != info_.frame)
        info_.image->flags |= LM_IMG_CHANGED;
    info_.frame = frame;
    return GetFrameDelay(frame);
}

uint32_t CLmPictureFrames::FrameAtTime(uint32_t t, uint32_t first)
{
    const LmImage* image = info_.image;
    if (!image || image->frameCount <= 1 || !image->frameDelays)
        return first;
    const uint32_t count = image->frameCount;
    const uint32_t total = GetTotalDelay();
    if (total != 0)
        t %= total;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The walk starts at first and wraps. With delays 100, 50, 200, first 1 and t 400, t
        // becomes 50; frame 1 ends at 50, which is not above t, so frame 2 is chosen. Frames with
        // delay 0 are passed over, and if all delays are 0 the loop ends without a choice.
        const uint32_t k = static_cast<uint32_t>((uint64_t(first) + i) % count);
        sum += image->frameDelays[k];
        if (t < sum) {
            if (int64_t(k) == info_.frame)
                return first;
            return SetFrame(static_cast<int32_t>(k));
        }
    }
    return first;
}

uint32_t CLmPictureFrames::NextFrame()
{
    if (!info_.image || info_.image->frameCount <= 1)
        return 0;
    // Adding in 64 bits keeps the step from overflowing, and Mod also brings a frame number set
    // out of range back into it.
    info_.frame = static_cast<int32_t>(Mod(int64_t(info_.frame) + 1, info_.image->frameCount));
    return GetFrameDelay(info_.frame);
}
