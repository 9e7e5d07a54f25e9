/*
 * Allocates, frees, copies and cuts image records that own their pixel, palette and delay blocks.
 * The blocks come from one zero-filling allocator, so a null pointer after an allocation means
 * that memory ran out, not that the block is empty. Copying and frame cutting build a complete
 * local record and assign it to the target as the last step, so the target is not seen half
 * filled.
 */
#include "engine/core/LmImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

void* AllocZeroed(size_t bytes)
{
    // calloc(0) may answer null; a record with an empty block still needs a valid pointer.
    return std::calloc(bytes ? bytes : 1, 1);
}

void* Duplicate(const void* source, size_t bytes)
{
    void* copy = AllocZeroed(bytes);
    if (copy && bytes)
        std::memcpy(copy, source, bytes);
    return copy;
}

}  // namespace

size_t LmPaletteBytes(uint16_t paletteCount)
{
    // Three bytes per entry: 16 entries still take 256 x 3 = 768 bytes, while 300 take 900.
    return std::max<size_t>(paletteCount, kLmMinPaletteEntries) * 3;
}

bool AllocImagePixels(LmImage* image, uint32_t bytes)
{
    std::free(image->pixels);
    image->pixels = static_cast<uint8_t*>(AllocZeroed(bytes));
    // The size follows the pointer: after a failed allocation both say empty, and the old block is
    // already gone.
    image->pixelBytes = image->pixels ? bytes : 0;
    return image->pixels != nullptr;
}

bool AllocImagePalette(LmImage* image, uint16_t paletteCount)
{
    std::free(image->palette);
    image->palette = static_cast<uint8_t*>(AllocZeroed(LmPaletteBytes(paletteCount)));
    image->paletteCount = image->palette ? paletteCount : 0;
    return image->palette != nullptr;
}

bool AllocImageDelays(LmImage* image, uint16_t frameCount)
{
    std::free(image->frameDelays);
    image->frameDelays = static_cast<uint32_t*>(AllocZeroed(size_t(frameCount) * sizeof(uint32_t)));
    return image->frameDelays != nullptr;
}

void FreeImageRecord(LmImage* image)
{
    if (!image)
        return;
    // Every block is freed whatever the flags say: a block image keeps its block in palette
    // without LM_IMG_PALETTED, and a flag cleared by a caller must not leak a block.
    std::free(image->frameDelays);
    std::free(image->palette);
    std::free(image->pixels);
    std::memset(image, 0, sizeof(*image));
}

void CopyImageRecord(const LmImage* image, LmImage* out, bool withPixels)
{
    if (!image || !out)
        return;
    // The byte copy also takes over image's pointers; they are cleared at once, or both records
    // would free the same blocks.
    LmImage copy = *image;
    copy.frameDelays = nullptr;
    copy.palette = nullptr;
    copy.pixels = nullptr;
    copy.pixelBytes = 0;
    if (image->frameDelays)
        copy.frameDelays = static_cast<uint32_t*>(
            Duplicate(image->frameDelays, size_t(image->frameCount) * sizeof(uint32_t)));
    if (image->palette)
        copy.palette = static_cast<uint8_t*>(Duplicate(image->palette, LmPaletteBytes(image->paletteCount)));
    if (withPixels && image->pixels) {
        copy.pixels = static_cast<uint8_t*>(Duplicate(image->pixels, image->pixelBytes));
        copy.pixelBytes = copy.pixels ? image->pixelBytes : 0;
    }
    copy.columns = 1;
    copy.timeStamp = 0;
    copy.reserved = 0;
    // Freed only now, so that copying a record onto itself works.
    FreeImageRecord(out);
    *out = copy;
}

int ExtractFrameImage(LmImage* out, const LmImage* sheet, int n)
{
    if (!out || !sheet || !sheet->pixels || n < 0 || IsPalettedImageFlags(sheet->flags))
        return 0;
    const uint64_t columns = sheet->columns > 1 ? uint64_t(sheet->columns) : 1;
    const uint64_t frameRow = uint64_t(sheet->width) * 4;
    const uint64_t sheetRow = frameRow * columns;
    const uint64_t column = uint64_t(n) % columns;
    const uint64_t row = uint64_t(n) / columns;
    // Byte offset of the frame's top left pixel. With 10 x 8 frames in 4 columns, frame 6 is row
    // 1, column 2: 8 x 160 + 2 x 40 = 1360.
    const uint64_t first = (row * sheet->height) * sheetRow + column * frameRow;
    // The frame's last line must end inside the block: 1360 + 7 x 160 + 40 = 2520 bytes in that
    // example. Height 0 is refused first, as height - 1 has no meaning for it.
    if (sheet->height == 0 || first + (uint64_t(sheet->height) - 1) * sheetRow + frameRow > sheet->pixelBytes)
        return 0;
    const uint64_t bytes = frameRow * sheet->height;
    LmImage frame{};
    if (!AllocImagePixels(&frame, static_cast<uint32_t>(bytes)))
        return 0;
    for (uint32_t y = 0; y < sheet->height; ++y)
        std::memcpy(frame.pixels + y * frameRow, sheet->pixels + first + y * sheetRow, frameRow);
    frame.width = sheet->width;
    frame.height = sheet->height;
    frame.transparent = sheet->transparent;
    frame.frameCount = 1;
    frame.flags = sheet->flags & ~LM_IMG_ANIMATED;
    frame.sliceX = sheet->sliceX;
    frame.sliceY = sheet->sliceY;
    frame.columns = 1;
    *out = frame;
    return 1;
}
