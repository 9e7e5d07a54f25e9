// Decoding of picture files for the image cache: common image files through the platform
// image library (host/ImageDecoder.h), .pps pictures through DecodePps.

#include <cstring>

#include "engine/core/LmPaintModule.h"
#include "engine/core/LmPps.h"
#include "host/ImageDecoder.h"

namespace {

// Turns the bytes of a picture file into an LmImage that owns its pixel, palette and delay blocks.
// The extension hash picks the path: .pps pictures have their own decoder, extensions in the table
// below go to the platform library, and others are refused. Library frames are copied one after
// another into a single pixel block, as 4 bytes per pixel or as palette indices. That path builds
// a local record and writes *out only on success.
struct FormatByExtension {
    const char* extension;
    int format;
};

// The image library's format codes by extension.
constexpr FormatByExtension kFormats[] = {
    {".bmp", host::kImageBmp},   {".gif", host::kImageGif}, {".jpg", host::kImageJpeg},
    {".jpeg", host::kImageJpeg}, {".png", host::kImagePng}, {".ico", host::kImageIco},
    {".tif", host::kImageTiff},  {".tga", host::kImageTga}, {".pcx", host::kImagePcx},
    {".wbmp", host::kImageWbmp}, {".wmf", host::kImageWmf}, {".mng", host::kImageMng},
};

int FormatOf(uint32_t extensionHash)
{
    for (const FormatByExtension& f : kFormats)
        if (HashExtension(f.extension) == extensionHash)
            return f.format;
    return 0;
}

// Delay of a frame in ms from the library's hundredths; 0 means 40 ms.
uint32_t FrameDelayMs(uint32_t hundredths)
{
    return hundredths ? hundredths * 10 : 40;
}

}  // namespace

int CLmPaintModule::DecodePpsImage(const uint8_t* data, uint32_t size, LmImage* out)
{
    if (!data || !out)
        return 0;
    if (!DecodePps(data, size, out))
        return 0;
    // The flag can be tested only after decoding, when the record is already filled, so its blocks
    // are freed before the refusal.
    if (out->flags & LM_IMG_BLOCK) {
        FreeImageRecord(out);
        return 0;
    }
    return 1;
}

int CLmPaintModule::DecodeImageFile(const uint8_t* data, uint32_t size, uint32_t extensionHash, LmImage* out)
{
    if (!data || !out)
        return 0;
    if (extensionHash == HashExtension(".pps"))
        return DecodePpsImage(data, size, out);
    const int format = FormatOf(extensionHash);
    if (!format)
        return 0;
    host::DecodedImage d;
    if (!host::DecodeImage(data, size, format, &d) || d.frames.empty())
        return 0;

    LmImage image{};
    image.width = uint16_t(d.width);
    image.height = uint16_t(d.height);
    image.flags = (d.transparent ? LM_IMG_TRANSPARENT : 0) | (d.alpha ? LM_IMG_ALPHA : 0);
    // Only the first frame of an icon is kept, so an icon is not marked animated and gets no
    // delays.
    const size_t frames = format == host::kImageIco ? 1 : d.frames.size();
    image.frameCount = uint16_t(frames);
    if (frames > 1)
        image.flags |= LM_IMG_ANIMATED;
    const int paletteBytes = d.paletteCount * 4;
    // 1 to 256 palette entries give 4 to 1024 and count as paletted; 0 entries, or 257 (1028) and
    // more, count as true colour.
    const bool trueColour = paletteBytes < 4 || paletteBytes > 1027;
    if (!trueColour)
        image.flags |= LM_IMG_PALETTED;
    const uint64_t area = uint64_t(d.width) * uint64_t(d.height);
    const uint64_t bytes = area * frames * ImageBytesPerPixel(image.flags);
    // The size is worked out in 64 bits and held against the limit before it is narrowed to 32.
    if (bytes == 0 || bytes > host::kMaxDecodedImageBytes || !AllocImagePixels(&image, uint32_t(bytes)))
        return 0;
    if (trueColour) {
        if (d.transparent)
            image.transparent = d.transparentColour;
    } else {
        if (!AllocImagePalette(&image, uint16_t(d.paletteCount))) {
            FreeImageRecord(&image);
            return 0;
        }
        // Entries are copied as 3 bytes each; the factor 4 above serves only the range test.
        std::memcpy(image.palette, d.palette.data(), size_t(d.paletteCount) * 3);
        image.transparent = d.transparentIndex >= 0 ? uint32_t(d.transparentIndex) : kLmNoTransparentIndex;
    }
    if (frames > 1 && !AllocImageDelays(&image, image.frameCount)) {
        FreeImageRecord(&image);
        return 0;
    }

    const bool alpha = d.alpha;
    const bool keyed = d.transparent;
    const uint32_t keyColour = image.transparent;  // 0x00BBGGRR
    uint64_t transparentPixels = 0;
    for (size_t f = 0; f < frames; ++f) {
        const host::DecodedFrame& src = d.frames[f];
        if (frames > 1)
            image.frameDelays[f] = FrameDelayMs(src.delay);
        if (trueColour) {
            // A frame with too few bytes is skipped, as the loop would read past its end; the
            // other frames are still copied.
            if (src.pixels.size() < area * 4)
                continue;
            // With an area of 100 pixels, frame 2 starts at byte 800.
            uint8_t* o = image.pixels + f * area * 4;
            for (uint64_t i = 0; i < area; ++i) {
                const uint8_t* p = src.pixels.data() + i * 4;
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
                // Real alpha wins over the colour key. Without it, bytes 0x10, 0x20, 0x30 form
                // 0x00102030 and become fully transparent if that equals the key.
                if (alpha) {
                    o[3] = p[3];
                } else if (keyed &&
                           (uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16) == keyColour) {
                    o[3] = 0;
                    ++transparentPixels;
                } else {
                    o[3] = 255;
                }
                o += 4;
            }
        } else {
            if (src.pixels.size() < area || (alpha && src.alphaPlane.size() < area))
                continue;
            // With alpha each pixel takes two bytes, index then alpha, so the frame stride
            // doubles.
            uint8_t* o = image.pixels + f * area * (alpha ? 2 : 1);
            for (uint64_t i = 0; i < area; ++i) {
                const uint8_t v = src.pixels[i];
                *o++ = v;
                if (alpha)
                    *o++ = src.alphaPlane[i];
                else if (keyed && v == image.transparent)
                    ++transparentPixels;
            }
        }
    }
    // A key that matched no pixel in the copied frames makes nothing transparent, so the flag is
    // dropped. Pictures with alpha keep it, because their matches are not counted.
    if (!alpha && transparentPixels == 0)
        image.flags &= ~LM_IMG_TRANSPARENT;
    *out = image;
    return 1;
}
