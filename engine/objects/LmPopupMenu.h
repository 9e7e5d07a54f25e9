#pragma once
// CLmPopupMenu: a vertical list of menu items on a bordered canvas that hides itself when it
// loses the keyboard focus. Its owner places it, shows it and gives it the focus.
//
// Items are not owned by the menu (they follow its moves, depth and visibility only): they
// outlive it unless their owner deletes them. The menu keeps their ids in insertion order; an
// item deleted by someone else leaves the list.

#include <cstdint>
#include <vector>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmWidget.h"

class CLmCanvas;
class CLmMenuItem;

class CLmPopupMenu : public CLmWidget {
public:
    static constexpr uint32_t kItemMask = 0x198020;  // update, depth, move, show, hide
    static constexpr int kMargin = 2;

    CLmPopupMenu() = default;
    ~CLmPopupMenu() override = default;

    virtual void Create(int itemWidth, int itemHeight, int size, uint32_t background);
    virtual CLmMenuItem* AddItem(const char* text, const LmEvent* record, uint32_t colour, int unused);
    // SetEnabled(flag) on the items whose click trigger is bound to {target, event}.
    virtual void EnableItemsBoundTo(int32_t target, int32_t event, int flag);
    virtual void Layout();
    virtual CLmMenuItem* GetItemAt(int index);
    // Byte-wise comparison of the GBK texts.
    virtual CLmMenuItem* FindItem(const char* text);
    // Unlinks the item (not deleted) and lays the menu out again; false when it is not listed.
    virtual bool RemoveItem(CLmMenuItem* item);

    int GetItemCount();
    int GetItemWidth() const { return itemWidth_; }
    int GetItemHeight() const { return itemHeight_; }
    int GetFontSize() const { return size_; }

private:
    // The live items in order; ids of deleted ones are dropped.
    std::vector<CLmMenuItem*> Items();
    CLmCanvas* Canvas();

    int itemWidth_ = 0;
    int itemHeight_ = 0;
    int size_ = 12;
    std::vector<int32_t> items_;
};
