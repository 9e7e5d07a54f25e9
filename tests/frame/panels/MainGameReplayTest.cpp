// The table area's replay recorder: made only while recording or playing, of the match or the
// table kind, above everything and shown only while a replay plays.
#include <gtest/gtest.h>

#include "frame/core/ReplayRecorder108.h"
#include "frame/core/ReplayRecorder172.h"
#include "frame/panels/MainGame.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ControlTestSupport.h"

namespace {

class RecorderApp : public frametest::TestApp {
public:
    int IsRecordingOn() override { return recording; }
    int recording = 0;
};

class MainGameReplay : public lmtest::ControlFixture {
protected:
    void SetUp() override
    {
        app.scene = &scene;
        app.SetOfflineMode(1);
        mainGame = Add(new CMainGame);
    }
    frametest::RecordingScene scene;
    RecorderApp app;
    CMainGame* mainGame = nullptr;
};

TEST_F(MainGameReplay, KindAndVisibilityFollowTheApplication)
{
    struct Case {
        int recording, replay, match;
        const char* kind;  // "" none, "108", "172"
        int shown;
    };
    const Case cases[] = {
        {0, 0, 0, "", 0},    {0, 0, 1, "", 0},    {1, 0, 0, "108", 0},
        {1, 0, 1, "172", 0}, {0, 1, 0, "108", 1}, {0, 1, 1, "172", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recording << c.replay << c.match);
        CMainGame* area = Add(new CMainGame);
        app.recording = c.recording;
        app.match = c.match;
        app.SetReplayMode(c.replay);
        area->CreateReplayRecorder();
        auto* recorder = static_cast<CReplayPanel*>(area->GetReplayRecorder());
        if (!*c.kind) {
            EXPECT_EQ(recorder, nullptr);
            continue;
        }
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(dynamic_cast<CReplayRecorder172*>(recorder) != nullptr, c.kind[2] == '2');
        EXPECT_EQ(dynamic_cast<CReplayRecorder108*>(recorder) != nullptr, c.kind[2] == '8');
        // The widget's own depth (its board's follows it by the same step).
        EXPECT_DOUBLE_EQ(recorder->CLmObject::GetDepth(), 10000);
        EXPECT_EQ(recorder->GetMaxPause(), 5000u);
        EXPECT_EQ(recorder->IsShown(), c.shown);
        // Asked again, the same recorder stays.
        area->CreateReplayRecorder();
        EXPECT_EQ(area->GetReplayRecorder(), recorder);
    }
    app.SetReplayMode(0);
}

TEST_F(MainGameReplay, AnAreaOutsideTheEngineKeepsNoRecorder)
{
    // Nothing would own a recorder that could not be registered under the area.
    CMainGame area;
    app.recording = 1;
    area.CreateReplayRecorder();
    EXPECT_EQ(area.GetReplayRecorder(), nullptr);
    app.recording = 0;
}

}  // namespace
