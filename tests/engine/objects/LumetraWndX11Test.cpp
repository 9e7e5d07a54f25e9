// The engine window as a real window on a private X server: a click made by the X test
// extension at the target's screen position reaches the object bound to the click event; the
// presented frame is saved as a PNG screenshot (LumetraWndX11.png in the test's working folder).
#include <gtest/gtest.h>

#include <functional>

#include "engine/objects/LumetraWnd.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/engine/objects/LumetraWndTestScene.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

TEST(EngineWindowX11, ClickFromTheXServerReachesTheBoundObject)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    // With an X display the audio stack behind the music module keeps allocations it never frees
    // (its own tests leak the same way once DISPLAY is set); the headless engine window tests
    // check this code for leaks without a display.
    lmtest::IgnoreLibraryAllocations ignore;
    {
        auto picture = lmtest::MakeRedPicture();
        lmtest::SceneLog log;
        CLumetraWnd wnd;
        const int left = 60;
        const int top = 50;
        ASSERT_TRUE(
            wnd.Create("引擎窗口", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + 400, top + 300}, 0));
        ASSERT_NE(wnd.InitEngine(new lmtest::TestScene(&log, picture.get()), nullptr), 0u);
        auto loop = [](DWORD ms, const std::function<bool()>& done) {
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < ms) {
                PumpDisplay(5);
                if (done && done())
                    return true;
            }
            return false;
        };
        loop(400, nullptr);

        const std::string sx = std::to_string(left + lmtest::TestScene::kTargetX);
        const std::string sy = std::to_string(top + lmtest::TestScene::kTargetY);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", sx, sy, "click", "1"}), 0);
        auto clicked = [&log] {
            for (int32_t e : log.targetEvents) {
                if (e == kLmEvClick)
                    return true;
            }
            return false;
        };
        // Until the object module's next run after the release has delivered the posted events.
        EXPECT_TRUE(loop(3000, clicked)) << "kLmEvClick reached the clicked object";
        loop(100, nullptr);

        PresentedFrame frame;
        ASSERT_TRUE(GetPresentedFrame(wnd, &frame));
        EXPECT_EQ(frame.width, 400);
        EXPECT_TRUE(SavePresentedFrame(wnd, "LumetraWndX11.png")) << "the screenshot artefact";
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "LumetraWndX11.png"));
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
