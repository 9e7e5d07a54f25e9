#pragma once
// CPopupMenu and its items CPopupMenuItem: the frame's own vertical menu of text lines with
// icons, separators and four looks, used by the input bar's quick-deposit menu and the user
// list. The menu hides itself when it loses the keyboard focus; its owner places and shows it.
//
// Items are created by the menu (they die with it) and listed by id, so an item deleted by
// someone else simply leaves the list.

#include <cstdint>
#include <vector>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/LmWidget.h"

class CLmCanvas;

class CPopupMenuItem : public CLmTextButton {
public:
    CPopupMenuItem() = default;
    ~CPopupMenuItem() override = default;

    // The looks 0 normal, 1 hover, 2 pressed, 3 disabled, drawn on the item's own canvas.
    void OnStateChanged(int look) override;

    virtual void SetIcon(const LmFrameInfo& icon);
    virtual void SetSeparator(int flag);
    // Values <= 0 are ignored; answers the x in force.
    virtual int SetTextX(int x);
    virtual void SetBold(int flag) { m_bold = flag; }
    virtual void SetBackgrounds(uint32_t normal, uint32_t hover, uint32_t pressed);
    virtual void SetSeparatorColours(uint32_t upper, uint32_t lower);
    virtual void SetSeparatorInset(int n) { m_separatorInset = n; }
    // The icon's side: its height when 1 to 23, else 24.
    virtual int GetIconSize();
    virtual void SetTextColour(uint32_t colour);

    int HasSeparator() const { return m_separator; }
    int GetTextX() const { return m_textX; }
    int IsBold() const { return m_bold; }
    bool HasIcon() const { return m_icon.height != 0; }

private:
    void Fill(CLmCanvas* c, uint32_t colour);
    void Caption(CLmCanvas* c, uint32_t colour);

    int m_separator = 0;
    LmFrameInfo m_icon{};
    int m_textX = 40;
    int m_separatorInset = 4;
    uint32_t m_normalBack = 0xF0F0F0;
    uint32_t m_hoverBack = 0xCBDADC;
    uint32_t m_pressedBack = 0;  // 0: the pressed look inverts the item
    uint32_t m_textColour = 0;
    uint32_t m_separatorColour1 = 0xA0A0A0;
    uint32_t m_separatorColour2 = 0xFFFFFF;
    int m_bold = 0;
};

class CPopupMenu : public CLmWidget {
public:
    CPopupMenu() = default;
    ~CPopupMenu() override = default;

    virtual void Create(int width, int itemHeight, int fontSize, uint32_t colourKey);
    // The item, or null when it could not be made. `unused` is kept for callers' symmetry.
    virtual CPopupMenuItem* AddItem(const char* caption, const LmEvent* click, uint32_t textColour,
                                    int unused, int bold);
    virtual void MarkLastSeparator();
    // Enables or disables every item whose click record is {target, event}.
    virtual void EnableItemsByEvent(int32_t target, int32_t eventId, int flag);
    // Hides the menu when it has no items.
    virtual void LayoutItems();
    virtual CPopupMenuItem* ItemAt(int index);
    // Exact byte comparison of the GBK captions.
    virtual CPopupMenuItem* FindItem(const char* caption);
    virtual void SetItemBackgrounds(uint32_t normal, uint32_t hover, uint32_t pressed);
    virtual void SetBorderColour(uint32_t colour);
    virtual void SetSeparatorColours(uint32_t upper, uint32_t lower);
    virtual void SetSeparatorInset(int n);
    virtual void CentreTexts();

    int GetItemCount() { return int(Items().size()); }
    int GetMenuWidth() const { return m_width; }
    int GetItemHeight() const { return m_itemHeight; }
    int GetBorder() const { return m_border; }
    CLmCanvas* GetCanvas();

private:
    std::vector<CPopupMenuItem*> Items();

    int m_width = 0;
    int m_itemHeight = 0;
    int m_fontSize = 12;
    int m_border = 2;
    uint32_t m_borderColour = 0;
    std::vector<int32_t> m_items;
};
