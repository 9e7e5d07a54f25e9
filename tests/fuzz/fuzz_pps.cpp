// Fuzz target for the .pps reader: any bytes must be refused or decoded without reading or
// writing outside a buffer, and a decoded picture must write back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LmImage image{};
    const uint32_t total = DecodePps(data, size, &image);
    if (total) {
        if (total != image.pixelBytes || !image.pixels)
            __builtin_trap();
        // Raw coding keeps every byte (alpha included), so the round trip must be exact.
        if (image.pixelBytes <= (1u << 20)) {
            const std::vector<uint8_t> again = EncodePps(image, image.palette, PPS_CODEC_RAW);
            LmImage back{};
            if (again.empty() || DecodePps(again.data(), again.size(), &back) != total ||
                std::memcmp(back.pixels, image.pixels, total) != 0)
                __builtin_trap();
            FreeImageRecord(&back);
        }
    }
    FreeImageRecord(&image);
    return 0;
}
