/*
 * Codes and decodes the pixels of one frame. Apart from raw frames, which are copied whole, colour
 * and alpha are handled as separate planes, each packed as runs or with zlib as the codec
 * dictates. The frame's kind flags set the pixel size and the planes on both sides, so the caller
 * must fill them in before encoding. Decoding reverses the steps: unpack the planes, join them
 * into pixels, then XOR with the previous frame when the head marks a delta.
 */
#include "engine/core/LmPpsFrame.h"

#include <cstring>

#include "engine/core/LmPpsPlanes.h"
#include "engine/core/LmPpsRuns.h"

namespace {

// Only PPS_CODEC_BEST varies from frame to frame, so only there is the frame's zlib flag
// consulted; the other codecs fix the colour coding by themselves.
bool IsRunCodedColour(int codec, uint32_t frameFlags)
{
    return codec == PPS_CODEC_RUNS || codec == PPS_CODEC_RUNS_ZALPHA ||
           (codec == PPS_CODEC_BEST && !(frameFlags & PPS_FRAME_ZLIB));
}

// UnpackRuns takes a count of elements, while the zlib path takes bytes: 100 elements of size 3
// are 300 bytes.
bool DecodePlane(bool runs, const uint8_t* data, size_t length, uint8_t* out, size_t count,
                 size_t elementSize)
{
    if (runs)
        return UnpackRuns(data, length, out, count, elementSize);
    return ZlibUnpackPlane(data, length, out, count * elementSize);
}

}  // namespace

uint32_t PpsFrameBytesPerPixel(uint32_t frameFlags)
{
    if (frameFlags & PPS_FRAME_PALETTED)
        return (frameFlags & PPS_FRAME_ALPHA) ? 2 : 1;
    return 4;
}

bool EncodePpsFrame(const uint8_t* frame, uint32_t width, uint32_t height, int codec, LmPpsFrameHead* head,
                    std::vector<uint8_t>* colour, std::vector<uint8_t>* alpha)
{
    const size_t count = size_t(width) * height;
    const bool paletted = (head->flags & PPS_FRAME_PALETTED) != 0;
    const bool hasAlpha = (head->flags & PPS_FRAME_ALPHA) != 0;
    const size_t decoded = count * PpsFrameBytesPerPixel(head->flags);
    head->decodedLength = static_cast<uint32_t>(decoded);
    colour->clear();
    alpha->clear();
    if (codec == PPS_CODEC_RAW) {
        colour->assign(frame, frame + decoded);
    } else if (codec == PPS_CODEC_RUNS || codec == PPS_CODEC_RUNS_ZALPHA || codec == PPS_CODEC_ZLIB ||
               codec == PPS_CODEC_BEST) {
        // Colour of a 32-bit frame is packed in elements of three bytes, the fourth byte going to
        // the alpha plane or, without the alpha flag, not being stored.
        const size_t elementSize = paletted ? 1 : 3;
        std::vector<uint8_t> colourPlane;
        std::vector<uint8_t> alphaPlane;
        // Such a frame is already a single plane of indices, so there is nothing to split.
        if (paletted && !hasAlpha) {
            colourPlane.assign(frame, frame + count);
        } else {
            colourPlane.resize(count * elementSize);
            if (hasAlpha)
                alphaPlane.resize(count);
            SplitPlanes(paletted ? kPpsPlaneMode8 : kPpsPlaneMode32, frame, count, colourPlane.data(),
                        hasAlpha ? alphaPlane.data() : nullptr);
        }
        if (codec == PPS_CODEC_ZLIB) {
            *colour = ZlibPackPlane(colourPlane.data(), colourPlane.size());
            if (colour->empty())
                return false;
        } else {
            *colour = PackRuns(colourPlane.data(), count, elementSize);
            if (codec == PPS_CODEC_BEST) {
                std::vector<uint8_t> packed = ZlibPackPlane(colourPlane.data(), colourPlane.size());
                if (packed.empty())
                    return false;
                // The flag records the winner for the decoder. Runs of 500 bytes against 430 from
                // zlib take zlib; equal sizes keep the runs.
                if (packed.size() < colour->size()) {
                    colour->swap(packed);
                    head->flags |= PPS_FRAME_ZLIB;
                } else {
                    head->flags |= PPS_FRAME_RUNS;
                }
            }
        }
        // Only PPS_CODEC_RUNS packs alpha as runs; PPS_CODEC_BEST tries both ways for colour alone
        // and uses zlib here. DecodePpsFrame makes the same choice from the codec, as no flag
        // records it.
        if (hasAlpha) {
            *alpha = codec == PPS_CODEC_RUNS ? PackRuns8(alphaPlane.data(), count)
                                             : ZlibPackPlane(alphaPlane.data(), count);
            if (alpha->empty() && count != 0)
                return false;
        }
    } else {
        return false;
    }
    head->colourLength = static_cast<uint32_t>(colour->size());
    head->alphaLength = static_cast<uint32_t>(alpha->size());
    return true;
}

bool DecodePpsFrame(const uint8_t* data, size_t dataLength, const uint8_t* previous, uint8_t* out,
                    const LmPpsHeader& header, const LmPpsFrameHead& head, int codec)
{
    const uint64_t count = uint64_t(header.width) * header.height;
    const uint64_t decoded = count * PpsFrameBytesPerPixel(head.flags);
    if (head.decodedLength != decoded)
        return false;
    // Must come before any plane is read: both plane addresses and lengths below rest on it. The
    // sum is made in 64 bits so that two large lengths cannot wrap.
    if (uint64_t(head.colourLength) + head.alphaLength > dataLength)
        return false;
    const bool paletted = (head.flags & PPS_FRAME_PALETTED) != 0;
    const bool hasAlpha = (head.flags & PPS_FRAME_ALPHA) != 0;
    bool alphaStored = false;
    if (codec == PPS_CODEC_RAW) {
        // A longer raw plane is accepted and its surplus ignored; a shorter one would make the
        // copy read past the frame's data.
        if (head.colourLength < decoded)
            return false;
        std::memcpy(out, data, decoded);
    } else if (codec == PPS_CODEC_RUNS || codec == PPS_CODEC_RUNS_ZALPHA || codec == PPS_CODEC_ZLIB ||
               codec == PPS_CODEC_BEST) {
        const size_t elementSize = paletted ? 1 : 3;
        const bool colourRuns = IsRunCodedColour(codec, head.flags);
        const uint8_t* colourData = data;
        const uint8_t* alphaData = data + head.colourLength;
        if (paletted && !hasAlpha) {
            // Unpacks straight into out, with no plane buffer. After a failure out may be partly
            // written, so the caller has to discard it, as DecodePps does.
            if (!DecodePlane(colourRuns, colourData, head.colourLength, out, count, 1))
                return false;
        } else {
            std::vector<uint8_t> colourPlane(count * elementSize);
            std::vector<uint8_t> alphaPlane;
            if (!DecodePlane(colourRuns, colourData, head.colourLength, colourPlane.data(), count,
                             elementSize))
                return false;
            if (hasAlpha) {
                alphaPlane.resize(count);
                if (!DecodePlane(codec == PPS_CODEC_RUNS, alphaData, head.alphaLength, alphaPlane.data(),
                                 count, 1))
                    return false;
                alphaStored = true;
            }
            JoinPlanes(paletted ? kPpsPlaneMode8 : kPpsPlaneMode32, colourPlane.data(),
                       hasAlpha ? alphaPlane.data() : nullptr, count, out);
        }
    } else {
        // Undefined codecs decode nothing; the frame keeps what out held.
        return true;
    }
    // XOR undoes itself: a previous byte 0x5A and a new byte 0x5B are stored as 0x01, and 0x01 ^
    // 0x5A gives 0x5B again. previous must hold final pixels, with its own delta already applied.
    if (previous && (head.flags & PPS_FRAME_DELTA)) {
        // Raw frames are left out of this case because they store all four bytes, so their alpha
        // difference is real and must be applied.
        if (!paletted && !alphaStored && codec != PPS_CODEC_RAW) {
            // The writer XORed the alpha bytes too but stored no alpha plane: XORing the filled-in
            // 255 would make the frame invisible, so such frames keep alpha 255.
            for (uint64_t i = 0; i < decoded; i += 4) {
                out[i] ^= previous[i];
                out[i + 1] ^= previous[i + 1];
                out[i + 2] ^= previous[i + 2];
            }
        } else {
            for (uint64_t i = 0; i < decoded; ++i)
                out[i] ^= previous[i];
        }
    }
    return true;
}
