/*
 * Supplies the frame, caption, buttons and measurements that the safe-box dialogs are built from.
 * A derived dialog calls BuildDialog first, since AddButton needs the background canvas it
 * creates, then places its content with the Client functions, which answer in view coordinates.
 * Buttons report to the dialog's own OnEvent under the event id passed in.
 */
#include "frame/panels/SafeBoxDialog.h"

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"

namespace {

constexpr char kSkinPicture[] = "系统信息框模板";
constexpr char kClosePicture[] = "系统信息框_关闭";
constexpr uint32_t kPartMask = kLmControlPartMask;

int Width(const host::RECT& r)
{
    return int(r.right - r.left);
}
int Height(const host::RECT& r)
{
    return int(r.bottom - r.top);
}

}  // namespace

void CSafeBoxDialog::DrawCaption()
{
    CLmCanvas* caption = GetCaptionCanvas();
    if (!caption)
        return;
    caption->Clear();
    caption->SetFont(12, 400, "宋体");
    caption->DrawText(5, 6, GetCaption().c_str());
    caption->Update();
}

bool CSafeBoxDialog::BuildDialog(int width, int height, const char* caption, double depth)
{
    LmFrameInfo skin{}, centre{};
    GetResFrame(&skin, kSkinPicture, 0);
    GetResFrame(&centre, kSkinPicture, 1);
    if (!skin.image)
        return false;
    // The second frame is optional and passed as null when absent; only a missing skin stops the
    // build.
    Create(&skin, centre.image ? &centre : nullptr, 0, 0);
    if (!GetBackgroundCanvas())
        return false;
    // Create sized the borders around an empty client: the rest of the outer size is the client.
    const host::RECT& whole = GetDestinationRect(0);
    // If the empty frame measures 12 by 30, a dialog of 366 by 235 gets a client of 354 by 205.
    SetSize(width - Width(whole), height - Height(whole));
    SetCaption(caption);
    SetDepth(depth);
    EnableDrag(1);
    return true;
}

CLmButton* CSafeBoxDialog::AddButton(const char* picture, const char* text, int textSize, uint32_t textColour,
                                     int32_t event, intptr_t p1, double x, double y, int w, int h)
{
    CLmCanvas* background = GetBackgroundCanvas();
    if (!background)
        return nullptr;
    auto* button = new CLmButton;
    AddObject(button);
    // An object that was not registered has no owner yet, so it is deleted here and the caller
    // gets null.
    if (!button->IsRegistered()) {
        delete button;
        return nullptr;
    }
    LmFrameInfo face{};
    GetResFrame(&face, picture, 0);
    LmEvent click;
    MakeEvent(click, GetId(), event, p1, 0);
    button->Create(&face, &click, 0, 0);
    // Both sizes must be positive; with just one given, the button keeps the size Create gave it.
    if (w > 0 && h > 0)
        button->SetSize(w, h);
    button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
    button->SetSound(CLmButton::kSoundPress, "SndHitButton");
    if (text && *text)
        button->SetCaption(text, textColour, textSize);
    button->SetPos(x, y);
    LmAttachControlPart(background, button, this, 0.1, kPartMask);
    button->Show();
    button->Update();
    return button;
}

CLmButton* CSafeBoxDialog::AddCloseButton(int32_t event)
{
    CLmButton* close = AddButton(kClosePicture, "", 12, 0, event, 0, 0, 0);
    if (close) {
        // The button is made at 0, 0 first because its size is needed for the final place. With
        // the dialog's right edge at 400 and a button 20 wide, the centre is 400 - 7 - 10 = 383.
        close->SetPos(GetRight() - 7 - close->GetWidth() / 2, GetTop() + 1 + close->GetHeight() / 2);
        close->Update();
    }
    return close;
}

void CSafeBoxDialog::CentreOnView()
{
    SetPos(GetViewWidth() / 2, GetViewHeight() / 2);
    Update();
}

double CSafeBoxDialog::ClientLeft()
{
    host::RECT r{};
    GetClientRect(&r);
    // The client rectangle is relative to the dialog, so the result changes when the dialog moves
    // and should be read again afterwards.
    return GetLeft() + r.left;
}

double CSafeBoxDialog::ClientTop()
{
    host::RECT r{};
    GetClientRect(&r);
    return GetTop() + r.top;
}

int CSafeBoxDialog::ClientWidth()
{
    host::RECT r{};
    GetClientRect(&r);
    return Width(r);
}

int CSafeBoxDialog::ClientHeight()
{
    host::RECT r{};
    GetClientRect(&r);
    return Height(r);
}
