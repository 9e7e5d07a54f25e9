// The renderer over the real fonts: properties only (the glyph shapes are FreeType's).
#include "engine/objects/LmTextRenderer.h"
#include "host/FontFaceTable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

namespace {

class LmTextRendererFont : public testing::Test {
protected:
    void SetUp() override
    {
        host::FontFile file;
        if (!host::FindFontFile("WenQuanYi Micro Hei", &file) || file.family != "WenQuanYi Micro Hei")
            GTEST_SKIP() << "fonts-wqy-microhei is not installed";
        renderer_.SetGlyphRasteriser(nullptr);
        renderer_.Init();
        LmTextStyle s;
        std::memset(&s, 0, sizeof s);
        SetTextStyleFace(&s, "宋体");
        s.colour = 0xFFFFFF;
        s.size = 16;
        s.weight = 400;
        s.wrap = 1;
        s.alpha = 255;
        renderer_.SetStyle(&s);
    }

    CLmTextRenderer renderer_;
};

TEST_F(LmTextRendererFont, InkStaysInsideTheLaidOutCells)
{
    // "系统通知 ok": four 16-pixel cells, a blank space, two 8-pixel cells, at (5, 3).
    const std::string text = "系统通知 ok";
    const int W = 120, H = 30;
    std::vector<uint32_t> pixels(std::size_t(W * H), 0);
    renderer_.DrawStyledText(pixels.data(), W, H, 5, 3, text.c_str());
    int32_t w = 0, h = 0;
    renderer_.MeasureText(5, 3, text.c_str(), &w, &h);
    EXPECT_EQ(w, 5 + 4 * 16 + 3 * 8);
    EXPECT_EQ(h, 16);
    std::vector<int> inkPerCell(7, 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if ((pixels[std::size_t(y * W + x)] >> 24) == 0)
                continue;
            ASSERT_GE(x, 5);
            ASSERT_LT(x, w);
            ASSERT_GE(y, 3);
            ASSERT_LT(y, 3 + 16);
            const int cell = x < 69 ? (x - 5) / 16 : 4 + (x - 69) / 8;
            ++inkPerCell[std::size_t(cell)];
        }
    }
    for (int cell : {0, 1, 2, 3, 5, 6})
        EXPECT_GT(inkPerCell[std::size_t(cell)], 10) << "cell " << cell;
    EXPECT_EQ(inkPerCell[4], 0) << "the space";
}

TEST_F(LmTextRendererFont, MalformedGbkDrawsOnlyInsideTheTargetAndKeepsTheWholeCharacters)
{
    // inked: 1 when a whole character in the text must draw, 0 when none may, -1 either (FE50
    // is a whole character that the font may lack; 0xFF and 0x80 are single bytes it may draw).
    struct Case {
        std::string text;
        int inked;
    };
    const Case cases[] = {
        {"\xFE\x50\xFE", -1},
        {"\x81", 0},
        {"\xB0\x0A\xB0", 0},
        {"\xFF\x80\x81\x7F", -1},
        {std::string("\xA1\x00\xA1", 3), 0},
        {"<fontname=\xB0>\xB0\xA1", 1},
    };
    constexpr uint32_t kGuard = 0x5A5A5A5A;
    for (const Case& c : cases) {
        // The target is the first 64 x 32 pixels; one more row after it must stay untouched.
        std::vector<uint32_t> pixels(64 * 33, 0);
        std::fill(pixels.begin() + 64 * 32, pixels.end(), kGuard);
        renderer_.DrawStyledText(pixels.data(), 64, 32, 0, 0, c.text.c_str());
        EXPECT_TRUE(std::all_of(pixels.begin() + 64 * 32, pixels.end(), [](uint32_t p) {
            return p == kGuard;
        })) << c.text;
        const bool inked =
            std::any_of(pixels.begin(), pixels.begin() + 64 * 32, [](uint32_t p) { return p != 0; });
        if (c.inked >= 0) {
            EXPECT_EQ(inked, c.inked == 1) << "case " << &c - cases;
        }
    }
}

}  // namespace
