// The check box, tooltip, progress bar and dialog panel in a real engine window on a private X
// server: the pointer moved onto the tooltip's target fades the tip in, a press on the check box
// sends its on record, a drag of the marker sends the chosen value; the frame is saved as
// ControlsX11.png in the test's working folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/LmArea.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmDialogPanel.h"
#include "engine/objects/LmProgressBar.h"
#include "engine/objects/LmToolTip.h"
#include "engine/objects/LumetraWnd.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

using Painter = std::function<uint32_t(int x, int y, int frame)>;  // 0xAARRGGBB

// Makes a picture whose frames lie one below the other in a single image of width w. The painter
// gets coordinates inside the frame, so it does not need to know about the stacking.
std::unique_ptr<lmtest::TestPicture> Paint(uint16_t w, uint16_t h, int frames, uint32_t serial,
                                           const Painter& p)
{
    auto picture =
        std::make_unique<lmtest::TestPicture>(w, h, std::vector<uint32_t>(size_t(frames), 100), serial);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = p(x, y, f);
                // Four bytes a pixel, with frame f starting at row f * h. In a 24 by 24 picture,
                // frame 1 starts at byte 24 * 24 * 4 = 2304.
                uint8_t* px = picture->image.pixels + (size_t(f * h + y) * w + size_t(x)) * 4;
                // The lowest byte of the colour goes first, so 0xAARRGGBB is stored as blue,
                // green, red, alpha.
                px[0] = uint8_t(c), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c >> 16),
                px[3] = uint8_t(c >> 24);
            }
    return picture;
}

// Filled by Owner and read by the test. It belongs to the test, so its contents can be checked
// without reaching into the scene.
struct Log {
    std::vector<int32_t> events;
    std::vector<double> chosen;
};

// Receives the events of the controls. The check box records and the bar's marker name its id as
// their target.
class Owner : public CLmObject {
public:
    explicit Owner(Log* log) : log_(log) {}
    int OnEvent(LmEvent* e) override
    {
        log_->events.push_back(e->eventId);
        // For this event p1 is the address of a double, not the value. The value is copied out at
        // once and the pointer is not kept.
        if (e->eventId == kLmEvValueChosen)
            log_->chosen.push_back(*reinterpret_cast<const double*>(e->p1));
        return 1;
    }

private:
    Log* log_;
};

// The pixels behind the frame infos given to the controls. The test declares this before the
// window, so the pictures are destroyed after it.
struct Pictures {
    // Opaque border around a transparent middle, x 10 to 49 and y 26 to 49, so the panel's own
    // surface can show through there.
    std::unique_ptr<lmtest::TestPicture> skin = Paint(60, 60, 1, 41, [](int x, int y, int) -> uint32_t {
        const bool border = x < 10 || y < 26 || x >= 50 || y >= 50;  // a caption band on top
        return border ? 0xFF3060A0 : 0;
    });
    // Frame 0 is grey and frame 1 green inside the same white edge, so the two states can be told
    // apart in the saved picture.
    std::unique_ptr<lmtest::TestPicture> check = Paint(24, 24, 2, 42, [](int x, int y, int f) -> uint32_t {
        const bool edge = x < 2 || y < 2 || x >= 22 || y >= 22;
        return edge ? 0xFFFFFFFF : (f ? 0xFF20C040 : 0xFF404040);
    });
    std::unique_ptr<lmtest::TestPicture> back =
        Paint(220, 24, 1, 43, [](int, int, int) { return 0xFF202020u; });
    std::unique_ptr<lmtest::TestPicture> fill =
        Paint(200, 24, 1, 44, [](int, int, int) { return 0xFF2080F0u; });
    std::unique_ptr<lmtest::TestPicture> marker =
        Paint(12, 28, 2, 45, [](int, int, int f) { return f ? 0xFFFFE040u : 0xFFFFC000u; });
};

class ControlsScene : public CLmArea {
public:
    // Positions are centres: the bar at x = 300 with a fill 200 wide runs from 200 to 400. The
    // test aims the pointer with the same constants, so moving a control here moves the pointer
    // too.
    static constexpr int kTargetX = 80, kTargetY = 320;
    static constexpr int kCheckX = 80, kCheckY = 240;
    static constexpr int kBarX = 300, kBarY = 320;  // the fill runs from 200 to 400

    ControlsScene(Log* log, const Pictures* pictures) : log_(log), pictures_(pictures) {}

    void OnCreate() override
    {
        SetPaintOption(0x00402010);
        // Added first, because the check box and the marker below need its id.
        auto* owner = new Owner(log_);
        AddObject(owner);

        panel = new CLmDialogPanel;
        AddObject(panel);
        const LmFrameInfo skin = pictures_->skin->Info();
        panel->CreatePlain(&skin, 0xE0E0E0, 300, 120);
        panel->SetCaption("对话框");
        panel->SetPos(250, 110);
        CLmCanvas* client = panel->GetClientCanvas();
        client->SetFont(14, 400, "宋体");
        client->SetTextColor(0x000000, 1.0);
        client->DrawText(10, 10, "客户区的文字");
        panel->Show();
        panel->Update();

        check = new CLmCheckBox;
        AddObject(check);
        const LmFrameInfo frames = pictures_->check->Info();
        check->Create(&frames, 0);
        LmEvent on, off;
        // 701 is the id the test waits for after the press; 702 would mark the change back to off.
        check->SetOnEvent(&MakeEvent(on, owner->GetId(), 701, 0, 0));
        check->SetOffEvent(&MakeEvent(off, owner->GetId(), 702, 0, 0));
        check->SetPos(kCheckX, kCheckY);
        check->Show();
        check->Update();

        bar = new CLmProgressBar;
        AddObject(bar);
        // A value of 0.25 puts the marker at 200 + 0.25 * 200 = 250, where the drag in the test
        // begins.
        bar->Create(pictures_->back->Info(), pictures_->fill->Info(), 0.25);
        bar->SetPos(kBarX, kBarY);
        // The second argument is the id that receives the chosen value when the marker is dragged.
        bar->SetMarker(pictures_->marker->Info(), owner->GetId());
        bar->SetDraggable(1);
        bar->Show();
        bar->Update();
        bar->SetText("进度", 0xFFFFFF, 0);

        // The target has to exist before the tip, which is attached to it below.
        target = CreateCanvas(60, 30, 0x2020C0);
        target->SetPos(kTargetX, kTargetY);
        target->Show();
        target->Update();
        tip = new CLmToolTip;
        AddObject(tip);
        tip->Attach(target, "提示的文字", 120);
    }

    CLmDialogPanel* panel = nullptr;
    CLmCheckBox* check = nullptr;
    CLmProgressBar* bar = nullptr;
    CLmCanvas* target = nullptr;
    CLmToolTip* tip = nullptr;

private:
    Log* log_;
    const Pictures* pictures_;
};

TEST(ControlsX11, PointerOnTheRealWindowDrivesTheControls)
{
    // Declared first so that it is destroyed last: the private server must outlive the window and
    // the display connection.
    lmtest::XvfbServer x;
    // Without the server or xdotool the test is skipped, not failed, since both are separately
    // installed tools.
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;  // the audio stack keeps allocations once DISPLAY is set
    {
        // The inner block makes the window, log and pictures end before ShutdownDisplay is called.
        Pictures pictures;
        Log log;
        CLumetraWnd wnd;
        const int left = 40, top = 30;
        ASSERT_TRUE(wnd.Create("控件", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + 500, top + 400}, 0));
        // The window gets the scene through InitEngine. The test keeps the pointer to look at the
        // controls and uses it only until DestroyWindow.
        auto* scene = new ControlsScene(&log, &pictures);
        ASSERT_NE(wnd.InitEngine(scene, nullptr), 0u);
        // Pumps the display until done() is true or ms milliseconds have passed. With no condition
        // it simply lets the engine run for that time and returns false, so those calls ignore the
        // result. The unsigned subtraction stays right when the tick counter wraps.
        auto loop = [](DWORD ms, const std::function<bool()>& done) {
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < ms) {
                PumpDisplay(5);
                if (done && done())
                    return true;
            }
            return false;
        };
        // Turns engine coordinates into screen coordinates for xdotool by adding the window's
        // corner: (80, 320) becomes (120, 350). This relies on a popup window having no border or
        // caption.
        auto at = [&](int ex, int ey) {
            return std::vector<std::string>{std::to_string(left + ex), std::to_string(top + ey)};
        };
        // Gives the window time to appear and draw before pointer input arrives.
        loop(400, nullptr);

        // The tooltip: onto its target, the tip fades in.
        auto p = at(ControlsScene::kTargetX, ControlsScene::kTargetY);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", p[0], p[1]}), 0);
        // Being shown is not enough, because the tip starts to fade in from there; the wait ends
        // when its alpha has reached 1.
        EXPECT_TRUE(loop(3000, [&] { return scene->tip->IsShown() && scene->tip->GetAlpha() >= 1.0; }))
            << "the tip faded in";

        // The check box: a press sends the on record.
        p = at(ControlsScene::kCheckX, ControlsScene::kCheckY);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", p[0], p[1], "click", "1"}), 0);
        // Searches the whole log, because other events may come before or after the expected one.
        auto has = [&log](int32_t id) {
            for (int32_t e : log.events)
                if (e == id)
                    return true;
            return false;
        };
        EXPECT_TRUE(loop(3000, [&] { return has(701); })) << "the on record";
        EXPECT_EQ(scene->check->GetState(), 1);

        // The marker: from 0.25 (x 250) dragged to x 350.
        p = at(250, ControlsScene::kBarY);
        // The drag goes through a point halfway, with the display pumped after each step, so the
        // engine handles press, movement and release as separate events.
        const auto q = at(300, ControlsScene::kBarY), r = at(350, ControlsScene::kBarY);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", p[0], p[1], "mousedown", "1"}), 0);
        loop(150, nullptr);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", q[0], q[1]}), 0);
        loop(150, nullptr);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", r[0], r[1]}), 0);
        loop(150, nullptr);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mouseup", "1"}), 0);
        EXPECT_TRUE(loop(3000, [&] { return !log.chosen.empty(); })) << "19840374 with the chosen value";
        // The check above does not end the test, and back() on an empty vector is undefined.
        if (!log.chosen.empty()) {
            // (350 - 200) / 200 = 0.75. The tolerance of 0.05 allows 10 pixels on the 200-pixel
            // bar.
            EXPECT_NEAR(log.chosen.back(), 0.75, 0.05);
        }
        // Back onto the target, so the picture shows the tip.
        p = at(ControlsScene::kTargetX, ControlsScene::kTargetY);
        // The drag left the pointer on the bar, away from the tip's target.
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", p[0], p[1]}), 0);
        EXPECT_TRUE(loop(3000, [&] { return scene->tip->IsShown() && scene->tip->GetAlpha() >= 1.0; }));
        loop(200, nullptr);

        // Saved twice: a relative name goes to the working folder, the second copy to the test
        // data folder.
        EXPECT_TRUE(SavePresentedFrame(wnd, "ControlsX11.png")) << "the screenshot artefact";
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "ControlsX11.png"));
        // Called while the log and pictures still exist, since the scene and its objects hold
        // pointers to them.
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
