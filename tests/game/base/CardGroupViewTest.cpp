/*
 * Checks a single card on the table: how the table width picks its pictures and spacing, where it
 * lands in a thrown or shown row, what a reset and a selection change, and which events its
 * picture sends on. Most tests set the card's public fields directly and then call one method, so
 * the expected numbers depend only on those fields and on the fixture's table rectangle.
 */
#include "game/base/CardGroupView.h"

#include <gtest/gtest.h>

#include "engine/core/LmIds.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

using cardtest::CardFixture;
using Card = cardtest::TableCard<CCardGroupView>;

class CardGroupViewTest : public CardFixture {};

TEST_F(CardGroupViewTest, SkinIsLoaded)
{
    // The picture checks below need the skin, so a failed load shows up here under its own name.
    ASSERT_GT(loaded, 0);
}

TEST_F(CardGroupViewTest, TableWidthChoosesSizeClassAndPictures)
{
    struct Case {
        int width, sizeClass;
        const char* large;
        int lw, lh, sw, sh;
    } cases[] = {
        {1000, 1, "牌背面71x96", 71, 96, 50, 68},
        {1001, 2, "牌背面82x110", 82, 110, 50, 68},
        {1400, 2, "牌背面82x110", 82, 110, 50, 68},
        {1401, 3, "牌背面98x132", 98, 132, 71, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Card* card = MakeCard<CCardGroupView>(c.width);
        EXPECT_EQ(card->sizeClass, c.sizeClass);
        EXPECT_EQ(card->largeWidth, c.lw);
        EXPECT_EQ(card->largeHeight, c.lh);
        EXPECT_EQ(card->smallWidth, c.sw);
        EXPECT_EQ(card->smallHeight, c.sh);
        EXPECT_TRUE(Shows(card->GetPicture(), c.large));
    }
}

TEST_F(CardGroupViewTest, SpacingAndPictureFrame)
{
    Card* card = MakeCard<CCardGroupView>();
    // Indexed by size class minus 1. The small spacing is the same for classes 1 and 2.
    const int spacing[] = {16, 20, 22}, small[] = {13, 13, 16};
    for (int c = 1; c <= 3; ++c) {
        card->sizeClass = c;
        EXPECT_EQ(card->GetCardSpacing(), spacing[c - 1]);
        EXPECT_EQ(card->GetSmallSpacing(), small[c - 1]);
    }
    // Ids repeat every 54 frames: 107 - 54 = 53 and 161 - 108 = 53. The id -1 is handed back as it
    // is.
    const int frames[][2] = {{0, 0}, {51, 51}, {52, 52}, {53, 53}, {54, 0}, {107, 53}, {161, 53}, {-1, -1}};
    for (const auto& f : frames)
        EXPECT_EQ(card->GetPictureFrame(f[0]), f[1]) << f[0];
}

TEST_F(CardGroupViewTest, ThrownPositionPerChairsAndView)
{
    // Table at (10, 20), 1000 x 700; class 1: 71 x 96 faces, spacing 16; card 2 of 5.
    struct Case {
        int chairs, view, x, y;
    } cases[] = {
        {3, 1, 258, 370}, {4, 1, 258, 370}, {3, 2, 746, 370}, {4, 3, 746, 370}, {4, 2, 510, 204},
        {3, 0, 510, 476}, {4, 0, 510, 476}, {3, 3, 10, 20},   {4, -1, 10, 20},  {2, 0, 10, 20},
    };
    Card* card = MakeCard<CCardGroupView>();
    // Position 2 is the middle of five, so a centred row puts it right on the table centre, 10 +
    // 1000 / 2 = 510. Side rows use half the height, 20 + 350 = 370. Pairs of chairs and view
    // without a place give the table corner (10, 20).
    card->position = 2;
    card->rowSize = 5;
    for (const Case& c : cases) {
        card->chairs = c.chairs;
        card->viewPosition = c.view;
        int x = 0, y = 0;
        card->GetThrownPosition(&x, &y);
        EXPECT_EQ(x, c.x) << c.chairs << " chairs, view " << c.view;
        EXPECT_EQ(y, c.y) << c.chairs << " chairs, view " << c.view;
    }
}

TEST_F(CardGroupViewTest, ShownRowStartsOneOrOneAndAHalfStepsLeft)
{
    // Step 71 + 20; centre 510.
    Card* card = MakeCard<CCardGroupView>();
    // Three cards start one step left, 510 - 91 = 419. Four start one and a half, 510 - 136.5, cut
    // to 373, and the last is at 373 + 3 * 91 = 646.
    const int rows[][3] = {{3, 0, 419}, {3, 1, 510}, {3, 2, 601}, {4, 0, 373}, {4, 3, 646}};
    for (const auto& r : rows) {
        card->rowSize = r[0];
        card->position = r[1];
        int x = 0, y = 0;
        card->GetShownRowPosition(&x, &y);
        EXPECT_EQ(x, r[2]) << r[0] << " cards, position " << r[1];
        EXPECT_EQ(y, 20 + 700 / 4);
    }
}

TEST_F(CardGroupViewTest, StartValuesResetAndSelection)
{
    Card* card = MakeCard<CCardGroupView>();
    // A new card starts selected; only Reset or Deselect clears that.
    EXPECT_EQ(card->selected, 1);
    EXPECT_EQ(card->state, 0);
    EXPECT_EQ(card->targetX, -10000);
    card->cardId = 7;
    card->ownerChair = 2;
    card->rowSize = 9;
    card->hoverMark = card->revealed = card->inDragRange = 1;
    card->Reset();
    EXPECT_EQ(card->state, kCardCleared);
    EXPECT_EQ(card->cardId, -1);
    EXPECT_EQ(card->ownerChair, -1);
    EXPECT_EQ(card->rowSize, 0);
    EXPECT_EQ(card->selected + card->hoverMark + card->revealed + card->inDragRange, 0);

    // Lets the clock move on, so that the time stored by Select can be told from an unset 0.
    RunFor(500);
    card->inDragRange = 1;
    card->Select();
    EXPECT_EQ(card->selected, 1);
    // Selecting also ends the drag mark that was set just before.
    EXPECT_EQ(card->inDragRange, 0);
    EXPECT_EQ(card->selectionTime, card->GetTime());
    EXPECT_GT(card->selectionTime, 0u);
    card->Deselect();
    EXPECT_EQ(card->selected, 0);
}

TEST_F(CardGroupViewTest, MouseGoesToMainGameWithTheCardAsFirstParameter)
{
    Card* card = MakeCard<CCardGroupView>();
    const int32_t pairs[][2] = {{kLmEvLeftDown, kCardEvLeftDown},   {kLmEvLeftUp, kCardEvLeftUp},
                                {kLmEvRightDown, kCardEvRightDown}, {kLmEvLeftDrag, kCardEvDrag},
                                {kLmEvMouseEnter, kCardEvEnter},    {kLmEvMouseLeave, kCardEvLeave}};
    for (const auto& p : pairs) {
        const LmEvent* b = card->GetPicture()->FindBinding(p[0]);
        ASSERT_NE(b, nullptr) << p[0];
        EXPECT_EQ(b->targetId, mainGame->GetId());
        EXPECT_EQ(b->eventId, p[1]);
        // The card's address travels as an integer, so the main game can tell which card was hit
        // even though the picture was what took the mouse.
        EXPECT_EQ(b->p1, reinterpret_cast<intptr_t>(card));
    }
    card->highlight = 1;
    LmEvent e{};
    MakeEvent(e, card->GetId(), kCardEvClearHighlight, 0, 0);
    // This event is addressed to the card itself and handled there, unlike the mouse events above.
    card->SendEvent(&e);
    EXPECT_EQ(card->highlight, 0);
}

}  // namespace
