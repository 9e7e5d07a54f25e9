#pragma once
// CLmCheckBox: a two-state picture control. Frame 0 of its picture shows off, frame 1 on; a
// press of the left button on it flips the state and posts the on or off record to the owner.
// The records are posted, so the owner hears of the change on the next tick.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmWidget.h"

class CLmAnimation;

class CLmCheckBox : public CLmWidget {
public:
    CLmCheckBox() = default;
    ~CLmCheckBox() override = default;

    int GetType() override { return 6; }
    int OnEvent(LmEvent* event) override;

    // Builds the box over frames with the given state shown; answers the state.
    virtual int Create(const LmFrameInfo* frames, int state);
    virtual int GetState() { return state_; }
    // Shows and stores state and posts its record, even when the state does not change.
    virtual void SetState(int state);
    virtual void SetOnEvent(const LmEvent* record);
    virtual void SetOffEvent(const LmEvent* record);
    // Flips an off or on box and posts the new state's record; any other stored state stays.
    virtual void Toggle();

private:
    CLmAnimation* Picture();

    int state_ = 0;
    LmEvent onRecord_{};
    LmEvent offRecord_{};
};
