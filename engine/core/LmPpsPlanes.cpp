/*
 * Separates interleaved pixels into planes, joins them again, and codes one plane at a time with
 * zlib. SplitPlanes and JoinPlanes mirror each other index for index, so a split followed by a
 * join restores the pixels. The zlib pair wraps CompressBuffer and UncompressBuffer, whose lengths
 * are uint32_t, so larger sizes are refused before narrowing.
 */
#include "engine/core/LmPpsPlanes.h"

#include <cstring>
#include <limits>
#include <memory>

#include "engine/core/LmCompress.h"

void SplitPlanes(int mode, const uint8_t* pixels, size_t count, uint8_t* colour, uint8_t* alpha)
{
    // Pixel 2 occupies bytes 8 to 11: the first three go to colour[6..8], the fourth to alpha[2].
    if (mode == kPpsPlaneMode32) {
        for (size_t i = 0; i < count; ++i) {
            colour[3 * i] = pixels[4 * i];
            colour[3 * i + 1] = pixels[4 * i + 1];
            colour[3 * i + 2] = pixels[4 * i + 2];
            if (alpha)
                alpha[i] = pixels[4 * i + 3];
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        colour[i] = pixels[2 * i];
        alpha[i] = pixels[2 * i + 1];
    }
}

void JoinPlanes(int mode, const uint8_t* colour, const uint8_t* alpha, size_t count, uint8_t* pixels)
{
    if (mode == kPpsPlaneMode32) {
        for (size_t i = 0; i < count; ++i) {
            pixels[4 * i] = colour[3 * i];
            pixels[4 * i + 1] = colour[3 * i + 1];
            pixels[4 * i + 2] = colour[3 * i + 2];
            pixels[4 * i + 3] = alpha ? alpha[i] : 255;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        pixels[2 * i] = colour[i];
        pixels[2 * i + 1] = alpha[i];
    }
}

std::vector<uint8_t> ZlibPackPlane(const uint8_t* plane, size_t size)
{
    if (size > std::numeric_limits<uint32_t>::max())
        return {};
    uint32_t packedLength = 0;
    std::unique_ptr<uint8_t[]> packed = CompressBuffer(packedLength, plane, static_cast<uint32_t>(size));
    if (!packed)
        return {};
    return std::vector<uint8_t>(packed.get(), packed.get() + packedLength);
}

bool ZlibUnpackPlane(const uint8_t* stream, size_t streamLength, uint8_t* out, size_t size)
{
    if (streamLength > std::numeric_limits<uint32_t>::max() || size > std::numeric_limits<uint32_t>::max())
        return false;
    // length goes in as the expected size and is compared afterwards, so a plane of another length
    // is refused before out is touched.
    uint32_t length = static_cast<uint32_t>(size);
    std::unique_ptr<uint8_t[]> plane = UncompressBuffer(length, stream, static_cast<uint32_t>(streamLength));
    if (!plane || length != size)
        return false;
    if (size)
        std::memcpy(out, plane.get(), size);
    return true;
}
