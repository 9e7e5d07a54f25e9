// The frame's popup menu and items, the digits-only edit, the boxed entry and the quick entry
// with its history: looks as tables, geometry, GBK captions, input filtering, the line limit and
// a click that is still queued when its history entry goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "frame/panels/InputBoxPanel.h"
#include "frame/panels/InputEdit.h"
#include "frame/panels/PopupMenu.h"
#include "frame/panels/QuickChatPanel.h"
#include "host/Display.h"
#include "tests/frame/panels/PanelTestSupport.h"

namespace {

using lmtest::EventRecorder;
using paneltest::PanelFixture;

// Event id carried by most test items. The click test uses kPick + 1 for its other item, so the
// recorder can tell the two apart.
constexpr int32_t kPick = 80000140;
// Code that scans a caption byte by byte would take these trail bytes for an escape or a
// separator; the lookup and edit tests use them to show that both bytes of a character stay
// together.
const char* const kTrailBackslash = "\x81\x5C";  // a GBK character whose trail byte is '\'
const char* const kTrailBar = "\x81\x7C";        // ... and '|'

// The recorder in owner receives the items' clicks. AddItem reads owner's id, so MakeMenu has to
// run first in a test.
class PopupMenuTest : public PanelFixture {
public:
    // The menu comes back not yet shown, and each test shows it when it needs to. The 12 passed to
    // Create is the text size from which the centring test works out its caption widths.
    CPopupMenu* MakeMenu(int width = 100, int itemHeight = 20)
    {
        owner = MakeOwner();
        auto* menu = Add(new CPopupMenu);
        menu->Create(width, itemHeight, 12, 0x2E7412);
        menu->SetPos(400, 300);
        return menu;
    }
    // The click record is a local, so its pointer is good only during the call to AddItem. Clicks
    // go to the owner, with p1 to tell apart items that share an event id.
    CPopupMenuItem* AddItem(CPopupMenu* menu, const char* caption, int32_t eventId = kPick, intptr_t p1 = 0)
    {
        LmEvent click;
        MakeEvent(click, owner->GetId(), eventId, p1, 0);
        return menu->AddItem(caption, &click, 0x000080, 0, 0);
    }
    EventRecorder* owner = nullptr;
};

TEST_F(PopupMenuTest, LayoutStacksItemsInsideTheBorderAndHidesWhenEmpty)
{
    CPopupMenu* menu = MakeMenu(100, 20);
    menu->Show();
    menu->LayoutItems();
    EXPECT_FALSE(menu->IsShown()) << "a menu without items hides itself";

    // The empty layout hid the menu, so it is shown again. LayoutItems is not called after the
    // additions: the sizes and positions below have to come from AddItem itself.
    menu->Show();
    for (const char* caption : {"one", "two", "three"})
        AddItem(menu, caption);
    CLmCanvas* canvas = menu->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    // The border takes 2 pixels on each side: 100 + 4 = 104 wide, and 60 + 4 = 64 high for three
    // items.
    EXPECT_EQ(canvas->GetPixelWidth(), 104);
    EXPECT_EQ(canvas->GetPixelHeight(), 3 * 20 + 4);
    EXPECT_EQ(canvas->GetPixel(0, 0), 0u) << "black frame";
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        CPopupMenuItem* item = menu->ItemAt(k);
        ASSERT_NE(item, nullptr);
        // Item positions are centres, so half an item plus the 2-pixel border is added to the
        // canvas corner. For k = 1 the y is top + 10 + 2 + 20 = top + 32.
        EXPECT_DOUBLE_EQ(item->GetX(), int(canvas->GetLeft()) + 50 + 2);
        EXPECT_DOUBLE_EQ(item->GetY(), int(canvas->GetTop()) + 10 + 2 + k * 20);
        EXPECT_TRUE(item->IsShown());
    }
    EXPECT_EQ(menu->ItemAt(3), nullptr);
    EXPECT_EQ(menu->ItemAt(-1), nullptr);
}

TEST_F(PopupMenuTest, FindItemComparesWholeGbkCaptions)
{
    CPopupMenu* menu = MakeMenu();
    CPopupMenuItem* backslash = AddItem(menu, kTrailBackslash);
    CPopupMenuItem* bar = AddItem(menu, kTrailBar);
    EXPECT_EQ(menu->FindItem(kTrailBackslash), backslash);
    EXPECT_EQ(menu->FindItem(kTrailBar), bar);
    // Both captions start with 0x81 and one ends in the backslash byte, so a prefix or substring
    // comparison would find an item in this check or the next one.
    EXPECT_EQ(menu->FindItem("\x81"), nullptr) << "a lead byte alone is no caption";
    EXPECT_EQ(menu->FindItem("\\"), nullptr);
    EXPECT_EQ(menu->FindItem(nullptr), nullptr);
}

TEST_F(PopupMenuTest, ItemLooksTable)
{
    CPopupMenu* menu = MakeMenu(100, 20);
    CPopupMenuItem* item = AddItem(menu, "x");
    // Text at 60 keeps the caption clear of the sampled pixel (2, 2) and leaves room on its left
    // for the icon drawn further down.
    item->SetTextX(60);
    CLmCanvas* c = item->GetCanvas();
    struct LookCase {
        const char* name;
        // 0 stands for "no pressed colour", which is what selects the inverted look in the last
        // case.
        uint32_t pressedBack;
        int look;
        uint32_t at;  // (2, 2), away from the caption
    };
    // The inverted value, byte by byte: 0xFF - 0xCB = 0x34, 0xFF - 0xDA = 0x25 and 0xFF - 0xDC =
    // 0x23, so 0x342523.
    const std::vector<LookCase> cases = {
        {"normal", 0, CLmTextButton::kLookNormal, 0xF0F0F0},
        {"hover", 0, CLmTextButton::kLookHover, 0xCBDADC},
        {"pressed with a colour", 0x6000, CLmTextButton::kLookPressed, 0x6000},
        {"pressed without one inverts the hover look", 0, CLmTextButton::kLookPressed, 0xFFFFFF - 0xCBDADC},
    };
    for (const LookCase& k : cases) {
        SCOPED_TRACE(k.name);
        item->SetBackgrounds(0xF0F0F0, 0xCBDADC, k.pressedBack);
        // Passing through hover first makes the normal case prove a repaint, and gives the pressed
        // case without a colour the look it is expected to invert.
        item->OnStateChanged(CLmTextButton::kLookHover);
        item->OnStateChanged(k.look);
        EXPECT_EQ(c->GetPixel(2, 2), k.at);
    }
    // The disabled look is checked through the canvas alpha, not through a colour, so leaving it
    // has to put the alpha back to 1.0 or the item would stay faded.
    item->OnStateChanged(CLmTextButton::kLookDisabled);
    EXPECT_DOUBLE_EQ(c->GetAlpha(), 0.3);
    item->OnStateChanged(CLmTextButton::kLookNormal);
    EXPECT_DOUBLE_EQ(c->GetAlpha(), 1.0);

    // Separator lines from the inset to width - inset; the icon square left of the caption.
    item->SetSeparatorColours(0x0000AA, 0x00AA00);
    // On a 20-high item the two separator lines take rows 18 and 19, one colour each. With width
    // 100 and inset 5 they start at x = 5, and x = 95 is still painted.
    item->SetSeparatorInset(5);
    item->SetIcon(AddSolidPicture("icon.pps", 10, 10, {0xFFFF0000}));
    item->SetSeparator(1);
    EXPECT_EQ(item->GetIconSize(), 10);
    EXPECT_EQ(c->GetPixel(5, 18), 0x0000AAu);
    EXPECT_EQ(c->GetPixel(95, 19), 0x00AA00u);
    EXPECT_EQ(c->GetPixel(4, 18), 0xF0F0F0u) << "inside the inset";
    // The picture's red is the high colour byte while GetPixel answers red in the low byte, so an
    // opaque red pixel reads about 0x0000FF. The range 0xF0 to 0xFF allows for small drawing
    // losses and still excludes the background 0xF0F0F0.
    EXPECT_GE(c->GetPixel(25, 5), 0xF0u) << "icon at ((60 - 10) / 2, (20 - 10) / 2)";
    EXPECT_LE(c->GetPixel(25, 5), 0xFFu);
    EXPECT_EQ(c->GetPixel(24, 5), 0xF0F0F0u);
    item->SetIcon(AddSolidPicture("tall.pps", 30, 30, {0xFFFF0000}));
    EXPECT_EQ(item->GetIconSize(), 24) << "icons of 24 or more are drawn 24 square";
}

TEST_F(PopupMenuTest, EnableByEventCentringAndClicks)
{
    CPopupMenu* menu = MakeMenu(100, 20);
    menu->Show();
    AddItem(menu, "ab", kPick, 1);
    AddItem(menu, "cdef", kPick + 1, 2);
    AddItem(menu, "gh", kPick, 3);
    // The last argument 0 disables every item whose target and event id both match: here the first
    // and third, whatever their p1.
    menu->EnableItemsByEvent(owner->GetId(), kPick, 0);
    EXPECT_FALSE(menu->ItemAt(0)->IsEnabled());
    EXPECT_TRUE(menu->ItemAt(1)->IsEnabled());
    EXPECT_FALSE(menu->ItemAt(2)->IsEnabled());
    menu->EnableItemsByEvent(owner->GetId() + 1, kPick + 1, 0);
    EXPECT_TRUE(menu->ItemAt(1)->IsEnabled()) << "the target must match too";

    menu->CentreTexts();
    // A character counts as half the text size, 6 pixels: "ab" is 12 wide and starts at (100 - 12)
    // / 2 = 44, "cdef" is 24 wide and starts at 38.
    EXPECT_EQ(menu->ItemAt(0)->GetTextX(), (100 - 12 * 2 / 2) / 2);
    EXPECT_EQ(menu->ItemAt(1)->GetTextX(), (100 - 12 * 4 / 2) / 2);
    // SetTextX answers the position in force after the call, so the ignored 0 still gives 38.
    EXPECT_EQ(menu->ItemAt(1)->SetTextX(0), (100 - 12 * 4 / 2) / 2) << "0 is ignored";

    RunFor(30);
    CPopupMenuItem* second = menu->ItemAt(1);
    // An item's position is its centre, so the click lands in its middle. The events are counted
    // only after RunFor has let the loop deliver them.
    Click(int(second->GetX()), int(second->GetY()));
    RunFor(30);
    ASSERT_EQ(Received(owner, kPick + 1), 1);
    Click(int(menu->ItemAt(0)->GetX()), int(menu->ItemAt(0)->GetY()));
    RunFor(30);
    EXPECT_EQ(Received(owner, kPick), 0) << "a disabled item sends nothing";
}

// ---- the digits-only edit ------------------------------------------------------------------------
class InputEditTest : public PanelFixture {
public:
    // Flags are set before the focus is taken, the same order the paste test uses when it changes
    // them. A second call adds another edit at the same place and leaves the first one there.
    CInputEdit* MakeEdit(int flags)
    {
        auto* edit = Add(new CInputEdit);
        edit->Create(120, 16, 0x42000);
        edit->SetPos(400, 300);
        edit->Show();
        edit->SetEditFlags(flags);
        edit->TakeFocus();
        return edit;
    }
};

TEST_F(InputEditTest, TypingTakesOnlyDigitsWhileInputIsEnabled)
{
    struct TypeCase {
        const char* name;
        int flags;
        std::string typed;
        std::string kept;
    };
    // The backtick and 'i' have the codes 0x60 and 0x69, which as virtual keys are keypad 0 and
    // keypad 9. An edit that confused characters with key codes would turn them into digits; only
    // the final 4 may remain.
    const std::vector<TypeCase> cases = {
        {"main-row digits", kInputEditDigits, "0123456789", "0123456789"},
        {"letters, the keypad codes as characters and signs", kInputEditDigits, "a`i-+. 4", "4"},
        {"GBK characters", kInputEditDigits, std::string(kTrailBackslash) + "7" + kTrailBar, "7"},
        {"input disabled", 0, "123abc", ""},
        {"bold does not enable input", kInputEditBold, "12", ""},
    };
    for (const TypeCase& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a new edit, so digits kept by an earlier case can't show up in a later
        // one.
        CInputEdit* edit = MakeEdit(k.flags);
        Type(edit, k.typed);
        EXPECT_EQ(edit->GetText(), k.kept);
    }
}

TEST_F(InputEditTest, PasteKeepsDigitsAndEnterWithoutTargetDoesNothing)
{
    CInputEdit* edit = MakeEdit(kInputEditDigits);
    // Asserted, because after a failed write Paste would read whatever the clipboard held before.
    // The letters are dropped and the digits on both sides join up: "12ab3" becomes "123".
    ASSERT_TRUE(host::SetClipboardText("12ab3"));
    edit->Paste();
    EXPECT_EQ(edit->GetText(), "123");
    // Key 13 is Enter. No submit target was given to this edit, so neither a line break nor an
    // event may result.
    PressKey(edit, 13);
    EXPECT_EQ(edit->GetText(), "123") << "no line break, no submit";
    EXPECT_EQ(edit->CountLines(), 1);

    // Caret keys only move the caret while typing is allowed.
    PressKey(edit, 37);
    EXPECT_NE(edit->GetCaretNode(), nullptr);
    edit->SetEditFlags(0);
    edit->TakeFocus();
    PressKey(edit, 37);
    EXPECT_EQ(edit->GetCaretNode(), nullptr) << "the caret stays at the end";
}

TEST_F(InputEditTest, BoldAppendsAndTheLineLimit)
{
    CInputEdit* edit = MakeEdit(kInputEditDigits | kInputEditBold);
    // AppendText does not go through the digit filter: the GBK character is kept although
    // kInputEditDigits is set. Only typing and pasting are filtered in these tests.
    edit->AppendText(kTrailBackslash);
    ASSERT_NE(edit->GetHead(), nullptr);
    EXPECT_TRUE(edit->GetHead()->flags & kLmNodeBold);
    EXPECT_EQ(edit->GetText(), kTrailBackslash) << "the trail byte '\\' is no escape";

    CInputEdit* limited = MakeEdit(kInputEditDigits);
    limited->SetLineLimit(2);
    // "\r\n" makes a single break, and GetText gives it back as "\n".
    limited->AppendText("1\r\n2");
    ASSERT_EQ(limited->CountLines(), 2);
    EXPECT_EQ(limited->AppendText("\r\n3"), 0) << "full: nothing is appended";
    EXPECT_EQ(limited->GetText(), "1\n2");
    limited->SetLineLimit(3);
    limited->AppendText("\r\n3\r\n4");
    EXPECT_EQ(limited->CountLines(), 3) << "the oldest line went";
    EXPECT_EQ(limited->GetText().substr(0, 1), "2");
}

// ---- the boxed entry and the quick entry ---------------------------------------------------------
TEST_F(PopupMenuTest, InputBoxPanelNineSliceFillAndText)
{
    auto* panel = new CInputBoxPanel;
    panel->SetPos(400, 300);
    Add(panel);
    // The height 10 is valid, but the negative width makes the call change neither.
    panel->SetSize(-1, 10);
    EXPECT_EQ(panel->GetBoxWidth(), paneltest::kBoxW) << "a negative size is ignored whole";
    panel->SetSize(100, 30);
    panel->LayoutBox();
    CLmCanvas* box = panel->GetBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetPixelWidth(), 100);
    // Corners of 40 / 3 = 13 columns keep the picture's own columns; the right corner is the
    // picture's last 13; the interior is the edit's background.
    EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(0, 0)), 0);
    EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(12, 1)), 12);
    // Right-hand columns count from the picture's end: x = 87 is 13 from the box's right edge, so
    // it shows column 40 - 13 = 27, and x = 99 shows column 39.
    EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(87, 1)), 27);
    EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(99, 29)), 39);
    EXPECT_EQ(box->GetPixel(50, 15), CInputBoxPanel::kEditBackground);

    // The rectangle is half-open in both directions, so (10, 10) to (12, 11) covers two pixels in
    // one row.
    panel->FillRect(10, 10, 12, 11, 0x123456);
    EXPECT_EQ(box->GetPixel(10, 10), 0x123456u);
    EXPECT_EQ(box->GetPixel(11, 10), 0x123456u);
    EXPECT_NE(box->GetPixel(12, 10), 0x123456u) << "x1 is exclusive";
    // This covers the whole box, so if the colour were painted the earlier pixel would be lost.
    panel->FillRect(0, 0, 100, 30, 0xFF00FF);
    EXPECT_EQ(box->GetPixel(10, 10), 0x123456u) << "the transparent colour paints nothing";

    panel->SetEditFlags(kInputEditDigits);
    // InsertText skips the digit filter too, and the flags stay as they were.
    panel->InsertText(kTrailBar);
    EXPECT_EQ(panel->GetText(), kTrailBar);
    EXPECT_EQ(panel->GetEditFlags(), kInputEditDigits);
    panel->ClearEdit();
    EXPECT_EQ(panel->GetText(), "");
}

class QuickChatTest : public PanelFixture {
public:
    CQuickChatPanel* MakePanel()
    {
        auto* panel = new CQuickChatPanel;
        panel->SetPos(400, 300);
        Add(panel);
        return panel;
    }
};

TEST_F(QuickChatTest, NarrowBoxIsTwoHalvesWithoutGapAtOddWidths)
{
    CQuickChatPanel* panel = MakePanel();
    for (int w : {31, 32, 39}) {
        SCOPED_TRACE(w);
        panel->SetWidth(w);
        CLmCanvas* box = panel->GetBox();
        ASSERT_EQ(box->GetPixelWidth(), w);
        // The left half takes the odd column. For w = 31 it is 16 wide and shows columns 0-15; x =
        // 16 then shows 40 - 15 = 25, up to column 39 at x = 30. A rounded-down half would leave a
        // column uncovered.
        const int left = (w + 1) / 2;
        for (int x = 0; x < w; ++x) {
            const int expected = x < left ? x : paneltest::kBoxW - (w - x);
            EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(x, 5)), expected) << "column " << x;
        }
    }
    // Wider than the picture, the box keeps both ends at their own columns and fills the space
    // between from the middle strip. Halving the column number accepts 20 and 21 alike.
    panel->SetWidth(90);
    CLmCanvas* box = panel->GetBox();
    EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(19, 5)), 19);
    EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(45, 5)) / 2, 10) << "the middle strip, columns 20-21";
    EXPECT_EQ(paneltest::SourceColumn(box->GetPixel(89, 5)), 39);
    CLmButton* button = panel->GetButton();
    ASSERT_NE(button, nullptr);
    EXPECT_DOUBLE_EQ(button->GetX(), box->GetRight() - 8 + 1);
}

TEST_F(QuickChatTest, HistoryKeepsSixAndAQueuedClickOutlivesItsEntry)
{
    CQuickChatPanel* panel = MakePanel();
    const std::vector<std::string> texts = {"100", "200", "300", "400", "500", "600"};
    for (const std::string& t : texts)
        panel->AddHistory(t.c_str());
    CQuickChatList* list = panel->GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 6);

    // The first entry's click is queued when the seventh value pushes that entry out.
    LmEvent queued = list->GetItemAt(0)->GetClickRecord();
    EXPECT_EQ(queued.eventId, kQuickChatPicked);
    root->PostEvent(&queued);
    panel->AddHistory("700");
    EXPECT_EQ(list->GetItemCount(), 6);
    EXPECT_EQ(list->FindItem("100"), nullptr);
    EXPECT_NE(list->FindItem("700"), nullptr);
    ASSERT_EQ(panel->GetHistory().size(), 6u);
    // The history runs from oldest to newest: with "100" gone, "200" is at the front.
    EXPECT_EQ(*panel->GetHistory().front(), "200");
    RunFor(30);
    EXPECT_EQ(panel->GetText(), "100") << "the queued pick still reads its own text";

    // A pick replaces the entry's text and closes the list; the button toggles it.
    panel->ToggleList();
    EXPECT_TRUE(list->IsShown());
    CLmButton* button = panel->GetButton();
    EXPECT_DOUBLE_EQ(list->GetRight(), button->GetRight());
    EXPECT_DOUBLE_EQ(list->GetTop(), button->GetBottom());
    // Index 5 is the newest entry, "700". The record is handed straight to OnEvent, so no RunFor
    // is needed before the checks.
    LmEvent pick = list->GetItemAt(5)->GetClickRecord();
    panel->OnEvent(&pick);
    EXPECT_EQ(panel->GetText(), "700");
    EXPECT_FALSE(list->IsShown());
    LmEvent toggle;
    MakeEvent(toggle, panel->GetId(), kQuickChatToggle, 0, 0);
    panel->OnEvent(&toggle);
    EXPECT_TRUE(list->IsShown());
    panel->OnEvent(&toggle);
    EXPECT_FALSE(list->IsShown());
}

}  // namespace
