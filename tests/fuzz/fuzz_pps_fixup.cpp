// Fuzz target for the .pps frame decoders: the header's sizes and total, the frame heads' kinds,
// decoded lengths and stored lengths are fixed up to agree with each other and the file before
// decoding, so that mutations reach the run, zlib and delta decoders instead of stopping at the
// first header check. A decoded picture must write back and read again unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmPpsFile.h"

namespace {

template <typename T>
T Get(const std::vector<uint8_t>& d, size_t at)
{
    T v;
    std::memcpy(&v, d.data() + at, sizeof v);
    return v;
}

template <typename T>
void Put(std::vector<uint8_t>* d, size_t at, const T& v)
{
    std::memcpy(d->data() + at, &v, sizeof v);
}

std::vector<uint8_t> FixUp(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> d(data, data + size);
    if (d.size() < sizeof(LmPpsHeader))
        d.resize(sizeof(LmPpsHeader), 0);
    LmPpsHeader h = Get<LmPpsHeader>(d, 0);
    std::memcpy(h.magic, "pps", 3);
    // Small pictures keep every run fast; the decoders' paths do not depend on the size.
    if (h.width == 0 || h.width > 64)
        h.width = uint16_t(1 + h.width % 64);
    if (h.height == 0 || h.height > 64)
        h.height = uint16_t(1 + h.height % 64);
    if (h.frameCount == 0 || h.frameCount > 8)
        h.frameCount = uint16_t(1 + h.frameCount % 8);
    const uint32_t bpp = ImageBytesPerPixel(h.flags);
    const uint32_t frameBytes = uint32_t(h.width) * h.height * bpp;
    h.totalDecoded = frameBytes * h.frameCount;
    const bool block = (h.flags & LM_IMG_BLOCK) != 0;
    const bool paletted = !block && (h.flags & LM_IMG_PALETTED) != 0;
    size_t at = sizeof(LmPpsHeader);
    if (paletted) {
        const size_t room = d.size() > at ? (d.size() - at) / 3 : 0;
        h.paletteCount = uint16_t(std::min<size_t>({h.paletteCount, 256, room}));
        at += size_t(h.paletteCount) * 3;
    } else if (block) {
        if (d.size() < at + kPpsBlockBytes)
            d.resize(at + kPpsBlockBytes, 0);
        at += kPpsBlockBytes;
    }
    for (uint32_t i = 0; i < h.frameCount; ++i) {
        if (d.size() < at + sizeof(LmPpsFrameHead))
            d.resize(at + sizeof(LmPpsFrameHead), 0);
        LmPpsFrameHead f = Get<LmPpsFrameHead>(d, at);
        // The frame's kind must give the image's bytes per pixel.
        f.flags &= ~(PPS_FRAME_PALETTED | PPS_FRAME_ALPHA);
        if (bpp == 1)
            f.flags |= PPS_FRAME_PALETTED;
        else if (bpp == 2)
            f.flags |= PPS_FRAME_PALETTED | PPS_FRAME_ALPHA;
        f.decodedLength = frameBytes;
        at += sizeof(LmPpsFrameHead);
        const size_t left = d.size() - at;
        // The last frame takes what is left when its lengths point past the end.
        f.colourLength = uint32_t(std::min<size_t>(f.colourLength, left));
        f.alphaLength = uint32_t(std::min<size_t>(f.alphaLength, left - f.colourLength));
        if (i + 1 == h.frameCount && f.colourLength + f.alphaLength < left && !(h.flags & LM_IMG_SLICES))
            f.colourLength = uint32_t(left - f.alphaLength);
        Put(&d, at - sizeof(LmPpsFrameHead), f);
        at += f.colourLength + size_t(f.alphaLength);
    }
    if ((h.flags & LM_IMG_SLICES) && d.size() < at + kPpsTrailerBytes)
        d.resize(at + kPpsTrailerBytes, 0);
    h.fileLength = uint32_t(d.size());
    Put(&d, 0, h);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> file = FixUp(data, size);
    LmImage image{};
    const uint32_t total = DecodePps(file.data(), file.size(), &image);
    if (total) {
        if (total != image.pixelBytes || !image.pixels)
            __builtin_trap();
        const std::vector<uint8_t> again = EncodePps(image, image.palette, PPS_CODEC_RAW);
        LmImage back{};
        if (again.empty() || DecodePps(again.data(), again.size(), &back) != total ||
            std::memcmp(back.pixels, image.pixels, total) != 0)
            __builtin_trap();
        FreeImageRecord(&back);
    }
    FreeImageRecord(&image);
    return 0;
}
