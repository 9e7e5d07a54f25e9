/*
 * Draws one GBK character with FreeType: the code becomes a code point, the face name a family,
 * the family a font file, and the file's outline is scaled, slanted, emboldened and placed in a
 * zeroed cell. Impl holds the library, the open faces and the remembered font look-ups. Its
 * methods take no lock themselves; the public operations hold its mutex around them, since a
 * FreeType face keeps its current size and glyph inside.
 */
#include "host/GlyphRasteriserFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace host {
namespace {

// ---- constants -----------------------------------------------------------------------------
constexpr std::uint32_t kReferenceIdeograph = 0x4E2D;  // 中: places the baseline
constexpr double kFallbackInkTop = 0.82;               // an ideograph's ink above the baseline, in ems
constexpr double kFallbackInkBottom = 0.10;            // and below it
constexpr FT_Fixed kItalicShear = 13107;               // 0.2 in 16.16: GDI's slant is close to 11 degrees

// ---- types ---------------------------------------------------------------------------------
struct LoadedFace {
    FT_Face face = nullptr;
    double inkTop = kFallbackInkTop;
    double inkBottom = kFallbackInkBottom;
};

// ---- private helpers -----------------------------------------------------------------------
void MeasureInk(LoadedFace* loaded)
{
    FT_Face face = loaded->face;
    FT_UInt index = FT_Get_Char_Index(face, kReferenceIdeograph);
    if (index == 0 || face->units_per_EM == 0 ||
        FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
        return;
    // Metrics loaded with NO_SCALE are in font units, so dividing by units_per_EM gives ems: a
    // bearing of 820 and a height of 920 in a 1000-unit face give 0.82 above and 0.10 below.
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    loaded->inkTop = double(m.horiBearingY) / face->units_per_EM;
    loaded->inkBottom = double(m.height - m.horiBearingY) / face->units_per_EM;
}

// The underline sits a little below the baseline, as GDI's does for the CJK faces.
void DrawUnderline(std::uint8_t* cell, int advance, int size, int baseline)
{
    // At size 28 with the baseline at 23, the line is 2 rows thick and starts at min(26, 25) = 25.
    // The min keeps its last row inside the cell, which memset would otherwise overrun.
    int thickness = std::max(1, size / 14);
    int row = std::min(size - thickness, baseline + std::max(1, size / 12));
    row = std::max(0, row);
    std::memset(cell + std::size_t(row) * std::size_t(advance), 255,
                std::size_t(advance) * std::size_t(thickness));
}

}  // namespace

// ---- implementation ------------------------------------------------------------------------
struct GlyphRasteriserFreeType::Impl {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::map<FontFile, LoadedFace> faces;
    std::map<std::string, FontFile> familyFiles;  // family -> fontconfig's file
    std::map<std::string, bool> familyKnown;      // family -> whether any file was found
    std::map<std::pair<std::string, std::uint32_t>, FontFile> fallbacks;
    std::map<std::pair<std::string, std::uint32_t>, bool> fallbackKnown;

    Impl()
    {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }

    ~Impl()
    {
        // Faces go before their library: FT_Done_FreeType frees the faces still open, and a later
        // FT_Done_Face would then touch freed memory.
        for (auto& f : faces) {
            if (f.second.face)
                FT_Done_Face(f.second.face);
        }
        if (library)
            FT_Done_FreeType(library);
    }

    LoadedFace* Open(const FontFile& file)
    {
        auto it = faces.find(file);
        if (it == faces.end()) {
            LoadedFace loaded;
            if (FT_New_Face(library, file.path.c_str(), file.index, &loaded.face) != 0)
                loaded.face = nullptr;
            else
                MeasureInk(&loaded);
            // A file that fails to open is stored with a null face and not tried again. Map nodes
            // do not move, so the returned pointer stays valid as later files are added.
            it = faces.emplace(file, loaded).first;
        }
        return it->second.face ? &it->second : nullptr;
    }

    LoadedFace* FamilyFace(const std::string& family, FontFile* fileOut)
    {
        auto known = familyKnown.find(family);
        if (known == familyKnown.end()) {
            FontFile file;
            bool found = FindFontFile(family, &file);
            known = familyKnown.emplace(family, found).first;
            if (found)
                familyFiles[family] = file;
        }
        if (!known->second)
            return nullptr;
        const FontFile& file = familyFiles[family];
        if (fileOut)
            *fileOut = file;
        return Open(file);
    }

    // The family's face when it has the character, else fontconfig's fallback for it.
    LoadedFace* FaceForChar(const std::string& family, std::uint32_t codepoint, FontFile* fileOut)
    {
        // fileOut may be filled here and the search still fail, so its content counts only when
        // the answer is not null.
        LoadedFace* face = FamilyFace(family, fileOut);
        if (face && FT_Get_Char_Index(face->face, codepoint) != 0)
            return face;
        auto key = std::make_pair(family, codepoint);
        auto known = fallbackKnown.find(key);
        if (known == fallbackKnown.end()) {
            FontFile file;
            bool found = FindFontFileForChar(family, codepoint, &file);
            known = fallbackKnown.emplace(key, found).first;
            if (found)
                fallbacks[key] = file;
        }
        if (!known->second)
            return nullptr;
        const FontFile& file = fallbacks[key];
        LoadedFace* fallback = Open(file);
        if (!fallback || FT_Get_Char_Index(fallback->face, codepoint) == 0)
            return nullptr;
        if (fileOut)
            *fileOut = file;
        return fallback;
    }

    // The ideograph's top just inside the cell's top row, so that the Latin letters' deeper
    // descenders keep as much room below as the ideographs allow.
    int Baseline(const FontFaceEntry& entry, int size)
    {
        // The main family is measured even for single-byte characters, so that Latin letters and
        // ideographs of one face share a baseline.
        LoadedFace* main = FamilyFace(entry.family, nullptr);
        double top = main ? main->inkTop : kFallbackInkTop;
        double bottom = main ? main->inkBottom : kFallbackInkBottom;
        // The 0.2 lets ink cross a pixel edge slightly without costing a row. With the fallback
        // figures at size 16, the top gives ceil(12.92) = 13 and the bottom allows 16 - ceil(1.4)
        // = 14, so the baseline is 13.
        int baseline = int(std::ceil(size * top - 0.2));
        baseline = std::min(baseline, size - int(std::ceil(size * bottom - 0.2)));
        return std::clamp(baseline, 1, size);
    }

    // Renders the outline into the cell; answers whether the glyph had an outline.
    bool RenderOutline(FT_Face face, std::uint32_t codepoint, const GlyphFont& font, int advance,
                       int baseline, std::uint8_t* cell)
    {
        // Set on every call because one face serves all sizes and keeps the last one set.
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(font.size)) != 0)
            return false;
        FT_UInt index = FT_Get_Char_Index(face, codepoint);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0)
            return false;
        FT_GlyphSlot slot = face->glyph;
        // A space has no points and leaves here, so false can mean a blank glyph as well as an
        // error.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
            return false;
        FT_Outline* outline = &slot->outline;

        // The cell's advance is the layout's, not the font's: a glyph wider than its cell is
        // scaled down (the half-width letters of the CJK font are 0.6 em), a narrower one
        // centred.
        const FT_Pos cellWidth = FT_Pos(advance) * 64;
        const FT_Pos glyphWidth = std::max<FT_Pos>(slot->advance.x, 1);
        FT_Fixed scale = 0x10000;
        // Widths are in 1/64 pixel and scale is 16.16: a 640-wide glyph in an 8-pixel cell (512)
        // gets 52428, about 0.8. The height shrinks by the same factor through yy, which keeps the
        // letter's proportions.
        if (glyphWidth > cellWidth)
            scale = FT_Fixed((std::int64_t(cellWidth) << 16) / glyphWidth);
        FT_Matrix matrix;
        matrix.xx = scale;
        matrix.xy = font.italic ? FT_MulFix(kItalicShear, scale) : 0;
        matrix.yx = 0;
        matrix.yy = scale;
        FT_Outline_Transform(outline, &matrix);
        if (font.weight >= kGlyphBoldWeight) {
            // A 24th of the size, at least one pixel: size 48 gives 2. It widens horizontally
            // alone, leaving the height in place, and follows the transform so that scaling does
            // not thin it.
            FT_Pos strength = std::max<FT_Pos>(64, FT_Pos(font.size) * 64 / 24);
            FT_Outline_EmboldenXY(outline, strength, 0);
        }
        FT_Pos placedWidth = FT_Pos((std::int64_t(glyphWidth) * scale) >> 16);
        FT_Pos offsetX = std::max<FT_Pos>(0, (cellWidth - placedWidth) / 2);
        // The shift is the shear at the cell's mid-height above the baseline: size 16 with
        // baseline 13 gives 10 * 32 = 320, or 5 pixels, and a fifth of that moves the glyph 1
        // pixel left.
        if (font.italic)  // centre the slant on the cell: tops lean right, descenders left
            offsetX -= FT_MulFix(kItalicShear, FT_Pos(2 * baseline - font.size) * 32);
        // Outline y grows upwards from the cell's bottom edge, so the baseline is lifted by the
        // rows below it, 16 - 13 = 3 in that example.
        FT_Outline_Translate(outline, offsetX, FT_Pos(font.size - baseline) * 64);

        FT_Bitmap target;
        std::memset(&target, 0, sizeof target);
        target.rows = unsigned(font.size);
        target.width = unsigned(advance);
        // A positive pitch puts the top row first in the buffer. The renderer clips to the bitmap
        // and does not clear it, so the caller must have zeroed the cell.
        target.pitch = advance;
        target.buffer = cell;
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Raster_Params params;
        std::memset(&params, 0, sizeof params);
        params.target = &target;
        params.flags = FT_RASTER_FLAG_AA;
        return FT_Outline_Render(library, outline, &params) == 0;
    }
};

// ---- public operations ---------------------------------------------------------------------
GlyphRasteriserFreeType::GlyphRasteriserFreeType() : impl_(std::make_unique<Impl>()) {}

GlyphRasteriserFreeType::~GlyphRasteriserFreeType() = default;

bool GlyphRasteriserFreeType::RasteriseGlyph(const GlyphFont& font, std::uint32_t gbkCode, int advance,
                                             std::uint8_t* cell)
{
    if (font.size < 1 || font.size > kGlyphMaxSize || advance < 1 || advance > kGlyphMaxSize)
        return false;
    const std::size_t bytes = std::size_t(advance) * std::size_t(font.size);
    std::memset(cell, 0, bytes);
    const std::uint32_t codepoint = GlyphCodeToUnicode(gbkCode);
    if (codepoint == 0)
        return false;  // refused by code page 936: nothing drawn, the layout still advances

    const FontFaceEntry& entry = LookupFontFace(font.face);
    const std::string family = gbkCode < 0x100 ? entry.halfWidthFamily : entry.family;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->library)
        return false;
    const int baseline = impl_->Baseline(entry, font.size);
    if (LoadedFace* face = impl_->FaceForChar(family, codepoint, nullptr)) {
        if (!impl_->RenderOutline(face->face, codepoint, font, advance, baseline, cell))
            std::memset(cell, 0, bytes);  // a failed render leaves no half-drawn glyph
    }
    // Drawn after the render and its clearing, so that spaces and characters without a font are
    // underlined too.
    if (font.underline)
        DrawUnderline(cell, advance, font.size, baseline);
    // The bytes decide the answer: a render can succeed without leaving ink, and an underline
    // alone counts as ink.
    for (std::size_t i = 0; i < bytes; ++i) {
        if (cell[i] != 0)
            return true;
    }
    return false;
}

bool GlyphRasteriserFreeType::FontFileFor(const std::string& face, std::uint32_t gbkCode, FontFile* out)
{
    const std::uint32_t codepoint = GlyphCodeToUnicode(gbkCode);
    if (codepoint == 0)
        return false;
    const FontFaceEntry& entry = LookupFontFace(face);
    const std::string family = gbkCode < 0x100 ? entry.halfWidthFamily : entry.family;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->library)
        return false;
    return impl_->FaceForChar(family, codepoint, out) != nullptr;
}

int GlyphRasteriserFreeType::BaselineRow(const std::string& face, int size)
{
    if (size < 1)
        return 0;
    // Needed although nothing is drawn: Baseline may look up and open the family's face, which
    // changes the shared maps.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->Baseline(LookupFontFace(face), size);
}

}  // namespace host
