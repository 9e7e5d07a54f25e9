/*
 * Keeps one value between 0 and 1 and draws it as a share of the fill frame's width, with an
 * optional marker at the end of that share. The value comes from SetValue, from a timed run that
 * AnimateTo starts and tick events carry on, or from mouse events bound by SetDraggable; all of
 * them end in Redraw. Fill, marker and text are looked up by id at each use, and a missing one is
 * skipped. Create must come first, since Redraw needs its fill canvas, and SetMarker names the
 * owner that is told of mouse choices.
 */
#include "engine/objects/LmProgressBar.h"

#include <cmath>

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmTextStyle.h"

namespace {

constexpr uint32_t kMagentaKey = 0xFF00FF;
constexpr int32_t kDefaultFontProperty = 5;

// Id 0 means the part was not created; an id that now belongs to another type gives null as well.
template <class T>
T* Find(CLmEngineObject* self, int32_t id)
{
    return id ? dynamic_cast<T*>(self->FindObjectById(id)) : nullptr;
}

}  // namespace

CLmAnimation* CLmProgressBar::Background()
{
    CLmObject* content = GetContent();
    return content == this ? nullptr : dynamic_cast<CLmAnimation*>(content);
}
CLmCanvas* CLmProgressBar::GetFillCanvas()
{
    return Find<CLmCanvas>(this, fillCanvasId_);
}
CLmAnimation* CLmProgressBar::GetMarker()
{
    return Find<CLmAnimation>(this, markerId_);
}

void CLmProgressBar::Create(LmFrameInfo background, LmFrameInfo fill, double value)
{
    CLmAnimation* back = CreateAnimation(&background);
    if (!back)
        return;
    SetContent(back, kLmControlContentMask);
    fillFrames_ = fill;
    // The fill lies just above the background and is attached to it. If the canvas cannot be made,
    // the value is still kept but not drawn.
    if (CLmCanvas* canvas = CreateCanvas(fill.width, fill.height, kMagentaKey)) {
        canvas->SetPos(back->GetX(), back->GetY());
        canvas->SetDepth(back->GetDepthAbove());
        back->AttachChild(canvas, kLmControlContentMask);
        fillCanvasId_ = canvas->GetId();
    }
    SetValue(value);
}

void CLmProgressBar::LoopMarker()
{
    CLmAnimation* marker = GetMarker();
    if (!marker)
        return;
    // One endless loop at a time: Show after Show must not stack them.
    StopActionsOfObject(marker->GetId());
    PlayFrames(marker, 0, -1, 0, 0, nullptr);
}

// Reuses an existing marker with the new frames. owner receives the drag and choice events.
void CLmProgressBar::SetMarker(LmFrameInfo frames, int32_t owner)
{
    CLmAnimation* marker = GetMarker();
    if (marker) {
        marker->SetFrames(&frames, 1);
    } else {
        marker = CreateAnimation(&frames);
        if (!marker)
            return;
        markerId_ = marker->GetId();
    }
    if (CLmCanvas* fill = GetFillCanvas())
        marker->SetDepth(fill->GetDepth() + 0.01);
    if (IsShown()) {
        marker->Show();
        LoopMarker();
    }
    marker->Update();
    if (CLmAnimation* back = Background())
        back->AttachChild(marker, kLmControlContentMask);
    owner_ = owner;
    // Places the marker at the end of the current fill.
    Redraw();
}

void CLmProgressBar::SetValue(double value)
{
    // The user's drag takes precedence over values set from code, and NaN or infinity is refused.
    if (dragging_ || !std::isfinite(value))
        return;
    value_ = value > 1.0 ? 1.0 : value;
    Redraw();
    // Forgets the record stored by AnimateTo, so a run still ticking no longer fires it.
    done_ = LmEvent{};
}

void CLmProgressBar::Redraw()
{
    // Clamped before the canvas is looked up, so the value is in range even when nothing can be
    // drawn.
    if (value_ < 0.0)
        value_ = 0.0;
    else if (value_ > 1.0)
        value_ = 1.0;
    CLmCanvas* fill = GetFillCanvas();
    if (!fill)
        return;
    fill->Clear();
    // Rounds down: a fill 150 wide at 0.25 gives 37. At 0 the canvas just stays cleared.
    const int w = int(fillFrames_.width * value_);
    if (w > 0)
        fill->DrawFrame(&fillFrames_, 0, 0, w, 0, 0.0, 1.0);
    fill->Update();
    if (CLmAnimation* marker = GetMarker()) {
        marker->SetPos(fill->GetLeft() + w, fill->GetY());
        marker->Update();
    }
}

void CLmProgressBar::ScheduleTick()
{
    LmEvent tick;
    // The tick carries the current serial, by which OnEvent recognises one from an earlier run.
    WaitEvent(interval_, &MakeEvent(tick, GetId(), kLmEvBarTick, intptr_t(serial_), 0));
}

void CLmProgressBar::AnimateTo(double target, double step, uint32_t interval, const LmEvent* done)
{
    if (!std::isfinite(target) || !std::isfinite(step))
        return;
    // A target outside 0..1 could never be reached: the drawing holds the value inside.
    target_ = target < 0.0 ? 0.0 : (target > 1.0 ? 1.0 : target);
    LmCopyControlRecord(&done_, done);
    // The sign of step is ignored, as the direction follows from the target. A step of 0 would
    // never arrive, so it becomes 0.01.
    step_ = std::fabs(step);
    if (step_ == 0.0)
        step_ = 0.01;
    interval_ = interval;
    // Makes a pending tick of the former run stale: with serial_ 7 it carries 7, while the new run
    // expects 107.
    serial_ += 100;
    ScheduleTick();
}

// Clamps x to the fill and returns its share. With left 100 and width 200, x 150 gives offset 50
// and 0.25. Without a canvas or with no width the result is 0.
double CLmProgressBar::ValueAt(double x, double* offset, double* width)
{
    CLmCanvas* fill = GetFillCanvas();
    *offset = 0.0;
    *width = 0.0;
    if (!fill)
        return 0.0;
    const double left = fill->GetLeft();
    const double right = fill->GetRight();
    if (x < left)
        x = left;
    if (x > right)
        x = right;
    *offset = x - left;
    *width = fill->GetWidth();
    return *width > 0.0 ? *offset / *width : 0.0;
}

// Sets and draws the value under x, then tells the owner: a drag sends offset and width, a press
// sends the value. The event points at locals, so the receiver must read them before SendEvent
// returns.
void CLmProgressBar::ChooseValue(double x, bool dragging)
{
    double offset, width;
    value_ = ValueAt(x, &offset, &width);
    Redraw();
    if (dragging) {
        double position[3] = {offset, 0.0, width};
        LmEvent e;
        SendEvent(&MakeEvent(e, owner_, kLmEvScrollPosition, reinterpret_cast<intptr_t>(position), 0));
    } else {
        double chosen = value_;
        LmEvent e;
        SendEvent(&MakeEvent(e, owner_, kLmEvValueChosen, reinterpret_cast<intptr_t>(&chosen), 0));
    }
}

int CLmProgressBar::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    switch (event->eventId) {
    case kLmEvBarTick: {
        if (uint64_t(event->p1) != serial_)
            return 1;  // a newer AnimateTo took over
        // Less than one step away, the value snaps to the target instead of passing it. From 0.2
        // to 0.5 by 0.25 it goes to 0.45, then to 0.5.
        if (std::fabs(value_ - target_) < step_) {
            value_ = target_;
            Redraw();
            // Copied and cleared before firing, so a handler that calls AnimateTo again does not
            // have its new record wiped.
            const LmEvent done = done_;
            done_ = LmEvent{};
            LmFireControlRecord(this, done);
            return 1;
        }
        value_ += value_ < target_ ? step_ : -step_;
        Redraw();
        ++serial_;
        ScheduleTick();
        return 1;
    }
    case kLmEvBarMarkerDrag: {
        const LmInputState* input = LmEventInput(event);
        CLmAnimation* marker = GetMarker();
        if (!input || !marker)
            return 1;
        // Blocks SetValue until ReleaseMarker.
        dragging_ = 1;
        ChooseValue(marker->GetX() + input->dx, true);
        return 1;
    }
    case kLmEvBarMarkerUp:
        // Remembers that this button-up already ended a drag, so the release event bound to the
        // click does not report the same choice twice.
        upEndedDrag_ = dragging_ != 0;
        if (dragging_)
            ReleaseMarker();
        return 1;
    case kLmEvBarMarkerRelease:
        if (upEndedDrag_) {
            upEndedDrag_ = false;
            return 1;
        }
        ReleaseMarker();
        return 1;
    case kLmEvBarPress: {
        if (const LmInputState* input = LmEventInput(event))
            ChooseValue(input->x, false);
        return 1;
    }
    default:
        CLmWidget::OnEvent(event);
        return 1;
    }
}

void CLmProgressBar::ReleaseMarker()
{
    // Cleared before the event goes out, so the owner may call SetValue from its handler.
    dragging_ = 0;
    double chosen = value_;
    LmEvent e;
    SendEvent(&MakeEvent(e, owner_, kLmEvValueChosen, reinterpret_cast<intptr_t>(&chosen), 0));
}

void CLmProgressBar::SetDraggable(int draggable)
{
    CLmAnimation* marker = GetMarker();
    // Without a marker nothing is bound, so SetMarker has to come first.
    if (!marker)
        return;
    CLmCanvas* fill = GetFillCanvas();
    CLmAnimation* back = Background();
    if (draggable) {
        marker->BindEvent(kLmEvLeftDrag, GetId(), kLmEvBarMarkerDrag, 0, 0);
        marker->BindEvent(kLmEvClick, GetId(), kLmEvBarMarkerRelease, 0, 0);
        marker->BindEvent(kLmEvLeftUp, GetId(), kLmEvBarMarkerUp, 0, 0);
        if (fill)
            fill->BindEvent(kLmEvLeftDown, GetId(), kLmEvBarPress, 0, 0);
        if (back)
            back->BindEvent(kLmEvLeftDown, GetId(), kLmEvBarPress, 0, 0);
        return;
    }
    marker->UnbindEvent(kLmEvLeftDrag);
    marker->UnbindEvent(kLmEvClick);
    marker->UnbindEvent(kLmEvLeftUp);
    if (fill)
        fill->UnbindEvent(kLmEvLeftDown);
    if (back)
        back->UnbindEvent(kLmEvLeftDown);
}

void CLmProgressBar::CreateTextCanvas()
{
    CLmCanvas* fill = GetFillCanvas();
    if (!fill)
        return;
    CLmCanvas* text = CreateCanvas(fill->GetPixelWidth(), fill->GetPixelHeight(), kMagentaKey);
    if (!text)
        return;
    textCanvasId_ = text->GetId();
    // The buffer has the fill's pixel size, while the displayed size follows the fill's own.
    text->Resize(fill->GetWidth(), fill->GetHeight());
    text->SetDepth(fill->GetDepthAbove());
    text->SetPos(GetX(), GetY());
    int size = GetIntProperty(kDefaultFontProperty);
    // The text takes at most two thirds of the bar's height: a height of 15 allows 10.
    const int byHeight = int(fill->GetHeight() * 2.0 / 3.0);
    if (byHeight < size)
        size = byHeight;
    text->SetFont(size, 400, "宋体");
    // The canvas may be created long after the bar was shown, so it copies the fill's visibility.
    if (fill->IsShown())
        text->Show();
    fill->AttachChild(text, kLmControlContentMask);
}

// Creates the canvas on first use, or again if it has gone; null when that fails.
CLmCanvas* CLmProgressBar::GetTextCanvas()
{
    CLmCanvas* text = Find<CLmCanvas>(this, textCanvasId_);
    if (!text) {
        CreateTextCanvas();
        text = Find<CLmCanvas>(this, textCanvasId_);
    }
    return text;
}

void CLmProgressBar::SetText(const char* text, uint32_t colour, int size)
{
    CLmCanvas* canvas = GetTextCanvas();
    if (!canvas)
        return;
    LmTextStyle style{};
    canvas->GetTextStyle(&style);
    // A size other than 0 holds for this text only; the former size is put back after drawing.
    const int kept = style.size;
    if (size != 0)
        canvas->SetFont(size, 400, "宋体");
    canvas->SetTextColor(colour, 1.0);
    canvas->Clear();
    canvas->DrawTextCentred(int(canvas->GetPixelWidth() * 0.5), int(canvas->GetPixelHeight() * 0.5),
                            text ? text : "");
    canvas->SetFont(kept, 400, "宋体");
    canvas->Update();
}

void CLmProgressBar::Show()
{
    CLmWidget::Show();
    if (GetMarker())
        LoopMarker();
}

void CLmProgressBar::Hide()
{
    CLmWidget::Hide();
    // Ends the endless marker loop, which Show starts again.
    if (CLmAnimation* marker = GetMarker())
        StopActionsOfObject(marker->GetId());
}
