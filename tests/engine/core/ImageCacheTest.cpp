/*
 * Checks how the paint module turns named picture bytes into cached images, numbers them with
 * serials and notices when a holder's image has gone stale. The cache tests register bytes with
 * AddMemory, fetch frames with GetResFrame and, after a release, call RefreshImageSource at chosen
 * times. One counter gives out the serials, so the order of loads and copies decides the expected
 * numbers. The decoder tests call the decoding methods directly, and there the test owns the
 * decoded image and frees it with FreeImageRecord.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/LmPictureFrames.h"
#include "engine/core/LmResKey.h"
#include "host/Paths.h"
#include "tests/support/PaintTestSupport.h"

namespace {

using namespace painttest;

using ImageCache = PaintFixture;

TEST_F(ImageCache, SerialsStartAtTwoAndFramesWrap)
{
    AddMemory("Anim.pps", Pps32(1, 1, {0xFF000001, 0xFF000002, 0xFF000003}, LM_IMG_ALPHA));
    AddMemory("Still.bmp", Bmp24(1, 1, {0x123456}));
    // The counter stands at 1 before anything is loaded, so the first image gets 2.
    EXPECT_EQ(paint->GetLastSerial(), 1u);
    LmFrameInfo info;
    paint->GetResFrame(&info, "Anim", 7);
    ASSERT_NE(info.image, nullptr);
    EXPECT_EQ(info.imageSerial, 2u);
    EXPECT_EQ(info.image->serial, 2u);
    EXPECT_EQ(info.frame, 1);  // 7 mod 3
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 1);
    EXPECT_EQ(info.colourKey, 0xFF00FFu);
    // The key is made from the asked name with ".imge" added, not from the ".pps" of the
    // registered file, so a caller needs no knowledge of the format.
    EXPECT_EQ(info.resKey, MakeResKey("Anim.imge"));
    EXPECT_EQ(info.image->columns, 1);
    paint->GetResFrame(&info, "Still", 0);
    EXPECT_EQ(info.imageSerial, 3u);
    // Asking again answers the cached image.
    LmFrameInfo again;
    paint->GetResFrame(&again, "Anim", 0);
    EXPECT_EQ(again.imageSerial, 2u);
    EXPECT_EQ(paint->GetCachedImageCount(), 2u);
}

TEST_F(ImageCache, MissingPictureGivesAnAllZeroFrameInfo)
{
    LmFrameInfo info;
    // The filler makes any byte that GetResFrame leaves untouched show up in the comparison of the
    // whole struct.
    std::memset(&info, 0x5A, sizeof(info));
    paint->GetResFrame(&info, "Nothing", 0);
    const LmFrameInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
    // Three bytes are no PNG. The failed decode must leave no entry in the cache, as the count of
    // 0 confirms.
    AddMemory("Bad.png", Bytes{1, 2, 3});
    paint->GetResFrame(&info, "Bad", 0);
    EXPECT_EQ(info.image, nullptr);
    EXPECT_EQ(paint->GetCachedImageCount(), 0u);
}

TEST_F(ImageCache, StoringUnderACachedNameKeepsTheOldImage)
{
    AddMemory("A.bmp", Bmp24(1, 1, {0x0000FF}));
    AddMemory("B.bmp", Bmp24(2, 1, {0x00FF00, 0x00FF00}));
    LmFrameInfo a, b;
    paint->GetResFrame(&a, "A", 0);
    paint->GetResFrame(&b, "B", 0);
    // A taken name is refused with 0 and A's record stays where it is, so frame infos handed out
    // earlier still point to the right image.
    EXPECT_EQ(paint->StoreImageAs(b, "A"), 0);
    LmFrameInfo now;
    paint->GetResFrame(&now, "A", 0);
    EXPECT_EQ(now.image, a.image);
    EXPECT_EQ(now.width, 1);
    EXPECT_EQ(paint->StoreImageAs(b, "Copy"), 1);
    paint->GetResFrame(&now, "Copy", 0);
    ASSERT_NE(now.image, nullptr);
    EXPECT_NE(now.image, b.image);  // a full copy
    EXPECT_NE(now.image->pixels, b.image->pixels);
    EXPECT_EQ(std::memcmp(now.image->pixels, b.image->pixels, b.image->pixelBytes), 0);
    EXPECT_EQ(now.imageSerial, 5u);  // 2, 3, then 4 given to the refused copy
}

TEST_F(ImageCache, ReleasedImageIsStaleAndReloadsFromMemoryOncePerSecond)
{
    AddMemory("Card.bmp", Bmp24(1, 1, {0xABCDEF}));
    LmFrameInfo info;
    paint->GetResFrame(&info, "Card", 0);
    CLmPictureFrames frames;
    // The holder keeps the serial from the info and compares it with the one in the image record,
    // which is how it can notice a release without being told.
    frames.SetFrameInfo(info);
    EXPECT_TRUE(frames.IsImageCurrent());
    paint->ReleaseImage("Card");
    EXPECT_EQ(paint->GetCachedImageCount(), 0u);
    // The pointer still reads a record in the pool: zero, so the serial differs.
    EXPECT_FALSE(frames.IsImageCurrent());
    RunAt(5000);
    EXPECT_EQ(paint->RefreshImageSource(&frames), 1);  // loaded again: the bytes came from memory
    EXPECT_TRUE(frames.IsImageCurrent());
    ASSERT_NE(frames.GetImage(), nullptr);
    // The bitmap value is 0xRRGGBB, while the pixel colour has red in the lowest byte, so AB CD EF
    // comes back as EF CD AB.
    EXPECT_EQ(frames.GetPixelColour(0, 0), 0xEFCDABu);
    // Released again: within a second of the last refresh nothing is asked.
    paint->ReleaseImage("Card");
    // Only 500 ms after the refresh at 5000. The refused call does not restart the second: at 6100
    // it is 1100 ms since 5000 but only 600 since this call, and the refresh goes through.
    RunAt(5500);
    EXPECT_EQ(paint->RefreshImageSource(&frames), 0);
    EXPECT_FALSE(frames.IsImageCurrent());
    RunAt(6100);
    EXPECT_EQ(paint->RefreshImageSource(&frames), 1);
    // A source found in the cache is re-attached without drawing this pass (0).
    CLmPictureFrames other;
    other.SetFrameInfo(info);  // the first, stale info
    // So a 0 does not mean that the image is missing. A caller who needs to know has to ask
    // IsImageCurrent.
    EXPECT_EQ(paint->RefreshImageSource(&other), 0);
    EXPECT_TRUE(other.IsImageCurrent());
}

TEST_F(ImageCache, SourcesWithSerialZeroOrOneAreNeverRefreshed)
{
    AddMemory("Card.bmp", Bmp24(1, 1, {0xABCDEF}));
    for (uint32_t serial : {0u, 1u}) {
        LmFrameInfo info{};
        info.imageSerial = serial;
        info.resKey = MakeResKey("Card.imge");
        CLmPictureFrames frames;
        frames.SetFrameInfo(info);
        // The picture could be loaded and the two times lie 2000 ms apart, so neither a missing
        // source nor the limit of one refresh per second explains the 0. Only the serial does.
        RunAt(10000 + serial * 2000);
        EXPECT_EQ(paint->RefreshImageSource(&frames), 0);
        EXPECT_EQ(frames.GetImage(), nullptr);
    }
    EXPECT_EQ(paint->GetCachedImageCount(), 0u);
}

TEST_F(ImageCache, DecodeGifDelaysBmpRowsWbmpAndRefusals)
{
    LmImage gif{};
    // GIF delays are in hundredths of a second, so 5 becomes 50 ms and 12 becomes 120 ms.
    const Bytes g = Gif1x1({0, 5, 12});
    ASSERT_EQ(paint->DecodeImageFile(g.data(), uint32_t(g.size()), HashExtension(".gif"), &gif), 1);
    EXPECT_EQ(gif.frameCount, 3);
    EXPECT_TRUE(gif.flags & LM_IMG_ANIMATED);
    EXPECT_TRUE(gif.flags & LM_IMG_PALETTED);
    ASSERT_NE(gif.frameDelays, nullptr);
    EXPECT_EQ(gif.frameDelays[0], 40u);  // 0 means 40 ms
    EXPECT_EQ(gif.frameDelays[1], 50u);
    EXPECT_EQ(gif.frameDelays[2], 120u);
    // One more than the highest 8-bit index, so no pixel matches it.
    EXPECT_EQ(gif.transparent, 256u);
    EXPECT_EQ(gif.pixelBytes, 3u);
    EXPECT_EQ(gif.pixels[1], 1);  // frame 1 shows index 1
    EXPECT_EQ(gif.palette[3], 255);
    FreeImageRecord(&gif);

    LmImage bmp{};
    const Bytes b = Bmp24(2, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C});
    ASSERT_EQ(paint->DecodeImageFile(b.data(), uint32_t(b.size()), HashExtension(".bmp"), &bmp), 1);
    EXPECT_EQ(bmp.flags, 0u);
    EXPECT_EQ(bmp.frameCount, 1);
    EXPECT_EQ(bmp.frameDelays, nullptr);
    // Each pixel becomes blue, green, red and an alpha of 255: 0x010203 gives 3, 2, 1, 255. Four
    // pixels of 4 bytes make the 16.
    const uint8_t want[] = {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255};
    ASSERT_EQ(bmp.pixelBytes, 16u);
    EXPECT_EQ(std::memcmp(bmp.pixels, want, 16), 0);  // top row first
    FreeImageRecord(&bmp);

    LmImage wbmp{};
    // Two zero header bytes, width 3, height 1, then one bit per pixel from the highest bit down:
    // 0x40 is 01000000, so the row reads 0, 1, 0.
    const Bytes w = {0, 0, 3, 1, 0x40};
    ASSERT_EQ(paint->DecodeImageFile(w.data(), uint32_t(w.size()), HashExtension(".wbmp"), &wbmp), 1);
    EXPECT_EQ(wbmp.flags, LM_IMG_PALETTED);
    EXPECT_EQ(wbmp.paletteCount, 2);
    EXPECT_EQ(wbmp.pixels[0], 0);
    EXPECT_EQ(wbmp.pixels[1], 1);
    FreeImageRecord(&wbmp);

    LmImage none{};
    // The decoder is chosen by the extension and not by the content: these are the good bitmap
    // bytes from above, refused under another extension.
    EXPECT_EQ(paint->DecodeImageFile(b.data(), uint32_t(b.size()), HashExtension(".dat"), &none), 0);
    EXPECT_EQ(paint->DecodeImageFile(b.data(), uint32_t(b.size()), HashExtension(".wmf"), &none), 0);
    EXPECT_EQ(paint->DecodeImageFile(b.data(), uint32_t(b.size()), HashExtension(".mng"), &none), 0);
    EXPECT_EQ(none.pixels, nullptr);
}

TEST_F(ImageCache, PpsPicturesDecodeAndBlockPicturesAreRefused)
{
    const Bytes pps = Pps32(1, 1, {0x80112233}, LM_IMG_ALPHA);
    LmImage image{};
    ASSERT_EQ(paint->DecodeImageFile(pps.data(), uint32_t(pps.size()), HashExtension(".pps"), &image), 1);
    EXPECT_EQ(image.flags & LM_IMG_ALPHA, LM_IMG_ALPHA);
    FreeImageRecord(&image);
    LmImage block{};
    block.width = 1, block.height = 1, block.frameCount = 1, block.flags = LM_IMG_BLOCK;
    ASSERT_TRUE(AllocImagePixels(&block, 1));
    ASSERT_TRUE(AllocImagePalette(&block, 0));
    const std::vector<uint8_t> file = EncodePps(block, nullptr, 1);
    FreeImageRecord(&block);
    // The encoder accepts a block picture, so the refusal below comes from the decoder and not
    // from an empty file.
    ASSERT_FALSE(file.empty());
    LmImage out{};
    EXPECT_EQ(paint->DecodePpsImage(file.data(), uint32_t(file.size()), &out), 0);
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_EQ(paint->DecodePpsImage(nullptr, 0, &out), 0);
}

TEST_F(ImageCache, PngWhoseTransparentColourIsAbsentLosesTheFlag)
{
    namespace fs = std::filesystem;
    const std::string folder = host::GetDataFolder();
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Both pictures have two pixels of colour (9, 9, 9). none.png declares a transparent colour
    // that no pixel has, some.png the colour of both.
    const std::string command =
        python +
        " -c \"import sys; from PIL import Image; i = Image.new('RGB', (2, 1), (9, 9, 9)); "
        "i.save(sys.argv[1] + '/none.png', transparency=(1, 2, 3)); "
        "i.save(sys.argv[1] + '/some.png', transparency=(9, 9, 9))\" '" +
        folder + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "python3 with PIL (Debian python3-pil) is needed for the fixture pictures";
    for (const char* name : {"none.png", "some.png"}) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LmImage image{};
        ASSERT_EQ(paint->DecodeImageFile(bytes.data(), uint32_t(bytes.size()), HashExtension(".png"), &image),
                  1);
        const bool some = std::string(name) == "some.png";
        EXPECT_EQ((image.flags & LM_IMG_TRANSPARENT) != 0, some) << name;
        // The fourth byte is the first pixel's alpha: a match with the transparent colour makes it
        // 0, otherwise it stays 255.
        EXPECT_EQ(image.pixels[3], some ? 0 : 255) << name;
        if (some) {
            EXPECT_EQ(image.transparent, 0x090909u);
        }
        FreeImageRecord(&image);
    }
}

TEST_F(ImageCache, FreeImageMessageReleasesAHeapImage)
{
    // The record comes from new because the message takes over both it and its pixels. The pointer
    // must not be used after the send.
    LmImage* image = new LmImage{};
    ASSERT_TRUE(AllocImagePixels(image, 64));
    EXPECT_EQ(
        core.SendModuleMessage(kLmPaintModuleId, kLmPaintFreeImage, reinterpret_cast<intptr_t>(image), 0), 0);
    // (LeakSanitizer reports the pixels and the record if they were not freed.)
}

}  // namespace
