#pragma once
// Conversion of the paint module's 32-bit output (0xAARRGGBB words) to the screen's pixel
// format: 24 bits (bytes B, G, R) and 16 bits (5-6-5 words, little-endian bytes).

#include <cstddef>
#include <cstdint>

// count pixels into 3 x count bytes.
void ConvertPixelsTo24(const uint32_t* pixels, size_t count, uint8_t* out);
// count pixels into 2 x count bytes: ((p >> 10) << 5 & 0x7E0) | (p >> 3 & 0x1F) | ((p >> 19) << 11).
void ConvertPixelsTo16(const uint32_t* pixels, size_t count, uint8_t* out);
inline uint16_t Pixel565(uint32_t p)
{
    return uint16_t((((p >> 10) << 5) & 0x7E0) | ((p >> 3) & 0x1F) | ((p >> 19) << 11));
}
