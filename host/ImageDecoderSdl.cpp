// BMP, PNG, JPEG, ICO, TIFF, TGA and PCX through SDL2_image, from memory, by the loader of the
// format code only (never by what the content looks like). Palette surfaces stay paletted (their colour key
// is the transparent index; palette alpha other than the key's becomes an alpha plane); other surfaces become
// B, G, R, A, their colour key the transparent colour. An alpha channel counts as valid only when some pixel
// is not opaque: SDL2_image gives TIFF and ICO an alpha channel always.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/ImageDecoder.h"
#include "host/LibraryAllocations.h"

namespace host {
namespace detail {

namespace {

// SDL keeps its error text in a per-thread block that it never frees when a thread other than
// the main one ends (the communication thread decodes the wait notice's skin): SDL_image's calls
// run inside a LibraryAllocations.

// The declared format's own loader: SDL2_image's generic entry sniffs the content and would run
// whichever loader matches (PNM, SVG, XCF ...), bypassing the size check made on the declared
// format's header.
using Loader = SDL_Surface* (*)(SDL_RWops*);
Loader LoaderFor(int format)
{
    switch (format) {
    case kImageBmp:
        return IMG_LoadBMP_RW;
    case kImageJpeg:
        return IMG_LoadJPG_RW;
    case kImagePng:
        return IMG_LoadPNG_RW;
    case kImageIco:
        return IMG_LoadICO_RW;
    case kImageTiff:
        return IMG_LoadTIF_RW;
    case kImageTga:
        return IMG_LoadTGA_RW;
    case kImagePcx:
        return IMG_LoadPCX_RW;
    default:
        return nullptr;
    }
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The palette index of pixel x of a row of an INDEX1/2/4/8 surface.
int IndexAt(const uint8_t* row, int x, int bits, bool lsbFirst)
{
    if (bits == 8)
        return row[x];
    const int perByte = 8 / bits;
    const uint8_t b = row[x / perByte];
    const int slot = x % perByte;
    const int shift = lsbFirst ? slot * bits : 8 - bits - slot * bits;
    return (b >> shift) & ((1 << bits) - 1);
}

bool Paletted(SDL_Surface* s, DecodedImage* out, std::string* error)
{
    const SDL_Palette* pal = s->format->palette;
    const int bits = s->format->BitsPerPixel;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
        *error = "unsupported palette depth";
        return false;
    }
    // A colour map of no entries (a TGA may say so) leaves the indexes nothing to name, and an
    // empty palette would read as true colour to the engine.
    if (pal->ncolors < 1) {
        *error = "paletted picture without colours";
        return false;
    }
    const bool lsb = SDL_PIXELORDER(s->format->format) == SDL_BITMAPORDER_4321;
    Uint32 key = 0;
    const bool keyed = SDL_GetColorKey(s, &key) == 0 && key < Uint32(pal->ncolors);
    out->paletteCount = pal->ncolors;
    bool alpha = false;
    for (int i = 0; i < pal->ncolors; ++i) {
        out->palette.push_back(pal->colors[i].r);
        out->palette.push_back(pal->colors[i].g);
        out->palette.push_back(pal->colors[i].b);
        if (pal->colors[i].a != 255 && !(keyed && Uint32(i) == key))
            alpha = true;
    }
    out->transparent = keyed;
    out->transparentIndex = keyed ? int(key) : -1;
    out->alpha = alpha;
    DecodedFrame frame;
    frame.pixels.resize(size_t(s->w) * size_t(s->h));
    if (alpha)
        frame.alphaPlane.resize(frame.pixels.size());
    const uint8_t* base = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        const uint8_t* row = base + size_t(y) * size_t(s->pitch);
        for (int x = 0; x < s->w; ++x) {
            int v = IndexAt(row, x, bits, lsb);
            if (v >= pal->ncolors)
                v = 0;
            const size_t at = size_t(y) * size_t(s->w) + size_t(x);
            frame.pixels[at] = uint8_t(v);
            if (alpha)
                frame.alphaPlane[at] = (keyed && Uint32(v) == key) ? 0 : pal->colors[v].a;
        }
    }
    out->frames.push_back(std::move(frame));
    return true;
}

bool TrueColour(SDL_Surface* s, DecodedImage* out, std::string* error)
{
    Uint32 key = 0;
    if (SDL_GetColorKey(s, &key) == 0) {
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(key, s->format, &r, &g, &b);
        out->transparent = true;
        out->transparentColour = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
        SDL_SetColorKey(s, SDL_FALSE, 0);
    }
    const bool hasAlphaChannel = s->format->Amask != 0;
    SurfacePtr c(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_BGRA32, 0));
    if (!c) {
        *error = SDL_GetError();
        return false;
    }
    DecodedFrame frame;
    const size_t rowBytes = size_t(c->w) * 4;
    frame.pixels.resize(rowBytes * size_t(c->h));
    bool translucent = false;
    for (int y = 0; y < c->h; ++y) {
        uint8_t* dst = frame.pixels.data() + size_t(y) * rowBytes;
        std::memcpy(dst, static_cast<const uint8_t*>(c->pixels) + size_t(y) * size_t(c->pitch), rowBytes);
        for (size_t i = 3; i < rowBytes; i += 4) {
            if (!hasAlphaChannel)
                dst[i] = 255;
            else if (dst[i] != 255)
                translucent = true;
        }
    }
    out->alpha = translucent;
    if (!translucent)
        for (size_t i = 3; i < frame.pixels.size(); i += 4)
            frame.pixels[i] = 255;
    out->frames.push_back(std::move(frame));
    return true;
}

// The PNG stored in an icon's largest entry (icons since Windows Vista keep big images as PNG,
// which SDL2_image's ICO reader does not take); false when that entry is a bitmap.
bool FindIconPng(const uint8_t* d, size_t n, size_t* offset, size_t* length)
{
    if (n < 6 || d[0] || d[1] || (d[2] != 1 && d[2] != 2) || d[3])
        return false;
    const size_t count = size_t(d[4]) | size_t(d[5]) << 8;
    uint64_t bestArea = 0;
    size_t bestOffset = 0, bestLength = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + 16 * i;
        if (6 + 16 * (i + 1) > n)
            return false;
        const uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const size_t len = size_t(e[8]) | size_t(e[9]) << 8 | size_t(e[10]) << 16 | size_t(e[11]) << 24;
        const size_t off = size_t(e[12]) | size_t(e[13]) << 8 | size_t(e[14]) << 16 | size_t(e[15]) << 24;
        if (w * h > bestArea)
            bestArea = w * h, bestOffset = off, bestLength = len;
    }
    if (!bestArea || bestOffset > n || n - bestOffset < bestLength || bestLength < 8 ||
        std::memcmp(d + bestOffset, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    *offset = bestOffset;
    *length = bestLength;
    return true;
}

// Whether every chunk of the PNG, up to IEND, lies inside the data. SDL2_image's PNG reader
// ignores short reads, so a chunk running past the end makes libpng read stale bytes as
// further chunks, which can go on without end.
bool PngChunksComplete(const uint8_t* d, size_t n)
{
    if (n < 8 || std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    size_t at = 8;
    while (n - at >= 12) {
        const uint32_t length =
            uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
        if (length > 0x7FFFFFFFu || n - at - 12 < length)
            return false;
        const bool end = std::memcmp(d + at + 4, "IEND", 4) == 0;
        at += 12 + size_t(length);
        if (end)
            return true;
    }
    return false;
}

}  // namespace

bool DecodeWithSdlImage(const uint8_t* data, size_t size, int format, DecodedImage* out, std::string* error)
{
    Loader load = LoaderFor(format);
    if (!load || size > size_t(INT_MAX)) {
        *error = "cannot decode this format";
        return false;
    }
    size_t pngOffset = 0, pngLength = 0;
    if (format == kImageIco && FindIconPng(data, size, &pngOffset, &pngLength)) {
        uint32_t w = 0, h = 0;
        if (PeekImageSize(data + pngOffset, pngLength, kImagePng, &w, &h) && !FitsDecodeLimit(w, h, 1)) {
            *error = "picture too large or empty";
            return false;
        }
        data += pngOffset;
        size = pngLength;
        load = IMG_LoadPNG_RW;
    }
    if (load == IMG_LoadPNG_RW && !PngChunksComplete(data, size)) {
        *error = "PNG cut short or damaged";
        return false;
    }
    SurfacePtr s;
    {
        LibraryAllocations ignore;
        static std::once_flag once;
        std::call_once(once, [] { IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF); });
        SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
        if (!rw) {
            *error = SDL_GetError();
            return false;
        }
        s.reset(load(rw));
        SDL_RWclose(rw);
    }
    if (!s) {
        *error = IMG_GetError();
        return false;
    }
    if (!FitsDecodeLimit(uint64_t(std::max(s->w, 0)), uint64_t(std::max(s->h, 0)), 1)) {
        *error = "picture too large or empty";
        return false;
    }
    out->width = s->w;
    out->height = s->h;
    if (SDL_MUSTLOCK(s.get()))
        SDL_LockSurface(s.get());
    const bool ok = s->format->palette ? Paletted(s.get(), out, error) : TrueColour(s.get(), out, error);
    if (SDL_MUSTLOCK(s.get()))
        SDL_UnlockSurface(s.get());
    return ok;
}

}  // namespace detail
}  // namespace host
