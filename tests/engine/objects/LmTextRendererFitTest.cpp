// FitTextInBox: the sizes, spacings and positions it chooses (worked out by hand from its
// integer rules), the ".." shortening and the two-line layout of double-byte captions.
#include "engine/objects/LmTextRenderer.h"
#include "host/GlyphRasteriserSolid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs captions through FitTextInBox and compares the string it leaves, the point it returns and
// the style fields it writes. Record() presets size, pitch, row space and left margin to 99, a
// value the table does not expect, so an unwritten field shows up. The literals must compile to
// two bytes per Chinese character, because cuts and widths count bytes. The last test hands the
// fitted record on to SetStyle and DrawStyledText, which ties the chosen numbers to pixels.
LmTextDrawRecord Record()
{
    LmTextDrawRecord r;
    std::memset(&r, 0, sizeof r);
    SetTextStyleFace(&r.style, "宋体");
    r.style.size = 99;
    r.style.pitch = 99;
    r.style.rowspace = 99;
    r.style.leftMargin = 99;
    r.style.weight = 400;
    r.style.wrap = 1;
    r.style.alpha = 255;
    r.style.colour = 0x0000FF;
    return r;
}

TEST(LmTextRendererFit, ChoicesTable)
{
    // c, d and e go in as the last three arguments, and e = 0 lets the method choose the size. In
    // these rows left equals x, so a wrapped second line starts under the first.
    struct Case {
        const char* name;
        int W, H;
        std::string text;
        int c, d, e;
        std::string fitted;
        int x, y, size, pitch, rowspace, left;
    };
    // First row: at size 20 a letter is 10 wide, so 20 + pitch 28 = 48 and x is (100 - 48) / 2 =
    // 26. Pitch counts double before a double-byte character: three at size 14 take 42 + 2 x 2 =
    // 46, leaving 7 on both sides. Two lines are 20 + 8 + 20 = 48 high, so y is 6.
    const Case cases[] = {
        {"two letters spread over a wide box", 100, 30, "OK", 0, 0, 0, "OK", 26, 5, 20, 28, 0, 26},
        {"margins given", 100, 40, "OK", 10, 5, 0, "OK", 23, 5, 30, 24, 0, 23},
        {"four double-byte characters in a tall box: two lines", 60, 60, "确定取消", 0, 0, 0, "确定取消", 10,
         6, 20, 0, 8, 10},
        {"three double-byte characters stay on one line", 60, 60, "确定取", 0, 0, 0, "确定取", 7, 23, 14, 1,
         0, 7},
        {"a flat box keeps four on one line", 200, 30, "确定取消", 0, 0, 0, "确定取消", 15, 5, 20, 15, 0, 15},
        {"fixed size cuts with .. at a character", 50, 20, "确定取消确定", 0, 0, 12, "确定..", 3, 4, 12, 2, 0,
         3},
        {"the cut never splits a character whose trail byte is below 0x80", 50, 30,
         "\x81\x40\x81\x40\x81\x40"
         "ab",
         0, 0, 12, "\x81\x40\x81\x40..", 5, 9, 12, 1, 0, 5},
        {"fixed size, three bytes keep the first character", 20, 20, "中a", 0, 0, 12, "中", 4, 4, 12, 0, 0,
         4},
        {"small box: the text is shortened until 4 bytes are left", 100, 15, "abcdefghij", 0, 0, 0, "ab..",
         16, 2, 10, 16, 0, 16},
    };
    for (const Case& c : cases) {
        CLmTextRenderer renderer;
        LmTextDrawRecord record = Record();
        // A copy, because FitTextInBox shortens the string in place.
        std::string text = c.text;
        host::POINT at = renderer.FitTextInBox(c.W, c.H, text, &record, c.c, c.d, c.e);
        EXPECT_EQ(text, c.fitted) << c.name;
        EXPECT_EQ(at.x, c.x) << c.name;
        EXPECT_EQ(at.y, c.y) << c.name;
        EXPECT_EQ(record.style.size, c.size) << c.name;
        EXPECT_EQ(record.style.pitch, c.pitch) << c.name;
        EXPECT_EQ(record.style.rowspace, c.rowspace) << c.name;
        EXPECT_EQ(record.style.leftMargin, c.left) << c.name;
    }
}

TEST(LmTextRendererFit, DotsCutDropsFourBytesWhenTheFourthLastStartsACharacter)
{
    // The cut keeps len - 4 bytes when byte len - 4 starts a character, else len - 3: one-byte
    // endings lose four bytes per cut, so that rounds of cutting land on other lengths.
    struct Case {
        const char* name;
        int W, H;
        std::string text;
        int e;
        std::string fitted;
    };
    // Nine letters go 9, 7, 5, 3 bytes, the two dots included. In 中文abc byte 3 is the trail byte
    // of 文, so 7 - 3 = 4 bytes stay and both characters survive whole.
    const Case cases[] = {
        {"nine letters shrink by two per round", 100, 15, "abcdefghi", 0, "a.."},
        {"fixed size, letters", 40, 30, "abcdefgh", 12, "ab.."},
        {"fourth last is a trail byte: three bytes go", 46, 30, "中文abc", 12, "中文.."},
        {"fourth last starts a double-byte character", 30, 30, "ab中文", 12, "ab.."},
    };
    for (const Case& c : cases) {
        CLmTextRenderer renderer;
        LmTextDrawRecord record = Record();
        std::string text = c.text;
        renderer.FitTextInBox(c.W, c.H, text, &record, 0, 0, c.e);
        EXPECT_EQ(text, c.fitted) << c.name;
    }
}

TEST(LmTextRendererFit, EmptyOrVanishingTextAnswersTheOrigin)
{
    CLmTextRenderer renderer;
    LmTextDrawRecord record = Record();
    std::string text;
    host::POINT at = renderer.FitTextInBox(100, 30, text, &record, 0, 0, 0);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(record.style.size, 99) << "nothing chosen for an empty text";

    text = "ab";  // a fixed size too large for the box: the text goes
    // Two letters at size 12 need 12 pixels and the box has 10. The string comes back empty,
    // without dots, so a caller has to expect its text to vanish.
    at = renderer.FitTextInBox(10, 20, text, &record, 0, 0, 12);
    EXPECT_EQ(text, "");
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    // The text is already empty here, so this covers a null record together with an empty text.
    EXPECT_EQ(renderer.FitTextInBox(10, 20, text, nullptr, 0, 0, 0).x, 0);
}

TEST(LmTextRendererFit, FixedSizeCutsOfLongTextsEndWithDotsAtCharacterBoundaries)
{
    // Mixed texts of every length: the result always fits, ends with ".." when it was cut, and
    // is the original's prefix up to a character boundary.
    const std::string pieces[] = {"中", "a", "\x81\x40", "\x81\x7E", "b", "\xB0\xA1"};
    // A fixed seed repeats the same texts on each run; unsigned arithmetic wraps by definition, so
    // the generator step cannot overflow.
    unsigned seed = 99;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Offsets where a cut may fall. boundaries[1] is the length of the first character.
        std::vector<std::size_t> boundaries{0};
        const int n = 1 + int(seed % 20);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % 6];
            boundaries.push_back(text.size());
        }
        CLmTextRenderer renderer;
        LmTextDrawRecord record = Record();
        std::string fitted = text;
        const int W = 30 + int(seed % 90);
        renderer.FitTextInBox(W, 30, fitted, &record, 0, 0, 12);
        if (fitted == text || fitted.empty())
            continue;
        if (fitted.size() <= 2) {  // the first character alone
            EXPECT_EQ(fitted.size(), boundaries[1]) << text;
            continue;
        }
        ASSERT_GE(fitted.size(), 2u);
        EXPECT_EQ(fitted.substr(fitted.size() - 2), "..") << text;
        // The prefix check alone would accept half a character. For 中a中 the boundaries are 0, 2, 3
        // and 5, so a cut at 1 fails.
        const std::size_t kept = fitted.size() - 2;
        EXPECT_EQ(fitted.substr(0, kept), text.substr(0, kept)) << text;
        bool atBoundary = false;
        for (std::size_t b : boundaries)
            atBoundary = atBoundary || b == kept;
        EXPECT_TRUE(atBoundary) << text << " cut at " << kept;
    }
}

TEST(LmTextRendererFit, FittedCaptionDrawsOnTwoLinesInsideTheBox)
{
    host::GlyphRasteriserSolid solid;
    CLmTextRenderer renderer;
    renderer.SetGlyphRasteriser(&solid);
    renderer.Init();
    LmTextDrawRecord record = Record();
    std::string text = "确定取消";
    host::POINT at = renderer.FitTextInBox(60, 60, text, &record, 0, 0, 0);
    // Drawing uses the installed style, so the fit must come first and its record must then be
    // installed.
    renderer.SetStyle(&record.style);
    std::vector<uint32_t> pixels(60 * 60, 0);
    renderer.DrawStyledText(pixels.data(), 60, 60, at.x, at.y, text.c_str());
    auto inked = [&](int x, int y) { return (pixels[std::size_t(y * 60 + x)] >> 24) != 0; };
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            // The second line starts at 6 + 20 + 8 = 34. Two characters end at 10 + 40 = 50; a
            // third would end at 70, past the 60 available, so it wraps to left margin 10.
            const bool line1 = y >= 6 && y < 26;
            const bool line2 = y >= 34 && y < 54;
            const bool want = (line1 || line2) && x >= 10 && x < 50;
            ASSERT_EQ(inked(x, y), want) << x << "," << y;
        }
    }
}

}  // namespace
