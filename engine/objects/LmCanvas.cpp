// CLmCanvas: creation, the picture record, pixels, shapes, colour operations and queries.

#include "engine/objects/LmCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmBlit.h"
#include "engine/core/LmIds.h"

namespace {

constexpr int kMaxSide = 65535;  // the picture record's 16-bit sides

bool SizeAllowed(int w, int h)
{
    // The product is taken in 64 bits: 65535 x 65535 is 4,294,836,225, which a 32-bit int cannot
    // hold.
    return w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide &&
           int64_t(w) * int64_t(h) <= kLmBlitMaxResamplePixels;
}

// (int)(v x 255) kept to a byte; NaN gives 0.
uint8_t UnitToByte(double v)
{
    const double b = v * 255.0;
    // Written as a negated test because each comparison with NaN is false; b <= 0.0 would let NaN
    // through to the cast. For ordinary values, 0.5 gives 127.5 and so 127.
    if (!(b > 0.0))
        return 0;
    if (b >= 255.0)
        return 255;
    return static_cast<uint8_t>(static_cast<int>(b));
}

// Pixel words hold bytes B, G, R, A: 0xAARRGGBB.
uint32_t Alpha(uint32_t p)
{
    return p >> 24;
}
uint32_t PixelToColour(uint32_t p)
{
    // Swaps the red and blue bytes and drops the alpha: pixel 0xFF112233 becomes colour
    // 0x00332211.
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}
bool SameRgb(uint32_t pixel, uint32_t colour)
{
    return (PixelToColour(pixel) & 0xFFFFFF) == (colour & 0xFFFFFF);
}

}  // namespace

// ---- creation ------------------------------------------------------------------------------------
CLmCanvas::CLmCanvas()
{
    LmFrameInfo zero;
    std::memset(&zero, 0, sizeof(zero));
    frames_.SetFrameInfo(zero);
}

CLmCanvas::~CLmCanvas()
{
    // The members and frames_ let go of the picture before it is handed on, so nothing here still
    // points at it. After the message the paint module has charge of it; without that module both
    // the pixel block and the record are freed here.
    LmImage* image = image_;
    image_ = nullptr;
    pixels_ = nullptr;
    frames_.SetImage(nullptr);
    if (!image)
        return;
    GameCore* core = GetCore();
    if (core && core->GetModule(kLmPaintModuleId)) {
        core->SendModuleMessage(kLmPaintModuleId, kLmPaintFreeImage, reinterpret_cast<intptr_t>(image), 0);
        return;
    }
    FreeImageRecord(image);
    delete image;
}

void CLmCanvas::Create(int w, int h, uint32_t backColour, CLmTextRenderer* renderer)
{
    textRenderer_ = renderer;
    backColour_ = backColour;
    std::memset(&textStyle_, 0, sizeof(textStyle_));
    textStyle_.size = h / 2;
    textStyle_.weight = 400;
    textStyle_.colour = 0;
    textStyle_.wrap = 1;
    textStyle_.alpha = 255;

    // A refused size becomes 0 x 0. PixelCount is then 0, and Inside fails for all coordinates,
    // which is what turns later drawing into a no-op.
    if (!SizeAllowed(w, h))
        w = h = 0;
    if (!image_) {
        image_ = new LmImage;
        std::memset(image_, 0, sizeof(*image_));
    }
    width_ = w;
    height_ = h;
    if (w == 0)
        FreeImageRecord(image_);  // a second Create with a refused size leaves no old block
    else if (!AllocImagePixels(image_, uint32_t(PixelCount() * 4)))
        width_ = height_ = 0;
    // pixels_ is only a second pointer to the image's block and must be taken again whenever the
    // block changes. ResetImage has to come before Clear, because Clear asks frames_ for the
    // transparent colour.
    pixels_ = reinterpret_cast<uint32_t*>(image_->pixels);
    ResetImage();
    SetSize(w, h);
    Clear();
    Update();
}

void CLmCanvas::ResetImage()
{
    // Nothing but the pixel block is ever allocated for the record.
    uint8_t* pixels = image_->pixels;
    // The block and its byte count are carried over the memset, else the pixels would be lost.
    // Everything else is rebuilt from width_ and height_, which must be set beforehand; the
    // transparent colour and colour key go back to kLmNoColourKey.
    const uint32_t bytes = pixels ? image_->pixelBytes : 0;
    std::memset(image_, 0, sizeof(*image_));
    image_->pixels = pixels;
    image_->pixelBytes = bytes;
    image_->serial = 1;
    image_->width = static_cast<uint16_t>(width_);
    image_->height = static_cast<uint16_t>(height_);
    image_->transparent = kLmNoColourKey;
    image_->frameCount = 1;
    image_->flags = LM_IMG_TRANSPARENT | LM_IMG_ALPHA;
    image_->columns = 1;
    LmFrameInfo info;
    std::memset(&info, 0, sizeof(info));
    info.imageSerial = 1;
    info.image = image_;
    info.width = width_;
    info.height = height_;
    info.colourKey = kLmNoColourKey;
    frames_.SetFrameInfo(info);
}

uint32_t CLmCanvas::ToPixel(uint32_t colour, uint32_t transparent)
{
    // Colour 0x000000FF (red) becomes 0xFFFF0000. A colour equal to the transparent one keeps its
    // red, green and blue but gets alpha 0; the comparison takes in all 32 bits.
    const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    return colour == transparent ? rgb : (rgb | 0xFF000000u);
}

// ---- pixels --------------------------------------------------------------------------------------
void CLmCanvas::ClearRect(int left, int top, int right, int bottom)
{
    // Clamping makes direct use of At possible, which has no bounds test. Left -5 and right 10
    // clear columns 0 to 9; a rectangle wholly outside leaves the loops empty.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    const uint32_t p = ToPixel(backColour_, GetTransparentColour());
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            At(x, y) = p;
    frames_.MarkImageChanged();
}

void CLmCanvas::Clear()
{
    const uint32_t t = GetTransparentColour();
    // A transparent background is written as plain 0, whereas ClearRect keeps the colour bytes and
    // only has alpha 0.
    const uint32_t p = backColour_ == t ? 0 : ToPixel(backColour_, t);
    std::fill(pixels_, pixels_ + PixelCount(), p);
    frames_.MarkImageChanged();
}

void CLmCanvas::SetPixel(int x, int y, uint32_t colour)
{
    if (Inside(x, y))
        At(x, y) = ToPixel(colour, GetTransparentColour());
}

void CLmCanvas::SetPixelAlpha(int x, int y, double alpha)
{
    if (Inside(x, y))
        At(x, y) = (At(x, y) & 0x00FFFFFFu) | (uint32_t(UnitToByte(alpha)) << 24);
}

// ---- shapes --------------------------------------------------------------------------------------
void CLmCanvas::DrawBorder(uint32_t colour, int thickness)
{
    // A negative thickness draws nothing. Rings beyond the longer side would lie outside the
    // canvas, so the cap only saves useless loops.
    const int t = std::min(std::max(thickness, 0), std::max(width_, height_));
    for (int i = 0; i < t; ++i) {
        for (int x = 0; x < width_; ++x) {
            SetPixel(x, i, colour);
            SetPixel(x, height_ - 1 - i, colour);
        }
        for (int y = 0; y < height_; ++y) {
            SetPixel(i, y, colour);
            SetPixel(width_ - 1 - i, y, colour);
        }
    }
    // SetPixel does not mark the image, so the mark is made once for the whole shape.
    frames_.MarkImageChanged();
}

void CLmCanvas::DrawDottedBorder(uint32_t colour)
{
    for (int x = 0; x < width_; x += 2) {
        SetPixel(x, 0, colour);
        SetPixel(x, height_ - 1, colour);
    }
    for (int y = 0; y < height_; y += 2) {
        SetPixel(0, y, colour);
        SetPixel(width_ - 1, y, colour);
    }
    frames_.MarkImageChanged();
}

void CLmCanvas::DrawLine(int x0, int y0, int x1, int y1)
{
    const uint32_t c = textStyle_.colour;
    // Points far outside are skipped without walking them one by one.
    if (x0 == x1) {
        // The range is cut to one step beyond the canvas at each end, and SetPixel drops those
        // steps. A line from y -1000 to 5 walks only -1 to 5.
        const int from = std::max(std::min(y0, y1), -1), to = std::min(std::max(y0, y1), height_);
        for (int y = from; y <= to; ++y)
            SetPixel(x0, y, c);
        Update();
        return;
    }
    if (y0 == y1) {
        const int from = std::max(std::min(x0, x1), -1), to = std::min(std::max(x0, x1), width_);
        for (int x = from; x <= to; ++x)
            SetPixel(x, y0, c);
        Update();
        return;
    }
    // Steps along the longer axis from the end with the smaller coordinate (a, b) to (ae, be),
    // without the far end; the steps before the canvas are skipped at once.
    auto walk = [&](int a, int b, int ae, int be, int limit, bool alongX) {
        // Equal x or y values were dealt with above, so n is at least 1 and the division below is
        // sound. The loop start skips the steps before the canvas: a = -10 begins at j = 10.
        const int64_t n = int64_t(ae) - a;
        for (int64_t j = std::max<int64_t>(0, -int64_t(a)); j < n && a + j < limit; ++j) {
            // From (0, 0) to (4, 2), n is 4 and the other coordinate runs 0, 0, 1, 1: pixels (0,
            // 0), (1, 0), (2, 1) and (3, 1), without (4, 2).
            const int other = int(double(j) * (double(be) - b) / double(n) + b);
            if (alongX)
                SetPixel(int(a + j), other, c);
            else
                SetPixel(other, int(a + j), c);
        }
    };
    const int64_t dx = std::llabs(int64_t(x0) - x1), dy = std::llabs(int64_t(y0) - y1);
    // Walking the longer axis leaves no gaps, and a tie goes to y. The ends are swapped so that a
    // is the smaller, so the undrawn end is the one with the larger coordinate on that axis,
    // whichever way round the caller gave them.
    if (dx > dy) {
        if (x0 < x1)
            walk(x0, y0, x1, y1, width_, true);
        else
            walk(x1, y1, x0, y0, width_, true);
    } else {
        if (y0 < y1)
            walk(y0, x0, y1, x1, height_, false);
        else
            walk(y1, x1, y0, x0, height_, false);
    }
    frames_.MarkImageChanged();
    Update();
}

bool CLmCanvas::ClampRect(int& x0, int& y0, int& x1, int& y1) const
{
    // Sorts before clamping: x values 8 and -3 on a canvas 10 wide become 0 and 8. On a 0 x 0
    // canvas the right edge is -1, so the result is false. The arguments are overwritten even
    // then.
    const int left = std::max(std::min(x0, x1), 0), right = std::min(std::max(x0, x1), width_ - 1);
    const int top = std::max(std::min(y0, y1), 0), bottom = std::min(std::max(y0, y1), height_ - 1);
    x0 = left, x1 = right, y0 = top, y1 = bottom;
    return left <= right && top <= bottom;
}

void CLmCanvas::DrawRect(int x0, int y0, int x1, int y1, int fill, int)
{
    if (ClampRect(x0, y0, x1, y1) && x0 != x1 && y0 != y1) {
        const uint32_t c = textStyle_.colour;
        for (int y = y0; y <= y1; ++y) {
            // The edges are those of the clamped rectangle, so an outline reaching past the canvas
            // is closed along the canvas border.
            if (fill || y == y0 || y == y1) {
                for (int x = x0; x <= x1; ++x)
                    SetPixel(x, y, c);
            } else {
                SetPixel(x0, y, c);
                SetPixel(x1, y, c);
            }
        }
    }
    frames_.MarkImageChanged();
    Update();
}

void CLmCanvas::DrawDottedRect(int x0, int y0, int x1, int y1)
{
    if (ClampRect(x0, y0, x1, y1) && x0 != x1 && y0 != y1) {
        const uint32_t c = textStyle_.colour;
        // Dots are counted from the top left corner, so the bottom right one is painted only if
        // the width or height span is even. For x 2 to 5 and y 1 to 4 it stays empty.
        for (int x = x0; x <= x1; x += 2) {
            SetPixel(x, y0, c);
            SetPixel(x, y1, c);
        }
        for (int y = y0; y <= y1; y += 2) {
            SetPixel(x0, y, c);
            SetPixel(x1, y, c);
        }
    }
    frames_.MarkImageChanged();
    Update();
}

void CLmCanvas::InvertRect(int x0, int y0, int x1, int y1)
{
    if (ClampRect(x0, y0, x1, y1)) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                uint32_t& p = At(x, y);
                if (Alpha(p) != 0)
                    p = (p & 0xFF000000u) | (~p & 0x00FFFFFFu);
            }
    }
    // An inverted pixel may now have the transparent colour and must lose its alpha. This call
    // also marks the image and updates, so neither is repeated here.
    ApplyColourKey();
}

// ---- buffer --------------------------------------------------------------------------------------
void CLmCanvas::FitToText(const char* text, int width)
{
    const int h = MeasureTextHeight(text, width);
    Resize(width, h);
    ResizeBuffer(width, h);
}

void CLmCanvas::ResizeBuffer(int w, int h)
{
    if (!image_ || !SizeAllowed(w, h))
        return;
    std::vector<uint32_t> resampled;
    if (PixelCount() != 0)
        resampled = ResampleNearest(pixels_, width_, height_, 0, 0, width_, height_, w, h);
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // canvas as it was.
    LmImage fresh{};
    if (!AllocImagePixels(&fresh, uint32_t(size_t(w) * size_t(h) * 4)))
        return;
    const bool wasEmpty = resampled.empty();
    if (!wasEmpty)
        std::memcpy(fresh.pixels, resampled.data(), resampled.size() * 4);
    // The old pixels were already resampled and copied, so their block can go. The record itself
    // stays in place and only takes over the new block; fresh must not be freed afterwards.
    FreeImageRecord(image_);
    image_->pixels = fresh.pixels;
    image_->pixelBytes = fresh.pixelBytes;
    pixels_ = reinterpret_cast<uint32_t*>(image_->pixels);
    width_ = w;
    height_ = h;
    ResetImage();
    if (wasEmpty)
        Clear();
    frames_.MarkImageChanged();
    Update();
}

void CLmCanvas::ApplyColourKey()
{
    const uint32_t t = GetTransparentColour();
    // Only alpha is cleared and the colour bytes stay. It is one-way: choosing another transparent
    // colour later does not bring the alpha back.
    for (size_t i = 0, n = PixelCount(); i < n; ++i)
        if (SameRgb(pixels_[i], t))
            pixels_[i] &= 0x00FFFFFFu;
    frames_.MarkImageChanged();
    Update();
}

void CLmCanvas::Tint(uint32_t colour, double amount)
{
    const uint32_t k = UnitToByte(amount);
    const uint32_t cb = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cr = colour & 0xFF;
    for (size_t i = 0, n = PixelCount(); i < n; ++i) {
        const uint32_t p = pixels_[i];
        if (Alpha(p) == 0)
            continue;
        // The weights add up to 255 while the shift divides by 256, so results come out slightly
        // low. With k = 127, channel 200 tinted towards 0 gives 200 x 128 >> 8 = 100.
        const uint32_t b = ((p & 0xFF) * (255 - k) + cb * k) >> 8;
        const uint32_t g = (((p >> 8) & 0xFF) * (255 - k) + cg * k) >> 8;
        const uint32_t r = (((p >> 16) & 0xFF) * (255 - k) + cr * k) >> 8;
        pixels_[i] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
    frames_.MarkImageChanged();
}

void CLmCanvas::MaskByFrame(const LmFrameInfo* info)
{
    const LmImage* image = info ? info->image : nullptr;
    if (!image || !image->pixels || PixelCount() == 0 || image->width != width_ || image->height != height_)
        return;
    const uint32_t bpp = ImageBytesPerPixel(image->flags);
    if (bpp == 1)
        return;  // indexes without alpha: nothing to mask by
    const int f = info->frame;
    const uint64_t frameBytes = ImageFrameBytes(*image);
    // The whole of frame f must lie inside the pixel block, or the loop below would read past its
    // end; the 64-bit product cannot wrap.
    if (f < 0 || f >= image->frameCount || (uint64_t(f) + 1) * frameBytes > image->pixelBytes)
        return;
    // Alpha is the last byte of a pixel, hence bpp - 1. With 4 bytes per pixel and 400 bytes per
    // frame, frame 1 starts at byte 403 and moves on by 4. Equal sizes, tested above, let one
    // index serve both pictures.
    const uint8_t* alpha = image->pixels + uint64_t(f) * frameBytes + (bpp - 1);
    for (size_t i = 0, n = PixelCount(); i < n; ++i)
        if (alpha[i * bpp] == 0)
            pixels_[i] &= 0x00FFFFFFu;
    frames_.MarkImageChanged();
}

void CLmCanvas::Darken()
{
    for (size_t i = 0, n = PixelCount(); i < n; ++i) {
        const uint32_t p = pixels_[i];
        // One shift halves all three channels; the mask removes the low bit that each passes to
        // its neighbour. 0xFF804020 becomes 0xFF402010.
        if (Alpha(p) != 0)
            pixels_[i] = (p & 0xFF000000u) | ((p >> 1) & 0x007F7F7Fu);
    }
    frames_.MarkImageChanged();
}

void CLmCanvas::MirrorColumns()
{
    if (!pixels_ || width_ < 2)
        return;
    for (int y = 0; y < height_; ++y)
        std::reverse(&At(0, y), &At(0, y) + width_);
    frames_.MarkImageChanged();
}

// ---- colours -------------------------------------------------------------------------------------
void CLmCanvas::SetTransparentColour(uint32_t colour)
{
    // Stored first, because ApplyColourKey reads the colour back through frames_, whose info
    // points at this record.
    if (image_)
        image_->transparent = colour;
    ApplyColourKey();
}

// ---- queries -------------------------------------------------------------------------------------
uint32_t CLmCanvas::GetTransparentColour()
{
    return frames_.GetTransparentColour();
}

uint32_t CLmCanvas::GetPixel(int x, int y)
{
    // The colour is returned even for a clear pixel, so 0 can mean black, keyed-out black or
    // outside; GetPixelAlpha helps to tell them apart.
    return Inside(x, y) ? PixelToColour(At(x, y)) : 0;
}

int CLmCanvas::GetPixelAlpha(int x, int y)
{
    return Inside(x, y) ? int(Alpha(At(x, y))) : 0;
}

LmFrameInfo* CLmCanvas::GetFrameInfo(LmFrameInfo* out)
{
    if (out)
        frames_.GetFrameInfo(out);
    return out;
}

LmTextStyle* CLmCanvas::GetTextStyle(LmTextStyle* out)
{
    if (out)
        *out = textStyle_;
    return out;
}
