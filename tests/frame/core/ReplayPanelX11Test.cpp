// The replay panel in a real engine window on a private X server, a replaygen fixture loaded and
// half played: the board with its five buttons, the seek bar and the time text, saved as the
// screenshot artefact ReplayPanelX11.png.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmArea.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmProgressBar.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/ReplayRecorder108.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/frame/core/ReplayTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/PaintTestSupport.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

void AddPicture(CLmResourceModule* resources, const std::string& name, int w, int h,
                const std::vector<uint32_t>& frameColours)
{
    std::vector<uint32_t> px;
    for (uint32_t c : frameColours)
        px.insert(px.end(), size_t(w) * size_t(h), c);
    const painttest::Bytes file = painttest::Pps32(w, h, px, LM_IMG_ALPHA);
    LmResKey key{};
    resources->AddMemoryFile(&key, name + ".pps", uint32_t(file.size()), file.data());
}

// The root: the skin's replay pictures (plain colours), then the panel near the bottom.
class ReplayScene : public CLmArea {
public:
    void OnCreate() override
    {
        SetPaintOption(0x00402010);
        auto* resources = GetResourceModule();
        AddPicture(resources, "Rep_bitBoard", 420, 40, {0xFF2A3A4A});
        AddPicture(resources, "Rep_Rrogressbar", 150, 10, {0xFF101010, 0xFF30C030});
        const uint32_t looks[4] = {0xFFE0E0E0, 0xFFFFFFA0, 0xFFA0A0A0, 0xFF606060};
        for (const char* name : {"Rep_btnPlay", "Rep_btnStop", "Rep_btnPreStep", "Rep_btnNextStep",
                                 "Rep_btnOpenFile", "Rep_btnReset"})
            AddPicture(resources, name, 24, 24, {looks[0], looks[1], looks[2], looks[3]});
        panel = new CReplayRecorder108;
        AddObject(panel);
        panel->SetPos(240, 320);
        panel->SetTopLayer();
        panel->SetDepth(10000);
        panel->SetMaxPause(5000);
        panel->Show();
        panel->Update();
    }
    CReplayRecorder108* panel = nullptr;
};

TEST(ReplayPanelX11, AHalfPlayedReplayShowsTheBoardButtonsBarAndTime)
{
    const std::string python = lmtest::FindTool("python3");
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed";
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string fixtures = lmtest::TestDataFolder() + "fixtures/";
    ASSERT_EQ(lmtest::RunTool({python, LM_REPLAYGEN, "--out", fixtures}), 0);
    replaytest::ReplayApp app;
    app.SetOfflineMode(1);
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;  // the audio stack under a real display keeps its allocations
    {
        CLumetraWnd wnd;
        ASSERT_TRUE(wnd.Create("录像", WS_POPUP | WS_VISIBLE, 0, RECT{40, 30, 40 + 480, 30 + 360}, 0));
        auto* scene = new ReplayScene;
        ASSERT_NE(wnd.InitEngine(scene, nullptr), 0u);
        auto loop = [](DWORD ms) {
            const DWORD start = GetTickCount();
            while (GetTickCount() - start < ms)
                PumpDisplay(5);
        };
        loop(100);
        CReplayRecorder108* panel = scene->panel;
        ASSERT_TRUE(panel->LoadReplayFile(fixtures + "table.qzrep"));
        LmEvent step;
        MakeEvent(step, panel->GetId(), kReplayEvStepForward, 0, 0);
        panel->OnEvent(&step);
        panel->OnEvent(&step);
        EXPECT_EQ(panel->GetNextIndex(), 3);
        EXPECT_NEAR(panel->GetProgressBar()->GetValue(), 0.5, 1e-9) << "200 of 400 ms";
        for (int32_t b :
             {kReplayEvPlay, kReplayEvStop, kReplayEvStepBack, kReplayEvStepForward, kReplayEvOpenFile})
            EXPECT_NE(panel->GetButton(b), nullptr);
        loop(300);

        PresentedFrame frame;
        ASSERT_TRUE(GetPresentedFrame(wnd, &frame));
        EXPECT_EQ(frame.width, 480);
        // The board spans x 30..450 around the panel's centre (240, 320); its left end is bare.
        const uint32_t bare = frame.pixels[size_t(320) * 480 + 35];
        for (int shift : {0, 8, 16})  // the present may round a channel by one or two
            EXPECT_NEAR(int((bare >> shift) & 0xFF), int((0x2A3A4Au >> shift) & 0xFF), 2) << shift;
        int bright = 0;  // the time text, white below the bar's right end
        for (int y = 325; y < 340; ++y)
            for (int xx = 300; xx < 370; ++xx)
                bright += (frame.pixels[size_t(y) * 480 + size_t(xx)] & 0xC0C0C0) == 0xC0C0C0;
        EXPECT_GT(bright, 10);
        EXPECT_TRUE(SavePresentedFrame(wnd, "ReplayPanelX11.png")) << "the screenshot artefact";
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "ReplayPanelX11.png"));
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
