#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ImageDecoder.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#define LM_TRACK_ALLOCATIONS 1
#endif

namespace {

namespace fs = std::filesystem;

// Writes the fixture pictures with Pillow (Debian python3-pil) into a folder of their own.
const char kFixtureScript[] = R"PY(
import sys, os
from PIL import Image
out = sys.argv[1]
def p(name): return os.path.join(out, name)
rgb = Image.new('RGB', (3, 2))
rgb.putdata([(255,0,0),(0,255,0),(0,0,255),(255,255,255),(0,0,0),(10,20,30)])
for ext in ('bmp', 'tga', 'pcx', 'tif', 'png'):
    rgb.save(p('rgb.' + ext))
rgb.save(p('rgb.jpg'), quality=100)
rgb.save(p('key.png'), transparency=(0,0,255))
rgba = Image.new('RGBA', (3, 2))
rgba.putdata([(255,0,0,255),(0,255,0,128),(0,0,255,0),(255,255,255,255),(0,0,0,255),(10,20,30,7)])
rgba.save(p('rgba.png'))
pal = Image.new('P', (3, 2))
pal.putpalette([255,0,0, 0,255,0, 0,0,255, 9,9,9])
pal.putdata([0,1,2,3,2,1])
pal.save(p('pal.png'), transparency=2)
for ext in ('bmp', 'pcx', 'tga'):
    pal.save(p('pal.' + ext))
f2 = pal.copy(); f2.putdata([1,1,1,0,0,0])
f3 = pal.copy(); f3.putdata([3,3,3,3,3,3])
pal.save(p('anim.gif'), save_all=True, append_images=[f2, f3], duration=[50, 0, 120], transparency=2,
         loop=0, disposal=1, optimize=False)
pal.save(p('still.gif'), transparency=2, optimize=False)
ico = Image.new('RGBA', (16, 16), (0, 0, 0, 0))
ico.putpixel((0, 0), (255, 0, 0, 255)); ico.putpixel((15, 15), (0, 0, 255, 255))
ico.save(p('icon.ico'), sizes=[(16, 16)])
import struct
# A 16 x 16 icon in bitmap form, written here with its AND mask (1 = transparent), which Pillow
# leaves out; rows bottom-up, B, G, R, A.
rows = []
for y in range(15, -1, -1):
    for x in range(16):
        r, g, b, a = ico.getpixel((x, y))
        rows.append(struct.pack('<BBBB', b, g, r, a))
mask = b''
for y in range(15, -1, -1):
    v = 0
    for x in range(16):
        if ico.getpixel((x, y))[3] == 0:
            v |= 1 << (15 - x)
    mask += struct.pack('>HH', v, 0)
bits = b''.join(rows) + mask
header = struct.pack('<IiiHHIIiiII', 40, 16, 32, 1, 32, 0, len(bits), 0, 0, 0, 0)
body = header + bits
with open(p('iconbmp.ico'), 'wb') as f:
    f.write(struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, len(body), 22) + body)
)PY";

std::string Python()
{
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

class ImageDecoderPil : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "lmimg-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder_ = pattern;
        const std::string script = folder_ + "/make.py";
        std::ofstream(script) << kFixtureScript;
        const std::string command = Python() + " '" + script + "' '" + folder_ + "' 2>/dev/null";
        made_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!folder_.empty())
            fs::remove_all(folder_, ec);
    }
    void SetUp() override
    {
        if (!made_)
            GTEST_SKIP() << "python3 with PIL (Debian python3-pil) is needed for the fixture pictures";
    }
    static std::vector<uint8_t> Read(const std::string& name)
    {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool Decode(const std::string& name, int format, host::DecodedImage* out)
    {
        const std::vector<uint8_t> bytes = Read(name);
        std::string error;
        const bool ok = host::DecodeImage(bytes.data(), bytes.size(), format, out, &error);
        EXPECT_TRUE(ok) << name << ": " << error;
        return ok;
    }
    static std::string folder_;
    static bool made_;
};
std::string ImageDecoderPil::folder_;
bool ImageDecoderPil::made_ = false;

// B, G, R, A of true-colour pixel i.
uint32_t Px(const host::DecodedImage& d, size_t i, size_t frame = 0)
{
    const uint8_t* p = d.frames[frame].pixels.data() + 4 * i;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const uint32_t kRgbRows[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF0A141E};

TEST_F(ImageDecoderPil, TrueColourFormatsGiveTopDownRows)
{
    struct Case {
        const char* name;
        int format;
    };
    for (const Case& c : {Case{"rgb.bmp", host::kImageBmp}, Case{"rgb.tga", host::kImageTga},
                          Case{"rgb.pcx", host::kImagePcx}, Case{"rgb.tif", host::kImageTiff},
                          Case{"rgb.png", host::kImagePng}}) {
        host::DecodedImage d;
        if (!Decode(c.name, c.format, &d))
            continue;
        EXPECT_EQ(d.width, 3) << c.name;
        EXPECT_EQ(d.height, 2) << c.name;
        ASSERT_EQ(d.frames.size(), 1u) << c.name;
        EXPECT_EQ(d.paletteCount, 0) << c.name;
        EXPECT_FALSE(d.alpha) << c.name;
        EXPECT_FALSE(d.transparent) << c.name;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(Px(d, i), kRgbRows[i]) << c.name << " pixel " << i;
    }
}

TEST_F(ImageDecoderPil, JpegIsCloseToItsColours)
{
    host::DecodedImage d;
    ASSERT_TRUE(Decode("rgb.jpg", host::kImageJpeg, &d));
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    // Lossy: the top-left pixel is reddest, the bottom-middle darkest.
    const uint32_t tl = Px(d, 0), bm = Px(d, 4);
    EXPECT_GT((tl >> 16) & 255, tl & 255);
    EXPECT_LT(((bm >> 16) & 255) + ((bm >> 8) & 255) + (bm & 255), 200u);
}

TEST_F(ImageDecoderPil, PngAlphaAndTransparentColour)
{
    host::DecodedImage a;
    ASSERT_TRUE(Decode("rgba.png", host::kImagePng, &a));
    EXPECT_TRUE(a.alpha);
    EXPECT_EQ(Px(a, 1), 0x8000FF00u);
    EXPECT_EQ(Px(a, 2) >> 24, 0u);
    EXPECT_EQ(Px(a, 5), 0x070A141Eu);

    host::DecodedImage k;
    ASSERT_TRUE(Decode("key.png", host::kImagePng, &k));
    EXPECT_TRUE(k.transparent);
    EXPECT_EQ(k.transparentColour, 0xFF0000u);  // blue as 0x00BBGGRR
    EXPECT_FALSE(k.alpha);
    EXPECT_EQ(Px(k, 2) & 0xFFFFFF, 0x0000FFu);  // colours stay as they are
}

TEST_F(ImageDecoderPil, PalettedFormatsKeepIndexesAndPalette)
{
    struct Case {
        const char* name;
        int format;
        bool transparent;
    };
    for (const Case& c :
         {Case{"pal.png", host::kImagePng, true}, Case{"pal.bmp", host::kImageBmp, false},
          Case{"pal.pcx", host::kImagePcx, false}, Case{"still.gif", host::kImageGif, true}}) {
        host::DecodedImage d;
        if (!Decode(c.name, c.format, &d))
            continue;
        ASSERT_GE(d.paletteCount, 4) << c.name;
        ASSERT_EQ(d.frames.size(), 1u) << c.name;
        const std::vector<uint8_t> want = {0, 1, 2, 3, 2, 1};
        // (For the GIF, index 2 is transparent and its pixels are uncovered: they carry the
        // transparent index, so the indexes read the same.)
        EXPECT_EQ(d.frames[0].pixels, want) << c.name;
        EXPECT_EQ(d.palette[0], 255) << c.name;          // entry 0: R 255
        EXPECT_EQ(d.palette[3 * 2 + 2], 255) << c.name;  // entry 2: B 255
        EXPECT_EQ(d.palette[3 * 3], 9) << c.name;
        EXPECT_EQ(d.transparent, c.transparent) << c.name;
        if (c.transparent) {
            EXPECT_EQ(d.transparentIndex, 2) << c.name;
        }
    }
}

TEST_F(ImageDecoderPil, TgaPalettedComesOutWithItsColours)
{
    host::DecodedImage d;
    ASSERT_TRUE(Decode("pal.tga", host::kImageTga, &d));
    // Whether paletted or expanded, pixel 3 has the colour (9, 9, 9).
    if (d.paletteCount) {
        EXPECT_EQ(d.frames[0].pixels[3], 3);
    } else {
        EXPECT_EQ(Px(d, 3) & 0xFFFFFF, 0x090909u);
    }
}

TEST_F(ImageDecoderPil, GifFramesAndDelays)
{
    host::DecodedImage d;
    ASSERT_TRUE(Decode("anim.gif", host::kImageGif, &d));
    ASSERT_EQ(d.frames.size(), 3u);
    EXPECT_EQ(d.frames[0].delay, 5u);  // 50 ms in hundredths
    EXPECT_EQ(d.frames[1].delay, 0u);
    EXPECT_EQ(d.frames[2].delay, 12u);
    ASSERT_GT(d.paletteCount, 0);
    EXPECT_EQ(d.transparentIndex, 2);
    // Frame 2 is composed over frame 1 (disposal "do not dispose").
    EXPECT_EQ(d.frames[1].pixels, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(d.frames[2].pixels, (std::vector<uint8_t>{3, 3, 3, 3, 3, 3}));
}

TEST_F(ImageDecoderPil, IcoIsOneTrueColourFrameWithAlpha)
{
    // Pillow stores the 16 x 16 image as PNG, or with bitmap_format 'bmp' as a bitmap.
    for (const char* name : {"icon.ico", "iconbmp.ico"}) {
        host::DecodedImage d;
        ASSERT_TRUE(Decode(name, host::kImageIco, &d));
        EXPECT_EQ(d.width, 16) << name;
        EXPECT_EQ(d.height, 16) << name;
        ASSERT_EQ(d.frames.size(), 1u) << name;
        ASSERT_EQ(d.paletteCount, 0) << name;
        EXPECT_TRUE(d.alpha) << name;
        EXPECT_EQ(Px(d, 0), 0xFFFF0000u) << name;    // top-left red
        EXPECT_EQ(Px(d, 255), 0xFF0000FFu) << name;  // bottom-right blue
        EXPECT_EQ(Px(d, 1) >> 24, 0u) << name;
    }
}

TEST(ImageDecoder, WbmpRowsAndBits)
{
    // Type 0, fixed header 0, width 10, height 2; rows of 2 bytes, MSB first, 1 = white.
    const std::vector<uint8_t> wbmp = {0, 0, 10, 2, 0xA0, 0x40, 0xFF, 0xC0};
    host::DecodedImage d;
    ASSERT_TRUE(host::DecodeImage(wbmp.data(), wbmp.size(), host::kImageWbmp, &d));
    EXPECT_EQ(d.width, 10);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.paletteCount, 2);
    EXPECT_EQ(d.palette, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(d.frames[0].pixels,
              (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // Rows cut short, a non-zero type, and a size above 65535 are refused.
    const std::vector<uint8_t> shortRows = {0, 0, 10, 2, 0xA0, 0x40, 0xFF};
    EXPECT_FALSE(host::DecodeImage(shortRows.data(), shortRows.size(), host::kImageWbmp, &d));
    const std::vector<uint8_t> type1 = {1, 0, 1, 1, 0};
    EXPECT_FALSE(host::DecodeImage(type1.data(), type1.size(), host::kImageWbmp, &d));
    const std::vector<uint8_t> wide = {0, 0, 0x84, 0x80, 0x00, 1, 0};  // width 65536
    EXPECT_FALSE(host::DecodeImage(wide.data(), wide.size(), host::kImageWbmp, &d));
}

TEST(ImageDecoder, UnsupportedAndDamagedInputIsRefused)
{
    const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    host::DecodedImage d;
    std::string why;
    for (int format : {host::kImageWmf, host::kImageMng, 0, 99, host::kImagePng, host::kImageGif,
                       host::kImageBmp, host::kImageJpeg, host::kImageTiff, host::kImagePcx}) {
        EXPECT_FALSE(host::DecodeImage(junk.data(), junk.size(), format, &d, &why)) << format;
        EXPECT_TRUE(d.frames.empty());
    }
    EXPECT_FALSE(host::DecodeImage(nullptr, 0, host::kImagePng, &d));
}

TEST(ImageDecoder, HeadersStatingHugeSizesAreRefusedBeforeDecoding)
{
    // A PNG signature and IHDR claiming 100000 x 100000, a GIF screen of 65535 x 65535 (above the
    // byte limit), a BMP of 70000 x 1: none is handed to a library that would allocate for it.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1a, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                                'R',  0,   1,   0x86, 0xA0, 0,    1,    0x86, 0xA0, 8, 6, 0,  0,   0};
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, ';'};
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 0x70, bmp[19] = 0x11, bmp[20] = 0x01, bmp[22] = 1;
    host::DecodedImage d;
    std::string why;
    EXPECT_FALSE(host::DecodeImage(png.data(), png.size(), host::kImagePng, &d, &why));
    EXPECT_EQ(why, "picture too large or empty");
    EXPECT_FALSE(host::DecodeImage(gif.data(), gif.size(), host::kImageGif, &d, &why));
    EXPECT_EQ(why, "picture too large or empty");
    EXPECT_FALSE(host::DecodeImage(bmp.data(), bmp.size(), host::kImageBmp, &d, &why));
    EXPECT_EQ(why, "picture too large or empty");
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(host::PeekImageSize(bmp.data(), bmp.size(), host::kImageBmp, &w, &h));
    EXPECT_EQ(w, 70000u);
    EXPECT_EQ(h, 1u);
}

#if LM_TRACK_ALLOCATIONS
// Hooks cannot be removed once installed: they record only while gTracking is set.
std::atomic<bool> gTracking{false};
std::atomic<size_t> gLargestAllocation{0};
void RecordAllocation(const volatile void*, size_t size)
{
    if (!gTracking)
        return;
    size_t seen = gLargestAllocation.load();
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
    }
}
void IgnoreFree(const volatile void*) {}
#endif

// Files of other formats (whose loaders would allocate what their own headers say) named as a
// format with a size check: each is refused on the declared format's header, before any
// library allocates. An icon is refused when any entry is too large, since the loader may pick
// any of them.
TEST(ImageDecoder, FilesOfAnotherFormatAreRefusedWithoutALargeAllocation)
{
    const std::string pnm = "P6\n20000 20000\n255\n";
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12000\" height=\"12000\">"
        "<rect width=\"12000\" height=\"12000\"/></svg>";
    const char xcfBytes[] = "gimp xcf file\0\0\0\x4e\x20\0\0\x4e\x20\0\0\0\0";
    const std::string xcf(xcfBytes, sizeof xcfBytes - 1);
    std::string lbm =
        std::string("FORM\0\0\0\x40ILBMBMHD\0\0\0\x14\x4e\x20\x4e\x20", 24) + std::string(40, '\0');
    // Icon: a 16 x 16 bitmap entry, then one whose bitmap header states 40000 x 40000.
    std::string ico = std::string("\0\0\1\0\2\0", 6);
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    ico += std::string("\x10\x10\0\0\1\0\x20\0", 8) + le32(40) + le32(38);
    ico += std::string("\0\0\0\0\1\0\x20\0", 8) + le32(40) + le32(78);
    ico += le32(40) + le32(16) + le32(32) + std::string(28, '\0');
    ico += le32(40) + le32(40000) + le32(80000) + std::string(28, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        int format;
        const char* why;
    };
    const Case cases[] = {
        {"PNM as BMP", pnm, host::kImageBmp, "not a picture of the declared format"},
        {"PNM as TGA", pnm, host::kImageTga, "not a picture of the declared format"},
        {"PNM as PCX", pnm, host::kImagePcx, "not a picture of the declared format"},
        {"SVG as PNG", svg, host::kImagePng, "not a picture of the declared format"},
        {"SVG as ICO", svg, host::kImageIco, "not a picture of the declared format"},
        {"SVG as TIFF", svg, host::kImageTiff, "not a picture of the declared format"},
        {"XCF as JPEG", xcf, host::kImageJpeg, "not a picture of the declared format"},
        {"LBM as TGA", lbm, host::kImageTga, "not a picture of the declared format"},
        {"huge icon entry", ico, host::kImageIco, "picture too large or empty"},
    };
    for (const Case& c : cases) {
#if LM_TRACK_ALLOCATIONS
        static const int installed = __sanitizer_install_malloc_and_free_hooks(RecordAllocation, IgnoreFree);
        ASSERT_NE(installed, 0);
        gLargestAllocation = 0;
        gTracking = true;
#endif
        host::DecodedImage d;
        std::string why;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_FALSE(host::DecodeImage(bytes, c.bytes.size(), c.format, &d, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_TRUE(d.frames.empty()) << c.what;
#if LM_TRACK_ALLOCATIONS
        gTracking = false;
        EXPECT_LT(gLargestAllocation.load(), size_t(1) << 20) << c.what;
#endif
    }
}

// Damaged files that the libraries mishandle: a PNG whose tRNS chunk states 2.8 MB in a file of
// 116 bytes (the PNG reader ignores short reads and went on reading stale bytes as chunks
// without end), and a paletted TGA whose colour map has no entries (it came out as a paletted
// picture with an empty palette, which reads as true colour), and a PCX line length that the
// reader takes as negative.
TEST(ImageDecoder, DamagedFilesThatMadeTheLibrariesHangOrLieAreRefused)
{
    const std::vector<uint8_t> png = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x04, 0x02, 0x03, 0x00, 0x00, 0x00, 0x3B, 0x5D, 0x1D,
        0xD3, 0x00, 0x00, 0x00, 0x0C, 0x50, 0x4C, 0x54, 0x45, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00,
        0x00, 0xFF, 0x09, 0x09, 0x09, 0x5C, 0x71, 0x7E, 0x86, 0x00, 0x2B, 0x00, 0x03, 0x74, 0x52, 0x4E,
        0x53, 0xFF, 0xFF, 0x00, 0xD7, 0xCA, 0x0D, 0x41, 0x00, 0x00, 0x00, 0x14, 0x00, 0x06, 0x41, 0x54,
        0x78, 0x9C, 0x63, 0x90, 0x66, 0x29, 0x60, 0xC8, 0x71, 0x60, 0xD8, 0xD8, 0xC0, 0x70, 0xEC, 0x00,
        0x00, 0x0E, 0x16, 0x03, 0x7F, 0x94, 0x49, 0x95, 0xD5, 0x00, 0x00, 0x00, 0x82};
    const std::vector<uint8_t> tga = {
        0x00, 0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x04, 0x05,
        0x08, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x09, 0x09, 0x09, 0x03, 0x00,
        0x01, 0x02, 0x03, 0x02, 0x03, 0x00, 0x01, 0x02, 0x01, 0x02, 0x03, 0x00, 0x41, 0x00, 0x01, 0x26,
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54, 0x52, 0x55, 0x45, 0x56, 0x49,
        0x53, 0x49, 0x4F, 0x4E, 0x2D, 0x58, 0x46, 0x49, 0x4C, 0x45, 0x2E, 0x00};
    host::DecodedImage d;
    std::string why;
    EXPECT_FALSE(host::DecodeImage(png.data(), png.size(), host::kImagePng, &d, &why));
    EXPECT_EQ(why, "PNG cut short or damaged");
    EXPECT_FALSE(host::DecodeImage(tga.data(), tga.size(), host::kImageTga, &d, &why));
    EXPECT_TRUE(d.frames.empty());
    // A PCX of 5 x 4 whose bytes per line, 65530, the PCX reader takes as -6 and allocates.
    std::vector<uint8_t> pcx(160, 0);
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 4, pcx[10] = 3, pcx[65] = 1;
    pcx[66] = 0xFA, pcx[67] = 0xFF;
    EXPECT_FALSE(host::DecodeImage(pcx.data(), pcx.size(), host::kImagePcx, &d, &why));
    EXPECT_EQ(why, "not a picture of the declared format");
    pcx[66] = 6, pcx[67] = 0;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(host::PeekImageSize(pcx.data(), pcx.size(), host::kImagePcx, &w, &h))
        << "a sound line length";
}

}  // namespace
