#pragma once
// The text renderer's glyph blend over one row of a cell: coverage a (scaled by the style's
// alpha when that is below 255: alpha x a / 256) puts the text colour over a 32-bit pixel:
// (text x a + target x (255 - a)) / 256 per colour byte and the larger alpha; a pixel of alpha
// 0 takes the text colour and a; coverage 0 leaves the pixel.

#include <cstdint>

struct LmTextColour {
    uint32_t b, g, r;
    int32_t alpha;  // 0..255
};

// The plain loop, and the one the renderer uses (SSE2, four pixels a step), which gives the
// same bytes. target holds n pixels (B, G, R, A bytes), coverage n bytes.
void BlendCoverageRowPlain(uint8_t* target, const uint8_t* coverage, int64_t n, const LmTextColour& colour);
void BlendCoverageRow(uint8_t* target, const uint8_t* coverage, int64_t n, const LmTextColour& colour);
