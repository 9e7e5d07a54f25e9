#pragma once
// The glyph rasteriser the text renderer draws with, in place of GDI's TextOutA into a private
// bitmap: one character of a font becomes a cell of 8-bit coverage, advance pixels wide and size
// pixels high, origin at the cell's top-left. Layout never asks the rasteriser: the renderer's
// advances are arithmetic ((size + 1) / 2 for a single-byte character, size for a double-byte one)
// and the cell is exactly that wide.
//
// Characters are GBK codes: a single byte (0x00..0xFF) or lead << 8 | trail. A code that code page
// 936 refuses draws nothing.
//
// Index: font description - rasteriser interface - the process-wide default.

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// ---- font description ----------------------------------------------------------------------
constexpr int kGlyphMaxSize = 300;     // the renderer's glyph bitmap is 300 x 300
constexpr int kGlyphBoldWeight = 600;  // GDI synthesises bold from this weight on

struct GlyphFont {
    std::string face;  // GBK face name as the engine names it ("宋体"); mapped by FontFaceTable
    int size = 12;     // cell height in pixels, 1..kGlyphMaxSize
    int weight = 400;
    bool italic = false;
    bool underline = false;

    bool operator==(const GlyphFont& o) const
    {
        return size == o.size && weight == o.weight && italic == o.italic && underline == o.underline &&
               face == o.face;
    }
    bool operator!=(const GlyphFont& o) const { return !(*this == o); }
};

// A GBK character code from its bytes: count 1 (one byte) or 2 (lead, trail).
inline std::uint32_t GlyphCode(const unsigned char* bytes, int count)
{
    return count == 2 ? (std::uint32_t(bytes[0]) << 8) | bytes[1] : bytes[0];
}

// The Unicode code point of a GBK character code; 0 when code page 936 refuses it (a lone lead
// byte, 0xFF, an unassigned pair).
std::uint32_t GlyphCodeToUnicode(std::uint32_t gbkCode);

// ---- rasteriser interface ------------------------------------------------------------------
class GlyphRasteriser {
public:
    virtual ~GlyphRasteriser() = default;

    // Fills cell, advance x font.size bytes in rows top down, with the glyph's coverage (0 none,
    // 255 full). The whole cell is written: what the glyph does not cover is 0. Answers true when
    // any byte is not 0. Sizes or advances outside 1..kGlyphMaxSize draw nothing.
    virtual bool RasteriseGlyph(const GlyphFont& font, std::uint32_t gbkCode, int advance,
                                std::uint8_t* cell) = 0;
};

// ---- the process-wide default --------------------------------------------------------------
// The FreeType rasteriser unless a test selected another (layout tests select the solid-cell
// one, so that they do not depend on a font). nullptr selects the FreeType one again. Glyph
// caches that follow the default see a new selection at their next look-up and drop what the
// previous rasteriser made.
GlyphRasteriser& DefaultGlyphRasteriser();
void SetDefaultGlyphRasteriser(GlyphRasteriser* rasteriser);

}  // namespace host
