// The side bar over the real input bar: the events each side fires mean what the other does.
#include <gtest/gtest.h>

#include <string>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmTextButton.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/PopupMenu.h"
#include "tests/frame/panels/SidePanelTestSupport.h"

namespace {

class SideBarInputBarTest : public sidetest::SideFixture {
public:
    // The side bar over (500, 0, 800, 600) with its own input bar.
    void Make()
    {
        MakeSideBar();
        bar = dynamic_cast<CInputBar*>(root->FindObjectByName("InputBar"));
    }
    CInputBar* bar = nullptr;
};

TEST_F(SideBarInputBarTest, PickedPhraseIsSentAndItsMenuCloses)
{
    Make();
    ASSERT_NE(bar, nullptr);
    CLmPopupMenu* menu = bar->GetPhraseMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 10);
    bar->TogglePhraseMenu();
    ASSERT_TRUE(menu->IsShown());
    LmEvent click = menu->GetItemAt(3)->GetClickRecord();
    root->SendEvent(&click);
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent.back(), "晕，打错牌啦!");
    EXPECT_FALSE(menu->IsShown()) << "the side bar hides the menu the item names";
}

TEST_F(SideBarInputBarTest, SendButtonAndEmoticonsWorkOnTheRealEdit)
{
    Make();
    ASSERT_NE(bar, nullptr);
    CLmRichEdit* edit = bar->GetEdit();
    ASSERT_NE(edit, nullptr);

    // An emoticon into an empty entry goes out at once; into one holding text it is inserted.
    Send(80000073, reinterpret_cast<intptr_t>("#打牌"));
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent.back(), "#打牌");
    clock.AdvanceMs(3000);
    bar->InsertInputText("你好");
    Send(80000073, reinterpret_cast<intptr_t>("#打牌"));
    EXPECT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(edit->GetText(), "你好#打牌");

    // The send button's event submits the entry; the line goes out and the entry empties.
    LmEvent click = bar->GetSendButton()->GetClickRecord();
    root->SendEvent(&click);
    ASSERT_EQ(connection.sent.size(), 2u);
    EXPECT_EQ(connection.sent.back(), "你好#打牌");
    EXPECT_EQ(edit->GetText(), "");
}

TEST_F(SideBarInputBarTest, QuickDepositMenuStandsOverTheInputBarAtTheSideBarsRightEdge)
{
    app.RoomRecord().roomFlags = kRoomFlagSilver;
    app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
    Make();
    ASSERT_NE(bar, nullptr);
    CPopupMenu* menu = bar->GetQuickDepositMenu();
    ASSERT_NE(menu, nullptr);
    auto* safeBox = dynamic_cast<CLmButton*>(root->FindObjectByName("系统栏划银按钮"));
    ASSERT_NE(safeBox, nullptr);

    // The safe-box button opens it: right edge 50 px in from the side bar's, bottom on the bar.
    Send(19840399);
    ASSERT_TRUE(menu->IsShown());
    EXPECT_TRUE(safeBox->IsHeld());
    EXPECT_DOUBLE_EQ(menu->GetRight(), 800 - 50);
    EXPECT_DOUBLE_EQ(menu->GetBottom(), 600 - sidetest::kInputHeight);
    Send(19840399);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(safeBox->IsHeld());
}

}  // namespace
