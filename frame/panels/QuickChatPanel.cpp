/*
 * Builds an entry field from a box canvas, an edit and a drop-down button, and offers earlier
 * entries in a list. OnCreate makes the parts and stores their ids; the getters look them up again
 * at each use, so callers must expect null. LayoutBox derives the size and place of all three from
 * one width and runs again when that width changes. The list is made by the first AddHistory call,
 * and a pick from it comes back through OnEvent, which puts the picked text in the edit.
 */
#include "frame/panels/QuickChatPanel.h"

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmTextButton.h"
#include "frame/panels/BoxPicture.h"
#include "frame/panels/InputBoxPanel.h"
#include "frame/panels/InputEdit.h"

namespace {

constexpr uint32_t kBoxMask = 0x1980A2;
constexpr uint32_t kEditStyle = 0x42000;
constexpr uint32_t kListKey = 0x2E7412;
constexpr uint32_t kItemColour = 0xA40755;
constexpr double kListDepth = 95000;

}  // namespace

// ---- list --------------------------------------------------------------------------------------
bool CQuickChatList::RemoveItem(const char* caption)
{
    CLmMenuItem* item = FindItem(caption);
    // The overload taking the item unlinks it first; the object is deleted only after it has left
    // the list.
    if (!item || !CLmPopupMenu::RemoveItem(item))
        return false;
    DeleteObject(item, 1);
    return true;
}

// ---- panel -------------------------------------------------------------------------------------
CInputEdit* CQuickChatPanel::GetEdit()
{
    // Id 0 means the part was not made; the cast also gives null when the object found is of
    // another type.
    return m_edit ? dynamic_cast<CInputEdit*>(FindObjectById(m_edit)) : nullptr;
}

CLmButton* CQuickChatPanel::GetButton()
{
    return m_button ? dynamic_cast<CLmButton*>(FindObjectById(m_button)) : nullptr;
}

CQuickChatList* CQuickChatPanel::GetList()
{
    return m_list ? dynamic_cast<CQuickChatList*>(FindObjectById(m_list)) : nullptr;
}

CLmCanvas* CQuickChatPanel::GetBox()
{
    return m_box ? dynamic_cast<CLmCanvas*>(FindObjectById(m_box)) : nullptr;
}

int CQuickChatPanel::GetBoxWidth()
{
    // A width of 0 stands for the picture's own width, so the box has a usable size before
    // SetWidth is called.
    if (m_width > 0)
        return m_width;
    LmFrameInfo picture{};
    GetResFrame(&picture, "InputBoxBkg", 0);
    return picture.width;
}

void CQuickChatPanel::OnCreate()
{
    LmFrameInfo picture{};
    GetResFrame(&picture, "InputBoxBkg", 0);
    CLmCanvas* back = CreateCanvas(picture.width, picture.height, 0xFF00FF);
    if (!back)
        return;
    // Where the widget was placed before it had content.
    back->SetPos(GetX(), GetY());
    SetContent(back, kLmControlContentMask);
    // The visible box is a canvas apart from the content one: LayoutBox resizes and redraws it,
    // while the content keeps the picture's size.
    if (CLmCanvas* box = CreateCanvas(picture.width, picture.height, 0xFF00FF)) {
        LmAttachControlPart(this, box, back, 0.1, kBoxMask);
        box->Show();
        m_box = box->GetId();
    }
    auto* edit = new CInputEdit;
    AddObject(edit);
    if (edit->IsRegistered()) {
        // The height given here lasts, because LayoutBox passes the edit's own height back and
        // changes only the width.
        edit->Create(picture.width - 20, picture.height - 4, kEditStyle);
        edit->SetFrameColor(CInputBoxPanel::kEditBackground);
        LmAttachControlPart(this, edit, back, 0.2, kLmControlPartMask);
        edit->Show();
        m_edit = edit->GetId();
    }
    LmFrameInfo arrow{};
    GetResFrame(&arrow, "btnQuickChat", 0);
    auto* button = new CLmButton;
    AddObject(button);
    if (button->IsRegistered()) {
        LmEvent click;
        // The click is addressed to the panel itself and returns in OnEvent as kQuickChatToggle.
        MakeEvent(click, GetId(), kQuickChatToggle, 0, 0);
        button->Create(&arrow, &click, 0, 0);
        button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
        button->SetSound(CLmButton::kSoundPress, "SndHitButton");
        LmAttachControlPart(this, button, back, 0.2, kLmControlPartMask);
        button->Show();
        m_button = button->GetId();
    }
    // Comes last because LayoutBox finds the parts through the ids stored above.
    LayoutBox();
}

void CQuickChatPanel::LayoutBox()
{
    CLmCanvas* box = GetBox();
    if (!box)
        return;
    LmFrameInfo picture{};
    GetResFrame(&picture, "InputBoxBkg", 0);
    const int W = GetBoxWidth(), H = picture.height;
    // Without a picture the height is 0 and the parts stay as they are.
    if (W < 1 || H < 1)
        return;
    box->ResizeBuffer(W, H);
    box->SetSize(W, H);
    box->Clear();
    DrawSlicedBox(box, picture, W, H, false);
    box->SetPos(GetX(), GetY());
    CLmButton* button = GetButton();
    const int bw = button ? int(button->GetWidth()) : 0;
    double editY = box->GetY();
    if (CInputEdit* edit = GetEdit()) {
        // SetPos takes a centre. With a box 200 wide centred at 300 and a button 20 wide, the edit
        // gets 180 and is centred at 300 - 10 + 3 = 293, while the button is centred at 400 - 10 +
        // 1 = 391, on the box's right end.
        SizeEdit(edit, W - bw, int(edit->GetHeight()));
        edit->SetPos(box->GetX() - bw / 2 + 3, box->GetY());
        editY = edit->GetY();
    }
    if (button)
        button->SetPos(box->GetRight() - bw / 2 + 1, editY);
    Update();
}

void CQuickChatPanel::SetWidth(int w)
{
    // A negative width becomes 0 and so selects the picture's width.
    m_width = w < 0 ? 0 : w;
    LayoutBox();
}

void CQuickChatPanel::InsertText(const char* text)
{
    if (CInputEdit* edit = GetEdit()) {
        // The text is added to what the edit holds, so a caller that wants to replace it calls
        // ClearEdit first, as OnEvent does.
        edit->AppendText(text);
        edit->TakeFocus();
    }
}

void CQuickChatPanel::ClearEdit()
{
    if (CInputEdit* edit = GetEdit())
        edit->Clear();
}

void CQuickChatPanel::FocusEdit()
{
    if (CInputEdit* edit = GetEdit())
        edit->TakeFocus();
}

std::string CQuickChatPanel::GetText()
{
    CInputEdit* edit = GetEdit();
    return edit ? edit->GetText() : std::string();
}

void CQuickChatPanel::SetMaxLength(int n)
{
    if (CInputEdit* edit = GetEdit())
        edit->SetMaxLength(n);
}

void CQuickChatPanel::AddHistory(const char* text)
{
    if (!text)
        return;
    CQuickChatList* list = GetList();
    if (!list) {
        list = new CQuickChatList;
        AddObject(list);
        // An unregistered list has no other owner and is deleted here; the text is then not
        // recorded, and the next call tries again.
        if (!list->IsRegistered()) {
            delete list;
            return;
        }
        list->Create(GetBoxWidth() - 2, 20, 12, kListKey);
        list->SetTopLayer();
        list->SetInputTarget(1);
        list->SetDepth(kListDepth);
        list->Hide();
        m_list = list->GetId();
    }
    // Room is made before the new entry goes in, so the seventh text pushes out the oldest and six
    // remain. Only the pointer leaves m_history; the string itself stays in m_texts.
    if (int(m_history.size()) >= kHistoryMax) {
        list->RemoveItem(m_history.front()->c_str());
        m_history.pop_front();
    }
    // The click below carries the address of this copy, not of the caller's buffer. A std::list
    // does not move its elements when it grows, so the address holds as long as the string is
    // neither erased nor changed.
    m_texts.push_back(text);
    const std::string* stored = &m_texts.back();
    m_history.push_back(stored);
    LmEvent click;
    MakeEvent(click, GetId(), kQuickChatPicked, reinterpret_cast<intptr_t>(stored->c_str()),
              reinterpret_cast<intptr_t>(list));
    list->AddItem(stored->c_str(), &click, kItemColour, 0);
}

void CQuickChatPanel::ToggleList()
{
    CQuickChatList* list = GetList();
    CLmButton* button = GetButton();
    // Before the first AddHistory there is no list, and the button has no effect.
    if (!list)
        return;
    if (list->IsShown()) {
        list->Hide();
        list->Update();
        return;
    }
    SetFocusObject(list->GetId());
    // Both halves turn edges into a centre: the list's top meets the button's bottom and the right
    // edges line up. With the button's right edge at 500 and a list 198 wide, the centre is at
    // 401.
    if (button)
        list->SetPos(button->GetRight() - list->GetWidth() / 2, button->GetBottom() + list->GetHeight() / 2);
    list->Show();
    list->Layout();
    list->Update();
}

int CQuickChatPanel::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kQuickChatToggle:
        ToggleList();
        break;
    case kQuickChatPicked: {
        // This pointer leads into m_texts, which is why that list must not be trimmed along with
        // the history.
        const char* text = reinterpret_cast<const char*>(event->p1);
        ClearEdit();
        InsertText(text ? text : "");
        if (CQuickChatList* list = GetList()) {
            list->Hide();
            list->Update();
        }
        break;
    }
    default:
        break;
    }
    // Both events handled above also go on to the base class, whose answer is returned.
    return CLmWidget::OnEvent(event);
}
