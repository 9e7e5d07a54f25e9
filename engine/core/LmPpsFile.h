#pragma once
// The records of the .pps picture file: the 32-byte header and the 20-byte frame head, the
// codec numbers and the frame flags. All numbers little-endian.

#include <cstdint>

constexpr int PPS_CODEC_RAW = 1;
constexpr int PPS_CODEC_RUNS = 3;
constexpr int PPS_CODEC_RUNS_ZALPHA = 4;
constexpr int PPS_CODEC_ZLIB = 5;
constexpr int PPS_CODEC_BEST = 6;

constexpr uint32_t PPS_FRAME_PALETTED = 0x1;
constexpr uint32_t PPS_FRAME_ALPHA = 0x4;
constexpr uint32_t PPS_FRAME_RUNS = 0x10;
constexpr uint32_t PPS_FRAME_ZLIB = 0x20;
constexpr uint32_t PPS_FRAME_DELTA = 0x40;

struct LmPpsHeader {
    char magic[3];  // "pps"
    uint8_t codec;
    uint32_t flags;  // the image's flags
    uint16_t frameCount;
    uint16_t width;
    uint16_t height;
    uint16_t zero14;
    uint32_t transparent;
    uint32_t totalDecoded;  // sum of the frames' decoded lengths
    uint32_t fileLength;
    uint16_t paletteCount;
    uint16_t zero30;
};
static_assert(sizeof(LmPpsHeader) == 32, "pps header is 32 bytes");

struct LmPpsFrameHead {
    uint32_t flags;
    uint32_t delay;  // ms; 0 in a one-frame picture
    uint32_t colourLength;
    uint32_t alphaLength;
    uint32_t decodedLength;  // width x height x bytes per pixel
};
static_assert(sizeof(LmPpsFrameHead) == 20, "pps frame head is 20 bytes");

constexpr uint32_t kPpsBlockBytes = 32;
constexpr uint32_t kPpsTrailerBytes = 4;
