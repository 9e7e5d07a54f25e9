/*
 * Runs two money-transfer dialogs on one shared base: the base builds the window, parses the typed
 * amount, keeps the recent list and handles the common events, while the derived classes supply
 * texts, event ids and the request itself. Confirm stores the typed amount in m_amount, and the
 * later steps work from that member because the dialog is hidden by then. A deposit runs Confirm,
 * question message, Deposit; a withdrawal runs Confirm, protection query, keypad if a password is
 * set, then Take. Success records the amount, refreshes the safe box and shows a message whose OK
 * event closes the box.
 */
#include "frame/panels/SafeBoxTransferDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "frame/core/FrameIds.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/NumKeyPadDlg.h"
#include "frame/panels/QuickChatPanel.h"
#include "host/Profile.h"

namespace {

constexpr char kButtonPicture[] = "系统通知框_按钮";
constexpr uint32_t kLineColour = 0x64A08C;
constexpr int kInset = 15;
constexpr int kEntryWidth = 100;
// Eight digits are just enough to type kMaxAmount, 99,999,999.
constexpr int kEntryMaxLength = 8;
constexpr int kNoProtectionPassword = 60000;  // the protection query's answer without a password

// A whole decimal number of 1..99,999,999, else 0.
int AmountOf(const char* text)
{
    if (!text)
        return 0;
    // strtol reports overflow through errno but never clears it, so a value left by an earlier
    // call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // end stays at text when there are no digits. The range is tested on the long, before it is
    // narrowed to int, so "100000000" gives 0 and "99999999" passes.
    if (end == text || errno != 0 || v < 1 || v > CSafeBoxTransferDlg::kMaxAmount)
        return 0;
    return int(v);
}

}  // namespace

std::vector<int> ParseRecentAmounts(const char* value)
{
    // "5|7|5|" is read as 5, then 7, then 5 again: the first 5 is erased and the new one appended,
    // which gives 7, 5.
    std::vector<int> amounts;
    const char* at = value ? value : "";
    while (*at) {
        const char* bar = std::strchr(at, '|');
        // The last part may lack its bar; it then runs to the end of the string.
        const size_t n = bar ? size_t(bar - at) : std::strlen(at);
        std::string part(at, n);
        if (const int amount = AmountOf(part.c_str())) {
            // A repeat moves to the newest place, so the list stays distinct.
            amounts.erase(std::remove(amounts.begin(), amounts.end(), amount), amounts.end());
            amounts.push_back(amount);
        }
        // Steps over the part and then its bar. An empty part has n == 0, but the bar still moves
        // the position on, so "||" cannot stall the loop.
        at += n;
        if (*at == '|')
            ++at;
    }
    // The cut comes after repeats are merged, so it counts distinct amounts. Eight of them lose
    // the first two, the oldest.
    if (amounts.size() > size_t(CSafeBoxTransferDlg::kRecentMax))
        amounts.erase(amounts.begin(), amounts.end() - CSafeBoxTransferDlg::kRecentMax);
    return amounts;
}

std::string FormatRecentAmounts(const std::vector<int>& amounts)
{
    std::string out;
    for (int a : amounts)
        out += std::to_string(a) + "|";
    return out;
}

bool AddRecentAmount(std::vector<int>& amounts, int amount)
{
    // Unlike parsing, a repeat here keeps its old place. The false result tells RecordRecentAmount
    // that there is nothing to show or save.
    if (amount < 1 || std::find(amounts.begin(), amounts.end(), amount) != amounts.end())
        return false;
    if (amounts.size() >= size_t(CSafeBoxTransferDlg::kRecentMax))
        amounts.erase(amounts.begin());
    amounts.push_back(amount);
    return true;
}

// ---- the shared dialog ---------------------------------------------------------------------
CQuickChatPanel* CSafeBoxTransferDlg::GetAmountEntry()
{
    // The entry is looked up by id on each use, so callers must be ready for null; id 0 means that
    // Create got no entry registered.
    return m_amountEntry ? dynamic_cast<CQuickChatPanel*>(FindObjectById(m_amountEntry)) : nullptr;
}

void CSafeBoxTransferDlg::Create(const char* gameName)
{
    // The name must be stored before DrawTexts runs, since both dialogs paint it into the client
    // canvas.
    m_gameName = gameName ? gameName : "";
    SetName(DialogName());
    if (!BuildDialog(260, 190, DialogCaption(), DialogDepth()))
        return;
    CLmCanvas* background = GetBackgroundCanvas();
    const int Wc = ClientWidth() - 2 * kInset, Hc = ClientHeight() - 2 * kInset;
    const double left = ClientLeft() + kInset, top = ClientTop() + kInset;
    if (Wc > 0 && Hc > 0) {
        if (CLmCanvas* client = CreateCanvas(Wc, Hc, 0xFF00FF)) {
            // Positions are centres here, hence half the size added to the top-left corner.
            client->SetPos(left + Wc / 2.0, top + Hc / 2.0);
            client->SetFont(12, 400, "宋体");
            client->SetTextColor(0x000000, 1.0);
            DrawTexts(client);
            client->SetTextColor(kLineColour, 1.0);
            const int y = 2 * Hc / 3 + 15;
            client->DrawLine(0, y, Wc - 1, y);
            LmAttachControlPart(background, client, this, 0.05, kLmControlPartMask);
            client->Show();
            client->Update();
        }
    }
    auto* entry = new CQuickChatPanel;
    AddObject(entry);
    // An entry that did not get registered still belongs to this method and is deleted below.
    // m_amountEntry then stays 0 and ReadAmount answers 0.
    if (entry->IsRegistered()) {
        entry->SetWidth(kEntryWidth);
        entry->SetMaxLength(kEntryMaxLength);
        double x = 0, y = 0;
        EntryCentre(&x, &y);
        entry->SetPos(left + x, top + y);
        entry->LayoutBox();
        LmAttachControlPart(background, entry, this, 0.1, kLmControlPartMask);
        entry->Show();
        entry->Update();
        m_amountEntry = entry->GetId();
    } else {
        delete entry;
    }
    // Must follow the storing of m_amountEntry: FillRecentList finds the entry through that id and
    // would otherwise add nothing.
    LoadRecentAmounts();
    FillRecentList();

    LmFrameInfo face{};
    GetResFrame(&face, kButtonPicture, 0);
    const double mid = ClientLeft() + ClientWidth() / 2.0;
    const double y = ClientTop() + ClientHeight() * 7.0 / 8.0 - 2;
    // Half a button plus 12 on each side of the middle leaves 24 between the two: a face 60 wide
    // puts the centres at mid - 42 and mid + 42.
    const double half = face.width / 2.0 + 12;
    AddButton(kButtonPicture, "确定", 12, kButtonTextColour, ConfirmEvent(), 0, mid - half, y);
    AddButton(kButtonPicture, "取消", 12, kButtonTextColour, CancelEvent(), 0, mid + half, y);
    AddCloseButton(CancelEvent());
}

void CSafeBoxTransferDlg::LoadRecentAmounts()
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    // Six amounts of eight digits with their bars take 54 characters, so a list written by this
    // dialog fits easily.
    char value[1025] = {};
    host::GetPrivateProfileString("DEPOSIT", RecentKey(), "", value, sizeof value,
                                  app->GetGameIniPath().c_str());
    m_recentAmounts = ParseRecentAmounts(value);
}

void CSafeBoxTransferDlg::FillRecentList()
{
    if (CQuickChatPanel* entry = GetAmountEntry())
        for (int a : m_recentAmounts)
            entry->AddHistory(std::to_string(a).c_str());
}

void CSafeBoxTransferDlg::RecordRecentAmount()
{
    // m_recentAmounts is updated first because the whole list is formatted from it below. A
    // repeated amount ends here, so the drop-down gets no second copy and the ini is not
    // rewritten.
    if (!AddRecentAmount(m_recentAmounts, m_amount))
        return;
    if (CQuickChatPanel* entry = GetAmountEntry())
        entry->AddHistory(std::to_string(m_amount).c_str());
    if (CGameFrameApp* app = GetFrameApp())
        host::WritePrivateProfileString("DEPOSIT", RecentKey(), FormatRecentAmounts(m_recentAmounts).c_str(),
                                        app->GetGameIniPath().c_str());
}

int CSafeBoxTransferDlg::ReadAmount()
{
    CQuickChatPanel* entry = GetAmountEntry();
    // A missing entry and unusable text both give 0, which the Confirm methods treat as no amount.
    return entry ? AmountOf(entry->GetText().c_str()) : 0;
}

void CSafeBoxTransferDlg::ShowMessage(const char* text, int style, int32_t okEvent)
{
    CGameFrameApp* app = GetFrameApp();
    if (!app)
        return;
    LmEvent ok;
    MakeEvent(ok, GetId(), okEvent, 0, 0);
    // With okEvent 0 no event is passed at all, so the message is plain information.
    app->ShowTableMessage(text, okEvent ? &ok : nullptr, nullptr, 10, style, "zvf打牌");
}

void CSafeBoxTransferDlg::TellSafeBox(int32_t eventId)
{
    if (CLmObject* box = FindObjectByName("SafeBoxDlg")) {
        LmEvent e;
        MakeEvent(e, box->GetId(), eventId, 0, 0);
        // A direct call, not a queued event: the box has handled it by the time this returns, and
        // e need not outlive the call.
        box->OnEvent(&e);
    }
}

int CSafeBoxTransferDlg::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    // The ids come from virtual calls, so this one handler serves both dialogs. They are not
    // constants here, which rules out a switch.
    if (event->eventId == ConfirmEvent()) {
        Confirm();
        return 1;
    }
    if (event->eventId == CancelEvent()) {
        Hide();
        Update();
        return 1;
    }
    // The OK of the success message comes to this dialog, which passes it on as a request to close
    // the safe box.
    if (event->eventId == kTransferSuccessOk) {
        TellSafeBox(kSafeBoxClose);
        return 1;
    }
    return CSafeBoxDialog::OnEvent(event);
}

// ---- deposit -------------------------------------------------------------------------------
const char* CSaveDepositDlg::DialogCaption() const
{
    return "存入保险箱";
}

void CSaveDepositDlg::DrawTexts(CLmCanvas* client)
{
    const int Hc = int(client->GetHeight());
    client->DrawText(0, Hc / 7, "从");
    client->DrawText(0, int(0.4 * Hc) + 5, "划出");
    client->DrawText(135, int(0.4 * Hc) + 5, "两存入保险箱");
    client->SetFont(20, 800, "宋体");
    client->DrawText(25, Hc / 7 - 6, m_gameName.c_str());
    client->SetFont(12, 400, "宋体");
}

void CSaveDepositDlg::EntryCentre(double* x, double* y)
{
    *x = 80;
    *y = (ClientWidth() - 2 * kInset) / 3.0 - 3;
}

void CSaveDepositDlg::Confirm()
{
    // Kept in the member because Deposit runs only after the question is answered, when this
    // dialog is already hidden.
    m_amount = ReadAmount();
    if (m_amount <= 0) {
        ShowMessage("请输入银子数额。", 48, 0);
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, "确定要从【%s】划出【%d两】银子到保险箱?", m_gameName.c_str(), m_amount);
    ShowMessage(text, 53, kSaveQuestionOk);
    Hide();
    Update();
}

void CSaveDepositDlg::Deposit()
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    // Deposit is started by an event, so the connection and the amount are tested again rather
    // than taken from Confirm.
    if (!connection || m_amount <= 0)
        return;
    std::string text;
    int code = 0;
    app->ShowWaitNotice("正在存银子，请您稍候......", 1);
    const bool done = connection->TransferToSafeBox(text, m_amount, code);
    // The notice is taken down on both outcomes, before any result message appears.
    app->ShowWaitNotice("", 0);
    if (done) {
        TellSafeBox(kSafeBoxRefresh);
        RecordRecentAmount();
        ShowMessage("银子已经存入保险箱！", 48, kTransferSuccessOk);
        return;
    }
    ShowMessage(text.c_str(), 48, 0);
    if (code == kReplyGiftKeepSilver) {
        // Only part may leave the game: the entry offers that part for a second try.
        m_amount = std::max(m_amount, 0);
        if (CQuickChatPanel* entry = GetAmountEntry()) {
            entry->ClearEdit();
            entry->InsertText(std::to_string(m_amount).c_str());
        }
    }
}

int CSaveDepositDlg::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    // Only the question's OK is special to a deposit; the confirm, cancel and success events are
    // left to the shared handler.
    if (event->eventId == kSaveQuestionOk) {
        Deposit();
        return 1;
    }
    return CSafeBoxTransferDlg::OnEvent(event);
}

// ---- take ----------------------------------------------------------------------------------
const char* CTakeDepositDlg::DialogCaption() const
{
    return "划拨到游戏";
}

void CTakeDepositDlg::DrawTexts(CLmCanvas* client)
{
    const int Wc = int(client->GetWidth()), Hc = int(client->GetHeight());
    client->DrawText(0, Hc / 7, "从保险箱中取出");
    client->DrawText(Wc - 26, Hc / 7, "两");
    client->DrawText(0, int(0.4 * Hc) + 5, "到");
    client->SetFont(20, 800, "宋体");
    client->DrawText(30, int(0.4 * Hc) - 1, m_gameName.c_str());
    client->SetFont(12, 400, "宋体");
}

void CTakeDepositDlg::EntryCentre(double* x, double* y)
{
    *x = 145;
    *y = (ClientWidth() - 2 * kInset) / 7.0 - 5;
}

void CTakeDepositDlg::Confirm()
{
    m_amount = ReadAmount();
    if (m_amount <= 0) {
        ShowMessage("请输入银子数额。", 48, 0);
        return;
    }
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    if (!connection)
        return;
    std::string text;
    uint8_t answer[24] = {};
    int code = 0;
    app->ShowWaitNotice("正在查询保护密码，请稍等......", 1);
    const bool set = connection->QuerySafeBoxProtection(text, answer, code);
    app->ShowWaitNotice("", 0);
    int32_t number = 0;
    // The number sits in bytes 4 to 7 of the answer. It is copied out because a byte buffer need
    // not be aligned for an int32_t, and it is 0 if the query leaves the zeroed buffer untouched.
    std::memcpy(&number, answer + 4, sizeof number);
    // Three ways on: with a password the keypad opens and Take waits for kTakeDialogKeypadDone;
    // kNoProtectionPassword arrives as a failed query but goes straight to Take; any other code
    // shows the reply and leaves the dialog open.
    if (set) {
        CLmEngineObject* owner = dynamic_cast<CLmEngineObject*>(FindObjectByName("InputBar"));
        ShowProtectionKeypad(owner ? owner : this, 1, number, CNumKeyPadDlg::kModeTake);
        Hide();
        Update();
    } else if (code == kNoProtectionPassword) {
        Hide();
        Update();
        Take();
    } else {
        ShowMessage(text.c_str(), 48, 0);
    }
}

void CTakeDepositDlg::Take()
{
    CGameFrameApp* app = GetFrameApp();
    CGameConnection* connection = app ? app->GetConnection() : nullptr;
    if (!connection || m_amount <= 0)
        return;
    // Take is reached both after the keypad and without it, so the digest is fetched here and not
    // handed in by the caller.
    const int digest = TakeKeypadDigest(this);
    std::string text;
    app->ShowWaitNotice("正在取银子，请您稍等......", 1);
    const bool done = connection->TransferFromSafeBox(text, m_amount, digest);
    app->ShowWaitNotice("", 0);
    if (done) {
        RecordRecentAmount();
        char message[256];
        std::snprintf(message, sizeof message, "银子已经成功划入 %s", m_gameName.c_str());
        TellSafeBox(kSafeBoxRefresh);
        ShowMessage(message, 48, kTransferSuccessOk);
        return;
    }
    ShowMessage(text.c_str(), 48, 0);
}

int CTakeDepositDlg::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    if (event->eventId == kTakeDialogKeypadDone) {
        Take();
        return 1;
    }
    return CSafeBoxTransferDlg::OnEvent(event);
}
