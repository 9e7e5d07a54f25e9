/*
 * Builds a popup from a canvas, up to two buttons and a countdown label, and turns presses and
 * ticks into one closing. The buttons send their events to the box itself; OnEvent then starts the
 * fade and fires the creator's stored record. The countdown is a chain of delayed ticks, each
 * scheduling the next, that ends by firing the cancel record. closing_ is shared by both paths and
 * stops whichever comes second.
 */
#include "engine/objects/LmMessageBox.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmTextButton.h"

namespace {

constexpr int32_t kButtonColourKey = 11;  // int property: the buttons' background
constexpr uint32_t kTickMs = 1000;
constexpr int kLabelWidth = 40;
constexpr int kLabelHeight = 20;

}  // namespace

CLmCanvas* CLmMessageBox::GetCanvas()
{
    // GetContent can answer the box itself, which must not be mistaken for the canvas.
    CLmObject* content = GetContent();
    return content != this ? dynamic_cast<CLmCanvas*>(content) : nullptr;
}
CLmTextButton* CLmMessageBox::GetOkButton()
{
    return dynamic_cast<CLmTextButton*>(FindObjectById(okId_));
}
CLmTextButton* CLmMessageBox::GetCancelButton()
{
    return dynamic_cast<CLmTextButton*>(FindObjectById(cancelId_));
}
CLmCanvas* CLmMessageBox::GetCountdownLabel()
{
    return dynamic_cast<CLmCanvas*>(FindObjectById(labelId_));
}

CLmTextButton* CLmMessageBox::MakeButton(const char* text, int32_t eventId, uint32_t colour)
{
    auto* button = new CLmTextButton;
    AddObject(button);
    // AddObject does nothing when the box is unregistered, so the module never took the button and
    // it is deleted here directly.
    if (!button->IsRegistered()) {
        delete button;
        return nullptr;
    }
    LmEvent record;
    MakeEvent(record, GetId(), eventId, 0, 0);
    button->Create(text, 80, 30, 18, colour, 0, &record);
    LmAttachControlPart(this, button, this, 0.001, kLmControlPartMask);
    return button;
}

CLmCanvas* CLmMessageBox::Create(int width, int height, const LmEvent* ok, const LmEvent* cancel, int seconds)
{
    const uint32_t colour = uint32_t(GetIntProperty(kButtonColourKey));
    CLmCanvas* canvas = CreateCanvas(width, height, kLmNoColourKey);
    if (!canvas)
        return nullptr;
    SetContent(canvas, kLmControlContentMask);
    if (ok) {
        if (CLmTextButton* b = MakeButton("确定", kLmEvMessageBoxOk, colour))
            okId_ = b->GetId();
        // Stored even when the button could not be made; the countdown's end likewise needs
        // cancel_ without a press.
        ok_ = *ok;
    }
    if (cancel) {
        if (CLmTextButton* b = MakeButton("取消", kLmEvMessageBoxCancel, colour))
            cancelId_ = b->GetId();
        cancel_ = *cancel;
    }
    canvas->BindEvent(kLmEvLeftDrag, GetId(), kLmEvDragStep, 0, 0);
    canvas->Enable(1);
    if (seconds > 0) {
        remaining_ = std::min(seconds, kMaxSeconds);
        if (CLmCanvas* label = CreateCanvas(kLabelWidth, kLabelHeight, kLmNoColourKey)) {
            label->SetDepth(GetDepth() + 0.002);
            label->Show();
            label->Update();
            if (CLmTextButton* okButton = GetOkButton()) {
                const int okWidth = okButton->GetCanvas() ? int(okButton->GetCanvas()->GetWidth()) : 0;
                // Positions are centres: with a button canvas 80 wide and a label 40 wide the
                // offset is 20 + 40 + 5 = 65, which leaves a gap of 5 between their edges.
                label->SetPos(okButton->GetX() + int(label->GetWidth()) / 2 + okWidth / 2 + 5,
                              okButton->GetY());
            }
            AttachChild(label, kLmControlPartMask);
            labelId_ = label->GetId();
        }
        DrawCountdown();
        ScheduleTick();
    }
    SetTopLayer();
    BringToFront();
    Update();
    return canvas;
}

void CLmMessageBox::ScheduleTick()
{
    LmEvent tick;
    MakeEvent(tick, GetId(), kLmEvMessageBoxTick, 0, 0);
    DelayEvent(kTickMs, &tick);
}

void CLmMessageBox::DrawCountdown()
{
    CLmCanvas* label = GetCountdownLabel();
    if (!label)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", remaining_);
    label->SetFont(20, 400, "宋体");
    label->SetTextColor(0xFFFFFF, 1.0);
    label->Clear();
    label->DrawText(0, 0, text);
    label->Update();
}

void CLmMessageBox::Close()
{
    // Set before the fade starts, so that presses and ticks arriving during it find the box
    // closing.
    closing_ = true;
    if (labelId_ != 0)
        StopActionsOfObject(labelId_);
    BeginGroup();
    FadeTo(this, -0.1, 0.0, 0, nullptr);
    // Puts the deletion in the group after the fade, so the box lives until it has faded.
    NextGroup();
    DeleteLater(this, nullptr);
    EndGroup();
}

int CLmMessageBox::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    switch (event->eventId) {
    case kLmEvMessageBoxOk:
    case kLmEvMessageBoxCancel: {
        if (closing_)
            return 0;  // the box closes once
        const LmEvent record = event->eventId == kLmEvMessageBoxOk ? ok_ : cancel_;
        Close();
        LmFireControlRecord(this, record, true);
        return 0;
    }
    case kLmEvLeftDrag:
        if (const LmInputState* input = LmEventInput(event)) {
            MoveBy(input->dx, input->dy);
            Update();
        }
        return 0;
    case kLmEvMessageBoxTick:
        // Returning without ScheduleTick ends the chain of ticks.
        if (closing_)
            return 1;
        // Tested before the decrement, so 0 is shown for a whole tick: from 3 the ticks show 2, 1
        // and 0, and the fourth closes the box.
        if (remaining_ <= 0) {
            Close();
            LmFireControlRecord(this, cancel_, true);
            return 1;
        }
        --remaining_;
        DrawCountdown();
        ScheduleTick();
        return 0;
    default:
        return CLmWidget::OnEvent(event);
    }
}
