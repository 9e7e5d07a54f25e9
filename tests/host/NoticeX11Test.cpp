// Notices and window placement on a private X server through the SDL backend: the notice of
// another thread is a borderless window above the others, centred on the work area, and an
// icon given by WM_SETICON reaches the window's _NET_WM_ICON.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/Clock.h"
#include "host/Display.h"
#include "host/Notice.h"
#include "host/Window.h"
#include "host/WindowPlacement.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

// Pumps the display on the calling thread for at least the given time. The display work of these
// tests happens inside such calls, so a wait without pumping would not do.
void PumpFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    // Subtracting before comparing keeps the elapsed time right when the 32-bit tick count wraps:
    // start 0xFFFFFFF0 and now 0x10 give 0x20, that is 32 ms.
    while (GetTickCount() - start < ms)
        PumpDisplay(10);
}

// The X id of the visible window with the title, "" when none.
std::string FindXWindow(const std::string& xdotool, const std::string& title)
{
    const std::string out = lmtest::TestDataFolder() + "search.txt";
    // xdotool ends with a non-zero code when no window matches, so "no such window" and "the tool
    // failed" both come back as "".
    if (lmtest::RunTool({xdotool, "search", "--onlyvisible", "--name", title}, "", out) != 0)
        return "";
    std::string id = lmtest::ReadTextFile(out);
    // The search prints one id per line and only the first is kept. Without a newline find gives
    // npos and substr takes the whole text.
    return id.substr(0, id.find('\n'));
}

// Runs a tool and returns its output, or "" when it fails; a find in "" then misses, so the
// caller's expectation fails.
std::string Tool(const std::vector<std::string>& argv)
{
    const std::string out = lmtest::TestDataFolder() + "tool.txt";
    if (lmtest::RunTool(argv, "", out) != 0)
        return "";
    return lmtest::ReadTextFile(out);
}

TEST(NoticeX11, NoticeIsATopmostBorderlessWindowCentredOnTheWorkArea)
{
    // The server has to run before InitDisplay, which needs an X display to connect to.
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    const std::string xprop = lmtest::FindTool("xprop");
    if (xdotool.empty() || xprop.empty())
        GTEST_SKIP() << "xdotool or xprop (x11-utils) is not installed";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));

    NoticeWindow notice;
    std::thread owner([&] {
        NoticeModel m;
        m.visible = true;
        m.width = 310;
        m.height = 68;
        m.text = "notice-under-test";
        m.textRect = RECT{26, 18, 287, 45};
        m.barRect = RECT{8, 48, 304, 62};
        notice.Publish(m);
    });
    // Joining first means the model is published, and its thread gone, before this thread pumps.
    owner.join();
    PumpFor(300);
    const std::string id = FindXWindow(xdotool, "notice-under-test");
    ASSERT_FALSE(id.empty());
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    const std::string geometry = Tool({xdotool, "getwindowgeometry", id});
    // The same integer division as for centring: a work area of 1024 x 768 at 0,0 gives (1024 -
    // 310) / 2 = 357 and (768 - 68) / 2 = 350, so "Position: 357,350".
    const std::string where = "Position: " + std::to_string(work.left + (RectWidth(work) - 310) / 2) + "," +
                              std::to_string(work.top + (RectHeight(work) - 68) / 2);
    EXPECT_NE(geometry.find(where), std::string::npos) << geometry << " wanted " << where;
    EXPECT_NE(geometry.find("Geometry: 310x68"), std::string::npos) << geometry;
    EXPECT_NE(Tool({xprop, "-id", id, "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"), std::string::npos);

    // Only the visible flag of the current model changes, so the search below misses the window
    // for that reason and not for a new title.
    NoticeModel hidden = notice.Current();
    hidden.visible = false;
    notice.Publish(hidden);
    PumpFor(300);
    EXPECT_TRUE(FindXWindow(xdotool, "notice-under-test").empty());
    ShutdownDisplay();
}

TEST(NoticeX11, IconOfSetIconReachesTheDesktop)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    const std::string xprop = lmtest::FindTool("xprop");
    if (xdotool.empty() || xprop.empty())
        GTEST_SKIP() << "xdotool or xprop (x11-utils) is not installed";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    Window w;
    ASSERT_TRUE(
        w.CreateEx(0, AfxRegisterWndClass(0), "icon-under-test", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, 0));
    std::vector<std::uint32_t> px(16 * 16, 0xFF3366CCu);
    const HICON icon = CreateIconFromPixels(px.data(), 16, 16);
    ASSERT_NE(icon, 0u);
    w.SendMessage(WM_SETICON, ICON_BIG, static_cast<LPARAM>(icon));
    PumpFor(300);
    const std::string id = FindXWindow(xdotool, "icon-under-test");
    ASSERT_FALSE(id.empty());
    // xprop prints the size of each icon in the property; the check covers that size, not the
    // colours.
    const std::string prop = Tool({xprop, "-id", id, "_NET_WM_ICON"});
    EXPECT_NE(prop.find("16 x 16"), std::string::npos) << prop;
    // The window goes before the icon, so the handle stays valid for as long as the window may use
    // it.
    w.DestroyWindow();
    DestroyIcon(icon);
    ShutdownDisplay();
}

}  // namespace
