#pragma once
// CInputBar: the strip at the bottom of the side bar ("InputBar"): the chat entry in its framed
// box, the quick-phrase button and menu, the send button, a row of up to 20 system buttons, and
// the quick-deposit menu that sets the silver carried at the table. The bar sends no chat
// itself: its buttons and its edit fire events at the side bar ("SubSystem").

#include <cstdint>
#include <list>
#include <string>

#include "engine/objects/LmWidget.h"

class CLmButton;
class CLmCanvas;
class CLmPopupMenu;
class CLmRichEdit;
class CPopupMenu;

constexpr int32_t kInputBarSendClicked = 80000075;  // to "SubSystem"
constexpr int32_t kInputBarSubmitted = 80000076;    // to "SubSystem", p1 = a heap copy (receiver frees)
constexpr int32_t kInputBarQuickChat = 80000077;    // to "SubSystem"
constexpr int32_t kInputBarPhrase = 80000078;       // to "SubSystem", p1 = phrase, p2 = the menu's id
constexpr int32_t kInputBarSafeBoxItem = 80000079;
constexpr int32_t kInputBarSetSilverItem = 80000080;
constexpr int32_t kInputBarPresetItem = 80000081;  // p1 = preset index 0-5
constexpr int32_t kInputBarDepositMenuLost = 80010000;
constexpr int32_t kInputBarPhraseMenuLost = 80010001;
constexpr int32_t kInputBarNoProtection = 60000;  // the protection query's "no password set"

class CInputBar : public CLmWidget {
public:
    static constexpr int kSystemButtons = 20;
    static constexpr int kPresets = 6;

    CInputBar() = default;
    ~CInputBar() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;

    virtual void Layout();
    // 0 when all 20 places are taken.
    virtual int AddSystemButton(CLmObject* object);
    virtual void InsertInputText(const char* text);
    virtual void ClearInput();
    virtual void SubmitInput();
    virtual void AddQuickPhrase(const char* text);
    virtual void TogglePhraseMenu();
    virtual void CreateQuickDepositMenu(int width, int itemHeight);
    virtual void ShowQuickDepositMenu(int show);
    // The balance request, then the safe-box dialog.
    virtual void OpenSafeBox();
    // The six-preset dialog.
    virtual void ShowSetDepositDlg();
    // Opens (made on first use) or hides the protection keypad.
    virtual void ShowKeypad(int show, int number, int mode);
    virtual void TakeToAmount(int target, int digest);
    // The keypad's last digest (read once), 0 while there is no keypad.
    virtual int GetKeypadDigest();
    virtual void LoadDepositPresets();
    virtual void UpdatePresetItems();
    virtual void SetSilverTo(int target);
    int IsEditActive();

    CLmRichEdit* GetEdit();
    CLmCanvas* GetBackground();
    CLmCanvas* GetInputBox();
    CLmButton* GetQuickChatButton();
    CLmButton* GetSendButton();
    CLmPopupMenu* GetPhraseMenu();
    CPopupMenu* GetQuickDepositMenu();
    CLmObject* GetSystemButton(int place);
    const std::list<std::string>& GetPhrases() const { return m_phrases; }
    const int* GetPresets() const { return m_presets; }
    int GetPresetIndex() const { return m_presetIndex; }
    int GetTargetAmount() const { return m_targetAmount; }
    bool IsRequestRunning() const { return m_requestRunning; }

protected:
    // The phrase menu's width (the game's bar makes it wider).
    virtual int PhraseMenuWidth() { return 200; }
    int32_t SideBarId();
    // Points the buttons' clicks and the edit's submit at the side bar.
    void RefreshTargets();
    // The silver the player carries at the table (the own seat's record), 0 without one.
    int64_t CurrentSilver();
    void ShowBarMessage(const char* text);

private:
    CLmObject* Find(int32_t id) { return id ? FindObjectById(id) : nullptr; }

    // A phrase's text is the p1 of its menu item: entries stay at their address.
    std::list<std::string> m_phrases;
    int32_t m_systemButtons[kSystemButtons] = {};  // ids; 0 = free place
    int32_t m_edit = 0;
    int32_t m_quickChatButton = 0;
    int32_t m_sendButton = 0;
    int32_t m_phraseMenu = 0;
    // A press on the quick-chat button takes the focus from the open menu, which hides at once:
    // the click that follows must not open it again. The press's tick, 0 when none is pending.
    uint32_t m_phraseMenuClosedByButton = 0;
    int32_t m_inputBox = 0;
    int32_t m_background = 0;
    int32_t m_quickDepositMenu = 0;
    int m_presetIndex = 0;
    int m_presets[kPresets] = {100, 200, 500, 1000, 10000, 30000};
    int m_targetAmount = 0;
    bool m_requestRunning = false;  // a click during a request's wait starts no second one
};
