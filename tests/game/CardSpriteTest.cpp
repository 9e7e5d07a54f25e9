/*
 * Checks the card sprite: where a card lies, which picture, angle, size and depth it takes, and
 * which mouse events it passes on to the main game. Most tests fill in the sprite's fields, call
 * Redraw and then read the sprite and its picture; the stack and throw position tests ask the
 * sprite for coordinates directly. The expected numbers rest on a table at (10, 20) of 1000 x 700,
 * whose middle is (510, 370). A face picture takes the card id modulo 54 as its frame, so the
 * usual test card 107 shows frame 53.
 */
#include "game/CardSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

using cardtest::CardFixture;
using Sprite = cardtest::TableCard<CCardSprite>;

class CardSpriteTest : public CardFixture {
public:
    // A card in a hand or on the table, drawn.
    Sprite* Place(int state, int view, int position, int rowSize, int width = 1000)
    {
        // Only fills in the fields; the caller sets what else it needs, such as revealed or
        // selected, and then calls Redraw to apply them.
        Sprite* s = MakeCard<CCardSprite>(width);
        s->state = state;
        s->viewPosition = view;
        s->position = position;
        s->rowSize = rowSize;
        s->cardId = 107;
        return s;
    }
    // The sprite's own depth (its picture lies just above it).
    static double OwnDepth(CCardSprite* s)
    {
        LmRenderState rs{};
        return s->GetRenderState(&rs)->depth;
    }
};

TEST_F(CardSpriteTest, StartValuesAndReset)
{
    Sprite* s = MakeCard<CCardSprite>();
    EXPECT_EQ(s->state, kCardCleared);
    EXPECT_EQ(s->selected, 0);
    s->state = kCardOnTable;
    s->arrangementGroup = 2;
    s->revealed = s->selected = 1;
    s->Reset();
    // A newly made card is cleared, whereas Reset puts it in the stack, the state from which a
    // card can be dealt.
    EXPECT_EQ(s->state, kCardInStack);
    EXPECT_EQ(s->arrangementGroup + s->revealed + s->selected, 0);
    EXPECT_EQ(s->GetPicture()->FindBinding(kLmEvLeftDown), nullptr);
    EXPECT_TRUE(s->GetPicture()->GetBindings().empty());
    s->SetMouseEvents(1);
    EXPECT_EQ(s->GetPicture()->GetBindings().size(), 6u);
    // Switching the events on twice must still leave six bindings; a second set would make one
    // press count twice.
    s->SetMouseEvents(1);
    EXPECT_EQ(s->GetPicture()->GetBindings().size(), 6u);
}

TEST_F(CardSpriteTest, DealStacks)
{
    // Small back 50 x 68 at class 1; table (10, 20) 1000 x 700.
    const int cases[][3] = {{0, 481, 336},  {80, 481, 376}, {81, 539, 336},
                            {84, 539, 336}, {85, 539, 338}, {161, 539, 376}};
    // Cards 0 to 80 form the left stack, 81 to 161 the right one, 58 px further on. Height counts
    // from the start of the own stack and grows 2 px with every fourth card: 84 is index 3 and
    // stays at 336, 85 is index 4 and lies at 338, 161 is index 80 and lies at 336 + 40 = 376.
    Sprite* s = MakeCard<CCardSprite>();
    for (const auto& c : cases) {
        s->position = c[0];
        int x = 0, y = 0;
        s->GetTablePosition(&x, &y);
        EXPECT_EQ(x, c[1]) << c[0];
        EXPECT_EQ(y, c[2]) << c[0];
    }
}

TEST_F(CardSpriteTest, HandPositionPerView)
{
    // Card 2 of 5, class 1; other seats 6 px apart, 15 revealed, 8 while dealing.
    struct Case {
        int view, selected, revealed, dealing, group, x, y;
    } cases[] = {
        {0, 0, 1, 0, 0, 510, 632}, {0, 1, 1, 0, 0, 510, 618}, {0, 0, 0, 1, 1, 494, 632},
        {1, 0, 0, 0, 0, 84, 373},  {1, 0, 1, 0, 0, 84, 377},  {1, 0, 1, 1, 0, 84, 374},
        {2, 0, 0, 0, 0, 513, 94},  {2, 0, 0, 1, 0, 514, 94},  {3, 0, 0, 0, 0, 936, 367},
        {3, 1, 1, 0, 0, 936, 363},
    };
    // Card 2 is the middle one of five. In the own hand it sits at x 510, and selecting it changes
    // y from 632 to 618. At the other seats it lies half a step off the middle: 370 + 3, + 7 or +
    // 4 at view 1 for steps of 6, 15 and 8, and on the other side at view 3. Dealing wins over
    // revealed, and a selected card at view 3 does not move out.
    for (const Case& c : cases) {
        SCOPED_TRACE("view " + std::to_string(c.view) + " selected " + std::to_string(c.selected) +
                     " revealed " + std::to_string(c.revealed) + " dealing " + std::to_string(c.dealing));
        Sprite* s = Place(kCardInHand, c.view, 2, 5);
        s->selected = c.selected;
        s->revealed = c.revealed;
        s->arrangementGroup = c.group;
        s->SetDealing(c.dealing);
        s->Redraw();
        EXPECT_EQ(s->targetX, c.x);
        EXPECT_EQ(s->targetY, c.y);
        EXPECT_EQ(int(s->GetX()), c.x);
        EXPECT_EQ(int(s->GetY()), c.y);
    }
}

TEST_F(CardSpriteTest, OwnThrownCardsDropAtTheSmallestView)
{
    Sprite* s = Place(kCardOnTable, 0, 2, 5);
    int x = 0, y = 0;
    // The 50 px drop belongs to view 0 alone. At 800 x 600 it applies, one more pixel of height
    // ends it, and a width of 799 brings it back although the height is 700, so either side alone
    // can cause it.
    s->GetThrownPosition(&x, &y);
    EXPECT_EQ(y, 476 + 50);  // 800 x 600
    s->viewPosition = 1;
    s->GetThrownPosition(&x, &y);
    EXPECT_EQ(y, 370);
    paint->Resize(800, 601);
    s->viewPosition = 0;
    s->GetThrownPosition(&x, &y);
    EXPECT_EQ(x, 510);
    EXPECT_EQ(y, 476);
    paint->Resize(799, 700);
    s->GetThrownPosition(&x, &y);
    EXPECT_EQ(y, 526);
}

TEST_F(CardSpriteTest, TurnedCardLiesOnTopOfTheRightStack)
{
    // The turned card is made after the stack card that has the same order index, and before it
    // too: either way its face lies above that card and every other card of the right stack.
    for (bool turnedFirst : {true, false}) {
        SCOPED_TRACE(turnedFirst ? "turned card made first" : "turned card made last");
        Sprite* turned = nullptr;
        std::vector<Sprite*> stack;
        // Position 81 is the first of the right stack, so the turned card and stack[0] share their
        // coordinates and depth alone decides which one is seen.
        auto makeTurned = [&] {
            turned = Place(kCardInStack, -1, 81, 0);
            turned->cardId = 53;
            turned->revealed = 1;
            turned->Redraw();
        };
        if (turnedFirst)
            makeTurned();
        for (int position = 81; position < 90; ++position) {
            Sprite* s = Place(kCardInStack, -1, position, 0);
            s->cardId = -1;
            s->Redraw();
            stack.push_back(s);
        }
        if (!turnedFirst)
            makeTurned();
        EXPECT_TRUE(Shows(turned->GetPicture(), "牌正面50x68", 53));
        EXPECT_EQ(turned->GetX(), stack[0]->GetX());
        EXPECT_EQ(turned->GetY(), stack[0]->GetY());
        for (Sprite* s : stack)
            EXPECT_GT(turned->GetPicture()->GetDepth(), s->GetPicture()->GetDepth()) << s->position;
    }
}

TEST_F(CardSpriteTest, RedrawPicksPictureAngleSizeAndDepth)
{
    // All cards here have position 3. In the stack depth is minus the position, one higher when
    // face up; in the own hand it is 1000 + 10 * 3, at other seats 1000 - 10 * 3. Stack cards keep
    // the small size at any width, a hand card at another seat is smaller than an own one, and a
    // thrown card is upright and face up even with revealed at 0.
    struct Case {
        int state, view, width, revealed;
        const char* picture;
        int frame;
        double angle;
        int w, h, depth;
    } cases[] = {
        {0, -1, 1000, 0, "牌背面50x68", 0, 0, 50, 68, -3},
        {0, -1, 1500, 1, "牌正面50x68", 53, 0, 50, 68, -2},
        {1, 0, 1000, 1, "牌正面71x96", 53, 0, 71, 96, 1030},
        {1, 0, 1200, 1, "牌正面82x110", 53, 0, 82, 110, 1030},
        {1, 0, 1500, 1, "牌正面98x132", 53, 0, 98, 132, 1030},
        {1, 0, 1200, 0, "牌背面82x110", 0, 0, 82, 110, 1030},
        {1, 1, 1000, 0, "牌背面50x68", 0, 270, 50, 68, 970},
        {1, 2, 1000, 1, "牌正面50x68", 53, 0, 50, 68, 970},
        {1, 3, 1500, 1, "牌正面71x96", 53, 90, 71, 96, 970},
        {1, 3, 1500, 0, "牌背面71x96", 0, 90, 71, 96, 970},
        {2, 0, 1000, 0, "牌正面71x96", 53, 0, 71, 96, 2000 + 3240 + 3},
        {2, 3, 1200, 0, "牌正面82x110", 53, 0, 82, 110, 2000 + 2916 + 3},
        {2, 1, 1500, 0, "牌正面98x132", 53, 0, 98, 132, 2000 + 2592 + 3},
        {2, 2, 1000, 0, "牌正面71x96", 53, 0, 71, 96, 2000 + 2268 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " view " + std::to_string(c.view) + " width " +
                     std::to_string(c.width) + " revealed " + std::to_string(c.revealed));
        Sprite* s = Place(c.state, c.view, 3, 6, c.width);
        s->revealed = c.revealed;
        s->Redraw();
        CLmAnimation* p = s->GetPicture();
        EXPECT_TRUE(Shows(p, c.picture, c.frame));
        EXPECT_EQ(p->GetAngle(), c.angle);
        EXPECT_EQ(int(p->GetWidth()), c.w);
        EXPECT_EQ(int(p->GetHeight()), c.h);
        EXPECT_EQ(int(OwnDepth(s)), c.depth);
        EXPECT_EQ(s->GetAlpha(), 1.0);
        EXPECT_EQ(s->IsShown(), 1);
    }
}

TEST_F(CardSpriteTest, MarksOfTheOwnHand)
{
    struct Case {
        int pressed, drag, hover;
        double alpha;
        uint32_t blend;
    } cases[] = {
        {0, 0, 0, 1.0, CCardSprite::kPlainBlend},
        {1, 0, 0, 0.7, 0x50FF0000},
        {0, 1, 1, 0.7, 0x50FF0000},
        {0, 0, 1, 0.9, 0x50FF0000},
    };
    // Pressed and drag marks share alpha 0.7 and win over the hover mark: the third case sets drag
    // and hover together and still expects 0.7, not 0.9.
    for (const Case& c : cases) {
        Sprite* s = Place(kCardInHand, 0, 0, 1);
        s->revealed = 1;
        s->pressedMark = c.pressed;
        s->inDragRange = c.drag;
        s->hoverMark = c.hover;
        s->Redraw();
        EXPECT_DOUBLE_EQ(s->GetAlpha(), c.alpha);
        EXPECT_EQ(s->GetPicture()->GetSurface()->GetColourKey(), c.blend);
        // A face-down own card carries no mark; a redraw clears the last one.
        s->revealed = 0;
        s->Redraw();
        EXPECT_DOUBLE_EQ(s->GetAlpha(), 1.0);
        EXPECT_EQ(s->GetPicture()->GetSurface()->GetColourKey(), CCardSprite::kPlainBlend);
    }
}

TEST_F(CardSpriteTest, ThrownDepthsOwnAboveRightAboveLeftAboveTop)
{
    // The largest position of one seat still lies below the smallest of the next.
    const int order[] = {2, 1, 3, 0};
    // Seats are 324 apart in depth and positions end at 161, so the ranges cannot meet: view 2
    // ends at 2000 + 2268 + 161 = 4429, and view 1 starts at 2000 + 2592 = 4592.
    double last = -1e9;
    for (int view : order) {
        Sprite* low = Place(kCardOnTable, view, 0, 1);
        low->Redraw();
        EXPECT_GT(OwnDepth(low), last) << view;
        Sprite* high = Place(kCardOnTable, view, 161, 162);
        high->Redraw();
        last = OwnDepth(high);
    }
}

TEST_F(CardSpriteTest, TravellingCardKeepsItsPlaceUntilCleared)
{
    Sprite* s = Place(kCardOnTable, 1, 0, 1);
    s->SetPos(5, 5);
    s->highlight = 1;
    // While highlight is set, Redraw works out the target but leaves the card where it is. The
    // clear event drops the flag and puts the card on its target.
    s->Redraw();
    EXPECT_EQ(int(s->GetX()), 5);
    EXPECT_EQ(s->targetX, 10 + 35 + 96 + 85);
    LmEvent e{};
    MakeEvent(e, s->GetId(), kCardEvClearHighlight, 0, 0);
    s->SendEvent(&e);
    EXPECT_EQ(s->highlight, 0);
    EXPECT_EQ(int(s->GetX()), s->targetX);
}

TEST_F(CardSpriteTest, HiddenStates)
{
    for (int state : {3, 4, -1}) {
        Sprite* s = Place(state, 0, 0, 1);
        s->Redraw();
        EXPECT_EQ(s->IsShown(), 0) << state;
    }
    // A hand card without a view has no seat to be drawn at, so it is hidden although its state
    // would show it.
    Sprite* s = Place(kCardInHand, -1, 0, 1);
    s->Redraw();
    EXPECT_EQ(s->IsShown(), 0);
}

TEST_F(CardSpriteTest, PressDragAndRightPressReachMainGame)
{
    Sprite* s = Place(kCardInHand, 0, 0, 1);
    s->rect = {0, 0, 800, 600};
    s->revealed = 1;
    s->Redraw();
    RunFor(50);
    // The coordinates are read only after the redraw and a short run, so the press lands on the
    // card where it really lies.
    const int x = int(s->GetX()), y = int(s->GetY());
    Press(x, y);
    DragTo(x + 10, y);
    Release(x + 10, y);
    input->OnRButtonDown(x, y, 0x2);
    Deliver();
    RunFor(50);
    // The event must carry this sprite's address in p1; the same event id from another sender does
    // not count. The list is read anew at each call, so the lambda still works after the list is
    // cleared.
    auto has = [&](int32_t id) {
        return std::any_of(mainGame->received.begin(), mainGame->received.end(), [&](const LmEvent& e) {
            return e.eventId == id && e.p1 == reinterpret_cast<intptr_t>(s);
        });
    };
    EXPECT_TRUE(has(kCardEvLeftDown));
    EXPECT_TRUE(has(kCardEvDrag));
    EXPECT_TRUE(has(kCardEvLeftUp));
    EXPECT_TRUE(has(kCardEvRightDown));
    EXPECT_TRUE(has(kCardEvEnter));

    // Without bindings the table hears nothing of the card.
    mainGame->received.clear();
    s->SetMouseEvents(0);
    Press(x, y);
    Release(x, y);
    EXPECT_FALSE(has(kCardEvLeftDown));
}

}  // namespace
