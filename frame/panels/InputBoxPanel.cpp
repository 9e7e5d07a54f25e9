/*
 * Puts a text entry inside a framed box that can be stretched to a given size. OnCreate makes a
 * back canvas, the box and the edit and keeps the last two as ids, looked up again at each use.
 * The size setters only store numbers; LayoutBox must be called afterwards to redraw the box and
 * fit the edit. The text methods pass through to the edit and have no effect without one.
 */
#include "frame/panels/InputBoxPanel.h"

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "frame/panels/BoxPicture.h"
#include "frame/panels/InputEdit.h"

namespace {

constexpr uint32_t kBoxMask = 0x1980A2;
constexpr uint32_t kEditStyle = 0x42000;
constexpr const char* kBoxPicture = "InputBoxBkg";

}  // namespace

CInputEdit* CInputBoxPanel::GetEdit()
{
    return m_edit ? dynamic_cast<CInputEdit*>(FindObjectById(m_edit)) : nullptr;
}

CLmCanvas* CInputBoxPanel::GetBox()
{
    return m_box ? dynamic_cast<CLmCanvas*>(FindObjectById(m_box)) : nullptr;
}

void CInputBoxPanel::OnCreate()
{
    LmFrameInfo picture{};
    GetResFrame(&picture, kBoxPicture, 0);
    CLmCanvas* back = CreateCanvas(picture.width, picture.height, 0xFF00FF);
    if (!back)
        return;
    // Where the widget was placed before it had content.
    back->SetPos(GetX(), GetY());
    SetContent(back, kLmControlContentMask);
    CLmCanvas* box = CreateCanvas(picture.width, picture.height, 0xFF00FF);
    if (box) {
        box->DrawFrame(&picture, 0, 0, -1, -1, 0, 1.0);
        LmAttachControlPart(this, box, back, 0.1, kBoxMask);
        box->Show();
        m_box = box->GetId();
    }
    auto* edit = new CInputEdit;
    AddObject(edit);
    if (edit->IsRegistered()) {
        // The edit is 4 pixels smaller each way, which leaves a border of 2 on every side, the
        // same border FillInterior keeps.
        edit->Create(picture.width - 4, picture.height - 4, kEditStyle);
        edit->SetFrameColor(kEditBackground);
        LmAttachControlPart(this, edit, back, 0.2, kLmControlPartMask);
        edit->Show();
        edit->TakeFocus();
        m_edit = edit->GetId();
    }
    FillInterior();
}

int CInputBoxPanel::GetBoxWidth()
{
    // A stored width of 0 means the picture's own width, so SetWidth(0) goes back to it. The
    // height works alike.
    if (m_width > 0)
        return m_width;
    LmFrameInfo picture{};
    GetResFrame(&picture, kBoxPicture, 0);
    return picture.width;
}

int CInputBoxPanel::GetBoxHeight()
{
    if (m_height > 0)
        return m_height;
    LmFrameInfo picture{};
    GetResFrame(&picture, kBoxPicture, 0);
    return picture.height;
}

void CInputBoxPanel::SetSize(int w, int h)
{
    // One negative value rejects both: SetSize(-1, 30) leaves the height unchanged too.
    if (w < 0 || h < 0)
        return;
    m_width = w;
    m_height = h;
}

void CInputBoxPanel::SetWidth(int w)
{
    if (w >= 0)
        m_width = w;
}

void CInputBoxPanel::SetHeight(int h)
{
    if (h >= 0)
        m_height = h;
}

void CInputBoxPanel::LayoutBox()
{
    CLmCanvas* box = GetBox();
    if (!box)
        return;
    LmFrameInfo picture{};
    GetResFrame(&picture, kBoxPicture, 0);
    const int W = GetBoxWidth(), H = GetBoxHeight();
    // Still possible when no size was stored and the picture lookup filled nothing in.
    if (W < 1 || H < 1)
        return;
    box->ResizeBuffer(W, H);
    box->SetSize(W, H);
    box->Clear();
    DrawNineSliceBox(box, picture, W, H);
    box->SetPos(GetX(), GetY());
    if (CInputEdit* edit = GetEdit()) {
        // With bit 0x4 set the edit fills the box inside its border, so H = 60 gives 56. Otherwise
        // it is a strip 14 high, centred in the box.
        const int h = (edit->GetFlags() & 0x4) ? H - 4 : 14;
        SizeEdit(edit, W - 4, h);
        edit->SetPos(box->GetX(), box->GetY());
        edit->Show();
    }
    // Clearing and redrawing the box wiped the interior colour, so it is filled again.
    FillInterior();
}

void CInputBoxPanel::FillInterior()
{
    CLmCanvas* box = GetBox();
    // Covers the picture's middle with the edit's background, so no seam shows around a lower
    // edit. A box of 100 by 30 is filled from 2, 2 to 98, 28.
    if (box)
        FillCanvasRect(box, 2, 2, box->GetPixelWidth() - 2, box->GetPixelHeight() - 2, kEditBackground);
}

void CInputBoxPanel::FocusEdit()
{
    if (CInputEdit* edit = GetEdit())
        edit->TakeFocus();
}

void CInputBoxPanel::ClearEdit()
{
    if (CInputEdit* edit = GetEdit())
        edit->Clear();
}

void CInputBoxPanel::InsertText(const char* text)
{
    if (CInputEdit* edit = GetEdit()) {
        edit->AppendText(text);
        edit->TakeFocus();
    }
}

std::string CInputBoxPanel::GetText()
{
    CInputEdit* edit = GetEdit();
    return edit ? edit->GetText() : std::string();
}

void CInputBoxPanel::FillRect(int x0, int y0, int x1, int y1, uint32_t colour)
{
    // This is the key colour the canvases were created with, so a fill in it is skipped.
    if (colour == 0xFF00FF)
        return;
    FillCanvasRect(GetBox(), x0, y0, x1, y1, colour);
}

void CInputBoxPanel::SetMaxLength(int n)
{
    // The limit is not kept in the panel, so it has to be set after OnCreate has made the edit.
    if (CInputEdit* edit = GetEdit())
        edit->SetMaxLength(n);
}

void CInputBoxPanel::SetEditFlags(int flags)
{
    if (CInputEdit* edit = GetEdit())
        edit->SetEditFlags(flags);
}

int CInputBoxPanel::GetEditFlags()
{
    CInputEdit* edit = GetEdit();
    // A result of 0 can mean no flags or no edit.
    return edit ? edit->GetEditFlags() : 0;
}
