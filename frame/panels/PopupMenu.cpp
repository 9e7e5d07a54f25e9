/*
 * Draws popup menu items by state and stacks them in a bordered column on the menu's canvas. The
 * menu holds item ids, and its operations go through Items, which turns them into live pointers
 * and forgets the dead ones. Adding an item lays out the whole column again, which also resizes
 * the canvas. Most style setters on the menu pass a value to each present item and then repaint it
 * in its normal look, because the item's own setter may only store the value.
 */
#include "frame/panels/PopupMenu.h"

#include <cstring>

#include "engine/core/LmIds.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"

namespace {

constexpr uint32_t kItemMask = 0x198020;  // update, depth, move, show, hide
constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

// ---- item --------------------------------------------------------------------------------------
void CPopupMenuItem::Fill(CLmCanvas* c, uint32_t colour)
{
    const int w = c->GetPixelWidth(), h = c->GetPixelHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c->SetPixel(x, y, colour);
}

void CPopupMenuItem::Caption(CLmCanvas* c, uint32_t colour)
{
    c->SetTextColor(colour, 1.0);
    // Centres the text by font size: a 24-pixel-high item with a 12-pixel font starts its text at
    // 12 - 6 = 6.
    c->DrawText(m_textX, c->GetPixelHeight() / 2 - GetFontSize() / 2, Text().c_str());
}

void CPopupMenuItem::OnStateChanged(int look)
{
    CLmCanvas* c = GetCanvas();
    if (!c)
        return;
    const int w = c->GetPixelWidth(), h = c->GetPixelHeight();
    switch (look) {
    case kLookNormal:
        Fill(c, m_normalBack);
        c->SetAlpha(1.0);
        // The hover and pressed looks set no font of their own and draw with the one left on the
        // canvas, so a change of weight shows only after the normal look is drawn.
        c->SetFont(GetFontSize(), m_bold ? 600 : 400, "宋体");
        Caption(c, m_textColour);
        break;
    case kLookHover:
        Fill(c, m_hoverBack);
        Caption(c, m_textColour);
        break;
    case kLookPressed:
        c->SetAlpha(1.0);
        // A pressed colour of 0 means no colour of its own: the pixels already on the canvas are
        // inverted, caption included. Black therefore cannot be chosen as a pressed background.
        if (m_pressedBack != 0) {
            Fill(c, m_pressedBack);
            Caption(c, kWhite);
        } else {
            c->InvertRect(0, 0, w, h);
        }
        break;
    case kLookDisabled:
        c->Clear();
        c->SetFont(GetFontSize(), 400, "宋体");
        c->SetAlpha(0.3);
        Caption(c, m_textColour);
        break;
    default:
        return;
    }
    if (m_separator) {
        c->SetTextColor(m_separatorColour1, 1.0);
        c->DrawLine(m_separatorInset, h - 2, w - m_separatorInset, h - 2);
        c->SetTextColor(m_separatorColour2, 1.0);
        c->DrawLine(m_separatorInset, h - 1, w - m_separatorInset, h - 1);
    }
    if (HasIcon()) {
        const int s = GetIconSize();
        // The icon is centred in the space left of the text: with m_textX 30 and a 24-pixel icon
        // it starts at x 3. Moving the text moves the icon too.
        c->DrawFrame(&m_icon, (m_textX - s) / 2, (h - s) / 2, s, s, 0, 1.0);
    }
    c->Update();
}

void CPopupMenuItem::SetIcon(const LmFrameInfo& icon)
{
    m_icon = icon;
}

void CPopupMenuItem::SetSeparator(int flag)
{
    m_separator = flag;
    OnStateChanged(kLookNormal);
}

int CPopupMenuItem::SetTextX(int x)
{
    // Zero or a negative value changes nothing, so such a call just reads the position. Nothing is
    // redrawn here.
    if (x > 0)
        m_textX = x;
    return m_textX;
}

void CPopupMenuItem::SetBackgrounds(uint32_t normal, uint32_t hover, uint32_t pressed)
{
    m_normalBack = normal;
    m_hoverBack = hover;
    m_pressedBack = pressed;
}

void CPopupMenuItem::SetSeparatorColours(uint32_t upper, uint32_t lower)
{
    m_separatorColour1 = upper;
    m_separatorColour2 = lower;
}

int CPopupMenuItem::GetIconSize()
{
    // Heights from 1 to 23 are used as they are; 0, negative or larger ones give 24. The icon is
    // drawn as a square of this size.
    return m_icon.height >= 1 && m_icon.height <= 23 ? m_icon.height : 24;
}

void CPopupMenuItem::SetTextColour(uint32_t colour)
{
    m_textColour = colour;
    OnStateChanged(kLookNormal);
}

// ---- menu --------------------------------------------------------------------------------------
void CPopupMenu::Create(int width, int itemHeight, int fontSize, uint32_t colourKey)
{
    // Kept before the canvas is made, since AddItem sizes every item from them. The canvas starts
    // one item high and grows in LayoutItems.
    m_width = width;
    m_itemHeight = itemHeight;
    m_fontSize = fontSize;
    CLmCanvas* canvas = CreateCanvas(width, itemHeight, colourKey);
    if (!canvas)
        return;
    SetContent(canvas, kLmControlContentMask);
    SetInputTarget(1);
    // Losing the focus sends the menu its own hide event, so it closes when the user turns
    // elsewhere.
    BindEvent(kLmEvLostFocus, GetId(), kLmEvHide, 0, 0);
    SetTopLayer();
}

CLmCanvas* CPopupMenu::GetCanvas()
{
    CLmObject* content = GetContent();
    return content != this ? dynamic_cast<CLmCanvas*>(content) : nullptr;
}

std::vector<CPopupMenuItem*> CPopupMenu::Items()
{
    std::vector<CPopupMenuItem*> live;
    std::vector<int32_t> kept;
    for (int32_t id : m_items) {
        if (auto* item = dynamic_cast<CPopupMenuItem*>(FindObjectById(id))) {
            live.push_back(item);
            kept.push_back(id);
        }
    }
    // Ids that no longer lead to an item are dropped here, so indexes and the column height count
    // only live items.
    m_items.swap(kept);
    return live;
}

CPopupMenuItem* CPopupMenu::AddItem(const char* caption, const LmEvent* click, uint32_t textColour, int,
                                    int bold)
{
    auto* item = new CPopupMenuItem;
    AddObject(item);
    if (!item->IsRegistered()) {
        delete item;
        return nullptr;
    }
    item->Create(caption, m_width, m_itemHeight, m_fontSize, 0xFFFFFF, 0, click);
    item->SetDepth(GetDepth() + 0.01);
    // Set before SetTextColour, whose repaint in the normal look picks the font weight from the
    // bold flag.
    item->SetBold(bold);
    item->SetTextColour(textColour);
    AttachChild(item, kItemMask);
    // The new item takes the menu's present visibility, so adding to a closed menu shows nothing.
    if (IsShown())
        item->Show();
    else
        item->Hide();
    m_items.push_back(item->GetId());
    LayoutItems();
    return item;
}

void CPopupMenu::MarkLastSeparator()
{
    const std::vector<CPopupMenuItem*> items = Items();
    if (!items.empty())
        items.back()->SetSeparator(1);
}

void CPopupMenu::EnableItemsByEvent(int32_t target, int32_t eventId, int flag)
{
    for (CPopupMenuItem* item : Items()) {
        // Both target and event must match, and every matching item is switched, not just the
        // first.
        const LmEvent& click = item->GetClickRecord();
        if (click.targetId == target && click.eventId == eventId)
            item->SetEnabled(flag);
    }
}

void CPopupMenu::LayoutItems()
{
    const std::vector<CPopupMenuItem*> items = Items();
    CLmCanvas* canvas = GetCanvas();
    // A menu without items hides itself instead of showing an empty border.
    if (items.empty() || !canvas) {
        Hide();
        return;
    }
    const int n = int(items.size());
    const int W = m_width + 2 * m_border;
    const int H = n * m_itemHeight + 2 * m_border;
    canvas->ResizeBuffer(W, H);
    canvas->SetSize(W, H);
    canvas->Clear();
    canvas->DrawBorder(m_borderColour, 1);
    canvas->Update();
    // Positions are item centres. With width 100, item height 20 and border 2, x is left + 52 and
    // the rows lie at top + 12, 32 and 52. Odd sizes round up, which keeps the centres on whole
    // pixels.
    const double x = int(canvas->GetLeft()) + (m_width + 1) / 2 + m_border;
    double y = int(canvas->GetTop()) + (m_itemHeight + 1) / 2 + m_border;
    for (CPopupMenuItem* item : items) {
        item->SetPos(x, y);
        item->Update();
        y += m_itemHeight;
    }
}

CPopupMenuItem* CPopupMenu::ItemAt(int index)
{
    const std::vector<CPopupMenuItem*> items = Items();
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)] : nullptr;
}

CPopupMenuItem* CPopupMenu::FindItem(const char* caption)
{
    if (!caption)
        return nullptr;
    // The match is exact, and the first item wins when captions repeat.
    for (CPopupMenuItem* item : Items())
        if (item->GetText() == caption)
            return item;
    return nullptr;
}

void CPopupMenu::SetItemBackgrounds(uint32_t normal, uint32_t hover, uint32_t pressed)
{
    // Reaches only the items present now; one added later starts with its own default colours.
    for (CPopupMenuItem* item : Items()) {
        item->SetBackgrounds(normal, hover, pressed);
        item->OnStateChanged(CLmTextButton::kLookNormal);
    }
}

void CPopupMenu::SetBorderColour(uint32_t colour)
{
    // Stored as well as drawn, because LayoutItems clears the canvas and draws the border again
    // from this value.
    m_borderColour = colour;
    if (CLmCanvas* canvas = GetCanvas()) {
        canvas->DrawBorder(colour, 1);
        canvas->Update();
    }
}

void CPopupMenu::SetSeparatorColours(uint32_t upper, uint32_t lower)
{
    for (CPopupMenuItem* item : Items()) {
        item->SetSeparatorColours(upper, lower);
        item->OnStateChanged(CLmTextButton::kLookNormal);
    }
}

void CPopupMenu::SetSeparatorInset(int n)
{
    for (CPopupMenuItem* item : Items()) {
        item->SetSeparatorInset(n);
        item->OnStateChanged(CLmTextButton::kLookNormal);
    }
}

void CPopupMenu::CentreTexts()
{
    for (CPopupMenuItem* item : Items()) {
        const int length = int(item->GetText().size());
        // The text width is estimated at half the font size per byte: 4 bytes at size 12 make 24,
        // so in a width of 100 the text starts at 38. A text as wide as the menu or wider gives no
        // positive start, and SetTextX then keeps the old one.
        item->SetTextX((m_width - item->GetFontSize() * length / 2) / 2);
        item->OnStateChanged(CLmTextButton::kLookNormal);
    }
}
