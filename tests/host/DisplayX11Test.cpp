// The SDL backend on a private X server: a real window placed and titled as the host says,
// input made by the X test extension (xdotool) arriving as window messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Clock.h"
#include "host/Display.h"
#include "host/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CursorFixture.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

// Drives the SDL backend from outside and checks what comes back. In the first test xdotool makes
// clicks and keys on a private X server, and RealWindow records the mouse, key and focus messages
// that reach its window procedure. Nothing arrives unless the display is pumped, so PumpUntil
// waits for an expected message and PumpFor lets effects settle that leave none to wait for. The
// log is cleared between input steps because Find returns the oldest match. The second test reads
// the window's pixels back instead of its messages.
class RealWindow : public Window {
public:
    std::vector<MSG> log;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (IsMouseMessage(message) || IsKeyMessage(message) || message == WM_SETFOCUS) {
            MSG m;
            m.hwnd = m_hWnd;
            m.message = message;
            m.wParam = wParam;
            m.lParam = lParam;
            log.push_back(m);
        }
        // Recording comes before this call, so a message stands in the log ahead of others that
        // its own handling may send.
        return Window::WindowProc(message, wParam, lParam);
    }
    // Returns the earliest match, or null when there is none. The pointer leads into log, so a
    // later push_back or clear makes it invalid: finish with it before pumping or clearing again.
    const MSG* Find(UINT message) const
    {
        for (const MSG& m : log) {
            if (m.message == message)
                return &m;
        }
        return nullptr;
    }
};

// Pumps until the window has received the message or the time is up.
bool PumpUntil(const RealWindow& w, UINT message, DWORD ms)
{
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    while (GetTickCount() - start < ms) {
        PumpDisplay(20);
        if (w.Find(message))
            return true;
    }
    return false;
}

void PumpFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms)
        PumpDisplay(10);
}

TEST(DisplayX11, RealWindowTakesClicksAndTypingFromTheXTestExtension)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));

    RealWindow w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "沐溪牌局", WS_POPUP | WS_VISIBLE, 50, 60, 320,
                           240, 0));
    // Opaque red as 0xAARRGGBB, one 32-bit value a pixel, which makes the row pitch 320 * 4 = 1280
    // bytes.
    std::vector<std::uint32_t> red(320 * 240, 0xFFFF0000u);
    ASSERT_TRUE(PresentWindow(w, red.data(), 320, 240, 320 * 4));
    // The search below lists visible windows only, so the window needs time to appear on the
    // server first.
    PumpFor(300);

    const std::string out = lmtest::TestDataFolder() + "xdotool.txt";
    ASSERT_EQ(lmtest::RunTool({xdotool, "search", "--onlyvisible", "--name", "."}, "", out), 0);
    std::string id = lmtest::ReadTextFile(out);
    // The search prints one window id a line; the first is kept. Without a newline, find gives
    // npos and the whole text stays.
    id = id.substr(0, id.find('\n'));
    const std::string name = lmtest::TestDataFolder() + "name.txt";
    ASSERT_EQ(lmtest::RunTool({xdotool, "getwindowname", id}, "", name), 0);
    EXPECT_EQ(lmtest::ReadTextFile(name), std::string(u8"沐溪牌局") + "\n")
        << "the GBK title reaches X in UTF-8";

    ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", "150", "160", "click", "1"}), 0);
    // Waiting for the release means the press, which comes before it, is already in the log.
    ASSERT_TRUE(PumpUntil(w, WM_LBUTTONUP, 3000));
    const MSG* down = w.Find(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 100) << "client coordinates: screen 150 minus the window's left 50";
    // Screen 160 minus the window's top 60.
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 100);
    EXPECT_EQ(down->wParam & MK_LBUTTON, MK_LBUTTON);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 150);

    w.log.clear();
    // There is no mousemove here: the pointer still rests at 150,160, so this click falls on the
    // same spot as the last.
    ASSERT_EQ(lmtest::RunTool({xdotool, "click", "1"}), 0);
    ASSERT_TRUE(PumpUntil(w, WM_LBUTTONUP, 3000));
    EXPECT_NE(w.Find(WM_LBUTTONDBLCLK), nullptr) << "a second click at once is a double click for CS_DBLCLKS";

    w.log.clear();
    SetFocus(w);
    ASSERT_EQ(lmtest::RunTool({xdotool, "type", "a"}), 0);
    // The character message follows its key press, so once WM_CHAR is logged WM_KEYDOWN can be
    // looked up as well.
    ASSERT_TRUE(PumpUntil(w, WM_CHAR, 3000));
    EXPECT_EQ(w.Find(WM_CHAR)->wParam, 'a');
    const MSG* key = w.Find(WM_KEYDOWN);
    ASSERT_NE(key, nullptr);
    // WM_KEYDOWN carries the virtual key code, which for letters is the capital whatever the shift
    // state; WM_CHAR above carries the typed 'a'.
    EXPECT_EQ(key->wParam, 'A');

    // A Ctrl-click: the flags and GetKeyState(VK_CONTROL) say so.
    w.log.clear();
    ASSERT_EQ(lmtest::RunTool({xdotool, "keydown", "ctrl", "click", "1", "keyup", "ctrl"}), 0);
    ASSERT_TRUE(PumpUntil(w, WM_LBUTTONUP, 3000));
    const MSG* ctrlDown = w.Find(WM_LBUTTONDOWN);
    // This click may come soon enough after the earlier ones to count as the second half of a
    // double click, in which case WM_LBUTTONDBLCLK takes the place of WM_LBUTTONDOWN.
    if (ctrlDown == nullptr)
        ctrlDown = w.Find(WM_LBUTTONDBLCLK);
    ASSERT_NE(ctrlDown, nullptr);
    EXPECT_EQ(ctrlDown->wParam & MK_CONTROL, MK_CONTROL);
    // xdotool lets go of Ctrl after the button, so the wait above can end before the key release
    // has arrived.
    PumpFor(100);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "released again";

    // The window follows the host: a move shows at the new place.
    MoveWindow(w, 70, 80, 300, 200, TRUE);
    PumpFor(300);
    // Cleared after the pumping, so a mouse message caused by the window's own move is not taken
    // for the one made below.
    w.log.clear();
    ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", "75", "85"}), 0);
    ASSERT_TRUE(PumpUntil(w, WM_MOUSEMOVE, 3000));
    const MSG* move = w.Find(WM_MOUSEMOVE);
    // Screen 75 minus the new left 70; the old left of 50 would give 25.
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(move->lParam), 5);

    // The clipboard crosses to the desktop in UTF-8 and comes back as GBK.
    ASSERT_TRUE(SetClipboardText("复制"));
    EXPECT_EQ(GetClipboardText(), "复制");

    // Cursors from files become SDL cursors; destroying them, the current one included, frees
    // them and puts the arrow back.
    const std::string curPath = lmtest::TestDataFolder() + "pointer.cur";
    ASSERT_TRUE(lmtest::WriteTextFile(curPath, lmtest::MakeCursorFile(32)));
    for (int i = 0; i < 50; ++i) {
        const HCURSOR c = LoadCursorFromFile(curPath.c_str());
        ASSERT_NE(c, 0u);
        SetCursor(c);
        // Pumps once while the cursor is current, so the destruction below hits a cursor already
        // in use.
        PumpDisplay(0);
        ASSERT_TRUE(DestroyCursor(c));
        ASSERT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    }
    PumpFor(50);

    w.DestroyWindow();
    ShutdownDisplay();
}

// In a real window a present of rectangles changes only them on the screen: the rest still
// shows the frame before.
TEST(DisplayX11, PresentOfRectanglesUpdatesOnlyThemOnScreen)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    RealWindow w;
    const int width = 64, height = 48;
    ASSERT_TRUE(
        w.CreateEx(0, AfxRegisterWndClass(0), "rects", WS_POPUP | WS_VISIBLE, 20, 30, width, height, 0));
    const std::vector<std::uint32_t> red(width * height, 0xFFFF0000u), blue(width * height, 0xFF0000FFu);
    ASSERT_TRUE(PresentWindow(w, red.data(), width, height, width * 4));
    PumpFor(200);
    // Right and bottom are exclusive: the first rectangle covers x 8 to 19 and y 4 to 9, the
    // second runs to the window's corner at 64,48.
    const RECT rects[] = {{8, 4, 20, 10}, {40, 30, 64, 48}};
    // The source is blue all over, so a present that copied more than the two rectangles would
    // turn red pixels blue.
    ASSERT_TRUE(PresentWindowRects(w, blue.data(), width, height, width * 4, rects, 2));
    PumpFor(200);
    PresentedFrame shown;
    ASSERT_TRUE(ReadShownWindow(w, &shown));
    ASSERT_EQ(shown.width, width);
    ASSERT_EQ(shown.height, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The second rectangle ends at the window's edges, so its left and top are enough to
            // test.
            const bool inside = (x >= 8 && x < 20 && y >= 4 && y < 10) || (x >= 40 && y >= 30);
            // The mask drops the top byte and compares colour alone.
            ASSERT_EQ(shown.pixels[size_t(y * width + x)] & 0xFFFFFFu, inside ? 0x0000FFu : 0xFF0000u)
                << x << "," << y;
        }
    w.DestroyWindow();
    ShutdownDisplay();
}

}  // namespace
