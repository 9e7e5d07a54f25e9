/*
 * Packs a run of 32-bit pixels into the bytes of a 24-bit or 16-bit screen, dropping the alpha.
 */
#include "engine/core/LmGdiPaintConvert.h"

void ConvertPixelsTo24(const uint32_t* pixels, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        *out++ = uint8_t(p);
        *out++ = uint8_t(p >> 8);
        *out++ = uint8_t(p >> 16);
    }
}

void ConvertPixelsTo16(const uint32_t* pixels, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        // Opaque red, 0xFFFF0000, becomes 0xF800 and is stored as 00 F8.
        const uint16_t v = Pixel565(pixels[i]);
        *out++ = uint8_t(v);
        *out++ = uint8_t(v >> 8);
    }
}
