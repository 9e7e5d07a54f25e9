#pragma once
// The real rasteriser: FreeType draws the glyph outlines of the fonts that FontFaceTable and
// fontconfig choose, with fontconfig's per-glyph fallback for characters the chosen font lacks.
// Bold is synthesised by emboldening (the CJK font has a Regular face only), italic by slanting,
// underline is drawn inside the cell. Half-width characters are narrowed to fit their half-em
// cell; the baseline is placed so that an ideograph sits centred in the cell's height.
//
// One instance serves the whole process; its operations take its own lock.

#include "host/FontFaceTable.h"
#include "host/GlyphRasteriser.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {

class GlyphRasteriserFreeType : public GlyphRasteriser {
public:
    GlyphRasteriserFreeType();
    ~GlyphRasteriserFreeType() override;
    GlyphRasteriserFreeType(const GlyphRasteriserFreeType&) = delete;
    GlyphRasteriserFreeType& operator=(const GlyphRasteriserFreeType&) = delete;

    bool RasteriseGlyph(const GlyphFont& font, std::uint32_t gbkCode, int advance,
                        std::uint8_t* cell) override;

    // The file whose outline draws a GBK character of a face; false when the code is refused
    // or no installed font covers it.
    bool FontFileFor(const std::string& face, std::uint32_t gbkCode, FontFile* out);

    // The row of the baseline inside a cell of the size, for the face.
    int BaselineRow(const std::string& face, int size);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
