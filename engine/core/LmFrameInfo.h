#pragma once
// What an object shows of a cached image: which image, which rectangle of a frame, which
// frame and which colour key. The image belongs to the paint module's cache.

#include <cstdint>

#include "engine/core/LmImage.h"
#include "engine/core/LmResKey.h"

constexpr uint32_t kLmNoColourKey = 0xFF00FF;

struct LmFrameInfo {
    uint32_t imageSerial;  // serial of the image when the info was made
    LmImage* image;        // not owned; null before a picture is assigned
    int32_t originX;       // shown rectangle inside a frame
    int32_t originY;
    int32_t width;
    int32_t height;
    int32_t frame;       // 0 .. frameCount - 1
    uint32_t colourKey;  // kLmNoColourKey, or a matte colour with an alpha threshold on top
    LmResKey resKey;     // key of the resource name plus ".imge"
};
