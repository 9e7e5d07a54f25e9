// Files the display reads and writes: .cur cursors (the BMP form of the icon format) and PNG
// screenshots of presented frames.
#include <zlib.h>

#include <cstring>

#include "host/DisplayBackend.h"

namespace host {
namespace detail {
namespace {

// Decodes one cursor image from .cur or .ico bytes and packs presented pixels into a PNG, without
// keeping state between calls. Decoding checks header fields and offsets first, then turns colour
// rows, palette and mask into top-down 32-bit pixels. Encoding writes unfiltered rows, lets zlib
// pack them and wraps the result in chunks. ReadLe has no bounds check of its own, so a caller
// must have proved the range before it reads.
std::uint32_t ReadLe(const std::vector<unsigned char>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

void PutBe32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<unsigned char>(v >> s));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC runs over type and data but not over the length, which is why start is taken after
    // the length was written.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBe32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// Sets out only on success; rejected input leaves it untouched. Only the first directory entry is
// looked at.
bool DecodeCursorFile(const std::vector<unsigned char>& b, CursorImage* out)
{
    // ICONDIR: reserved 0, type (2 cursor, 1 icon), count; then 16-byte entries.
    if (b.size() < 22 || ReadLe(b, 0, 2) != 0)
        return false;
    std::uint32_t type = ReadLe(b, 2, 2);
    if ((type != 1 && type != 2) || ReadLe(b, 4, 2) == 0)
        return false;
    // An icon entry uses these two fields for planes and bit count, so only type 2 has a hot spot.
    std::uint32_t hotX = type == 2 ? ReadLe(b, 10, 2) : 0;
    std::uint32_t hotY = type == 2 ? ReadLe(b, 12, 2) : 0;
    std::uint32_t size = ReadLe(b, 14, 4);
    std::uint32_t offset = ReadLe(b, 18, 4);
    // Comparing size with what is left after offset avoids the 32-bit overflow that offset + size
    // could have.
    if (offset > b.size() || size > b.size() - offset || size < 40)
        return false;
    std::size_t at = offset;
    std::uint32_t headerSize = ReadLe(b, at, 4);
    if (headerSize < 40 || headerSize > size)
        return false;  // PNG-form entries are not read here
    std::int32_t width = static_cast<std::int32_t>(ReadLe(b, at + 4, 4));
    std::int32_t height2 = static_cast<std::int32_t>(ReadLe(b, at + 8, 4));
    std::uint32_t bpp = ReadLe(b, at + 14, 2);
    std::uint32_t compression = ReadLe(b, at + 16, 4);
    std::uint32_t colours = ReadLe(b, at + 32, 4);
    if (width <= 0 || width > 256 || height2 <= 0 || height2 > 512 || compression != 0)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    // The stored height counts colour rows and mask rows together: 64 means a cursor 32 pixels
    // high.
    int height = height2 / 2;
    if (height <= 0)
        return false;
    std::uint32_t paletteCount = bpp <= 8 ? (colours != 0 ? colours : (1u << bpp)) : 0;
    if (paletteCount > 256)
        return false;
    std::size_t palette = at + headerSize;
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, rounded up to 256,
    // so 32 bytes.
    std::size_t xorStride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    std::size_t andStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::size_t xorAt = palette + paletteCount * 4;
    std::size_t andAt = xorAt + xorStride * height;
    std::size_t end = offset + static_cast<std::size_t>(size);
    // The colour rows must fit completely, while a mask that is cut short is merely ignored.
    if (andAt > end)
        return false;
    bool haveMask = andAt + andStride * height <= end;

    CursorImage img;
    img.width = width;
    img.height = height;
    // A hot spot outside the image falls back to 0, since SDL refuses to make a colour cursor with
    // one.
    img.hotX = static_cast<int>(hotX < static_cast<std::uint32_t>(width) ? hotX : 0);
    img.hotY = static_cast<int>(hotY < static_cast<std::uint32_t>(height) ? hotY : 0);
    img.pixels.resize(static_cast<std::size_t>(width) * height);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        std::size_t row = xorAt + xorStride * (height - 1 - y);  // rows are stored bottom-up
        for (int x = 0; x < width; ++x) {
            std::uint32_t px = 0;
            if (bpp == 32) {
                px = ReadLe(b, row + x * 4, 4);
                if (px >> 24)
                    anyAlpha = true;
            } else if (bpp == 24) {
                px = ReadLe(b, row + x * 3, 3) | 0xFF000000u;
            } else {
                std::size_t bit = static_cast<std::size_t>(x) * bpp;
                // The leftmost pixel sits in the high bits: at 4 bits, x = 1 gives bit 4 and a
                // shift of 8 - 4 - 4 = 0, so the low nibble.
                unsigned v = (b[row + bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                px = v < paletteCount ? (ReadLe(b, palette + v * 4, 3) | 0xFF000000u) : 0xFF000000u;
            }
            img.pixels[static_cast<std::size_t>(y) * width + x] = px;
        }
    }
    // If every alpha byte is 0, the image would be invisible; it is made opaque and the mask below
    // decides what shows.
    if (bpp == 32 && !anyAlpha) {
        for (std::uint32_t& px : img.pixels)
            px |= 0xFF000000u;
    }
    // A set mask bit makes the pixel transparent. Real alpha in a 32-bit image takes the mask's
    // place.
    if (haveMask && !(bpp == 32 && anyAlpha)) {
        for (int y = 0; y < height; ++y) {
            std::size_t row = andAt + andStride * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                if ((b[row + x / 8] >> (7 - x % 8)) & 1)
                    img.pixels[static_cast<std::size_t>(y) * width + x] = 0;
            }
        }
    }
    *out = std::move(img);
    return true;
}

// The pixels must hold width * height values without row padding. An empty result means that zlib
// failed.
std::vector<unsigned char> EncodePng(const std::uint32_t* pixels, int width, int height)
{
    std::vector<unsigned char> raw;
    raw.reserve((static_cast<std::size_t>(width) * 4 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
            raw.push_back(static_cast<unsigned char>(p >> 24));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    PutBe32(ihdr, static_cast<std::uint32_t>(width));
    PutBe32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
    PutChunk(out, "IHDR", ihdr);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace detail
}  // namespace host
