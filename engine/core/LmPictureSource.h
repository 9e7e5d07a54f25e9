#pragma once
// The abstract base of what an object draws its picture from.

#include <cstdint>

class CLmPictureSource {
public:
    virtual ~CLmPictureSource() = default;
    virtual int Reserved() = 0;
    // Whether the pixel at (x, y) of the shown rectangle is solid.
    virtual bool HitTestPixel(int32_t x, int32_t y) = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual bool IsImageCurrent() { return true; }
};
