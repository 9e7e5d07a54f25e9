/*
 * Shows and hides a text box through two bound events: Attach draws the text and binds the
 * target's enter to kLmEvShow and its leave to kLmEvHide, which OnEvent turns into PlaceNear and
 * FadeIn, or into HideTip. Showing redraws no text; a new caption needs SetText. OnCreate must
 * have made the canvas first, since sizing and drawing do nothing without it.
 */
#include "engine/objects/LmToolTip.h"

#include <algorithm>
#include <cstring>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmTextStyle.h"

namespace {

constexpr int kMargin = 3;
constexpr double kShowStep = 0.2;

}  // namespace

CLmCanvas* CLmToolTip::GetCanvas()
{
    // GetContent answers the widget itself when there is no content, so that case is told apart
    // before the cast.
    CLmObject* content = GetContent();
    return content == this ? nullptr : dynamic_cast<CLmCanvas*>(content);
}

void CLmToolTip::OnCreate()
{
    CLmCanvas* canvas = CreateCanvas(10, 10, 0xFFFFFF);
    if (!canvas)
        return;
    canvas->SetTopLayer();
    canvas->SetFont(12, 400, "宋体");
    canvas->SetTextColor(0, 1.0);
    canvas->Update();
    SetContent(canvas, kLmControlContentMask);
}

int CLmToolTip::FitToText(const char* text, int maxWidth)
{
    CLmCanvas* canvas = GetCanvas();
    if (!canvas)
        return 0;
    if (!text)
        text = "";
    LmTextStyle style{};
    canvas->GetTextStyle(&style);
    // A byte counts as half the font size, which gives a double-byte character its full width: 10
    // bytes at size 12 make 60, and a maxWidth of 40 would wrap them.
    const int64_t estimate = int64_t(std::strlen(text)) * style.size / 2;
    int w = int(std::min<int64_t>(maxWidth, estimate));
    if (w < 0)
        w = 0;
    const int h = canvas->MeasureTextHeight(text, w) + 2 * kMargin;
    w += 2 * kMargin;
    canvas->ResizeBuffer(w, h);
    canvas->Resize(w, h);
    canvas->SetMargins(kMargin, kMargin);
    return kMargin;
}

void CLmToolTip::DrawFrame()
{
    if (CLmCanvas* canvas = GetCanvas()) {
        canvas->Clear();
        canvas->DrawBorder(kBorderColour, 1);
    }
}

void CLmToolTip::SetText(const char* text, int maxWidth)
{
    CLmCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    const int margin = FitToText(text, maxWidth);
    // The frame clears the canvas, so it comes after the sizing and before the text.
    DrawFrame();
    canvas->DrawText(margin, margin, text ? text : "");
    canvas->Update();
}

void CLmToolTip::Attach(CLmObject* target, const char* text, int maxWidth)
{
    if (!target)
        return;
    SetText(text, maxWidth);
    LmEvent enter, leave;
    target->BindEventRecord(kLmEvMouseEnter, &MakeEvent(enter, GetId(), kLmEvShow, target->GetId(), 0));
    target->BindEventRecord(kLmEvMouseLeave, &MakeEvent(leave, GetId(), kLmEvHide, 0, 0));
}

void CLmToolTip::PlaceNear(CLmObject* target)
{
    if (!target)
        return;
    const double hw = GetWidth() * 0.5;
    const double hh = GetHeight() * 0.5;
    // x and y are the tip's centre: a 60 by 20 tip for a target at x 100 with top 50 goes to (130,
    // 40), covering 100 to 160 across and 30 to 50 down.
    double x = int(target->GetX() + hw);
    double y = int(target->GetTop() - hh);
    const double viewWidth = GetViewWidth();
    if (viewWidth < x + hw)
        x = int(viewWidth - hw);
    // The left edge is checked last, so a tip wider than the view keeps its left side visible.
    if (x - hw < 0)
        x = int(hw);
    if (y - hh < 0)
        y = int(hh);
    BringToFront();
    SetPos(x, y);
    Update();
}

void CLmToolTip::FadeIn(double step, int hideAfter)
{
    // A tween still running would go on changing the alpha beside the new one. A tip that is
    // already shown keeps its current alpha and fades on from there.
    StopActionsOfObject(GetId());
    if (!IsShown()) {
        SetAlpha(0.0);
        Show();
    }
    BeginGroup();
    FadeTo(this, step, 1.0, 0, nullptr);
    if (hideAfter) {
        NextGroup();
        ShowLater(this, 0, nullptr);
    }
    EndGroup();
}

void CLmToolTip::HideTip()
{
    StopActionsOfObject(GetId());
    Hide();
    Update();
}

int CLmToolTip::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kLmEvShow) {
        // The id from the binding: the target may have gone since the pointer entered it.
        if (CLmObject* target = FindObjectById(int32_t(event->p1))) {
            PlaceNear(target);
            FadeIn(kShowStep, 0);
        }
        return 1;
    }
    if (event && event->eventId == kLmEvHide) {
        HideTip();
        return 1;
    }
    return CLmWidget::OnEvent(event);
}
