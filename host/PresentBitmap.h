#pragma once
// The GDI pieces the paint module puts its back buffer on the window with: the screen's colour
// depth and a device-dependent bitmap (SetBitmapBits, then BitBlt to the window). BitBlt hands
// the bitmap to the display backend (host/Display.h PresentWindow): an SDL texture in the real
// window, a readable frame in the headless backend (GetPresentedFrame).
//
// The screen is 32 bits deep. Bitmaps of 24 and 16 bits (B, G, R bytes; 5-6-5 words) are kept
// for the paint module's conversions and expanded to 32 bits when they are presented.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/Win32Types.h"

namespace host {

// BITSPIXEL of the window's device context (of the screen for 0): always 32 here.
int GetScreenBitsPerPixel(HWND hwnd);

class PresentBitmap {
public:
    // A zero-filled bitmap; bitsPerPixel 32, 24 or 16 (others make an empty bitmap). false for
    // sizes of 0 or less, or above 16384.
    bool Create(int width, int height, int bitsPerPixel);
    void Destroy();
    bool IsCreated() const { return width_ > 0; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetBitsPerPixel() const { return bitsPerPixel_; }
    // SetBitmapBits: copies up to the bitmap's size of bytes (rows top-down, no padding);
    // answers the bytes copied.
    size_t SetBits(const void* bits, size_t bytes);
    // For a 32-bit bitmap: shows the caller's width x height pixels from now on instead of its
    // own copy (the caller keeps them alive until Destroy, Create or the next SetBits), which
    // spares a copy of the whole view per frame. SetBits drops the sharing.
    void ShareBits(const uint32_t* pixels);
    // What BitBlt shows: the shared pixels or the bitmap's own bytes.
    const void* GetShownBits() const { return shared_ ? static_cast<const void*>(shared_) : bits_.data(); }
    const std::vector<uint8_t>& GetBits() const { return bits_; }
    // Marks a rectangle (bitmap coordinates) as changed since the last BitBlt. While some are
    // marked, BitBlt copies only them onto a window that still shows this bitmap's last frame;
    // with none marked, or more than kMaxDirtyRects, or after ShareBits of other pixels, it
    // copies the whole bitmap. BitBlt clears the marks.
    static constexpr size_t kMaxDirtyRects = 64;
    void AddDirtyRect(const RECT& rect);
    // BitBlt of the bitmap at (0, 0) onto the window's client area, SRCCOPY.
    BOOL BitBltToWindow(HWND hwnd);

private:
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    std::vector<uint8_t> bits_;
    const uint32_t* shared_ = nullptr;
    std::vector<uint32_t> expanded_;  // 24- and 16-bit bitmaps as 32-bit pixels for presenting
    std::vector<RECT> dirty_;
    bool wholeDirty_ = false;  // too many marks, or other pixels shared
    HWND presentedTo_ = 0;     // the window of the last BitBlt and the serial it left there
    uint32_t presentedSerial_ = 0;
};

}  // namespace host
