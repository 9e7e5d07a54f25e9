// The game table's widgets after creation and their places when the area is laid out at the
// three card-size classes: the engine properties the boards and cards read, the button row
// over the hand, the bottom-right sort row, the right column, the start button and slogan.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmNumber.h"
#include "game/GameSetBoard.h"
#include "game/GlowSprite.h"
#include "game/PlayerBoard.h"
#include "tests/game/TableViewFixture.h"

namespace {

using tabletest::TableViewFixture;

// Checks a view that the fixture has already made with the skin loaded and no game running. Tests
// call Layout with a table size and compare widget positions with offsets from the table's edges
// and middle, worked out by hand; others press, show or hide buttons and look at requests,
// visibility or screen pixels. Button turns a picture name into the view's field and At reads a
// position, so the tables of expected values can be written by name. Visibility is part of the
// input: some positions depend on what is shown when Layout runs, so those tests set it first and
// lay out again after changing it.
class TableViewLayoutTest : public TableViewFixture {
public:
    // Looks the name up in a table built from the view's fields on each call. An unknown name
    // records a failure and returns null, which most callers dereference at once, so a new button
    // must be entered here before a test names it.
    CLmButton* Button(const char* picture)
    {
        struct Named {
            const char* picture;
            CLmButton* button;
        };
        const Named all[] = {
            {"btnThrow", view->throwButton},        {"btnPass", view->passButton},
            {"btnRemaind", view->hintButton},       {"btn_Sort1", view->sortButtons[0]},
            {"btn_Sort2", view->sortButtons[1]},    {"btn_5TK", view->fiveTenKButton},
            {"btn_SortBomb", view->sortButtons[3]}, {"btn_SortBig", view->sortButtons[4]},
            {"btn_SortType", view->sortButtons[5]}, {"btn_AutoPlay", view->autoPlayButton},
            {"btn_AskCardView", view->askButton},   {"理牌", view->arrangeButton},
            {"恢复", view->restoreButton},          {"语音", view->voiceButton},
            {"Sign_签到按钮", view->signInButton},  {"btn_ExchAct", view->exchangeButton},
            {"btn_StartGame", view->startButton},
        };
        for (const Named& n : all)
            if (std::string(n.picture) == picture)
                return n.button;
        ADD_FAILURE() << picture;
        return nullptr;
    }
    // Drops the fraction of a coordinate, so positions compare as whole pixels.
    static std::pair<int, int> At(CLmObject* o) { return {int(o->GetX()), int(o->GetY())}; }
};

TEST_F(TableViewLayoutTest, CreationMakesEveryWidgetOnceWithItsPictureAndCommand)
{
    // The eight packages supply the pictures; without them the checks below would fail for reasons
    // unrelated to the view.
    ASSERT_EQ(loaded, 8);
    EXPECT_EQ(view->GetCardSpriteCount(), 162);
    for (int i = 0; i < 162; ++i) {
        ASSERT_NE(view->cardSprites[i], nullptr) << i;
        EXPECT_NE(dynamic_cast<CCardSprite*>(view->cardSprites[i]), nullptr);
        // No game in progress: the round is reset, every card face down in the deal stacks.
        EXPECT_EQ(view->cardSprites[i]->state, kCardInStack) << i;
        EXPECT_TRUE(view->cardSprites[i]->IsShown()) << i;
    }
    // The array has a slot past the last card, and it stays null.
    EXPECT_EQ(view->cardSprites[162], nullptr);
    ASSERT_NE(view->turnedCard, nullptr);
    EXPECT_FALSE(view->turnedCard->IsShown());

    // One board per view position, each created for its place.
    EXPECT_EQ(view->boardCount, 4);
    for (int v = 0; v < 4; ++v) {
        auto* board = dynamic_cast<CPlayerBoard*>(view->boards[v]);
        ASSERT_NE(board, nullptr) << v;
        EXPECT_EQ(board->GetViewPosition(), v);
        EXPECT_NE(board->GetPlate(), nullptr);
    }
    // Likewise the slot after the four boards stays empty.
    EXPECT_EQ(view->boards[4], nullptr);

    struct Want {
        const char* picture;
        int32_t command;
    };
    const Want buttons[] = {
        {"btn_StartGame", 80000004}, {"btnThrow", 80000126},     {"btnPass", 80000127},
        {"btnRemaind", 80000128},    {"btn_Sort1", 80000134},    {"btn_Sort2", 80000135},
        {"btn_5TK", 80000175},       {"btn_SortBomb", 80000138}, {"btn_SortBig", 80000137},
        {"btn_SortType", 80000139},  {"btn_AutoPlay", 80000141}, {"btn_AskCardView", 80000129},
        {"理牌", 80000159},          {"恢复", 80000160},         {"语音", 80000163},
        {"Sign_签到按钮", 80000166}, {"btn_ExchAct", 80000179},
    };
    // Every button starts hidden. Its click record carries the command and the view's own id,
    // which is how a press comes back to the view as an event.
    for (const Want& w : buttons) {
        SCOPED_TRACE(w.picture);
        CLmButton* b = Button(w.picture);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->IsShown());
        EXPECT_EQ(b->GetClickRecord().eventId, w.command);
        EXPECT_EQ(b->GetClickRecord().targetId, view->GetId());
    }
    // The start button is held as a plain button but must really be the glowing kind, with its
    // halo already made.
    auto* glow = dynamic_cast<CGlowSprite*>(view->startButton);
    ASSERT_NE(glow, nullptr);
    EXPECT_NE(glow->GetHalo(), nullptr);

    ASSERT_NE(view->tablePoints, nullptr);
    EXPECT_EQ(view->tablePoints->GetValue(), 0);
    EXPECT_EQ(view->tablePoints->GetSuffix(), "分");
    ASSERT_NE(view->settingsBoard, nullptr);
    EXPECT_FALSE(view->settingsBoard->IsShown());
    ASSERT_NE(view->slogan, nullptr);
    EXPECT_FALSE(view->slogan->IsShown());
    // The depths are checked relative to each other, so the exchange button can move in depth as
    // long as the tickets stay 10 below its value.
    for (CLmAnimation* a : view->ticketAnimations) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetDepth(), view->exchangeButton->GetDepth() - 10);
    }
    ASSERT_NE(view->ticketNumber, nullptr);
    EXPECT_GT(view->ticketNumber->GetDepth(), view->ticketAnimations[0]->GetDepth());
    // Both cursors must have loaded, and as two different ones.
    EXPECT_NE(view->handCursor, 0u);
    EXPECT_NE(view->arrowCursor, 0u);
    EXPECT_NE(view->handCursor, view->arrowCursor);
    EXPECT_NE(view->clock, nullptr);
}

TEST_F(TableViewLayoutTest, EachWidthClassSetsTheCardAndBoardProperties)
{
    struct Case {
        int width;
        int hand[2];
        int small[2];
    };
    // The widths sit on both sides of each limit: up to 1000 is the smallest class, 1001 to 1400
    // the middle one, and 1401 starts the largest. The small cards change only at the second
    // limit, where they take the 71 x 96 that the hand has in the smallest class.
    const Case cases[] = {
        {1000, {71, 96}, {50, 68}},
        {1001, {82, 110}, {50, 68}},
        {1400, {82, 110}, {50, 68}},
        {1401, {98, 132}, {71, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Layout(c.width);
        EXPECT_EQ(view->GetIntProperty(50016), 28);  // "PlayerBoardSmall"
        EXPECT_EQ(view->GetIntProperty(50013), 0x408000);
        EXPECT_EQ(view->GetIntProperty(50014), 0xF67130);
        EXPECT_EQ(view->GetIntProperty(50015), 0x404040);
        // Each pair of properties is a width followed by a height.
        EXPECT_EQ(view->GetIntProperty(50018), c.hand[0]);
        EXPECT_EQ(view->GetIntProperty(50019), c.hand[1]);
        EXPECT_EQ(view->GetIntProperty(50020), c.small[0]);
        EXPECT_EQ(view->GetIntProperty(50021), c.small[1]);
    }
}

// Team 1 with hover 1 asks for frame 3, so the picture needs at least four frames.
TEST_F(TableViewLayoutTest, TheSkinHoldsEveryFrameOfTheNamePlate)
{
    // The plate draws frame hover + 2 x team.
    for (int team : {0, 1})
        for (int hover : {0, 1}) {
            SCOPED_TRACE("team " + std::to_string(team) + " hover " + std::to_string(hover));
            LmFrameInfo frame{};
            view->GetResFrame(&frame, "PlayerBoardSmall", hover + 2 * team);
            ASSERT_NE(frame.image, nullptr);
            EXPECT_GT(static_cast<int>(frame.image->frameCount), hover + 2 * team);
            // The same 28 that the view publishes in property 50016.
            EXPECT_EQ(frame.height, 28);
        }
}

TEST_F(TableViewLayoutTest, ButtonRowSortRowAndRightColumnFollowTheTable)
{
    using XY = std::pair<int, int>;
    struct Case {
        int width;
        int cardHeight;
    };
    for (const Case& c : {Case{1000, 96}, Case{1001, 110}, Case{1401, 132}}) {
        SCOPED_TRACE(c.width);
        const int L = 10, T = 20, R = L + c.width, B = T + 700, cx = L + c.width / 2;
        // Counted up from the table's bottom edge, with half the button's height taken off because
        // positions are centres. For 96-high cards this is 720 - 96 - 28 - 30 - 15 = 551; for
        // 132-high cards it is 515.
        const int rowY = B - c.cardHeight - 28 - 30 - 30 / 2;  // the pass button is 30 high

        // With the pass button hidden the throw button stands alone in the middle. Once it is
        // shown, the three buttons are spread 80 apart around the same middle, but only after
        // another Layout.
        view->passButton->Hide();
        Layout(c.width);
        EXPECT_EQ(At(view->throwButton), XY(cx, rowY));
        EXPECT_EQ(At(view->passHint), XY(cx, rowY + 28));

        view->passButton->Show();
        Layout(c.width);
        EXPECT_EQ(At(view->passButton), XY(cx - 80, rowY));
        EXPECT_EQ(At(view->hintButton), XY(cx, rowY));
        EXPECT_EQ(At(view->throwButton), XY(cx + 80, rowY));

        // Distances from the right edge, 28 apart. At width 1000 the right edge is 1010, so
        // btn_SortBomb is at 993 and btn_SortBig at 853.
        const std::pair<const char*, int> sortRow[] = {{"btn_SortBomb", 17},  {"btn_5TK", 45},
                                                       {"btn_Sort2", 73},     {"btn_Sort1", 101},
                                                       {"btn_SortType", 129}, {"btn_SortBig", 157}};
        for (const auto& [picture, fromRight] : sortRow)
            EXPECT_EQ(At(Button(picture)), XY(R - fromRight, B - 17)) << picture;

        // 理牌 and 恢复 have the same place on purpose: ShowActionButtons shows the first and hides
        // the second. btn_AskCardView is the one entry measured from the left edge.
        const std::pair<const char*, XY> column[] = {
            {"Sign_签到按钮", {R - 37, T + 35}}, {"语音", {R - 37, B - 100}},
            {"理牌", {R - 37, B - 75}},          {"恢复", {R - 37, B - 75}},
            {"btn_AutoPlay", {R - 37, B - 50}},  {"btn_AskCardView", {L + 43, B - 20}},
        };
        for (const auto& [picture, want] : column)
            EXPECT_EQ(At(Button(picture)), want) << picture;

        // The exchange button's right edge 3 inside, the tickets left of it.
        const int ew = int(view->exchangeButton->GetWidth());
        EXPECT_EQ(int(view->exchangeButton->GetRight()), R - 3);
        EXPECT_EQ(At(view->exchangeButton).second, T + 40);
        EXPECT_EQ(At(view->ticketAnimations[2]), XY(R - ew / 2 - 137, T + 40));
        EXPECT_EQ(At(view->ticketNumber), XY(R - ew / 2 - 140, T + 40));

        // The middle of the table.
        EXPECT_EQ(At(view->settingsBoard), XY(cx, T + 350));
        EXPECT_EQ(At(view->backgroundPattern), XY(cx, T + 350));
        // The points number is set 5 left of the middle, unlike the board and the pattern.
        EXPECT_EQ(At(view->tablePoints), XY(cx - 5, T + 350));
    }
}

TEST_F(TableViewLayoutTest, StartButtonMovesRightWhileTheOwnCharacterShows)
{
    using XY = std::pair<int, int>;
    auto* own = dynamic_cast<CPlayerBoard*>(view->boards[0]);
    ASSERT_NE(own, nullptr);
    for (int width : {1000, 1001, 1401}) {
        SCOPED_TRACE(width);
        // Three quarters of the way down: 20 + 525 = 545. The middle is 510 at width 1000 and,
        // with the half pixel dropped, 710 at 1401.
        const int cx = 10 + width / 2, y = 20 + 3 * 700 / 4;
        // The previous width left the character shown, so each pass must hide it before checking
        // the centred place.
        own->HideCharacter();
        Layout(width);
        EXPECT_EQ(At(view->startButton), XY(cx, y));
        EXPECT_EQ(int(view->slogan->GetTop()), y + 25);
        EXPECT_EQ(int(view->slogan->GetX()), cx);

        // The number goes into the seat record first, because SetSeat is what makes the board show
        // the character of that seat.
        app.GetSeatRecord(0)->characterNo = 5;
        own->SetSeat(0);
        ASSERT_TRUE(own->GetCharacterPicture()->IsShown());
        Layout(width);
        EXPECT_EQ(At(view->startButton), XY(cx + 127, y));
        EXPECT_EQ(int(view->slogan->GetTop()), y + 25);
        // The slogan moves 8 further than the button: at width 1000 the button is at 637 and the
        // slogan at 645. Without the character both share the middle.
        EXPECT_EQ(int(view->slogan->GetX()), cx + 127 + 8);

        // The base's start: the same rule, with the button shown.
        view->ShowStartButton();
        EXPECT_TRUE(view->startButton->IsShown());
        EXPECT_EQ(At(view->startButton), XY(cx + 127, y));
    }
}

// Compares pixels before and after, so it proves that the buttons reach the screen and are not
// merely flagged as shown.
TEST_F(TableViewLayoutTest, TheShownStartButtonAndActionButtonsAreDrawn)
{
    // The table inside the 800 x 600 view: the start button at (400, 435), the sort row at 563.
    Layout(host::RECT{0, 0, 800, 580});
    Tick(50);
    // Read after a tick has drawn the bare table; these are the values the later frames are
    // compared with.
    const uint32_t bareStart = ScreenPixel(400, 435), bareSort = ScreenPixel(800 - 101, 563);
    view->ShowStartButton();
    view->ShowActionButtons(1);
    Tick(50);
    EXPECT_NE(ScreenPixel(400, 435), bareStart);
    EXPECT_NE(ScreenPixel(800 - 101, 563), bareSort);
    view->ShowActionButtons(0);
    Tick(50);
    // Hiding must bring back the very same pixel, so nothing of the button may remain.
    EXPECT_EQ(ScreenPixel(800 - 101, 563), bareSort);
}

// Goes through a real click at the button's place, so hit testing, the click record and the view's
// event handling are all covered, not just the handler.
TEST_F(TableViewLayoutTest, PressingTheShownStartButtonSendsTheReadyRequest)
{
    Layout(host::RECT{0, 0, 800, 580});
    view->ShowStartButton();
    Tick(50);
    Click(400, 435);
    RunFor(200);
    // Exactly one request may go out; the checks on its body depend on this one passing.
    ASSERT_EQ(Channel().Ids(), std::vector<int32_t>{201160});
    EXPECT_EQ(Requests()[0].body.size(), 32u);
    EXPECT_EQ(Channel().Word(0, 0), kOwnUserId);
    // The button disappears after the press, so it cannot be pressed a second time.
    EXPECT_FALSE(view->startButton->IsShown());
}

TEST_F(TableViewLayoutTest, OwnHandFollowsTheWidthAndHiddenCardsStayHidden)
{
    // SetHand uses the first five sprites, so sprite 100 is outside the hand and can stand for a
    // card that has left play.
    std::vector<CCardSprite*> hand = SetHand(0, {0, 1, 2, 3, 4});
    // A card cleared from the table.
    view->cardSprites[100]->state = kCardCleared;
    view->cardSprites[100]->Hide();
    for (int width : {1000, 1401}) {
        Layout(width);
        const int B = 20 + 700;
        for (CCardSprite* card : hand) {
            EXPECT_TRUE(card->IsShown());
            EXPECT_EQ(card->largeHeight, width == 1000 ? 96 : 132);
            EXPECT_LT(card->GetY(), B);
        }
        // Holds at both widths: a later position lies further right, however the spacing changes.
        EXPECT_LT(hand[0]->GetX(), hand[4]->GetX());
    }
    // Layout places the cards again at each width but must not make a cleared one visible.
    EXPECT_FALSE(view->cardSprites[100]->IsShown());
}

TEST_F(TableViewLayoutTest, ActionButtonsForAPlayerAndForAnOnlooker)
{
    const char* const group[] = {"btn_Sort1", "btn_Sort2", "btn_5TK",     "btn_SortBomb", "btn_AutoPlay",
                                 "理牌",      "语音",      "btn_SortBig", "btn_SortType"};
    // Shown beforehand, so that the later check proves ShowActionButtons hides it; it starts
    // hidden and would pass untouched.
    Button("恢复")->Show();
    view->ShowActionButtons(1);
    for (const char* p : group)
        EXPECT_TRUE(Button(p)->IsShown()) << p;
    EXPECT_FALSE(Button("恢复")->IsShown());
    EXPECT_FALSE(Button("btn_AskCardView")->IsShown());

    // The same preparation for the other argument: 0 must hide this button along with the group.
    Button("恢复")->Show();
    view->ShowActionButtons(0);
    for (const char* p : group)
        EXPECT_FALSE(Button(p)->IsShown()) << p;
    EXPECT_FALSE(Button("恢复")->IsShown());

    // Makes the player an onlooker by emptying the own seat and setting the look-on flag. The same
    // call with 0 that just hid the group now brings up btn_AskCardView, while the sort buttons
    // stay hidden.
    app.GetSeatRecord(0)->userId = 0;
    app.StartFields().lookOn = 1;
    view->ShowActionButtons(0);
    EXPECT_TRUE(Button("btn_AskCardView")->IsShown());
    EXPECT_FALSE(Button("btn_Sort1")->IsShown());
}

}  // namespace
