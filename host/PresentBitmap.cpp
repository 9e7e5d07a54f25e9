// The paint module's device-dependent bitmap and its BitBlt to a window.

#include "host/PresentBitmap.h"

#include <algorithm>
#include <cstring>

#include "host/Display.h"

namespace host {

int GetScreenBitsPerPixel(HWND)
{
    return 32;
}

// The old bitmap goes before the arguments are checked, so a refused size or depth leaves an empty
// bitmap, not the previous one.
bool PresentBitmap::Create(int width, int height, int bitsPerPixel)
{
    Destroy();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    if (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16)
        return false;
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    bits_.assign(size_t(width) * size_t(height) * size_t(bitsPerPixel / 8), 0);
    return true;
}

void PresentBitmap::Destroy()
{
    width_ = height_ = bitsPerPixel_ = 0;
    shared_ = nullptr;
    bits_.clear();
    bits_.shrink_to_fit();
    expanded_.clear();
    expanded_.shrink_to_fit();
    dirty_.clear();
    wholeDirty_ = false;
    presentedTo_ = 0;
    presentedSerial_ = 0;
}

void PresentBitmap::ShareBits(const uint32_t* pixels)
{
    if (bitsPerPixel_ != 32)
        return;
    // The same pointer again keeps the marks in force, so a caller that redraws one buffer can
    // still present in parts. Other pixels may differ anywhere, so marks alone would not cover
    // them.
    if (pixels != shared_)
        wholeDirty_ = true;
    shared_ = pixels;
}

void PresentBitmap::AddDirtyRect(const RECT& rect)
{
    // Clipped here because BitBltToWindow indexes the pixels by these rectangles unchecked. In a
    // 100 wide bitmap, left -5 and right 120 become 0 and 100.
    const RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
                 std::min<LONG>(rect.right, width_), std::min<LONG>(rect.bottom, height_)};
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (dirty_.size() >= kMaxDirtyRects)
        wholeDirty_ = true;
    else
        dirty_.push_back(r);
}

size_t PresentBitmap::SetBits(const void* bits, size_t bytes)
{
    // The window may still show the shared pixels, which the marks know nothing about. Without
    // sharing, SetBits marks nothing itself: once other marks exist, changed areas need their own.
    if (shared_)
        wholeDirty_ = true;
    shared_ = nullptr;
    const size_t n = std::min(bytes, bits_.size());
    if (n && bits)
        std::memcpy(bits_.data(), bits, n);
    return n;
}

namespace {

uint32_t Expand24(const uint8_t* b)
{
    return 0xFF000000u | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

uint32_t Expand16(const uint8_t* b)
{
    const uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8;
    const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, bl = v & 0x1F;
    // The top bits are repeated below so that full intensity stays full: 5-bit 31 gives 248 | 7 =
    // 255, and 16 gives 128 | 4 = 132.
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((bl << 3) | (bl >> 2));
}

}  // namespace

BOOL PresentBitmap::BitBltToWindow(HWND hwnd)
{
    if (!IsCreated())
        return FALSE;
    // Only the marks go when the window still shows what this bitmap presented last.
    const bool partial = !dirty_.empty() && !wholeDirty_ && hwnd == presentedTo_ && presentedSerial_ != 0 &&
                         GetPresentedSerial(hwnd) == presentedSerial_;
    const RECT whole{0, 0, width_, height_};
    const RECT* rects = partial ? dirty_.data() : &whole;
    const size_t count = partial ? dirty_.size() : 1;
    const void* shown = GetShownBits();
    if (bitsPerPixel_ != 32) {
        // The size changes only after Create, so a partial present keeps the pixels expanded
        // earlier and converts just the marked ones.
        expanded_.resize(size_t(width_) * size_t(height_));
        const size_t bytes = size_t(bitsPerPixel_ / 8);
        for (size_t k = 0; k < count; ++k)
            for (LONG y = rects[k].top; y < rects[k].bottom; ++y)
                for (LONG x = rects[k].left; x < rects[k].right; ++x) {
                    const size_t i = size_t(y) * size_t(width_) + size_t(x);
                    expanded_[i] = bytes == 3 ? Expand24(&bits_[3 * i]) : Expand16(&bits_[2 * i]);
                }
        shown = expanded_.data();
    }
    const BOOL ok = partial ? PresentWindowRects(hwnd, shown, width_, height_, width_ * 4, rects, int(count))
                            : PresentWindow(hwnd, shown, width_, height_, width_ * 4);
    // The marks go even when presenting failed. Nothing is lost, since the zeroed window and
    // serial below force a whole copy next time.
    dirty_.clear();
    wholeDirty_ = false;
    presentedTo_ = ok ? hwnd : 0;
    presentedSerial_ = ok ? GetPresentedSerial(hwnd) : 0;
    return ok;
}

}  // namespace host
