/*
 * Shows the safe-box balance and the six quick-deposit presets, each in its own dialog.
 * OpenSafeBox asks the connection for the balance, then finds the dialog by name under its owner
 * or makes it; the buttons come back through OnEvent, which opens the two transfer dialogs or
 * hides the box. ShowSetDepositDlg fills the preset boxes, and its OK button reads them back and
 * writes them to the user file. Closing only hides a dialog, so the next opening reuses the same
 * object with its children.
 */
#include "frame/panels/SafeBoxDlg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/InputBoxPanel.h"
#include "frame/panels/QuickChatPanel.h"
#include "frame/panels/SafeBoxTransferDlg.h"
#include "host/Profile.h"

namespace {

constexpr char kButtonPicture[] = "系统通知框_按钮";
constexpr char kBoxButtonPicture[] = "保险箱按钮";
constexpr char kAdvertPicture[] = "保险箱广告";
constexpr char kFramePicture[] = "保险箱框线";
constexpr uint32_t kFrameColour = 0x96AFA5;
constexpr uint32_t kLineColour = 0x64A08C;
constexpr int kInset = 15;

void TableMessage(const char* text)
{
    if (CGameFrameApp* app = GetFrameApp())
        app->ShowTableMessage(text, nullptr, nullptr, 10, 48, "zvf打牌");
}

// A preset of 1..99,999,999, else 0.
int PresetOf(const std::string& text)
{
    // strtol sets errno on overflow but does not reset it, so it is cleared first. Parsing stops
    // at the first character that is no digit: "500x" gives 500, while "x", "0" and an empty text
    // give 0. The range is checked on the long, before the cast to int.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0 || v < 1 || v > CSafeBoxTransferDlg::kMaxAmount)
        return 0;
    return int(v);
}

bool IsWebUrl(const std::string& url)
{
    // The comparison is case-sensitive, and a text shorter than the prefix simply does not match.
    auto starts = [&](const char* p) { return url.compare(0, std::strlen(p), p) == 0; };
    return starts("http://") || starts("https://");
}

// Answers the object behind id, or makes a new D under owner and stores its id. A new object is
// only registered; calling its Create is left to the caller. On failure id keeps its old value and
// the result is null.
template <class D>
D* FindOrMake(CLmEngineObject* owner, int32_t& id)
{
    if (auto* d = id ? dynamic_cast<D*>(owner->FindObjectById(id)) : nullptr)
        return d;
    auto* d = new D;
    owner->AddObject(d);
    if (!d->IsRegistered()) {
        delete d;
        return nullptr;
    }
    id = d->GetId();
    return d;
}

}  // namespace

// ---- the safe box --------------------------------------------------------------------------
CSaveDepositDlg* CSafeBoxDlg::GetSaveDialog()
{
    return m_saveDialog ? dynamic_cast<CSaveDepositDlg*>(FindObjectById(m_saveDialog)) : nullptr;
}

CTakeDepositDlg* CSafeBoxDlg::GetTakeDialog()
{
    return m_takeDialog ? dynamic_cast<CTakeDepositDlg*>(FindObjectById(m_takeDialog)) : nullptr;
}

void CSafeBoxDlg::Create(int balance)
{
    // The name is set first because OpenSafeBox finds an existing box by it.
    SetName("SafeBoxDlg");
    // A negative balance leaves the stored one in place.
    if (balance >= 0)
        m_balance = balance;
    if (!BuildDialog(366, 235, "保险箱", kDepth))
        return;
    CLmCanvas* background = GetBackgroundCanvas();
    const int W = ClientWidth(), H = ClientHeight();
    const double left = ClientLeft(), top = ClientTop();
    LmFrameInfo advert{}, button{};
    GetResFrame(&advert, kAdvertPicture, 0);
    GetResFrame(&button, kBoxButtonPicture, 0);
    if (advert.image) {
        if (CLmCanvas* ad = CreateCanvas(advert.width, advert.height, 0xFF00FF)) {
            ad->DrawFrame(&advert, 0, 0, -1, -1, 0, 1.0);
            ad->SetPos(left + W / 2.0, top + advert.height / 2.0);
            // The picture sends its click to this dialog, where the kLmEvClick case of OnEvent
            // opens the page.
            ad->BindEvent(kLmEvClick, GetId(), kLmEvClick, 0, 0);
            LmAttachControlPart(background, ad, this, 0.1, kLmControlPartMask);
            ad->Show();
        }
    }
    // The client is split from the top into advert, a gap of 4, the balance area and 40 pixels for
    // the buttons. With a client 200 high and an advert of 60, the body starts at 64, is 96 high
    // and ends at 160; the buttons are centred at 180.
    const int bodyTop = advert.image ? advert.height + 4 : 4;
    const int bodyH = H - bodyTop - 40;
    if (W > 2 && bodyH > 2) {
        if (CLmCanvas* body = CreateCanvas(W, bodyH, 0xFF00FF)) {
            body->SetPos(left + W / 2.0, top + bodyTop + bodyH / 2.0);
            LmAttachControlPart(background, body, this, 0.05, kLmControlPartMask);
            body->Show();
            m_balanceCanvas = body->GetId();
        }
    }
    // Has to follow the assignment of m_balanceCanvas, through which the canvas is found.
    DrawBalance();
    const double y = top + H - 20;
    // Without a picture width, 80 keeps the buttons apart. With a client 350 wide and that width,
    // their centres lie at 85, 175 and 265 from its left edge.
    const double bw = button.width > 0 ? button.width : 80;
    AddButton(kBoxButtonPicture, "划拨到游戏", 12, kButtonTextColour, kSafeBoxTake, 0,
              left + W / 2.0 - bw - 10, y);
    AddButton(kBoxButtonPicture, "存入保险箱", 12, kButtonTextColour, kSafeBoxSave, 0, left + W / 2.0, y);
    AddButton(kButtonPicture, "关闭", 12, kButtonTextColour, kSafeBoxClose, 0, left + W / 2.0 + bw + 10, y);
    AddCloseButton(kSafeBoxClose);
}

void CSafeBoxDlg::DrawBalance()
{
    auto* body = m_balanceCanvas ? dynamic_cast<CLmCanvas*>(FindObjectById(m_balanceCanvas)) : nullptr;
    // The canvas is missing when the client was too small for it; the balance is then kept but not
    // drawn.
    if (!body)
        return;
    const int W = int(body->GetWidth()), H = int(body->GetHeight());
    body->Clear();
    body->SetTextColor(kFrameColour, 1.0);
    body->DrawRect(0, 0, W - 1, H - 1, 1, 0);
    LmFrameInfo frame{};
    GetResFrame(&frame, kFramePicture, 0);
    if (frame.image)
        body->DrawFrame(&frame, 4, 4, W - 8, -1, 0, 1.0);
    body->SetTextColor(0x000000, 1.0);
    body->SetFont(12, 400, "宋体");
    body->DrawText(13, 8, "您在保险箱存有现银：");
    char text[32];
    std::snprintf(text, sizeof text, "%d 两", m_balance);
    body->SetFont(25, 1200, "宋体");
    body->DrawTextCentred(W / 2, H / 2 - 8, text);
    body->SetFont(12, 400, "宋体");
    body->DrawText(
        13, H - 36,
        "您可以在游戏开始之前取出银子划拨到某个游戏，或者从游戏中划出银子存入到保险箱中，确保安全。");
    body->Update();
}

void CSafeBoxDlg::SetBalance(int balance)
{
    if (balance < 0)
        return;
    m_balance = balance;
    DrawBalance();
}

void CSafeBoxDlg::RefreshBalance()
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    // Without a connection the shown balance stays, and no message appears.
    if (!connection)
        return;
    std::string text;
    uint8_t answer[32] = {};
    if (!connection->QuerySafeBox(text, answer)) {
        TableMessage("保险箱打开失败。");
        return;
    }
    int32_t balance = 0;
    // The balance is the four bytes at offset 4 of the answer. memcpy is used because a byte array
    // need not be aligned for an int32_t.
    std::memcpy(&balance, answer + 4, sizeof balance);
    // The canvas is redrawn only for a changed value, and SetBalance drops a negative one.
    if (balance != m_balance)
        SetBalance(balance);
}

void CSafeBoxDlg::OpenSaveDialog()
{
    CGameFrameApp* app = GetFrameApp();
    // Must be worked out before FindOrMake, which stores a new id and would hide that the dialog
    // is new. Create adds the children, so it runs once per object; a second run would add them
    // again.
    const bool made = m_saveDialog == 0 || !GetSaveDialog();
    CSaveDepositDlg* d = FindOrMake<CSaveDepositDlg>(this, m_saveDialog);
    if (!d)
        return;
    if (made)
        d->Create(app ? app->GetGameName().c_str() : "");
    d->CentreOnView();
    d->Show();
    // The entry takes the focus after Show, so the player can type the amount at once.
    if (CQuickChatPanel* entry = d->GetAmountEntry())
        entry->FocusEdit();
    d->Update();
}

void CSafeBoxDlg::OpenTakeDialog()
{
    CGameFrameApp* app = GetFrameApp();
    // Taken before FindOrMake for the same reason as in OpenSaveDialog.
    const bool made = m_takeDialog == 0 || !GetTakeDialog();
    CTakeDepositDlg* d = FindOrMake<CTakeDepositDlg>(this, m_takeDialog);
    if (!d)
        return;
    if (made)
        d->Create(app ? app->GetGameName().c_str() : "");
    d->CentreOnView();
    d->Show();
    if (CQuickChatPanel* entry = d->GetAmountEntry())
        entry->FocusEdit();
    d->Update();
}

void CSafeBoxDlg::CenterTransferDialogs()
{
    // Hidden dialogs need no move, as they are centred whenever they are opened.
    if (CSaveDepositDlg* d = GetSaveDialog(); d && d->IsShown())
        d->CentreOnView();
    if (CTakeDepositDlg* d = GetTakeDialog(); d && d->IsShown())
        d->CentreOnView();
}

int CSafeBoxDlg::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kSafeBoxTake:
        OpenTakeDialog();
        return 1;
    case kSafeBoxSave:
        OpenSaveDialog();
        return 1;
    case kSafeBoxClose:
        Hide();
        Update();
        return 1;
    case kSafeBoxRefresh:
        RefreshBalance();
        return 1;
    case kLmEvClick:
        if (CGameFrameApp* app = GetFrameApp()) {
            // Only a web page goes to the hall; the setting may hold anything.
            const std::string url = app->GetPayUrl();
            if (!url.empty() && IsWebUrl(url))
                app->OpenPageInHall(url, 1);
        }
        // The click counts as handled even when there is no page to open.
        return 1;
    default:
        return CSafeBoxDialog::OnEvent(event);
    }
}

// ---- the presets ---------------------------------------------------------------------------
CInputBoxPanel* CSetDepositDlg::GetValueBox(int k)
{
    // Also answers null for a box that could not be made, whose id stayed 0.
    if (k < 0 || k >= kPresets || m_valueBoxes[k] == 0)
        return nullptr;
    return dynamic_cast<CInputBoxPanel*>(FindObjectById(m_valueBoxes[k]));
}

void CSetDepositDlg::Create()
{
    SetName("SetDepositDlg");
    if (!BuildDialog(260, 270, "快速设银", kDepth))
        return;
    CLmCanvas* background = GetBackgroundCanvas();
    // The inset is taken off on both sides: a client of 250 by 230 leaves 220 by 200.
    const int Wc = ClientWidth() - 2 * kInset, Hc = ClientHeight() - 2 * kInset;
    const double left = ClientLeft() + kInset, top = ClientTop() + kInset;
    if (Wc > 0 && Hc > 0) {
        if (CLmCanvas* client = CreateCanvas(Wc, Hc, 0xFF00FF)) {
            client->SetPos(left + Wc / 2.0, top + Hc / 2.0);
            client->SetFont(12, 400, "宋体");
            client->SetTextColor(0x000000, 1.0);
            client->DrawText(0, 0, "你可以直接把游戏当前银子设置为下面六个设定值中的一个。");
            for (int k = 0; k < kPresets; ++k) {
                char n[8];
                std::snprintf(n, sizeof n, "%d.", k + 1);
                // The rows are 25 pixels apart, counted from the canvas's top, which is the same
                // origin the entry boxes below use.
                client->DrawText(40, 40 + 25 * k, n);
                client->DrawText(165, 40 + 25 * k, "两");
            }
            client->SetTextColor(kLineColour, 1.0);
            const int y = 5 * Hc / 6 + 5;
            client->DrawLine(0, y, Wc - 1, y);
            LmAttachControlPart(background, client, this, 0.01, kLmControlPartMask);
            client->Show();
            client->Update();
        }
    }
    for (int k = 0; k < kPresets; ++k) {
        auto* box = new CInputBoxPanel;
        AddObject(box);
        // A box that fails is skipped and its id stays 0; the other rows are still made, and its
        // preset keeps its value when saved.
        if (!box->IsRegistered()) {
            delete box;
            continue;
        }
        box->SetWidth(90);
        // Eight digits are just enough for the largest preset, 99,999,999.
        box->SetMaxLength(8);
        // The box is placed by its centre, 7 pixels below the top of the row's text: for k = 2 the
        // text starts at 90 and the box is centred at 97.
        box->SetPos(left + 110, top + 25 * k + 47);
        box->LayoutBox();
        LmAttachControlPart(background, box, this, 0.02, kLmControlPartMask);
        box->Show();
        box->Update();
        m_valueBoxes[k] = box->GetId();
    }
    LmFrameInfo face{};
    GetResFrame(&face, kButtonPicture, 0);
    const double mid = ClientLeft() + ClientWidth() / 2.0;
    const double y = ClientTop() + ClientHeight() * 9.0 / 10.0 + 2;
    // Leaves a gap of 24 between the two buttons: with a face 80 wide the centres are 52 on either
    // side of the middle, 104 apart.
    const double half = face.width / 2.0 + 12;
    AddButton(kButtonPicture, "确定", 12, kButtonTextColour, kSetDepositOk, 0, mid - half, y);
    AddButton(kButtonPicture, "取消", 12, kButtonTextColour, kSetDepositCancel, 0, mid + half, y);
    AddCloseButton(kSetDepositCancel);
}

void CSetDepositDlg::SetValues(const int values[kPresets])
{
    for (int k = 0; k < kPresets; ++k) {
        // The value is stored even when the row has no box, so SavePresets still writes it.
        m_values[k] = values[k];
        if (CInputBoxPanel* box = GetValueBox(k)) {
            // Cleared first because InsertText would add to the old text.
            box->ClearEdit();
            box->InsertText(std::to_string(values[k]).c_str());
        }
    }
}

void CSetDepositDlg::SavePresets()
{
    CGameFrameApp* app = GetFrameApp();
    // Without an app the file name is empty: the presets are still taken over in memory, but
    // nothing is written.
    const std::string file = app ? app->GetUserDataFile() : std::string();
    for (int k = 0; k < kPresets; ++k) {
        CInputBoxPanel* box = GetValueBox(k);
        if (box)
            if (const int v = PresetOf(box->GetText()))
                m_values[k] = v;
        if (!file.empty()) {
            char key[8];
            std::snprintf(key, sizeof key, "Fix%d", k);
            host::WritePrivateProfileString("FIXDEPOSIT", key, IntToText(m_values[k]).c_str(), file.c_str());
        }
    }
    Hide();
    Update();
}

int CSetDepositDlg::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kSetDepositOk:
        SavePresets();
        return 1;
    // Text typed before a cancel stays in the hidden boxes, but m_values is untouched and
    // ShowSetDepositDlg overwrites the boxes at the next opening.
    case kSetDepositCancel:
        Hide();
        Update();
        return 1;
    default:
        return CSafeBoxDialog::OnEvent(event);
    }
}

// ---- the input bar's openers ---------------------------------------------------------------
CSafeBoxDlg* OpenSafeBox(CLmEngineObject* owner)
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    if (!owner || !connection)
        return nullptr;
    std::string text;
    uint8_t answer[32] = {};
    app->ShowWaitNotice("正在打开保险箱，请稍等......", 1);
    const bool done = connection->QuerySafeBox(text, answer);
    // The notice is taken down before the result is looked at, so it goes away on failure too.
    app->ShowWaitNotice("", 0);
    if (!done) {
        TableMessage("保险箱打开失败。");
        return nullptr;
    }
    int32_t balance = 0;
    std::memcpy(&balance, answer + 4, sizeof balance);
    auto* box = dynamic_cast<CSafeBoxDlg*>(owner->FindObjectByName("SafeBoxDlg"));
    if (!box) {
        int32_t id = 0;
        // The id is not kept, since later calls find the box by name; starting from 0 makes
        // FindOrMake create a new one.
        box = FindOrMake<CSafeBoxDlg>(owner, id);
        if (!box)
            return nullptr;
        box->Create(balance);
    }
    // A new box already has the balance from Create, so this redraws only a reused one that shows
    // another amount.
    if (box->GetBalance() != balance)
        box->SetBalance(balance);
    box->CentreOnView();
    box->Show();
    box->Update();
    box->PlaySound("snd_msg", 1, nullptr);
    return box;
}

// The array bound in the parameter is not enforced by the language: the caller must pass at least
// kPresets values.
CSetDepositDlg* ShowSetDepositDlg(CLmEngineObject* owner, const int presets[CSetDepositDlg::kPresets])
{
    if (!owner)
        return nullptr;
    auto* d = dynamic_cast<CSetDepositDlg*>(owner->FindObjectByName("SetDepositDlg"));
    if (!d) {
        int32_t id = 0;
        d = FindOrMake<CSetDepositDlg>(owner, id);
        if (!d)
            return nullptr;
        d->Create();
    }
    // Follows Create because the entry boxes must exist to be filled, and runs at every opening so
    // that the boxes show the caller's presets.
    d->SetValues(presets);
    d->CentreOnView();
    d->Show();
    d->Update();
    return d;
}
