#include "frame/core/GameFrameApp.h"
#include "frame/core/ReplayPanel.h"
#include "frame/panels/MainGame.h"

// Only a table that records or plays replays asks for one; the panel shows in replay mode alone.
void CMainGame::CreateReplayRecorder()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app || replayRecorder_)
        return;
    CReplayPanel* recorder = NewReplayRecorder(app);
    if (!recorder)
        return;
    AddObject(recorder);
    if (!recorder->IsRegistered()) {
        delete recorder;  // nothing owns it outside the engine
        return;
    }
    replayRecorder_ = recorder;
    recorder->SetTopLayer();
    recorder->SetDepth(10000);
    recorder->SetMaxPause(5000);
    if (app->IsReplayMode())
        recorder->Show();
    else
        recorder->Hide();
    recorder->Update();
}
