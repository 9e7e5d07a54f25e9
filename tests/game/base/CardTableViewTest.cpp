// The card-table view base: seat arithmetic, the hand's queries and picks, the mouse on the
// cards, the turn clock and the routing of the table's events, with real card sprites on the
// generated skin and the fake clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmInputModule.h"
#include "game/base/CardGroupView.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/CardTableView.h"
#include "rules/Card.h"
#include "tests/game/base/CardTestSupport.h"

namespace {

// Stands in for a game's own table. Nearly all hooks append their name, and any argument they
// take, to calls, so a test can compare in one step which hooks ran, in what order and with what
// values. The answers about seats come from plain fields, which a test changes between steps to
// move the own chair or turn the player into an onlooker.
class TestTableView : public CCardTableView {
public:
    int GetOwnChair() override { return ownChair; }
    int GetChairs() override { return chairs; }
    int IsOnlooker() override { return onlooker; }
    int GetLevel() override { return 0; }
    int GetCardSpriteCount() override { return 162; }
    // The same rectangle as the default of TableCard in CardTestSupport.h, 1000 wide and 700 high,
    // so the view and its cards agree on where the table lies. Change both together.
    void GetTableArea(host::RECT* out) override { *out = host::RECT{10, 20, 1010, 720}; }

    void ArrangeTable() override { calls.push_back("ArrangeTable"); }
    void OnStartGame() override { calls.push_back("OnStartGame"); }
    void AnswerLookOnRequest(int who, int permission) override
    {
        calls.push_back("Answer " + std::to_string(who) + " " + std::to_string(permission));
    }
    void RefreshBoards() override { calls.push_back("RefreshBoards"); }
    void OnPlayersChanged() override { calls.push_back("OnPlayersChanged"); }
    // Counted apart from calls, so a running clock does not disturb the lists that tests compare
    // in full.
    void OnClockTick() override { ++ticks; }
    void ResetAfterGame() override { calls.push_back("ResetAfterGame"); }
    void ToggleAutoPlay() override { calls.push_back("ToggleAutoPlay"); }
    void ThrowSelected() override { calls.push_back("ThrowSelected"); }
    void ToggleDragRange() override { calls.push_back("ToggleDragRange"); }
    void Pass() override { calls.push_back("Pass"); }
    void UpdateThrowButton() override { calls.push_back("UpdateThrowButton"); }
    void SortOwnHand(int mode) override { calls.push_back("SortOwnHand " + std::to_string(mode)); }
    void OnAutoPlayStarted(int chair) override { calls.push_back("AutoOn " + std::to_string(chair)); }
    void OnAutoPlayStopped(int chair) override { calls.push_back("AutoOff " + std::to_string(chair)); }
    void OnPlayerBoardHookA(const void* p) override
    {
        // The pointer is printed as a number and not followed, which lets a test send a small
        // integer in its place: p1 = 5 is recorded as "HookA 5".
        calls.push_back("HookA " + std::to_string(intptr_t(p)));
    }
    void OnPlayerBoardHookB(const void* p) override
    {
        calls.push_back("HookB " + std::to_string(intptr_t(p)));
    }
    void ShowMatchScores() override { calls.push_back("ShowMatchScores"); }
    void ToggleResultPanel() override { calls.push_back("ToggleResultPanel"); }
    void ShowResultCharacter(int id) override
    {
        calls.push_back("ShowResultCharacter " + std::to_string(id));
    }
    void HideResultCharacter() override { calls.push_back("HideResultCharacter"); }
    // As the game's: every own card put down.
    void ClearSelection() override
    {
        calls.push_back("ClearSelection");
        // A slot may be empty, hence the null test before the owner is read. The cards of other
        // seats keep their mark.
        for (CCardGroupView* c : cardSprites)
            if (c && c->ownerChair == ownChair)
                c->selected = 0;
    }

    int ownChair = 0;
    int chairs = 4;
    int onlooker = 0;
    int ticks = 0;
    std::vector<std::string> calls;
};

// Puts a fresh TestTableView and real card sprites on the headless control fixture. Tests deal
// cards straight into the view's sprite slots with Deal, send it events with Send and read the
// outcome from the cards, from Selected or from view->calls.
class CardTableViewTest : public cardtest::CardFixture {
public:
    CardTableViewTest()
    {
        InstallCardFunctions(GameCardFunctions());
        view = Add(new TestTableView);
    }

    // Gives chair the cards in this order (positions 0, 1, ...), in hand and put down.
    std::vector<CCardGroupView*> Deal(int chair, const std::vector<int>& ids, int viewPosition = 0)
    {
        std::vector<CCardGroupView*> out;
        for (int id : ids) {
            CCardGroupView* card = MakeCard<CCardGroupView>();
            card->ownerChair = chair;
            card->state = kCardInHand;
            card->cardId = id;
            // The size is taken before the card is appended, so the first card gets position 0.
            card->position = int(out.size());
            card->viewPosition = viewPosition;
            card->selected = 0;
            // next carries on from one Deal to the following one: six cards for chair 0 and then
            // two for chair 1 fill slots 0 to 5 and 6 to 7. Starting at 0 again would overwrite
            // the first seat's cards.
            view->cardSprites[next++] = card;
            out.push_back(card);
        }
        // The row's size is known once the last card is made, so it takes a second pass.
        for (CCardGroupView* c : out)
            c->rowSize = int(out.size());
        return out;
    }
    int Send(int32_t id, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        LmEvent e{};
        // The event is addressed to the view's own id and handed to OnEvent directly, so its
        // effects can be checked as soon as Send returns. e lives until that call is over.
        return view->OnEvent(&MakeEvent(e, view->GetId(), id, p1, p2));
    }
    std::vector<int> Selected()
    {
        int ids[64];
        // n is the number of ids written. The rest of the array stays uninitialised, so the copy
        // below must end at n.
        const int n = view->GetSelectedCards(ids, 64);
        return std::vector<int>(ids, ids + n);
    }

    TestTableView* view = nullptr;
    int next = 0;
};

// The view index counts seats onwards from the own chair. With own chair 1, chair 0 gives (0 - 1 +
// 4) % 4 = 3, and the partner is chair 3. The added 4 matters because % keeps the sign of a
// negative operand in C++.
TEST_F(CardTableViewTest, SeatArithmeticForEveryOwnChair)
{
    for (int own = 0; own < 4; ++own) {
        view->ownChair = own;
        SCOPED_TRACE(own);
        for (int chair = 0; chair < 4; ++chair) {
            EXPECT_EQ(view->GetViewIndex(chair), (chair - own + 4) % 4);
            EXPECT_EQ(view->SeatBefore(chair), (chair + 3) % 4);
            EXPECT_EQ(view->SeatAfter(chair), (chair + 1) % 4);
            EXPECT_EQ(view->IsPartnerSeat(chair), chair == (own + 2) % 4 ? 1 : 0);
        }
        // The nearest numbers outside the range 0 to 3. Each of the three lookups answers -1 for
        // them instead of wrapping round to a real seat.
        for (int bad : {4, -1}) {
            EXPECT_EQ(view->GetViewIndex(bad), -1);
            EXPECT_EQ(view->SeatBefore(bad), -1);
            EXPECT_EQ(view->SeatAfter(bad), -1);
        }
    }
}

// In the first case ids 3 and 16 both have value 4 and id 12 has value 13. So 12 leads, 16 comes
// before 3 as the higher id of equal value, and the invalid -1 goes last.
TEST_F(CardTableViewTest, SortByWeightPutsValidIdsFirstHighestFirst)
{
    struct Case {
        std::vector<int> in;
        std::vector<int> want;
        int valid;
    };
    // Values are id % 54 % 13 + 1; the jokers (52, 53) weigh most.
    const Case cases[] = {
        {{3, -1, 16, 12}, {12, 16, 3, -1}, 3},
        {{-1, -1, 53, 0}, {53, 0, -1, -1}, 2},
        {{54, 0, 108}, {108, 54, 0}, 3},  // one value: the higher id first
        {{-1, -1}, {-1, -1}, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> ids = c.in;
        // The array is sorted in place, which is why a copy of the case is passed. The result
        // counts the ids that are not -1, so a caller knows where the valid part ends.
        EXPECT_EQ(view->SortCardIdsByWeight(ids.data(), int(ids.size())), c.valid);
        EXPECT_EQ(ids, c.want);
    }
}

TEST_F(CardTableViewTest, HandQueriesSeeOnlyOwnCardsInHand)
{
    std::vector<CCardGroupView*> own = Deal(0, {0, 13, 26, 1, 14, 2});  // values 1,1,1,2,2,3
    std::vector<CCardGroupView*> other = Deal(1, {5, 6}, 1);
    // Id 2, the one card of value 3, leaves the hand but keeps its owner. From here on the hand
    // queries must see five cards and none of value 3.
    own[5]->state = kCardOnTable;
    own[1]->selected = own[3]->selected = 1;

    int ids[64];
    // The filler shows how far GetOwnCards writes: with five cards in hand, ids[5] must still be
    // 99.
    std::fill(ids, ids + 64, 99);
    ASSERT_EQ(view->GetOwnCards(ids, 64), 5);
    // Heaviest first, and the higher id first among equals: 14 and 1 have value 2, while 26, 13
    // and 0 have value 1.
    EXPECT_EQ(std::vector<int>(ids, ids + 6), (std::vector<int>{14, 1, 26, 13, 0, 99}));
    EXPECT_EQ(view->GetOwnCards(ids, 2), 2);  // capacity stops it
    EXPECT_EQ(Selected(), (std::vector<int>{1, 13}));

    int buckets[16];
    EXPECT_EQ(view->CountOwnCardsByValue(buckets, 16), 5);
    // Buckets are indexed by the card value itself, not by value minus one, so the three cards of
    // value 1 are counted in buckets[1].
    EXPECT_EQ(buckets[1], 3);
    EXPECT_EQ(buckets[2], 2);
    EXPECT_EQ(buckets[3], 0);

    EXPECT_EQ(view->CountSprites(0, kCardInHand), 5);
    // Chair -1 stands for all seats: five cards of chair 0 and two of chair 1.
    EXPECT_EQ(view->CountSprites(-1, kCardInHand), 7);
    EXPECT_EQ(view->CountSprites(-1, kCardOnTable), 1);
    EXPECT_EQ(view->FindCardSprite(1, 6), other[1]);
    EXPECT_EQ(view->FindCardSprite(1, 77), other[0]);  // any card of that seat
    // Chair 2 has no cards at all, so there is nothing to fall back on and the result is null.
    EXPECT_EQ(view->FindCardSprite(2, 6), nullptr);
}

// Each button picks the values that occur a given number of times in the hand. Value 3 occurs once
// (id 2), value 2 twice (14, 1) and value 1 three times (26, 13, 0).
TEST_F(CardTableViewTest, PickButtonsSelectByOccurrenceAndSecondPressDeselects)
{
    Deal(0, {0, 13, 26, 1, 14, 2});  // three 1s, two 2s, one 3
    struct Case {
        int32_t command;
        std::vector<int> want;
    };
    // The cases run on one view and build on each other, so their order matters. An empty result
    // means that the button of the case before was pressed again. The step from 80000135 to
    // 80000136 shows that another button replaces the earlier pick instead of adding to it.
    const Case cases[] = {
        {80000134, {2}},          // singles
        {80000134, {}},           // the same button again
        {80000135, {14, 1}},      // pairs
        {80000136, {26, 13, 0}},  // triples, straight after another button
        {80000136, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared for each press, so the check below proves exactly one sound per press, also for
        // the press that deselects.
        music->played.clear();
        Send(c.command);
        EXPECT_EQ(Selected(), c.want);
        EXPECT_EQ(music->played, std::vector<std::string>{"Snd_HitCard"});
    }
    // The last press took its own pick back, which also forgets the button. The next press of
    // 80000136 would therefore select again.
    EXPECT_EQ(view->lastPickButton, 0);
}

TEST_F(CardTableViewTest, SelectionByIdAndValue)
{
    Deal(0, {0, 13, 5, 18});
    Deal(1, {7}, 1);
    const int ids[] = {13, -1, 7, 99};  // 7 is another seat's, 99 nobody's
    // The hole and the two ids the own hand does not hold are skipped without stopping the run,
    // and 13 is still marked.
    view->MarkCardsSelected(ids, 4);
    EXPECT_EQ(Selected(), std::vector<int>{13});
    // Ids 5 and 18 both have value 6. The result counts the cards of that value, and they join the
    // selection: 13 stays marked from the call before.
    EXPECT_EQ(view->SelectValue(6), 2);
    EXPECT_EQ(Selected(), (std::vector<int>{18, 5, 13}));
}

TEST_F(CardTableViewTest, SetSeatCardsNeedsOneIdPerCard)
{
    std::vector<CCardGroupView*> seat = Deal(2, {-1, -1, -1, -1, -1, -1}, 2);
    const int five[] = {1, 2, 3, 4, 5};
    // Five ids for six cards change nothing at all: no card takes an id and the first one stays
    // unrevealed. A seat is never filled in part by this call.
    view->SetSeatCards(2, five, 5);
    for (CCardGroupView* c : seat)
        EXPECT_EQ(c->cardId, -1);
    EXPECT_EQ(seat[0]->revealed, 0);

    const int six[] = {1, 2, 53, -1, 3, 4};  // one hole among seven: six valid
    view->SetSeatCards(2, six, 6);
    EXPECT_EQ(seat[0]->cardId, -1);  // five valid ids for six cards: unchanged

    const int full[] = {1, 2, 53, 3, 4, 0};
    // With as many valid ids as cards, the ids are handed out heaviest first along the seat's
    // sprites, whatever their order in the array. The joker 53 goes to the first card and id 0, of
    // value 1, to the last.
    view->SetSeatCards(2, full, 6);
    std::vector<int> got;
    for (CCardGroupView* c : seat) {
        got.push_back(c->cardId);
        EXPECT_EQ(c->revealed, 1);
        EXPECT_EQ(c->rowSize, 6);
    }
    EXPECT_EQ(got, (std::vector<int>{53, 4, 3, 2, 1, 0}));
}

TEST_F(CardTableViewTest, ShownSeatCardsAreBoundedByRecordAndSlots)
{
    std::vector<CCardGroupView*> two = Deal(1, {-1, -1}, 1);
    // 70 ids announced in a 20-byte record: only the two that are there are read.
    uint8_t record[12 + 4 * 70] = {};
    // The chair is the second number of the record and the announced count the third, and the ids
    // start at byte 12. A length of 20 leaves room for (20 - 12) / 4 = 2 of them.
    const int32_t head[] = {0, 1, 70, 40, 41};
    std::memcpy(record, head, sizeof head);
    view->ShowSeatCards(record, 20);
    // Id 41 has value 3 and id 40 has value 2, so the later id of the record lands on the first
    // card.
    EXPECT_EQ(two[0]->cardId, 41);
    EXPECT_EQ(two[1]->cardId, 40);

    // 70 in a full record: cut to 64, which no seat of two matches.
    for (int i = 0; i < 70; ++i)
        std::memcpy(record + 12 + 4 * i, &i, 4);
    // The loop wrote over the ids alone, so chair 1 and the count of 70 still stand in the header.
    view->ShowSeatCards(record, sizeof record);
    EXPECT_EQ(two[0]->cardId, 41);

    const int32_t badChair[] = {0, 7, 2, 1, 2};
    std::memcpy(record, badChair, sizeof badChair);
    // This count would fit a seat of two, so it is chair 7 that makes the view drop the record.
    view->ShowSeatCards(record, 20);
    EXPECT_EQ(two[0]->cardId, 41);
}

// The press sets the anchor, each drag marks the cards from the anchor to the pointer's end
// inclusive, and the release hands the marked range to ToggleDragRange.
TEST_F(CardTableViewTest, DragFromPositionThreePastTheEndMarksToTheLast)
{
    std::vector<CCardGroupView*> hand = Deal(0, {0, 1, 2, 3, 4, 5, 6});
    // The cards start 20 apart and overlap, so several of them can lie under one x.
    for (size_t i = 0; i < hand.size(); ++i)
        hand[i]->SetPos(100.0 + 20.0 * double(i), 500);
    Send(kCardEvLeftDown, reinterpret_cast<intptr_t>(hand[3]));
    EXPECT_EQ(view->dragAnchor, 3);
    // The drag carries the engine's pointer record; the card on top under its x ends the range.
    auto drag = [&](CCardGroupView* over, int x) {
        LmInputState pointer{};
        pointer.x = x;
        Send(kCardEvDrag, reinterpret_cast<intptr_t>(over), reinterpret_cast<intptr_t>(&pointer));
    };
    auto marked = [&] {
        std::vector<int> out;
        for (CCardGroupView* c : hand)
            if (c->inDragRange)
                out.push_back(c->position);
        return out;
    };
    // Depth rises with the position, which makes the rightmost of the overlapping cards the top
    // one. Without it, the card found under the pointer would not be fixed.
    for (size_t i = 0; i < hand.size(); ++i)
        hand[i]->GetPicture()->SetDepth(1000.0 + double(i));
    drag(hand[3], int(hand[5]->GetPicture()->GetLeft()) + 2);  // over cards 2 to 5: 5 lies on top
    EXPECT_EQ(marked(), (std::vector<int>{3, 4, 5}));
    // The event still names hand[3], yet the range grows to position 6: the pointer's x decides,
    // not the card that sent the drag.
    drag(hand[3], 100000);  // right of all: to the last
    EXPECT_EQ(marked(), (std::vector<int>{3, 4, 5, 6}));
    // The range turns round the anchor. Positions 0 to 3 are marked, and 4 to 6, marked by the
    // drag before, are released.
    drag(hand[1], -100000);  // left of all: to 0
    EXPECT_EQ(marked(), (std::vector<int>{0, 1, 2, 3}));
    Send(kCardEvDrag, reinterpret_cast<intptr_t>(hand[4]), 0);  // no pointer record: kept
    EXPECT_EQ(marked(), (std::vector<int>{0, 1, 2, 3}));

    Send(kCardEvLeftUp, reinterpret_cast<intptr_t>(hand[1]));
    EXPECT_EQ(view->calls, std::vector<std::string>{"ToggleDragRange"});

    // An onlooker's presses and drags do nothing.
    view->onlooker = 1;
    // Reset by hand, so a press that was wrongly accepted would show as anchor 2.
    view->dragAnchor = -1;
    Send(kCardEvLeftDown, reinterpret_cast<intptr_t>(hand[2]));
    Send(kCardEvLeftUp, reinterpret_cast<intptr_t>(hand[2]));
    EXPECT_EQ(view->dragAnchor, -1);
    // Still the one entry from the release above, so the onlooker's release added nothing.
    EXPECT_EQ(view->calls.size(), 1u);
}

// A card that was just selected ignores the mouse for a while. Entering at 200 after the selection
// has no effect, entering at 200 + 150 = 350 marks the card, so the wait ends somewhere between
// the two.
TEST_F(CardTableViewTest, HoverWaitsAfterSelectionAndMovesBetweenCards)
{
    std::vector<CCardGroupView*> hand = Deal(0, {0, 1});
    Tick(1000);
    hand[0]->selectionTime = view->GetTime();
    Tick(200);
    Send(kCardEvEnter, reinterpret_cast<intptr_t>(hand[0]));
    EXPECT_EQ(hand[0]->hoverMark, 0);
    Send(kCardEvLeave, reinterpret_cast<intptr_t>(hand[0]));
    Tick(150);
    Send(kCardEvEnter, reinterpret_cast<intptr_t>(hand[0]));
    EXPECT_EQ(hand[0]->hoverMark, 1);
    // No leave event is sent for hand[0]. Entering another card has to take the mark from the old
    // one by itself, so that one card at a time carries it.
    Send(kCardEvEnter, reinterpret_cast<intptr_t>(hand[1]));
    EXPECT_EQ(hand[0]->hoverMark, 0);
    EXPECT_EQ(hand[1]->hoverMark, 1);
    Send(kCardEvLeave, reinterpret_cast<intptr_t>(hand[1]));
    EXPECT_EQ(hand[1]->hoverMark, 0);
}

// Each event goes through OnEvent and must answer 1, also where no hook runs. An empty list
// therefore means that the event was accepted and had nothing to do in this state.
TEST_F(CardTableViewTest, RoutesTableEvents)
{
    struct Case {
        int32_t id;
        intptr_t p1, p2;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {80000002, 0, 0, {"ArrangeTable"}},
        {80000003, 0, 0, {"ArrangeTable"}},
        {80000004, 0, 0, {"OnStartGame"}},
        {80000007, 321, 1, {}},  // no request box of 321 is open
        {80000011, 0, 0, {"RefreshBoards", "OnPlayersChanged"}},
        {80000013, 0, 0, {"RefreshBoards", "OnPlayersChanged"}},
        {80000110, 0, 0, {"ResetAfterGame"}},
        {80000150, 0, 0, {"Pass"}},
        {80000118, 0, 0, {}},  // a right press on no card
        {80000120, 0, 0, {}},  // no input state
        {80000111, 0, 0, {}},  // automatic play is off
        {80000137, 0, 0, {}},  // a button the base leaves to the game
        {80000015, 5, 0, {"HookA 5"}},
        {80000017, 6, 0, {"HookB 6"}},
        {80000022, 0, 0, {"ShowMatchScores"}},
        {80000131, 0, 0, {"ToggleResultPanel"}},
        {80000112, 4, 0, {"ShowResultCharacter 4"}},
        {80000113, 0, 0, {"HideResultCharacter"}},
        {80000084, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Cleared for each case, because the whole list is compared and earlier calls would
        // otherwise count as part of it.
        view->calls.clear();
        EXPECT_EQ(Send(c.id, c.p1, c.p2), 1);
        EXPECT_EQ(view->calls, c.want);
    }
    view->calls.clear();
    // For these two ids the answer is left open. The check is that none of the recorded hooks
    // runs.
    Send(80000100);  // unlisted: the frame's table area
    Send(80000176);
    EXPECT_TRUE(view->calls.empty());
}

TEST_F(CardTableViewTest, PressesOnTheTableReachTheViewThroughTheCatcher)
{
    // Registers an object as the input module's listener. Its bindings turn raw mouse triggers
    // into events for the view, and the test plays those bindings by hand.
    view->CreateInputCatcher();
    ASSERT_NE(input->GetListener(), 0);
    host::RECT area{};
    view->GetTableArea(&area);
    struct Case {
        int32_t trigger;
        int hover;
        int x;
        std::vector<std::string> want;
    };
    // The left and top edges belong to the table and the right edge does not: x = 10 counts as a
    // press, while 1010 and 9 do not. A right press also puts the selected cards down and
    // refreshes the throw button before automatic play is toggled.
    const Case cases[] = {
        {kLmEvRightDown, 0, area.left, {"ClearSelection", "UpdateThrowButton", "ToggleAutoPlay"}},
        {kLmEvRightDown, 1, area.left, {}},  // over another object
        {kLmEvLeftDown, 0, area.left, {"ToggleAutoPlay"}},
        {kLmEvLeftDown, 0, area.right, {}},  // outside the table
        {kLmEvLeftDown, 0, area.left - 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        view->calls.clear();
        // The presses that are expected to act need automatic play switched on. The ToggleAutoPlay
        // of this test class just records its call and switches nothing off.
        view->SetAutoPlay(1);
        // The input module's state as its handlers receive it.
        LmInputState state{};
        state.hover = c.hover;
        state.x = c.x;
        state.y = area.top;
        CLmObject* catcher = objects->FindById(input->GetListener());
        // Stops the test here rather than letting the loop below follow a null pointer.
        ASSERT_NE(catcher, nullptr);
        for (const LmBinding& b : catcher->GetBindings()) {
            if (b.trigger != c.trigger)
                continue;
            // Works on a copy, so the pointer to the local state does not end up in the catcher's
            // own binding.
            LmEvent e = b.record;
            e.p2 = reinterpret_cast<intptr_t>(&state);
            view->OnEvent(&e);
        }
        EXPECT_EQ(view->calls, c.want);
    }
    view->calls.clear();
    view->SetAutoPlay(0);  // off: a press on the table changes nothing
    LmInputState state{};
    state.x = area.left;
    state.y = area.top;
    LmEvent e{};
    // Sent without the catcher, at a point inside the table, so the one reason for it to do
    // nothing is that automatic play is off.
    view->OnEvent(&MakeEvent(e, view->GetId(), kTvEvTablePress, 0, reinterpret_cast<intptr_t>(&state)));
    EXPECT_TRUE(view->calls.empty());
}

TEST_F(CardTableViewTest, TurnTimerTicksEverySecondAndStopsForGood)
{
    view->StartTurnTimer();
    // Ticks fall at 1000, 2000 and 3000. The extra 50 carries the clock past the third without
    // coming near a fourth.
    RunFor(3050);
    EXPECT_EQ(view->ticks, 3);

    // Started twice, stopped once: nothing keeps ticking.
    view->StartTurnTimer();
    view->StartTurnTimer();
    view->StopTurnTimer();
    // The later checks compare with this value, since the first part of the test has already
    // counted ticks.
    const int before = view->ticks;
    RunFor(10000, 50);
    EXPECT_EQ(view->ticks, before);
    EXPECT_EQ(view->GetClockRepeat(), 0u);

    view->SetAutoPlay(1);
    view->StartTurnTimer();
    // Starting a turn switches automatic play off, so it has to be set before the start for this
    // to show.
    EXPECT_EQ(view->GetAutoPlay(), 0);
    // The event must stop the clock just as the direct call to StopTurnTimer does.
    Send(kTvEvStopTurnTimer);
    RunFor(2000, 50);
    EXPECT_EQ(view->ticks, before);
}

// Positions at another seat rise with the weight, the reverse of the order SortCardIdsByWeight
// gives. The unknown card takes 0, id 0 (value 1) takes 1, id 2 (value 3) takes 2 and the joker 53
// takes 3.
TEST_F(CardTableViewTest, LayoutOfAnotherSeatOrdersByWeight)
{
    std::vector<CCardGroupView*> seat = Deal(1, {53, 2, -1, 0}, 1);
    view->LayoutSeatCards(1);
    EXPECT_EQ(seat[2]->position, 0);  // no card weighs 0
    EXPECT_EQ(seat[3]->position, 1);
    EXPECT_EQ(seat[1]->position, 2);
    EXPECT_EQ(seat[0]->position, 3);
    for (CCardGroupView* c : seat)
        EXPECT_EQ(c->rowSize, 4);

    std::vector<CCardGroupView*> own = Deal(0, {5, 4});
    own[0]->position = 1;
    own[1]->position = 0;
    view->LayoutSeatCards(0);  // the own positions come from the sort
    EXPECT_EQ(own[0]->position, 1);
    EXPECT_EQ(own[0]->rowSize, 2);
}

TEST_F(CardTableViewTest, ClearSeatPlaysMovesThatSeatsTableCards)
{
    std::vector<CCardGroupView*> a = Deal(1, {1, 2}, 1);
    std::vector<CCardGroupView*> b = Deal(2, {3}, 2);
    // Deal leaves the cards in hand, so they are put on the table first.
    for (CCardGroupView* c : {a[0], a[1], b[0]})
        c->state = kCardOnTable;
    view->ClearSeatPlays(1);
    EXPECT_EQ(a[0]->state, kCardCleared);
    EXPECT_EQ(a[1]->state, kCardCleared);
    EXPECT_EQ(b[0]->state, kCardOnTable);
    // Chair -1 clears every seat. Only chair 2's card is still on the table by now.
    view->ClearSeatPlays(-1);
    EXPECT_EQ(b[0]->state, kCardCleared);
}

TEST_F(CardTableViewTest, SeatGameMessagesReachTheAutoPlaySlots)
{
    const int32_t chair = 2;
    // The message body is the chair as a raw 32-bit number, so four bytes are needed before it can
    // be read.
    const auto* data = reinterpret_cast<const uint8_t*>(&chair);
    view->OnSeatGameMessage(kGmAutoPlayOn, data, 4);
    view->OnSeatGameMessage(kGmAutoPlayOff, data, 4);
    view->OnSeatGameMessage(kGmAutoPlayOn, data, 2);  // too short
    const int32_t bad = 9;
    // Long enough, but chair 9 does not exist at a table of four, so no slot is called.
    view->OnSeatGameMessage(kGmAutoPlayOn, reinterpret_cast<const uint8_t*>(&bad), 4);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"AutoOn 2", "AutoOff 2"}));
}

// The first toggle sorts by mode 3 and the second returns to the mode that was set before.
// SortOwnHand merely records here, so the toggle has to remember the earlier mode itself. Either
// way the last pick button is forgotten.
TEST_F(CardTableViewTest, AlternateSortSwitchesToModeThreeAndBack)
{
    view->sortMode = 5;
    view->lastPickButton = 80000134;
    view->ToggleAlternateSort();
    view->ToggleAlternateSort();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"SortOwnHand 3", "SortOwnHand 5"}));
    EXPECT_EQ(view->lastPickButton, 0);
    EXPECT_EQ(music->played, (std::vector<std::string>{"snd_sort", "snd_sort"}));
}

TEST_F(CardTableViewTest, CreatedButtonCarriesCommandDepthAndLayer)
{
    LmEvent command{};
    MakeEvent(command, view->GetId(), 80000131, 0, 0);
    CLmButton* button = view->CreateButton("牌背面71x96", &command, "出牌", 77, 0, 3);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetClickRecord().eventId, 80000131);
    EXPECT_EQ(button->GetClickRecord().targetId, view->GetId());
    EXPECT_EQ(button->GetUserData(), 77u);
    // The qualified call reads the depth as the base class answers it, not as the button class
    // may.
    EXPECT_EQ(button->CLmObject::GetDepth(), 10000);  // the picture lies just above
    EXPECT_EQ(button->GetLayer(), 3u);

    // A button may go without a caption, but a picture name the skin does not know gives no button
    // at all, as the last check shows.
    EXPECT_NE(view->CreateButton("牌背面50x68", &command, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(view->AddToolTip(nullptr, "x"), nullptr);
    EXPECT_NE(view->AddToolTip(button, "x"), nullptr);
    EXPECT_EQ(view->CreateButton("no such picture", &command, "x", 0, 0, 0), nullptr);
}

}  // namespace

namespace {

TEST_F(CardTableViewTest, TablePicturesComeFromTheSkinAndThePassHintHidesAfterItsFrames)
{
    // The skin's frames the base names: the pen's signs are its frames 10 and 11.
    for (const auto& [name, last] :
         {std::pair<const char*, int>{"digit_Pen", 11}, {"过牌提示", 3}, {"waitsolo", 3}}) {
        // Asking for the highest frame index shows that each picture has at least that many
        // frames, and the streamed name tells which one failed.
        EXPECT_NE(Frame(name, last).image, nullptr) << name;
    }
    // Creates the hint hidden and the background pattern visible. It comes first because
    // ShowPassHint works on the picture made here.
    view->CreateTablePictures();
    ASSERT_NE(view->passHint, nullptr);
    EXPECT_TRUE(Shows(view->passHint, "过牌提示"));
    EXPECT_EQ(view->passHint->IsShown(), 0);
    EXPECT_NE(objects->FindByName("DigitPen"), nullptr);
    EXPECT_NE(objects->FindByName("DigitPen2"), nullptr);
    ASSERT_NE(view->backgroundPattern, nullptr);
    EXPECT_NE(view->backgroundPattern->IsShown(), 0);

    view->ShowPassHint();
    EXPECT_NE(view->passHint->IsShown(), 0);
    // Nothing but time passes between the two checks, so the hint has to hide itself once its
    // frames have run.
    RunFor(3000);
    EXPECT_EQ(view->passHint->IsShown(), 0);
}

}  // namespace
