#pragma once
// A rasteriser that needs no font: every character is a solid cell of one coverage value, so
// that layout and blend tests see exactly where each character went. A space is blank (its last
// row when underlined) and a code that code page 936 refuses draws nothing, as with the real
// fonts.

#include "host/GlyphRasteriser.h"

#include <atomic>
#include <cstdint>

namespace host {

class GlyphRasteriserSolid : public GlyphRasteriser {
public:
    explicit GlyphRasteriserSolid(std::uint8_t coverage = 255) : coverage_(coverage) {}

    bool RasteriseGlyph(const GlyphFont& font, std::uint32_t gbkCode, int advance,
                        std::uint8_t* cell) override;

    void SetCoverage(std::uint8_t coverage) { coverage_ = coverage; }
    // Glyphs rasterised so far: tests check that measuring touches no glyph.
    long Calls() const { return calls_; }
    void ResetCalls() { calls_ = 0; }

private:
    std::uint8_t coverage_;
    std::atomic<long> calls_{0};
};

}  // namespace host
