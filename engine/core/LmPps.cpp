/*
 * Converts a whole multi-frame image to and from the bytes of a .pps file. Encoding codes every
 * frame first, choosing between the plain frame and its difference from the one before, because
 * the header needs the final file length; only then is the file laid out in one buffer. Decoding
 * walks the frame heads once to check them and a second time to decode, building a private record
 * that is handed to the caller's image after the last step that can fail. The coding of a single
 * frame is left to EncodePpsFrame and DecodePpsFrame.
 */
#include "engine/core/LmPps.h"

#include <cstring>

#include "engine/core/LmPpsFrame.h"

namespace {

constexpr uint32_t kFrameHeadBytes = sizeof(LmPpsFrameHead);

// The frame flags that carry the kind of an image's frames.
uint32_t FrameKindFlags(uint32_t imageFlags)
{
    uint32_t flags = 0;
    if (IsPalettedImageFlags(imageFlags))
        flags |= PPS_FRAME_PALETTED;
    if (imageFlags & LM_IMG_ALPHA)
        flags |= PPS_FRAME_ALPHA;
    return flags;
}

bool IsKnownCodec(int codec)
{
    return codec == PPS_CODEC_RAW || codec == PPS_CODEC_RUNS || codec == PPS_CODEC_RUNS_ZALPHA ||
           codec == PPS_CODEC_ZLIB || codec == PPS_CODEC_BEST;
}

struct CodedFrame {
    LmPpsFrameHead head;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;
};

// Copies the record out because heads follow data of any length and may lie at an unaligned
// address.
template <class T>
T ReadRecord(const uint8_t* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

}  // namespace

std::vector<uint8_t> EncodePps(const LmImage& image, const uint8_t* block, int codec)
{
    if (!IsKnownCodec(codec) || !image.pixels || image.width == 0 || image.height == 0 ||
        image.frameCount == 0)
        return {};
    const uint64_t frameBytes = ImageFrameBytes(image);
    const uint64_t total = frameBytes * image.frameCount;
    // The header stores the decoded total in 32 bits, so a larger picture cannot be written.
    if (total > image.pixelBytes || total > UINT32_MAX)
        return {};
    // The block and the palette share one place after the header; when both flags are set, the
    // block wins. DecodePps applies the same rule, and the two must stay in step.
    const bool isBlock = (image.flags & LM_IMG_BLOCK) != 0;
    const bool isPaletted = !isBlock && (image.flags & LM_IMG_PALETTED) != 0;
    if (isPaletted && image.paletteCount > 0 && !image.palette)
        return {};
    const bool animated = image.frameCount > 1;

    std::vector<CodedFrame> frames(image.frameCount);
    std::vector<uint8_t> trial;
    uint64_t fileLength = sizeof(LmPpsHeader);
    fileLength += isBlock ? kPpsBlockBytes : isPaletted ? uint64_t(image.paletteCount) * 3 : 0;
    for (uint32_t i = 0; i < image.frameCount; ++i) {
        const uint8_t* current = image.pixels + i * frameBytes;
        CodedFrame& plain = frames[i];
        plain.head = {};
        plain.head.flags = FrameKindFlags(image.flags);
        if (animated && image.frameDelays)
            plain.head.delay = image.frameDelays[i];
        if (!EncodePpsFrame(current, image.width, image.height, codec, &plain.head, &plain.colour,
                            &plain.alpha))
            return {};
        if (i > 0) {
            const uint8_t* previous = current - frameBytes;
            trial.assign(current, current + frameBytes);
            // The difference is taken over the whole interleaved pixels, before planes are split,
            // so the decoder must XOR after joining them.
            for (uint64_t k = 0; k < frameBytes; ++k)
                trial[k] ^= previous[k];
            CodedFrame delta;
            delta.head = {};
            delta.head.flags = FrameKindFlags(image.flags) | PPS_FRAME_DELTA;
            delta.head.delay = plain.head.delay;
            if (!EncodePpsFrame(trial.data(), image.width, image.height, codec, &delta.head, &delta.colour,
                                &delta.alpha))
                return {};
            // The delta must be strictly smaller, so a tie keeps the plain frame: 1000 bytes
            // against 60 takes the delta, 1000 against 1000 does not. With PPS_CODEC_RAW both
            // lengths are equal and no delta is ever kept.
            if (uint64_t(delta.head.colourLength) + delta.head.alphaLength <
                uint64_t(plain.head.colourLength) + plain.head.alphaLength)
                plain = std::move(delta);
        }
        // The sum must count exactly the parts written below, because the buffer is allocated from
        // it and the writes are not checked again.
        fileLength += kFrameHeadBytes + uint64_t(plain.head.colourLength) + plain.head.alphaLength;
    }
    if (image.flags & LM_IMG_SLICES)
        fileLength += kPpsTrailerBytes;
    if (fileLength > UINT32_MAX)
        return {};

    LmPpsHeader header{};
    std::memcpy(header.magic, "pps", 3);
    header.codec = static_cast<uint8_t>(codec);
    header.flags = image.flags;
    header.frameCount = image.frameCount;
    header.width = image.width;
    header.height = image.height;
    header.transparent = image.transparent;
    header.totalDecoded = static_cast<uint32_t>(total);
    header.fileLength = static_cast<uint32_t>(fileLength);
    header.paletteCount = image.paletteCount;

    std::vector<uint8_t> file(fileLength);
    uint8_t* w = file.data();
    std::memcpy(w, &header, sizeof(header));
    w += sizeof(header);
    if (isBlock) {
        // The buffer starts zero-filled, so skipping the copy leaves a block of zeros.
        if (block)
            std::memcpy(w, block, kPpsBlockBytes);
        w += kPpsBlockBytes;
    } else if (isPaletted) {
        const size_t paletteBytes = size_t(image.paletteCount) * 3;
        if (paletteBytes)
            std::memcpy(w, image.palette, paletteBytes);
        w += paletteBytes;
    }
    for (const CodedFrame& frame : frames) {
        std::memcpy(w, &frame.head, kFrameHeadBytes);
        w += kFrameHeadBytes;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!frame.colour.empty())
            std::memcpy(w, frame.colour.data(), frame.colour.size());
        w += frame.colour.size();
        if (!frame.alpha.empty())
            std::memcpy(w, frame.alpha.data(), frame.alpha.size());
        w += frame.alpha.size();
    }
    if (image.flags & LM_IMG_SLICES) {
        // The casts to uint16_t stop the sign bits of a negative sliceY from overwriting sliceX.
        // Margins 5 and -2 become 0x0005FFFE, and DecodePps gets -2 back through int16_t.
        const uint32_t trailer = (uint32_t(uint16_t(image.sliceX)) << 16) | uint16_t(image.sliceY);
        std::memcpy(w, &trailer, kPpsTrailerBytes);
    }
    return file;
}

uint32_t DecodePps(const uint8_t* data, size_t length, LmImage* image)
{
    if (!data || !image || length < 3 || std::memcmp(data, "pps", 3) != 0)
        return 0;
    if (length < sizeof(LmPpsHeader))
        return 0;
    const LmPpsHeader header = ReadRecord<LmPpsHeader>(data);
    if (header.frameCount == 0 || header.width == 0 || header.height == 0)
        return 0;
    const uint64_t frameBytes = uint64_t(header.width) * header.height * ImageBytesPerPixel(header.flags);
    // Three 16-bit factors and the pixel size fit easily in 64 bits, so the product cannot wrap
    // and slip under the limit.
    const uint64_t total = frameBytes * header.frameCount;
    if (header.totalDecoded != total || total > kPpsMaxDecodedBytes)
        return 0;
    const bool isBlock = (header.flags & LM_IMG_BLOCK) != 0;
    const bool isPaletted = !isBlock && (header.flags & LM_IMG_PALETTED) != 0;
    const bool animated = (header.flags & LM_IMG_ANIMATED) != 0;

    uint64_t at = sizeof(LmPpsHeader);
    const uint64_t paletteAt = at;
    at += isBlock ? kPpsBlockBytes : isPaletted ? uint64_t(header.paletteCount) * 3 : 0;
    if (at > length)
        return 0;

    // A first walk checks every frame head against the file and the image kind, so that nothing
    // is allocated for a file that cannot be read.
    const uint64_t framesAt = at;
    for (uint32_t i = 0; i < header.frameCount; ++i) {
        if (at + kFrameHeadBytes > length)
            return 0;
        const LmPpsFrameHead head = ReadRecord<LmPpsFrameHead>(data + at);
        const uint64_t stored = uint64_t(head.colourLength) + head.alphaLength;
        // The frame's own kind decides how it decodes; its length must still be the image's.
        if (head.decodedLength != frameBytes ||
            uint64_t(header.width) * header.height * PpsFrameBytesPerPixel(head.flags) != frameBytes)
            return 0;
        at += kFrameHeadBytes + stored;
        if (at > length)
            return 0;
    }
    if ((header.flags & LM_IMG_SLICES) && at + kPpsTrailerBytes > length)
        return 0;

    LmImage decoded{};
    // The capture is by reference, so whatever has been allocated by the time of a failure is
    // released, and the caller's image has not been touched yet.
    auto fail = [&decoded]() {
        FreeImageRecord(&decoded);
        return 0u;
    };
    if (!AllocImagePixels(&decoded, static_cast<uint32_t>(total)))
        return fail();
    if (animated && !AllocImageDelays(&decoded, header.frameCount))
        return fail();
    if (isBlock || isPaletted) {
        if (!AllocImagePalette(&decoded, header.paletteCount))
            return fail();
        // A block goes into the palette buffer even when paletteCount is small; its 32 bytes fit
        // through LmImage's invariant of at least 256 entries.
        std::memcpy(decoded.palette, data + paletteAt,
                    isBlock ? kPpsBlockBytes : size_t(header.paletteCount) * 3);
    }
    decoded.paletteCount = header.paletteCount;

    at = framesAt;
    // Null for the first frame, so a delta flag there has no effect. Later it points at the
    // finished pixels of the frame before, which is why frames must be decoded in file order.
    const uint8_t* previous = nullptr;
    uint8_t* cursor = decoded.pixels;
    for (uint32_t i = 0; i < header.frameCount; ++i) {
        const LmPpsFrameHead head = ReadRecord<LmPpsFrameHead>(data + at);
        at += kFrameHeadBytes;
        if (!DecodePpsFrame(data + at, length - at, previous, cursor, header, head, header.codec))
            return fail();
        if (animated)
            decoded.frameDelays[i] = head.delay;
        at += uint64_t(head.colourLength) + head.alphaLength;
        previous = cursor;
        cursor += frameBytes;
    }
    if (header.flags & LM_IMG_SLICES) {
        const uint32_t trailer = ReadRecord<uint32_t>(data + at);
        decoded.sliceX = static_cast<int16_t>(trailer >> 16);
        decoded.sliceY = static_cast<int16_t>(trailer & 0xFFFF);
    }

    // Nothing can fail from here on. The buffers now pass to image, so decoded must not be freed.
    image->width = header.width;
    image->height = header.height;
    image->pixels = decoded.pixels;
    image->pixelBytes = decoded.pixelBytes;
    // A block image without LM_IMG_TRANSPARENT gets the no-index value in place of the header's
    // number.
    image->transparent =
        (isBlock && !(header.flags & LM_IMG_TRANSPARENT)) ? kLmNoTransparentIndex : header.transparent;
    image->frameCount = header.frameCount;
    image->flags = header.flags;
    image->palette = decoded.palette;
    image->paletteCount = decoded.paletteCount;
    image->frameDelays = decoded.frameDelays;
    image->sliceX = decoded.sliceX;
    image->sliceY = decoded.sliceY;
    return header.totalDecoded;
}
