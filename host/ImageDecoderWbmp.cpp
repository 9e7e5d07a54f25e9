// WBMP (wireless bitmap, type 0): a tiny header and rows of 1-bit pixels, most significant bit
// first, rows padded to whole bytes; 1 is white. Decoded as a two-entry palette (0 black,
// 1 white), as the image library gives it.

#include "host/ImageDecoder.h"

namespace host {
namespace detail {

bool DecodeWbmp(const uint8_t* data, size_t size, DecodedImage* out, std::string* error)
{
    uint32_t w = 0, h = 0;
    size_t start = 0;
    if (!ParseWbmpHeader(data, size, &w, &h, &start)) {
        *error = "not a WBMP picture";
        return false;
    }
    if (!FitsDecodeLimit(w, h, 1)) {
        *error = "picture too large or empty";
        return false;
    }
    const size_t rowBytes = (size_t(w) + 7) / 8;
    if ((size - start) / rowBytes < h) {
        *error = "WBMP rows cut short";
        return false;
    }
    out->width = int(w);
    out->height = int(h);
    out->paletteCount = 2;
    out->palette = {0, 0, 0, 255, 255, 255};
    DecodedFrame frame;
    frame.pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = data + start + y * rowBytes;
        for (uint32_t x = 0; x < w; ++x)
            frame.pixels[size_t(y) * w + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    out->frames.push_back(std::move(frame));
    return true;
}

}  // namespace detail
}  // namespace host
