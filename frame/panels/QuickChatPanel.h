#pragma once
// CQuickChatPanel: an entry box with a drop-down button that lists the last six values entered
// (the amount entries of the deposit and withdraw dialogs). CQuickChatList is that list.

#include <cstdint>
#include <list>
#include <string>

#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmWidget.h"

class CInputEdit;
class CLmButton;
class CLmCanvas;

constexpr int32_t kQuickChatToggle = 80000031;  // the drop-down button, to the panel
constexpr int32_t kQuickChatPicked = 80000032;  // p1 = the text, p2 = the list

class CQuickChatList : public CLmPopupMenu {
public:
    using CLmPopupMenu::RemoveItem;
    // Unlinks the first item with that caption, deletes it on the module's next run and lays
    // the list out again; false when none has it.
    virtual bool RemoveItem(const char* caption);
};

class CQuickChatPanel : public CLmWidget {
public:
    static constexpr int kHistoryMax = 6;

    CQuickChatPanel() = default;
    ~CQuickChatPanel() override = default;

    void OnCreate() override;
    int OnEvent(LmEvent* event) override;

    virtual void LayoutBox();
    // Then lays out; 0 means the picture's width.
    virtual void SetWidth(int w);
    virtual void InsertText(const char* text);
    virtual void ClearEdit();
    virtual void AddHistory(const char* text);
    virtual void ToggleList();
    virtual void FocusEdit();
    virtual std::string GetText();
    virtual void SetMaxLength(int n);

    CInputEdit* GetEdit();
    CLmButton* GetButton();
    CQuickChatList* GetList();
    CLmCanvas* GetBox();
    const std::list<const std::string*>& GetHistory() const { return m_history; }
    int GetBoxWidth();

private:
    int m_width = 0;
    int32_t m_edit = 0;  // children by id: the module may delete them first
    int32_t m_button = 0;
    int32_t m_list = 0;
    int32_t m_box = 0;
    // Texts are kept for the panel's life at stable addresses: a click already queued for an
    // entry that left the history still reads its own text.
    std::list<std::string> m_texts;
    std::list<const std::string*> m_history;
};
