/*
 * Checks frame timing, pixel lookup and record handling on small images built in memory. Tests
 * fill an LmImage, wrap it with InfoFor and pass that to SetFrameInfo; from then on
 * CLmPictureFrames works on the test's own record, so changes to flags, pixels or serial show on
 * both sides. Pixel bytes mostly encode their own position, which lets a wrong address show up as
 * a wrong value. The test owns the record and releases it with FreeImageRecord after the last
 * query.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/core/LmPictureFrames.h"

namespace {

// A 32-bit image of w x h x frames whose pixel (x, y) of frame f is B = x, G = y, R = f,
// A = 10 * x + y; frame delays from the list.
LmImage MakeRgba(uint16_t w, uint16_t h, std::vector<uint32_t> delays)
{
    LmImage image{};
    image.width = w;
    image.height = h;
    // An empty list still gives one frame, but no delay table is allocated for it further down.
    image.frameCount = static_cast<uint16_t>(delays.empty() ? 1 : delays.size());
    image.flags = LM_IMG_ALPHA | (delays.size() > 1 ? LM_IMG_ANIMATED : 0);
    image.serial = 7;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so only
    // compile in void functions.
    EXPECT_TRUE(AllocImagePixels(&image, uint32_t(w) * h * image.frameCount * 4));
    for (int f = 0; f < image.frameCount; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Frames are stacked vertically: in a 4 x 3 image, pixel (1, 1) of frame 1 starts
                // at byte ((3 + 1) * 4 + 1) * 4 = 68.
                uint8_t* p = image.pixels + ((f * h + y) * w + x) * 4;
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(f);
                // At the small sizes used here only pixel (0, 0) gets alpha 0, so it is the one
                // see-through pixel of each frame.
                p[3] = uint8_t(10 * x + y);
            }
    if (!delays.empty()) {
        EXPECT_TRUE(AllocImageDelays(&image, image.frameCount));
        for (size_t i = 0; i < delays.size(); ++i)
            image.frameDelays[i] = delays[i];
    }
    // The caller takes over the allocated blocks and has to free them.
    return image;
}

LmFrameInfo InfoFor(LmImage* image)
{
    LmFrameInfo info{};
    // The serial is a snapshot while the image is a pointer, so a later change of image.serial
    // makes IsImageCurrent false.
    info.imageSerial = image->serial;
    info.image = image;
    info.width = image->width;
    info.height = image->height;
    info.colourKey = kLmNoColourKey;
    return info;
}

TEST(Frame, WithoutImageEveryQueryAnswersZero)
{
    CLmPictureFrames frames;
    EXPECT_FALSE(frames.HitTestPixel(0, 0));
    EXPECT_FALSE(frames.IsImageCurrent());
    // Unlike the numeric queries around it, the transparent colour has a nonzero default.
    EXPECT_EQ(frames.GetTransparentColour(), 0xFF00FFu);
    EXPECT_EQ(frames.GetFrameDelay(0), 0u);
    EXPECT_EQ(frames.GetTotalDelay(), 0u);
    EXPECT_EQ(frames.GetPixelColour(0, 0), 0u);
    EXPECT_EQ(frames.GetPixelAlpha(0, 0), 0u);
    EXPECT_EQ(frames.GetFrameCount(), 0u);
    EXPECT_EQ(frames.SetFrame(3), 0u);
    EXPECT_EQ(frames.NextFrame(), 0u);
    // With no image, the first argument comes straight back.
    EXPECT_EQ(frames.FrameAtTime(50, 2), 2u);
    EXPECT_EQ(frames.GetSliceX(), 0);
    EXPECT_EQ(frames.Reserved(), 0);
    frames.MarkImageChanged();  // nothing to mark
    EXPECT_EQ(frames.GetImageSerial(), 0u);
}

TEST(Frame, FrameAtTimeWalksTheDelays)
{
    LmImage image = MakeRgba(2, 2, {100, 50, 50});
    CLmPictureFrames frames;
    frames.SetFrameInfo(InfoFor(&image));
    struct Case {
        uint32_t t;
        uint32_t first;
        int32_t frame;
    };
    // The delays add up to 200 and time wraps there: 350 becomes 150, which is frame 2. A frame's
    // end is exclusive, so 99 is still frame 0 and 100 is frame 1. With first = 1 the walk runs 1,
    // 2, 0: frame 1 covers 0 to 49, frame 2 covers 50 to 99 and frame 0 covers 100 to 199.
    const Case cases[] =
        {
            {0, 0, 0},   {99, 0, 0},  {100, 0, 1}, {149, 0, 1}, {150, 0, 2},
            {199, 0, 2}, {200, 0, 0}, {350, 0, 2}, {0, 1, 1},   {49, 1, 1},
            {50, 1, 2},  {100, 1, 0}, {199, 1, 0}, {0, 4, 1},  // first beyond the count wraps
        };
    for (const Case& c : cases) {
        // The return value is not compared here because it depends on the frame left by the
        // previous case.
        frames.FrameAtTime(c.t, c.first);
        EXPECT_EQ(frames.GetCurrentFrame(), c.frame) << "t " << c.t << " first " << c.first;
    }
    // Answers: first when the frame already shows, else the new frame's delay.
    frames.SetFrame(0);
    EXPECT_EQ(frames.FrameAtTime(10, 0), 0u);
    // 120 - 100 = 20 lies within frame 1, whose delay is 50.
    EXPECT_EQ(frames.FrameAtTime(120, 0), 50u);
    EXPECT_EQ(frames.GetCurrentFrame(), 1);
    FreeImageRecord(&image);

    // All delays 0: nothing qualifies, the frame stays.
    LmImage still = MakeRgba(1, 1, {0, 0});
    CLmPictureFrames frozen;
    frozen.SetFrameInfo(InfoFor(&still));
    // The 1 is the first argument handed back, not a frame that was selected.
    EXPECT_EQ(frozen.FrameAtTime(5, 1), 1u);
    EXPECT_EQ(frozen.GetCurrentFrame(), 0);
    FreeImageRecord(&still);
}

TEST(Frame, SetFrameAndNextFrame)
{
    LmImage image = MakeRgba(2, 2, {10, 20, 30});
    CLmPictureFrames frames;
    frames.SetFrameInfo(InfoFor(&image));
    EXPECT_EQ(frames.SetFrame(0), 10u);
    EXPECT_EQ(image.flags & LM_IMG_CHANGED, 0u) << "same frame: not changed";
    EXPECT_EQ(frames.SetFrame(7), 20u);  // 7 mod 3
    EXPECT_EQ(frames.GetCurrentFrame(), 1);
    EXPECT_NE(image.flags & LM_IMG_CHANGED, 0u);
    // Cleared before the NextFrame calls, so that the later flag check can tell whether they set
    // it.
    frames.ClearImageChanged();
    EXPECT_EQ(image.flags & LM_IMG_CHANGED, 0u);
    EXPECT_EQ(frames.NextFrame(), 30u);
    EXPECT_EQ(frames.NextFrame(), 10u);  // wraps to frame 0
    EXPECT_EQ(frames.GetCurrentFrame(), 0);
    EXPECT_EQ(image.flags & LM_IMG_CHANGED, 0u) << "NextFrame does not mark";
    EXPECT_EQ(frames.GetTotalDelay(), 60u);
    // Negative indexes wrap too: -1 is the last frame, with delay 30.
    EXPECT_EQ(frames.GetFrameDelay(-1), 30u);
    EXPECT_EQ(frames.GetFrameCount(), 3u);
    FreeImageRecord(&image);

    LmImage one = MakeRgba(2, 2, {});
    CLmPictureFrames single;
    single.SetFrameInfo(InfoFor(&one));
    // 5 wraps to the only frame, and without a delay table the answer is 0.
    EXPECT_EQ(single.SetFrame(5), 0u);
    EXPECT_EQ(single.GetCurrentFrame(), 0);
    EXPECT_EQ(single.NextFrame(), 0u);
    FreeImageRecord(&one);
}

TEST(Frame, PixelQueriesOf32BitImages)
{
    LmImage image = MakeRgba(4, 3, {10, 10});
    CLmPictureFrames frames;
    LmFrameInfo info = InfoFor(&image);
    info.originX = 1;
    info.originY = 1;
    info.width = 2;
    info.height = 2;
    info.frame = 1;
    frames.SetFrameInfo(info);
    // HitTestPixel is relative to the shown rectangle: (0, 0) is pixel (1, 1), alpha 11.
    EXPECT_TRUE(frames.HitTestPixel(0, 0));
    // The picture does have a pixel there, (3, 1) with alpha 31, so it is the rectangle's width of
    // 2 that rejects the point.
    EXPECT_FALSE(frames.HitTestPixel(2, 0)) << "outside the shown rectangle";
    EXPECT_FALSE(frames.HitTestPixel(-1, 0));
    // Pixel (0, 0) has alpha 0: not solid. Shown rectangle starting there.
    info.originX = 0;
    info.originY = 0;
    frames.SetFrameInfo(info);
    EXPECT_FALSE(frames.HitTestPixel(0, 0));
    // Colour and alpha take frame coordinates: B = x, G = y, R = frame.
    EXPECT_EQ(frames.GetPixelColour(3, 2), 0x030201u);
    EXPECT_EQ(frames.GetPixelAlpha(3, 2), 32u);
    EXPECT_EQ(frames.GetPixelAlpha(4, 0), 0u);
    EXPECT_EQ(frames.GetPixelColour(0, 3), 0u);
    // An origin that points past the picture reads nothing outside it.
    info.originX = 1000;
    frames.SetFrameInfo(info);
    EXPECT_FALSE(frames.HitTestPixel(0, 0));
    EXPECT_TRUE(frames.IsImageCurrent());
    image.serial = 8;
    EXPECT_FALSE(frames.IsImageCurrent());
    FreeImageRecord(&image);
}

TEST(Frame, PixelQueriesOfPalettedImages)
{
    LmImage image{};
    image.width = 2;
    image.height = 1;
    image.frameCount = 1;
    image.flags = LM_IMG_PALETTED | LM_IMG_ALPHA;
    image.transparent = 5;
    // With alpha, each pixel is an index byte followed by an alpha byte, so two pixels take 4
    // bytes.
    ASSERT_TRUE(AllocImagePixels(&image, 4));
    ASSERT_TRUE(AllocImagePalette(&image, 16));
    // Pixel 0: transparent index 5 with alpha 200; pixel 1: index 3 with alpha 0.
    const uint8_t pairs[] = {5, 200, 3, 0};
    std::memcpy(image.pixels, pairs, 4);
    image.palette[3 * 3] = 0x11;      // R
    image.palette[3 * 3 + 1] = 0x22;  // G
    image.palette[3 * 3 + 2] = 0x33;  // B
    CLmPictureFrames frames;
    frames.SetFrameInfo(InfoFor(&image));
    EXPECT_FALSE(frames.HitTestPixel(0, 0)) << "transparent index is never solid";
    EXPECT_EQ(frames.GetPixelAlpha(0, 0), 200u) << "alpha of the pair, index not consulted";
    EXPECT_FALSE(frames.HitTestPixel(1, 0)) << "alpha 0";
    // The palette stores R, G, B, while the returned colour has B on top, hence the reversed
    // digits.
    EXPECT_EQ(frames.GetPixelColour(1, 0), 0x332211u);
    // An alpha of 1 is already enough to make the pixel solid.
    image.pixels[3] = 1;
    EXPECT_TRUE(frames.HitTestPixel(1, 0));

    // Without alpha: the index alone decides.
    image.flags = LM_IMG_PALETTED;
    // Without the alpha flag a pixel is a single index byte, so pixel 1 now sits at byte 1 instead
    // of byte 2.
    image.pixels[0] = 5;
    image.pixels[1] = 3;
    EXPECT_FALSE(frames.HitTestPixel(0, 0));
    EXPECT_TRUE(frames.HitTestPixel(1, 0));
    // Alpha is now derived from the index: 0 for the transparent one, 255 for another.
    EXPECT_EQ(frames.GetPixelAlpha(0, 0), 0u);
    EXPECT_EQ(frames.GetPixelAlpha(1, 0), 255u);
    EXPECT_EQ(frames.GetPixelColour(0, 0), 0u) << "entry 5 is a zero pad";
    EXPECT_EQ(frames.GetTransparentColour(), 5u);
    FreeImageRecord(&image);
}

TEST(Frame, SpriteSheetAddressing)
{
    // Three frames of 2 x 2 in a sheet of two columns (two sheet rows): sheet rows are 4 pixels.
    LmImage sheet{};
    sheet.width = 2;
    sheet.height = 2;
    sheet.frameCount = 3;
    sheet.columns = 2;
    sheet.flags = LM_IMG_ALPHA;
    // Two columns by two rows of 2 x 2 cells make 4 x 4 pixels of 4 bytes, though only three cells
    // are counted as frames.
    ASSERT_TRUE(AllocImagePixels(&sheet, 4 * 4 * 4));
    // Alpha holds the pixel's number in the sheet, so an alpha query reveals which address was
    // read.
    for (int k = 0; k < 16; ++k)
        sheet.pixels[k * 4 + 3] = uint8_t(k);
    CLmPictureFrames frames;
    LmFrameInfo info = InfoFor(&sheet);
    info.frame = 1;
    frames.SetFrameInfo(info);
    // Frame 1, point (1, 1): pixel 1 + 2 * (1 + 2 * (1 + 0)) = 7.
    EXPECT_EQ(frames.GetPixelAlpha(1, 1), 7u);
    info.frame = 2;
    frames.SetFrameInfo(info);
    // Frame 2, point (0, 1): 0 + 2 * (0 + 2 * (1 + 2)) = 12.
    EXPECT_EQ(frames.GetPixelAlpha(0, 1), 12u);
    EXPECT_TRUE(frames.HitTestPixel(0, 1));

    LmImage cut{};
    ASSERT_EQ(ExtractFrameImage(&cut, &sheet, 1), 1);
    EXPECT_EQ(cut.frameCount, 1);
    EXPECT_EQ(cut.columns, 1);
    EXPECT_EQ(cut.pixelBytes, 16u);
    // Frame 1 is the top right cell: pixels 2 and 3 of sheet row 0, then 6 and 7 of row 1, now
    // packed without the gap.
    const uint8_t expected[] = {2, 3, 6, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cut.pixels[i * 4 + 3], expected[i]);
    FreeImageRecord(&cut);
    LmImage none{};
    // Frame 4 would start in a third cell row, at pixel 16 or byte 64, just where the block ends.
    EXPECT_EQ(ExtractFrameImage(&none, &sheet, 4), 0) << "frame past the sheet's pixels";
    FreeImageRecord(&sheet);
}

TEST(Frame, SlicesAreSignExtended)
{
    LmImage image = MakeRgba(1, 1, {});
    image.sliceX = -4;
    image.sliceY = 12;
    CLmPictureFrames frames;
    frames.SetFrameInfo(InfoFor(&image));
    EXPECT_EQ(frames.GetSliceX(), -4);
    EXPECT_EQ(frames.GetSliceY(), 12);
    // The size is taken as given and not limited to the 1 x 1 image.
    frames.SetSize(9, 8);
    EXPECT_EQ(frames.GetWidth(), 9);
    EXPECT_EQ(frames.GetHeight(), 8);
    frames.SetColourKey(0x80123456u);
    EXPECT_EQ(frames.GetColourKey(), 0x80123456u);
    FreeImageRecord(&image);
}

TEST(ImageRecord, CopyFreeAndSelfCopy)
{
    LmImage image = MakeRgba(3, 2, {5, 6});
    ASSERT_TRUE(AllocImagePalette(&image, 2));
    image.palette[0] = 42;
    // Values other than the defaults, so the checks below show that the copy gets 1 and 0 instead
    // of inheriting them.
    image.columns = 3;
    image.timeStamp = 99;
    LmImage copy{};
    CopyImageRecord(&image, &copy, true);
    // The copy has blocks of its own, which is why each record is freed separately at the end.
    EXPECT_NE(copy.pixels, image.pixels);
    EXPECT_NE(copy.palette, image.palette);
    EXPECT_NE(copy.frameDelays, image.frameDelays);
    EXPECT_EQ(0, std::memcmp(copy.pixels, image.pixels, image.pixelBytes));
    EXPECT_EQ(copy.frameDelays[1], 6u);
    EXPECT_EQ(copy.palette[0], 42);
    EXPECT_EQ(copy.columns, 1);
    EXPECT_EQ(copy.timeStamp, 0u);
    // Without pixels.
    LmImage bare{};
    CopyImageRecord(&image, &bare, false);
    EXPECT_EQ(bare.pixels, nullptr);
    EXPECT_EQ(bare.pixelBytes, 0u);
    // Copying over a record that holds blocks frees them; copying onto itself keeps the data.
    CopyImageRecord(&copy, &bare, true);
    CopyImageRecord(&bare, &bare, true);
    EXPECT_EQ(bare.frameDelays[0], 5u);
    EXPECT_EQ(0, std::memcmp(bare.pixels, image.pixels, image.pixelBytes));
    FreeImageRecord(&bare);
    FreeImageRecord(&copy);
    FreeImageRecord(&image);
    LmImage zero{};
    // Freeing clears the whole record, including plain fields such as width and serial, not just
    // the pointers.
    EXPECT_EQ(0, std::memcmp(&image, &zero, sizeof(zero)));
    // Null arguments must simply be tolerated; there is no result to compare.
    FreeImageRecord(nullptr);
    CopyImageRecord(nullptr, &zero, true);
}

}  // namespace
