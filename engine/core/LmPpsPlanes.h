#pragma once
// Planes of a picture frame and their zlib coding. A 32-bit frame splits into a colour plane
// (B, G, R per pixel) and an alpha plane; an index+alpha frame into an index plane and an
// alpha plane. Mode 32 or 8 names the frame kind, as the picture codec calls them.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kPpsPlaneMode32 = 32;
constexpr int kPpsPlaneMode8 = 8;

// Mode 32: pixels of 4 bytes -> colour (3 x count) and, when alpha is not null, alpha (count).
// Mode 8: index+alpha pairs -> index (count) and alpha (count); alpha must not be null.
void SplitPlanes(int mode, const uint8_t* pixels, size_t count, uint8_t* colour, uint8_t* alpha);
// The inverse. Mode 32 with a null alpha gives every pixel alpha 255.
void JoinPlanes(int mode, const uint8_t* colour, const uint8_t* alpha, size_t count, uint8_t* pixels);

// zlib's compress at the default level (the engine's CompressBuffer). Empty on a zlib failure.
std::vector<uint8_t> ZlibPackPlane(const uint8_t* plane, size_t size);
// Inflates a zlib stream into exactly size bytes; false unless zlib reports a complete stream
// of that length (a damaged plane is refused, not trusted) or for planes above the engine's
// kLmMaxUncompressedLength.
bool ZlibUnpackPlane(const uint8_t* stream, size_t streamLength, uint8_t* out, size_t size);
