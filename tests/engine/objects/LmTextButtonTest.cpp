// Text buttons, menu items and popup menus on the control fixture: the looks as a table, input
// through the real modules, a handler deleting the button, the menu's geometry, focus loss,
// EnableItemsBoundTo and items deleted by their owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmTextButton.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using lmtest::ControlFixture;
using lmtest::EventRecorder;

constexpr int kX = 300, kY = 200;  // centre of an 80 x 30 button
// The event carried by the buttons' click record; Commands counts its arrivals at the owner.
constexpr int32_t kCommand = 80000126;

class TextButtonTest : public ControlFixture {
public:
    // Builds the button or a class derived from it, such as the menu item, with a click record
    // addressed to a new owner. At 80 x 30 round the centre it covers x 260 to 340 and y 185 to
    // 215, so points such as (700, 500) are well clear of it.
    template <class T = CLmTextButton>
    T* MakeButton(uint32_t background = 0x808080, uint32_t border = 0)
    {
        owner = MakeOwner();
        LmEvent record;
        MakeEvent(record, owner->GetId(), kCommand, 0, 0);
        auto* b = Add(new T);
        b->Create("ab", 80, 30, 0, background, border, &record);
        b->SetPos(kX, kY);
        b->Show();
        b->Update();
        RunFor(22);
        return b;
    }
    int Commands() const { return Received(owner, kCommand); }
    EventRecorder* owner = nullptr;
};

TEST_F(TextButtonTest, LooksTable)
{
    struct LookCase {
        int look;
        uint32_t border;    // at (0, 0)
        uint32_t interior;  // at (2, 2), away from the text
    };
    // Border black, background 0x808080: the inverse border is white; the pressed look halves
    // (128 x 128 >> 8 = 64), the disabled one tints by 0.2 (128 x 204 >> 8 = 102).
    const std::vector<LookCase> cases = {
        {CLmTextButton::kLookNormal, 0x000000, 0x808080},
        {CLmTextButton::kLookHover, 0xFFFFFF, 0x808080},
        {CLmTextButton::kLookPressed, 0xFFFFFF, 0x404040},
        {CLmTextButton::kLookDisabled, 0x000000, 0x666666},
    };
    CLmTextButton* b = MakeButton();
    for (const LookCase& k : cases) {
        SCOPED_TRACE(k.look);
        // The look is set directly, without input, so the table depends on the drawing alone.
        b->OnStateChanged(k.look);
        EXPECT_EQ(b->GetCanvas()->GetPixel(0, 0), k.border);
        // The opposite corner, so a border drawn only along the top and left would fail.
        EXPECT_EQ(b->GetCanvas()->GetPixel(79, 29), k.border);
        EXPECT_EQ(b->GetCanvas()->GetPixel(2, 2), k.interior);
        int text = 0;
        // Walks the middle row inside the border and counts the pixels that differ from the
        // interior. It asks only for some text, not for given glyph shapes.
        for (int x = 10; x < 70; ++x)
            text += b->GetCanvas()->GetPixel(x, 15) != k.interior;
        EXPECT_GT(text, 0) << "the text is drawn in every look";
    }
    // Redrawing a look gives the same pixels: the fitting does not drift from its last result.
    b->OnStateChanged(CLmTextButton::kLookNormal);
    // A copy of the 80 x 30 pixels, because the next redraw writes over the canvas.
    const std::vector<uint32_t> first(b->GetCanvas()->GetPixels(), b->GetCanvas()->GetPixels() + 80 * 30);
    // Goes through the other looks and then draws the normal one twice, so a size carried over
    // from one drawing to the next would change the result.
    for (int look : {1, 2, 3, 0, 0})
        b->OnStateChanged(look);
    const std::vector<uint32_t> again(b->GetCanvas()->GetPixels(), b->GetCanvas()->GetPixels() + 80 * 30);
    EXPECT_EQ(first, again);
}

TEST_F(TextButtonTest, TransparentBackgroundDrawsOnlyBorderAndText)
{
    // With this value as the background the interior stays at alpha 0, while the border and the
    // text are opaque.
    CLmTextButton* b = MakeButton(kLmNoColourKey, 0x0000FF);
    CLmCanvas* c = b->GetCanvas();
    EXPECT_EQ(c->GetPixelAlpha(2, 2), 0);
    EXPECT_EQ(c->GetPixelAlpha(0, 0), 255);
    EXPECT_EQ(c->GetPixel(0, 0), 0x0000FFu);
    b->SetTextColor(0x00FF00);
    int green = 0;
    // Only fully opaque pixels in the pure colour count; the partly covered edges of the glyphs
    // are left out.
    for (int x = 0; x < 80; ++x)
        green += c->GetPixel(x, 15) == 0x00FF00u && c->GetPixelAlpha(x, 15) == 255;
    EXPECT_GT(green, 0);
    b->SetText("");
    green = 0;
    // Skips columns 0 and 79, which belong to the border and stay opaque with no text.
    for (int x = 1; x < 79; ++x)
        green += c->GetPixelAlpha(x, 15) != 0;
    EXPECT_EQ(green, 0) << "SetText redrew the normal look at once";
    EXPECT_EQ(b->GetText(), "");
}

TEST_F(TextButtonTest, InputThroughTheModules)
{
    CLmTextButton* b = MakeButton();
    CLmCanvas* c = b->GetCanvas();
    MoveTo(kX, kY);
    EXPECT_EQ(c->GetPixel(0, 0), 0xFFFFFFu) << "hover";
    Press(kX, kY);
    EXPECT_EQ(c->GetPixel(2, 2), 0x404040u) << "pressed";
    Release(kX, kY);
    EXPECT_EQ(Commands(), 1);
    EXPECT_EQ(c->GetPixel(2, 2), 0x808080u) << "back to hover after the click";
    MoveTo(700, 500);
    EXPECT_EQ(c->GetPixel(0, 0), 0x000000u);

    MoveTo(kX, kY);
    // Disabled while the pointer rests on the button, which sets up the last check of this test.
    b->SetEnabled(0);
    EXPECT_EQ(c->GetPixel(2, 2), 0x666666u);
    Click(kX, kY);
    EXPECT_EQ(Commands(), 1) << "disabled: no click";
    // No movement comes between this and the check, so the button has to know by itself that the
    // pointer is still over it.
    b->SetEnabled(1);
    EXPECT_EQ(c->GetPixel(0, 0), 0xFFFFFFu) << "re-enabled under the pointer: hover";
}

TEST_F(TextButtonTest, HandlerDeletingTheButton)
{
    CLmTextButton* b = MakeButton();
    // Kept because b must not be used once the handler has deleted it.
    const int32_t id = b->GetId();
    // The owner deletes the button while the button's own click is being handled. The click must
    // still arrive exactly once, and nothing may touch the object afterwards.
    owner->onEvent = [this, b](const LmEvent& e) {
        if (e.eventId == kCommand)
            root->DeleteObject(b, 0);
    };
    Click(kX, kY);
    EXPECT_FALSE(Exists(id));
    EXPECT_EQ(Commands(), 1);
    RunFor(22);
}

TEST_F(TextButtonTest, MenuItemLooks)
{
    CLmMenuItem* item = MakeButton<CLmMenuItem>(0xFFFFFF, 0);
    CLmCanvas* c = item->GetCanvas();
    EXPECT_EQ(c->GetPixel(0, 0), 0xFFFFFFu) << "no border at rest";
    // At rest the corner had the background's colour; the hover look gives it one of its own, so
    // the border appears only now.
    item->OnStateChanged(CLmTextButton::kLookHover);
    EXPECT_EQ(c->GetPixel(0, 0), 0xBB5B6Cu);
    // White tinted by 0.2 towards blue: red and green 255 x 204 >> 8 = 203, blue 254.
    EXPECT_EQ(c->GetPixel(3, 3), 0xFECBCBu);
    LmTextStyle style;
    // The hover look also makes the text bold, 700 against 400, and the normal look must put the
    // weight back.
    c->GetTextStyle(&style);
    EXPECT_EQ(style.weight, 700);
    // Each channel is 255 less its hover value: 255 - 254 = 1 and 255 - 203 = 52, which is 0x34.
    item->OnStateChanged(CLmTextButton::kLookPressed);
    EXPECT_EQ(c->GetPixel(3, 3), 0x013434u) << "inverted";
    // This look fades the whole canvas through its alpha instead of changing the pixels' colour,
    // so the normal look has to restore 1.0 or the item would stay faint.
    item->OnStateChanged(CLmTextButton::kLookDisabled);
    EXPECT_DOUBLE_EQ(c->GetAlpha(), 0.3);
    item->OnStateChanged(CLmTextButton::kLookNormal);
    EXPECT_DOUBLE_EQ(c->GetAlpha(), 1.0);
    c->GetTextStyle(&style);
    EXPECT_EQ(style.weight, 400);
}

class PopupMenuTest : public ControlFixture {
public:
    // The first two numbers are the size of one item, 100 x 20. The menu's own size follows from
    // its items: 104 wide and 20 for each item plus 4 high.
    CLmPopupMenu* MakeMenu()
    {
        owner = MakeOwner();
        auto* menu = Add(new CLmPopupMenu);
        menu->Create(100, 20, 12, 0xFFFFFF);
        menu->SetPos(400, 300);
        return menu;
    }
    // Adds an item whose record addresses the owner with the given event. The menu creates the
    // item and hands back its pointer.
    CLmMenuItem* AddItem(CLmPopupMenu* menu, const char* text, int32_t event)
    {
        LmEvent record;
        MakeEvent(record, owner->GetId(), event, 0, 0);
        return menu->AddItem(text, &record, 0, 0);
    }
    EventRecorder* owner = nullptr;
};

TEST_F(PopupMenuTest, GeometryOfItems)
{
    CLmPopupMenu* menu = MakeMenu();
    // Laying out an empty menu must leave it hidden.
    menu->Layout();
    EXPECT_EQ(menu->IsShown(), 0) << "no items: hidden";
    CLmMenuItem* first = AddItem(menu, "一", 1);
    // 20 + 4 for one item; the second adds another 20 and makes 44. AddItem updates the size
    // itself, with no call of Layout.
    EXPECT_EQ(menu->GetHeight(), 24);
    EXPECT_EQ(menu->GetWidth(), 104);
    EXPECT_DOUBLE_EQ(first->GetY() - menu->GetTop(), 12) << "21 / 2 + 2";
    // Half of the menu's 104, so the item is centred.
    EXPECT_DOUBLE_EQ(first->GetX() - menu->GetLeft(), 52);
    EXPECT_GT(first->GetDepth(), menu->GetDepth());
    CLmMenuItem* second = AddItem(menu, "二", 2);
    EXPECT_EQ(menu->GetHeight(), 44);
    EXPECT_DOUBLE_EQ(second->GetY() - first->GetY(), 20);
    EXPECT_EQ(menu->GetItemAt(1), second);
    // An index past the end or below 0 gives null, so callers may probe without checking the count
    // first.
    EXPECT_EQ(menu->GetItemAt(2), nullptr);
    EXPECT_EQ(menu->GetItemAt(-1), nullptr);
    EXPECT_EQ(menu->FindItem("二"), second);
    EXPECT_EQ(menu->FindItem("三"), nullptr);
    menu->MoveBy(10, 0);
    EXPECT_DOUBLE_EQ(first->GetX() - menu->GetLeft(), 52) << "items follow the menu";
}

TEST_F(PopupMenuTest, FocusLossHidesAndKeepsItems)
{
    CLmPopupMenu* menu = MakeMenu();
    CLmMenuItem* item = AddItem(menu, "a", 5);
    // Exists only to take the focus away from the menu.
    EventRecorder* other = MakeOwner();
    other->SetInputTarget(1);
    menu->Show();
    menu->Update();
    // The menu must hold the focus first, since it is the loss of it that hides the menu.
    root->SetFocusObject(menu->GetId());
    RunFor(22);
    EXPECT_EQ(item->IsShown(), 1);
    root->SetFocusObject(other->GetId());
    RunFor(22);
    EXPECT_EQ(menu->IsShown(), 0);
    EXPECT_EQ(item->IsShown(), 0) << "the items hide with it";
    // Showing the menu again brings back the same item, so nothing has to be added a second time.
    menu->Show();
    EXPECT_EQ(item->IsShown(), 1);
    EXPECT_EQ(menu->GetItemCount(), 1);
    // And a click on the shown item reaches the owner.
    menu->Update();
    RunFor(22);
    Click(int(item->GetX()), int(item->GetY()));
    ASSERT_FALSE(owner->received.empty());
    EXPECT_EQ(owner->received.back().eventId, 5);
}

TEST_F(PopupMenuTest, EnableItemsBoundToTheirClickBinding)
{
    CLmPopupMenu* menu = MakeMenu();
    CLmMenuItem* bound = AddItem(menu, "bound", 7);
    CLmMenuItem* recordOnly = AddItem(menu, "record", 7);
    // Both items were added with a record for event 7, but only this one also gets a click
    // binding, and the binding is what EnableItemsBoundTo looks at.
    bound->BindEvent(kLmEvClick, owner->GetId(), 7, 0, 0);
    menu->EnableItemsBoundTo(owner->GetId(), 7, 0);
    EXPECT_FALSE(bound->IsEnabled());
    EXPECT_TRUE(recordOnly->IsEnabled()) << "the record given to AddItem is not a binding";
    // Asks to enable, so a match on the owner alone would switch the item back on and be noticed.
    menu->EnableItemsBoundTo(owner->GetId(), 8, 1);
    EXPECT_FALSE(bound->IsEnabled()) << "another event id";
    menu->EnableItemsBoundTo(owner->GetId(), 7, 1);
    EXPECT_TRUE(bound->IsEnabled());
}

TEST_F(PopupMenuTest, DeletedAndRemovedItems)
{
    CLmPopupMenu* menu = MakeMenu();
    CLmMenuItem* a = AddItem(menu, "a", 1);
    CLmMenuItem* b = AddItem(menu, "b", 2);
    CLmMenuItem* c = AddItem(menu, "c", 3);
    // Deleted through the root and not through the menu, which must drop the item from its list
    // without being told.
    root->DeleteObject(a, 0);
    EXPECT_EQ(menu->GetItemCount(), 2) << "an item its owner deleted leaves the list";
    EXPECT_EQ(menu->GetItemAt(0), b);
    // Two items are left: 2 x 20 + 4 = 44.
    menu->Layout();
    EXPECT_EQ(menu->GetHeight(), 44);
    EXPECT_TRUE(menu->RemoveItem(b));
    // The second call finds the item no longer listed and reports false. The item itself still
    // exists, as its position is read below.
    EXPECT_FALSE(menu->RemoveItem(b));
    EXPECT_EQ(menu->GetItemAt(0), c);
    // RemoveItem has already laid the menu out again: 20 + 4 for the one item left.
    EXPECT_EQ(menu->GetHeight(), 24);
    const double y = b->GetY();
    menu->MoveBy(0, 30);
    EXPECT_EQ(b->GetY(), y) << "unlinked: it no longer follows";
    // Ids, because they can be looked up after the deletion whatever became of the objects.
    const int32_t bId = b->GetId(), cId = c->GetId();
    // One item is unlinked by now and the other is still listed. Both must survive, so whoever
    // deletes a menu has to delete its items separately.
    root->DeleteObject(menu, 0);
    EXPECT_TRUE(Exists(bId));
    EXPECT_TRUE(Exists(cId)) << "items outlive the menu";
    RunFor(22);
}

}  // namespace
