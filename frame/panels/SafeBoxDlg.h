#pragma once
// CSafeBoxDlg ("SafeBoxDlg"): the balance of the player's safe box with the buttons that open
// the deposit and withdraw dialogs; CSetDepositDlg ("SetDepositDlg"): the six quick-deposit
// presets, kept in the user file. Both belong to the input bar, which opens them through
// OpenSafeBox and ShowSetDepositDlg below.

#include <cstdint>

#include "frame/panels/SafeBoxDialog.h"

class CInputBoxPanel;
class CLmEngineObject;
class CSaveDepositDlg;
class CTakeDepositDlg;

constexpr int32_t kSafeBoxTake = 80000002;
constexpr int32_t kSafeBoxSave = 80000003;
constexpr int32_t kSetDepositOk = 80000019;
constexpr int32_t kSetDepositCancel = 80000020;

class CSafeBoxDlg : public CSafeBoxDialog {
public:
    static constexpr double kDepth = 89900;

    int OnEvent(LmEvent* event) override;

    using CLmDialogPanel::Create;  // the panel's skin builder stays reachable
    virtual void Create(int balance);
    // Negative balances are not stored.
    virtual void SetBalance(int balance);
    int GetBalance() const { return m_balance; }
    virtual void RefreshBalance();
    virtual void OpenSaveDialog();
    virtual void OpenTakeDialog();
    virtual void CenterTransferDialogs();

    CSaveDepositDlg* GetSaveDialog();
    CTakeDepositDlg* GetTakeDialog();

private:
    void DrawBalance();

    int m_balance = 0;
    int32_t m_saveDialog = 0;
    int32_t m_takeDialog = 0;
    int32_t m_balanceCanvas = 0;
};

class CSetDepositDlg : public CSafeBoxDialog {
public:
    static constexpr int kPresets = 6;
    static constexpr double kDepth = 89990;

    int OnEvent(LmEvent* event) override;

    using CLmDialogPanel::Create;  // the panel's skin builder stays reachable
    virtual void Create();
    virtual void SetValues(const int values[kPresets]);
    // Each box's amount (a box without one keeps its value) into "Fix0".."Fix5"; then hides.
    virtual void SavePresets();

    const int* GetValues() const { return m_values; }
    CInputBoxPanel* GetValueBox(int k);

private:
    int m_values[kPresets] = {};
    int32_t m_valueBoxes[kPresets] = {};
};

// The input bar's OpenSafeBox: the balance request, then the dialog (made on first use as a
// child of owner) centred with the answer's balance; "保险箱打开失败。" when the request fails.
CSafeBoxDlg* OpenSafeBox(CLmEngineObject* owner);
// The input bar's ShowSetDepositDlg with its presets.
CSetDepositDlg* ShowSetDepositDlg(CLmEngineObject* owner, const int presets[CSetDepositDlg::kPresets]);
