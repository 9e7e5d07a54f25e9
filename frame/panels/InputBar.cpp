/*
 * Builds the strip's canvas, entry box, buttons and menus, lays them out, and moves silver between
 * the table and the safe box. Parts are held as object ids, so the getters look them up afresh and
 * give null once one is gone. Chat clicks, submits and phrases go out as events to the object
 * named SubSystem, while deposit menu items come back to the bar's own OnEvent. A chosen preset
 * runs SetSilverTo, which deposits a surplus at once; a shortfall first asks about protection and
 * ends in TakeToAmount, directly or after the keypad's event. The requests share m_requestRunning,
 * which turns away a second one during the wait.
 */
#include "frame/panels/InputBar.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/BoxPicture.h"
#include "frame/panels/NumKeyPadDlg.h"
#include "frame/panels/PopupMenu.h"
#include "frame/panels/SafeBoxDlg.h"
#include "frame/panels/SubSystem.h"
#include "host/Clock.h"
#include "host/Profile.h"

namespace {

// The side bar sizes the bar: its parts keep their own sizes (no LM_CHILD_SIZE).
constexpr uint32_t kBoxMask = 0x180A2 & ~LM_CHILD_SIZE;
constexpr uint32_t kPartMask = kLmControlPartMask & ~LM_CHILD_SIZE;
constexpr uint32_t kEditStyle = 0x42000;
constexpr uint32_t kEditText = 0x414A28;
constexpr uint32_t kPhraseKey = 0x2E7412;
constexpr uint32_t kPhraseColour = 0xA40755;
// TogglePhraseMenu ignores a click that comes within this time of the press that closed the menu.
constexpr uint32_t kPhraseCloseClickMs = 1000;
constexpr uint32_t kDepositKey = 0xBEDCD2;
constexpr const char* kSilverButton = "系统栏划银按钮";
constexpr int kDefaultPresets[CInputBar::kPresets] = {100, 200, 500, 1000, 10000, 30000};
// Eight digits, so an accepted value fits an int and the cast in LoadDepositPresets loses nothing.
constexpr long kPresetMax = 99999999;

// The frame starts zeroed, so a lookup that fills nothing in leaves a width and height of 0.
LmFrameInfo Picture(CLmEngineObject* o, const char* name)
{
    LmFrameInfo info{};
    o->GetResFrame(&info, name, 0);
    return info;
}

// A 64-bit difference as the request's 32-bit amount.
int Amount(int64_t v)
{
    // Clamped rather than cut: a difference of 3,000,000,000 becomes 2,147,483,647, where a plain
    // cast would turn it negative.
    return int(std::min<int64_t>(std::max<int64_t>(v, INT_MIN), INT_MAX));
}

std::string PresetCaption(int amount)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d 两", amount);
    return text;
}

}  // namespace

// ---- children ----------------------------------------------------------------------------------
CLmRichEdit* CInputBar::GetEdit()
{
    // Null comes back for id 0, for an object that is gone and for one of another type, so callers
    // test the result each time. The getters below work the same way.
    return dynamic_cast<CLmRichEdit*>(Find(m_edit));
}
CLmCanvas* CInputBar::GetBackground()
{
    return dynamic_cast<CLmCanvas*>(Find(m_background));
}
CLmCanvas* CInputBar::GetInputBox()
{
    return dynamic_cast<CLmCanvas*>(Find(m_inputBox));
}
CLmButton* CInputBar::GetQuickChatButton()
{
    return dynamic_cast<CLmButton*>(Find(m_quickChatButton));
}
CLmButton* CInputBar::GetSendButton()
{
    return dynamic_cast<CLmButton*>(Find(m_sendButton));
}
CLmPopupMenu* CInputBar::GetPhraseMenu()
{
    return dynamic_cast<CLmPopupMenu*>(Find(m_phraseMenu));
}
CPopupMenu* CInputBar::GetQuickDepositMenu()
{
    return dynamic_cast<CPopupMenu*>(Find(m_quickDepositMenu));
}
CLmObject* CInputBar::GetSystemButton(int place)
{
    // Places run from 0 to 19 in the order Layout draws them, left to right. A place outside that
    // range gives null, as does an empty one.
    return place >= 0 && place < kSystemButtons ? Find(m_systemButtons[place]) : nullptr;
}

int32_t CInputBar::SideBarId()
{
    // The lookup is by name on every call, because the side bar may get its name only after the
    // bar exists. Until then the result is 0.
    CLmObject* side = FindObjectByName("SubSystem");
    return side ? side->GetId() : 0;
}

// ---- creation and layout -----------------------------------------------------------------------
void CInputBar::OnCreate()
{
    SetName("InputBar");
    const int32_t side = SideBarId();
    const LmFrameInfo barPicture = Picture(this, "SystemInputBar");
    CLmCanvas* back = CreateCanvas(barPicture.width, barPicture.height, 0xFF00FF);
    // The other parts are attached to this canvas, so without it creation stops here, the stored
    // ids stay 0 and Layout does nothing.
    if (!back)
        return;
    back->DrawFrame(&barPicture, 0, 0, -1, -1, 0, 1.0);
    back->Show();
    // Where the widget was placed before it had content.
    back->SetPos(GetX(), GetY());
    SetContent(back, kLmControlContentMask);
    m_background = back->GetId();

    const LmFrameInfo boxPicture = Picture(this, "InputBoxBkg");
    if (CLmCanvas* box = CreateCanvas(boxPicture.width, boxPicture.height, 0xFF00FF)) {
        box->DrawFrame(&boxPicture, 0, 0, -1, -1, 0, 1.0);
        LmAttachControlPart(back, box, this, 0.1, kBoxMask);
        box->Show();
        m_inputBox = box->GetId();
    }
    auto* edit = new CLmRichEdit;
    AddObject(edit);
    if (edit->IsRegistered()) {
        // The width of 168 is provisional, as Layout sets the real one from the bar's width. The
        // height leaves 4 pixels of the box picture free for its frame.
        edit->Create(168, boxPicture.height - 4, kEditStyle);
        if (CLmCanvas* frame = edit->GetFrameCanvas())
            frame->SetTransparentColour(0xFF00FF);
        edit->SetFrameColor(0xFF00FF);
        edit->SetTextColor(kEditText);
        edit->SetSubmitEvent(side, kInputBarSubmitted, 0);
        LmAttachControlPart(back, edit, this, 0.2, kPartMask);
        edit->Show();
        m_edit = edit->GetId();
    }
    // Each row ties a button's picture to the event it fires and to the field that receives its
    // id, so both buttons go through the same steps.
    const struct {
        const char* picture;
        int32_t event;
        int32_t* id;
    } buttons[] = {{"btnQuickChat", kInputBarQuickChat, &m_quickChatButton},
                   {"btnSendChat", kInputBarSendClicked, &m_sendButton}};
    for (const auto& b : buttons) {
        const LmFrameInfo picture = Picture(this, b.picture);
        auto* button = new CLmButton;
        AddObject(button);
        // A button that did not register is deleted here and its id stays 0. The getter then
        // returns null and Layout leaves the button out.
        if (!button->IsRegistered()) {
            delete button;
            continue;
        }
        LmEvent click;
        // The receiver id may still be 0 at this point; RefreshTargets sets it again once the side
        // bar can be found by name.
        MakeEvent(click, side, b.event, 0, 0);
        button->Create(&picture, &click, 0, 0);
        button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
        button->SetSound(CLmButton::kSoundPress, "SndHitButton");
        LmAttachControlPart(back, button, this, 0.3, kPartMask);
        button->Show();
        *b.id = button->GetId();
    }
    // Runs last because it finds the parts through the ids stored above.
    Layout();
}

void CInputBar::RefreshTargets()
{
    // The side bar may be named after it made the bar.
    const int32_t side = SideBarId();
    // Without a side bar the targets set earlier stay as they are.
    if (!side)
        return;
    LmEvent click;
    if (CLmButton* quick = GetQuickChatButton())
        quick->SetClickEvent(&MakeEvent(click, side, kInputBarQuickChat, 0, 0));
    if (CLmButton* send = GetSendButton())
        send->SetClickEvent(&MakeEvent(click, side, kInputBarSendClicked, 0, 0));
    if (CLmRichEdit* edit = GetEdit())
        edit->SetSubmitEvent(side, kInputBarSubmitted, 0);
}

// Places everything from the bar's current size, so it must run again after a resize or a new
// system button. Positions are the centres of the parts, which is why half widths and half heights
// are added or taken off throughout.
void CInputBar::Layout()
{
    CLmCanvas* back = GetBackground();
    if (!back)
        return;
    RefreshTargets();
    const int W = int(GetWidth()), H = int(GetHeight());
    const double left = GetLeft(), top = GetTop();

    // The first centre lies 20 from the left edge and each next one follows by the previous width
    // plus 10: buttons 60 wide stand at 20, 90 and 160. Free places and vanished buttons use up no
    // room.
    double x = 20;
    for (int32_t id : m_systemButtons) {
        if (CLmObject* button = Find(id)) {
            button->SetPos(left + x, top + button->GetHeight() / 2 + 6);
            button->Update();
            x += button->GetWidth() + 10;
        }
    }

    const LmFrameInfo barPicture = Picture(this, "SystemInputBar");
    // A size below one pixel cannot be drawn, so the old picture stays. Otherwise the buffer is
    // resized and cleared before the sliced picture is drawn into it.
    if (W >= 1 && H >= 1) {
        back->ResizeBuffer(W, H);
        back->SetSize(W, H);
        back->Clear();
        DrawSlicedBox(back, barPicture, W, H, true);
    }

    const LmFrameInfo boxPicture = Picture(this, "InputBoxBkg");
    const LmFrameInfo sendPicture = Picture(this, "btnSendChat");
    const LmFrameInfo quickPicture = Picture(this, "btnQuickChat");
    // B is the box width left beside the send button. With W = 400 and a send picture 60 wide, B
    // is 312: the box spans 10 to 322 from the left edge and the send button 330 to 390, which
    // leaves a gap of 8.
    const int B = W - sendPicture.width - 28, boxH = boxPicture.height;
    CLmCanvas* box = GetInputBox();
    double boxX = left + B / 2.0 + 10, boxY = top + boxH / 2.0 + 32;
    // When the bar is too narrow for a box, the box keeps its last size, but the edit and the
    // buttons below are still placed.
    if (box && B >= 1 && boxH >= 1) {
        box->ResizeBuffer(B, boxH);
        box->SetSize(B, boxH);
        box->Clear();
        DrawSlicedBox(box, boxPicture, B, boxH, false);
        box->SetPos(boxX, boxY);
        box->Update();
    }
    double editY = boxY;
    if (CLmRichEdit* edit = GetEdit()) {
        // The quick-chat button shares the box with the edit. With B = 312 and a button 20 wide,
        // the edit is 284 wide and spans 17 to 301, and the button spans 303 to 323.
        SizeEdit(edit, B - quickPicture.width - 8, int(edit->GetHeight()));
        edit->SetPos(boxX - quickPicture.width / 2 + 3, boxY);
        edit->Update();
        // Read back from the edit, so that both buttons line up with the height it really has.
        // Without an edit they use the middle of the box.
        editY = edit->GetY();
    }
    if (CLmButton* quick = GetQuickChatButton()) {
        quick->SetPos(boxX + B / 2.0 - quick->GetWidth() / 2 + 1, editY);
        quick->Update();
    }
    if (CLmButton* send = GetSendButton()) {
        send->SetPos(left + W - send->GetWidth() / 2 - 10, editY);
        send->Update();
    }
    Update();
    // The safe-box dialogs stay in the middle of a resized view.
    for (const char* name : {"SafeBoxDlg", "SetDepositDlg", "NumKeyPadDlg"}) {
        // A name that is not found and an object of another class both end as null here, and a
        // hidden dialog is skipped too.
        auto* dialog = dynamic_cast<CSafeBoxDialog*>(FindObjectByName(name));
        if (!dialog || !dialog->IsShown())
            continue;
        dialog->CentreOnView();
        // The safe box has transfer dialogs of its own, which have to follow it to the new middle.
        if (auto* box = dynamic_cast<CSafeBoxDlg*>(dialog))
            box->CenterTransferDialogs();
    }
}

void CInputBar::OpenSafeBox()
{
    ::OpenSafeBox(this);
}

void CInputBar::ShowSetDepositDlg()
{
    ::ShowSetDepositDlg(this, m_presets);
}

void CInputBar::ShowKeypad(int show, int number, int mode)
{
    ShowProtectionKeypad(this, show, number, mode);
}

int CInputBar::GetKeypadDigest()
{
    // The digest can be read only once, so it has to go straight into the take that needs it, as
    // OnEvent does.
    return TakeKeypadDigest(this);
}

int CInputBar::AddSystemButton(CLmObject* object)
{
    if (!object)
        return 0;
    // A place counts as free when its id is 0 or its object is gone, so places of deleted buttons
    // are used again. The first free one wins, which also decides the button's position in the
    // row.
    for (int32_t& id : m_systemButtons) {
        if (!Find(id)) {
            id = object->GetId();
            Layout();
            return 1;
        }
    }
    return 0;
}

// ---- the entry ---------------------------------------------------------------------------------
void CInputBar::InsertInputText(const char* text)
{
    if (CLmRichEdit* edit = GetEdit()) {
        // Null counts as empty text: nothing is added, but the entry still takes the focus.
        edit->AppendText(text ? text : "");
        edit->TakeFocus();
    }
}

void CInputBar::ClearInput()
{
    if (CLmRichEdit* edit = GetEdit())
        edit->Clear();
}

void CInputBar::SubmitInput()
{
    // The submit event goes to the receiver id stored in the edit, so that id is brought up to
    // date before the text is sent.
    RefreshTargets();
    if (CLmRichEdit* edit = GetEdit())
        edit->Submit();
}

int CInputBar::IsEditActive()
{
    CLmRichEdit* edit = GetEdit();
    // This is the edit's node count and not a plain 0 or 1, so test it only against zero.
    return edit ? edit->GetNodeCount() : 0;
}

// ---- quick phrases -----------------------------------------------------------------------------
void CInputBar::AddQuickPhrase(const char* text)
{
    if (!text)
        return;
    // The menu is made with the first phrase, so before that GetPhraseMenu returns null and
    // TogglePhraseMenu has nothing to open.
    CLmPopupMenu* menu = GetPhraseMenu();
    if (!menu) {
        menu = new CLmPopupMenu;
        AddObject(menu);
        if (!menu->IsRegistered()) {
            delete menu;
            return;
        }
        menu->Create(PhraseMenuWidth(), 20, 12, kPhraseKey);
        menu->SetTopLayer();
        menu->SetInputTarget(1);
        menu->SetDepth(10000);
        menu->Hide();
        // The bar listens for the focus loss itself, because OnEvent has to find out whether the
        // press that caused it landed on the quick-chat button.
        menu->BindEvent(kLmEvLostFocus, GetId(), kInputBarPhraseMenuLost, 0, 0);
        m_phraseMenu = menu->GetId();
    }
    // Stored before the event is made, because p1 has to point at the list's own copy. The
    // caller's text need not outlive this call, but the list entry must outlive the menu item.
    m_phrases.push_back(text);
    // The side bar should already have its name here: RefreshTargets renews the buttons and the
    // edit, not the items of this menu.
    LmEvent click;
    // The menu travels as its id: the side bar finds it, or nothing once it is gone.
    MakeEvent(click, SideBarId(), kInputBarPhrase, reinterpret_cast<intptr_t>(m_phrases.back().c_str()),
              menu->GetId());
    menu->AddItem(m_phrases.back().c_str(), &click, kPhraseColour, 0);
}

void CInputBar::TogglePhraseMenu()
{
    CLmPopupMenu* menu = GetPhraseMenu();
    if (!menu)
        return;
    // The press on the button already closed the menu (a click lasts well under a second).
    const uint32_t closedAt = m_phraseMenuClosedByButton;
    // Cleared on reading, so one press holds back one click at most.
    m_phraseMenuClosedByButton = 0;
    // With the menu closed at tick 5001, a click at 5120 is 119 ms later and leaves it closed,
    // while a click at 6500 opens it again.
    if (closedAt != 0 && !menu->IsShown() && host::GetTickCount() - closedAt < kPhraseCloseClickMs)
        return;
    if (menu->IsShown()) {
        menu->Hide();
        menu->Update();
        return;
    }
    // The menu needs the focus before it can lose it, and that loss is what reports a press
    // elsewhere.
    SetFocusObject(menu->GetId());
    // Lines up the right edges and sets the menu on top of the button: a menu 200 wide under a
    // right edge of 500 is centred at 400 and spans 300 to 500.
    if (CLmButton* quick = GetQuickChatButton())
        menu->SetPos(quick->GetRight() - menu->GetWidth() / 2, quick->GetTop() - menu->GetHeight() / 2);
    menu->Show();
    menu->Layout();
    menu->Update();
}

// ---- quick deposit -----------------------------------------------------------------------------
void CInputBar::CreateQuickDepositMenu(int width, int itemHeight)
{
    // A second call changes nothing while the menu exists, so the first width and item height stay
    // in force.
    if (GetQuickDepositMenu())
        return;
    auto* menu = new CPopupMenu;
    AddObject(menu);
    if (!menu->IsRegistered()) {
        delete menu;
        return;
    }
    menu->Create(width + 2, itemHeight, 12, kDepositKey);
    menu->SetInputTarget(1);
    menu->SetDepth(GetDepth() + 100);
    menu->Hide();
    m_quickDepositMenu = menu->GetId();
    LmEvent click;
    // The order of adding fixes the item numbers: presets are 0 to 5, the set-silver entry 6 and
    // the safe box 7. ItemAt below and UpdatePresetItems rely on this, so a new entry in between
    // would shift them. The preset's index travels as p1.
    for (int i = 0; i < kPresets; ++i) {
        MakeEvent(click, GetId(), kInputBarPresetItem, i, 0);
        menu->AddItem(PresetCaption(m_presets[i]).c_str(), &click, 0, 0, 0);
        menu->MarkLastSeparator();
    }
    MakeEvent(click, GetId(), kInputBarSetSilverItem, 0, 0);
    menu->AddItem("快速设银", &click, 0, 0, 0);
    menu->MarkLastSeparator();
    MakeEvent(click, GetId(), kInputBarSafeBoxItem, 0, 0);
    menu->AddItem("保 险 箱", &click, 0, 0, 0);
    menu->SetBorderColour(0x0A503C);
    menu->SetItemBackgrounds(0xBEDCD2, 0x55C8E1, 0x6000);
    menu->CentreTexts();
    menu->SetSeparatorColours(0xAFC8BE, 0xC8E6DC);
    menu->SetSeparatorInset(1);
    // Beside the menu's own hide on focus loss.
    menu->BindEvent(kLmEvLostFocus, GetId(), kInputBarDepositMenuLost, 0, 0);
    if (CPopupMenuItem* item = menu->ItemAt(6)) {
        item->SetIcon(Picture(this, "快速设银图标"));
        item->OnStateChanged(CLmTextButton::kLookNormal);
    }
    if (CPopupMenuItem* item = menu->ItemAt(7)) {
        item->SetIcon(Picture(this, "保险箱图标"));
        item->OnStateChanged(CLmTextButton::kLookNormal);
    }
    // Sets the enabled state as well, which AddItem above was not given.
    UpdatePresetItems();
}

void CInputBar::ShowQuickDepositMenu(int show)
{
    CPopupMenu* menu = GetQuickDepositMenu();
    if (!menu)
        return;
    auto* button = dynamic_cast<CLmButton*>(FindObjectByName(kSilverButton));
    // A nonzero show works as a toggle, with the silver button's held state as its memory: not
    // held opens the menu, held closes it. Without that button, show opens the menu each time.
    if (show && !(button && button->IsHeld())) {
        if (button)
            button->SetHeld(1);
        SetFocusObject(menu->GetId());
        if (CLmObject* side = FindObjectByName("SubSystem")) {
            // The side bar is an area: its rectangle, not its object's size, is where it stands.
            double right = side->GetRight(), bottom = side->GetBottom(), input = GetHeight();
            if (auto* sideBar = dynamic_cast<CSubSystem*>(side)) {
                host::RECT r{};
                sideBar->GetRect(&r);
                right = r.right;
                bottom = r.bottom;
                input = sideBar->GetInputBarHeight();
            }
            // The menu stands on the input bar, 50 in from the right edge. With right 1000, bottom
            // 700, input 100 and a menu of 160 by 200, the centre is 870, 500, so it spans 790 to
            // 950 and ends at 600.
            menu->SetPos(right - menu->GetWidth() / 2 - 50, bottom - input - menu->GetHeight() / 2);
        }
        menu->Show();
        menu->LayoutItems();
    } else if (show) {
        // This branch is reached only when the button exists and is held, so the pointer needs no
        // test.
        button->SetHeld(0);
        SetFocusObject(0);
        menu->Hide();
    } else {
        // A plain hide leaves the button's held state alone; the focus-loss event in OnEvent is
        // what releases it.
        menu->Hide();
    }
    menu->Update();
}

void CInputBar::LoadDepositPresets()
{
    // Without an app the current presets stay. This fills only m_presets, so an open menu shows
    // new amounts after UpdatePresetItems.
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    const std::string file = app->GetUserDataFile();
    bool lastSet = false;
    for (int i = 0; i < kPresets; ++i) {
        char key[8], value[32] = {};
        std::snprintf(key, sizeof(key), "Fix%d", i);
        host::GetPrivateProfileString("FIXDEPOSIT", key, "", value, sizeof(value), file.c_str());
        // Only whole amounts in range: "0" or a wrapped number would move all the silver.
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(value, &end, 10);
        // An entry without a leading number, such as "abc", leaves end at value and falls back to
        // the default of its own place.
        const bool valid = end != value && errno == 0 && v >= 1 && v <= kPresetMax;
        m_presets[i] = valid ? int(v) : kDefaultPresets[i];
        if (i == kPresets - 1)
            lastSet = value[0] != 0;
    }
    // An empty or missing last entry, Fix5, marks the whole set as not saved: Fix0 = 300 without a
    // Fix5 still gives all six defaults. A Fix5 of "abc" is not empty, so only that preset falls
    // back, to 30000.
    if (!lastSet)
        std::copy(std::begin(kDefaultPresets), std::end(kDefaultPresets), m_presets);
}

void CInputBar::UpdatePresetItems()
{
    CPopupMenu* menu = GetQuickDepositMenu();
    if (!menu)
        return;
    CGameFrameApp* app = GetFrameApp();
    // Without an app the presets are disabled. Entries 6 and 7 are not touched here, so setting
    // the presets and the safe box do not depend on this test.
    const bool allowed = app && app->CanQuickDeposit();
    for (int i = 0; i < kPresets; ++i) {
        CPopupMenuItem* item = menu->ItemAt(i);
        if (!item)
            continue;
        item->SetText(PresetCaption(m_presets[i]).c_str());
        item->SetBold(allowed ? 0 : 1);
    }
    // The captions may have changed length, for instance from 100 to 30000, so they are centred
    // again.
    menu->CentreTexts();
    for (int i = 0; i < kPresets; ++i)
        if (CPopupMenuItem* item = menu->ItemAt(i))
            item->SetEnabled(allowed ? 1 : 0);
}

// ---- moving silver -----------------------------------------------------------------------------
int64_t CInputBar::CurrentSilver()
{
    CGameFrameApp* app = GetFrameApp();
    GamePlayerRecord* seat = app ? app->GetSeatRecord(app->GetMyChair()) : nullptr;
    // A missing seat record and an empty purse both give 0, so callers cannot tell them apart.
    return seat ? int64_t(seat->silver) : 0;
}

void CInputBar::ShowBarMessage(const char* text)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->ShowTableMessage(text, nullptr, nullptr, 10, 48, "zvf打牌");
}

void CInputBar::SetSilverTo(int target)
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    // A request that is already running makes this call end without a message.
    if (!app || !connection || m_requestRunning)
        return;
    const int64_t current = CurrentSilver();
    const std::string game = app->GetGameName();
    if (target == current) {
        ShowBarMessage("当前银子等于设定值。");
        return;
    }
    std::string text;
    char message[256];
    if (target < current) {
        // A surplus goes straight to the safe box with no password step: carrying 5000 with a
        // target of 1000 deposits 4000.
        int amount = Amount(current - target);
        int code = 0;
        // Set before the wait notice and cleared after it, because clicks can still arrive during
        // the wait and would otherwise start a second transfer.
        m_requestRunning = true;
        app->ShowWaitNotice("正在存银子，请您稍候......", 1);
        const bool done = connection->TransferToSafeBox(text, amount, code);
        app->ShowWaitNotice("", 0);
        m_requestRunning = false;
        // Only a success builds its own message; after a failure the text is shown as the request
        // left it.
        if (done) {
            std::snprintf(message, sizeof(message),
                          "设定成功。\r\n\r\n(已经存入保险箱 %" PRId64 " 两，%s当前有银子 %d 两)",
                          current - target, game.c_str(), target);
            text = message;
        }
        ShowBarMessage(text.c_str());
        return;
    }
    // From here on silver is missing, and taking it out may need the protection password, so that
    // is asked first. The buffer is zeroed, so number is 0 if the answer leaves those bytes alone.
    uint8_t answer[24] = {};
    int code = 0;
    m_requestRunning = true;
    app->ShowWaitNotice("正在查询保护密码，请稍等......", 1);
    const bool set = connection->QuerySafeBoxProtection(text, answer, code);
    app->ShowWaitNotice("", 0);
    m_requestRunning = false;
    int32_t number = 0;
    std::memcpy(&number, answer + 4, sizeof(number));
    // A success means a password is set, whatever the first word says; "none" is 60000.
    if (set) {
        // Kept for the keypad's done event, which carries no amount of its own. It has to be
        // stored before the keypad opens.
        m_targetAmount = target;
        ShowKeypad(1, number, 1);
    } else if (code == kInputBarNoProtection) {
        // No protection password: the take needs no answer.
        TakeToAmount(target, 0);
    } else {
        ShowBarMessage(text.c_str());
    }
}

void CInputBar::TakeToAmount(int target, int digest)
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    if (!app || !connection || m_requestRunning)
        return;
    // A target of 0 stands for the preset chosen last. The clamp keeps the index between 0 and 5.
    if (target == 0)
        target = m_presets[std::clamp(m_presetIndex, 0, kPresets - 1)];
    // Read again, as the silver may have changed while the keypad was open. If the player already
    // carries enough, nothing is taken; with 300 in hand and a target of 1000, the request is for
    // 700.
    const int64_t current = CurrentSilver();
    if (current >= target)
        return;
    std::string text;
    m_requestRunning = true;
    app->ShowWaitNotice("正在取银子，请您稍等......", 1);
    const bool done = connection->TransferFromSafeBox(text, Amount(target - current), digest);
    app->ShowWaitNotice("", 0);
    m_requestRunning = false;
    if (done) {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "设定成功。\r\n\r\n(已经从保险箱中取出 %" PRId64 " 两，%s当前有银子 %d 两)",
                      int64_t(target) - current, app->GetGameName().c_str(), target);
        text = message;
    }
    ShowBarMessage(text.c_str());
}

// ---- events ------------------------------------------------------------------------------------
int CInputBar::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kInputBarSafeBoxItem:
        OpenSafeBox();
        ShowQuickDepositMenu(0);
        return 1;
    case kInputBarSetSilverItem:
        ShowSetDepositDlg();
        ShowQuickDepositMenu(0);
        return 1;
    case kInputBarKeypadDone:
        TakeToAmount(m_targetAmount, GetKeypadDigest());
        return 1;
    case kInputBarPresetItem:
        // p1 is used as an array index, so a value outside 0 to 5 moves no silver, though the menu
        // still closes.
        if (event->p1 >= 0 && event->p1 < kPresets) {
            // Remembered so that TakeToAmount can fall back on it when its target is 0.
            m_presetIndex = int(event->p1);
            SetSilverTo(m_presets[m_presetIndex]);
        }
        ShowQuickDepositMenu(0);
        return 1;
    case kFrEvQuickDeposit:
        // Here p1 is the amount itself, not an index, and the remembered preset stays as it was.
        SetSilverTo(int(event->p1));
        return 1;
    case kInputBarPhraseMenuLost: {
        CLmButton* quick = GetQuickChatButton();
        const auto* point = reinterpret_cast<const LmInputState*>(event->p2);
        // Only a press on the visible button is noted; with no point in p2 nothing is. The "| 1"
        // keeps the stored tick from being 0, which means that no press is pending.
        if (quick && point && quick->IsShown() && quick->ContainsPoint(point->x, point->y))
            m_phraseMenuClosedByButton = host::GetTickCount() | 1;
        return 1;
    }
    case kInputBarDepositMenuLost: {
        auto* button = dynamic_cast<CLmButton*>(FindObjectByName(kSilverButton));
        const auto* point = reinterpret_cast<const LmInputState*>(event->p2);
        // A press on the button itself keeps it held, so that a following ShowQuickDepositMenu(1)
        // closes the menu instead of opening it again. A press elsewhere, or a loss without a
        // point, releases it.
        if (button && !(point && button->ContainsPoint(point->x, point->y)))
            button->SetHeld(0);
        return 1;
    }
    default:
        return CLmWidget::OnEvent(event);
    }
}
