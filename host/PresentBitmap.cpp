// The paint module's device-dependent bitmap and its BitBlt to a window.

#include "host/PresentBitmap.h"

#include <algorithm>
#include <cstring>

#include "host/Display.h"

namespace host {

int GetScreenBitsPerPixel(HWND) { return 32; }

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
}

void PresentBitmap::ShareBits(const uint32_t* pixels)
{
    if (bitsPerPixel_ == 32)
        shared_ = pixels;
}

size_t PresentBitmap::SetBits(const void* bits, size_t bytes)
{
    shared_ = nullptr;
    const size_t n = std::min(bytes, bits_.size());
    if (n && bits)
        std::memcpy(bits_.data(), bits, n);
    return n;
}

BOOL PresentBitmap::BitBltToWindow(HWND hwnd)
{
    if (!IsCreated())
        return FALSE;
    if (bitsPerPixel_ == 32)
        return PresentWindow(hwnd, GetShownBits(), width_, height_, width_ * 4);
    const size_t n = size_t(width_) * size_t(height_);
    expanded_.resize(n);
    const uint8_t* b = bits_.data();
    for (size_t i = 0; i < n; ++i) {
        if (bitsPerPixel_ == 24) {
            expanded_[i] = 0xFF000000u | uint32_t(b[3 * i + 2]) << 16 | uint32_t(b[3 * i + 1]) << 8 | b[3 * i];
        } else {
            const uint32_t v = uint32_t(b[2 * i]) | uint32_t(b[2 * i + 1]) << 8;
            const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, bl = v & 0x1F;
            expanded_[i] = 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((bl << 3) | (bl >> 2));
        }
    }
    return PresentWindow(hwnd, expanded_.data(), width_, height_, width_ * 4);
}

}  // namespace host
