#include "game/base/CardPlayerBoard.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmObjectModule.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

class TestBoard : public CCardPlayerBoard {
public:
    void RedrawPlate() override { ++plateRedraws; }
    void PlaceStatusPicture() override { ++statusPlaced; }
    int GetChairCount() override { return chairs; }
    void GetBoardRect(host::RECT* out) override { *out = rect; }
    void MakeCharacterPicture()
    {
        characterPicture_ =
            GetObjectModule()->CreateCanvas(kCharacterWidth, kCharacterHeight, kLmNoColourKey, this);
    }
    int plateRedraws = 0;
    int statusPlaced = 0;
    int chairs = 4;
    host::RECT rect{100, 50, 900, 650};
};

class CardPlayerBoardTest : public cardtest::CardFixture {
public:
    TestBoard* MakeBoard() { return Add(new TestBoard); }
};

TEST_F(CardPlayerBoardTest, ShortenName)
{
    // "张三丰" is 6 bytes in GBK.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"", ""},
        {"abcdefghi", "abcdefghi"},
        {"abcdefghij", "abcdefgh.."},
        {"abcdefghijklmnop", "abcdefgh.."},
        {"张三丰李四", "张三丰李.."},
        {"a张三丰李四", "a张三丰.."},
        {"a张三丰李", "a张三丰李"},
        {"ab张三丰李", "ab张三丰.."},
        {"a张三丰", "a张三丰"},
    };
    TestBoard* board = MakeBoard();
    for (const auto& c : cases)
        EXPECT_EQ(board->ShortenName(c.name.c_str()), c.shown) << c.name.size() << " bytes";
    EXPECT_EQ(board->ShortenName(nullptr), "");
}

TEST_F(CardPlayerBoardTest, CharacterPictureBySeat)
{
    // Board (100, 50) 800 x 600; picture 135 x 270; plate 28 high.
    const struct {
        int chairs, view, x, y;
    } cases[] = {
        {3, 0, 500, 650 - 135 - 28}, {4, 0, 500, 487}, {3, 1, 100 + 28 + 67, 350}, {4, 1, 195, 350},
        {3, 2, 900 - 67 - 28, 350},  {4, 3, 805, 350}, {4, 2, 500, 50 + 28 + 135},
    };
    TestBoard* board = MakeBoard();
    board->MakeCharacterPicture();
    ASSERT_NE(board->GetCharacterPicture(), nullptr);
    for (const auto& c : cases) {
        board->chairs = c.chairs;
        board->SetViewIndex(c.view);
        board->PlaceCharacterPicture();
        EXPECT_EQ(int(board->GetCharacterPicture()->GetX()), c.x) << c.chairs << " chairs, view " << c.view;
        EXPECT_EQ(int(board->GetCharacterPicture()->GetY()), c.y) << c.chairs << " chairs, view " << c.view;
    }
}

TEST_F(CardPlayerBoardTest, StatusPictureIsMadeOnceThenOnlyItsFramesChange)
{
    TestBoard* board = MakeBoard();
    EXPECT_EQ(board->GetStatusPicture(), nullptr);
    board->HideStatusPicture();
    board->ShowReady();
    CLmAnimation* status = board->GetStatusPicture();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(Shows(status, "animation_Ready"));
    EXPECT_EQ(status->GetDepth(), 10000);
    EXPECT_EQ(status->GetLayer(), kLmTopLayer);
    EXPECT_EQ(status->IsShown(), 1);
    board->ClearStatus();
    EXPECT_EQ(status->IsShown(), 0);
    board->ShowStatusPicture("不出");
    EXPECT_EQ(board->GetStatusPicture(), status);
    EXPECT_TRUE(Shows(status, "不出"));
    EXPECT_EQ(int(status->GetWidth()), 60);
    EXPECT_EQ(status->IsShown(), 1);
    EXPECT_EQ(board->statusPlaced, 2);
}

TEST_F(CardPlayerBoardTest, HoverAndTurnRedrawThePlate)
{
    TestBoard* board = MakeBoard();
    LmEvent e{};
    board->SendEvent(&MakeEvent(e, board->GetId(), kBoardEvEnter, 0, 0));
    EXPECT_EQ(board->GetHover(), 1);
    board->SendEvent(&MakeEvent(e, board->GetId(), kBoardEvLeave, 0, 0));
    EXPECT_EQ(board->GetHover(), 0);
    board->SetTurnHighlight(1);
    EXPECT_EQ(board->GetTurnHighlight(), 1);
    EXPECT_EQ(board->plateRedraws, 3);
    EXPECT_EQ(board->GetChair(), -1);
    EXPECT_EQ(board->GetViewPosition(), -1);
}

}  // namespace
