#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/core/FrameUtil.h"
#include "host/Display.h"
#include "host/Flash.h"
#include "host/MessageBox.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "tests/support/JpegDecode.h"

namespace {

using Decoded = lmtest::DecodedJpeg;

bool DecodeJpeg(const std::string& path, Decoded* out)
{
    return lmtest::DecodeJpegFile(path, out);
}

int Luma(const uint8_t* p)
{
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

TEST(FrameUtilJpeg, TwoByTwoBottomUpImageIsWrittenUpright)
{
    // Stored bottom-up: the first row is the bottom of the picture. The encoder shares colour
    // among each 2 x 2 block, so the four have one colour cast on four brightnesses.
    const uint8_t pixels[] = {
        190, 150, 130, 240, 200, 180,  // bottom: light, lightest
        100, 60,  40,  140, 100, 80,   // top: darkest, dark
    };
    const std::string path = host::GetDataFolder() + "/shot.jpg";
    ASSERT_EQ(WriteRgbJpeg(path.c_str(), pixels, 2, 2, 100), 1);
    Decoded d;
    ASSERT_TRUE(DecodeJpeg(path, &d));
    ASSERT_EQ(d.width, 2);
    ASSERT_EQ(d.height, 2);
    const int topDown[4][3] = {{100, 60, 40}, {140, 100, 80}, {190, 150, 130}, {240, 200, 180}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(d.rgb[3 * i + c], topDown[i][c], 12) << "pixel " << i << " channel " << c;
    // Kept for a look in a viewer (the test folder goes when the test passes).
    std::string copy;
    if (host::ReadWholeFile(path, &copy))
        host::WriteWholeFile("FrameUtilJpeg_2x2.jpg", copy);
}

TEST(FrameUtilJpeg, PresentedFrameKeepsItsOrientation)
{
    // A presented frame is top-down 0xAARRGGBB: top row white, bottom row black.
    const uint32_t frame[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000};
    const std::string path = host::GetDataFolder() + "/frame.jpg";
    ASSERT_EQ(SaveFrameAsJpeg(frame, 2, 2, path.c_str(), 90), 1);
    Decoded d;
    ASSERT_TRUE(DecodeJpeg(path, &d));
    EXPECT_GT(Luma(&d.rgb[0]), 200);
    EXPECT_LT(Luma(&d.rgb[6]), 50);
    EXPECT_EQ(SaveFrameAsJpeg(nullptr, 2, 2, path.c_str(), 90), 0);
    // Without a main window there is nothing to capture, and nothing is written.
    const std::string none = host::GetDataFolder() + "/none.jpg";
    EXPECT_EQ(SaveDesktopJpeg(none.c_str(), 90), 0);
    EXPECT_FALSE(host::FileExists(none));
}

TEST(FrameUtilJpeg, DesktopShotIsTheMainWindowsLastPresentedFrame)
{
    ASSERT_TRUE(host::InitDisplay(host::DisplayKind::kHeadless));
    host::Window window;
    ASSERT_TRUE(window.CreateEx(0, host::AfxRegisterWndClass(0), "main",
                                host::WS_OVERLAPPED | host::WS_VISIBLE, 0, 0, 64, 32, 0));
    host::SetThreadMainWindow(window.GetSafeHwnd());
    const std::string path = host::GetDataFolder() + "/desk.jpg";
    EXPECT_EQ(SaveDesktopJpeg(path.c_str(), 90), 0);  // nothing presented yet
    EXPECT_FALSE(host::FileExists(path));
    // 64 x 32 B, G, R, A: the left half red, the right half blue.
    std::vector<uint8_t> px(64 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &px[(y * 64 + x) * 4];
            p[0] = x < 32 ? 0 : 255;
            p[2] = x < 32 ? 255 : 0;
            p[3] = 255;
        }
    ASSERT_TRUE(host::PresentWindow(window.GetSafeHwnd(), px.data(), 64, 32, 64 * 4));
    ASSERT_EQ(SaveDesktopJpeg(path.c_str(), 90), 1);
    Decoded d;
    ASSERT_TRUE(DecodeJpeg(path, &d));
    ASSERT_EQ(d.width, 64);
    ASSERT_EQ(d.height, 32);
    const uint8_t* left = &d.rgb[(16 * 64 + 8) * 3];
    const uint8_t* right = &d.rgb[(16 * 64 + 56) * 3];
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 60);
    host::SetThreadMainWindow(0);
    window.DestroyWindow();
    host::ShutdownDisplay();
}

TEST(FrameUtilJpeg, UnwritablePathShowsTheBoxAndEncoderErrorsReturnZero)
{
    std::string shown;
    auto previous =
        host::SetMessageBoxHook([&](host::HWND, const std::string& text, const std::string&, host::UINT) {
            shown = text;
            return host::IDOK;
        });
    const uint8_t pixel[3] = {1, 2, 3};
    const std::string bad = host::GetDataFolder() + "/missing/folder/x.jpg";
    EXPECT_EQ(WriteRgbJpeg(bad.c_str(), pixel, 1, 1, 90), 0);
    EXPECT_EQ(shown, "JpegFile :\nCan't open " + bad + "\n");
    EXPECT_EQ(WriteRgbJpeg(bad.c_str(), nullptr, 1, 1, 90), 0);

    // Wider than JPEG allows: libjpeg reports an error, which comes back as 0, not an exit.
    shown.clear();
    const int wide = 70000;
    std::vector<uint8_t> row(static_cast<std::size_t>(wide) * 3, 7);
    const std::string path = host::GetDataFolder() + "/wide.jpg";
    EXPECT_EQ(WriteRgbJpeg(path.c_str(), row.data(), wide, 1, 90), 0);
    EXPECT_FALSE(host::FileExists(path));
    EXPECT_EQ(WriteRgbJpeg(path.c_str(), row.data(), 0, 1, 90), 0);
    EXPECT_TRUE(shown.empty());
    host::SetMessageBoxHook(previous);
}

}  // namespace
