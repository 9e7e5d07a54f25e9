#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/LmBlit.h"
#include "engine/core/LmBlitMembers.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmLog.h"
#include "host/CpuFeatures.h"

namespace {

constexpr uint32_t kNoKey = 0xFF00FF;

// An image record that frees its blocks.
struct Pic {
    LmImage image{};
    ~Pic() { FreeImageRecord(&image); }
};

// A 32-bit picture of w x h pixels (0xAARRGGBB words), stacked frames = pixels.size() / (w h).
void Make32(Pic& pic, int w, int h, const std::vector<uint32_t>& px, uint32_t flags)
{
    pic.image.width = uint16_t(w);
    pic.image.height = uint16_t(h);
    pic.image.frameCount = uint16_t(px.size() / size_t(w * h));
    pic.image.flags = flags;
    ASSERT_TRUE(AllocImagePixels(&pic.image, uint32_t(px.size() * 4)));
    std::memcpy(pic.image.pixels, px.data(), px.size() * 4);
}

// A paletted picture: bytes are indexes, or index, alpha pairs with LM_IMG_ALPHA; palette R, G, B.
void Make8(Pic& pic, int w, int h, const std::vector<uint8_t>& bytes, uint32_t flags,
           const std::vector<uint32_t>& rgb, uint32_t transparent)
{
    pic.image.width = uint16_t(w);
    pic.image.height = uint16_t(h);
    pic.image.frameCount = 1;
    pic.image.flags = flags | LM_IMG_PALETTED;
    pic.image.transparent = transparent;
    ASSERT_TRUE(AllocImagePixels(&pic.image, uint32_t(bytes.size())));
    std::memcpy(pic.image.pixels, bytes.data(), bytes.size());
    ASSERT_TRUE(AllocImagePalette(&pic.image, uint16_t(rgb.size())));
    for (size_t i = 0; i < rgb.size(); ++i) {
        pic.image.palette[3 * i] = uint8_t(rgb[i] >> 16);     // R
        pic.image.palette[3 * i + 1] = uint8_t(rgb[i] >> 8);  // G
        pic.image.palette[3 * i + 2] = uint8_t(rgb[i]);       // B
    }
}

struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width * height), fill) {}
    LmBlitTarget Target() { return LmBlitTarget{px.data(), w, h, 4, kNoKey}; }
    uint32_t At(int x, int y) const { return px[size_t(y * w + x)]; }
};

LmBlitParams Params(int cx, int cy, int w, int h, double angle = 0, uint32_t flags = 0)
{
    LmBlitParams p{};
    p.angle = angle;
    p.centreX = cx;
    p.centreY = cy;
    p.posX = cx;
    p.posY = cy;
    p.width = w;
    p.height = h;
    p.flags = flags;
    return p;
}

void Draw(Canvas& c, LmBlitParams p, const Pic& pic, double alpha = 1.0, uint32_t key = kNoKey)
{
    LmBlitTarget t = c.Target();
    BlitImage(t, p, pic.image, 0, 0, pic.image.width, pic.image.height * pic.image.frameCount, alpha, key);
}

uint32_t BlendByte(uint32_t s, uint32_t d, uint32_t a)
{
    return (s * a + d * (255 - a)) >> 8;
}

// ---- placement and the /256 blend ------------------------------------------------------------

TEST(Blit, UnrotatedPictureLandsAtCentreMinusHalfRoundedUp)
{
    Pic pic;
    Make32(pic, 11, 1, std::vector<uint32_t>(11, 0xFF102030), 0);
    Canvas c(200, 1, 0);
    Draw(c, Params(100, 1, 11, 1), pic);  // top-left (94, 0)
    EXPECT_EQ(c.At(93, 0), 0u);
    EXPECT_EQ(c.At(94, 0), 0xFF102030u);
    EXPECT_EQ(c.At(104, 0), 0xFF102030u);
    EXPECT_EQ(c.At(105, 0), 0u);
}

TEST(Blit, OpaqueSourceOverNonZeroAlphaComesOutOneLessButIsCopiedOntoAlphaZero)
{
    for (uint32_t s = 1; s <= 255; ++s) {
        Pic pic;
        Make32(pic, 1, 1, {0xFF000000u | s << 16 | s << 8 | s}, LM_IMG_ALPHA);
        Canvas over(1, 1, 0x01000000);  // alpha 1, black
        Draw(over, Params(1, 1, 1, 1), pic);
        const uint32_t e = (s * 255) >> 8;
        ASSERT_EQ(e, s - 1);
        ASSERT_EQ(over.At(0, 0), 0xFF000000u | e << 16 | e << 8 | e) << s;
        Canvas empty(1, 1, 0x00FFFFFF);
        Draw(empty, Params(1, 1, 1, 1), pic);
        ASSERT_EQ(empty.At(0, 0), 0xFF000000u | s << 16 | s << 8 | s) << s;
    }
}

// ---- the members, one table row each -------------------------------------------------------------

struct Case32 {
    const char* name;
    uint32_t src;  // 1x1 source pixel
    uint32_t imageFlags;
    uint32_t dst;  // target pixel before
    double angle;
    uint32_t flags;
    double alpha;
    uint32_t key;
    uint32_t expect;
};

TEST(Blit, MembersFor32BitSourcesOnOnePixel)
{
    // Source 0x80C86432: A 128, R 200, G 100, B 50. Target 0x40102030: A 64, R 16, G 32, B 48.
    const uint32_t s = 0x80C86432, d = 0x40102030;
    auto mix = [](uint32_t src, uint32_t dst, uint32_t a, uint32_t alpha) {
        return alpha << 24 | BlendByte((src >> 16) & 255, (dst >> 16) & 255, a) << 16 |
               BlendByte((src >> 8) & 255, (dst >> 8) & 255, a) << 8 | BlendByte(src & 255, dst & 255, a);
    };
    const uint32_t matte = 0x000A141E;  // R 10, G 20, B 30 in BGR key form: key = 0xTT1E140A
    const uint32_t matteKey = 0x0000000A | 0x1400 | 0x1E0000;
    const uint32_t ga = uint32_t(0.5 * 255);  // 127
    const std::vector<Case32> cases = {
        {"alpha32 full", s, LM_IMG_ALPHA, d, 0, 0, 1.0, kNoKey, mix(s, d, 128, 128)},
        {"alpha32 onto alpha 0", s, LM_IMG_ALPHA, 0x00102030, 0, 0, 1.0, kNoKey, s},
        {"alpha32 partial", s, LM_IMG_ALPHA, d, 0, 0, 0.5, kNoKey, mix(s, d, (128 * ga) >> 8, 64)},
        {"alpha32 partial onto alpha 0", s, LM_IMG_ALPHA, 0x00102030, 0, 0, 0.5, kNoKey,
         (s & 0xFFFFFF) | ((128 * ga) >> 8) << 24},
        {"alpha32 A=0 draws nothing", s, LM_IMG_ALPHA, d, 0, 0, 0.0, kNoKey, d},
        {"alpha32 A<0 is full", s, LM_IMG_ALPHA, d, 0, 0, -1.0, kNoKey, mix(s, d, 128, 128)},
        {"alpha32 matte", s, LM_IMG_ALPHA, d, 0, 0, 1.0, matteKey | 0x7F000000u, mix(s, matte, 128, 255)},
        {"alpha32 matte at threshold skips", s, LM_IMG_ALPHA, d, 0, 0, 1.0, matteKey | 0x80000000u, d},
        {"alpha32 matte A=0 is full", s, LM_IMG_ALPHA, d, 0, 0, 0.0, matteKey, mix(s, matte, 128, 255)},
        {"onto opaque blends, keeps alpha", s, LM_IMG_ALPHA, 0xFF102030, 0, 0x8, 1.0, kNoKey,
         mix(s, 0xFF102030, 128, 255)},
        {"onto opaque skips alpha 64", s, LM_IMG_ALPHA, d, 0, 0x8, 1.0, kNoKey, d},
        {"onto opaque matte", s, LM_IMG_ALPHA, 0xFF102030, 0, 0x8, 0.5, matteKey,
         mix(s, matte, (128 * ga) >> 8, 255)},
        {"keyed partial", 0xFFC86432, LM_IMG_TRANSPARENT, d, 0, 0, 0.5, kNoKey, mix(0xFFC86432, d, ga, 255)},
        {"keyed full copies", 0xFFC86432, LM_IMG_TRANSPARENT, d, 0, 0, 1.0, kNoKey, 0xFFC86432},
        {"keyed skips alpha 0", 0x00C86432, LM_IMG_TRANSPARENT, d, 0, 0, 1.0, kNoKey, d},
        {"keyed A=0 nothing", 0xFFC86432, LM_IMG_TRANSPARENT, d, 0, 0, 0.0, kNoKey, d},
        {"keyed matte partial", 0xFFC86432, LM_IMG_TRANSPARENT, d, 0, 0, 0.5, matteKey,
         mix(0xFFC86432, matte, ga, 255)},
        {"keyed full matte skips alpha at threshold", 0x80C86432, LM_IMG_TRANSPARENT, d, 0, 0, 1.0,
         matteKey | 0x80000000u, d},
        {"keyed full matte copies alpha above threshold", 0x81C86432, LM_IMG_TRANSPARENT, d, 0, 0, 1.0,
         matteKey | 0x80000000u, 0x81C86432},
        {"keyed full matte T 255 skips opaque", 0xFFC86432, LM_IMG_TRANSPARENT, d, 0, 0, 1.0,
         matteKey | 0xFF000000u, d},
        {"plain copy takes alpha 0 too", 0x00C86432, 0, d, 0, 0, 1.0, kNoKey, 0x00C86432},
        {"invert at angle 0", 0xFF000000, LM_IMG_TRANSPARENT, 0x40102030, 0, 0x800, 1.0, kNoKey, 0xFFEFDFCF},
        {"invert skips alpha 0", 0x00000000, LM_IMG_TRANSPARENT, d, 0, 0x800, 1.0, kNoKey, d},
        {"invert with A=0 nothing", 0xFF000000, LM_IMG_TRANSPARENT, d, 0, 0x800, 0.0, kNoKey, d},
        {"invert flag without transparency draws", 0xFFC86432, 0, d, 0, 0x800, 1.0, kNoKey, 0xFFC86432},
        {"angle 0.5 without alpha is unrotated", 0xFFC86432, 0, d, 0.5, 0, 1.0, kNoKey, 0xFFC86432},
    };
    // 2x2 pictures of one pixel centred at (1, 1) cover the 2x2 target both in the unrotated
    // geometry (top-left c - 1) and in the rotated one (radius 1; a 1x1 picture has radius 0).
    for (const Case32& k : cases) {
        Pic pic;
        Make32(pic, 2, 2, std::vector<uint32_t>(4, k.src), k.imageFlags);
        Canvas c(2, 2, k.dst);
        Draw(c, Params(1, 1, 2, 2, k.angle, k.flags), pic, k.alpha, k.key);
        EXPECT_EQ(c.px, std::vector<uint32_t>(4, k.expect)) << k.name;
    }
}

TEST(Blit, RotatedAlphaWithZeroGlobalAlphaBlendsWithWeightZero)
{
    // 2x2 at 45 degrees: radius 1, square of 2 x 2 from (c - 1, c - 1).
    Pic pic;
    Make32(pic, 2, 2, std::vector<uint32_t>(4, 0xFFC86432), LM_IMG_ALPHA);
    Canvas c(4, 4, 0x80102030);
    Canvas empty(4, 4, 0);
    Draw(c, Params(2, 2, 2, 2, 45), pic, 0.0);
    Draw(empty, Params(2, 2, 2, 2, 45), pic, 0.0);
    const uint32_t weight0 = 0x80000000u | BlendByte(0x10, 0x10, 0) << 16 | BlendByte(0x20, 0x20, 0) << 8 |
                             BlendByte(0x30, 0x30, 0);
    int blended = 0;
    for (int i = 0; i < 16; ++i) {
        if (c.px[i] != 0x80102030u) {
            EXPECT_EQ(c.px[i], weight0);
            EXPECT_EQ(empty.px[i], 0x00C86432u);  // alpha-0 target: colour with alpha a = 0
            ++blended;
        }
    }
    EXPECT_GT(blended, 0);
}

TEST(Blit, QuarterTurnUsesExactFactors)
{
    // 3x3 picture, pixel (x, y) = 0xFF000000 | (10 y + x). Angle 90: C = 0, S = 1024, so target
    // (u, v) from the centre shows source column hw - v and row hh + u (hw = hh = 2, r = 2).
    std::vector<uint32_t> px(9);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            px[size_t(y * 3 + x)] = 0xFF000000u | uint32_t(10 * y + x);
    Pic pic;
    Make32(pic, 3, 3, px, LM_IMG_ALPHA);
    Canvas c(8, 8, 0);
    Draw(c, Params(4, 4, 3, 3, 90), pic);
    // Square of 4 x 4 from (2, 2): i, j = 0..3, u = i - 2, v = j - 2.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const int sx = 2 - (j - 2), sy = 2 + (i - 2);
            const uint32_t want = (sx >= 0 && sx < 3 && sy >= 0 && sy < 3) ? px[size_t(sy * 3 + sx)] : 0u;
            EXPECT_EQ(c.At(2 + i, 2 + j), want) << i << "," << j;
        }
    // Hand check of two pixels: (i 0, j 2) shows column 2 row 0; (i 2, j 3) column 1 row 2.
    EXPECT_EQ(c.At(2, 4), 0xFF000002u);
    EXPECT_EQ(c.At(4, 5), 0xFF000015u);
}

TEST(Blit, RotatedWithoutAlphaAtFullStrengthSkipsUpToTheMatteThreshold)
{
    // BlitRotated32 at A 1 copies whole pixels, skipping sa <= T in matte mode like BlitKeyed32.
    Pic pic;
    Make32(pic, 2, 2, std::vector<uint32_t>(4, 0x80C86432), LM_IMG_TRANSPARENT);
    for (uint32_t t : {0x7Fu, 0x80u}) {
        Canvas c(4, 4, 0x12345678);
        Draw(c, Params(2, 2, 2, 2, 90), pic, 1.0, 0x1E140Au | t << 24);
        int drawn = 0;
        for (uint32_t v : c.px)
            if (v != 0x12345678u) {
                EXPECT_EQ(v, 0x80C86432u);
                ++drawn;
            }
        EXPECT_EQ(drawn > 0, t < 0x80) << t;
    }
}

TEST(Blit, HalfTurnMirrorsBothAxes)
{
    // 2x2 at 180: C = -1024, S = 0; r = 1, hw = hh = 1; sx = 1 - u, sy = 1 - v, square from c - 1.
    Pic pic;
    Make32(pic, 2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}, LM_IMG_ALPHA);
    Canvas c(4, 4, 0);
    Draw(c, Params(2, 2, 2, 2, 180), pic);
    // i, j in 0..1: u = i - 1, v = j - 1: sx = 1 - u = 2 - i, sy = 2 - j; only i = j = 1 is inside.
    EXPECT_EQ(c.At(2, 2), 0xFF000004u);
    EXPECT_EQ(c.At(1, 1), 0u);
    EXPECT_EQ(c.At(1, 2), 0u);
}

TEST(Blit, SmoothRotationBlendsCoverageAndLowersAnOpaqueTargetsAlpha)
{
    // 1x1 opaque at angle 90, smooth: one border sample; a = (255 x 255) >> 8 = 254; over an
    // opaque target the alpha becomes max(254, 1) = 254 (kept as the engine does it).
    Pic pic;
    Make32(pic, 2, 2, std::vector<uint32_t>(4, 0xFFC86432), 0);
    Canvas c(4, 4, 0xFF102030);
    Draw(c, Params(2, 2, 2, 2, 90, 0x20), pic, 1.0);
    const uint32_t want = 254u << 24 | BlendByte(0xC8, 0x10, 254) << 16 | BlendByte(0x64, 0x20, 254) << 8 |
                          BlendByte(0x32, 0x30, 254);
    int drawn = 0;
    for (uint32_t v : c.px)
        if (v != 0xFF102030u) {
            EXPECT_EQ(v, want);
            ++drawn;
        }
    EXPECT_GT(drawn, 0);
    // Onto alpha 0 the colour is copied and the alpha is a.
    Canvas e(4, 4, 0);
    Draw(e, Params(2, 2, 2, 2, 90, 0x20), pic, 0.5);
    for (uint32_t v : e.px)
        if (v) {
            EXPECT_EQ(v, 0x00C86432u | ((255u * 127u) >> 8) << 24);
        }
}

TEST(Blit, SmoothRotationSamplesBilinearInside)
{
    // 4x4 at angle 90 (exact factors, 16.16): X16 = -v 65536 + 5 x 32768, Y16 = u 65536 + 5 x
    // 32768: fractions are 0.5 in both axes (fx = fy = 128), so an interior sample is the mean of
    // four pixels (w = 64 each).
    std::vector<uint32_t> px(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            px[size_t(y * 4 + x)] = 0xFF000000u | uint32_t(40 * x) << 8 | uint32_t(40 * y);
    Pic pic;
    Make32(pic, 4, 4, px, LM_IMG_ALPHA);
    Canvas c(8, 8, 0);
    Draw(c, Params(4, 4, 4, 4, 90, 0x20), pic);
    // r = 2, square from (2, 2). Target (i 2, j 1): u 0, v -1: X16 = 65536 + 163840 -> ix 3 border.
    // Target (i 1, j 2): u -1, v 0: X16 = 163840 -> ix 2, fx 128; Y16 = 98304 -> iy 1, fy 128.
    const uint32_t p = px[1 * 4 + 2], p1 = px[1 * 4 + 3], q = px[2 * 4 + 2], q1 = px[2 * 4 + 3];
    EXPECT_EQ(SampleBilinear(p, p1, q, q1, 128, 128), 0xFF000000u | uint32_t(100) << 8 | 60u);
    const uint32_t a = (255u * 255u) >> 8;
    EXPECT_EQ(c.At(3, 4), (0xFF000000u & 0) | a << 24 | uint32_t(100) << 8 | 60u);
}

// ---- scaling --------------------------------------------------------------------------------------

TEST(Blit, NearestResampling)
{
    // Two columns to three: step (2048 - 1024) / 2 = 512: positions 512, 1024, 1536 -> 0, 1, 1.
    std::vector<uint32_t> two = {1, 2};
    EXPECT_EQ(ResampleNearest(two.data(), 2, 1, 0, 0, 2, 1, 3, 1), (std::vector<uint32_t>{1, 2, 2}));
    // One column repeats (step 0); three to two: step 2048: 512, 2560 -> 0, 2.
    std::vector<uint32_t> one = {7};
    EXPECT_EQ(ResampleNearest(one.data(), 1, 1, 0, 0, 1, 1, 4, 1), (std::vector<uint32_t>{7, 7, 7, 7}));
    std::vector<uint32_t> three = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ResampleNearest(three.data(), 3, 2, 0, 0, 3, 2, 2, 1), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(ResampleNearest(three.data(), 3, 2, 1, 0, 2, 2, 1, 2), (std::vector<uint32_t>{2, 5}));
    // Equal sizes copy the first pixels as they stand; a size of 0 gives nothing.
    EXPECT_EQ(ResampleNearest(three.data(), 3, 2, 1, 1, 2, 1, 2, 1), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(ResampleNearest(three.data(), 3, 2, 0, 0, 3, 2, 0, 5).empty());
    // A rectangle outside the buffer is refused.
    EXPECT_TRUE(ResampleNearest(three.data(), 3, 2, 2, 0, 3, 2, 4, 4).empty());
}

TEST(Blit, BilinearResamplingClampsTheBorderAndMixesInside)
{
    // 3x3 to 5x5: step16 32768: positions 0, .5, 1, 1.5, 2 -> columns 0, 0, 1, 1, 2.
    std::vector<uint32_t> px(9);
    for (int i = 0; i < 9; ++i)
        px[size_t(i)] = 0xFF000000u | uint32_t(20 * i);
    auto out = ResampleRect32(reinterpret_cast<const uint8_t*>(px.data()), 3, 3, 0, 0, 3, 3, 5, 5, true);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(out[0], px[0]);          // border: clamped sample = the pixel
    EXPECT_EQ(out[1], px[0]);          // column 0 (position .5) is still border
    EXPECT_EQ(out[2 * 5 + 2], px[4]);  // (1, 1) exactly
    // (1.5, 1): fx 128, fy 0: (p4 + p5) / 2 -> (80 + 100) / 2 = 90
    EXPECT_EQ(out[2 * 5 + 3] & 0xFF, 90u);
    // (1.5, 1.5): mean of 80, 100, 140, 160 = 120
    EXPECT_EQ(out[3 * 5 + 3] & 0xFF, 120u);
    EXPECT_EQ(out[3 * 5 + 3] >> 24, 255u);
}

TEST(Blit, ScaledDrawUsesTheDrawnSize)
{
    Pic pic;
    Make32(pic, 1, 1, {0xFF112233}, 0);
    Canvas c(6, 1, 0);
    Draw(c, Params(3, 1, 3, 1), pic);  // 1 -> 3 columns from 3 - 2 = 1
    EXPECT_EQ(c.px, (std::vector<uint32_t>{0, 0xFF112233, 0xFF112233, 0xFF112233, 0, 0}));
    Canvas z(6, 1, 5);
    Draw(z, Params(3, 1, 0, 1), pic);  // a drawn size of 0 draws nothing
    EXPECT_EQ(z.px, std::vector<uint32_t>(6, 5));
}

// ---- paletted members -------------------------------------------------------------------------

TEST(Blit, MembersForPalettedSourcesOnOnePixel)
{
    // Palette 0: R 200, G 100, B 50; 1: the transparent index. Target 0x40102030.
    const std::vector<uint32_t> pal = {0xC86432, 0x010203};
    const uint32_t col = 0xFFC86432, d = 0x40102030;
    const uint32_t matteKey = 0x1E140A;  // matte B 30, G 20, R 10
    const uint32_t matte = 0x000A141E;
    auto mix = [](uint32_t src, uint32_t dst, uint32_t a, uint32_t alpha) {
        return alpha << 24 | BlendByte((src >> 16) & 255, (dst >> 16) & 255, a) << 16 |
               BlendByte((src >> 8) & 255, (dst >> 8) & 255, a) << 8 | BlendByte(src & 255, dst & 255, a);
    };
    const uint32_t ga = 127;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t imageFlags;
        uint32_t dst;
        double angle;
        uint32_t flags;
        double alpha;
        uint32_t key;
        uint32_t expect;
    };
    const std::vector<Case> cases = {
        {"blit8 full", {0}, 0, d, 0, 0, 1.0, kNoKey, col},
        {"blit8 transparent index", {1}, LM_IMG_TRANSPARENT, d, 0, 0, 1.0, kNoKey, d},
        {"blit8 partial", {0}, 0, d, 0, 0, 0.5, kNoKey, mix(col, d, ga, 255)},
        {"blit8 partial matte", {0}, 0, d, 0, 0, 0.5, matteKey, mix(col, matte, ga, 255)},
        {"blit8 A=0", {0}, 0, d, 0, 0, 0.0, kNoKey, d},
        {"alpha8 full", {0, 128}, LM_IMG_ALPHA, d, 0, 0, 1.0, kNoKey, mix(col, d, 128, 128)},
        {"alpha8 skips alpha 0", {0, 0}, LM_IMG_ALPHA, d, 0, 0, 1.0, kNoKey, d},
        {"alpha8 skips transparent index", {1, 255}, LM_IMG_ALPHA, d, 0, 0, 1.0, kNoKey, d},
        {"alpha8 matte draws alpha 0 at T 0",
         {0, 0},
         LM_IMG_ALPHA,
         d,
         0,
         0,
         1.0,
         matteKey,
         mix(col, matte, 0, 255)},
        {"alpha8 matte below T skips", {0, 9}, LM_IMG_ALPHA, d, 0, 0, 1.0, matteKey | 0x0A000000u, d},
        {"alpha8 matte at T draws",
         {0, 10},
         LM_IMG_ALPHA,
         d,
         0,
         0,
         1.0,
         matteKey | 0x0A000000u,
         mix(col, matte, 10, 255)},
        {"alpha8 partial onto alpha 0",
         {0, 200},
         LM_IMG_ALPHA,
         0x00102030,
         0,
         0,
         0.5,
         kNoKey,
         (col & 0xFFFFFF) | ((200u * ga) >> 8) << 24},
        {"onto opaque 8",
         {0, 128},
         LM_IMG_ALPHA,
         0xFF102030,
         0,
         0x8,
         1.0,
         kNoKey,
         mix(col, 0xFF102030, 128, 255)},
        {"onto opaque 8 skips", {0, 128}, LM_IMG_ALPHA, d, 0, 0x8, 1.0, kNoKey, d},
        {"invert8 with alpha",
         {0, 5},
         LM_IMG_ALPHA | LM_IMG_TRANSPARENT,
         d,
         0,
         0x800,
         0.0,
         kNoKey,
         0xFFEFDFCF},
        {"invert8 skips alpha 0", {0, 0}, LM_IMG_ALPHA | LM_IMG_TRANSPARENT, d, 0, 0x800, 1.0, kNoKey, d},
        {"invert8 index only", {0}, LM_IMG_TRANSPARENT, d, 0, 0x800, 1.0, kNoKey, 0xFFEFDFCF},
        {"invert8 index only transparent", {1}, LM_IMG_TRANSPARENT, d, 0, 0x800, 1.0, kNoKey, d},
    };
    for (const Case& k : cases) {
        Pic pic;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 4; ++i)
            bytes.insert(bytes.end(), k.bytes.begin(), k.bytes.end());
        Make8(pic, 2, 2, bytes, k.imageFlags, pal, 1);
        Canvas c(2, 2, k.dst);
        Draw(c, Params(1, 1, 2, 2, k.angle, k.flags), pic, k.alpha, k.key);
        EXPECT_EQ(c.px, std::vector<uint32_t>(4, k.expect)) << k.name;
    }
}

TEST(Blit, RotatedPalettedMembersAtAQuarterTurn)
{
    // 2x2 index picture rotated 90: r = 1, hw = hh = 1: target (u, v) shows column 1 - v, row 1 + u;
    // i, j = 0..1 from c - 1, u = i - 1, v = j - 1: row j 0 gives column 2 (outside); (i 0, j 1)
    // shows column 1 row 0 (index 1) and (i 1, j 1) column 1 row 1 (index 3).
    const std::vector<uint32_t> pal = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    Pic pic;
    Make8(pic, 2, 2, {0, 1, 2, 3}, 0, pal, 256);
    Canvas c(4, 4, 0x12345678);
    Draw(c, Params(2, 2, 2, 2, 90), pic);
    EXPECT_EQ(c.At(1, 2), 0xFF0000FFu);
    EXPECT_EQ(c.At(2, 2), 0xFFFF0000u);
    int changed = 0;
    for (uint32_t v : c.px)
        changed += v != 0x12345678u;
    EXPECT_EQ(changed, 2);
    // The same with index+alpha pairs goes through BlitRotatedAlpha8 (alpha 255 over alpha 0x12).
    Pic pa;
    Make8(pa, 2, 2, {0, 255, 1, 255, 2, 255, 3, 255}, LM_IMG_ALPHA, pal, 256);
    Canvas ca(4, 4, 0);
    Draw(ca, Params(2, 2, 2, 2, 90), pa);
    EXPECT_EQ(ca.At(1, 2), 0xFF0000FFu);
}

TEST(Blit, SmoothRotatedPalettedSamplesArePaletteColours)
{
    const std::vector<uint32_t> pal = {0x102030};
    Pic pic;
    Make8(pic, 2, 2, {0, 0, 0, 0}, 0, pal, 256);
    Canvas c(4, 4, 0);
    Draw(c, Params(2, 2, 2, 2, 90, 0x20), pic);
    int drawn = 0;
    for (uint32_t v : c.px)
        if (v) {
            EXPECT_EQ(v, 0xFE102030u);  // alpha (255 x 255) >> 8
            ++drawn;
        }
    EXPECT_GT(drawn, 0);
    Pic pa;
    Make8(pa, 2, 2, {0, 100, 0, 100, 0, 100, 0, 100}, LM_IMG_ALPHA, pal, 256);
    Canvas ca(4, 4, 0);
    Draw(ca, Params(2, 2, 2, 2, 90, 0x20), pa);
    for (uint32_t v : ca.px)
        if (v) {
            EXPECT_EQ(v, ((100u * 255u) >> 8) << 24 | 0x102030u);
        }
}

TEST(Blit, IndexedResamplingStepsFromZero)
{
    // Three indexes to two: step (3 << 10) / 2 = 1536: positions 0, 1536 -> columns 0, 1.
    const std::vector<uint8_t> src = {5, 6, 7};
    EXPECT_EQ(ResampleIndexed(src.data(), 3, 1, 0, 0, 3, 1, 2, 1), (std::vector<uint8_t>{5, 6}));
    // Two to four: step 512: 0, 512, 1024, 1536 -> 0, 0, 1, 1; pairs keep their alpha.
    const std::vector<uint8_t> pairs = {1, 10, 2, 20};
    EXPECT_EQ(ResampleIndexed(pairs.data(), 2, 2, 0, 0, 2, 1, 4, 1),
              (std::vector<uint8_t>{1, 10, 1, 10, 2, 20, 2, 20}));
}

// ---- clipping, frames, bad input -------------------------------------------------------------------

TEST(Blit, ClipRectangleIsShiftedByPositionMinusCentre)
{
    LmBlitParams p = Params(10, 10, 4, 4, 0, 0x2);
    p.posX = 12;  // shift +2, 0
    p.clipLeft = 8, p.clipTop = 9, p.clipRight = 10, p.clipBottom = 30;
    const host::RECT r = ClipToRect(p, 20, 20);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 9);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.bottom, 20);
    p.clipLeft = 30, p.clipRight = 40;
    const host::RECT none = ClipToRect(p, 20, 20);
    EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);

    Pic pic;
    Make32(pic, 4, 4, std::vector<uint32_t>(16, 0xFF0000FF), 0);
    Canvas c(20, 20, 0);
    LmBlitParams q = Params(10, 10, 4, 4, 0, 0x2);
    q.clipLeft = 9, q.clipTop = 9, q.clipRight = 10, q.clipBottom = 11;
    LmBlitTarget t = c.Target();
    BlitImage(t, q, pic.image, 0, 0, 4, 4, 1.0, kNoKey);
    int drawn = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (c.At(x, y)) {
                EXPECT_TRUE(x == 9 && (y == 9 || y == 10)) << x << "," << y;
                ++drawn;
            }
    EXPECT_EQ(drawn, 2);
}

TEST(Blit, PicturePartlyOffTheTargetIsCut)
{
    std::vector<uint32_t> px(9);
    for (int i = 0; i < 9; ++i)
        px[size_t(i)] = 0xFF000000u | uint32_t(i + 1);
    Pic pic;
    Make32(pic, 3, 3, px, 0);
    Canvas c(2, 2, 0);
    Draw(c, Params(0, 0, 3, 3), pic);  // top-left (-2, -2): only source (2, 2) lands, at (0, 0)
    EXPECT_EQ(c.px, (std::vector<uint32_t>{0xFF000009, 0, 0, 0}));
    Canvas e(2, 2, 0);
    Draw(e, Params(3, 3, 3, 3), pic);  // top-left (1, 1): source (0, 0) at (1, 1)
    EXPECT_EQ(e.px, (std::vector<uint32_t>{0, 0, 0, 0xFF000001}));
}

TEST(Blit, SourceRectangleSelectsAFrameOfTheStrip)
{
    Pic pic;
    Make32(pic, 1, 1, {0xFF000001, 0xFF000002, 0xFF000003}, 0);
    Canvas c(1, 1, 0);
    LmBlitParams p = Params(1, 1, 1, 1);
    LmBlitTarget t = c.Target();
    BlitImage(t, p, pic.image, 0, 2, 1, 1, 1.0, kNoKey);
    EXPECT_EQ(c.At(0, 0), 0xFF000003u);
}

TEST(Blit, BadRectanglesAndSizesDrawNothingAndReadNothingOutside)
{
    Pic pic;
    Make32(pic, 2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}, 0);
    struct Bad {
        int x, y, w, h, dw, dh;
    };
    for (const Bad& b : std::vector<Bad>{{0, 0, 0, 2, 2, 2},
                                         {0, 0, 2, -1, 2, 2},
                                         {3, 0, 2, 2, 2, 2},
                                         {0, 5, 2, 2, 2, 2},
                                         {0, 0, 2, 2, -3, 2},
                                         {0, 0, 2, 2, 2, 0},
                                         {-5, -5, 3, 3, 2, 2},
                                         {0, 0, 2, 2, 1 << 20, 1 << 20}}) {
        Canvas c(4, 4, 7);
        LmBlitParams p = Params(2, 2, b.dw, b.dh);
        LmBlitTarget t = c.Target();
        BlitImage(t, p, pic.image, b.x, b.y, b.w, b.h, 1.0, kNoKey);
        EXPECT_EQ(c.px, std::vector<uint32_t>(16, 7)) << b.x << " " << b.y << " " << b.w << " " << b.h;
    }
    // A negative offset loses the part left of the picture: (-1, 0, 3, 1) is column 0..1 of row 0.
    Canvas c(4, 1, 0);
    LmBlitParams p = Params(2, 1, 2, 1);
    LmBlitTarget t = c.Target();
    BlitImage(t, p, pic.image, -1, 0, 3, 1, 1.0, kNoKey);
    EXPECT_EQ(c.px, (std::vector<uint32_t>{0, 0xFF000001, 0xFF000002, 0}));
    // The rows are cut to what the pixel block holds (a frame count that promises more).
    pic.image.frameCount = 40;
    Canvas d(4, 4, 0);
    LmBlitParams q = Params(2, 2, 2, 2);
    LmBlitTarget u = d.Target();
    BlitImage(u, q, pic.image, 0, 2, 2, 2, 1.0, kNoKey);
    EXPECT_EQ(d.px, std::vector<uint32_t>(16, 0));
    pic.image.frameCount = 1;
}

TEST(Blit, PalettedPictureWithoutPaletteIsLoggedAndNotDrawn)
{
    Pic pic;
    pic.image.width = 1;
    pic.image.height = 1;
    pic.image.frameCount = 1;
    pic.image.flags = LM_IMG_PALETTED;
    ASSERT_TRUE(AllocImagePixels(&pic.image, 1));
    Canvas c(1, 1, 3);
    Draw(c, Params(1, 1, 1, 1), pic);
    EXPECT_EQ(c.At(0, 0), 3u);
    std::ifstream log(GetGameLogPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("256color pic without rgbquad!"), std::string::npos);
}

TEST(Blit, RadiusIsRecomputedAndStoredBack)
{
    Pic pic;
    Make32(pic, 4, 2, std::vector<uint32_t>(8, 0xFF000001), LM_IMG_ALPHA);
    Canvas c(10, 10, 0);
    LmBlitParams p = Params(5, 5, 4, 2, 90);
    LmBlitTarget t = c.Target();
    BlitImage(t, p, pic.image, 0, 0, 4, 2, 1.0, kNoKey);
    EXPECT_EQ(p.radius, 2);  // trunc(sqrt(4 + 1))
    EXPECT_EQ(BlitRadius(0, 5), 0);
    EXPECT_EQ(BlitRadius(3, 3), 2);
}

// Random blits of every kind onto a target inside a guard band: nothing is written outside the
// target, (under ASan) nothing is read outside the picture, and all targets fold into one
// checksum.
TEST(Blit, RandomBlitsStayInsideTheTarget)
{
    std::mt19937 rng(1234);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double angles[] = {0, 0.5, 30, 90, 180, 270, -45, 359.9};
    const uint32_t flagSets[] = {0, 0x2, 0x8, 0x20, 0x800, 0x4000, 0x2 | 0x20, 0x800 | 0x4000};
    uint64_t sum = 0;
    for (int n = 0; n < 3000; ++n) {
        Pic pic;
        const int w = pick(1, 9), h = pick(1, 9), frames = pick(1, 3);
        const bool paletted = pick(0, 2) == 0;
        const uint32_t flags = (pick(0, 1) ? LM_IMG_ALPHA : 0) | (pick(0, 1) ? LM_IMG_TRANSPARENT : 0);
        if (paletted) {
            const int bpp = (flags & LM_IMG_ALPHA) ? 2 : 1;
            std::vector<uint8_t> bytes(size_t(w * h * frames * bpp));
            for (auto& b : bytes)
                b = uint8_t(pick(0, 255));
            std::vector<uint32_t> pal(size_t(pick(1, 256)));
            for (auto& e : pal)
                e = uint32_t(rng()) & 0xFFFFFF;
            Make8(pic, w, h * frames, bytes, flags, pal, uint32_t(pick(0, 256)));
            pic.image.height = uint16_t(h);
            pic.image.frameCount = uint16_t(frames);
        } else {
            std::vector<uint32_t> px(size_t(w * h * frames));
            for (auto& p : px)
                p = uint32_t(rng());
            Make32(pic, w, h, px, flags);
        }
        const int tw = pick(1, 12), th = pick(1, 12), guard = 16;
        std::vector<uint32_t> buf(size_t((tw + 2 * guard) * (th + 2 * guard)), 0xDEADBEEF);
        // The target is a window of rows inside the guarded buffer: tw wide rows would need a
        // pitch, so the target is the full width and only the rows around it are guards.
        const int fullW = tw + 2 * guard;
        LmBlitTarget t{buf.data() + guard * fullW, fullW, th, 4, kNoKey};
        std::vector<uint32_t> before(buf);
        LmBlitParams p = Params(pick(-10, fullW + 10), pick(-10, th + 10), pick(-2, 14), pick(-2, 14),
                                angles[pick(0, 7)], flagSets[pick(0, 7)]);
        p.posX = pick(-5, 20), p.posY = pick(-5, 20);
        p.clipLeft = pick(-5, 20), p.clipTop = pick(-5, 20), p.clipRight = pick(-5, 30),
        p.clipBottom = pick(-5, 30);
        const double alphas[] = {1.0, 0.0, 0.5, -1.0, 2.0, 0.999};
        const uint32_t keys[] = {kNoKey, 0x00123456, 0x80123456, 0xFF000000};
        BlitImage(t, p, pic.image, pick(-3, w), pick(-3, h * frames), pick(-3, w + 3),
                  pick(-3, h * frames + 3), alphas[pick(0, 5)], keys[pick(0, 3)]);
        for (int i = 0; i < guard * fullW; ++i) {
            ASSERT_EQ(buf[size_t(i)], 0xDEADBEEFu) << n;
            ASSERT_EQ(buf[buf.size() - 1 - size_t(i)], 0xDEADBEEFu) << n;
        }
        for (uint32_t v : buf)
            sum = sum * 1000003u + v;
    }
    // The checksum of the plain members before any fast path was added (libstdc++'s
    // distributions): a fast path that changes one byte of one composite changes it. (Taken
    // again when the keyed members at full strength began to skip alpha up to the matte
    // threshold.)
    EXPECT_EQ(sum, 0x009a2f3497b9854dull);
}

}  // namespace

namespace {

// The SSE2 row kernel of BlitAlpha32 against the plain loop: identical bytes on random rows
// (alphas drawn from 0, 255 and anything, so every branch of both is taken).
TEST(Blit, FastRowOverMatchesThePlainLoopOnRandomRows)
{
    std::mt19937 rng(77);
    auto alphaOf = [&]() -> uint32_t {
        switch (rng() % 4) {
        case 0:
            return 0;
        case 1:
            return 255;
        default:
            return rng() & 255;
        }
    };
    for (int n = 0; n < 2000; ++n) {
        const int len = int(rng() % 40);
        std::vector<uint32_t> src(static_cast<size_t>(len)), a(static_cast<size_t>(len));
        for (int i = 0; i < len; ++i) {
            src[size_t(i)] = (rng() & 0xFFFFFF) | alphaOf() << 24;
            a[size_t(i)] = (rng() & 0xFFFFFF) | alphaOf() << 24;
        }
        std::vector<uint32_t> b = a;
        BlendRowOverPlain(a.data(), reinterpret_cast<const uint8_t*>(src.data()), len);
        BlendRowOver(b.data(), reinterpret_cast<const uint8_t*>(src.data()), len);
        ASSERT_EQ(a, b) << n;
    }
}

// Each row kernel BlendRowOver can choose (AVX2 shown, AVX2 hidden) against the plain loop, at
// every width 1 to 300 and at every source offset of a vector: rows of one alpha class each
// (all transparent, all opaque, all partial) and of all classes mixed, onto targets whose
// alphas are 0, 255 and anything.
TEST(Blit, EveryRowKernelMatchesThePlainLoopAtEveryWidth)
{
    std::mt19937 rng(2718);
    enum Class { kTransparent, kOpaque, kPartial, kMixed };
    auto alphaOf = [&](int c) -> uint32_t {
        switch (c == kMixed ? int(rng() % 3) : c) {
        case kTransparent:
            return 0;
        case kOpaque:
            return 255;
        default:
            return 1 + rng() % 254;
        }
    };
    for (bool avx2 : {true, false}) {
        const uint32_t previous = host::HideCpuFeatures(avx2 ? 0u : uint32_t(host::kCpuAvx2));
        for (int len = 1; len <= 300; ++len)
            for (int c = kTransparent; c <= kMixed; ++c) {
                const size_t offset = size_t(rng() % 8);
                std::vector<uint32_t> src(size_t(len) + offset), a(static_cast<size_t>(len));
                for (uint32_t& p : src)
                    p = (rng() & 0xFFFFFF) | alphaOf(c) << 24;
                for (uint32_t& p : a)
                    p = (rng() & 0xFFFFFF) | alphaOf(kMixed) << 24;
                std::vector<uint32_t> b = a;
                const uint8_t* s = reinterpret_cast<const uint8_t*>(src.data() + offset);
                BlendRowOverPlain(a.data(), s, len);
                BlendRowOver(b.data(), s, len);
                ASSERT_EQ(a, b) << "avx2 " << avx2 << " width " << len << " class " << c;
            }
        host::HideCpuFeatures(previous);
    }
}

// The scaled alpha blit without a resampling buffer against resampling first and blitting the
// result: random source rectangles, drawn sizes (smaller and larger), places partly off the
// target and clip rectangles, at full strength with both row kernels.
TEST(Blit, NearestScaledAlphaBlitMatchesResamplingFirst)
{
    std::mt19937 rng(31337);
    auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const int sw = 37, sh = 29, tw = 64, th = 48;
    std::vector<uint32_t> strip(size_t(sw * sh));
    for (uint32_t& p : strip) {
        const uint32_t classes[] = {0, 255, uint32_t(1 + rng() % 254)};
        p = (rng() & 0xFFFFFF) | classes[rng() % 3] << 24;
    }
    for (bool avx2 : {true, false}) {
        const uint32_t previous = host::HideCpuFeatures(avx2 ? 0u : uint32_t(host::kCpuAvx2));
        for (int n = 0; n < 600; ++n) {
            std::vector<uint32_t> target(size_t(tw * th));
            for (uint32_t& p : target)
                p = (rng() & 0xFFFFFF) | (rng() % 3 == 0 ? 0u : rng() % 2 ? 255u : rng() & 255) << 24;
            std::vector<uint32_t> expected = target;
            LmBlitJob job{};
            job.target = target.data();
            job.targetWidth = tw, job.targetHeight = th;
            job.source = reinterpret_cast<const uint8_t*>(strip.data());
            job.sourcePitch = sw * 4;
            job.bytesPerPixel = 4;
            job.w = pick(1, sw), job.h = pick(1, sh);
            job.x = pick(0, sw - job.w), job.y = pick(0, sh - job.h);
            job.left = pick(-30, tw), job.top = pick(-30, th);
            job.clip = host::RECT{pick(0, 20), pick(0, 20), pick(20, tw), pick(20, th)};
            job.alpha = n % 3 == 0 ? -1.0 : 1.0;
            job.colourKey = kNoKey;
            const int newW = pick(1, 80), newH = pick(1, 80);
            ASSERT_TRUE(BlitAlpha32Nearest(job, newW, newH));
            std::vector<uint32_t> scaled =
                ResampleRect32(job.source, sw, sh, job.x, job.y, job.w, job.h, newW, newH, false);
            LmBlitJob plain = job;
            plain.target = expected.data();
            plain.source = reinterpret_cast<const uint8_t*>(scaled.data());
            plain.sourcePitch = newW * 4;
            plain.x = plain.y = 0, plain.w = newW, plain.h = newH;
            BlitAlpha32(plain);
            ASSERT_EQ(target, expected) << "avx2 " << avx2 << " case " << n;
        }
        host::HideCpuFeatures(previous);
    }
    // Strengths and keys it does not take are left to the caller.
    LmBlitJob job{};
    job.alpha = 0.5;
    job.colourKey = kNoKey;
    EXPECT_FALSE(BlitAlpha32Nearest(job, 4, 4));
    job.alpha = 1.0;
    job.colourKey = 0x00123456;
    EXPECT_FALSE(BlitAlpha32Nearest(job, 4, 4));
}

}  // namespace
