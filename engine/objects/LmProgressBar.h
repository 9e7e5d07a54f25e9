#pragma once
// CLmProgressBar: a value from 0.0 to 1.0 shown as a fill picture over a background picture,
// with an optional marker riding at the end of the fill, a centred text, an animated change
// towards a target, and, when draggable, a value the user drags or presses to. The replay
// player uses it as its seek bar.
//
// A drag ends when the button goes up, over the marker (its click) or off it: the marker moves
// by the pointer's steps and stays at the ends while the pointer goes on, so a release past an
// end is off the marker and would otherwise leave the bar dragging, deaf to SetValue.
//
// Its pieces are kept by id (the fill and the marker hang on the background, the text on the fill,
// so the bar itself never hears of their deletion) and looked up when used.
//
// The owner hears kLmEvScrollPosition while the marker is dragged (p1 -> three doubles: the
// marker's offset from the fill's left edge, 0, the fill's width) and kLmEvValueChosen when the
// user has chosen a value (p1 -> the value). Both are sent and point at the sender's locals.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmWidget.h"

class CLmAnimation;
class CLmCanvas;

class CLmProgressBar : public CLmWidget {
public:
    CLmProgressBar() = default;
    ~CLmProgressBar() override = default;

    void Show() override;
    void Hide() override;
    int OnEvent(LmEvent* event) override;

    virtual void Create(LmFrameInfo background, LmFrameInfo fill, double value);
    // Adds or replaces the marker; owner receives the drag and choice notifications.
    virtual void SetMarker(LmFrameInfo frames, int32_t owner);
    // At once; ignored while the marker is dragged and for a non-finite value. Drops the done
    // record of a running animated change (its ticks go on from the new value).
    virtual void SetValue(double value);
    // Moves the value to target (held to 0..1) by step every interval ms, then sends done.
    virtual void AnimateTo(double target, double step, uint32_t interval, const LmEvent* done);
    virtual void Redraw();
    virtual CLmCanvas* GetTextCanvas();
    // A centred text over the bar; size 0 keeps the current font size.
    virtual void SetText(const char* text, uint32_t colour, int size);
    virtual void SetDraggable(int draggable);
    virtual double GetValue() { return value_; }
    virtual void CreateTextCanvas();

    CLmCanvas* GetFillCanvas();
    CLmAnimation* GetMarker();
    int IsDragging() const { return dragging_; }

private:
    CLmAnimation* Background();
    // The value for pointer x, with x held to the fill; fills its offset and the fill's width.
    double ValueAt(double x, double* offset, double* width);
    void ChooseValue(double x, bool dragging);
    void LoopMarker();
    void ReleaseMarker();
    void ScheduleTick();

    LmFrameInfo fillFrames_{};
    int32_t textCanvasId_ = 0;
    int32_t fillCanvasId_ = 0;
    int32_t markerId_ = 0;
    LmEvent done_{};
    uint64_t serial_ = 0;
    int32_t owner_ = 0;
    int dragging_ = 0;
    bool upEndedDrag_ = false;  // the button-up ended a drag: the click after it is the same release
    double value_ = 0.0;
    double target_ = 0.0;
    double step_ = 0.01;
    uint32_t interval_ = 100;
};
