// The FreeType rasteriser against the installed fonts: properties only (the exact pixels belong
// to FreeType), and the GBK decoding it draws by against published code points.
#include "host/FontFaceTable.h"
#include "host/GlyphRasteriserFreeType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Neither 0 nor 255, so a stray clear and a stray write of full coverage both show up as a changed
// guard byte.
constexpr std::uint8_t kGuard = 0xA5;

// The family is compared as well as the result, so a lookup that answers with some other family
// counts as not installed.
bool CjkFontInstalled()
{
    host::FontFile file;
    return host::FindFontFile("WenQuanYi Micro Hei", &file) && file.family == "WenQuanYi Micro Hei";
}

// One instance serves every test and is built on the first call. When the fixture skips, no test
// body reaches this, so it is never built.
host::GlyphRasteriserFreeType& Rasteriser()
{
    static host::GlyphRasteriserFreeType r;
    return r;
}

// ink is what the rasteriser returned; the other fields are measured from the pixels, so tests can
// check one against the other. Both rows stay -1 for a blank cell.
struct Drawn {
    bool ink = false;
    long total = 0;  // summed coverage
    int firstRow = -1;
    int lastRow = -1;
    std::vector<std::uint8_t> cell;
};

// Draws into a cell with guard bytes on both sides; fails the test when a guard byte changed.
Drawn Draw(const host::GlyphFont& font, std::uint32_t code, int advance)
{
    // One coverage byte per pixel, rows advance bytes apart with no padding: size 12 and advance 6
    // give 72 bytes inside a buffer of 200. Both values must be positive, because a negative one
    // would turn into a huge unsigned size.
    const std::size_t bytes = std::size_t(advance) * std::size_t(font.size);
    // The cell itself starts out full of guard bytes too, so a zero total proves that the
    // rasteriser cleared it.
    std::vector<std::uint8_t> buffer(bytes + 128, kGuard);
    Drawn d;
    d.ink = Rasteriser().RasteriseGlyph(font, code, advance, buffer.data() + 64);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(buffer[i], kGuard) << "before the cell, code " << code;
        EXPECT_EQ(buffer[64 + bytes + i], kGuard) << "after the cell, code " << code;
    }
    d.cell.assign(buffer.begin() + 64, buffer.begin() + 64 + long(bytes));
    for (int row = 0; row < font.size; ++row) {
        for (int col = 0; col < advance; ++col) {
            std::uint8_t v = d.cell[std::size_t(row) * std::size_t(advance) + std::size_t(col)];
            d.total += v;
            if (v != 0) {
                if (d.firstRow < 0)
                    d.firstRow = row;
                d.lastRow = row;
            }
        }
    }
    return d;
}

// Plain string literals here hold GBK bytes, as the assertion on the text in the decoding test
// checks, so the face name is passed in GBK.
host::GlyphFont Font(int size, int weight = 400, bool italic = false, bool underline = false)
{
    host::GlyphFont f;
    f.face = "宋体";
    f.size = size;
    f.weight = weight;
    f.italic = italic;
    f.underline = underline;
    return f;
}

// A skip in SetUp keeps the test body from running. The decoding test stays outside this fixture
// because it needs no font.
class GlyphRasteriserFreeTypeFonts : public testing::Test {
protected:
    void SetUp() override
    {
        if (!CjkFontInstalled())
            GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    }
};

TEST(GlyphRasteriserFreeType, GbkCodesDecodeToPublishedCodePoints)
{
    // An expected value of 0 means that the code is refused.
    struct Case {
        std::uint32_t gbk;
        std::uint32_t unicode;
    };
    const Case cases[] = {
        {0xB0A1, 0x554A},                    // 啊, the first level-1 hanzi
        {0xA1A1, 0x3000},                    // ideographic space
        {0x80, 0x20AC},                      // code page 936's euro sign
        {'A', 'A'},       {0xD6D0, 0x4E2D},  // 中
        {0xCFB5, 0x7CFB}, {0xCDB3, 0x7EDF}, {0xCDA8, 0x901A}, {0xD6AA, 0x77E5},  // 系统通知
        {0x8140, 0x4E02},                                 // first GBK extension character
        {0xFF, 0},        {0xFE50, 0},      {0xAAA1, 0},  // refused
        {0xB07F, 0},      {0xB020, 0},                    // trail bytes outside the GBK range
        {0x81, 0},                                        // a lead byte alone
        {0x1B0A1, 0},                                     // not a code at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::GlyphCodeToUnicode(c.gbk), c.unicode) << std::hex << c.gbk;

    const std::string text = "系统通知";
    ASSERT_EQ(text, "\xCF\xB5\xCD\xB3\xCD\xA8\xD6\xAA");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data());
    // Two bytes form one code with the lead byte high: CF B5 gives 0xCFB5, which the table above
    // maps to 0x7CFB. Offset 6 is the fourth character.
    EXPECT_EQ(host::GlyphCodeToUnicode(host::GlyphCode(b, 2)), 0x7CFBu);
    EXPECT_EQ(host::GlyphCodeToUnicode(host::GlyphCode(b + 6, 2)), 0x77E5u);
}

TEST_F(GlyphRasteriserFreeTypeFonts, IdeographsHaveInkInsideTheirCellAcrossSizes)
{
    for (int size : {6, 9, 12, 16, 24, 37, 64, 150, 299}) {
        for (std::uint32_t code : {0xD6D0u, 0xB0A1u, 0xCFB5u, 0xA1EEu /* ■ */}) {
            Drawn d = Draw(Font(size), code, size);
            EXPECT_TRUE(d.ink) << size << " " << std::hex << code;
            // Baseline placement: the ideograph fits the cell, its top at the cell's top and
            // room left below it.
            if (size >= 12 && code == 0xD6D0u) {
                // The slack at the top grows with the size through integer division: row 1 at most
                // for size 12, row 6 for size 299.
                EXPECT_LE(d.firstRow, 1 + size / 50) << size;
                EXPECT_LT(d.lastRow, size - 1) << size;
                // Rounded down: at size 12 the glyph must span at least 10 rows, at size 16 at
                // least 13.
                EXPECT_GE(d.lastRow - d.firstRow + 1, size * 85 / 100) << size;
            }
        }
    }
}

TEST_F(GlyphRasteriserFreeTypeFonts, HalfWidthCharactersAreNarrowedIntoTheirCell)
{
    for (int size : {12, 13, 40}) {
        // Half the size, rounded up: 12 gives 6 and 13 gives 7.
        const int advance = (size + 1) / 2;
        // The cast through unsigned char keeps the last character, the euro sign, at 0x80; where
        // char is signed it would otherwise widen to 0xFFFFFF80.
        for (char c : std::string("AWMgjy0@~\x80")) {
            Drawn d = Draw(Font(size), static_cast<unsigned char>(c), advance);
            EXPECT_TRUE(d.ink) << size << " " << c;
            // Narrowing keeps the letter off at least one of the cell's side columns.
            long left = 0, right = 0;
            for (int row = 0; row < size; ++row) {
                left += d.cell[std::size_t(row * advance)];
                right += d.cell[std::size_t(row * advance + advance - 1)];
            }
            // The limit is half of a fully covered column, 1530 at size 12. Taking the smaller sum
            // lets a letter touch one side, but not fill both.
            EXPECT_LT(std::min(left, right), 255L * size / 2) << size << " " << c;
        }
    }
}

TEST_F(GlyphRasteriserFreeTypeFonts, BoldHasAtLeastTheInkOfRegular)
{
    for (int size : {10, 12, 16, 30}) {
        for (std::uint32_t code : {0xD6D0u, 0xB0A1u, std::uint32_t('A'), std::uint32_t('i')}) {
            const int advance = code < 0x100 ? (size + 1) / 2 : size;
            Drawn regular = Draw(Font(size, 400), code, advance);
            Drawn bold = Draw(Font(size, 700), code, advance);
            Drawn semi = Draw(Font(size, 550), code, advance);
            EXPECT_GE(bold.total, regular.total) << size << " " << std::hex << code;
            // Stricter than the check before it: bold must add at least a quarter of a full
            // column's coverage, more than 765 at size 12.
            EXPECT_GT(bold.total, regular.total + 255L * size / 4) << size << " " << code;
            EXPECT_EQ(semi.total, regular.total) << "550 is below GDI's bold threshold";
        }
    }
}

TEST_F(GlyphRasteriserFreeTypeFonts, ItalicSlantsTheGlyph)
{
    Drawn upright = Draw(Font(40), 'l', 20);
    Drawn italic = Draw(Font(40, 400, true), 'l', 20);
    ASSERT_TRUE(upright.ink);
    ASSERT_TRUE(italic.ink);
    // Coverage-weighted mean column of a row: equal coverage in columns 9 and 10 gives 9.5. A
    // blank row gives -1.
    auto centreOfRow = [](const Drawn& d, int row) {
        long sum = 0, weighted = 0;
        for (int col = 0; col < 20; ++col) {
            long v = d.cell[std::size_t(row * 20 + col)];
            sum += v;
            weighted += v * col;
        }
        return sum ? double(weighted) / double(sum) : -1.0;
    };
    // Two rows in from each end, to stay clear of partly covered edge rows. The upright glyph's
    // rows are used for both drawings, so the same heights are compared.
    const int top = upright.firstRow + 2;
    const int bottom = upright.lastRow - 2;
    // Lean is the top centre minus the bottom centre, positive when the top lies further right.
    // Comparing against the upright lean cancels any asymmetry in the letter's own shape.
    double uprightLean = centreOfRow(upright, top) - centreOfRow(upright, bottom);
    double italicLean = centreOfRow(italic, top) - centreOfRow(italic, bottom);
    EXPECT_GT(italicLean, uprightLean + 3.0);
}

TEST_F(GlyphRasteriserFreeTypeFonts, UnderlinedSpaceHasItsUnderline)
{
    for (int size : {8, 12, 16, 33}) {
        const int advance = (size + 1) / 2;
        Drawn plain = Draw(Font(size), ' ', advance);
        EXPECT_FALSE(plain.ink);
        Drawn underlined = Draw(Font(size, 400, false, true), ' ', advance);
        ASSERT_TRUE(underlined.ink) << size;
        // A full row across the cell, below the baseline.
        const int row = underlined.firstRow;
        for (int col = 0; col < advance; ++col)
            EXPECT_EQ(underlined.cell[std::size_t(row * advance + col)], 255) << size;
        EXPECT_GT(row, Rasteriser().BaselineRow("宋体", size) - 1) << size;
        // An ideographic space (A1A1) too.
        EXPECT_TRUE(Draw(Font(size, 400, false, true), 0xA1A1, size).ink);
        EXPECT_FALSE(Draw(Font(size), 0xA1A1, size).ink);
    }
}

TEST_F(GlyphRasteriserFreeTypeFonts, RefusedCodesDrawNothingEvenUnderlined)
{
    // Unlike a space, a refused code must not even get its underline. The last value lies just
    // above the 16-bit range.
    for (std::uint32_t code : {0xFE50u, 0xAAA1u, 0xFFu, 0x81u, 0xB07Fu, 0x10000u}) {
        Drawn d = Draw(Font(12, 700, true, true), code, 12);
        EXPECT_FALSE(d.ink) << std::hex << code;
        EXPECT_EQ(d.total, 0);
    }
}

TEST_F(GlyphRasteriserFreeTypeFonts, CharacterTheFontLacksFallsBackToAnotherFont)
{
    host::FontFile own;
    ASSERT_TRUE(Rasteriser().FontFileFor("宋体", 0xD6D0, &own));
    EXPECT_EQ(own.family, "WenQuanYi Micro Hei");
    host::FontFile other;
    // The second lookup succeeds when some installed font has the character, so the different path
    // below shows that the fallback was taken.
    if (!Rasteriser().FontFileFor("宋体", 0xA891, &other))  // U+2609, not in the CJK font
        GTEST_SKIP() << "no installed font covers U+2609 (fonts-dejavu-core is missing)";
    EXPECT_NE(other.path, own.path);
    EXPECT_TRUE(Draw(Font(16), 0xA891, 16).ink);
}

TEST_F(GlyphRasteriserFreeTypeFonts, ArbitraryCodesAndFontsDrawOnlyInsideTheirCell)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(20260101);
    const char* faces[] = {"宋体", "Arial", "", "\xFE", "微软雅黑"};
    for (int i = 0; i < 3000; ++i) {
        host::GlyphFont f;
        f.face = faces[rng() % 5];
        // The cast comes before the subtraction because rng() is unsigned. Sizes run from -5 to 74
        // and advances from -5 to 84, so both include refused values.
        f.size = int(rng() % 80) - 5;
        f.weight = int(rng() % 1000);
        f.italic = rng() & 1;
        f.underline = (rng() & 7) == 0;
        const int advance = int(rng() % 90) - 5;
        // Half of the codes are single bytes; the rest run up to 0x100FF, slightly past two bytes.
        const std::uint32_t code = (rng() & 1) ? rng() % 0x100 : rng() % 0x10100;
        // Draw cannot size a buffer for these, so the call is made directly: it must return false
        // and leave the byte it was given untouched.
        if (f.size < 1 || advance < 1) {
            std::uint8_t dummy[1] = {kGuard};
            EXPECT_FALSE(Rasteriser().RasteriseGlyph(f, code, advance, dummy));
            EXPECT_EQ(dummy[0], kGuard);
            continue;
        }
        // The result is dropped, since the guard checks inside Draw are the test.
        Draw(f, code, advance);
    }
}

}  // namespace
