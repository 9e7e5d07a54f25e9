// The text renderer over the solid-cell rasteriser: every character is a solid block, so a
// pixel tells exactly where a character went. Measuring, the two-pass line drawing, wrapping,
// style tags, the blend and the GBK rules.
#include "engine/objects/LmTextRenderer.h"
#include "host/GlyphRasteriserSolid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks CLmTextRenderer by comparing exact sizes, pixels and style fields. The fixture connects
// the rasteriser, runs Init and installs a green size-12 style before a test body starts; Measure,
// Draw and Style then pass through to the renderer. Tags in a text alter the installed style and
// the change can outlast the call, so table tests install the base style again per row. Surface
// owns the pixels and answers questions about ink and colour. Style colours keep red in the low
// byte while pixels keep blue there, and Surface::colour() converts between the two.
constexpr uint32_t kGreen = 0x00FF00;  // 0x00BBGGRR
constexpr uint32_t kRed = 0x0000FF;

// Byte order of a pixel in memory. On a little-endian machine alpha is then the top byte of the
// uint32_t, which is why inkedCount() shifts by 24.
struct Pixel {
    uint8_t b, g, r, a;
};

// A row-major buffer of w x h pixels with helpers that read back what was drawn. The vector is not
// resized after construction, so the pointer from data() stays valid between draws.
class Surface {
public:
    Surface(int w, int h, uint32_t fill = 0) : w_(w), h_(h), pixels_(std::size_t(w * h), fill) {}
    uint32_t* data() { return pixels_.data(); }
    int width() const { return w_; }
    int height() const { return h_; }
    // There is no bounds check: x and y have to lie on the surface. memcpy avoids reading a
    // uint32_t through a Pixel pointer, which the aliasing rules forbid.
    Pixel at(int x, int y) const
    {
        Pixel p;
        std::memcpy(&p, &pixels_[std::size_t(y * w_ + x)], 4);
        return p;
    }
    // Ink is judged by alpha alone, so a pixel that was coloured but has alpha 0 counts as blank.
    bool inked(int x, int y) const { return at(x, y).a != 0; }
    // The colour of a drawn pixel as 0x00BBGGRR.
    uint32_t colour(int x, int y) const
    {
        Pixel p = at(x, y);
        return uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16;
    }
    // Whether every pixel of [x0, x1) x [y0, y1) is inked (want true) or blank (want false).
    bool all(int x0, int y0, int x1, int y1, bool want) const
    {
        // Stops at the first mismatch. An empty rectangle passes, so x0 < x1 and y0 < y1 are
        // needed for a check to mean something.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inked(x, y) != want)
                    return false;
        return true;
    }
    int inkedCount() const
    {
        int n = 0;
        for (uint32_t p : pixels_)
            n += (p >> 24) != 0;
        return n;
    }

private:
    int w_, h_;
    std::vector<uint32_t> pixels_;
};

class LmTextRendererTest : public testing::Test {
protected:
    // The order matters: the style goes in last because Init resets it to size 0, at which no
    // glyph is drawn.
    void SetUp() override
    {
        renderer_.SetGlyphRasteriser(&solid_);
        renderer_.Init();
        Install(BaseStyle());
    }

    // The memset also clears the margins, the spacing and the unused tail of face, so records
    // built here can be compared byte by byte.
    static LmTextStyle BaseStyle(int size = 12)
    {
        LmTextStyle s;
        std::memset(&s, 0, sizeof s);
        SetTextStyleFace(&s, "宋体");
        s.colour = kGreen;
        s.size = size;
        s.weight = 400;
        s.wrap = 1;
        s.alpha = 255;
        return s;
    }

    void Install(const LmTextStyle& s) { renderer_.SetStyle(&s); }

    struct Size {
        int w, h;
    };
    Size Measure(const std::string& text, int x = 0, int y = 0)
    {
        // Starts from -1, which no expected size uses, so an output that MeasureText leaves
        // unwritten fails the comparison.
        Size s{-1, -1};
        renderer_.MeasureText(x, y, text.c_str(), &s.w, &s.h);
        return s;
    }

    void Draw(Surface& surface, const std::string& text, int x = 0, int y = 0)
    {
        renderer_.DrawStyledText(surface.data(), surface.width(), surface.height(), x, y, text.c_str());
    }

    LmTextStyle Style() const
    {
        LmTextStyle s;
        renderer_.GetStyle(&s);
        return s;
    }

    // Declared before renderer_ and so destroyed after it, because the renderer is handed this
    // object's address in SetUp.
    host::GlyphRasteriserSolid solid_;
    CLmTextRenderer renderer_;
};

// ---- measuring -----------------------------------------------------------------------------

TEST_F(LmTextRendererTest, MeasureTextTable)
{
    struct Case {
        const char* name;
        std::string text;
        int size, pitch, rowspace, left, right;
        int w, h;
    };
    // At size 12 a half-width character is 6 wide, at 13 it is (13 + 1) / 2 = 7. 中a中 with pitch 2
    // gives 12 + 2 + 6 + 4 + 12 = 36. A line without characters is 1 high, so two line feeds and
    // ab make 1 + 1 + 12 = 14. After a<size=20>b the c on the next line is still 20 high, hence 20
    // + 20 = 40.
    const Case cases[] = {
        {"empty text is one pixel high", "", 12, 0, 0, 0, 0, 0, 1},
        {"half-width", "ab", 12, 0, 0, 0, 0, 12, 12},
        {"odd size rounds the half width up", "ab", 13, 0, 0, 0, 0, 14, 13},
        {"double-byte", "中文", 12, 0, 0, 0, 0, 24, 12},
        {"mixed", "a中", 12, 0, 0, 0, 0, 18, 12},
        {"line feed", "ab\ncd", 12, 0, 0, 0, 0, 12, 24},
        {"trailing line feed adds a line of 1", "ab\n", 12, 0, 0, 0, 0, 12, 13},
        {"empty lines count 1 each", "\n\nab", 12, 0, 0, 0, 0, 12, 14},
        {"rowspace between lines", "ab\ncd", 12, 0, 3, 0, 0, 12, 27},
        {"pitch between characters", "abc", 12, 2, 0, 0, 0, 22, 12},
        {"pitch doubled before double-byte", "中a中", 12, 2, 0, 0, 0, 36, 12},
        {"left margin moves the start", "ab", 12, 0, 0, 5, 0, 17, 12},
        {"right margin counts in the width", "ab", 12, 0, 0, 0, 3, 15, 12},
        {"mixed sizes: the tallest counts", "a<size=20>b", 12, 0, 0, 0, 0, 16, 20},
        {"next line starts from 1 and grows", "a<size=20>b\nc", 12, 0, 0, 0, 0, 16, 40},
        {"break starts a new line", "ab<break>cd", 12, 0, 0, 0, 0, 12, 24},
        {"size 0 advances nothing", "abc", 0, 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        LmTextStyle s = BaseStyle(c.size);
        s.pitch = c.pitch;
        s.rowspace = c.rowspace;
        s.leftMargin = c.left;
        s.rightMargin = c.right;
        Install(s);
        Size got = Measure(c.text);
        EXPECT_EQ(got.w, c.w) << c.name;
        EXPECT_EQ(got.h, c.h) << c.name;
    }
    EXPECT_EQ(solid_.Calls(), 0) << "measuring rasterises no glyph";
}

TEST_F(LmTextRendererTest, MeasureTextCountsHeightFromYAndWidthFromZero)
{
    // The width is the right edge, 10 + 12 = 22, while the height leaves the 5 out. A caller that
    // needs the bottom edge must add y itself.
    Size got = Measure("ab", 10, 5);
    EXPECT_EQ(got.w, 22);
    EXPECT_EQ(got.h, 12);
}

TEST_F(LmTextRendererTest, MeasureAtSize300OrMoreAnswersZero)
{
    Install(BaseStyle(300));
    EXPECT_EQ(Measure("ab").w, 0);
    EXPECT_EQ(Measure("ab").h, 0);
    EXPECT_EQ(renderer_.MeasureHeight(100, "ab"), 0);
}

TEST_F(LmTextRendererTest, MeasureHeightWrapsAtTheWidth)
{
    struct Case {
        const char* name;
        std::string text;
        int width, right, wrap;
        int h;
    };
    // Width 30 holds two 12-pixel characters; a third would end at 36 and moves down, giving 2 x
    // 12 = 24. A right margin of 12 leaves 24 of 36, again room for two. With wrap off the layout
    // ends at the first character that does not fit, so the height stays 12.
    const Case cases[] = {
        {"fits", "中文", 30, 0, 1, 12},
        {"third character wraps", "中文中文", 30, 0, 1, 24},
        {"exact fit does not wrap", "中文", 24, 0, 1, 12},
        {"right margin narrows the room", "中文中", 36, 12, 1, 24},
        {"six lines", "中文中文中文", 12, 0, 1, 72},
        {"wrap off stops at the margin", "中文中文", 30, 0, 0, 12},
        {"line feed and wrap", "中文中\n中", 30, 0, 1, 36},
    };
    for (const Case& c : cases) {
        LmTextStyle s = BaseStyle();
        s.rightMargin = c.right;
        s.wrap = c.wrap;
        Install(s);
        EXPECT_EQ(renderer_.MeasureHeight(c.width, c.text.c_str()), c.h) << c.name;
    }
}

TEST_F(LmTextRendererTest, CharacterWiderThanTheWidthEndsTheLayout)
{
    // Nothing fits even on a new line: the loop must end, and nothing is drawn.
    Surface surface(5, 40);
    Draw(surface, "中中中中");
    EXPECT_EQ(surface.inkedCount(), 0);
    // The exact height is left open; a positive answer shows that the measuring loop ended as
    // well.
    EXPECT_GT(renderer_.MeasureHeight(5, "中中中中"), 0);
}

// ---- drawing -------------------------------------------------------------------------------

TEST_F(LmTextRendererTest, CharactersOfALineSitOnItsBottom)
{
    // The line's height is known only once b has been read, so a cannot be placed while scanning.
    // Its top is then 20 - 12 = 8.
    Surface surface(40, 40);
    Draw(surface, "a<size=20>b");
    // 'a' (12 high) sits on the 20-pixel line's bottom; 'b' fills it.
    EXPECT_TRUE(surface.all(0, 0, 6, 8, false));
    EXPECT_TRUE(surface.all(0, 8, 6, 20, true));
    EXPECT_TRUE(surface.all(6, 0, 16, 20, true));
    EXPECT_TRUE(surface.all(16, 0, 40, 40, false));
    EXPECT_TRUE(surface.all(0, 20, 40, 40, false));
}

TEST_F(LmTextRendererTest, NextLineStartsWithTheCurrentSizeAndGrows)
{
    Surface surface(40, 60);
    Draw(surface, "a<size=20>b\nc<size=30>d");
    // Line 2 starts at 20 with height 20 ('c' at size 20), grows to 30 with 'd': bottom 50.
    EXPECT_TRUE(surface.all(0, 20, 10, 30, false));
    EXPECT_TRUE(surface.all(0, 30, 10, 50, true));   // c: 10 wide, rows 30..49
    EXPECT_TRUE(surface.all(10, 20, 25, 50, true));  // d: 15 wide, rows 20..49
    EXPECT_TRUE(surface.all(0, 50, 40, 60, false));
    EXPECT_EQ(Style().size, 30) << "the style stays as the tags left it";
}

TEST_F(LmTextRendererTest, WrappedLinesAreDrawnBelowEachOther)
{
    // Two letters end at 12; a third would end at 18, past 15, so c opens the second line at row
    // 12.
    Surface surface(15, 40);
    Draw(surface, "abcd");
    EXPECT_TRUE(surface.all(0, 0, 12, 12, true));
    EXPECT_TRUE(surface.all(12, 0, 15, 12, false));
    EXPECT_TRUE(surface.all(0, 12, 12, 24, true));
    EXPECT_TRUE(surface.all(0, 24, 15, 40, false));
}

TEST_F(LmTextRendererTest, DrawingStopsWhenTheNextLineWouldNotFitAndRestoresTheStyle)
{
    // The second line would need rows 12 to 23 and the surface has 20, so drawing ends after ab.
    // The colour tag belongs to the line that was not drawn; left in force, it would turn later
    // texts red.
    Surface surface(15, 20);
    Draw(surface, "<size=12>ab<c=255>cd");
    EXPECT_TRUE(surface.all(0, 0, 12, 12, true));
    EXPECT_TRUE(surface.all(0, 12, 15, 20, false));
    EXPECT_EQ(Style().colour, kGreen);
    // With room for the second line the colour tag stays in force after the drawing.
    Surface tall(15, 40);
    Draw(tall, "<size=12>ab<c=255>cd");
    EXPECT_EQ(tall.colour(0, 12), kRed);
    EXPECT_EQ(Style().colour, kRed);
}

TEST_F(LmTextRendererTest, WrapOffDrawsWhatFitsThenStops)
{
    LmTextStyle s = BaseStyle();
    s.wrap = 0;
    Install(s);
    Surface surface(15, 40);
    // c would end at 18, past 15. Without wrap it stops the drawing instead of moving down, and d
    // is dropped with it.
    Draw(surface, "abcd");
    EXPECT_TRUE(surface.all(0, 0, 12, 12, true));
    EXPECT_TRUE(surface.all(12, 0, 15, 40, false));
    EXPECT_TRUE(surface.all(0, 12, 15, 40, false));
}

TEST_F(LmTextRendererTest, CharacterPlacedByTheWrapRetryIsDrawn)
{
    // Width 20 with a right margin of 10 leaves no room for a 12-pixel character, but the retry
    // on a new line compares with the full width, so each character gets a line of its own.
    LmTextStyle s = BaseStyle();
    s.rightMargin = 10;
    Install(s);
    Surface surface(20, 40);
    Draw(surface, "中中");
    // The first line is empty (height 1); the characters sit on lines 2 and 3.
    EXPECT_TRUE(surface.all(0, 0, 20, 1, false));
    EXPECT_TRUE(surface.all(0, 1, 12, 13, true));
    EXPECT_TRUE(surface.all(0, 13, 12, 25, true));
    EXPECT_TRUE(surface.all(12, 0, 20, 40, false));
    EXPECT_TRUE(surface.all(0, 25, 20, 40, false));
    // Measuring has to take the same retry as drawing, or a box sized from MeasureHeight would
    // lose its last line.
    EXPECT_EQ(renderer_.MeasureHeight(20, "中中"), 25);
}

TEST_F(LmTextRendererTest, GlyphsAreClippedToTheSurface)
{
    Surface surface(14, 10);
    Draw(surface, "中\n中", -5, -5);
    // Line 1: columns -5..6, rows -5..6. Line 2 starts at the left margin, rows 7..18.
    EXPECT_TRUE(surface.all(0, 0, 7, 7, true));
    EXPECT_TRUE(surface.all(7, 0, 14, 7, false));
    EXPECT_TRUE(surface.all(0, 7, 12, 10, true));
    EXPECT_TRUE(surface.all(12, 7, 14, 10, false));
    Surface other(10, 10);
    // Columns -6 to 5 and rows 8 to 19 meet the 10 x 10 surface in 6 columns and 2 rows, the 12
    // pixels counted below.
    Draw(other, "中", -6, 8);
    EXPECT_TRUE(other.all(0, 8, 6, 10, true));
    EXPECT_EQ(other.inkedCount(), 12);
    Draw(other, "中", 100, -100);
    Draw(other, "中", -100, 100);
    // Coordinates close to the lowest int: a sum that wrapped round during clipping could land on
    // the surface and raise the count above 12.
    Draw(other, "中", -2147483647 + 5, -2147483647 + 5);
    EXPECT_EQ(other.inkedCount(), 12);
}

TEST_F(LmTextRendererTest, SizesOutsideTheGlyphRangeDrawNothing)
{
    // SetStyle accepts these sizes, so the drawing itself has to refuse them; negative ones must
    // not turn into a cell width or height.
    for (int size : {300, 301, 1000, 0, -1, -40}) {
        Install(BaseStyle(size));
        Surface surface(40, 40);
        Draw(surface, "ab中");
        EXPECT_EQ(surface.inkedCount(), 0) << size;
    }
    // 299 is drawn.
    Install(BaseStyle(299));
    // At 299 a letter is (299 + 1) / 2 = 150 wide, so the last inked column is 149 and the last
    // row 298.
    Surface big(300, 300);
    Draw(big, "a");
    EXPECT_TRUE(big.inked(0, 0));
    EXPECT_TRUE(big.inked(149, 298));
    EXPECT_FALSE(big.inked(150, 0));
}

TEST_F(LmTextRendererTest, SpacesAreBlankUnlessUnderlined)
{
    Surface surface(40, 20);
    Draw(surface, "a b");
    EXPECT_TRUE(surface.all(6, 0, 12, 12, false));
    EXPECT_TRUE(surface.all(12, 0, 18, 12, true));
    // The space has no glyph, yet the underline crosses its 6 columns in row 11, the bottom row of
    // a 12-high cell.
    Draw(surface, "<underline> ", 20, 0);
    EXPECT_TRUE(surface.all(20, 0, 26, 11, false));
    EXPECT_TRUE(surface.all(20, 11, 26, 12, true));
}

TEST_F(LmTextRendererTest, NullPixelsOrTextDrawNothingAndDoNotCrash)
{
    renderer_.DrawStyledText(nullptr, 100, 100, 0, 0, "abc");
    Surface surface(10, 10);
    renderer_.DrawStyledText(surface.data(), 10, 10, 0, 0, nullptr);
    EXPECT_EQ(surface.inkedCount(), 0);
    // Starts from 7 so that the zeros below prove both outputs were written for a null text.
    int w = 7, h = 7;
    renderer_.MeasureText(0, 0, nullptr, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(LmTextRendererTest, GlyphsComeFromTheCacheAfterTheFirstDraw)
{
    Surface surface(200, 20);
    // Three different characters cost three rasteriser calls. The first draw finds the three
    // repeats in the cache and the second draw finds six characters, which makes the 9 hits
    // checked below.
    Draw(surface, "abab中中");
    EXPECT_EQ(solid_.Calls(), 3);
    Draw(surface, "abab中中");
    EXPECT_EQ(solid_.Calls(), 3);
    EXPECT_GE(renderer_.GetGlyphCache().GetStats().hits, 9u);
}

// ---- GBK -----------------------------------------------------------------------------------

TEST_F(LmTextRendererTest, GbkCharactersAdvanceEvenWhenRefused)
{
    struct Case {
        const char* name;
        std::string text;
        int w;
        std::vector<std::pair<int, bool>> columns;  // column, inked
    };
    // A refused pair still takes 12 columns, so b starts at 6 + 12 = 18. In the row with '<' the
    // lead byte takes the bracket as its second byte; c=255> is then six plain characters, 12 + 6
    // x 6 = 48, and the colour stays green. Some literals are split before a or b because a hex
    // escape would otherwise take in the following hex digit.
    const Case cases[] = {
        {"refused pair FE50 advances its width",
         "a\xFE\x50"
         "b",
         24,
         {{0, true}, {6, false}, {17, false}, {18, true}}},
        {"valid pair",
         "a\xB0\xA1"
         "b",
         24,
         {{0, true}, {6, true}, {17, true}, {18, true}}},
        {"lone lead byte at the end is one narrow character", "a\xB0", 12, {{6, false}}},
        {"0x80 is a single byte (the euro sign)",
         "\x80"
         "a",
         12,
         {{0, true}, {6, true}}},
        {"0xFF is a single refused byte",
         "\xFF"
         "a",
         12,
         {{0, false}, {6, true}}},
        {"a lead byte takes the next byte, even '<'",
         "\xB0<c=255>",
         48,
         {{0, false}, {11, false}, {12, true}}},
        {"trail byte in A-Z",
         "\x81\x41"
         "a",
         18,
         {{0, true}, {12, true}}},
    };
    for (const Case& c : cases) {
        Install(BaseStyle());
        EXPECT_EQ(Measure(c.text).w, c.w) << c.name;
        // 60 columns hold the widest row, 48, on one line, so no wrap disturbs the columns probed.
        Surface surface(60, 12);
        Draw(surface, c.text);
        for (auto [column, inked] : c.columns)
            EXPECT_EQ(surface.inked(column, 5), inked) << c.name << " column " << column;
        EXPECT_EQ(Style().colour, kGreen) << c.name;
    }
}

// Under the sanitizers a read or write outside the buffers fails the test; a guard row after
// the target catches writes that stay inside the allocation.
TEST_F(LmTextRendererTest, ArbitraryBytesNeverDrawOutsideTheTarget)
{
    // The fixed seed makes the texts repeatable, and the shift drops the low bits, which have the
    // shortest period in this kind of generator.
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    // Fragments that open tags, break them off or bring long numbers, so that the random texts
    // reach the tag parser and not just the glyph path.
    const char* pieces[] = {"<",        ">",       "<size=",      "<c=", ";",  "=",        "\n",
                            "\xB0",     "\xA1",    "<rgb=",       ",",   "</", "break",    "<leftmargin=-",
                            "99999999", "<pitch=", "<rowspace=-", "a",   " ",  "<script:", "<fontname=\""};
    constexpr uint32_t kGuardPixel = 0x5A5A5A5A;
    Surface surface(64, 49);  // the target is the first 48 rows
    // Row 48 lies inside the allocation but beyond the height of 48 passed to DrawStyledText, so a
    // write one row too far changes the guard value.
    std::fill(surface.data() + 48 * 64, surface.data() + 49 * 64, kGuardPixel);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int n = int(next() % 40);
        for (int i = 0; i < n; ++i) {
            // 1 + n % 255 leaves out the zero byte, which would end the text early when it is
            // passed through c_str().
            if (next() % 3 == 0)
                text += char(1 + next() % 255);
            else
                text += pieces[next() % (sizeof pieces / sizeof *pieces)];
        }
        // Sizes run from -4 to 35, pitch from -3 to 3 and both margins from -5 to 14, so zero and
        // negative values turn up too.
        LmTextStyle s = BaseStyle(int(next() % 40) - 4);
        s.wrap = int(next() % 2);
        s.pitch = int(next() % 7) - 3;
        s.rightMargin = int(next() % 20) - 5;
        s.leftMargin = int(next() % 20) - 5;
        Install(s);
        renderer_.DrawStyledText(surface.data(), 64, 48, int(next() % 80) - 10, int(next() % 60) - 10,
                                 text.c_str());
        // Tags in the text may have changed the style while drawing, so it is installed again to
        // measure from the same starting point.
        Install(s);
        Measure(text);
        renderer_.MeasureHeight(int(next() % 100), text.c_str());
    }
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(surface.data()[48 * 64 + x], kGuardPixel) << "column " << x << " of the guard row";
}

// ---- style tags ----------------------------------------------------------------------------

TEST_F(LmTextRendererTest, TagsTakenOrDrawnAsTextTable)
{
    struct Case {
        const char* name;
        std::string text;
        int w;  // measured width at size 12 (6 per half-width character)
    };
    const std::string spaces248(248, ' ');
    // The width tells whether a tag was taken: a taken tag adds nothing, a refused one adds 6 per
    // byte, brackets included. <rgb=255,0>a is 12 characters, so 72. With size=20;foo=1 the tag
    // stays invisible and a is 10 wide. size=20 has 7 bytes, and 248 spaces bring it to the limit
    // of 255; one more byte turns the whole tag into text.
    const Case cases[] = {
        {"colour tag is invisible", "<c=255>a", 6},
        {"rgb with three numbers", "<rgb=255,0,0>a", 6},
        {"rgb with two numbers is text", "<rgb=255,0>a", 72},
        {"empty tag is two characters", "<>a", 18},
        {"unknown key is text", "<foo=1>a", 48},
        {"first refused key ends the list; earlier keys hold", "<size=20;foo=1>a", 10},
        {"upper-case key", "<SIZE=20>a", 10},
        {"no closing bracket", "a<b", 18},
        {"script line", "<script:Foo()>ab", 12},
        {"comment", "<//>ab", 12},
        {"comment with a colon", "<//:anything>ab", 12},
        {"255 bytes inside the brackets", "<size=20" + spaces248 + ">a", 10},
        {"256 bytes inside the brackets is text", "<size=20" + spaces248 + " >a", 6 * (1 + 7 + 249 + 1 + 1)},
        {"a second '<' inside is part of the tag", "<c=1<2>a", 6},
        {"key without value", "<bold>a", 6},
        {"spaces before keys", "<  size=20 ; c=255>a", 10},
        {"semicolon only", "<;>a", 24},
    };
    for (const Case& c : cases) {
        Install(BaseStyle());
        EXPECT_EQ(Measure(c.text).w, c.w) << c.name;
    }
}

TEST_F(LmTextRendererTest, ColourKeysSetTheBlendColour)
{
    struct Case {
        const char* name;
        std::string text;
        uint32_t first, second;  // colours of the two characters
    };
    // 16711680 is 0xFF0000, blue in this byte order. 511 masks to 255 and 256 to 0, giving red
    // 255, green 0 and blue 1. /color goes back one colour, so after 255 and 16711680 it lands on
    // 255. In the /rgb row the refused tag is drawn, so the second character probed is its '<', in
    // red.
    const Case cases[] = {
        {"c", "<c=255>ab", kRed, kRed},
        {"color", "<color=16711680>ab", 0xFF0000, 0xFF0000},
        {"rgb red", "<rgb=255,0,0>ab", kRed, kRed},
        {"rgb masks each number to 8 bits", "<rgb=511,256,1>ab", 0x0100FF, 0x0100FF},
        {"/color returns to the colour before the last colour key", "<c=255>a</color>b", kRed, kGreen},
        {"two colours and /color", "<c=255>a<c=16711680></color>b", kRed, kRed},
        {"/rgb is not a key: the tag is drawn", "<c=255>a</rgb>b", kRed, kRed},
        {"upper-case key and value", "<RGB=255,0,0>ab", kRed, kRed},
    };
    for (const Case& c : cases) {
        Install(BaseStyle());
        Surface surface(200, 12);
        Draw(surface, c.text);
        // Finds the first inked column, then probes one half-width character, 6 pixels, further
        // right. The assertion keeps both probes on the surface when no ink was found.
        int x = 0;
        while (x < 200 && !surface.inked(x, 5))
            ++x;
        ASSERT_LT(x + 6, 200) << c.name;
        EXPECT_EQ(surface.colour(x, 5), c.first) << c.name;
        EXPECT_EQ(surface.colour(x + 6, 5), c.second) << c.name;
    }
}

TEST_F(LmTextRendererTest, ColourTagHoldsOnTheFollowingLines)
{
    Surface surface(12, 40);
    // At 12 pixels wide the text breaks into ab, cd and ef, and rows 5, 17 and 29 probe one line
    // apiece. The second line comes from wrapping and the third from the line feed.
    Draw(surface, "<c=255>abcd\nef");
    EXPECT_EQ(surface.colour(0, 5), kRed);
    EXPECT_EQ(surface.colour(0, 17), kRed);
    EXPECT_EQ(surface.colour(0, 29), kRed);
}

TEST_F(LmTextRendererTest, FontKeysAndTheirSlashForms)
{
    struct Case {
        const char* name;
        std::string text;
        int size, weight, italic, underline;
        std::string face;
    };
    // The slash forms go back to the installed style, here 12, 400 and 宋体. Since size, bold and
    // fontname clear italic and underline, a text has to put those two keys last. The long face
    // name has 16 characters, 32 bytes; with a NUL the field holds 31, so 15 characters, 30 bytes,
    // stay.
    const Case cases[] = {
        {"size", "<size=16>", 16, 400, 0, 0, "宋体"},
        {"/size returns to the size at the start", "<size=16></size>", 12, 400, 0, 0, "宋体"},
        {"size above 300 is capped", "<size=999>", 300, 400, 0, 0, "宋体"},
        {"bold", "<bold>", 12, 700, 0, 0, "宋体"},
        {"bold with a weight", "<bold=550>", 12, 550, 0, 0, "宋体"},
        {"/bold returns to the weight at the start", "<bold></bold>", 12, 400, 0, 0, "宋体"},
        {"underline", "<underline>", 12, 400, 0, 1, "宋体"},
        {"/underline", "<underline></underline>", 12, 400, 0, 0, "宋体"},
        {"italic", "<italic>", 12, 400, 1, 0, "宋体"},
        {"/italic keeps underline", "<underline;italic></italic>", 12, 400, 0, 1, "宋体"},
        {"size clears italic and underline", "<italic;underline;size=14>", 14, 400, 0, 0, "宋体"},
        {"bold clears italic and underline", "<italic;underline><bold>", 12, 700, 0, 0, "宋体"},
        {"fontname clears italic and underline", "<italic;underline;fontname=黑体>", 12, 400, 0, 0, "黑体"},
        {"fontname in quotes, lower-cased", "<fontname=\"SimHei\">", 12, 400, 0, 0, "simhei"},
        {"/fontname", "<fontname=黑体></fontname>", 12, 400, 0, 0, "宋体"},
        {"fontname longer than the face field is cut at a character",
         "<fontname=一二三四五六七八九十一二三四五六>", 12, 400, 0, 0, "一二三四五六七八九十一二三四五"},
    };
    for (const Case& c : cases) {
        Install(BaseStyle());
        // With a null target no pixel is written, but the tags are still processed, so the style
        // read afterwards shows their effect.
        renderer_.DrawStyledText(nullptr, 100, 100, 0, 0, c.text.c_str());
        LmTextStyle s = Style();
        EXPECT_EQ(s.size, c.size) << c.name;
        EXPECT_EQ(s.weight, c.weight) << c.name;
        EXPECT_EQ(s.italic, c.italic) << c.name;
        EXPECT_EQ(s.underline, c.underline) << c.name;
        EXPECT_EQ(std::string(s.face), c.face) << c.name;
    }
}

TEST_F(LmTextRendererTest, SpacingAndMarginKeysAndTheirSlashForms)
{
    struct Case {
        const char* name;
        std::string text;
        int w, h;
    };
    // Pitch takes effect before the next character: in ab</pitch>c the gap before c is already 0,
    // so 6 + 3 + 6 + 6 = 21. A left margin set within a line waits for the next one, where cd
    // starts at 10 and ends at 22. Row space 5 gives 12 + 5 + 12 = 29.
    const Case cases[] = {
        {"pitch", "<pitch=3>abc", 24, 12},
        {"/pitch", "<pitch=3>ab</pitch>c", 21, 12},
        {"rowspace", "<rowspace=5>ab\ncd", 12, 29},
        {"/rowspace", "<rowspace=5></rowspace>ab\ncd", 12, 24},
        {"leftmargin starts the next lines there", "<leftmargin=10>ab\ncd", 22, 24},
        {"/leftmargin", "<leftmargin=10></leftmargin>ab\ncd", 12, 24},
        {"rightmargin counts in the width", "<rightmargin=4>ab", 16, 12},
        {"/rightmargin", "<rightmargin=4></rightmargin>ab", 12, 12},
        {"break", "a<break>b<break>c", 6, 36},
        {"negative pitch", "<pitch=-2>abc", 14, 12},
    };
    for (const Case& c : cases) {
        Install(BaseStyle());
        Size got = Measure(c.text);
        EXPECT_EQ(got.w, c.w) << c.name;
        EXPECT_EQ(got.h, c.h) << c.name;
    }
}

TEST_F(LmTextRendererTest, HugeNumbersInTagsSaturateInsteadOfWrapping)
{
    Install(BaseStyle());
    // Sums of such pitches and row spaces leave the range of int. A wrapped sum could come back
    // negative, so the test asks for non-negative sizes and leaves their exact values open.
    Size got = Measure("<pitch=2147483647>abcdef<rowspace=2147483647>\n\n\nab");
    EXPECT_GE(got.w, 0);
    EXPECT_GE(got.h, 0);
    got = Measure("<leftmargin=-2147483648>\nab<rightmargin=2147483647>cd");
    EXPECT_GE(got.w, 0);
    EXPECT_GE(got.h, 0);
    Surface surface(20, 20);
    Install(BaseStyle());
    Draw(surface, "<pitch=-2147483648>abc\n<rowspace=-2147483648>\nab");
    // Only the first "a" lands on the surface: the pitch throws the rest far left, the row space
    // the next line far up; nothing wraps round onto the surface.
    EXPECT_TRUE(surface.all(0, 0, 6, 12, true));
    EXPECT_TRUE(surface.all(6, 0, 20, 20, false));
    EXPECT_TRUE(surface.all(0, 12, 6, 20, false));
}

TEST_F(LmTextRendererTest, ScriptLinesAreCollectedOncePerDrawing)
{
    EXPECT_EQ(renderer_.GetScriptIndex(), -1);
    Surface surface(100, 20);
    // Script tags are kept in lower case, without brackets and in text order. A line is laid out
    // first and drawn second, so its tags are met twice; a count of 2 shows that just one of the
    // passes collects them.
    Draw(surface, "<Script:Run(A)>ab<script:two>");
    ASSERT_EQ(renderer_.GetScriptLines().size(), 2u);
    EXPECT_EQ(renderer_.GetScriptLines()[0], "script:run(a)");
    EXPECT_EQ(renderer_.GetScriptLines()[1], "script:two");
    EXPECT_EQ(renderer_.GetScriptIndex(), 0);
    renderer_.ClearScript();
    EXPECT_TRUE(renderer_.GetScriptLines().empty());
    EXPECT_EQ(renderer_.GetScriptIndex(), -1);
    // A tag applied on its own after a drawing that ended in a line's drawing pass is collected.
    EXPECT_EQ(renderer_.ApplyStyleTag("script:three", 12), 1);
    ASSERT_EQ(renderer_.GetScriptLines().size(), 1u);
    EXPECT_EQ(renderer_.GetScriptLines()[0], "script:three");
}

TEST_F(LmTextRendererTest, IsStyleTagChangesNothing)
{
    const LmTextStyle before = Style();
    EXPECT_TRUE(renderer_.IsStyleTag("size=20;c=255;bold", 18));
    EXPECT_TRUE(renderer_.IsStyleTag("script:x", 8));
    EXPECT_FALSE(renderer_.IsStyleTag("foo", 3));
    EXPECT_FALSE(renderer_.IsStyleTag("rgb=1,2", 7));
    const LmTextStyle after = Style();
    // Comparing the whole record catches a change in whichever field the check might have touched.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(renderer_.GetScriptLines().empty());
    // The record is one witness, the colour used for blending another: a drawing made after the
    // checks must still come out green.
    Surface surface(20, 12);
    Draw(surface, "a");
    EXPECT_EQ(surface.colour(0, 0), kGreen);
}

// ---- blend ---------------------------------------------------------------------------------

TEST_F(LmTextRendererTest, BlendValues)
{
    // Builds the value by shifts with b in the low byte, which is the layout Surface::at() reads
    // back on a little-endian machine.
    auto pack = [](Pixel p) {
        return uint32_t(p.b) | uint32_t(p.g) << 8 | uint32_t(p.r) << 16 | uint32_t(p.a) << 24;
    };
    // With effective coverage k a channel becomes (text x k + target x (255 - k)) / 256, rounded
    // down, and alpha the larger of k and the target's. Blue at k = 128 over 10 gives (51 x 128 +
    // 10 x 127) / 256 = 30. Opacity 255 leaves coverage as it is; at 100, k is 128 x 100 / 256 =
    // 50. A target of alpha 0 is replaced, not mixed, so its hidden colour does not show through.
    struct Case {
        const char* name;
        uint8_t coverage;
        int alpha;
        Pixel target, expected;
    };
    // Text colour 0x00336699: blue 0x33, green 0x66, red 0x99.
    const Case cases[] = {
        {"transparent target takes the colour and the coverage",
         255,
         255,
         {1, 2, 3, 0},
         {0x33, 0x66, 0x99, 255}},
        {"transparent target, partial coverage", 128, 255, {9, 9, 9, 0}, {0x33, 0x66, 0x99, 128}},
        {"opaque white under full coverage loses one step (/256)",
         255,
         255,
         {255, 255, 255, 255},
         {(0x33 * 255 + 0) / 256, (0x66 * 255) / 256, (0x99 * 255) / 256, 255}},
        {"half coverage over a dim target keeps the larger alpha",
         128,
         255,
         {10, 20, 30, 200},
         {(0x33 * 128 + 10 * 127) / 256, (0x66 * 128 + 20 * 127) / 256, (0x99 * 128 + 30 * 127) / 256, 200}},
        {"coverage raises a low alpha",
         200,
         255,
         {10, 20, 30, 50},
         {(0x33 * 200 + 10 * 55) / 256, (0x66 * 200 + 20 * 55) / 256, (0x99 * 200 + 30 * 55) / 256, 200}},
        {"text opacity scales coverage: 100 x 255 / 256 = 99",
         255,
         100,
         {0, 0, 0, 0},
         {0x33, 0x66, 0x99, 99}},
        {"opacity and coverage",
         128,
         100,
         {40, 40, 40, 255},
         {(0x33 * 50 + 40 * 205) / 256, (0x66 * 50 + 40 * 205) / 256, (0x99 * 50 + 40 * 205) / 256, 255}},
        {"opacity 0 leaves a pixel of alpha 0 coloured but invisible",
         255,
         0,
         {7, 7, 7, 0},
         {0x33, 0x66, 0x99, 0}},
    };
    for (const Case& c : cases) {
        solid_.SetCoverage(c.coverage);
        // Glyphs in the cache keep the coverage they were rasterised with; without this the next
        // row would draw with the previous row's value.
        renderer_.GetGlyphCache().Clear();
        LmTextStyle s = BaseStyle();
        s.colour = 0x00336699 | 0xAB000000;  // the top byte plays no part
        s.alpha = c.alpha;
        Install(s);
        uint32_t target = pack(c.target);
        // 6 x 12 is exactly one letter at size 12, so the two pixels checked are opposite corners
        // of its cell.
        Surface surface(6, 12, target);
        Draw(surface, "a");
        EXPECT_EQ(pack(surface.at(0, 0)), pack(c.expected)) << c.name;
        EXPECT_EQ(pack(surface.at(5, 11)), pack(c.expected)) << c.name;
    }
}

// ---- style record --------------------------------------------------------------------------

TEST_F(LmTextRendererTest, StyleRoundTripsAndFaceIsCutAtACharacter)
{
    // Distinct values make a swapped or dropped field visible in the memcmp. The colour's top byte
    // has to survive the round trip as well, although the blend ignores it.
    LmTextStyle s = BaseStyle(17);
    s.pitch = 3;
    s.rowspace = -2;
    s.leftMargin = 4;
    s.rightMargin = 5;
    s.wrap = 0;
    s.alpha = 77;
    s.colour = 0x12345678;
    Install(s);
    LmTextStyle out = Style();
    EXPECT_EQ(std::memcmp(&s, &out, sizeof s), 0);

    // 32 bytes of face without a NUL: kept to 31 bytes, and a character cut in half is
    // dropped whole.
    LmTextStyle full = BaseStyle();
    std::memset(full.face, 'x', sizeof full.face);
    Install(full);
    EXPECT_EQ(std::string(Style().face), std::string(31, 'x'));
    std::string face = "x";
    for (int i = 0; i < 15; ++i)
        face += "中";  // 31 bytes
    face += "中";      // 33
    // These 32 bytes are x, 15 whole characters and the lead byte of the 16th, so cutting to 31
    // removes just that lead byte.
    std::memcpy(full.face, face.data(), sizeof full.face);
    Install(full);
    EXPECT_EQ(std::string(Style().face), face.substr(0, 31));
    // Shifted by one, the 32 bytes are 16 whole characters. A cut at 31 would halve the last, so
    // it goes too and 30 bytes remain. face has 33 bytes, so this read ends exactly at its last
    // one.
    std::memcpy(full.face, face.data() + 1, sizeof full.face);
    Install(full);
    EXPECT_EQ(std::string(Style().face), face.substr(1, 30));
}

TEST_F(LmTextRendererTest, InitSetsTheDefaultColourAndClearsScripts)
{
    Surface surface(40, 20);
    // Leaves a script line behind for Init to clear; on a fresh renderer the script checks below
    // would pass anyway.
    Draw(surface, "<script:x>");
    renderer_.Init();
    LmTextStyle s = Style();
    EXPECT_EQ(s.colour, CLmTextRenderer::kInitialColour);
    // At size 0 no glyph is drawn, so a style has to be installed after Init before text appears.
    EXPECT_EQ(s.size, 0);
    EXPECT_EQ(renderer_.GetScriptIndex(), -1);
    EXPECT_TRUE(renderer_.GetScriptLines().empty());
}

TEST_F(LmTextRendererTest, SetSizeClearsItalicAndUnderline)
{
    renderer_.SetFont(14, 700, "黑体", 1, 1);
    // SetSize keeps weight and face but resets both flags, so a caller that wants italic or
    // underline must set them after the size. wideWidth follows the new size.
    renderer_.SetSize(16);
    LmTextStyle s = Style();
    EXPECT_EQ(s.size, 16);
    EXPECT_EQ(s.wideWidth, 16);
    EXPECT_EQ(s.weight, 700);
    EXPECT_EQ(s.italic, 0);
    EXPECT_EQ(s.underline, 0);
    EXPECT_EQ(std::string(s.face), "黑体");
    // 500 is capped at 300, the same limit as the size tag, and a null face becomes an empty name.
    // 300 itself already lies outside the sizes that draw.
    renderer_.SetFont(500, 400, nullptr, 0, 0);
    EXPECT_EQ(Style().size, 300);
    EXPECT_EQ(std::string(Style().face), "");
}

}  // namespace
