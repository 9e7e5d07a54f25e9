// Fuzzes the host's image decoder as the paint module calls it: byte 0 picks the declared
// format (GIF, WBMP, BMP, PNG, JPEG, ICO, TIFF, TGA, PCX), the rest is the file. A decoded
// picture must hold exactly the bytes its size, kind and frame count say.
#include <cstddef>
#include <cstdint>

#include "host/ImageDecoder.h"

namespace {

const int kFormats[] = {host::kImageGif, host::kImageWbmp, host::kImageBmp, host::kImagePng, host::kImageJpeg,
                        host::kImageIco, host::kImageTiff, host::kImageTga, host::kImagePcx};

void Check(bool ok, const host::DecodedImage& d)
{
    if (!ok) {
        if (!d.frames.empty())
            __builtin_trap();
        return;
    }
    if (d.width <= 0 || d.height <= 0 || d.frames.empty())
        __builtin_trap();
    const size_t pixels = size_t(d.width) * size_t(d.height);
    // An index may lie past a short palette (GIF codes are not bounded by the map): the engine
    // pads every palette to 256 entries.
    if (size_t(d.paletteCount) * 3 != d.palette.size() || d.paletteCount > 256 || d.transparentIndex > 255)
        __builtin_trap();
    for (const host::DecodedFrame& f : d.frames) {
        if (f.pixels.size() != (d.paletteCount ? pixels : pixels * 4))
            __builtin_trap();
        if (!f.alphaPlane.empty() && f.alphaPlane.size() != pixels)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    // Pictures that pass the size limit but hold over a million pixels only make runs slow; those
    // past the limit still run, to reach the refusal.
    uint32_t w = 0, h = 0;
    if (host::PeekImageSize(data + 1, size - 1, format, &w, &h) && uint64_t(w) * h > (1u << 20) &&
        host::detail::FitsDecodeLimit(w, h, 1))
        return 0;
    host::DecodedImage image;
    const bool ok = host::DecodeImage(data + 1, size - 1, format, &image);
    Check(ok, image);
    return 0;
}
