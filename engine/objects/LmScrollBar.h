#pragma once
// CLmScrollBar: a vertical or horizontal scroll bar: a track (the content), a thumb whose length
// shows the visible share, an optional pattern picture on the thumb and optional arrow buttons
// beyond both ends. It keeps a position, a page and a total in the owner's units, lays the thumb
// out from them, lets the user drag the thumb or press on the track, and tells the owner the new
// position with 19840362 (p1 -> three doubles {position, page, total}, valid while delivered).
// The arrows only notify the owner, which moves the position and calls SetScrollInfo.
//
// Degenerate contents are safe: with total <= page, a track of no length or a thumb as long as
// the track, the thumb sits at the start and drags and presses give position 0; values that are
// not finite count as 0.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmWidget.h"

class CLmAnimation;
class CLmButton;
class CLmCanvas;
struct LmInputState;

class CLmScrollBar : public CLmWidget {
public:
    static constexpr int kVertical = 1;
    static constexpr int kHorizontal = 0;
    static constexpr double kDefaultMinThumb = 15.0;

    CLmScrollBar() = default;
    // The pattern is not an owned part (it follows the thumb only): it goes here with the bar.
    ~CLmScrollBar() override;

    void Resize(double w, double h) override;
    int OnEvent(LmEvent* event) override;

    virtual void Create(int32_t owner, int width, int height, int orientation, int unused);
    virtual void SetPatternFrames(LmFrameInfo frames);
    virtual void CreateUpArrow(LmFrameInfo frames);
    virtual void CreateDownArrow(LmFrameInfo frames);
    virtual void CreateLeftArrow(LmFrameInfo frames);
    virtual void CreateRightArrow(LmFrameInfo frames);
    virtual void SetTrackFrames(LmFrameInfo frames);
    virtual void SetThumbFrames(LmFrameInfo frames);
    virtual double GetTotalLength();
    virtual double GetThumbLength();
    virtual void SetStepValue(double step);
    virtual void SetScrollInfo(double position, double page, double total, double step);
    // Virtual: a subclass may send its orientation along.
    virtual void NotifyOwner();
    virtual void Redraw();
    virtual void SetMinThumbLength(double length) { minThumb_ = length; }

    double GetPosition() const { return position_; }
    double GetPage() const { return page_; }
    double GetTotal() const { return total_; }
    double GetStep() const { return step_; }
    int GetOrientation() const { return orientation_; }
    int32_t GetOwnerId() const { return owner_; }
    CLmCanvas* GetThumb();
    CLmCanvas* GetTrack();
    CLmButton* GetFirstArrow();
    CLmButton* GetSecondArrow();
    CLmAnimation* GetPattern();

private:
    bool Vertical() const { return orientation_ != kHorizontal; }
    void CreateArrow(int32_t* slot, const LmFrameInfo& frames, int32_t eventId);
    // The bar's start, length and the thumb's start along the axis.
    double Start();
    double Length();
    double ThumbStart();
    double ArrowLength(CLmButton* arrow);
    void SetThumbLook(int look);
    // The position of a drag step or a press on the track, clamped; 0 when the bar cannot move.
    double DragPosition(const LmInputState& input);
    double PressPosition(const LmInputState& input);

    // Its pieces by id: they hang on the track, so the bar hears nothing of their deletion.
    int32_t thumbId_ = 0;
    int orientation_ = kVertical;
    int32_t owner_ = 0;
    double position_ = 0;
    double page_ = 0;
    double total_ = 0;
    double step_ = 0;
    double minThumb_ = kDefaultMinThumb;
    int32_t firstArrowId_ = 0;
    int32_t secondArrowId_ = 0;
    LmFrameInfo thumbSkin_{};
    LmFrameInfo trackSkin_{};
    int32_t patternId_ = 0;
};
