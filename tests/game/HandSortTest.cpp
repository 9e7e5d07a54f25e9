// The order of the own hand on the game's table view: the arrangement modes, groups put aside
// with "理牌" and undone with "恢复", the sort buttons and the group buttons "炸弹" and "510K",
// and the mode handed from one view to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/HandTestSupport.h"

namespace {

using handtest::Card;

class HandSortTest : public handtest::HandFixture {};

// Two copies of the same card (pack 1 dealt before pack 0) show that ties keep the hand's
// order. Values: three 5s, two 9s, one 2 (weight 20), the small joker (weight 21).
const int kFive0b = Card(5, 0, 1), kNine1 = Card(9, 1), kFive0 = Card(5, 0), kTwo3 = Card(1, 3),
          kJoker = Card(14), kFive2 = Card(5, 2), kNine3 = Card(9, 3);
const std::vector<int> kDealt = {kFive0b, kNine1, kFive0, kTwo3, kJoker, kFive2, kNine3};

TEST_F(HandSortTest, ModesOrderTheHandAndKeepGroupsLeft)
{
    ASSERT_GT(loaded, 0);
    const struct Case {
        int mode;
        std::vector<int> plain;    // no groups
        std::vector<int> grouped;  // kNine1 in group 1, kTwo3 in group 2
    } cases[] = {
        // weight then suit, highest first
        {1,
         {kJoker, kTwo3, kNine3, kNine1, kFive2, kFive0b, kFive0},
         {kTwo3, kNine1, kJoker, kNine3, kFive2, kFive0b, kFive0}},
        // the same, lowest first
        {4,
         {kFive0b, kFive0, kFive2, kNine1, kNine3, kTwo3, kJoker},
         {kTwo3, kNine1, kFive0b, kFive0, kFive2, kNine3, kJoker}},
        // suit then weight, highest first
        {3,
         {kJoker, kTwo3, kNine3, kFive2, kNine1, kFive0b, kFive0},
         {kTwo3, kNine1, kJoker, kNine3, kFive2, kFive0b, kFive0}},
        // most copies of a value first (only ungrouped cards count), then weight and suit
        {6,
         {kFive2, kFive0b, kFive0, kNine3, kNine1, kJoker, kTwo3},
         {kTwo3, kNine1, kFive2, kFive0b, kFive0, kJoker, kNine3}},
        {5,
         {kTwo3, kJoker, kNine1, kNine3, kFive0b, kFive0, kFive2},
         {kTwo3, kNine1, kNine3, kJoker, kFive0b, kFive0, kFive2}},
        // any other mode keeps the order, groups aside
        {0, kDealt, {kTwo3, kNine1, kFive0b, kFive0, kJoker, kFive2, kNine3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<CCardSprite*> hand = Deal(kDealt);
        view->SortOwnHand(c.mode);
        EXPECT_EQ(RowIds(hand), c.plain);
        // Each card drawn at its place: left to right by position.
        const std::vector<CCardSprite*> row = Row(hand);
        for (size_t k = 1; k < row.size(); ++k)
            EXPECT_LT(row[k - 1]->GetX(), row[k]->GetX()) << k;

        hand = Deal(kDealt);
        hand[1]->arrangementGroup = 1;
        hand[3]->arrangementGroup = 2;
        view->SortOwnHand(c.mode);
        EXPECT_EQ(RowIds(hand), c.grouped);
    }
}

TEST_F(HandSortTest, TwelveOfAValueStayRightOfAGroup)
{
    std::vector<int> ids = {Card(3)};
    for (int i = 0; i < 12; ++i)
        ids.push_back(Card(7, i % 4, i / 4));
    for (int mode : {1, 3, 4, 5, 6}) {
        SCOPED_TRACE(mode);
        std::vector<CCardSprite*> hand = Deal(ids);
        hand[0]->arrangementGroup = 1;
        view->SortOwnHand(mode);
        EXPECT_EQ(Row(hand)[0], hand[0]);
    }
    Deal({});
    view->SortOwnHand(1);  // an empty hand: nothing to do
}

TEST_F(HandSortTest, ArrangeTwiceThenRestore)
{
    view->sortMode = 4;
    std::vector<CCardSprite*> hand = Deal({Card(2), Card(3), Card(4), Card(5), Card(6), Card(7)});
    view->SortOwnHand(4);

    Select(hand, {3, 5});  // the 5 and the 7
    view->ArrangeSelection();
    EXPECT_EQ(RowIds(hand), (std::vector<int>{Card(5), Card(7), Card(2), Card(3), Card(4), Card(6)}));
    EXPECT_TRUE(SelectedIds(hand).empty());
    EXPECT_FALSE(view->arrangeButton->IsShown());
    EXPECT_TRUE(view->restoreButton->IsShown());

    // The second group goes left of the first.
    hand[1]->selected = 1;  // the 3
    view->UpdateArrangeButtons();
    EXPECT_TRUE(view->arrangeButton->IsShown());
    EXPECT_FALSE(view->restoreButton->IsShown());
    view->ArrangeSelection();
    EXPECT_EQ(RowIds(hand), (std::vector<int>{Card(3), Card(5), Card(7), Card(2), Card(4), Card(6)}));

    view->RestoreArrangement();
    EXPECT_EQ(RowIds(hand), (std::vector<int>{Card(2), Card(3), Card(4), Card(5), Card(6), Card(7)}));
    for (CCardSprite* c : hand)
        EXPECT_EQ(c->arrangementGroup, 0);
    EXPECT_TRUE(view->arrangeButton->IsShown());
    EXPECT_FALSE(view->restoreButton->IsShown());

    // An onlooker's buttons stay as they are.
    app.StartFields().lookOn = 1;
    hand[0]->arrangementGroup = 1;
    view->UpdateArrangeButtons();
    EXPECT_TRUE(view->arrangeButton->IsShown());
}

TEST_F(HandSortTest, SortButtonsSwitchModesAndTheSizeButtonsPicture)
{
    std::vector<CCardSprite*> hand = Deal({Card(5), Card(9), Card(5, 1), Card(13)});
    CLmButton* big = view->sortButtons[CCardTableView::kSortBigButton];
    ASSERT_EQ(view->sortMode, CTableView::kFirstArrangementMode);
    const struct Step {
        int32_t button;  // 80000137 大小, 80000139 张数, 80000140 the base's suit order
        int mode;
        const char* picture;
        int first;  // the leftmost card after it
    } steps[] = {
        {80000137, 4, "btn_SortSmall", Card(5)},  {80000137, 1, "btn_SortBig", Card(13)},
        {80000139, 6, "btn_SortBig", Card(5, 1)}, {80000139, 5, "btn_SortBig", Card(9)},
        {80000137, 1, "btn_SortBig", Card(13)},   {80000140, 3, "btn_SortBig", Card(5, 1)},
        {80000137, 4, "btn_SortSmall", Card(5)},  // back to the remembered 1 first
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.button) + " to " + std::to_string(s.mode));
        hand[2]->selected = 1;
        view->lastPickButton = CTableView::kEvPickBombs;
        music->played.clear();
        if (s.button == 80000137)
            view->ToggleSortBigSmall();
        else if (s.button == 80000139)
            view->ToggleSortByCount();
        else
            view->ToggleAlternateSort();
        EXPECT_EQ(view->sortMode, s.mode);
        EXPECT_TRUE(Shows(big, s.picture));
        EXPECT_EQ(RowIds(hand)[0], s.first);
        // The game's sort buttons put every card down.
        if (s.button != 80000140) {
            EXPECT_TRUE(SelectedIds(hand).empty());
        }
        EXPECT_EQ(view->lastPickButton, 0);
        EXPECT_EQ(music->played, std::vector<std::string>{"snd_sort"});
    }
    EXPECT_EQ(view->previousSortMode, 1);
}

TEST_F(HandSortTest, BombAndFiveTenKingSelectThenDeselect)
{
    // Three 7s, ten 8s, two jokers, a 5, 10 and K of one suit, and a lone 3.
    std::vector<int> ids = {Card(7, 0), Card(7, 1), Card(7, 2),  Card(14), Card(15),
                            Card(4, 2), Card(9, 2), Card(12, 2), Card(2)};
    for (int i = 0; i < 10; ++i)
        ids.push_back(Card(8, i % 4, i / 4));
    std::vector<CCardSprite*> hand = Deal(ids);
    std::vector<int> bombs = {Card(7, 0), Card(7, 1), Card(7, 2), Card(14), Card(15)};
    bombs.insert(bombs.end(), ids.begin() + 9, ids.end());
    std::sort(bombs.begin(), bombs.end());
    const auto selected = [&] {
        std::vector<int> s = SelectedIds(hand);
        std::sort(s.begin(), s.end());
        return s;
    };
    const std::vector<int> fiveTenKing = {Card(4, 2), Card(9, 2), Card(12, 2)};

    const struct Step {
        int32_t button;
        std::vector<int> want;
        int32_t last;
    } steps[] = {
        {CTableView::kEvPickBombs, bombs, CTableView::kEvPickBombs},
        {CTableView::kEvPickBombs, {}, 0},
        {CTableView::kEvSelect510K, fiveTenKing, CTableView::kEvSelect510K},
        {CTableView::kEvSelect510K, {}, 0},
        {CTableView::kEvPickBombs, bombs, CTableView::kEvPickBombs},
        {CTableView::kEvSelect510K, fiveTenKing, CTableView::kEvSelect510K},  // another button picks anew
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        music->played.clear();
        if (s.button == CTableView::kEvPickBombs)
            view->PickBombs();
        else
            view->Select510K();
        EXPECT_EQ(selected(), s.want);
        EXPECT_EQ(view->lastPickButton, s.last);
        EXPECT_EQ(music->played, std::vector<std::string>{"Snd_HitCard"});
        EXPECT_EQ(view->arrangeButton->IsShown(), 1);
    }
    // The 510K triple leads: the throw button was judged on it.
    EXPECT_TRUE(view->throwButton->IsEnabled());
    EXPECT_EQ(view->selectedCount, 3);
}

TEST_F(HandSortTest, ArrangementModeOutlivesTheView)
{
    view->ToggleSortByCount();
    EXPECT_EQ(view->sortMode, 6);
    view->KeepArrangementMode();
    EXPECT_EQ(CTableView::KeptArrangementMode(), 6);
    {
        CTableView next;
        EXPECT_EQ(next.sortMode, 6);
        EXPECT_EQ(next.previousSortMode, 6);
        next.sortMode = 4;
    }
    EXPECT_EQ(CTableView::KeptArrangementMode(), 4);
}

}  // namespace
