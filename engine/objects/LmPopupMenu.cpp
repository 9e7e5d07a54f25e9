/*
 * Builds a menu from separately registered objects: Create installs the canvas as content, AddItem
 * registers and attaches a line, and AddItem and RemoveItem both finish in Layout, which fits the
 * canvas to the lines and stacks them. Only ids are stored; Items resolves them again at each use.
 * Create must come before AddItem, because it sets the item sizes and the canvas.
 */
#include "engine/objects/LmPopupMenu.h"

#include <algorithm>
#include <cstring>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmTextButton.h"

void CLmPopupMenu::Create(int itemWidth, int itemHeight, int size, uint32_t background)
{
    itemWidth_ = itemWidth;
    itemHeight_ = itemHeight;
    size_ = size;
    CLmCanvas* canvas = CreateCanvas(itemWidth, itemHeight, background);
    if (!canvas)
        return;
    SetContent(canvas, kLmControlContentMask);
    SetInputTarget(1);
    BindEvent(kLmEvLostFocus, GetId(), kLmEvHide, 0, 0);
    SetTopLayer();
}

// Null when the content is the menu itself or is not a canvas.
CLmCanvas* CLmPopupMenu::Canvas()
{
    CLmObject* content = GetContent();
    return content != this ? dynamic_cast<CLmCanvas*>(content) : nullptr;
}

// Also prunes items_: an id that no longer resolves to a menu item is dropped for good.
std::vector<CLmMenuItem*> CLmPopupMenu::Items()
{
    std::vector<CLmMenuItem*> live;
    std::vector<int32_t> kept;
    for (int32_t id : items_) {
        if (auto* item = dynamic_cast<CLmMenuItem*>(FindObjectById(id))) {
            live.push_back(item);
            kept.push_back(id);
        }
    }
    items_.swap(kept);
    return live;
}

int CLmPopupMenu::GetItemCount()
{
    return int(Items().size());
}

CLmMenuItem* CLmPopupMenu::AddItem(const char* text, const LmEvent* record, uint32_t colour, int)
{
    auto* item = new CLmMenuItem;
    AddObject(item);
    // An item that failed to register is still owned here and must be deleted.
    if (!item->IsRegistered()) {
        delete item;
        return nullptr;
    }
    item->Create(text, itemWidth_, itemHeight_, size_, 0xFFFFFF, 0, record);
    // Slightly above the menu, so the text is not covered by the canvas.
    item->SetDepth(GetDepth() + 0.01);
    item->SetTextColor(colour);
    AttachChild(item, kItemMask);
    // A menu already on screen shows the new line with the others.
    if (IsShown())
        item->Show();
    items_.push_back(item->GetId());
    Layout();
    return item;
}

void CLmPopupMenu::EnableItemsBoundTo(int32_t target, int32_t event, int flag)
{
    for (CLmMenuItem* item : Items()) {
        int position = 0;
        bool bound = false;
        // An item may have several click bindings; position carries the search on until one
        // matches or none is left.
        for (LmEvent* b = item->FindNextBinding(kLmEvClick, &position); b && !bound;
             b = item->FindNextBinding(kLmEvClick, &position))
            bound = b->targetId == target && b->eventId == event;
        if (bound)
            item->SetEnabled(flag);
    }
}

void CLmPopupMenu::Layout()
{
    const std::vector<CLmMenuItem*> items = Items();
    CLmCanvas* canvas = Canvas();
    // The last item leaving hides the menu.
    if (items.empty() || !canvas) {
        Hide();
        return;
    }
    const int n = int(items.size());
    const int W = itemWidth_ + 2 * kMargin;
    const int H = n * itemHeight_ + 2 * kMargin;
    canvas->ResizeBuffer(W, H);
    canvas->SetSize(W, H);
    canvas->Clear();
    canvas->DrawBorder(0, 1);
    canvas->Update();
    // Positions lie half an item inside the margin. Three items of 100 by 20 give a canvas of 104
    // by 64, x at left + 52 and y at top + 12, 32 and 52.
    const int x = int(canvas->GetLeft() + (itemWidth_ + 1) / 2 + kMargin);
    double y = int(canvas->GetTop() + (itemHeight_ + 1) / 2 + kMargin);
    for (CLmMenuItem* item : items) {
        item->SetPos(x, y);
        item->Update();
        y += itemHeight_;
    }
}

// The index counts live items only; out of range gives null.
CLmMenuItem* CLmPopupMenu::GetItemAt(int index)
{
    const std::vector<CLmMenuItem*> items = Items();
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)] : nullptr;
}

CLmMenuItem* CLmPopupMenu::FindItem(const char* text)
{
    if (!text)
        return nullptr;
    for (CLmMenuItem* item : Items())
        if (item->GetText() == text)
            return item;
    return nullptr;
}

bool CLmPopupMenu::RemoveItem(CLmMenuItem* item)
{
    if (!item)
        return false;
    // Reads the item's id, so the item must still exist.
    auto it = std::find(items_.begin(), items_.end(), item->GetId());
    if (it == items_.end())
        return false;
    items_.erase(it);
    DetachChild(item->GetId());
    Layout();
    return true;
}
