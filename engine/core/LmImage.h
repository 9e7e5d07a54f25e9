#pragma once
// The decoded picture: one record owning a pixel block with all frames of a still or animated
// picture, 32-bit B, G, R, A or 8-bit palette indexes (optionally index+alpha pairs), and the
// record operations that free, copy and cut frames out of it.
//
// The record is plain data (it is copied byte for byte into the image cache's pool blocks);
// its blocks come from std::malloc and are released by FreeImageRecord. Invariants every
// writer of an LmImage keeps:
//   - pixels holds pixelBytes = width x height x frameCount x bytes per pixel;
//   - palette, when present, holds LmPaletteBytes(image) bytes (at least 256 entries, zero
//     padded, so that any 8-bit index reads inside it; the 32-byte block of an LM_IMG_BLOCK
//     image sits at its start);
//   - frameDelays, when present, holds frameCount entries.

#include <cstddef>
#include <cstdint>

constexpr uint32_t LM_IMG_TRANSPARENT = 0x1;
constexpr uint32_t LM_IMG_BLOCK = 0x2;
constexpr uint32_t LM_IMG_PALETTED = 0x4;
constexpr uint32_t LM_IMG_ALPHA = 0x8;
constexpr uint32_t LM_IMG_ANIMATED = 0x10;
constexpr uint32_t LM_IMG_SLICES = 0x20;
constexpr uint32_t LM_IMG_CHANGED = 0x200;

constexpr uint32_t kLmNoTransparentIndex = 256;
constexpr size_t kLmImageBlockBytes = 32;
constexpr size_t kLmMinPaletteEntries = 256;

struct LmImage {
    uint32_t serial;
    uint16_t width;
    uint16_t height;
    uint8_t* pixels;
    uint32_t pixelBytes;
    uint32_t transparent;
    uint16_t frameCount;
    uint32_t flags;
    uint8_t* palette;
    uint16_t paletteCount;
    uint32_t* frameDelays;
    int16_t sliceX;
    int16_t sliceY;
    int32_t columns;
    uint32_t timeStamp;
    uint32_t reserved;
};

// 8-bit pixels (palette indexes) for LM_IMG_PALETTED and LM_IMG_BLOCK images.
inline bool IsPalettedImageFlags(uint32_t flags)
{
    return (flags & (LM_IMG_PALETTED | LM_IMG_BLOCK)) != 0;
}
// Bytes per pixel of an image with these flags: 4, or 1 / 2 for paletted without / with alpha.
inline uint32_t ImageBytesPerPixel(uint32_t flags)
{
    if (IsPalettedImageFlags(flags))
        return (flags & LM_IMG_ALPHA) ? 2 : 1;
    return 4;
}
// Size of one frame in bytes, in 64 bits so that no product of 16-bit fields wraps.
inline uint64_t ImageFrameBytes(const LmImage& image)
{
    return uint64_t(image.width) * image.height * ImageBytesPerPixel(image.flags);
}

// Bytes of a palette block for a record with this palette count (see the invariants above).
size_t LmPaletteBytes(uint16_t paletteCount);

// Block allocations for writers of image records: zero-filled, null when memory runs out.
// AllocImagePalette also sets paletteCount. Each frees what the field held before.
bool AllocImagePixels(LmImage* image, uint32_t bytes);
bool AllocImagePalette(LmImage* image, uint16_t paletteCount);
bool AllocImageDelays(LmImage* image, uint16_t frameCount);

// Frees the record's blocks and zero-fills it; nothing for null.
void FreeImageRecord(LmImage* image);

// Frees what out holds, then makes it a copy of image with blocks of its own: delays, palette
// and, with withPixels, the pixels (otherwise pixels null and pixelBytes 0); columns 1,
// timeStamp 0, reserved 0. Nothing when either pointer is null. image == out is allowed.
void CopyImageRecord(const LmImage* image, LmImage* out, bool withPixels);

// Makes out a new single-frame 32-bit image holding frame n of a 32-bit sprite sheet (columns
// 0 counts as 1). Answers 0, out untouched, when the sheet is paletted or the frame lies
// outside its pixels; 1 otherwise. out is overwritten, not freed first.
int ExtractFrameImage(LmImage* out, const LmImage* sheet, int n);
