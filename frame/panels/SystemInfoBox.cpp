// CSystemInfoBox: building the box (text, picture, buttons, countdown), answering it once, and
// the pieces the request boxes share. The three derived boxes are in SystemInfoBoxRequests.cpp.
#include "frame/panels/SystemInfoBox.h"

#include <algorithm>
#include <cstdio>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "frame/core/GameFrameApp.h"

namespace {

// Serves as both back colour and transparent colour of the text and count canvases, so the skin
// shows through wherever nothing is drawn. Text drawn in exactly this colour would vanish.
constexpr uint32_t kColourKey = 0xFF00FF;
constexpr uint32_t kClientColour = 0xF7F7F2;  // COLORREF behind the text
constexpr uint32_t kCountColour = 0x2C5858;
constexpr uint32_t kRuleDark = 0xBDD0B4;
constexpr uint32_t kRuleLight = 0xDEEED7;
constexpr uint32_t kTickMs = 1000;
// The answer falls on tick count + 1, when count_ drops below 0, so count repeats would not be
// enough. With count 5 the ticks leave 4, 3, 2, 1, 0, -1: the sixth answers, and two of the eight
// repeats are spare.
constexpr int kExtraTicks = 3;  // the countdown repeats count + 3 times
constexpr double kPartsAbove = 0.02;
// Negated and measured from the picture, not from the panel. The frame thus lies a hair under the
// picture but still well above the panel, which is 0.02 below the picture.
constexpr double kPictureFrameBelow = 0.0000001;
constexpr int kCloseInset = 7;
constexpr int kButtonGap = 10;
constexpr int kDefaultFontHeight = 12;
constexpr int kFontHeightProperty = 5;
constexpr intptr_t kFromOkButton = 1;  // p1 of the OK button's click: only it opens the link
const char* const kFace = "宋体";
const char* const kOkPicture = "系统信息框_确定";
const char* const kCancelPicture = "系统信息框_取消";
const char* const kClosePicture = "系统信息框_关闭";
const char* const kRequestButtonPicture = "系统通知框_按钮";
const char* const kPictureFramePicture = "系统通知框_头像背景";

int Width(const host::RECT& r)
{
    return int(r.right - r.left);
}
int Height(const host::RECT& r)
{
    return int(r.bottom - r.top);
}

}  // namespace

// ---- queries ---------------------------------------------------------------------------------
CLmCanvas* CSystemInfoBox::GetTextCanvas()
{
    // Id 0 means the canvas was not built. Otherwise the id is looked up on each call, so the
    // result can turn null later and callers must test it. The getters below work the same way.
    return textCanvasId_ ? dynamic_cast<CLmCanvas*>(FindObjectById(textCanvasId_)) : nullptr;
}
CLmCanvas* CSystemInfoBox::GetCountCanvas()
{
    return countCanvasId_ ? dynamic_cast<CLmCanvas*>(FindObjectById(countCanvasId_)) : nullptr;
}
CLmButton* CSystemInfoBox::GetOkButton()
{
    return okButtonId_ ? dynamic_cast<CLmButton*>(FindObjectById(okButtonId_)) : nullptr;
}
CLmButton* CSystemInfoBox::GetCancelButton()
{
    return cancelButtonId_ ? dynamic_cast<CLmButton*>(FindObjectById(cancelButtonId_)) : nullptr;
}
CLmButton* CSystemInfoBox::GetCloseButton()
{
    return closeButtonId_ ? dynamic_cast<CLmButton*>(FindObjectById(closeButtonId_)) : nullptr;
}
CLmObject* CSystemInfoBox::GetPictureObject()
{
    return pictureId_ ? FindObjectById(pictureId_) : nullptr;
}

// The margins, the text width and the height of the button row are all multiples of this value.
// With the fallback of 12 the side margin is 18 and the vertical margin 12.
int CSystemInfoBox::GetFontHeight()
{
    const int f = GetIntProperty(kFontHeightProperty);
    return f > 0 ? f : kDefaultFontHeight;
}

// Measured on the default OK picture, not on a picture handed to Show. Show, CreateButtons and
// StartCountdown all take the button row's height from here, so they must keep using the same
// source.
int CSystemInfoBox::GetButtonHeight()
{
    LmFrameInfo info{};
    GetResFrame(&info, kOkPicture, 0);
    return info.image ? info.height : 0;
}

// Gives 0 until ShowPicture has run. Show therefore reads the picture's frame itself when it works
// out where the text begins.
int CSystemInfoBox::GetPictureWidth()
{
    CLmObject* picture = GetPictureObject();
    return picture ? int(picture->GetWidth()) : 0;
}

std::string CSystemInfoBox::GetTitle()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->GetGameName() : std::string();
}

void CSystemInfoBox::SetLink(const char* url, int sign)
{
    link_ = url ? url : "";
    linkSign_ = sign;
}

host::RECT CSystemInfoBox::ClientRect() const
{
    host::RECT r{};
    GetClientRect(&r);
    return r;
}

// x and y count from the background canvas' top-left corner and name the part's centre, so callers
// add half the part's size. Before CreatePlain has made the background, the part is left unplaced
// and hidden.
void CSystemInfoBox::PlacePart(CLmObject* part, double x, double y, double above)
{
    CLmCanvas* background = GetBackgroundCanvas();
    if (!part || !background)
        return;
    part->SetPos(background->GetLeft() + x, background->GetTop() + y);
    LmAttachControlPart(this, part, this, above, kLmControlPartMask);
    part->Show();
    part->Update();
}

// ---- building --------------------------------------------------------------------------------
void CSystemInfoBox::Show(const char* text, const LmEvent* ok, const LmEvent* cancel, int count,
                          uint32_t style, const char* picture, const char* okPicture,
                          const char* cancelPicture)
{
    // A null text must be replaced before the assignment below, because a std::string cannot be
    // built from a null pointer.
    if (!text)
        text = "";
    text_ = text;
    style_ = style;
    const int f = GetFontHeight();
    const int m = GetSideMargin();
    const int v = GetVerticalMargin();
    const int b = GetButtonHeight();
    int w = 0;
    // ShowPicture repeats this test, so space is reserved just when a picture will be shown. A
    // picture name without an image leaves w at 0 and the box is laid out as if it had none.
    if ((style & kStylePicture) && picture && *picture) {
        LmFrameInfo info{};
        GetResFrame(&info, picture, 0);
        w = info.image ? info.width : 0;
    }

    // The size is provisional: a canvas with its font and spacing set is needed to measure the
    // text, and the panel's size depends on that measurement. Hence the canvas comes before the
    // panel and is placed after it.
    CLmCanvas* canvas = CreateCanvas(GetTextWidthUnits() * f, f, kColourKey);
    if (canvas) {
        canvas->SetTransparentColour(kColourKey);
        canvas->SetBackColour(kColourKey);
        canvas->SetFont(f, 400, kFace);
        canvas->SetSpacing(-1, f / 3);
        // Zero from MeasureText selects the default size. With a font height of 12 that is 17 * 12
        // = 204 wide and at least 4 * 12 = 48 high, more when the wrapped text needs it.
        if (!MeasureText(canvas, text, f)) {
            textWidth_ = GetTextWidthUnits() * f;
            textHeight_ = std::max(GetMinTextLines() * f, canvas->MeasureTextHeight(text, textWidth_));
        }
        canvas->ResizeBuffer(textWidth_, textHeight_);
        canvas->Resize(textWidth_, textHeight_);
        canvas->Clear();
    }

    // With m = 18 and no picture the text starts at 18. A picture 40 wide moves it to 9 + 40 = 49;
    // the picture itself covers 4 to 44, since ShowPicture insets it by m / 4.
    const int textLeft = (w > 0 ? m / 2 : m) + w;
    LmFrameInfo skin{};
    GetResFrame(&skin, GetSkinName(), 0);
    // From top to bottom the client area holds a margin, the text, a button row of b + f and
    // another margin. With f = 12 and 48 of text that is 12 + 48 + (b + 12) + 12 = b + 84.
    CreatePlain(&skin, kClientColour, textLeft + textWidth_ + m, b + 2 * v + textHeight_ + f);
    SetCaption(GetTitle().c_str());

    // The canvas is placed before DrawText runs, because CQuitReasonBox::DrawText puts its text
    // field at the canvas' position.
    if (canvas) {
        const host::RECT client = ClientRect();
        PlacePart(canvas, client.left + textLeft + textWidth_ * 0.5, client.top + v + textHeight_ * 0.5,
                  kPartsAbove);
        textCanvasId_ = canvas->GetId();
        DrawText(canvas, text);
        canvas->Update();
    }
    ShowPicture(picture);
    CreateButtons(ok, cancel, okPicture, cancelPicture);
    // Started last, when the panel, text, picture and buttons have been set up, since the end of
    // the count answers and deletes the box.
    StartCountdown(count);
}

// Hook for derived boxes. One that returns nonzero must have set textWidth_ and textHeight_,
// because Show then sizes the canvas and the panel from them.
int CSystemInfoBox::MeasureText(CLmCanvas*, const char*, int)
{
    return 0;
}

void CSystemInfoBox::DrawText(CLmCanvas* canvas, const char* text)
{
    if (!canvas || !text)
        return;
    const int h = canvas->MeasureTextHeight(text, textWidth_);
    if (h > textHeight_) {
        canvas->DrawTextLines(text, 0);  // cut with dots where it leaves the canvas
        return;
    }
    // Shorter text is centred vertically: text 16 high in a canvas of 48 starts at 16. The default
    // measuring makes the canvas at least as high as the text, so the branch above is for sizes
    // set by a MeasureText override.
    canvas->DrawText(0, std::max(0, (textHeight_ - h) / 2), text);
}

void CSystemInfoBox::ShowPicture(const char* picture)
{
    if (!(style_ & kStylePicture) || !picture || !*picture)
        return;
    LmFrameInfo info{};
    GetResFrame(&info, picture, 0);
    if (!info.image)
        return;
    CLmAnimation* animation = CreateAnimation(&info);
    if (!animation)
        return;
    const host::RECT client = ClientRect();
    const int m = GetSideMargin();
    PlacePart(animation, client.left + m / 4 + info.width * 0.5,
              client.top + GetVerticalMargin() + textHeight_ * 0.5, kPartsAbove);
    pictureId_ = animation->GetId();
    if (style_ & kStyleAnimated)
        PlayFrames(animation, 0, -1, 0, 0, nullptr);
}

// The button comes back created but not placed; the caller must pass it to PlacePart. Its click
// record names this box by id and carries p1, which is how OnEvent tells the senders of one event
// apart.
CLmButton* CSystemInfoBox::MakeBoxButton(const char* picture, int32_t eventId, intptr_t p1)
{
    auto* button = new CLmButton;
    AddObject(button);
    // A button that was not registered has not been taken over by the engine, so it is deleted
    // here and the caller gets null.
    if (!button->IsRegistered()) {
        delete button;
        return nullptr;
    }
    LmFrameInfo frames{};
    GetResFrame(&frames, picture, 0);
    LmEvent record;
    MakeEvent(record, GetId(), eventId, p1, 0);
    button->Create(&frames, &record, 0, 0);
    button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
    button->SetSound(CLmButton::kSoundPress, "SndHitButton");
    return button;
}

// The mark in p1 sets this button apart from the close button, which may send the same kSysBoxEvOk
// but without it.
CLmButton* CSystemInfoBox::MakeOkButton(const char* picture)
{
    return MakeBoxButton(picture && *picture ? picture : kOkPicture, kSysBoxEvOk, kFromOkButton);
}

CLmButton* CSystemInfoBox::MakeCancelButton(const char* picture)
{
    return MakeBoxButton(picture && *picture ? picture : kCancelPicture, kSysBoxEvCancel);
}

void CSystemInfoBox::CreateButtons(const LmEvent* ok, const LmEvent* cancel, const char* okPicture,
                                   const char* cancelPicture)
{
    // The records are copied because the answer comes after Show has returned, when the caller's
    // records may be gone.
    LmCopyControlRecord(&ok_, ok);
    LmCopyControlRecord(&cancel_, cancel);
    const host::RECT client = ClientRect();
    const int f = GetFontHeight();
    // The middle of the button row, which starts below the text. With f = 12, 48 of text and
    // buttons 24 high that is 12 + 48 + 18 = 78 from the client's top. StartCountdown uses the
    // same formula to put the number level with the buttons.
    const double y = client.top + GetVerticalMargin() + textHeight_ + (f + GetButtonHeight()) * 0.5;
    const double centre = client.left + Width(client) * 0.5;
    CLmButton* okButton = MakeOkButton(okPicture);
    double offset = 0;
    // With an OK button 60 wide the offset is 40: OK covers -70 to -10 around the centre and an
    // equally wide cancel button 10 to 70. With one button the offset stays 0 and OK is centred.
    if (style_ & kStyleTwoButtons) {
        const double okWidth = okButton ? okButton->GetWidth() : 0;
        offset = okWidth * 0.5 + kButtonGap;
        if (CLmButton* cancelButton = MakeCancelButton(cancelPicture)) {
            PlacePart(cancelButton, centre + offset, y, kPartsAbove);
            cancelButtonId_ = cancelButton->GetId();
        }
    }
    if (okButton) {
        PlacePart(okButton, centre - offset, y, kPartsAbove);
        okButtonId_ = okButton->GetId();
    }
    MakeCloseButton();
}

// Closing counts as cancel when there is a cancel button and as OK otherwise. It passes no p1, so
// even as OK it does not open the link.
void CSystemInfoBox::MakeCloseButton()
{
    CLmButton* button =
        MakeBoxButton(kClosePicture, (style_ & kStyleTwoButtons) ? kSysBoxEvCancel : kSysBoxEvOk);
    if (!button)
        return;
    const host::RECT& whole = GetDestinationRect(0);
    const host::RECT& top = GetDestinationRect(2);
    // If the skin's rectangle 2 has a height the button is centred in it; otherwise it hangs 7
    // below the top. At the right, a button 20 wide in a box 300 wide has its centre at 283 and
    // ends at 293.
    const double y = Height(top) > 0 ? (top.top + top.bottom) * 0.5 : kCloseInset + button->GetHeight() * 0.5;
    PlacePart(button, whole.right - kCloseInset - button->GetWidth() * 0.5, y, kPartsAbove);
    closeButtonId_ = button->GetId();
}

void CSystemInfoBox::StartCountdown(int count)
{
    count_ = count;
    // Without a positive count there is neither a number nor a timer, and the box waits for a
    // click.
    if (count <= 0)
        return;
    const int f = GetFontHeight();
    // The number is optional: if the canvas cannot be made, the repeat below still starts and the
    // box still answers by itself.
    if (CLmCanvas* canvas = CreateCanvas(3 * f, f + 4, kColourKey)) {
        canvas->SetTransparentColour(kColourKey);
        canvas->SetBackColour(kColourKey);
        canvas->SetFont(f, 400, kFace);
        canvas->SetTextColor(kCountColour, 1.0);
        const host::RECT client = ClientRect();
        const double y = client.top + GetVerticalMargin() + textHeight_ + (f + GetButtonHeight()) * 0.5;
        PlacePart(canvas, client.right - GetSideMargin() / 2 - canvas->GetWidth() * 0.5, y, kPartsAbove);
        countCanvasId_ = canvas->GetId();
        DrawCount();
    }
    LmEvent tick;
    MakeEvent(tick, GetId(), kSysBoxEvTick, 0, 0);
    countdown_ = RepeatEvent(kTickMs, count + kExtraTicks, &tick);
}

// The number is right-aligned by its estimated width: in a canvas 36 wide a text of 12 starts at
// 24. A negative count is not drawn, so the last number shown is 0.
void CSystemInfoBox::DrawCount()
{
    CLmCanvas* canvas = GetCountCanvas();
    if (!canvas || count_ < 0)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", count_);
    canvas->Clear();
    canvas->DrawText(std::max(0, canvas->GetPixelWidth() - canvas->EstimateTextWidth(text)), 2, text);
    canvas->Update();
}

// ---- answering -------------------------------------------------------------------------------
void CSystemInfoBox::OnCountdownTick()
{
    if (answered_)
        return;  // the repeat's catch-up after the box answered
    // The count is lowered before it is tested, so count 2 goes 1, 0, -1 and the box answers on
    // the third tick. The 0 stays visible for one interval.
    --count_;
    DrawCount();
    if (count_ < 0) {
        if (style_ & kStyleCountdownCancels)
            OnCancel();
        else
            OnOk();
    }
}

// The single gate for answering: the first caller gets true, later ones false. Deletion is
// deferred, so OnOk and OnCancel can still read ok_ and cancel_ for Fire after this returns.
bool CSystemInfoBox::Close()
{
    if (answered_)
        return false;
    answered_ = true;
    // The repeat is stopped before the box is deleted, as its ticks are addressed to this box.
    if (countdown_ != 0)
        StopAction(countdown_);
    countdown_ = 0;
    DeleteObject(this, 1);
    return true;
}

// The record is a copy, so putting the block into p1 leaves the stored ok_ or cancel_ unchanged.
void CSystemInfoBox::Fire(LmEvent record, void* p1Block)
{
    if (p1Block)
        record.p1 = reinterpret_cast<intptr_t>(p1Block);
    // The target is looked up at the moment of sending because it may have been deleted while the
    // box was open. A record with a zero event or target id stands for no answer.
    if (record.eventId == 0 || record.targetId == 0 || !FindObjectById(record.targetId)) {
        if (p1Block)
            LmFreeEventBlock(p1Block);  // nobody to hand it to
        return;
    }
    SendEvent(&record);
}

void CSystemInfoBox::OnOk()
{
    // Tested here as well as in Close, because the link is opened before Close runs and a second
    // OK would open it again.
    if (answered_)
        return;
    if (okClicked_ && !link_.empty()) {
        if (CGameFrameApp* app = GetFrameApp())
            app->OpenWebPage(link_, linkSign_);
    }
    // The box is marked answered before the record goes out, so a receiver that reaches back into
    // the box cannot make it answer twice.
    Close();
    Fire(ok_, nullptr);
}

void CSystemInfoBox::OnCancel()
{
    if (!Close())
        return;
    Fire(cancel_, nullptr);
}

int CSystemInfoBox::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    switch (event->eventId) {
    case kSysBoxEvTick:
        OnCountdownTick();
        return 1;
    case kSysBoxEvOk:
        // OnOk takes no argument, so the source of the click is passed through this flag. The
        // countdown calls OnOk directly with the flag false and therefore opens no link.
        okClicked_ = event->p1 == kFromOkButton;
        OnOk();
        okClicked_ = false;
        return 1;
    case kSysBoxEvCancel:
        OnCancel();
        return 1;
    default:
        return CLmDialogPanel::OnEvent(event);
    }
}

void CSystemInfoBox::DrawCaption()
{
    CLmCanvas* caption = GetCaptionCanvas();
    if (!caption)
        return;
    caption->Clear();
    caption->SetFont(12, 400, kFace);
    caption->DrawText(5, 6, GetCaption().c_str());
    caption->Update();
}

// ---- the request boxes' pieces ---------------------------------------------------------------
CLmButton* CSystemInfoBox::MakeRequestButton(const char* caption, int32_t eventId)
{
    // An accepting button carries the same p1 mark as the plain OK button, so OnOk treats its
    // click alike. In the request boxes the caption arrives through the picture parameter of
    // MakeOkButton or MakeCancelButton.
    CLmButton* button =
        MakeBoxButton(kRequestButtonPicture, eventId, eventId == kSysBoxEvOk ? kFromOkButton : 0);
    if (button && caption)
        button->SetCaption(caption, 0x000000, GetFontHeight());
    return button;
}

void CSystemInfoBox::DrawRequestTitle(CLmCanvas* canvas, const char* text)
{
    if (!canvas)
        return;
    const int f = GetFontHeight();
    // The style is kept so that bold ends with the title.
    LmTextStyle kept;
    canvas->GetTextStyle(&kept);
    canvas->SetFont(f, 700, kFace);
    canvas->DrawText(0, 0, text);
    canvas->SetTextStyle(&kept);
    // DrawLine takes the text colour, so the colour is saved, changed for the two rules and put
    // back. With f = 12 the rules lie at rows 17 and 18, inside the two font heights that the
    // request boxes reserve.
    const uint32_t colour = canvas->GetTextColor();
    canvas->SetTextColor(kRuleDark, 1.0);
    canvas->DrawLine(0, f + 5, textWidth_ - 1, f + 5);
    canvas->SetTextColor(kRuleLight, 1.0);
    canvas->DrawLine(0, f + 6, textWidth_ - 1, f + 6);
    canvas->SetTextColor(colour, 1.0);
}

void CSystemInfoBox::ShowFramedPicture(const char* picture)
{
    // The qualified call is needed: the request boxes override ShowPicture to call this method,
    // and a virtual call would recurse without end.
    CSystemInfoBox::ShowPicture(picture);
    CLmObject* shown = GetPictureObject();
    if (!shown)
        return;
    LmFrameInfo info{};
    GetResFrame(&info, kPictureFramePicture, 0);
    if (!info.image)
        return;
    CLmAnimation* frame = CreateAnimation(&info);
    if (!frame)
        return;
    // The frame shares the picture's centre and is attached to the picture rather than to the box.
    // Without a shown picture there is no frame.
    frame->SetPos(shown->GetX(), shown->GetY());
    LmAttachControlPart(this, frame, shown, -kPictureFrameBelow, kLmControlPartMask);
    frame->Show();
    frame->Update();
}
