#pragma once
// One frame of a .pps picture: its 20-byte head and the coding of its planes by codec.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/LmPpsFile.h"

// Bytes per pixel of a frame of this kind (frame flags): 4, or 1 / 2 for paletted frames
// without / with an alpha plane.
uint32_t PpsFrameBytesPerPixel(uint32_t frameFlags);

// Codes one frame of width x height pixels (frame bytes as the image holds them) with the
// codec. head->flags must hold the frame's kind bits (and PPS_FRAME_DELTA for a delta trial);
// the codec's plane bits, the lengths and the decoded length are filled in. false for an
// unknown codec or a zlib failure.
bool EncodePpsFrame(const uint8_t* frame, uint32_t width, uint32_t height, int codec, LmPpsFrameHead* head,
                    std::vector<uint8_t>* colour, std::vector<uint8_t>* alpha);

// Decodes one frame's data (colourLength + alphaLength bytes at data, dataLength available)
// into out, which holds the head's decoded length. previous is the previous frame's decoded
// pixels or null. The kind comes from the frame flags. false for a malformed frame: a decoded
// length that does not fit the kind, data past dataLength, a plane that runs past its end or
// stays short, a damaged zlib plane. An unknown codec decodes nothing and answers true.
bool DecodePpsFrame(const uint8_t* data, size_t dataLength, const uint8_t* previous, uint8_t* out,
                    const LmPpsHeader& header, const LmPpsFrameHead& head, int codec);
