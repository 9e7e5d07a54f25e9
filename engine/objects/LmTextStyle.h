#pragma once
// The text renderer's style record, copied whole between canvases and the renderer, and the
// working record a canvas hands to the renderer's box fitting.

#include <cstdint>

constexpr int32_t kLmTextFaceBytes = 32;  // face names hold at most 31 bytes and a NUL

struct LmTextStyle {
    char face[kLmTextFaceBytes];  // GBK face name
    uint32_t colour;              // 0x00BBGGRR; the top byte is stored but not used for blending
    int32_t size;                 // character height in pixels; 300 or more draws nothing
    int32_t wideWidth;            // advance of a double-byte character (= size)
    int32_t weight;               // 400 normal, 700 bold
    int32_t pitch;                // extra space between characters, doubled before a double-byte one
    int32_t rowspace;             // extra space between lines
    int32_t leftMargin;           // x where lines start
    int32_t rightMargin;          // space kept free at the right edge
    int32_t wrap;                 // nonzero: lines wrap at the right margin; zero: drawing stops there
    int32_t underline;            // 0/1
    int32_t italic;               // 0/1
    int32_t alpha;                // 0..255 text opacity; 255 opaque
};
static_assert(sizeof(LmTextStyle) == 80, "LmTextStyle is the 80-byte style record");

// What a canvas passes to FitTextInBox: its size, pixels and style. Only the style is changed.
struct LmTextDrawRecord {
    int32_t width;
    int32_t height;
    uint32_t* pixels;
    LmTextStyle style;
};

// Copies a face name into a style's face field, cut at a character boundary so that no GBK
// character loses its trail byte; the field is NUL-padded.
void SetTextStyleFace(LmTextStyle* style, const char* face);
