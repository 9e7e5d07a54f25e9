#pragma once
// CLmMessageBox: the engine's popup: a canvas its creator fills with text, an OK button and a
// Cancel button (each only when the creator hands a record for it), an optional countdown that
// cancels the box when it runs out, dragging by the body, and a fade-out on closing.
//
// The box closes once: after OK, Cancel or the countdown's end, further presses and ticks are
// ignored while it fades; the records are posted, so the owner handles them after the box has
// begun to close. The box is deleted by the fade's action group, never synchronously.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"

class CLmCanvas;
class CLmTextButton;

class CLmMessageBox : public CLmWidget {
public:
    static constexpr int kMaxSeconds = 99;

    CLmMessageBox() = default;
    ~CLmMessageBox() override = default;

    int OnEvent(LmEvent* event) override;

    // seconds > 0 adds the countdown (at most 99). Answers the canvas.
    virtual CLmCanvas* Create(int width, int height, const LmEvent* ok, const LmEvent* cancel, int seconds);
    virtual CLmCanvas* GetCanvas();
    virtual CLmTextButton* GetOkButton();
    virtual CLmTextButton* GetCancelButton();
    virtual CLmObject* GetExtraObject() { return nullptr; }
    virtual CLmCanvas* GetCountdownLabel();
    virtual void DrawCountdown();
    virtual void Close();

    int GetRemaining() const { return remaining_; }
    bool IsClosing() const { return closing_; }

private:
    CLmTextButton* MakeButton(const char* text, int32_t eventId, uint32_t colour);
    void ScheduleTick();

    // Its pieces by id: they hang on the canvas, so the box hears nothing of their deletion.
    int32_t okId_ = 0;
    int32_t cancelId_ = 0;
    int32_t labelId_ = 0;
    int remaining_ = 0;
    LmEvent ok_{};
    LmEvent cancel_{};
    bool closing_ = false;
};
