/*
 * Builds a scroll bar from a track canvas, a thumb canvas, optional arrow buttons and an optional
 * animation over the thumb, and turns pointer input into a scroll position. Create has to run
 * first, since the other parts are sized and attached relative to its track and thumb. Thumb and
 * track events come back through OnEvent, which computes a position, passes it to SetScrollInfo to
 * store it and lay out the parts, and then notifies the owner. Arrow events are addressed to the
 * owner directly. Except for the track, parts are held by id and looked up on each use.
 */
#include "engine/objects/LmScrollBar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/LmGeometry.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmObjectModule.h"

namespace {

constexpr uint32_t kThumbBack = 0x808080;
constexpr uint32_t kTrackBack = 0x808040;
constexpr uint32_t kPatternMask = 0x1980A2;  // follows the thumb; not owned

// Replaces NaN and infinity with 0, so that a bad input or a division cannot spread into the
// layout.
double Finite(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// The pattern is attached to the thumb without being owned by it, so it is deleted here. The
// lookup comes first because it may already be gone, as may the object module itself.
CLmScrollBar::~CLmScrollBar()
{
    if (CLmObjectModule* objects = CLmObject::GetObjectModule()) {
        if (patternId_ != 0 && objects->FindById(patternId_))
            objects->DeleteObject(patternId_);
    }
}

// ---- parts -------------------------------------------------------------------------------------
CLmCanvas* CLmScrollBar::GetThumb()
{
    return dynamic_cast<CLmCanvas*>(FindObjectById(thumbId_));
}
CLmCanvas* CLmScrollBar::GetTrack()
{
    CLmObject* content = GetContent();
    // GetContent can return the bar itself, which is not a track, so that case gives null.
    return content != this ? dynamic_cast<CLmCanvas*>(content) : nullptr;
}
CLmButton* CLmScrollBar::GetFirstArrow()
{
    return dynamic_cast<CLmButton*>(FindObjectById(firstArrowId_));
}
CLmButton* CLmScrollBar::GetSecondArrow()
{
    return dynamic_cast<CLmButton*>(FindObjectById(secondArrowId_));
}
CLmAnimation* CLmScrollBar::GetPattern()
{
    return dynamic_cast<CLmAnimation*>(FindObjectById(patternId_));
}

void CLmScrollBar::Create(int32_t owner, int width, int height, int orientation, int)
{
    owner_ = owner;
    orientation_ = orientation;
    CLmCanvas* thumb = CreateCanvas(width, height, kLmNoColourKey);
    CLmCanvas* track = CreateCanvas(width, height, kLmNoColourKey);
    if (!thumb || !track)
        return;
    thumb->SetBackColour(kThumbBack);
    const int32_t id = GetId();
    // The thumb's and track's pointer events are sent to this object under ids of their own, which
    // OnEvent tells apart.
    thumb->BindEvent(kLmEvMouseEnter, id, kLmEvThumbEnter, 0, 0);
    thumb->BindEvent(kLmEvMouseLeave, id, kLmEvThumbLeave, 0, 0);
    thumb->BindEvent(kLmEvLeftDown, id, kLmEvThumbPress, 0, 0);
    thumb->BindEvent(kLmEvClick, id, kLmEvThumbClick, 0, 0);
    thumb->BindEvent(kLmEvLeftDrag, id, kLmEvThumbDrag, 0, 0);
    track->SetBackColour(kTrackBack);
    track->BindEvent(kLmEvLeftDown, id, kLmEvTrackPress, 0, 0);
    SetContent(track, kLmControlContentMask);
    LmAttachControlPart(track, thumb, track, 0.1, kLmControlPartMask);
    thumbId_ = thumb->GetId();
    // Comes last because Redraw finds the canvases through the content and thumbId_, both set just
    // above.
    Redraw();
}

// The first call creates the animation centred on the thumb and half a depth step above it; later
// calls just exchange its frames. Without a thumb nothing happens.
void CLmScrollBar::SetPatternFrames(LmFrameInfo frames)
{
    if (CLmAnimation* pattern = GetPattern()) {
        pattern->SetFrames(&frames, 1);
        return;
    }
    CLmCanvas* thumb = GetThumb();
    if (!thumb)
        return;
    CLmAnimation* pattern = CreateAnimation(&frames);
    if (!pattern)
        return;
    pattern->SetPos(thumb->GetX(), thumb->GetY());
    pattern->SetDepth(thumb->GetDepth() + 0.5);
    if (thumb->IsShown())
        pattern->Show();
    pattern->Update();
    thumb->AttachChild(pattern, kPatternMask);
    patternId_ = pattern->GetId();
}

void CLmScrollBar::CreateArrow(int32_t* slot, const LmFrameInfo& frames, int32_t eventId)
{
    CLmCanvas* track = GetTrack();
    if (!track)
        return;
    auto* arrow = new CLmButton;
    AddObject(arrow);
    // An arrow that could not be registered has no other holder, so it is deleted here.
    if (!arrow->IsRegistered()) {
        delete arrow;
        return;
    }
    LmEvent record;
    MakeEvent(record, owner_, eventId, 0, 0);
    arrow->Create(&frames, &record, 0, LM_OBJ_PIXEL_HIT);
    // Like the pattern: an arrow added to a bar on screen shows with it.
    if (track->IsShown())
        arrow->Show();
    LmAttachControlPart(track, arrow, track, 0.1, kLmControlPartMask);
    *slot = arrow->GetId();
    // Positions the new arrow, which requires its id to be in the slot already. The step of -1.0
    // leaves step_ unchanged.
    SetScrollInfo(position_, page_, total_, -1.0);
}

// The first slot serves as up or left and the second as down or right; a call that does not fit
// the orientation is ignored.
void CLmScrollBar::CreateUpArrow(LmFrameInfo frames)
{
    if (Vertical())
        CreateArrow(&firstArrowId_, frames, kLmEvScrollUp);
}
void CLmScrollBar::CreateDownArrow(LmFrameInfo frames)
{
    if (Vertical())
        CreateArrow(&secondArrowId_, frames, kLmEvScrollDown);
}
void CLmScrollBar::CreateLeftArrow(LmFrameInfo frames)
{
    if (!Vertical())
        CreateArrow(&firstArrowId_, frames, kLmEvScrollLeft);
}
void CLmScrollBar::CreateRightArrow(LmFrameInfo frames)
{
    if (!Vertical())
        CreateArrow(&secondArrowId_, frames, kLmEvScrollRight);
}

void CLmScrollBar::SetTrackFrames(LmFrameInfo frames)
{
    trackSkin_ = frames;
    if (CLmCanvas* track = GetTrack())
        track->SetBackColour(kLmNoColourKey);
    Redraw();
}

// The thumb takes the width of the frame and keeps its height. The skin is stored before Redraw,
// which paints from it.
void CLmScrollBar::SetThumbFrames(LmFrameInfo frames)
{
    if (CLmCanvas* thumb = GetThumb()) {
        const double height = thumb->GetHeight();
        thumb->ResizeBuffer(frames.width, LmTruncToInt32(height));
        thumb->Resize(frames.width, height);
        thumb->SetBackColour(kLmNoColourKey);
    }
    thumbSkin_ = frames;
    Redraw();
}

// ---- geometry ------------------------------------------------------------------------------------
double CLmScrollBar::ArrowLength(CLmButton* arrow)
{
    if (!arrow)
        return 0;
    return Vertical() ? arrow->GetHeight() : arrow->GetWidth();
}

double CLmScrollBar::Start()
{
    return Vertical() ? GetTop() : GetLeft();
}
double CLmScrollBar::Length()
{
    return Vertical() ? GetHeight() : GetWidth();
}

double CLmScrollBar::ThumbStart()
{
    CLmCanvas* thumb = GetThumb();
    if (!thumb)
        return 0;
    return Vertical() ? thumb->GetTop() : thumb->GetLeft();
}

// The arrows lie outside the track, so their lengths are added: a track of 160 with two arrows of
// 20 gives 200.
double CLmScrollBar::GetTotalLength()
{
    return Length() + ArrowLength(GetFirstArrow()) + ArrowLength(GetSecondArrow());
}

double CLmScrollBar::GetThumbLength()
{
    CLmCanvas* thumb = GetThumb();
    if (!thumb)
        return 0;
    return Vertical() ? thumb->GetHeight() : thumb->GetWidth();
}

// Zero and negative values keep the current step, which is why internal callers pass -1.0.
void CLmScrollBar::SetStepValue(double step)
{
    if (step > 0)
        step_ = step;
}

// Stores the values, then lays out thumb and arrows. With a total of 0 it stops after storing, so
// the parts stay where they were. The owner is not notified from here.
void CLmScrollBar::SetScrollInfo(double position, double page, double total, double step)
{
    position_ = Finite(position);
    page_ = Finite(page);
    total_ = Finite(total);
    if (total_ == 0.0)
        return;
    SetStepValue(Finite(step));
    CLmCanvas* thumb = GetThumb();
    if (!thumb)
        return;
    const double length = std::max(Length(), 0.0);
    // The thumb's share of the track equals the page's share of the total: length 200, page 50 and
    // total 400 give 25, unless minThumb_ is larger.
    double L = std::max(length * page_ / total_, minThumb_);
    if (!std::isfinite(L) || L < 0)
        L = 0;
    L = std::min(L, length);  // never longer than the bar
    if (Vertical()) {
        const double w = thumb->GetWidth();
        thumb->ResizeBuffer(LmTruncToInt32(w), LmTruncToInt32(L));
        thumb->Resize(w, L);
    } else {
        const double h = thumb->GetHeight();
        thumb->ResizeBuffer(LmTruncToInt32(L), LmTruncToInt32(h));
        thumb->Resize(L, h);
    }
    // The thumb's buffer has just been resized, so its picture has to be painted again.
    Redraw();

    const double start = Start(), end = start + length;
    const double range = total_ - page_, travel = length - L;
    double centre = start + L / 2;
    // Maps the scrollable range onto the free travel. With length 200, thumb 25, page 50 and total
    // 400, travel is 175 and range 350, so position 70 moves the thumb by 35.
    if (range > 0 && travel > 0)
        centre += travel * position_ / range;
    // Keeps the thumb one pixel away from the start. The end is checked afterwards and wins, so a
    // thumb as long as the track ends up exactly over it. Just the drawn place is limited;
    // position_ keeps the value given.
    if (start + 1 > centre - L / 2)
        centre = start + L / 2 + 1;
    if (end < centre + L / 2)
        centre = end - L / 2;
    if (Vertical())
        thumb->SetPos(GetX(), centre);
    else
        thumb->SetPos(centre, GetY());
    thumb->Update();

    if (CLmButton* first = GetFirstArrow()) {
        // SetPos takes centres, so half the arrow's length puts its edge against the track.
        if (Vertical())
            first->SetPos(GetX(), start - first->GetHeight() / 2);
        else
            first->SetPos(start - first->GetWidth() / 2, GetY());
        first->Update();
    }
    if (CLmButton* second = GetSecondArrow()) {
        if (Vertical())
            second->SetPos(GetX(), end + second->GetHeight() / 2);
        else
            second->SetPos(end + second->GetWidth() / 2, GetY());
        second->Update();
    }
}

// The given size includes the arrows, so their lengths come off the track: height 200 with two
// arrows of 20 leaves 160. If nothing is left, the old size stays.
void CLmScrollBar::Resize(double w, double h)
{
    CLmCanvas* track = GetTrack();
    if (!track)
        return;
    int length = LmTruncToInt32(Vertical() ? h : w);
    for (CLmButton* arrow : {GetFirstArrow(), GetSecondArrow()})
        if (arrow)
            length = LmTruncToInt32(double(length) - ArrowLength(arrow));
    if (length <= 0)
        return;
    if (Vertical()) {
        track->ResizeBuffer(LmTruncToInt32(w), length);
        track->Resize(w, length);
    } else {
        track->ResizeBuffer(length, LmTruncToInt32(h));
        track->Resize(length, h);
    }
    track->Update();
    // Thumb and arrows depend on the track's length, so they are laid out again with the stored
    // values.
    SetScrollInfo(position_, page_, total_, -1.0);
}

// ---- drawing and notifying -----------------------------------------------------------------------
void CLmScrollBar::Redraw()
{
    auto paint = [this](CLmCanvas* canvas, const LmFrameInfo& skin) {
        if (!canvas)
            return;
        canvas->Clear();
        // A part without an image gets a plain border; otherwise the frame is stretched along the
        // bar's direction.
        if (skin.image) {
            if (Vertical())
                canvas->StretchFrameVertical(skin);
            else
                canvas->StretchFrameHorizontal(skin);
        } else {
            canvas->DrawBorder(0, 1);
        }
        canvas->Update();
    };
    paint(GetTrack(), trackSkin_);
    paint(GetThumb(), thumbSkin_);
}

// The look is the frame number in the thumb's skin: OnEvent uses 0 after the pointer leaves, 1
// while it is over the thumb and 2 while pressed.
void CLmScrollBar::SetThumbLook(int look)
{
    thumbSkin_.frame = look;
    Redraw();
}

void CLmScrollBar::NotifyOwner()
{
    // Position, page and total, in this order. The array lives on the stack, so a handler must
    // read it during the event and not keep the pointer.
    double values[3] = {position_, page_, total_};
    LmEvent e;
    MakeEvent(e, owner_, kLmEvScrollPosition, reinterpret_cast<intptr_t>(values), 0);
    SendEvent(&e);
}

// Reverses the mapping in SetScrollInfo. With range 350 and travel 175, a thumb 35 past the start
// moved by 10 gives 45 * 350 / 175 = 90. The result is held between 0 and the range; with no range
// or travel it is 0.
double CLmScrollBar::DragPosition(const LmInputState& input)
{
    const double range = total_ - page_;
    const double travel = Length() - GetThumbLength();
    if (!(range > 0) || !(travel > 0))
        return 0;
    // The movement is added to the thumb's present place, which each drag updates, so it has to be
    // the distance since the previous drag event.
    const double moved = Vertical() ? input.dy : input.dx;
    const double p = (ThumbStart() + moved - Start()) * range / travel;
    return std::min(std::max(Finite(p), 0.0), range);
}

// Maps the pressed point over the whole track to the total and cuts to a whole number. With length
// 200, page 50 and total 400, a press at 60 gives 120, while one at 190 gives 380 and is limited
// to 350.
double CLmScrollBar::PressPosition(const LmInputState& input)
{
    const double length = Length();
    const double range = std::max(total_ - page_, 0.0);
    if (!(length > 0) || range == 0)
        return 0;
    const double at = Vertical() ? input.y : input.x;
    const double b = Finite((at - Start()) * total_ / length);
    if (b < 0)
        return 0;
    if (b > range)
        return std::trunc(range);
    return std::trunc(b);
}

int CLmScrollBar::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    const LmInputState* input = LmEventInput(event);
    switch (event->eventId) {
    case kLmEvThumbEnter:
    case kLmEvThumbClick:
        SetThumbLook(1);
        return 1;
    case kLmEvThumbLeave:
        SetThumbLook(0);
        return 1;
    case kLmEvThumbPress:
        SetThumbLook(2);
        return 1;
    case kLmEvThumbDrag: {
        if (!input)
            return 1;
        const double at = Vertical() ? input->y : input->x;
        const double start = Start();
        // A drag whose pointer has left the bar along its direction is ignored, so the thumb waits
        // until the pointer is back.
        if (at < start || at > start + Length())
            return 1;
        // The new position is stored first, because NotifyOwner sends the stored values.
        SetScrollInfo(DragPosition(*input), page_, total_, -1.0);
        NotifyOwner();
        return 1;
    }
    case kLmEvTrackPress:
        if (!input)
            return 1;
        SetScrollInfo(PressPosition(*input), page_, total_, -1.0);
        NotifyOwner();
        return 1;
    default:
        return CLmWidget::OnEvent(event);
    }
}
