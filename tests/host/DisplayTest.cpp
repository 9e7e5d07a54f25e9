// The headless display: input turned into window messages (double-click rule, capture, wheel,
// keys, GBK characters, focus), presentation read back and saved as PNG, cursors, the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/Display.h"
#include "host/Sync.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace host;

// Injects mouse, keyboard and focus input into the headless display and checks the messages a
// window gets, then covers presented frames, cursors, coordinates, the clipboard and the message
// loop. The fixture starts the display before each of its tests and shuts it down afterwards. Open
// creates a window, lets its first messages through and empties the log, so a test sees just what
// it caused. Messages that are sent stand in the log as soon as the injecting call returns; posted
// ones appear after Drain, and several tests depend on that difference.
struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Notes the input, focus and size messages before passing them on, so the log keeps the order of
// arrival. Other messages are handled but not logged, which lets tests compare whole lists.
class InputWindow : public Window {
public:
    std::vector<Msg> log;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (IsMouseMessage(message) || IsKeyMessage(message) || message == WM_SETCURSOR ||
            message == WM_KILLFOCUS || message == WM_SETFOCUS || message == WM_SIZE) {
            log.push_back(Msg{message, wParam, lParam});
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    // Zero selects every logged message, not message number 0.
    std::vector<UINT> Messages(UINT only = 0) const
    {
        std::vector<UINT> out;
        for (const Msg& m : log) {
            if (only == 0 || m.message == only)
                out.push_back(m.message);
        }
        return out;
    }
    // The pointer leads into the log, so it is good until the log next grows or is cleared. The
    // result is null when no such message came.
    const Msg* Last(UINT message) const
    {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->message == message)
                return &*it;
        }
        return nullptr;
    }
};

// Several rounds that do not wait, so messages posted while earlier ones are handled, such as a
// character after its key, get through as well.
void Drain()
{
    for (int i = 0; i < 4; ++i)
        PumpDisplay(0);
}

class DisplayHeadless : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless)); }
    void TearDown() override { ShutdownDisplay(); }

    // A visible top-level window at (100, 50), 400 x 300.
    void Open(InputWindow& w, UINT classStyle = 0)
    {
        ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(classStyle), "t", WS_OVERLAPPED | WS_VISIBLE, 100, 50,
                               400, 300, 0));
        Drain();
        w.log.clear();
    }
};

TEST_F(DisplayHeadless, MoveSendsSetCursorThenPostsClientPointWithButtonFlags)
{
    InputWindow w;
    Open(w);
    InjectMouseMove(110, 70);
    ASSERT_EQ(w.Messages(), std::vector<UINT>({WM_SETCURSOR})) << "WM_SETCURSOR is sent, the move posted";
    Drain();
    ASSERT_EQ(w.Messages(), std::vector<UINT>({WM_SETCURSOR, WM_MOUSEMOVE}));
    EXPECT_EQ(LOWORD(w.log[0].lParam), 1) << "HTCLIENT";
    EXPECT_EQ(HIWORD(w.log[0].lParam), WM_MOUSEMOVE);
    // The screen point (110, 70) less the window's corner (100, 50) gives (10, 20).
    EXPECT_EQ(GET_X_LPARAM(w.log[1].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(w.log[1].lParam), 20);
    EXPECT_EQ(w.log[1].wParam, 0);

    InjectMouseButton(MouseButton::kLeft, true);
    InjectMouseMove(111, 70);
    Drain();
    const Msg* move = w.Last(WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->wParam, MK_LBUTTON);
    InjectMouseButton(MouseButton::kLeft, false);
    Drain();
    EXPECT_EQ(w.Last(WM_LBUTTONUP)->wParam, 0) << "the released button is no longer in the flags";
}

TEST_F(DisplayHeadless, DoubleClickFollowsTheWindowsRuleOnlyForClassesThatAsk)
{
    struct Case {
        const char* name;
        UINT classStyle;
        int dx, dy;
        DWORD gapMs;
        UINT second;
    };
    // The second press may lie 2 pixels to either side but not 3, and may come 500 ms later but
    // not 501. In each refused case it must arrive as an ordinary press, not vanish.
    const Case cases[] = {
        {"same point", CS_DBLCLKS, 0, 0, 100, WM_LBUTTONDBLCLK},
        {"inside the 4-pixel box", CS_DBLCLKS, 2, -2, 100, WM_LBUTTONDBLCLK},
        {"outside the box", CS_DBLCLKS, 3, 0, 100, WM_LBUTTONDOWN},
        {"at the double-click time", CS_DBLCLKS, 0, 0, 500, WM_LBUTTONDBLCLK},
        {"too late", CS_DBLCLKS, 0, 0, 501, WM_LBUTTONDOWN},
        {"class without CS_DBLCLKS", 0, 0, 0, 100, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        Open(w, c.classStyle);
        // The input carries a time set by the test, so gaps of 500 and 501 ms can be told apart
        // without sleeping.
        SetInjectedInputTime(10000);
        InjectMouseMove(200, 200);
        InjectMouseButton(MouseButton::kLeft, true);
        InjectMouseButton(MouseButton::kLeft, false);
        SetInjectedInputTime(10000 + c.gapMs);
        InjectMouseMove(200 + c.dx, 200 + c.dy);
        InjectMouseButton(MouseButton::kLeft, true);
        InjectMouseButton(MouseButton::kLeft, false);
        Drain();
        std::vector<UINT> presses;
        for (UINT m : w.Messages()) {
            if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK)
                presses.push_back(m);
        }
        EXPECT_EQ(presses, std::vector<UINT>({WM_LBUTTONDOWN, c.second}));
        // The next case opens its window at the same place, so this one has to make way.
        w.DestroyWindow();
    }
}

TEST_F(DisplayHeadless, ThirdPressAfterDoubleClickStartsANewPair)
{
    InputWindow w;
    Open(w, CS_DBLCLKS);
    InjectMouseMove(200, 200);
    for (int i = 0; i < 4; ++i) {
        // The presses come at 1000, 1050, 1100 and 1150, all well within the double-click time. A
        // rule that just compared each press with the one before would report three double clicks
        // in a row.
        SetInjectedInputTime(1000 + i * 50);
        InjectMouseButton(MouseButton::kLeft, true);
        InjectMouseButton(MouseButton::kLeft, false);
    }
    Drain();
    std::vector<UINT> presses;
    for (UINT m : w.Messages()) {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK)
            presses.push_back(m);
    }
    EXPECT_EQ(presses,
              std::vector<UINT>({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
}

TEST_F(DisplayHeadless, CapturedWindowGetsNegativeCoordinatesAndNoSetCursor)
{
    InputWindow w;
    Open(w);
    InjectMouseMove(150, 100);
    SetCapture(w);
    Drain();
    w.log.clear();
    InjectMouseMove(20, 10);  // left of and above the window
    Drain();
    // The list has no WM_SETCURSOR in it: with the mouse captured, the window is not asked for a
    // cursor.
    ASSERT_EQ(w.Messages(), std::vector<UINT>({WM_MOUSEMOVE}));
    // 20 - 100 is -80 and 10 - 50 is -40. The signed macros matter here, as LOWORD would give
    // 65456 for the first.
    EXPECT_EQ(GET_X_LPARAM(w.log[0].lParam), -80);
    EXPECT_EQ(GET_Y_LPARAM(w.log[0].lParam), -40);
    ReleaseCapture();
    w.log.clear();
    InjectMouseMove(20, 10);
    Drain();
    EXPECT_TRUE(w.log.empty()) << "without capture, a point outside reaches no window";
}

TEST_F(DisplayHeadless, WheelGoesToTheFocusWindowInScreenCoordinates)
{
    InputWindow w;
    Open(w);
    SetFocus(w);
    InjectMouseMove(300, 200);
    Drain();
    w.log.clear();
    InjectMouseWheel(1);
    InjectMouseWheel(-2);
    Drain();
    ASSERT_EQ(w.Messages(WM_MOUSEWHEEL).size(), 2u);
    std::vector<Msg> wheels;
    for (const Msg& m : w.log) {
        if (m.message == WM_MOUSEWHEEL)
            wheels.push_back(m);
    }
    // One notch is 120, and two notches in one call arrive as a single message with -240.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), -240);
    // The window's corner is not subtracted; in client coordinates this point would be (200, 150).
    EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), 300);
    EXPECT_EQ(GET_Y_LPARAM(wheels[0].lParam), 200);
}

TEST_F(DisplayHeadless, KeyMessagesCarryWindowsParametersAndKeyState)
{
    InputWindow w;
    Open(w);
    SetFocus(w);
    Drain();
    w.log.clear();
    InjectKey(VK_CONTROL, true);
    // A negative state means the key is down. It changes at once with the injection, before the
    // key message is pumped.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    InjectKey('A', true);
    // The third argument marks the press as an automatic repeat of a key already held.
    InjectKey('A', true, true);
    InjectKey('A', false);
    InjectKey(VK_CONTROL, false);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    Drain();
    std::vector<Msg> keys;
    for (const Msg& m : w.log) {
        if (IsKeyMessage(m.message))
            keys.push_back(m);
    }
    // Control down, A down and its character, the repeated A and its character, A up, Control up.
    // Control itself types nothing.
    ASSERT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_CONTROL));
    EXPECT_EQ(keys[1].message, WM_KEYDOWN);
    EXPECT_EQ(keys[1].wParam, 'A');
    EXPECT_EQ(keys[1].lParam, 0x001E0001) << "repeat 1, scan code 0x1E, first press";
    EXPECT_EQ(keys[2].message, WM_CHAR);
    EXPECT_EQ(keys[2].wParam, 1) << "Ctrl+A types code 1";
    EXPECT_EQ(keys[3].message, WM_KEYDOWN);
    EXPECT_EQ(keys[3].lParam, 0x401E0001) << "auto-repeat has the previous-state bit";
    EXPECT_EQ(keys[5].message, WM_KEYUP);
    // A release has the two top bits set, for the previous state and the transition. The cast
    // compares the low 32 bits without regard to sign.
    EXPECT_EQ(static_cast<DWORD>(keys[5].lParam), 0xC01E0001u);
    EXPECT_EQ(keys[6].message, WM_KEYUP);
}

TEST_F(DisplayHeadless, TypedTextBecomesOneCharPerGbkByte)
{
    InputWindow w;
    Open(w);
    SetFocus(w);
    Drain();
    w.log.clear();
    InjectText(u8"中a\U0001F600€");  // the emoji has no GBK code and is dropped
    Drain();
    std::vector<WPARAM> chars;
    for (const Msg& m : w.log) {
        if (m.message == WM_CHAR)
            chars.push_back(m.wParam);
    }
    // The Chinese character gives two bytes, hence two messages; the letter and the euro sign give
    // one each, the euro sign being 0x80.
    EXPECT_EQ(chars, std::vector<WPARAM>({0xD6, 0xD0, 'a', 0x80}));
}

TEST_F(DisplayHeadless, FocusLossSendsKillFocusAndReleasesHeldKeys)
{
    InputWindow w;
    Open(w);
    InjectFocus(w);
    InjectKey(VK_SHIFT, true);
    Drain();
    EXPECT_EQ(GetFocus(), w.m_hWnd);
    w.log.clear();
    InjectFocus(0);
    // Checked without Drain, so WM_KILLFOCUS must have been sent, not posted. The held key's
    // release shows in the key state and not as a message in this list.
    EXPECT_EQ(w.Messages(), std::vector<UINT>({WM_KILLFOCUS}));
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(DisplayHeadless, MinimiseAndRestoreReportSizes)
{
    InputWindow w;
    Open(w);
    InjectMinimise(w, true);
    EXPECT_TRUE(IsIconic(w));
    InjectMinimise(w, false);
    EXPECT_FALSE(IsIconic(w));
    std::vector<Msg> sizes;
    for (const Msg& m : w.log) {
        if (m.message == WM_SIZE)
            sizes.push_back(m);
    }
    // One report for each change, already there without pumping.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    // The restored window reports the size it was opened with.
    EXPECT_EQ(sizes[1].lParam, MAKELPARAM(400, 300));
}

// A present of rectangles copies only them into the kept frame (cut to it) and records them;
// the first present, one of another size, or one without rectangles copies the whole frame.
TEST_F(DisplayHeadless, PresentOfRectanglesCopiesOnlyThem)
{
    InputWindow w;
    Open(w);
    const int width = 6, height = 4, stride = 7 * 4;  // padded rows
    // Each pixel holds the base plus its index in a frame without padding, so a pixel copied from
    // the wrong frame or place shows at once. The seventh column keeps the filler value, which
    // must not turn up in the result.
    auto frameOf = [&](uint32_t base) {
        std::vector<uint32_t> px(size_t(7 * height), 0xDEADBEEFu);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                px[size_t(y * 7 + x)] = base + uint32_t(y * width + x);
        return px;
    };
    const std::vector<uint32_t> first = frameOf(0x1000), second = frameOf(0x2000);
    // The first lies inside the frame, the second sticks out at the top and the right, and the
    // third has no width.
    const RECT rects[] = {{1, 1, 3, 2}, {4, -5, 9, 1}, {2, 2, 2, 4}};
    ASSERT_TRUE(PresentWindowRects(w, first.data(), width, height, stride, rects, 3));
    PresentedFrame f;
    ASSERT_TRUE(GetPresentedFrame(w, &f));
    EXPECT_EQ(f.updated.size(), 1u) << "nothing kept yet: the whole frame";
    // The last pixel of the 6 x 4 frame lies in none of the rectangles, so its value proves that
    // everything was copied.
    EXPECT_EQ(f.pixels[23], 0x1000u + 23);

    ASSERT_TRUE(PresentWindowRects(w, second.data(), width, height, stride, rects, 3));
    ASSERT_TRUE(GetPresentedFrame(w, &f));
    EXPECT_EQ(f.serial, 2u);
    ASSERT_EQ(f.updated.size(), 2u) << "the empty rectangle is dropped";
    // The rectangle (4, -5, 9, 1) cut to the 6 x 4 frame leaves (4, 0, 6, 1).
    EXPECT_EQ(f.updated[1].left, 4);
    EXPECT_EQ(f.updated[1].top, 0);
    EXPECT_EQ(f.updated[1].right, 6);
    EXPECT_EQ(f.updated[1].bottom, 1);
    for (int i = 0; i < width * height; ++i) {
        const int x = i % width, y = i / width;
        const bool inside = (y == 1 && x >= 1 && x < 3) || (y == 0 && x >= 4);
        // For example pixel (4, 0) was updated and holds 0x2004, while (0, 0) still holds 0x1000
        // from the first frame.
        EXPECT_EQ(f.pixels[size_t(i)], (inside ? 0x2000u : 0x1000u) + uint32_t(i)) << x << "," << y;
    }

    // Whole-width rows of a tightly packed frame, and a frame of another size.
    std::vector<uint32_t> packed(size_t(width * height), 7);
    const RECT rows{0, 2, width, 4};
    ASSERT_TRUE(PresentWindowRects(w, packed.data(), width, height, width * 4, &rows, 1));
    ASSERT_TRUE(GetPresentedFrame(w, &f));
    // Index 11 ends row 1 and must be untouched; rows 2 and 3 are indexes 12 to 23.
    EXPECT_EQ(f.pixels[11], 0x1000u + 11);
    EXPECT_EQ(f.pixels[12], 7u);
    EXPECT_EQ(f.pixels[23], 7u);
    // The frame is now 4 x 3, so the old content cannot be kept and the rectangle is ignored. Cut
    // to this size it would have covered just the last row.
    ASSERT_TRUE(PresentWindowRects(w, packed.data(), 4, 3, 16, &rows, 1));
    ASSERT_TRUE(GetPresentedFrame(w, &f));
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.updated.size(), 1u);
    EXPECT_EQ(f.pixels, std::vector<uint32_t>(12, 7u));
    EXPECT_EQ(GetPresentedSerial(w), 4u);
}

TEST_F(DisplayHeadless, PresentedFrameIsReadBackAndSavedAsPng)
{
    InputWindow w;
    Open(w);
    // 3 x 2 pixels with a padded stride: B, G, R, A bytes.
    std::vector<unsigned char> px(2 * 16, 0xEE);
    const unsigned char row0[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128};
    const unsigned char row1[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::copy(row0, row0 + 12, px.begin());
    std::copy(row1, row1 + 12, px.begin() + 16);
    ASSERT_TRUE(PresentWindow(w, px.data(), 3, 2, 16));
    // Five pixels need 20 bytes, more than the stride of 16.
    EXPECT_FALSE(PresentWindow(w, px.data(), 5, 2, 16)) << "a stride shorter than a row is refused";
    PresentedFrame f;
    ASSERT_TRUE(GetPresentedFrame(w, &f));
    EXPECT_EQ(f.width, 3);
    // The refused call left no trace: the count stands at one present.
    EXPECT_EQ(f.serial, 1u);
    // The bytes B, G, R, A read as a little-endian number give 0xAARRGGBB, here opaque blue.
    EXPECT_EQ(f.pixels[0], 0xFF0000FFu);
    EXPECT_EQ(f.pixels[2], 0x80FF0000u);
    // Index 3 is the first pixel of the second row: the kept frame is packed, without the 4 bytes
    // of padding.
    EXPECT_EQ(f.pixels[3], 0x04030201u);

    const std::string png = lmtest::TestDataFolder() + "frame.png";
    ASSERT_TRUE(SavePresentedFrame(w, png));
    // Debian's python3, whose PIL is python3-pil (a python3 earlier in PATH may lack it).
    std::string python = lmtest::FindTool("/usr/bin/python3");
    if (python.empty())
        python = lmtest::FindTool("python3");
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed";
    const std::string out = lmtest::TestDataFolder() + "pil.txt";
    // An independent decoder reads the file back, so an error made alike in writing and reading
    // could not hide.
    int rc = lmtest::RunTool(
        {python, "-c",
         "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
         "print(im.size, im.mode, im.getpixel((0, 0)), im.getpixel((2, 0)), im.getpixel((0, 1)))",
         png},
        "", out);
    ASSERT_EQ(rc, 0) << lmtest::ReadTextFile(out);
    // PNG order is red first, so the bytes 1, 2, 3, 4 come back as (3, 2, 1, 4), with colours not
    // multiplied by alpha.
    EXPECT_EQ(lmtest::ReadTextFile(out), "(3, 2) RGBA (0, 0, 255, 255) (255, 0, 0, 128) (3, 2, 1, 4)\n");
}

TEST_F(DisplayHeadless, CursorsDisplayCountAndCursorFiles)
{
    EXPECT_NE(LoadCursor(nullptr, IDC_HAND), 0u);
    EXPECT_EQ(LoadCursor(nullptr, 12345), 0u);
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    // SetCursor returns the cursor that was in force before, which is the arrow on a fresh
    // display.
    HCURSOR old = SetCursor(hand);
    EXPECT_EQ(old, LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(GetCursor(), hand);
    // The display count starts at 0, and each call returns the new count, so two hides need two
    // shows to undo them.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);

    // A 2 x 2 cursor, 24 bits, hot spot (1, 1), AND mask making the top-left pixel clear.
    std::vector<unsigned char> cur = {0, 0, 2, 0, 1, 0, 2, 2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    std::vector<unsigned char> dib(40, 0);
    dib[0] = 40;
    dib[4] = 2;
    // The height counts both bitmaps in the image, two rows of colours and two rows of mask.
    dib[8] = 4;
    dib[12] = 1;
    dib[14] = 24;
    // Two pixels of 3 bytes make 6, and rows are padded to a multiple of 4, hence the two zeros.
    std::vector<unsigned char> pixels = {1, 2, 3, 4,  5,  6,  0, 0,
                                         7, 8, 9, 10, 11, 12, 0, 0};   // bottom row first
    // One bit for a pixel, each row padded to 4 bytes. The set bit 0x80 in the second row is the
    // left pixel of the top row.
    std::vector<unsigned char> mask = {0x00, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row first
    dib.insert(dib.end(), pixels.begin(), pixels.end());
    dib.insert(dib.end(), mask.begin(), mask.end());
    const std::uint32_t size = static_cast<std::uint32_t>(dib.size());
    // The size is 40 + 16 + 8 = 64 bytes, so the lowest byte of the directory's size field is
    // enough.
    cur[14] = static_cast<unsigned char>(size);
    cur.insert(cur.end(), dib.begin(), dib.end());
    const std::string good = lmtest::TestDataFolder() + "hand.cur";
    const std::string bad = lmtest::TestDataFolder() + "bad.cur";
    ASSERT_TRUE(lmtest::WriteTextFile(good, std::string(cur.begin(), cur.end())));
    // The image starts at byte 22 and would now need 255 bytes, while the file has 86 in all.
    cur[14] = 0xFF;  // the image would run past the end of the file
    ASSERT_TRUE(lmtest::WriteTextFile(bad, std::string(cur.begin(), cur.end())));
    EXPECT_NE(LoadCursorFromFile(good.c_str()), 0u);
    EXPECT_EQ(LoadCursorFromFile(bad.c_str()), 0u);
    EXPECT_EQ(LoadCursorFromFile((lmtest::TestDataFolder() + "missing.cur").c_str()), 0u);

    // Cursors from files are freed by DestroyCursor, once; system cursors are never destroyed.
    const HCURSOR fromFile = LoadCursorFromFile(good.c_str());
    ASSERT_NE(fromFile, 0u);
    SetCursor(fromFile);
    EXPECT_TRUE(DestroyCursor(fromFile));
    // The display must not go on with a destroyed handle, so it falls back to the arrow.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW)) << "the current cursor was destroyed";
    // The second call on the same handle is refused, as are system cursors and the null handle
    // below.
    EXPECT_FALSE(DestroyCursor(fromFile));
    EXPECT_FALSE(DestroyCursor(hand));
    EXPECT_FALSE(DestroyCursor(0));
    const HCURSOR other = LoadCursorFromFile(good.c_str());
    SetCursor(hand);
    EXPECT_TRUE(DestroyCursor(other));
    EXPECT_EQ(GetCursor(), hand) << "destroying another cursor leaves the current one";
}

TEST_F(DisplayHeadless, ScreenWorkAreaAndCoordinateConversions)
{
    RECT work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1920);
    EXPECT_EQ(work.bottom, 1040);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    InputWindow w;
    Open(w);
    POINT p{5, 6};
    ASSERT_TRUE(ClientToScreen(w, &p));
    // 5 + 100 and 6 + 50; the conversion back subtracts the same corner.
    EXPECT_EQ(p.x, 105);
    EXPECT_EQ(p.y, 56);
    ASSERT_TRUE(ScreenToClient(w, &p));
    EXPECT_EQ(p.x, 5);
    RECT clip{100, 100, 200, 200};
    ClipCursor(&clip);
    InjectMouseMove(500, 20);
    POINT c;
    GetCursorPos(&c);
    // The right edge is not part of the rectangle, so 500 is cut to 199, whereas the top edge is,
    // so 20 becomes 100.
    EXPECT_EQ(c.x, 199) << "the pointer stays inside the clip rectangle";
    EXPECT_EQ(c.y, 100);
    RECT got;
    GetClipCursor(&got);
    EXPECT_EQ(got.right, 200);
    // Null lifts the limit again.
    ClipCursor(nullptr);
}

TEST_F(DisplayHeadless, ClipboardKeepsGbkText)
{
    // An empty clipboard gives an empty string, so callers need no separate check for text.
    EXPECT_EQ(GetClipboardText(), "");
    ASSERT_TRUE(SetClipboardText("复制的文字 abc"));
    EXPECT_EQ(GetClipboardText(), "复制的文字 abc");
}

TEST(DisplayLoopTsan, PostFromAnotherThreadWakesTheLoop)
{
    ASSERT_TRUE(InitDisplay(DisplayKind::kHeadless));
    InputWindow w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "t", WS_VISIBLE, 0, 0, 10, 10, 0));
    // The other thread gets a copy of the handle and so does not touch the window object itself.
    const HWND hwnd = w;
    std::thread poster([hwnd] {
        // Gives the loop time to go to sleep, so the post has to wake it and is not simply found
        // in the queue.
        Sleep(20);
        PostMessage(hwnd, WM_USER + 7, 0, 0);
        Sleep(20);
        // The loop ends with the wParam of WM_QUIT as its result, hence the 42 below.
        PostMessage(hwnd, WM_QUIT, 42, 0);
    });
    int code = RunMessageLoop();
    // Joined while the window still exists, and before the display is shut down.
    poster.join();
    EXPECT_EQ(code, 42);
    ShutdownDisplay();
}

}  // namespace
