#pragma once
// CNumKeyPadDlg ("NumKeyPadDlg"): the protection-password keypad. Its ten digit keys are
// shuffled at every showing; the typed digits stay in a fixed buffer that is wiped after the
// digest is made and whenever the keypad hides. Only the digest leaves it, read once.

#include <cstdint>
#include <random>

#include "frame/panels/SafeBoxDialog.h"

class CInputBoxPanel;

constexpr int32_t kKeypadSubmit = 80000015;     // key 11 "确定"
constexpr int32_t kKeypadClose = 80000016;      // the close button
constexpr int32_t kKeypadDigit = 80000017;      // p1 = key index 0-9
constexpr int32_t kKeypadBackspace = 80000018;  // key 10 "←"
// What the keypad sends when a digest is ready: to "TakeDepositDlg" (mode 0), "InputBar" (1).
constexpr int32_t kTakeDialogKeypadDone = 80000012;
constexpr int32_t kInputBarKeypadDone = 80000021;

class CNumKeyPadDlg : public CSafeBoxDialog {
public:
    static constexpr int kKeys = 12;
    static constexpr int kBackspaceKey = 10;
    static constexpr int kSubmitKey = 11;
    static constexpr int kKeyWidth = 34, kKeyHeight = 30;
    static constexpr int kMaxTyped = 16;
    static constexpr int kModeTake = 0;
    static constexpr int kModeInputBar = 1;
    static constexpr double kDepth = 89980;

    CNumKeyPadDlg();
    ~CNumKeyPadDlg() override;

    int OnEvent(LmEvent* event) override;
    // Showing reshuffles the keys; hiding wipes what was typed.
    void Show() override;
    void Hide() override;

    using CLmDialogPanel::Create;  // the panel's skin builder stays reachable
    virtual void Create(int number);
    virtual void SetNumber(int number) { m_number = number; }
    virtual void SetMode(int mode) { m_mode = mode; }
    virtual void ClearEntry();
    // The digest of the last accepted password; reading it clears it, so it serves one take.
    virtual int GetDigest();
    virtual void ShuffleDigits();
    virtual void PressDigit(int key);
    virtual void Backspace();
    virtual void SubmitPassword();

    // Tests give a fixed seed; the keypad seeds itself from the system's random source.
    void SeedShuffle(uint32_t seed) { m_random.seed(seed); }
    int GetNumber() const { return m_number; }
    int GetMode() const { return m_mode; }
    int GetTypedCount() const { return m_typed; }
    const int* GetDigitMap() const { return m_digitMap; }
    // The whole digit buffer, for the tests that check it is wiped.
    const char* GetDigitBuffer() const { return m_digits; }
    static constexpr int kDigitBufferSize = 20;
    CLmButton* GetKey(int i);
    CInputBoxPanel* GetDisplay();

private:
    void RedrawDisplay();
    void LabelKey(int i, const char* text, int size);
    void Wipe();

    int m_mode = kModeTake;
    int m_number = 0;
    int m_digest = 0;
    int m_digitMap[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    char m_digits[kDigitBufferSize] = {};
    int m_typed = 0;
    int32_t m_keys[kKeys] = {};
    int32_t m_display = 0;
    bool m_created = false;
    std::mt19937 m_random;
};

class CLmEngineObject;

// The input bar's keypad operations. ShowProtectionKeypad makes the keypad on first use as a
// child of owner; an open keypad takes the new number and mode and starts a fresh entry; show 0
// hides it. TakeKeypadDigest reads (and so clears) the digest, 0 without a keypad.
CNumKeyPadDlg* ShowProtectionKeypad(CLmEngineObject* owner, int show, int number, int mode);
int TakeKeypadDigest(CLmEngineObject* from);
