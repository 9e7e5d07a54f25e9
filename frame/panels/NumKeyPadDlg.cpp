/*
 * Runs an on-screen keypad with shuffled digits for entering a protection password. A pressed key
 * sends its index, the digit map turns that index into a digit in the buffer, and the display is
 * given only asterisks. Submitting combines the digits with the opener's number into a digest,
 * wipes the buffer and directly calls the receiver chosen by the mode. ShowProtectionKeypad builds
 * the dialog once and afterwards resets and reuses it.
 */
#include "frame/panels/NumKeyPadDlg.h"

#include <algorithm>
#include <cstdio>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "frame/core/GameFrameApp.h"
#include "frame/panels/InputBoxPanel.h"
#include "frame/panels/InputEdit.h"
#include "util/KvxProtectionDigest.h"

namespace {

constexpr char kKeyPicture[] = "系统通知框_按钮";
constexpr uint32_t kKeyTextColour = 0x2D22;
constexpr int kDisplayWidth = 166, kDisplayHeight = 32;

uint32_t SystemSeed()
{
    std::random_device device;
    return device();
}

}  // namespace

CNumKeyPadDlg::CNumKeyPadDlg() : m_random(SystemSeed()) {}

CNumKeyPadDlg::~CNumKeyPadDlg()
{
    Wipe();
}

CLmButton* CNumKeyPadDlg::GetKey(int i)
{
    // Parts are kept as ids and looked up at each use, so a key that was never built or is gone
    // gives null, not a stale pointer.
    if (i < 0 || i >= kKeys || m_keys[i] == 0)
        return nullptr;
    return dynamic_cast<CLmButton*>(FindObjectById(m_keys[i]));
}

CInputBoxPanel* CNumKeyPadDlg::GetDisplay()
{
    return m_display ? dynamic_cast<CInputBoxPanel*>(FindObjectById(m_display)) : nullptr;
}

void CNumKeyPadDlg::Create(int number)
{
    m_number = number;
    SetName("NumKeyPadDlg");
    // After a successful build, a further call changes only the number. If BuildDialog fails,
    // m_created stays false and a later call tries again.
    if (m_created || !BuildDialog(190, 180, "请输入保护密码", kDepth))
        return;
    m_created = true;
    const double left = ClientLeft(), top = ClientTop();

    auto* display = new CInputBoxPanel;
    AddObject(display);
    if (display->IsRegistered()) {
        display->SetSize(kDisplayWidth, kDisplayHeight);
        display->SetEditFlags(0);  // the keys type, never the keyboard
        display->SetMaxLength(kMaxTyped);
        display->SetPos(left + 12 + kDisplayWidth / 2.0, top + 12 + kDisplayHeight / 2.0);
        display->LayoutBox();
        if (CLmCanvas* background = GetBackgroundCanvas())
            LmAttachControlPart(background, display, this, 0.1, kLmControlPartMask);
        display->Show();
        display->Update();
        m_display = display->GetId();
    } else {
        // m_display then stays 0, and PressDigit ignores every digit.
        delete display;
    }

    for (int i = 0; i < kKeys; ++i) {
        const int32_t event = i < 10 ? kKeypadDigit : i == kBackspaceKey ? kKeypadBackspace : kKeypadSubmit;
        // Four keys to a row, 44 apart across and 41 down: key 5 is in column 1 of row 1, at left
        // + 73, top + 112. Keys 10 and 11 end the third row.
        const double x = left + 44 * (i % 4) + 29, y = top + 41 * (i / 4) + 71;
        if (CLmButton* key = AddButton(kKeyPicture, "", 18, kKeyTextColour, event, i < 10 ? i : 0, x, y,
                                       kKeyWidth, kKeyHeight))
            m_keys[i] = key->GetId();
    }
    LabelKey(kBackspaceKey, "←", 18);
    LabelKey(kSubmitKey, "确定", 14);
    for (int i = 0; i < 10; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%d", m_digitMap[i]);
        LabelKey(i, text, 18);
    }
    AddCloseButton(kKeypadClose);
}

void CNumKeyPadDlg::LabelKey(int i, const char* text, int size)
{
    CLmButton* key = GetKey(i);
    if (!key)
        return;
    if (CLmCanvas* caption = key->GetCaptionCanvas())
        caption->Clear();
    key->SetCaption(text, kKeyTextColour, size);
}

void CNumKeyPadDlg::Show()
{
    ShuffleDigits();
    CSafeBoxDialog::Show();
}

void CNumKeyPadDlg::Hide()
{
    ClearEntry();
    CSafeBoxDialog::Hide();
    Update();
}

void CNumKeyPadDlg::ShuffleDigits()
{
    // The map changes only when all twelve keys exist; otherwise a key could enter a digit other
    // than the one on its caption.
    for (int i = 0; i < kKeys; ++i)
        if (!GetKey(i))
            return;
    std::shuffle(std::begin(m_digitMap), std::end(m_digitMap), m_random);
    for (int i = 0; i < 10; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%d", m_digitMap[i]);
        LabelKey(i, text, 18);
    }
}

void CNumKeyPadDlg::PressDigit(int key)
{
    if (!GetDisplay() || key < 0 || key > 9)
        return;
    if (m_typed < kMaxTyped) {
        // The key index is not the digit: if m_digitMap[3] is 7, key 3 stores '7'. Digits beyond
        // kMaxTyped are dropped, so the buffer's last four bytes stay zero.
        m_digits[m_typed++] = char('0' + m_digitMap[key]);
        RedrawDisplay();
    }
}

void CNumKeyPadDlg::Backspace()
{
    if (m_typed >= 1 && m_typed <= kMaxTyped) {
        m_digits[--m_typed] = 0;
        RedrawDisplay();
    }
}

void CNumKeyPadDlg::RedrawDisplay()
{
    CInputBoxPanel* display = GetDisplay();
    if (!display)
        return;
    display->ClearEdit();
    // Zeroed and one byte longer than the longest entry, so the text stays terminated even with 16
    // stars.
    char stars[kMaxTyped + 1] = {};
    std::fill(stars, stars + m_typed, '*');
    if (m_typed > 0)
        display->InsertText(stars);
}

void CNumKeyPadDlg::Wipe()
{
    WipeSecret(m_digits, sizeof m_digits);
    m_typed = 0;
}

void CNumKeyPadDlg::ClearEntry()
{
    Wipe();
    if (CInputBoxPanel* display = GetDisplay())
        display->ClearEdit();
}

int CNumKeyPadDlg::GetDigest()
{
    const int digest = m_digest;
    m_digest = 0;
    return digest;
}

void CNumKeyPadDlg::SubmitPassword()
{
    // A length outside the limits leaves the entry and the open keypad as they are, so the user
    // can type on or delete.
    if (m_typed < kProtectionMinDigits || m_typed > kProtectionMaxDigits) {
        char text[96];
        std::snprintf(text, sizeof text, "保护密码至少要有%d位,不能超过%d位。", kProtectionMinDigits,
                      kProtectionMaxDigits);
        if (CGameFrameApp* app = GetFrameApp())
            app->ShowTableMessage(text, nullptr, nullptr, 10, 48, "zvf打牌");
        return;
    }
    // Must come before Wipe, which clears the digits and resets the count that gives their length.
    m_digest = ComputeProtectionDigest(std::string_view(m_digits, size_t(m_typed)), m_number);
    Wipe();
    const char* receiver = m_mode == kModeInputBar ? "InputBar" : "TakeDepositDlg";
    const int32_t done = m_mode == kModeInputBar ? kInputBarKeypadDone : kTakeDialogKeypadDone;
    // Handed straight to the receiver, which reads the digest before the keypad hides.
    if (CLmObject* target = FindObjectByName(receiver)) {
        LmEvent e;
        MakeEvent(e, target->GetId(), done, 0, 0);
        target->OnEvent(&e);
    }
    Hide();
}

int CNumKeyPadDlg::OnEvent(LmEvent* event)
{
    if (!event)
        return 0;
    switch (event->eventId) {
    case kKeypadSubmit:
        SubmitPassword();
        return 1;
    case kKeypadClose:
        Hide();
        return 1;
    case kKeypadDigit:
        PressDigit(int(event->p1));
        return 1;
    case kKeypadBackspace:
        Backspace();
        return 1;
    default:
        return CSafeBoxDialog::OnEvent(event);
    }
}

CNumKeyPadDlg* ShowProtectionKeypad(CLmEngineObject* owner, int show, int number, int mode)
{
    if (!owner)
        return nullptr;
    auto* keypad = dynamic_cast<CNumKeyPadDlg*>(owner->FindObjectByName("NumKeyPadDlg"));
    if (!show) {
        if (keypad)
            keypad->Hide();
        return keypad;
    }
    if (!keypad) {
        keypad = new CNumKeyPadDlg;
        owner->AddObject(keypad);
        if (!keypad->IsRegistered()) {
            delete keypad;
            return nullptr;
        }
        keypad->Create(number);
        // Hidden at once so that a new keypad goes through the same steps below as a reused one,
        // including the shuffle in Show.
        keypad->Hide();
    }
    keypad->SetNumber(number);
    keypad->ClearEntry();
    keypad->SetMode(mode);
    // An open keypad keeps its place and key order; only number, mode and entry are renewed.
    if (!keypad->IsShown()) {
        keypad->CentreOnView();
        keypad->Show();
    }
    keypad->Update();
    return keypad;
}

int TakeKeypadDigest(CLmEngineObject* from)
{
    auto* keypad = from ? dynamic_cast<CNumKeyPadDlg*>(from->FindObjectByName("NumKeyPadDlg")) : nullptr;
    return keypad ? keypad->GetDigest() : 0;
}
