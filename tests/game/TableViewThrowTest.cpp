// The game's table view choosing and throwing cards: the throw button against the trick, the
// throw and pass requests at the real game server, the double bomb's split panel and values,
// and the mouse on the own hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "game/base/CardGameIds.h"
#include "tests/game/HandTestSupport.h"

namespace {

using handtest::Card;
using handtest::kOwnChair;
using handtest::kOwnUser;
using handtest::kRoomId;
using handtest::kTableNo;

// Drives the view's throwing code from a dealt hand and a set trick to the request it sends. Most
// tests raise cards, let the throw button be judged, then throw, and read the request back from
// the fixture's channel. One connects to a server and also compares the request with the server's
// log, where a refusal must hand the turn back. A double bomb that can be split in more than one
// way takes a detour: the throw opens a panel and the request waits for the chosen split. The
// order matters throughout: trick first, then hand and selection, then the judging, because the
// button's state depends on all three.
struct LoggedRequest {
    int32_t id = 0;
    int length = 0;
    int32_t words[6] = {};
};

// The requests of id the server logged since the log was read up to from.
std::vector<LoggedRequest> ServerLogged(int32_t id, size_t from)
{
    const std::string log = frametest::ReadTestLog();
    // The min matters because substr throws when its start lies past the end, which would happen
    // if the log were now shorter than the position remembered in from.
    std::istringstream lines(log.substr(std::min(from, log.size())));
    std::vector<LoggedRequest> out;
    std::string line;
    // The words on both sides of the id make the match exact: with " from " behind it, id 12 does
    // not also pick up 123.
    const std::string want = "request " + std::to_string(id) + " from ";
    while (std::getline(lines, line)) {
        const size_t at = line.find(want);
        // The colon is looked for after the match, so an earlier ": " in the same line cannot be
        // taken for the start of the data. A line without the match searches from 0 and is dropped
        // just below.
        const size_t colon = line.find(": ", at == std::string::npos ? 0 : at);
        if (at == std::string::npos || colon == std::string::npos)
            continue;
        LoggedRequest r;
        r.id = id;
        int wanted = 0;
        // Eight conversions are needed: the length, the reply flag and six words. A line that
        // yields fewer is left out of the result, so callers see it as a request that was never
        // logged. The 2 skips the colon and the blank.
        if (std::sscanf(line.c_str() + colon + 2, "%d bytes, reply wanted %d, words %d %d %d %d %d %d",
                        &r.length, &wanted, &r.words[0], &r.words[1], &r.words[2], &r.words[3], &r.words[4],
                        &r.words[5]) == 8)
            out.push_back(r);
    }
    return out;
}

int32_t Word(const std::vector<uint8_t>& body, size_t at)
{
    // A read past the end gives 0 instead of failing, so an expected 0 does not prove that the
    // word is there; check the body's size first. The copy avoids an unaligned read.
    int32_t v = 0;
    if (body.size() >= at + 4)
        std::memcpy(&v, body.data() + at, 4);
    return v;
}

// Three pairs in a row: only a pair run or a double bomb beats it.
const std::vector<int> kPairRun = {Card(2, 0), Card(2, 1), Card(3, 0), Card(3, 1), Card(4, 0), Card(4, 1)};

std::vector<int> Jokers6()
{
    return {Card(14, 0, 0), Card(14, 0, 1), Card(14, 0, 2), Card(15, 0, 0), Card(15, 0, 1), Card(15, 0, 2)};
}

// n cards of one value over the suits and packs.
std::vector<int> SameValue(int value, int n)
{
    std::vector<int> out;
    // The suit runs fastest and the pack moves on after four cards: n = 10 gives four cards from
    // pack 0, four from pack 1 and two from pack 2, with no card twice.
    for (int i = 0; i < n; ++i)
        out.push_back(Card(value, i % 4, i / 4));
    return out;
}

class TableViewThrowTest : public handtest::HandFixture {
public:
    // Selects every card of ids in a hand of exactly them; the throw button judged.
    std::vector<CCardSprite*> HoldSelected(const std::vector<int>& ids)
    {
        std::vector<CCardSprite*> hand = Deal(ids);
        for (CCardSprite* c : hand)
            c->selected = 1;
        // Setting the field directly tells the view nothing, so the judging has to be asked for.
        // It also brings selectedCount up to date.
        view->UpdateThrowButton();
        return hand;
    }
    // The split buttons on screen, top to bottom.
    std::vector<CLmButton*> ShownSplitButtons()
    {
        std::vector<CLmButton*> out;
        // Entries may be null, so the pointer is tested before the call.
        for (CLmButton* b : view->choiceButtons)
            if (b && b->IsShown())
                out.push_back(b);
        // Sorted by height so that callers can compare by position on screen without relying on
        // the array's order.
        std::sort(out.begin(), out.end(), [](CLmButton* a, CLmButton* b) { return a->GetY() < b->GetY(); });
        return out;
    }
};

TEST_F(TableViewThrowTest, ThrowButtonJudgesTheSelectionAgainstTheTrick)
{
    ASSERT_GT(loaded, 0);
    // A trickSeat of -1 with an empty trick means an open table. The same double bomb appears
    // twice, refused as a lead and accepted over the pair run. The three cards of value 3 beat a
    // single of value 13, so there the type outranks the value.
    const struct Case {
        const char* what;
        int trickSeat;
        std::vector<int> trick;
        std::vector<int> selection;
        bool enabled;
    } cases[] = {
        {"open: single", -1, {}, {Card(7)}, true},
        {"open: pair", -1, {}, {Card(7, 0), Card(7, 2)}, true},
        {"open: straight", -1, {}, {Card(5), Card(6, 1), Card(7)}, true},
        {"open: a double bomb never leads",
         -1,
         {},
         {Card(7, 0), Card(7, 1), Card(7, 2), Card(8, 0), Card(8, 1), Card(8, 2)},
         false},
        {"open: no combination", -1, {}, {Card(5), Card(9)}, false},
        {"trick: a higher single beats", 2, {Card(5)}, {Card(9, 3)}, true},
        {"trick: a lower single", 2, {Card(9)}, {Card(5, 3)}, false},
        {"trick: another type", 2, {Card(5)}, {Card(7, 0), Card(7, 2)}, false},
        {"trick: a bomb over a single", 2, {Card(13)}, {Card(3, 0), Card(3, 1), Card(3, 2)}, true},
        {"trick: a double bomb over a pair run",
         3,
         kPairRun,
         {Card(7, 0), Card(7, 1), Card(7, 2), Card(8, 0), Card(8, 1), Card(8, 2)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTrick(c.trickSeat, c.trick);
        view->throwButton->Enable(1);  // judged afresh each time
        HoldSelected(c.selection);
        EXPECT_EQ(view->throwButton->IsEnabled(), c.enabled);
        EXPECT_EQ(view->selectedCount, static_cast<int>(c.selection.size()));
    }

    // No selection: disabled, and the group button's selection is no longer shown.
    SetTrick(-1, {});
    Deal({Card(7), Card(8)});
    // Set beforehand so that the 0 expected below must come from the judging and not from a value
    // that was 0 already.
    view->lastPickButton = CTableView::kEvPickBombs;
    view->throwButton->Enable(1);
    view->UpdateThrowButton();
    EXPECT_FALSE(view->throwButton->IsEnabled());
    EXPECT_EQ(view->lastPickButton, 0);
    EXPECT_EQ(view->selectedCount, 0);

    // An onlooker's view leaves the button as it is.
    app.StartFields().lookOn = 1;
    // One card is raised here, so a judging that ran would make the count 1. The 0 shows that it
    // stopped before counting.
    HoldSelected({Card(5)});
    EXPECT_EQ(view->selectedCount, 0);
}

TEST_F(TableViewThrowTest, ThrowWithoutABeatingReadingSendsNothing)
{
    SetTrick(2, {Card(9)});
    std::vector<CCardSprite*> hand = Deal({Card(5), Card(12)});
    hand[0]->selected = 1;
    // As automatic play might leave it: the button up although the selection does not beat.
    view->throwButton->Show();
    view->throwButton->Enable(1);
    // The right click reports 1 although nothing goes out, so the return value says nothing about
    // a throw having been sent.
    EXPECT_EQ(Send(kCardEvRightDown, reinterpret_cast<intptr_t>(hand[0])), 1);
    const int lower[] = {Card(5)};
    EXPECT_EQ(view->CheckAndThrow(lower, 1), kCardGameNoAnswer);
    // Two cards of different values form no combination, whereas the card before is a valid single
    // that is merely too low. Both end in the same no-answer code.
    const int none[] = {Card(5), Card(12)};
    EXPECT_EQ(view->CheckAndThrow(none, 2), kCardGameNoAnswer);
    EXPECT_TRUE(app.channel.sent.empty());
    EXPECT_TRUE(view->throwButton->IsShown());

    // A beating one goes out, and the turn buttons go away.
    const int higher[] = {Card(12)};
    // 10 is the code of an accepted request; the server test below takes any other code as a
    // refusal.
    EXPECT_EQ(view->CheckAndThrow(higher, 1), 10);
    ASSERT_EQ(app.channel.Of(kReqThrowCards).size(), 1u);
    EXPECT_FALSE(view->throwButton->IsShown());
    EXPECT_FALSE(view->passButton->IsShown());
    EXPECT_FALSE(view->hintButton->IsShown());
}

using TableViewThrowNet = TableViewThrowTest;

TEST_F(TableViewThrowNet, ThrowAndPassBodiesAtTheServerAndARefusalGivesTheTurnBack)
{
    ASSERT_TRUE(ConnectServer());
    // A full hand of 41: 12 pairs in a row (3s to As, two suits) and 17 others.
    std::vector<int> ids;
    // Fills positions 0 to 23 with the pairs, which is why the second case below can select the
    // run by its first 24 positions.
    for (int v = 2; v <= 13; ++v) {
        ids.push_back(Card(v, 0, 0));
        ids.push_back(Card(v, 1, 0));
    }
    // Seventeen more cards: i = 0 to 11 gives values 2 to 13 in suit 2, and i = 12 to 16 gives
    // values 2 to 6 in suit 3. They differ from the pairs in suit and pack, so no id occurs twice.
    // Position 40 is the last one, value 6 in suit 3.
    for (int i = 0; ids.size() < 41; ++i)
        ids.push_back(Card(2 + i % 12, 2 + i / 12, 1));
    app.Store().SetCurrentSeat(kOwnChair);
    // Play goes down the chairs, so the next turn belongs to the own chair minus one. Adding 3
    // before the modulo gives the same without going negative: chair 0 leads to 3.
    const int seatBefore = (kOwnChair + 3) % 4;
    const int32_t head[] = {kOwnUser, kRoomId, kTableNo, kOwnChair, 0, seatBefore};

    // The request is 64 fixed bytes and 4 for each card, so one card makes 68 bytes and the run of
    // 24 makes 160.
    const struct Case {
        const char* what;
        std::vector<int> positions;  // selected
        int length;                  // of the request
    } cases[] = {
        {"one card", {40}, 64 + 4},
        {"the longest reading of the hand",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
         64 + 4 * 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the throw, so that requests logged by the earlier case are not counted
        // again.
        const size_t logAt = frametest::ReadTestLog().size();
        app.channel.sent.clear();
        view->calls.clear();
        side.chat.clear();
        SetTrick(-1, {});
        std::vector<CCardSprite*> hand = Deal(ids);
        Select(hand, c.positions);
        view->throwButton->Show();
        view->UpdateThrowButton();
        ASSERT_TRUE(view->throwButton->IsEnabled());
        view->ThrowSelected();

        const std::vector<LoggedRequest> logged = ServerLogged(kReqThrowCards, logAt);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].length, c.length);
        for (int w = 0; w < 6; ++w)
            EXPECT_EQ(logged[0].words[w], head[w]) << w;
        const std::vector<handtest::SentRequest> sent = app.channel.Of(kReqThrowCards);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(static_cast<int>(sent[0].body.size()), c.length);
        // The count stands at +60 and the ids follow from +64.
        EXPECT_EQ(Word(sent[0].body, 60), static_cast<int32_t>(c.positions.size()));
        std::vector<int> thrown;
        for (size_t i = 0; i < c.positions.size(); ++i)
            thrown.push_back(Word(sent[0].body, 64 + 4 * i));
        std::vector<int> want;
        for (int p : c.positions)
            want.push_back(ids[static_cast<size_t>(p)]);
        // Both sides are sorted because the order of the ids within the request is not what is
        // being checked.
        std::sort(thrown.begin(), thrown.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(thrown, want);

        // Nobody is seated at the server: refused, and the own turn starts again.
        EXPECT_NE(sent[0].code, 10);
        // The turn starts again because the current seat is still the own chair; the last step of
        // this test shows the other outcome.
        EXPECT_EQ(view->calls, std::vector<std::string>{"OnTurnStarted"});
        ASSERT_EQ(side.chat.size(), 1u);
        EXPECT_NE(side.chat[0].find("系统通知"), std::string::npos) << side.chat[0];
    }

    // The pass: the chair at +8, the table at +12, the trick's seat at +16.
    const size_t logAt = frametest::ReadTestLog().size();
    view->calls.clear();
    side.chat.clear();
    SetTrick(3, {Card(9)});
    view->passButton->Show();
    view->passButton->Enable(1);
    view->Pass();
    const std::vector<LoggedRequest> passes = ServerLogged(kReqPass, logAt);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].length, 56);
    // Here the chair comes before the table, the reverse of the throw's head, so the two layouts
    // cannot share one expected array.
    const int32_t pass[] = {kOwnUser, kRoomId, kOwnChair, kTableNo, 3, 0};
    for (int w = 0; w < 6; ++w)
        EXPECT_EQ(passes[0].words[w], pass[w]) << w;
    EXPECT_EQ(view->calls, std::vector<std::string>{"OnTurnStarted"});
    EXPECT_EQ(side.chat.size(), 1u);

    // Refused after the turn moved on: nothing more.
    view->calls.clear();
    app.Store().SetCurrentSeat(seatBefore);
    view->passButton->Show();
    view->Pass();
    // Two, because logAt was taken before the first pass. The second request did reach the server,
    // so the empty call list below is the view's reaction to the refusal and not a pass that was
    // never sent.
    EXPECT_EQ(ServerLogged(kReqPass, logAt).size(), 2u);
    EXPECT_TRUE(view->calls.empty());
}

TEST_F(TableViewThrowTest, DoubleBombWithAnOpenSplitAsksAndSendsTheChosenValue)
{
    // For the last two rows the value is (cards - split) * 1000000 + split * 100 + 10001 * card
    // value. Eight 7s split at 4 give 4000400 + 70007 = 4070407; ten 8s split at 3 give 7000300 +
    // 80008 = 7080308. The split is the size of the smaller group. The joker rows do not follow
    // this sum and state their values outright.
    const struct Case {
        const char* what;
        std::vector<int> bomb;
        int split;
        uint32_t value;
    } cases[] = {
        {"six jokers, two and four", Jokers6(), 2, 6500452u},
        {"six jokers, three and three", Jokers6(), 3, 5520551u},
        {"eight 7s, four and four", SameValue(7, 8), 4, 8000000u - 3999600u + 10001u * 7u},
        {"ten 8s, three and seven", SameValue(8, 10), 3, 10000000u - 2999700u + 10001u * 8u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.channel.sent.clear();
        SetTrick(2, kPairRun);
        view->throwButton->Show();
        HoldSelected(c.bomb);
        ASSERT_TRUE(view->throwButton->IsEnabled());
        // More than one split is possible, so this call opens the panel and must leave the channel
        // empty.
        view->ThrowSelected();
        EXPECT_TRUE(app.channel.sent.empty());
        ASSERT_NE(view->choicePanel, nullptr);
        EXPECT_TRUE(view->choicePanel->IsShown());
        const std::vector<CLmButton*> offered = ShownSplitButtons();
        ASSERT_FALSE(offered.empty());
        bool found = false;
        // The split travels in p1 of the button's click record, which is how a click tells the
        // view which one was chosen.
        for (CLmButton* b : offered)
            found = found || b->GetClickRecord().p1 == c.split;
        EXPECT_TRUE(found);

        LmEvent chosen = offered[0]->GetClickRecord();
        EXPECT_EQ(chosen.eventId, CTableView::kEvChosenSplit);
        view->ThrowWithChosenSplit(c.split);
        EXPECT_FALSE(view->choicePanel->IsShown());
        EXPECT_TRUE(ShownSplitButtons().empty());
        const std::vector<handtest::SentRequest> sent = app.channel.Of(kReqThrowCards);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Word(sent[0].body, 48), static_cast<int32_t>(kGameDoubleBomb));
        EXPECT_EQ(static_cast<uint32_t>(Word(sent[0].body, 56)), c.value);
        EXPECT_EQ(Word(sent[0].body, 60), static_cast<int32_t>(c.bomb.size()));
    }

    // A split chosen after the trick was cleared, or one no button offers, sends nothing.
    app.channel.sent.clear();
    SetTrick(-1, {});
    // A double bomb never leads, so with the trick gone the split that was valid before has
    // nothing to beat.
    HoldSelected(Jokers6());
    view->ThrowWithChosenSplit(2);
    SetTrick(2, kPairRun);
    // The six jokers are still selected and the trick is back, so the split of 9 is the one thing
    // wrong here.
    view->ThrowWithChosenSplit(9);
    EXPECT_TRUE(app.channel.sent.empty());
}

TEST_F(TableViewThrowTest, SplitPanelOffersOneButtonPerSplitAboveTheThrowButton)
{
    // The digits of splits are the smaller groups on offer, and a button's name holds both groups:
    // 10 cards with 543 give 3 and 7, 4 and 6, 5 and 5, smallest first. The last three rows show
    // that no splits, or a count of 7 or 13, give no buttons at all.
    const struct Case {
        int count;
        int splits;
        std::vector<std::string> buttons;  // top to bottom
    } cases[] = {
        {6, 32, {"bt_24", "bt_33"}},
        {8, 43, {"bt_35", "bt_44"}},
        {9, 43, {"bt_36", "bt_45"}},
        {10, 543, {"bt_37", "bt_46", "bt_55"}},
        {11, 543, {"bt_38", "bt_47", "bt_56"}},
        {12, 6543, {"bt_39", "bt_48", "bt_57", "bt_66"}},
        {10, 0, {}},
        {7, 43, {}},
        {13, 543, {}},
    };
    view->throwButton->Show();
    // The panel is placed from the throw button's edges, so they are read once here and the
    // expected positions below follow from them.
    const double right = view->throwButton->GetRight(), buttonTop = view->throwButton->GetTop();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.splits));
        // Takes away the panel of the row before, whose buttons would otherwise be counted for a
        // row that should show none.
        view->HideChoicePanel();
        view->ShowCombinationChoice(c.count, c.splits);
        const std::vector<CLmButton*> shown = ShownSplitButtons();
        ASSERT_EQ(shown.size(), c.buttons.size());
        if (c.buttons.empty()) {
            EXPECT_TRUE(view->choicePanel == nullptr || !view->choicePanel->IsShown());
            continue;
        }
        auto* panel = dynamic_cast<CLmCanvas*>(view->choicePanel);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->IsShown());
        // 50 for each button and 66 for the rest: two buttons make 166, three make 216.
        const double height = 50.0 * double(c.buttons.size()) + 66;
        EXPECT_EQ(panel->GetWidth(), 200);
        EXPECT_EQ(panel->GetHeight(), height);
        EXPECT_EQ(panel->GetRight(), right);
        EXPECT_EQ(panel->GetBottom(), buttonTop - 8);
        for (size_t k = 0; k < shown.size(); ++k) {
            EXPECT_TRUE(Shows(shown[k], c.buttons[k])) << k;
            // Character 3 is the first digit after "bt_", so "bt_37" must carry split 3.
            EXPECT_EQ(shown[k]->GetClickRecord().p1, c.buttons[k][3] - '0');
            EXPECT_EQ(shown[k]->GetX(), panel->GetLeft() + 100);
            // The first button sits 71 below the panel's top and each further one 50 lower: 71,
            // 121, 171.
            EXPECT_EQ(shown[k]->GetY(), panel->GetTop() + 21 + 50.0 * double(k + 1));
        }
        ASSERT_NE(view->choiceCloseButton, nullptr);
        EXPECT_TRUE(view->choiceCloseButton->IsShown());
        EXPECT_EQ(view->choiceCloseButton->GetClickRecord().eventId, CTableView::kEvChoiceClose);
        EXPECT_EQ(view->choiceCloseButton->GetX(), right - 25);
    }

    // Judging the throw button again takes the panel away.
    view->ShowCombinationChoice(10, 543);
    view->UpdateThrowButton();
    EXPECT_FALSE(view->choicePanel->IsShown());
    EXPECT_TRUE(ShownSplitButtons().empty());
}

TEST_F(TableViewThrowTest, MouseOnTheOwnHand)
{
    // Seven different values in ascending order, so a position and its card are easy to match:
    // positions 3 to 6 hold values 5 to 8.
    std::vector<CCardSprite*> hand = Deal({Card(2), Card(3), Card(4), Card(5), Card(6), Card(7), Card(8)});
    const auto press = [&](int at) { Send(kCardEvLeftDown, reinterpret_cast<intptr_t>(hand[size_t(at)])); };
    const auto drag = [&](int at, int x) {
        // The record lives on the stack and is passed by address, so it is valid only until this
        // lambda returns.
        LmInputState pointer{};  // the engine's drag carries its input record
        pointer.x = x;
        Send(kCardEvDrag, reinterpret_cast<intptr_t>(hand[size_t(at)]), reinterpret_cast<intptr_t>(&pointer));
    };
    const auto release = [&](int at) { Send(kCardEvLeftUp, reinterpret_cast<intptr_t>(hand[size_t(at)])); };
    const std::vector<int> threeToLast = {Card(5), Card(6), Card(7), Card(8)};

    // From position 3 past the right end: 3 to the last go up.
    press(3);
    EXPECT_EQ(view->dragAnchor, 3);
    // An x far beyond the hand must stop at the last card and not run past it.
    drag(6, 100000);
    release(6);
    EXPECT_EQ(SelectedIds(hand), threeToLast);
    EXPECT_EQ(music->played.back(), "Snd_HitCard");
    // The same range again, all raised: it goes down.
    press(3);
    drag(6, 100000);
    release(6);
    EXPECT_TRUE(SelectedIds(hand).empty());
    // A range partly raised goes up whole.
    hand[4]->selected = 1;
    // The range is treated as a whole: it goes down only if every card in it is up. Flipping card
    // by card would have lowered position 4 here.
    press(3);
    drag(6, 100000);
    release(6);
    EXPECT_EQ(SelectedIds(hand), threeToLast);

    // No hover mark on a card raised less than 300 ms ago.
    Tick(200);
    Send(kCardEvEnter, reinterpret_cast<intptr_t>(hand[3]));
    EXPECT_EQ(hand[3]->hoverMark, 0);
    // Leaves first, so that the next enter is a new one. By then 200 + 150 = 350 ms have passed
    // since the cards went up, beyond the 300.
    Send(kCardEvLeave, reinterpret_cast<intptr_t>(hand[3]));
    Tick(150);
    Send(kCardEvEnter, reinterpret_cast<intptr_t>(hand[3]));
    EXPECT_EQ(hand[3]->hoverMark, 1);

    // "单张" twice: the singles, then nothing.
    Send(80000134);
    // No value occurs twice in this hand, so every card counts as a single, including the four
    // already raised.
    EXPECT_EQ(SelectedIds(hand).size(), hand.size());
    Send(80000134);
    EXPECT_TRUE(SelectedIds(hand).empty());
    EXPECT_EQ(view->lastPickButton, 0);

    // A press while automatic play is on switches it off, once.
    view->SetAutoPlay(1);
    // The first press finds automatic play on and switches it off; the second finds it off, so one
    // call is recorded and not two.
    press(1);
    press(2);
    EXPECT_EQ(view->calls, std::vector<std::string>{"ToggleAutoPlay"});
    EXPECT_EQ(view->GetAutoPlay(), 0);
}

}  // namespace
