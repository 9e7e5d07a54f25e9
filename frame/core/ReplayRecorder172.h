#pragma once
// CReplayRecorder172: the match-mode recorder. Its 172-byte header carries the match title and
// number; the table and player blocks come from the match chair head and chair records, and a
// saved replay is uploaded when the head's upload flag says so.

#include <string>

#include "frame/core/ReplayPanel.h"

class CReplayRecorder172 : public CReplayPanel {
public:
    CReplayRecorder172();

    int OnEvent(LmEvent* event) override;

    void BeginRecording() override;
    void WriteTableBlock() override;
    void WritePlayerBlock(int chair) override;
    // The panel's save, then the upload (pxjt.ini [REPLAY] FtpServer; none: no upload).
    std::string SaveReplay(int write) override;
    void RestoreTableState() override;
};
