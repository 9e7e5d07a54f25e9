#pragma once
// CMainGameBase: the table area ("MainGame") as the frame core sees it. The frame panels'
// table area and the card-table views override these; here they are empty.

#include "engine/objects/LmArea.h"

class CMainGameBase : public CLmArea {
public:
    CMainGameBase() = default;
    ~CMainGameBase() override = default;

    virtual void ArrangeTable() {}
    virtual void CreateReplayRecorder() {}
    virtual void RearrangeTable() {}
    virtual void EndSession() {}
    virtual void RestoreFromSnapshot() {}
    virtual void StartIdleKickTimer() {}
    virtual void StopIdleKickTimer() {}
    // The replay recorder's object, null when none was made.
    virtual CLmObject* GetReplayRecorder() { return nullptr; }
};
