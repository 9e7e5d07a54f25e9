// The three boxes built on CSystemInfoBox: another player's look-on request, the quit-reason
// box with its text field, and another player's quit request.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/core/PlayerText.h"
#include "frame/panels/SystemInfoBox.h"

namespace {

// 21 is 0x01 + 0x04 + 0x10. For the look-on box, which passes count 0, the countdown bit has no
// effect.
constexpr uint32_t kRequestStyle = 21;  // two buttons, picture, the count's end refuses
constexpr uint32_t kReasonStyle = 5;    // two buttons, the count's end cancels
constexpr uint32_t kFieldColour = 0xEAF2F2;
constexpr uint32_t kFieldTextColour = 0x5A5151;
// Added to both width and height of the field's view; MeasureText reserves the same amount, so the
// two must change together.
constexpr int kFieldFrame = 6;
constexpr int kMinNameUnits = 12;
constexpr uint32_t kTickMs = 1000;
constexpr int kExtraTicks = 3;  // as the base box: count + 3 repeats

// Text width of a request box: the name and the fixed words, at least 12 font heights.
int RequestTextWidth(int nameLength, int f)
{
    // Each byte counts half a font height, and 10 bytes are added for the words after the name.
    // With f = 12 a name of 8 bytes gives 9 units, raised to 12, so 144; one of 20 bytes gives 15
    // units, so 180.
    return f * std::max(kMinNameUnits, (nameLength + 10) / 2);
}

// The colour tags are markup for the canvas and take no width, which is why the callers measure
// the raw name and not this string.
std::string RequestText(const char* name, const char* words)
{
    const std::string plain = PlainCanvasText(name ? name : "");
    return "<c=255>" + plain + "<c=0> " + words;
}

}  // namespace

// ---- CLookOnRequestBox -----------------------------------------------------------------------
void CLookOnRequestBox::ShowLookOnRequest(const char* name, const char* picture, const LmEvent* ok,
                                          const LmEvent* cancel)
{
    // Must be set before Show, which calls MeasureText and through it reads the length.
    nameLength_ = int(std::strlen(name ? name : ""));
    const std::string text = RequestText(name, "请求看牌!");
    // The last two arguments are captions, not pictures: this class' MakeOkButton and
    // MakeCancelButton overrides pass them on as button text.
    Show(text.c_str(), ok, cancel, 0, kRequestStyle, picture, "同意", "拒绝");
}

CLmButton* CLookOnRequestBox::MakeAcceptButton(const char* caption)
{
    return MakeRequestButton(caption, kSysBoxEvOk);
}

CLmButton* CLookOnRequestBox::MakeRefuseButton(const char* caption)
{
    return MakeRequestButton(caption, kSysBoxEvCancel);
}

// Two font heights hold the title and its rules: with 12 the canvas is 24 high and the lower rule
// is at row 18.
int CLookOnRequestBox::MeasureText(CLmCanvas*, const char*, int fontHeight)
{
    textWidth_ = RequestTextWidth(nameLength_, fontHeight);
    textHeight_ = 2 * fontHeight;
    return 1;
}

void CLookOnRequestBox::DrawText(CLmCanvas* canvas, const char* text)
{
    DrawRequestTitle(canvas, text);
}

// ---- CQuitReasonBox --------------------------------------------------------------------------
void CQuitReasonBox::ShowQuitReason(const char* text, const LmEvent* ok, const LmEvent* cancel, int lines)
{
    // Set before Show because MeasureText and DrawText size the field from it; at least one line
    // is kept so that the field has a height.
    lines_ = std::max(1, lines);
    Show(text, ok, cancel, 0, kReasonStyle, nullptr, nullptr, nullptr);
}

// Works before and after the box is shown: without a field the value is only remembered, and
// DrawText applies it when it creates the field.
void CQuitReasonBox::SetReasonMaxLength(int n)
{
    maxLength_ = n;
    if (CLmRichEdit* field = GetReasonField())
        field->SetMaxLength(n);
}

CLmRichEdit* CQuitReasonBox::GetReasonField()
{
    return fieldId_ ? dynamic_cast<CLmRichEdit*>(FindObjectById(fieldId_)) : nullptr;
}

int CQuitReasonBox::MeasureText(CLmCanvas* canvas, const char* text, int fontHeight)
{
    textWidth_ = GetTextWidthUnits() * fontHeight;
    const int wrapped = canvas ? canvas->MeasureTextHeight(text, textWidth_) : 0;
    // The canvas holds the text above and the field below. With f = 12, 3 lines and text 60 high
    // it is 36 + max(48, 66) = 102: the field takes 36 + 6 = 42 at the bottom and leaves exactly
    // 60.
    textHeight_ = fontHeight * lines_ + std::max(GetMinTextLines() * fontHeight, wrapped + kFieldFrame);
    return 1;
}

void CQuitReasonBox::DrawText(CLmCanvas* canvas, const char* text)
{
    if (!canvas)
        return;
    canvas->DrawText(0, 0, text);
    const int f = GetFontHeight();
    auto* field = new CLmRichEdit;
    AddObject(field);
    // The box stays usable without the field; OnOk then sends an empty reason.
    if (!field->IsRegistered()) {
        delete field;
        return;
    }
    const int viewHeight = f * lines_;
    // Wider than the canvas by the frame, so a field centred on it stands out by 3 at each side
    // while its text area matches the canvas' width.
    field->Create(textWidth_ + kFieldFrame, viewHeight + kFieldFrame, 0);
    field->SetViewSize(textWidth_, viewHeight);
    field->SetFrameColor(kFieldColour);
    field->SetFontSize(f);
    field->SetTextColor(kFieldTextColour);
    if (maxLength_ > 0)
        field->SetMaxLength(maxLength_);
    // Below the text: the field's frame ends at the canvas' bottom.
    field->SetPos(canvas->GetX(), canvas->GetBottom() - (viewHeight + kFieldFrame) * 0.5);
    LmAttachControlPart(this, field, canvas, 0.01, kLmControlPartMask);
    field->Show();
    field->Update();
    fieldId_ = field->GetId();
}

void CQuitReasonBox::OnOk()
{
    if (answered_)
        return;
    CLmRichEdit* field = GetReasonField();
    const std::string reason = field ? field->GetText() : std::string();
    // The reason travels as an allocated block with its terminating zero, because the box and its
    // field are deleted after answering. If the allocation fails, the OK record goes out with its
    // own p1.
    auto* copy = static_cast<char*>(LmAllocEventBlock(reason.size() + 1));
    if (copy)
        std::memcpy(copy, reason.c_str(), reason.size() + 1);
    Close();
    Fire(ok_, copy);
}

// ---- CQuitRequestBox -------------------------------------------------------------------------
void CQuitRequestBox::ShowQuitRequest(const char* name, const char* reason, const char* picture,
                                      const LmEvent* ok, const LmEvent* cancel, int count)
{
    // The name's length and the reason must both be in place before Show, since MeasureText sizes
    // the box from them.
    nameLength_ = int(std::strlen(name ? name : ""));
    reason_ = PlainCanvasText(reason ? reason : "");
    const std::string text = RequestText(name, "请求退出!");
    Show(text.c_str(), ok, cancel, count, kRequestStyle, picture, "同意", "拒绝");
}

CLmButton* CQuitRequestBox::MakeAcceptButton(const char* caption)
{
    return MakeRequestButton(caption, kSysBoxEvOk);
}

CLmButton* CQuitRequestBox::MakeRefuseButton(const char* caption)
{
    return MakeRequestButton(caption, kSysBoxEvCancel);
}

// Same repeat as in the base but without a count canvas, so the end of the count is not announced
// to the player.
void CQuitRequestBox::StartCountdown(int count)
{
    count_ = count;
    if (count <= 0)
        return;
    LmEvent tick;
    MakeEvent(tick, GetId(), kSysBoxEvTick, 0, 0);
    countdown_ = RepeatEvent(kTickMs, count + kExtraTicks, &tick);
}

void CQuitRequestBox::OnCountdownTick()
{
    if (answered_)
        return;
    if (--count_ < 0) {
        if (style_ & kStyleCountdownCancels)
            OnCancel();
        else
            OnOk();
    }
}

int CQuitRequestBox::MeasureText(CLmCanvas* canvas, const char*, int fontHeight)
{
    textWidth_ = RequestTextWidth(nameLength_, fontHeight);
    const int wrapped = canvas ? canvas->MeasureTextHeight(reason_.c_str(), textWidth_) : 0;
    // The reason starts two font heights down, under the title's rules. With f = 12 and a reason
    // that wraps to 32 the canvas is 56 high.
    textHeight_ = wrapped + 2 * fontHeight;
    return 1;
}

void CQuitRequestBox::DrawText(CLmCanvas* canvas, const char* text)
{
    if (!canvas)
        return;
    DrawRequestTitle(canvas, text);
    // The reason is drawn in the weight 400 font that Show had set when MeasureText wrapped it, so
    // the height measured there still fits.
    canvas->SetFont(GetFontHeight(), 400, "宋体");
    canvas->DrawText(0, 2 * GetFontHeight(), reason_.c_str());
}
