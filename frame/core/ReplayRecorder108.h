#pragma once
// CReplayRecorder108: the table-mode recorder. Its 108-byte header carries the game id; the
// table block comes from the room, table and game data, the player blocks from the seats (in
// the short player form), and the previous-step button keeps to the step-back lock.

#include "frame/core/ReplayPanel.h"

class CReplayRecorder108 : public CReplayPanel {
public:
    CReplayRecorder108();

    int OnEvent(LmEvent* event) override;

    void BeginRecording() override;
    void WriteTableBlock() override;
    void WritePlayerBlock(int chair) override;
    void RestoreTableState() override;
    void UpdateButtons() override;
};
