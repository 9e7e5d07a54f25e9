/*
 * Fills a character's cell with one coverage value instead of drawing a shape. Bad sizes are
 * refused before the cell is touched; later refusals leave it zeroed.
 */
#include "host/GlyphRasteriserSolid.h"

#include <cstring>

namespace host {

bool GlyphRasteriserSolid::RasteriseGlyph(const GlyphFont& font, std::uint32_t gbkCode, int advance,
                                          std::uint8_t* cell)
{
    ++calls_;
    if (font.size < 1 || font.size > kGlyphMaxSize || advance < 1 || advance > kGlyphMaxSize)
        return false;
    const std::size_t bytes = std::size_t(advance) * std::size_t(font.size);
    std::memset(cell, 0, bytes);
    if (coverage_ == 0 || GlyphCodeToUnicode(gbkCode) == 0)
        return false;  // what code page 936 refuses draws nothing, as with the real fonts
    if (gbkCode == ' ') {
        if (!font.underline)
            return false;
        // Rows are advance bytes long, so with advance 8 and size 16 this fills bytes 120 to 127.
        std::memset(cell + bytes - std::size_t(advance), coverage_, std::size_t(advance));
        return true;
    }
    std::memset(cell, coverage_, bytes);
    return true;
}

}  // namespace host
