// DecodeImage: picks the decoder by format code, refuses data whose header is not that format's,
// and checks the size the header states before any library allocates for it; PeekImageSize
// reads those headers.

#include "host/ImageDecoder.h"

#include <cstring>

namespace host {

namespace {

uint32_t Be16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t Le16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

bool PeekJpeg(const uint8_t* d, size_t n, uint32_t* w, uint32_t* h)
{
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF)
            return false;
        const uint8_t m = d[i + 1];
        if (m == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        const size_t len = Be16(d + i + 2);
        if (len < 2)
            return false;
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
            if (i + 9 > n)
                return false;
            *h = Be16(d + i + 5);
            *w = Be16(d + i + 7);
            return true;
        }
        i += 2 + len;
    }
    return false;
}

bool PeekTiff(const uint8_t* d, size_t n, uint32_t* w, uint32_t* h)
{
    if (n < 8)
        return false;
    const bool le = d[0] == 'I' && d[1] == 'I';
    if (!le && !(d[0] == 'M' && d[1] == 'M'))
        return false;
    auto u16 = [&](size_t o) { return le ? Le16(d + o) : Be16(d + o); };
    auto u32 = [&](size_t o) { return le ? Le32(d + o) : Be32(d + o); };
    const size_t ifd = u32(4);
    if (ifd > n || n - ifd < 2)
        return false;
    const size_t count = u16(ifd);
    bool haveW = false, haveH = false;
    for (size_t k = 0; k < count; ++k) {
        const size_t e = ifd + 2 + 12 * k;
        if (e + 12 > n)
            return false;
        const uint32_t tag = u16(e), type = u16(e + 2);
        if (tag != 256 && tag != 257)
            continue;
        const uint32_t v = type == 3 ? u16(e + 8) : u32(e + 8);
        (tag == 256 ? *w : *h) = v;
        (tag == 256 ? haveW : haveH) = true;
    }
    return haveW && haveH;
}

// An icon's size: the largest of its entries, each a PNG or a BITMAPINFOHEADER (whose height
// counts the colour rows and the mask together); false when any entry's header is not in the
// data, since the loader may pick any of them.
bool PeekIco(const uint8_t* d, size_t n, uint32_t* w, uint32_t* h)
{
    if (n < 6 || Le16(d) != 0 || (Le16(d + 2) != 1 && Le16(d + 2) != 2))
        return false;
    const size_t count = Le16(d + 4);
    if (count == 0 || (n - 6) / 16 < count)
        return false;
    uint64_t bestArea = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + 16 * i;
        const size_t off = Le32(e + 12);
        if (off > n || n - off < 40)
            return false;
        uint32_t ew = 0, eh = 0;
        if (std::memcmp(d + off, "\x89PNG\r\n\x1a\n", 8) == 0) {
            ew = Be32(d + off + 16), eh = Be32(d + off + 20);
        } else {
            if (Le32(d + off) < 40)
                return false;
            const int32_t sw = int32_t(Le32(d + off + 4)), sh = int32_t(Le32(d + off + 8));
            ew = sw < 0 ? 0u - uint32_t(sw) : uint32_t(sw);
            eh = sh < 0 ? 0u - uint32_t(sh) : uint32_t(sh);
        }
        // Any entry too large refuses the file: report it rather than the largest fitting one.
        if (!detail::FitsDecodeLimit(ew, eh, 1)) {
            *w = ew, *h = eh;
            return true;
        }
        if (uint64_t(ew) * eh > bestArea)
            bestArea = uint64_t(ew) * eh, *w = ew, *h = eh;
    }
    return true;
}

// A WBMP multi-byte integer: 7 bits a byte, high bit set on all but the last.
bool WbmpInt(const uint8_t* d, size_t n, size_t* i, uint32_t* v)
{
    uint64_t x = 0;
    for (int k = 0; k < 5; ++k) {
        if (*i >= n)
            return false;
        const uint8_t b = d[(*i)++];
        x = (x << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            if (x > 0xFFFFFFFFu)
                return false;
            *v = uint32_t(x);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace detail {

bool FitsDecodeLimit(uint64_t width, uint64_t height, uint64_t frames)
{
    if (width == 0 || height == 0 || width > uint64_t(kMaxImageSide) || height > uint64_t(kMaxImageSide))
        return false;
    return width * height * 4 * frames <= kMaxDecodedImageBytes;
}

bool ParseWbmpHeader(const uint8_t* d, size_t n, uint32_t* w, uint32_t* h, size_t* dataStart)
{
    size_t i = 0;
    uint32_t type = 0;
    if (!WbmpInt(d, n, &i, &type) || type != 0 || i >= n)
        return false;
    // Fixed header byte; with its top bit set, extension headers follow (skipped).
    uint8_t fix = d[i++];
    while (fix & 0x80) {
        if (i >= n)
            return false;
        fix = d[i++];
    }
    if (!WbmpInt(d, n, &i, w) || !WbmpInt(d, n, &i, h))
        return false;
    *dataStart = i;
    return true;
}

}  // namespace detail

bool PeekImageSize(const uint8_t* d, size_t n, int format, uint32_t* w, uint32_t* h)
{
    if (!d)
        return false;
    switch (format) {
    case kImagePng:
        if (n < 24 || std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0)
            return false;
        *w = Be32(d + 16), *h = Be32(d + 20);
        return true;
    case kImageBmp: {
        if (n < 26 || d[0] != 'B' || d[1] != 'M')
            return false;
        const uint32_t header = Le32(d + 14);
        if (header == 12) {  // OS/2 core header: 16-bit sizes
            *w = Le16(d + 18), *h = Le16(d + 20);
            return true;
        }
        const int32_t sw = int32_t(Le32(d + 18)), sh = int32_t(Le32(d + 22));
        *w = sw < 0 ? 0u - uint32_t(sw) : uint32_t(sw);
        *h = sh < 0 ? 0u - uint32_t(sh) : uint32_t(sh);
        return true;
    }
    case kImageGif:
        if (n < 10 || std::memcmp(d, "GIF", 3) != 0)
            return false;
        *w = Le16(d + 6), *h = Le16(d + 8);
        return true;
    case kImageJpeg:
        return PeekJpeg(d, n, w, h);
    case kImageTiff:
        return PeekTiff(d, n, w, h);
    case kImageTga:
        // No magic: the colour-map type and an image type the loader knows stand for one.
        if (n < 18 || d[1] > 1 ||
            !(d[2] == 1 || d[2] == 2 || d[2] == 3 || d[2] == 9 || d[2] == 10 || d[2] == 11))
            return false;
        *w = Le16(d + 12), *h = Le16(d + 14);
        return true;
    case kImagePcx: {
        if (n < 128 || d[0] != 0x0A)
            return false;
        *w = Le16(d + 8) - Le16(d + 4) + 1, *h = Le16(d + 10) - Le16(d + 6) + 1;
        // Bytes per line must hold a row of every plane: SDL2_image reads the field as signed
        // and allocates that many bytes.
        const uint32_t bits = d[3], planes = d[65], perLine = Le16(d + 66);
        if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes < 1 || planes > 4 ||
            perLine > 0x7FFF || uint64_t(perLine) * 8 < uint64_t(*w) * bits)
            return false;
        return true;
    }
    case kImageIco:
        return PeekIco(d, n, w, h);
    case kImageWbmp: {
        size_t start = 0;
        return detail::ParseWbmpHeader(d, n, w, h, &start);
    }
    default:
        return false;
    }
}

bool DecodeImage(const uint8_t* data, size_t size, int format, DecodedImage* out, std::string* error)
{
    std::string scratch;
    std::string& why = error ? *error : scratch;
    *out = DecodedImage{};
    if (!data || size == 0) {
        why = "no data";
        return false;
    }
    uint32_t w = 0, h = 0;
    const bool known = format == kImageGif || format == kImageWbmp || format == kImageBmp ||
                       format == kImageJpeg || format == kImagePng || format == kImageIco ||
                       format == kImageTiff || format == kImageTga || format == kImagePcx;
    if (!known) {
        why = "cannot decode this format";
        return false;
    }
    // Only a file whose declared format's header parses reaches a decoder, so that the size
    // below is the size the decoder will allocate for.
    if (!PeekImageSize(data, size, format, &w, &h)) {
        why = "not a picture of the declared format";
        return false;
    }
    if (!detail::FitsDecodeLimit(w, h, 1)) {
        why = "picture too large or empty";
        return false;
    }
    bool ok = false;
    switch (format) {
    case kImageGif:
        ok = detail::DecodeGif(data, size, out, &why);
        break;
    case kImageWbmp:
        ok = detail::DecodeWbmp(data, size, out, &why);
        break;
    case kImageBmp:
    case kImageJpeg:
    case kImagePng:
    case kImageIco:
    case kImageTiff:
    case kImageTga:
    case kImagePcx:
        ok = detail::DecodeWithSdlImage(data, size, format, out, &why);
        break;
    default:
        why = "cannot decode this format";
        break;
    }
    if (!ok)
        *out = DecodedImage{};
    return ok;
}

}  // namespace host
