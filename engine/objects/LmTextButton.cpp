/*
 * Paints a button's whole look on one canvas and repaints it when the state changes. Create stores
 * the text and colours, makes the canvas and binds the pointer triggers; after that the pointer
 * handlers, the setters and OnEvent pick a look and pass it to the virtual OnStateChanged, which
 * draws it. CLmMenuItem replaces only that method and inherits the rest. Without a canvas both
 * versions return at once.
 */
#include "engine/objects/LmTextButton.h"

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"

namespace {

// Each of red, green and blue replaced by 255 minus itself.
uint32_t Inverse(uint32_t colour)
{
    // The mask keeps the top byte 0: 0xBB5B6C becomes 0x44A493.
    return ~colour & 0xFFFFFFu;
}

constexpr uint32_t kItemTint = 0xFF0000;  // towards blue (0x00BBGGRR)
constexpr uint32_t kItemBorder = 0xBB5B6C;

}  // namespace

// ---- text button -------------------------------------------------------------------------------
CLmCanvas* CLmTextButton::Create(const char* text, int width, int height, int size, uint32_t background,
                                 uint32_t border, const LmEvent* record)
{
    background_ = background;
    border_ = border;
    text_ = text ? text : "";
    size_ = size;
    CLmCanvas* canvas = CreateCanvas(width, height, background);
    if (!canvas)
        return nullptr;
    canvas->DrawBorder(border, 1);
    canvas->SetTopLayer();
    canvas->Enable(1);
    canvas->Update();
    SetContent(canvas, kLmControlContentMask);
    canvas_ = canvas;
    LmBindControlTriggers(canvas, this, {kLmEvMouseEnter, kLmEvMouseLeave, kLmEvLeftDown, kLmEvClick});
    if (record)
        click_ = *record;
    // Needs canvas_, text_ and border_ to be set already. The call is virtual, so a CLmMenuItem
    // paints its own normal look here.
    OnStateChanged(kLookNormal);
    return canvas;
}

void CLmTextButton::OnChildDetached(CLmObject* child)
{
    if (child == canvas_)
        canvas_ = nullptr;
    CLmWidget::OnChildDetached(child);
}

void CLmTextButton::OnHover()
{
    if (!IsEnabled())
        return;
    OnStateChanged(kLookHover);
    // User data other than 0 also switches the cursor; with 0 only the look changes.
    if (userData_)
        SetHandCursor();
}

void CLmTextButton::OnLeave()
{
    if (!IsEnabled())
        return;
    OnStateChanged(kLookNormal);
    if (userData_)
        SetArrowCursor();
}

void CLmTextButton::OnPress()
{
    if (IsEnabled())
        OnStateChanged(kLookPressed);
}

void CLmTextButton::OnClick()
{
    OnStateChanged(kLookHover);
    LmFireControlRecord(this, click_);  // last: the handler may delete the button
}

void CLmTextButton::OnStateChanged(int look)
{
    CLmCanvas* c = canvas_;
    if (!c)
        return;
    auto fitted = [&] { c->DrawFittedText(text_.c_str(), size_, 0, 0); };
    switch (look) {
    case kLookNormal:
        c->Clear();
        c->DrawBorder(border_, 1);
        fitted();
        break;
    case kLookHover:
        c->Clear();
        c->DrawBorder(Inverse(border_), 1);
        fitted();
        break;
    case kLookPressed:
        c->Clear();
        fitted();
        // Tinted before the border is drawn, so the border keeps its full inverse colour; the
        // disabled look tints last and so covers its border too.
        c->Tint(0, 0.5);
        c->DrawBorder(Inverse(border_), 1);
        break;
    case kLookDisabled:
        c->Clear();
        fitted();
        c->DrawBorder(border_, 1);
        c->Tint(0, 0.2);
        break;
    default:
        break;
    }
    c->Update();
}

void CLmTextButton::SetClickEvent(const LmEvent* record)
{
    LmCopyControlRecord(&click_, record);
}

bool CLmTextButton::HitTest(int x, int y)
{
    return canvas_ && canvas_->ContainsPoint(x, y);
}

void CLmTextButton::SetTextColor(uint32_t colour)
{
    if (canvas_)
        canvas_->SetTextColor(colour, 1.0);
    // Text already on the canvas is only pixels, so a new colour needs a repaint to show.
    OnStateChanged(kLookNormal);
}

void CLmTextButton::SetText(const char* text)
{
    text_ = text ? text : "";
    OnStateChanged(kLookNormal);
}

void CLmTextButton::SetHandCursor()
{
    LmShowHandCursor(this);
}

void CLmTextButton::SetArrowCursor()
{
    LmShowArrowCursor(this);
}

int CLmTextButton::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    // Pointer events are tried first; the cases below see only what that call did not take.
    if (LmHandlePointerEvent(this, event))
        return 0;
    switch (event->eventId) {
    case kLmEvEnabled: {
        LmInputState mouse;
        GetMouseState(&mouse);
        // A disabled canvas is never the hover object: the pointer's place tells instead.
        const bool over = canvas_ && (mouse.hover == canvas_->GetId() || HitTest(mouse.x, mouse.y));
        if (canvas_)
            canvas_->Enable(1);
        // A button enabled under a resting pointer goes straight to the hover look, without
        // waiting for another enter event.
        OnStateChanged(over ? kLookHover : kLookNormal);
        return 0;
    }
    case kLmEvDisabled:
        if (canvas_)
            canvas_->Enable(0);
        OnStateChanged(kLookDisabled);
        return 0;
    default:
        return CLmWidget::OnEvent(event);
    }
}

// ---- menu item ---------------------------------------------------------------------------------
void CLmMenuItem::OnStateChanged(int look)
{
    CLmCanvas* c = GetCanvas();
    if (!c)
        return;
    const int size = GetFontSize();
    auto centred = [&] {
        // Half of each side, cut to whole pixels: a canvas of 101 by 25 gives 50, 12.
        c->DrawTextCentred(int(c->GetWidth() * 0.5), int(c->GetHeight() * 0.5), Text().c_str());
    };
    switch (look) {
    case kLookNormal:
        c->Clear();
        // The disabled look leaves alpha at 0.3, so the other looks put 1.0 back before they draw.
        c->SetAlpha(1.0);
        c->SetFont(size, 400, "宋体");
        centred();
        break;
    case kLookHover:
        c->SetFont(size, 700, "宋体");
        c->Clear();
        c->SetAlpha(1.0);
        centred();
        c->Tint(kItemTint, 0.2);
        c->DrawBorder(kItemBorder, 1);
        break;
    case kLookPressed:
        c->SetAlpha(1.0);
        // Inverts what is already on the canvas instead of repainting, so the result depends on
        // the look before it; a second pressed look in a row would turn the picture back.
        c->InvertRect(0, 0, int(c->GetWidth()), int(c->GetHeight()));
        break;
    case kLookDisabled:
        c->Clear();
        c->SetFont(size, 400, "宋体");
        c->SetAlpha(0.3);
        centred();
        break;
    default:
        break;
    }
    c->Update();
}
