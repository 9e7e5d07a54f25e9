#pragma once
// The engine's own multi-frame picture file, .pps: a 32-byte header, a 32-byte block or a
// palette, the frames (each a 20-byte head and its coded planes, possibly stored as the XOR
// difference from the frame before) and, for pictures with slice margins, a 4-byte trailer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/core/LmPpsFile.h"

// Decoded pictures larger than this are refused; no picture of the game comes near it, and a
// small file must not make the reader allocate without bound.
constexpr uint64_t kPpsMaxDecodedBytes = 256u << 20;

// The bytes of a complete .pps file for the image, exactly its file length long, coded with
// the codec (1, 3, 4, 5 or 6). block is the 32 bytes written after the header for an
// LM_IMG_BLOCK image (zeros when null) and ignored otherwise. The image is only read (delta
// trials work on a copy of the frame). Empty when the image is not a consistent record (no
// pixels, a zero size, fewer pixel bytes than its frames need, a paletted image without
// palette) or the codec is not one of the five.
std::vector<uint8_t> EncodePps(const LmImage& image, const uint8_t* block, int codec);

// Writes the first (u32 at offset 24) bytes of a .pps file to path (created or replaced): 1
// when written; 0 without writing when the bytes do not start with "pps", are shorter than
// the length they state, or state a length shorter than the 32-byte header.
int SavePps(const uint8_t* file, size_t length, const std::string& path);
inline int SavePps(const std::vector<uint8_t>& file, const std::string& path)
{
    return SavePps(file.data(), file.size(), path);
}

// Reads a .pps file of length bytes into image, which the caller passes zero-filled. Answers
// the total decoded bytes (non-zero) on success. 0, with the image untouched, for a wrong
// magic and for a malformed file: a header, palette, frame or trailer cut short, frameCount,
// width or height 0, decoded lengths that do not fit the image kind, a plane that runs past
// its end or stays short, a damaged zlib plane, a picture above kPpsMaxDecodedBytes. serial,
// columns, timeStamp and reserved stay as the caller gave them.
uint32_t DecodePps(const uint8_t* data, size_t length, LmImage* image);
