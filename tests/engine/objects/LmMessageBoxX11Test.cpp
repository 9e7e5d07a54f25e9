// A message box in a real engine window on a private X server: the screenshot is saved as
// MessageBoxX11.png, a click made by xdotool on the OK button posts the OK record once, and the
// box is gone after its fade.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmArea.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmMessageBox.h"
#include "engine/objects/LmObjectModule.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/LumetraWnd.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

constexpr int32_t kOk = 80000401, kCancel = 80000402;

// The root: shows the box at start and logs the records it receives (kept outside it, since the
// object module deletes it).
class BoxScene : public CLmArea {
public:
    explicit BoxScene(std::vector<int32_t>* log) : log_(log) {}
    void OnCreate() override
    {
        SetPaintOption(0x00402010);
        LmEvent ok, cancel;
        MakeEvent(ok, GetId(), kOk, 0, 0);
        MakeEvent(cancel, GetId(), kCancel, 0, 0);
        ShowMessageBox("确定要离开吗？\n这是引擎的消息框。", &ok, &cancel, 0);
    }
    int OnEvent(LmEvent* e) override
    {
        if (e->eventId == kOk || e->eventId == kCancel)
            log_->push_back(e->eventId);
        return CLmArea::OnEvent(e);
    }

private:
    std::vector<int32_t>* log_;
};

CLmMessageBox* FindBox(CLumetraWnd& wnd)
{
    auto* objects = static_cast<CLmObjectModule*>(wnd.GetCore().GetModule(kLmObjectModuleId));
    for (int32_t id = 1; objects && id < 200; ++id)
        if (auto* box = dynamic_cast<CLmMessageBox*>(objects->FindById(id)))
            return box;
    return nullptr;
}

TEST(MessageBoxX11, OkClickedOnTheXServerPostsOnceAndTheBoxFades)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;  // the audio stack under a real display keeps its allocations
    {
        std::vector<int32_t> log;
        CLumetraWnd wnd;
        const int left = 40, top = 30;
        ASSERT_TRUE(
            wnd.Create("消息框", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + 480, top + 360}, 0));
        ASSERT_NE(wnd.InitEngine(new BoxScene(&log), nullptr), 0u);
        auto loop = [](DWORD ms, const std::function<bool()>& done) {
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < ms) {
                PumpDisplay(5);
                if (done && done())
                    return true;
            }
            return false;
        };
        CLmMessageBox* box = FindBox(wnd);
        ASSERT_NE(box, nullptr);
        const int32_t boxId = box->GetId();
        CLmTextButton* ok = box->GetOkButton();
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(loop(5000, [box] { return box->GetAlpha() >= 1.0; })) << "faded in";
        loop(100, nullptr);  // the last step presented

        PresentedFrame frame;
        ASSERT_TRUE(GetPresentedFrame(wnd, &frame));
        EXPECT_EQ(frame.width, 480);
        EXPECT_TRUE(SavePresentedFrame(wnd, "MessageBoxX11.png")) << "the screenshot artefact";
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "MessageBoxX11.png"));

        const std::string sx = std::to_string(left + int(ok->GetX()));
        const std::string sy = std::to_string(top + int(ok->GetY()));
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", sx, sy}), 0);
        loop(250, nullptr);
        ASSERT_EQ(lmtest::RunTool({xdotool, "click", "1"}), 0);
        EXPECT_TRUE(loop(3000, [&log] { return !log.empty(); })) << "the OK record arrived";
        auto* objects = static_cast<CLmObjectModule*>(wnd.GetCore().GetModule(kLmObjectModuleId));
        EXPECT_TRUE(loop(3000, [&] { return objects->FindById(boxId) == nullptr; })) << "gone after the fade";
        ASSERT_EQ(lmtest::RunTool({xdotool, "click", "1"}), 0);  // where the box was: nothing
        loop(300, nullptr);
        EXPECT_EQ(log, (std::vector<int32_t>{kOk}));
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
