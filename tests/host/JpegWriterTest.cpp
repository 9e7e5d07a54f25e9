// The JPEG writer: rows in either order, the failures it reports instead of ending the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/JpegWriter.h"
#include "host/Paths.h"
#include "tests/support/JpegDecode.h"

namespace {

// Writes pictures into the data folder through the host's JPEG functions and checks what ends up
// on disk. Bands supplies a picture whose two halves survive lossy coding, and DecodeSize reads a
// file back into its size and RGB samples so that orientation can be checked within a tolerance.
// The three ways of handing over pixels are compared by the bytes of their files, with no
// decoding. The failing calls must give a result code, and where a file could have been started,
// none may remain.
bool DecodeSize(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb)
{
    lmtest::DecodedJpeg d;
    if (!lmtest::DecodeJpegFile(path, &d))
        return false;
    *width = d.width;
    *height = d.height;
    *rgb = std::move(d.rgb);
    return true;
}

// 16 x 16 blocks of one grey per row band, so subsampling keeps the values.
std::vector<uint8_t> Bands(int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // With a height of 32, rows 0 to 15 get 240 and rows 16 to 31 get 16, so the edge falls on a
    // block border and no block mixes the two greys.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            rgb[static_cast<std::size_t>(y) * width * 3 + x] = y < height / 2 ? 240 : 16;
    return rgb;
}

TEST(JpegWriter, TopDownAndBottomUpRows)
{
    const int w = 32, h = 32;
    const auto rgb = Bands(w, h);  // light top half, dark bottom half
    const std::string path = host::GetDataFolder() + "/bands.jpg";
    std::vector<uint8_t> out;
    int dw = 0, dh = 0;

    ASSERT_EQ(host::WriteJpegFile(path, rgb.data(), w, h, w * 3, 90), host::JpegResult::kOk);
    ASSERT_TRUE(DecodeSize(path, &dw, &dh, &out));
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    // JPEG is lossy, hence the tolerance of 6. The second index is the first sample of the last
    // row: 31 * 32 * 3 = 2976.
    EXPECT_NEAR(out[0], 240, 6);
    EXPECT_NEAR(out[(h - 1) * w * 3], 16, 6);

    // Starting at the last row with a negative stride turns the picture upside down.
    ASSERT_EQ(host::WriteJpegFile(path, rgb.data() + (h - 1) * w * 3, w, h, -w * 3, 90),
              host::JpegResult::kOk);
    // The second write went to the same path, so this also needs the earlier file to be replaced.
    ASSERT_TRUE(DecodeSize(path, &dw, &dh, &out));
    EXPECT_NEAR(out[0], 16, 6);
    EXPECT_NEAR(out[(h - 1) * w * 3], 240, 6);
}

TEST(JpegWriter, RowsOnDemandAndBgrxPixelsGiveTheSameFile)
{
    const int w = 48, h = 40;
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    std::vector<uint8_t> bgrx(static_cast<std::size_t>(w) * h * 4);
    // A fixed seed gives the same noise on each run. The samples come from the top byte because
    // the low bits of such a generator repeat after short periods.
    uint32_t state = 7;
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        for (int c = 0; c < 3; ++c) {
            state = state * 1103515245u + 12345u;
            rgb[3 * i + c] = static_cast<uint8_t>(state >> 24);
        }
        bgrx[4 * i] = rgb[3 * i + 2];
        bgrx[4 * i + 1] = rgb[3 * i + 1];
        bgrx[4 * i + 2] = rgb[3 * i];
        bgrx[4 * i + 3] = 0x5A;  // ignored
    }
    const std::string dir = host::GetDataFolder();
    ASSERT_EQ(host::WriteJpegFile(dir + "/a.jpg", rgb.data(), w, h, w * 3, 85), host::JpegResult::kOk);
    ASSERT_EQ(host::WriteJpegRows(dir + "/b.jpg", w, h, 85,
                                  [&](int y, uint8_t* row) {
                                      std::copy_n(&rgb[static_cast<std::size_t>(y) * w * 3], w * 3, row);
                                  }),
              host::JpegResult::kOk);
    ASSERT_EQ(host::WriteJpegBgrx(dir + "/c.jpg", bgrx.data(), w, h, w * 4, 85), host::JpegResult::kOk);
    std::string a, b, c;
    ASSERT_TRUE(host::ReadWholeFile(dir + "/a.jpg", &a));
    ASSERT_TRUE(host::ReadWholeFile(dir + "/b.jpg", &b));
    ASSERT_TRUE(host::ReadWholeFile(dir + "/c.jpg", &c));
    // Equal bytes mean equal samples and equal coding settings, which a decoded comparison with a
    // tolerance could not show.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // An empty row function and null pixels are refused with a result code, not called or read.
    EXPECT_EQ(host::WriteJpegRows(dir + "/d.jpg", w, h, 85, nullptr), host::JpegResult::kEncodeFailed);
    EXPECT_EQ(host::WriteJpegBgrx(dir + "/d.jpg", nullptr, w, h, w * 4, 85), host::JpegResult::kEncodeFailed);
}

TEST(JpegWriter, FailuresAreReported)
{
    const auto rgb = Bands(4, 4);
    std::string error;
    EXPECT_EQ(
        host::WriteJpegFile(host::GetDataFolder() + "/no/such/dir/x.jpg", rgb.data(), 4, 4, 12, 90, &error),
        host::JpegResult::kOpenFailed);
    EXPECT_NE(error.find("cannot open"), std::string::npos);

    const std::string path = host::GetDataFolder() + "/bad.jpg";
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {{"zero width", 0, 4}, {"zero height", 4, 0}, {"beyond 65500", 65501, 1}};
    // One full row of the widest case, 65501 * 3 = 196503 bytes, so the pixel pointer is valid
    // whatever size a case claims.
    std::vector<uint8_t> wide(65501 * 3, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each time, or the text of the previous case would satisfy the check below.
        error.clear();
        EXPECT_EQ(host::WriteJpegFile(path, wide.data(), c.width, c.height, c.width * 3, 90, &error),
                  host::JpegResult::kEncodeFailed);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(host::FileExists(path));  // no half-written file stays
    }
    // No error string is passed here, so the failure has to be reported by the result alone.
    EXPECT_EQ(host::WriteJpegFile(path, nullptr, 4, 4, 12, 90), host::JpegResult::kEncodeFailed);
}

}  // namespace
