#pragma once
// The deposit and withdraw dialogs ("SaveDepositDlg", "TakeDepositDlg"): an amount entry with
// the last six amounts moved, a confirmation, the request and its outcome as a table message.
// CSafeBoxTransferDlg is what the twins share; the recent-amount list is kept in the game ini
// as "a|b|c|", oldest first.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/panels/SafeBoxDialog.h"

class CQuickChatPanel;

constexpr int32_t kSafeBoxClose = 80000004;       // to "SafeBoxDlg": hide
constexpr int32_t kSafeBoxRefresh = 80000005;     // to "SafeBoxDlg": refresh the balance
constexpr int32_t kTransferSuccessOk = 80000006;  // OK of a success message
constexpr int32_t kSaveConfirm = 80000007;
constexpr int32_t kSaveCancel = 80000008;
constexpr int32_t kSaveQuestionOk = 80000009;
constexpr int32_t kTakeConfirm = 80000010;
constexpr int32_t kTakeCancel = 80000011;

// The newest six distinct amounts of 1..99,999,999 in "a|b|c|" (anything else is skipped).
std::vector<int> ParseRecentAmounts(const char* value);
std::string FormatRecentAmounts(const std::vector<int>& amounts);
// Appends amount unless it is already there, dropping the oldest past six; false when unchanged.
bool AddRecentAmount(std::vector<int>& amounts, int amount);

class CSafeBoxTransferDlg : public CSafeBoxDialog {
public:
    static constexpr int kRecentMax = 6;
    static constexpr int kMaxAmount = 99999999;

    int OnEvent(LmEvent* event) override;

    using CLmDialogPanel::Create;  // the panel's skin builder stays reachable
    virtual void Create(const char* gameName);
    virtual void Confirm() = 0;
    virtual void LoadRecentAmounts();
    virtual void FillRecentList();
    virtual void RecordRecentAmount();

    int GetAmount() const { return m_amount; }
    const std::string& GetGameName() const { return m_gameName; }
    const std::vector<int>& GetRecentAmounts() const { return m_recentAmounts; }
    CQuickChatPanel* GetAmountEntry();

protected:
    // The ini key of the recent list, the dialog's events, size, caption, depth and texts.
    virtual const char* RecentKey() const = 0;
    virtual int32_t ConfirmEvent() const = 0;
    virtual int32_t CancelEvent() const = 0;
    virtual const char* DialogName() const = 0;
    virtual const char* DialogCaption() const = 0;
    virtual double DialogDepth() const = 0;
    virtual void DrawTexts(CLmCanvas* client) = 0;
    // The entry's centre relative to the client rectangle's top-left.
    virtual void EntryCentre(double* x, double* y) = 0;

    // The entry's amount: its decimal value, 0 when it holds none.
    int ReadAmount();
    // A table message of the safe box (count 10, the playing-card picture); okEvent at this dialog.
    void ShowMessage(const char* text, int style, int32_t okEvent);
    // Hands an event straight to the safe-box dialog when it exists.
    void TellSafeBox(int32_t eventId);

    int m_amount = 0;
    std::string m_gameName;
    int32_t m_amountEntry = 0;
    std::vector<int> m_recentAmounts;
};

class CSaveDepositDlg : public CSafeBoxTransferDlg {
public:
    static constexpr double kDepth = 89970;
    int OnEvent(LmEvent* event) override;
    void Confirm() override;
    virtual void Deposit();

protected:
    const char* RecentKey() const override { return "Save"; }
    int32_t ConfirmEvent() const override { return kSaveConfirm; }
    int32_t CancelEvent() const override { return kSaveCancel; }
    const char* DialogName() const override { return "SaveDepositDlg"; }
    const char* DialogCaption() const override;
    double DialogDepth() const override { return kDepth; }
    void DrawTexts(CLmCanvas* client) override;
    void EntryCentre(double* x, double* y) override;
};

class CTakeDepositDlg : public CSafeBoxTransferDlg {
public:
    static constexpr double kDepth = 89960;
    int OnEvent(LmEvent* event) override;
    void Confirm() override;
    virtual void Take();

protected:
    const char* RecentKey() const override { return "Take"; }
    int32_t ConfirmEvent() const override { return kTakeConfirm; }
    int32_t CancelEvent() const override { return kTakeCancel; }
    const char* DialogName() const override { return "TakeDepositDlg"; }
    const char* DialogCaption() const override;
    double DialogDepth() const override { return kDepth; }
    void DrawTexts(CLmCanvas* client) override;
    void EntryCentre(double* x, double* y) override;
};
