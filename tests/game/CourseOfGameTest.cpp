// The course of a game on the real table view, headless, on the generated skin with the fake
// clock: the deal and its end, throws and passes with the points on the table, the chat lines
// of a game's start, of start presses and of a game's end, and the one exchange-ticket request.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmNumber.h"
#include "engine/objects/LmWidget.h"
#include "game/CardSprite.h"
#include "game/PlayerBoard.h"
#include "game/TableView.h"
#include "game/base/GameApp.h"
#include "game/base/GameRequestChannel.h"
#include "game/base/GameSettings.h"
#include "rules/Card.h"
#include "rules/GameTableRecords.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/game/base/CardTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"

namespace {

// With the own chair at 1, chair and view numbers differ: view 0 is chair 1, view 1 chair 2, view
// 2 chair 3 and view 3 chair 0. That is why the tests look for chair 2 in boards[1] and chair 3 in
// boards[2].
constexpr int kOwnChair = 1;

// Stands in for the connection: it notes the id of a request and reports success at once with an
// empty reply, so nothing is sent and a test can count requests by id.
class RecordingRequests : public CGameRequestChannel {
public:
    bool SendRequest(std::string&, int32_t requestId, int& length, const void*, int& resultCode,
                     uint8_t*& reply, int) override
    {
        sent.push_back(requestId);
        resultCode = 10;
        reply = nullptr;
        length = 0;
        return true;
    }
    int Count(int32_t id) const { return int(std::count(sent.begin(), sent.end(), id)); }
    std::vector<int32_t> sent;
};

// Hands the table the fixture's recording parts where the game asks its application for the side
// bar, scene, connection and main game. The pointers are borrowed; the fixture sets them in its
// constructor, and view only once the view exists. IsMatch reads match at each call, so a test can
// change the kind of room between two cases.
class CourseApp : public CGameApp {
public:
    CLmObject* GetSubSystem() override { return side; }
    CFrameSceneBase* GetFrameScene() override { return scene; }
    CGameConnection* GetConnection() override { return &requests; }
    CMainGameBase* GetMainGame() override { return view; }
    int IsMatch() override { return match; }

    CMainGameBase* view = nullptr;

    gametest::RecordingSideBar* side = nullptr;
    frametest::RecordingScene* scene = nullptr;
    RecordingRequests requests;
    int match = 0;
};

// A seat board with a fixed table area. The rectangle must stay equal to the one CourseView gives,
// or boards and cards would be laid out for different tables.
class TestBoard : public CPlayerBoard {
public:
    void GetTableRect(host::RECT* out) override { *out = host::RECT{10, 20, 1010, 720}; }
    int GetChairCount() override { return 4; }
    int IsReplaying() override { return 1; }
};

// The table view with the slots of the other parts of the table recorded.
class CourseView : public CTableView {
public:
    int GetCardSpriteCount() override { return kCardCount; }
    void GetTableArea(host::RECT* out) override { *out = host::RECT{10, 20, 1010, 720}; }
    // The table's own handler routes these two; the fixture stands in for it.
    int OnEvent(LmEvent* event) override
    {
        if (event->eventId == kEvDealStep) {
            DealWithTurnedCard();
            // Keeps the time of the first step that finds all 162 cards dealt. It is not set back
            // between deals, so it is valid for the first full deal of a test only.
            if (dealCounter == kCardCount && lastCardTime == 0)
                lastCardTime = GetTime();
            return 1;
        }
        if (event->eventId == kEvPlayStart) {
            // Recorded in place of the start of play, which forgets its handle as it runs.
            playStartTimes.push_back(GetTime());
            playStartAction = 0;
            return 1;
        }
        return CTableView::OnEvent(event);
    }
    void ResetRound() override
    {
        // Notes the call and stops a running deal, but does nothing else of a reset, so a test
        // that needs clean cards has to reset them itself.
        calls.push_back("ResetRound");
        StopDeal();
    }
    void OnTurnStarted() override { calls.push_back("OnTurnStarted"); }
    void HideActionButtons() override { calls.push_back("HideActionButtons"); }
    void ShowGameInfoBox() override { calls.push_back("ShowGameInfoBox"); }
    void ShowMatchInfoBox() override { calls.push_back("ShowMatchInfoBox"); }
    void SortOwnHand(int) override { ++sorts; }
    void PlayVoice(int chair, const char* name) override
    {
        calls.push_back("PlayVoice " + std::to_string(chair) + " " + name);
    }

    // Calls in the order they came; tests look at the front for what a start does first and at the
    // back for what it does last.
    std::vector<std::string> calls;
    std::vector<uint32_t> playStartTimes;
    uint32_t lastCardTime = 0;
    int sorts = 0;
};

class CourseOfGameTest : public cardtest::CardFixture {
public:
    CourseOfGameTest()
    {
        InstallCardFunctions(GameCardFunctions());
        // The settings are shared by the whole process, so they go back to their defaults here;
        // otherwise a test that switches the voice or the sound would change the tests after it.
        // The voice is then turned off, so that throws and passes play the effects the tests
        // count.
        GetGameSettings() = GameSettings{};
        GetGameSettings().dialectVoice = 0;
        app.side = &side;
        app.scene = &scene;
        app.StartFields().userId = 1001;
        app.StartFields().chair = kOwnChair;
        // Chair 2's name holds both characters that the chat markup has to escape, < and #, and
        // must appear in a line as a#<b##. User ids are 1000 + chair, so chair 1 gets 1001, the
        // own user id set above.
        const char* names[4] = {"东家", "me", "a<b#", "西家"};
        for (int c = 0; c < 4; ++c)
            *app.GetSeatRecord(c) = frametest::Player(1000 + c, c, names[c]);
        view = Add(new CourseView);
        app.view = view;
        // Sprite i starts at stack position i, and the deal goes through the sprites in this index
        // order. Reset is needed first, because a newly made card is cleared and not in the stack.
        for (int i = 0; i < CTableView::kCardCount; ++i) {
            CCardSprite* card = MakeCard<CCardSprite>();
            card->Reset();
            card->position = i;
            view->cardSprites[i] = card;
        }
        view->turnedCard = MakeCard<CCardSprite>();
        view->turnedCard->Reset();
        for (int v = 0; v < 4; ++v) {
            boards[v] = Add(new TestBoard);
            boards[v]->Create(v);
            // Seats follow the views upwards from the own chair and wrap at 4: view 3 gets (1 + 3)
            // % 4 = chair 0.
            boards[v]->SetSeat((kOwnChair + v) % 4);
            view->boards[v] = boards[v];
        }
        view->CreateClock();
        view->tablePoints = Add(new CLmNumber);
        view->tablePoints->LoadDigits("分数", 2);
        view->tablePoints->Hide();
        // The seconds the clock shows when play starts; the play start test expects this 15.
        Store().GetSnapshot()->head.throwSeconds = 15;
    }

    CTableStateStore& Store() { return app.Store(); }
    TableSnapshot& Snap() { return *Store().GetSnapshot(); }
    CCardGroupView* Card(int k) { return view->cardSprites[k]; }
    int Played(const std::string& name)
    {
        return int(std::count(music->played.begin(), music->played.end(), name));
    }
    const std::string& LastChat() { return side.chat.back(); }

    // Gives chair n cards in hand: the given ids, face up, or face down when ids is empty.
    std::vector<CCardGroupView*> Hand(int chair, int n, const std::vector<int>& ids = {})
    {
        // Takes the first sprites without an owner, so repeated calls for several chairs never
        // share a card. The number of cards found so far serves as the position and as the index
        // into ids, so ids, when given, needs at least n entries. With fewer free sprites than n
        // the result is shorter.
        std::vector<CCardGroupView*> out;
        for (int k = 0; k < CTableView::kCardCount && int(out.size()) < n; ++k) {
            CCardGroupView* c = Card(k);
            if (c->ownerChair >= 0)
                continue;
            c->ownerChair = chair;
            c->viewPosition = view->GetViewIndex(chair);
            c->state = kCardInHand;
            c->position = int(out.size());
            c->cardId = ids.empty() ? -1 : ids[out.size()];
            c->revealed = ids.empty() ? 0 : 1;
            out.push_back(c);
        }
        return out;
    }
    // The 320-byte throw record as the handler hands it on.
    static std::vector<uint8_t> Throw(int seat, int next, const std::vector<int>& ids, uint32_t type = 1,
                                      uint32_t value = 1, int place = 0, int takes = 0)
    {
        // The card ids start at byte 64 and fill the record to its end: 64 + 64 * 4 = 320. Slots
        // past the count hold -1. The count word is taken from ids as it is, so a caller must not
        // give more than 64.
        std::vector<uint8_t> r(320, 0);
        gametest::PutWord(r, 12, seat);
        gametest::PutWord(r, 20, next);
        gametest::PutWord(r, 24, place);
        gametest::PutWord(r, 28, 15);
        gametest::PutWord(r, 32, takes);
        gametest::PutWord(r, 48, int32_t(type));
        gametest::PutWord(r, 56, int32_t(value));
        gametest::PutWord(r, 60, int(ids.size()));
        for (int i = 0; i < 64; ++i)
            gametest::PutWord(r, 64 + 4 * size_t(i), i < int(ids.size()) ? ids[size_t(i)] : -1);
        return r;
    }
    static std::vector<uint8_t> PassRecord(int seat, int next, int trickOver, int taker)
    {
        // Seat, next seat, trick end and taker sit at other offsets than in a throw record. The 12
        // in the last word is the next seat's time, which the pass test reads back from the clock.
        std::vector<uint8_t> r(36, 0);
        gametest::PutWord(r, 8, seat);
        gametest::PutWord(r, 16, next);
        gametest::PutWord(r, 20, trickOver);
        gametest::PutWord(r, 24, taker);
        gametest::PutWord(r, 32, 12);
        return r;
    }
    // A deal of this round: the own 41 ids, a turned card for chair 3.
    void PrepareDeal(int firstSeat, int newRound)
    {
        // The turned card is filled in even when newRound is 0, so a test without one shows that
        // newRound decides and not the id.
        Snap().head.dealFirstSeat = firstSeat;
        Snap().head.newRound = newRound;
        Snap().head.turnedCard = 100;
        Snap().head.turnedCardSeat = 3;
        // Gives the ids 1, 3, 5 and so on up to 81, so that a card's id tells its place in the
        // hand: place 5 must hold id 11.
        for (int i = 0; i < kRecordHandCards; ++i)
            Snap().head.handIds[i] = 2 * i + 1;
    }

    CourseApp app;
    gametest::RecordingSideBar side;
    frametest::RecordingScene scene;
    CourseView* view = nullptr;
    TestBoard* boards[4] = {};
};

// ---- the deal -------------------------------------------------------------------------------------

TEST_F(CourseOfGameTest, DealGivesEachCardToTheNextSeatAndStartsPlayASecondAfterTheLast)
{
    PrepareDeal(2, 1);
    view->OnDealStart();
    EXPECT_EQ(view->turnedCard->state, kCardInStack);
    EXPECT_EQ(view->turnedCard->position, 81);
    EXPECT_EQ(view->turnedCard->cardId, 100);

    // One card is dealt about every 20 ms, so 800 ms bring about 40. The bounds leave room for the
    // steps of the fake clock.
    RunFor(20 * 40);
    ASSERT_TRUE(view->dealing);
    const int midway = view->dealCounter;
    EXPECT_GT(midway, 30);
    EXPECT_LT(midway, 45);
    EXPECT_EQ(Card(midway)->ownerChair, -1) << "cards beyond the counter are not dealt yet";

    RunFor(20 * 162 + 200);
    ASSERT_EQ(view->dealCounter, 162);
    EXPECT_FALSE(view->dealing);
    int turnedShownAt = -1;
    for (int k = 0; k < 162; ++k) {
        SCOPED_TRACE(k);
        const CCardGroupView* c = Card(k);
        // From seat 2 the deal goes 2, 1, 0, 3 and round again. As 162 = 4 * 40 + 2, seats 2 and 1
        // end with 41 cards and seats 0 and 3 with 40.
        EXPECT_EQ(c->ownerChair, k == 0 ? 2 : view->SeatBefore(Card(k - 1)->ownerChair));
        EXPECT_EQ(c->state, kCardInHand);
        EXPECT_EQ(c->position, k / 4);
        EXPECT_EQ(c->viewPosition, view->GetViewIndex(c->ownerChair));
        if (c->ownerChair == kOwnChair) {
            // Own cards get their ids in dealing order. The own chair receives k = 1, 5, 9 and so
            // on: k = 5 is place 1 with id 3, and k = 161 is place 40 with id 81.
            EXPECT_EQ(c->cardId, 2 * (k / 4) + 1);
            EXPECT_EQ(c->revealed, 1);
        } else {
            EXPECT_EQ(c->cardId, -1);
        }
        // Chair 3 receives k = 3, 7, 11 and so on, so its card at place 21 is k = 87.
        if (c->ownerChair == 3 && k / 4 == 21)
            turnedShownAt = k;
    }
    ASSERT_GE(turnedShownAt, 0);
    EXPECT_EQ(Played("Snd_DealCard"), 41) << "once every fourth card";
    EXPECT_EQ(view->turnedCard->state, kCardOnTable);
    EXPECT_EQ(view->turnedCard->ownerChair, 3);
    EXPECT_EQ(view->turnedCard->rowSize, 1);
    // The corner picture 46 is the turned card's 100 % 54. The line must come exactly once,
    // although many deal steps follow the one that shows the card.
    EXPECT_EQ(std::count(side.chat.begin(), side.chat.end(), " <c=16711680>西家<>摸到翻牌<z=牌角,46>\r\n"),
              1);

    RunFor(1200);
    ASSERT_EQ(view->playStartTimes.size(), 1u);
    // Measured from the last card and not from the start of the deal, so the length of the deal
    // does not matter. Up to 40 ms of delay are allowed for clock steps.
    const uint32_t after = view->playStartTimes[0] - view->lastCardTime;
    EXPECT_GE(after, 1000u);
    EXPECT_LT(after, 1040u);
}

TEST_F(CourseOfGameTest, DealWithoutTurnedCardLeavesItAlone)
{
    // The only differences from a deal with a turned card are newRound at 0 and the first seat.
    // The card must then stay in the stack without an id, and no chat line may name a finder.
    PrepareDeal(0, 0);
    view->OnDealStart();
    RunFor(20 * 162 + 200);
    EXPECT_EQ(view->dealCounter, 162);
    EXPECT_EQ(view->turnedCard->state, kCardInStack);
    EXPECT_EQ(view->turnedCard->cardId, -1);
    EXPECT_EQ(Card(0)->ownerChair, 0);
    for (const std::string& line : side.chat)
        EXPECT_EQ(line.find("摸到翻牌"), std::string::npos);
}

TEST_F(CourseOfGameTest, StoppedDealNeitherDealsOnNorStartsPlay)
{
    // A snapshot (or a reset) during the deal, and one in the second before play starts.
    for (uint32_t stopAt : {500u, 20u * 162u + 400u}) {
        SCOPED_TRACE(stopAt);
        view->playStartTimes.clear();
        PrepareDeal(1, 1);
        view->OnDealStart();
        RunFor(stopAt);
        // After the stop the owners are wiped and the clock runs on for 3 seconds. A deal step
        // still waiting would give a card an owner again, and a start still waiting would be noted
        // in playStartTimes.
        view->StopDeal();
        for (int k = 0; k < 162; ++k)
            Card(k)->ownerChair = -1;
        RunFor(3000);
        EXPECT_FALSE(view->dealing);
        EXPECT_EQ(view->dealCounter, 0);
        for (int k = 0; k < 162; ++k)
            ASSERT_EQ(Card(k)->ownerChair, -1) << k;
        EXPECT_TRUE(view->playStartTimes.empty());
    }
}

// The first seat may play before the deal has ended here: its throw or pass finds every card
// dealt and play started, and the turn goes on from it.
TEST_F(CourseOfGameTest, PlayArrivingBeforeTheDealEndsFinishesItAndStartsPlay)
{
    struct Case {
        const char* name;
        uint32_t arrivesAt;  // ms after the deal's start
        bool pass;
    };
    for (const Case& c :
         {Case{"throw mid-deal", 200, false}, Case{"throw in the second after it", 20 * 162 + 300, false},
          Case{"pass mid-deal", 200, true}}) {
        SCOPED_TRACE(c.name);
        // Each case runs on the same view, so cards, state word, current seat and turn clock are
        // set back by hand. A state word left at 0x101 would hide a play start that never
        // happened.
        for (int k = 0; k < 162; ++k)
            Card(k)->Reset();
        view->playStartTimes.clear();
        Store().SetStateWord(0);
        Store().SetCurrentSeat(-1);
        view->StopTurnTimer();
        PrepareDeal(2, 1);
        Snap().head.firstSeat = 2;
        view->OnDealStart();
        RunFor(c.arrivesAt);
        // Seat 2 is first to be dealt to and first to play, so it ends with 41 cards. Its hand is
        // face down, which means the thrown card gets id 57 only from the record. After the throw
        // 40 are left, after a pass still 41.
        const std::vector<uint8_t> r = c.pass ? PassRecord(2, 1, 0, -1) : Throw(2, 1, {57});
        if (c.pass)
            view->OnPlayerPassed(r.data());
        else
            view->ShowThrownCombination(r.data());

        EXPECT_FALSE(view->dealing);
        EXPECT_EQ(view->dealCounter, 162);
        EXPECT_EQ(Store().GetStateWord(), 0x101) << "play started";
        EXPECT_NE(view->GetClockRepeat(), 0u);
        EXPECT_EQ(Store().GetCurrentSeat(), 1) << "the turn moved on from the first seat";
        int onTable = 0, inHand = 0;
        for (int k = 0; k < 162; ++k) {
            const CCardGroupView* card = Card(k);
            if (card->ownerChair == 2 && card->state == kCardOnTable && card->cardId == 57)
                ++onTable;
            if (card->ownerChair == 2 && card->state == kCardInHand)
                ++inHand;
        }
        EXPECT_EQ(onTable, c.pass ? 0 : 1);
        EXPECT_EQ(inHand, c.pass ? 41 : 40);

        // Long enough for the waiting start of play to come due. It must have been cancelled when
        // play was started early, or it would run a second time and give the turn back to the
        // first seat.
        RunFor(3000);
        EXPECT_TRUE(view->playStartTimes.empty()) << "no second start of play";
        EXPECT_EQ(Store().GetCurrentSeat(), 1);
        EXPECT_EQ(view->dealCounter, 162);
    }
}

TEST_F(CourseOfGameTest, CardCountsWaitForTheEndOfTheDeal)
{
    Hand(2, 2);
    // The deal flag is set directly, without a running deal, so the two calls differ in nothing
    // but this flag. boards[1] belongs to chair 2.
    view->dealing = 1;
    view->UpdateSeatCardCount(2, 2);
    EXPECT_FALSE(boards[1]->GetRestCount()->IsShown());
    view->dealing = 0;
    view->UpdateSeatCardCount(2, 2);
    EXPECT_TRUE(boards[1]->GetRestCount()->IsShown());
}

// ---- play start and the seat clock ----------------------------------------------------------------

TEST_F(CourseOfGameTest, PlayStartTurnsTheTableOverToPlay)
{
    std::vector<CCardGroupView*> own = Hand(kOwnChair, 3, {1, 2, 3});
    own[0]->selected = 1;
    // The turn goes to the seat named in the snapshot, not to the own chair. Only that seat's
    // board may be highlighted afterwards.
    Snap().head.firstSeat = 3;
    view->turnedCard->state = kCardOnTable;
    view->OnPlayStart();
    EXPECT_EQ(Store().GetStateWord(), 0x101);
    EXPECT_EQ(view->turnedCard->state, kCardCleared);
    EXPECT_EQ(own[0]->selected, 0);
    EXPECT_EQ(Played("Snd_Start"), 1);
    EXPECT_NE(view->GetClockRepeat(), 0u);
    EXPECT_EQ(Store().GetCurrentSeat(), 3);
    EXPECT_EQ(view->clock->GetValue(), 15);
    for (int v = 0; v < 4; ++v) {
        // Seats opposite each other form a team: chairs 0 and 2 are team 0, chairs 1 and 3 team 1.
        EXPECT_EQ(boards[v]->GetTeam(), boards[v]->GetChair() % 2);
        EXPECT_EQ(boards[v]->GetTurnHighlight(), boards[v]->GetChair() == 3 ? 1 : 0);
    }
    EXPECT_EQ(view->calls.back(), "OnTurnStarted");
}

TEST_F(CourseOfGameTest, SeatClockClearsTheThrowsOfTheSeatsTheTurnReaches)
{
    Store().SetStateWord(0x101);
    Snap().tableSeat = 0;
    // Every seat has a card on the table; the turn goes from chair 0 over 3 to 2.
    for (int chair = 0; chair < 4; ++chair) {
        CCardGroupView* c = Hand(chair, 1)[0];
        c->state = kCardOnTable;
    }
    Store().SetCurrentSeat(0);
    view->StartSeatClock(2, 9);
    for (int chair = 0; chair < 4; ++chair) {
        SCOPED_TRACE(chair);
        // Seats 3 and 2, which the turn reaches, lose their thrown cards. Seat 0 it leaves and
        // seat 1 it does not get to, so both keep theirs.
        EXPECT_EQ(view->CountSprites(chair, kCardOnTable), chair == 0 || chair == 1 ? 1 : 0);
    }
    EXPECT_EQ(Store().GetCurrentSeat(), 2);
    EXPECT_EQ(view->GetSeatPlayRecord(2)->turnSeconds, 9);
    EXPECT_EQ(view->clock->GetValue(), 9);
    // Chairs run from 0 to 3; a number past them yields null instead of a record.
    EXPECT_EQ(view->GetSeatPlayRecord(4), nullptr);

    // Before play the table keeps what lies on it.
    Store().SetStateWord(0x1);
    // From seat 2 to seat 0 the turn passes seat 1 as well, so during play both remaining cards
    // would go. The two that stay show that the state word decides.
    view->StartSeatClock(0, 9);
    EXPECT_EQ(view->CountSprites(-1, kCardOnTable), 2);
}

// ---- throws ---------------------------------------------------------------------------------------

TEST_F(CourseOfGameTest, ThrowLaysTheCardsOutAndCountsTheirPoints)
{
    struct Case {
        const char* name;
        int seat;
        std::vector<int> held;  // empty: face down
        std::vector<int> thrown;
        uint32_t type, value;
        std::vector<int> positions;  // of the thrown cards that lie on the table
        int points;
    };
    // Ids: value = id % 54 % 13 + 1, 1 the 2: a 5 is id 3, a 10 id 8, a K id 11.
    const Case cases[] = {
        {"face-down seat, 5 10 K", 3, {}, {3, 8, 11}, 0x80, 430, {0, 1, 2}, 25},
        {"own seat, an id not held is skipped", kOwnChair, {0, 13, 26}, {13, 40}, 2, 1, {0}, 0},
        {"double bomb of 10: the first 3 one lower",
         2,
         {},
         {0, 13, 26, 39, 54, 67, 80, 93, 108, 121},
         16,
         10000 * 705 + 305,
         {-1, 0, 1, 3, 4, 5, 6, 7, 8, 9},
         0},
        {"double bomb group never beyond the count",
         2,
         {},
         {0, 13, 26},
         16,
         10000 * 705 + 905,
         {-1, 0, 1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 162; ++k)
            Card(k)->Reset();
        // The points are kept twice, in the snapshot and in the number on the table. Both must
        // start at zero, or one case's points would add to the next one's.
        Snap().tablePoints = 0;
        view->tablePoints->SetValue(0);
        view->tablePoints->Hide();
        // A face-down hand gets 12 cards, more than the ten of the largest throw, so a missing
        // card can only come from the throw itself.
        Hand(c.seat, c.held.empty() ? 12 : int(c.held.size()), c.held);
        const std::vector<uint8_t> r = Throw(c.seat, 0, c.thrown, c.type, c.value);
        view->OnCardsThrown(r.data());

        std::vector<int> positions;
        for (int k = 0; k < 162; ++k) {
            const CCardGroupView* s = Card(k);
            if (s->state != kCardOnTable)
                continue;
            EXPECT_EQ(s->ownerChair, c.seat);
            // The row keeps the thrown count even when a card is skipped: the own throw of 13 and
            // 40 lays out one card in a row of two.
            EXPECT_EQ(s->rowSize, int(c.thrown.size()));
            positions.push_back(s->position);
        }
        // The loop finds the cards in sprite order, which need not be the order of their positions
        // in the row.
        std::sort(positions.begin(), positions.end());
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(Snap().tablePoints, c.points);
        EXPECT_EQ(view->tablePoints->IsShown(), c.points > 0);
        EXPECT_EQ(Snap().tableSeat, c.seat);
        EXPECT_EQ(Snap().tableCombination.type, c.type);
        EXPECT_EQ(Store().GetCurrentSeat(), 0);
    }
}

TEST_F(CourseOfGameTest, ThrowThatTakesAwardsThePointsAndShowsThePlace)
{
    Hand(2, 5);
    Snap().tablePoints = 15;
    // Id 8 is a 10, so its 10 points join the 15 on the table before the seat takes them: 25
    // captured, and the table is back at 0.
    const std::vector<uint8_t> r = Throw(2, 3, {8}, 1, 9, 2, 1);
    view->OnCardsThrown(r.data());
    EXPECT_EQ(view->GetSeatPlayRecord(2)->captured, 25);
    EXPECT_EQ(Snap().tablePoints, 0);
    EXPECT_FALSE(view->tablePoints->IsShown());
    EXPECT_EQ(boards[1]->GetPoints()->GetValue(), 25);
    ASSERT_NE(boards[1]->GetPlacePicture(), nullptr);
    EXPECT_TRUE(boards[1]->GetPlacePicture()->IsShown());
    EXPECT_EQ(Played("Snd_Throw"), 1);

    // A place outside 1..4 shows nothing.
    Hand(3, 5);
    // The place here is 7 and the throw does not take. The picture is made only when there is
    // something to show, so it is still null, and the 5 points of id 3 stay on the table.
    const std::vector<uint8_t> bad = Throw(3, 0, {3}, 1, 4, 7, 0);
    view->OnCardsThrown(bad.data());
    EXPECT_EQ(boards[2]->GetPlacePicture(), nullptr);
    EXPECT_EQ(Snap().tablePoints, 5);
}

// ---- passes ---------------------------------------------------------------------------------------

TEST_F(CourseOfGameTest, PassShowsTheMarkAndATrickEndingPassClearsEverySeat)
{
    Store().SetStateWord(0x101);
    // Three seats throw a 5 each, which puts 15 points on the table. Chair 1 holds no cards, as a
    // pass needs none.
    for (int chair : {0, 2, 3}) {
        Hand(chair, 3);
        const std::vector<uint8_t> r = Throw(chair, view->SeatBefore(chair), {3}, 1, 4);
        view->OnCardsThrown(r.data());
    }
    ASSERT_EQ(Snap().tablePoints, 15);

    const std::vector<uint8_t> pass = PassRecord(2, 1, 0, -1);
    view->OnPlayerPassed(pass.data());
    ASSERT_NE(boards[1]->GetStatusPicture(), nullptr);
    EXPECT_TRUE(boards[1]->GetStatusPicture()->IsShown());
    EXPECT_TRUE(Shows(boards[1]->GetStatusPicture(), "不出"));
    EXPECT_EQ(Snap().tablePoints, 15) << "a pass inside the trick leaves the points";
    EXPECT_EQ(Played("Snd_Pass"), 1);
    EXPECT_EQ(Store().GetCurrentSeat(), 1);
    EXPECT_EQ(view->clock->GetValue(), 12);

    // The trick ends with this pass and chair 3 takes it. The 15 points go to the taker and not to
    // the seat that passed, and pass marks of all seats go away with their cards.
    const std::vector<uint8_t> last = PassRecord(1, 3, 1, 3);
    view->OnPlayerPassed(last.data());
    EXPECT_EQ(view->CountSprites(-1, kCardOnTable), 0);
    EXPECT_EQ(Snap().tableSeat, -1);
    EXPECT_FALSE(boards[1]->GetStatusPicture()->IsShown());
    EXPECT_EQ(view->GetSeatPlayRecord(3)->captured, 15);
    EXPECT_EQ(boards[2]->GetPoints()->GetValue(), 15);
    EXPECT_EQ(Snap().tablePoints, 0);
    EXPECT_FALSE(view->tablePoints->IsShown());
}

TEST_F(CourseOfGameTest, PassWithTheVoiceOnSpeaksInsteadOfTheSound)
{
    GetGameSettings().dialectVoice = 1;
    const std::vector<uint8_t> pass = PassRecord(0, 3, 0, -1);
    view->OnPlayerPassed(pass.data());
    EXPECT_EQ(Played("Snd_Pass"), 0);
    // Looked up by its start, because other calls, such as the start of the next turn, go into the
    // same list.
    const auto spoken = std::find_if(view->calls.begin(), view->calls.end(),
                                     [](const std::string& call) { return call.rfind("PlayVoice", 0) == 0; });
    ASSERT_NE(spoken, view->calls.end());
    const std::string& voice = *spoken;
    // The voice name ends in a digit that may be 0, 1 or 2, so the test checks the beginning and
    // the range of the last character instead of one fixed name.
    EXPECT_EQ(voice.rfind("PlayVoice 0 过", 0), 0u) << voice;
    EXPECT_NE(std::string("012").find(voice.back()), std::string::npos) << voice;
}

// ---- chat lines -----------------------------------------------------------------------------------

TEST_F(CourseOfGameTest, GameStartLineTakesTheRoomsForm)
{
    struct Case {
        int match, single, silver, round;
        const char* line;
    };
    // Silver rooms print stake, here 500, and the others print baseSilver, here 20, as points. A
    // match takes the short line only for a round it can name: with round 0 it falls back to the
    // ordinary form, though the match info box still appears.
    const Case cases[] = {
        {1, 0, 0, 3, " <c=255><size=16>淘汰赛第三轮\r\n"},
        {0, 1, 1, 3, "\r\n<size=12>【第3局】基础银：<c=255>500<>两\r\n"},
        {0, 1, 0, 3, "\r\n<size=12>【第3局】基础分：<c=255>20<>分\r\n"},
        {0, 0, 1, 3, "\r\n<size=12>【第3轮】【第2局】基础银：<c=255>500<>两\r\n"},
        {0, 0, 0, 3, "\r\n<size=12>【第3轮】【第2局】基础分：<c=255>20<>分\r\n"},
        {1, 0, 0, 0, "\r\n<size=12>【第0轮】【第2局】基础分：<c=255>20<>分\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        side.chat.clear();
        app.match = c.match;
        app.RoomRecord().roomFlags = (c.single ? 0x8u : 0u) | (c.silver ? uint32_t(kRoomFlagSilver) : 0u);
        Snap().head.roundNumber = c.round;
        Snap().head.gamesPlayed = 2;
        Snap().head.stake = 500;
        Snap().head.baseSilver = 20;
        // The record passed in is the snapshot's own head, so the values just set there are the
        // ones the line is built from.
        view->OnRoundStart(reinterpret_cast<const uint8_t*>(&Snap().head));
        ASSERT_FALSE(side.chat.empty());
        EXPECT_EQ(side.chat.front(), c.line);
        EXPECT_EQ(view->calls.back(), c.match ? "ShowMatchInfoBox" : "ShowGameInfoBox");
        // A round start also begins a deal; it is stopped here so that the next case does not
        // start with one running.
        view->StopDeal();
    }
}

TEST_F(CourseOfGameTest, GameStartResetsTheTableAndRequestsTicketsOnce)
{
    Snap().head.carried[0] = 120;
    Snap().head.carried[3] = 40;
    view->OnRoundStart(reinterpret_cast<const uint8_t*>(&Snap().head));
    EXPECT_EQ(view->gameUnderWay, 1);
    EXPECT_TRUE(view->dealing);
    EXPECT_EQ(view->GetSeatPlayRecord(0)->carried, 120);
    EXPECT_EQ(view->GetSeatPlayRecord(3)->carried, 40);
    EXPECT_EQ(view->calls.front(), "ResetRound");
    // The same start a second time: the table may be reset again, but the request must not be
    // repeated.
    view->OnRoundStart(reinterpret_cast<const uint8_t*>(&Snap().head));
    EXPECT_EQ(app.requests.Count(400003), 1);
    view->StopDeal();
}

TEST_F(CourseOfGameTest, OnlookerSeesEveryCardDealtFaceDownAndRequestsNoTickets)
{
    // The flag has to be set before the round starts. The hand ids are filled in by PrepareDeal
    // all the same, so the face-down check below also covers the own chair, whose ids are known.
    app.StartFields().lookOn = 1;
    view->settlementBox = Add(new CLmWidget);
    view->settlementBox->Show();
    PrepareDeal(0, 0);
    view->OnRoundStart(reinterpret_cast<const uint8_t*>(&Snap().head));
    EXPECT_FALSE(view->settlementBox->IsShown());
    RunFor(20 * 162 + 100);
    ASSERT_EQ(view->dealCounter, 162);
    for (int k = 0; k < 162; ++k) {
        EXPECT_EQ(Card(k)->cardId, -1) << k;
        EXPECT_EQ(Card(k)->revealed, 0) << k;
    }
    EXPECT_EQ(app.requests.Count(400003), 0);
}

TEST_F(CourseOfGameTest, StartPressBeforeTheFirstGameNamesOtherSeatsOnly)
{
    struct Case {
        int chair, match, gamesPlayed;
        bool line, ready;
    };
    const Case cases[] = {
        {2, 0, 0, true, true},
        {kOwnChair, 0, 0, false, true},
        {2, 0, 1, false, true},
        {2, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chair * 100 + c.match * 10 + c.gamesPlayed);
        side.chat.clear();
        // Without this the ready mark of one case would still be shown in the next, and the match
        // case, which expects none, would fail.
        for (TestBoard* b : boards)
            b->ClearStatus();
        app.match = c.match;
        Snap().head.gamesPlayed = c.gamesPlayed;
        view->OnPlayerStarted(c.chair);
        EXPECT_EQ(side.chat, c.line ? std::vector<std::string>{"<c=8421504> a#<b## 已经开始\r\n"}
                                    : std::vector<std::string>{});
        CLmAnimation* status = boards[view->GetViewIndex(c.chair)]->GetStatusPicture();
        // A board may have no status picture yet, so null counts as not shown.
        EXPECT_EQ(status != nullptr && status->IsShown(), c.ready);
    }
}

TEST_F(CourseOfGameTest, OwnStartAfterARoundClearsTheShownScores)
{
    for (int chair = 0; chair < 4; ++chair)
        Snap().seats[chair].carried = 300 + chair;
    // Three presses test the two conditions one by one: own chair with the round still open,
    // another chair with the round over, and at last both together. Only the last clears the
    // carried scores, and it does so for all four seats.
    view->OnPlayerStarted(kOwnChair);
    EXPECT_EQ(Snap().seats[2].carried, 302) << "the round goes on";
    Store().GetGameResult()->roundOver = 1;
    view->OnPlayerStarted(2);
    EXPECT_EQ(Snap().seats[2].carried, 302) << "another seat's start";
    view->OnPlayerStarted(kOwnChair);
    for (int chair = 0; chair < 4; ++chair)
        EXPECT_EQ(Snap().seats[chair].carried, 0);
}

TEST_F(CourseOfGameTest, SummaryLinePadsTheBracketedNameTo21Bytes)
{
    struct Case {
        const char* nickname;
        int chair;
        const char* line;
    };
    const Case cases[] = {
        // Four characters: 10 bytes with the brackets, 11 spaces.
        {"一二三四", 0, " <c=2302755>[一二三四]           <c=2302755>35分\r\n"},
        {"abcdefghijklmnopqrs", 0, " <c=2302755>[abcdefghijklmnopqrs]<c=2302755>35分\r\n"},
        // 20 bytes: the tenth character does not fit, one space for the byte it leaves.
        {"一二三四五六七八九十", 0, " <c=2302755>[一二三四五六七八九] <c=2302755>35分\r\n"},
        // Escaping adds bytes that are not shown: the padding counts "[a<b]".
        {"a<b", kOwnChair, " <c=255>[a#<b]                <c=255>35分\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        *app.GetSeatRecord(c.chair) = frametest::Player(1000 + c.chair, c.chair, c.nickname);
        EXPECT_EQ(view->FormatSummaryLine(c.chair, 35), c.line);
    }
}

TEST_F(CourseOfGameTest, SummaryGivesCapturedPointsOrTheSingleGamesScoreChange)
{
    GameResult result{};
    for (int chair = 0; chair < 4; ++chair) {
        result.captured[chair] = 10 * (chair + 1);
        // Negative and different for each chair, so a line shows at once which of the two values
        // it was made from.
        result.base.scoreChange[chair] = -(chair + 1);
    }
    view->AddResultSummary(result);
    // A blank line, the title, one line for each of chairs 0 to 3 and a closing blank line. Chair
    // 3 is therefore entry 5, which the single-game check below reads.
    ASSERT_EQ(side.chat.size(), 7u);
    EXPECT_EQ(side.chat[0], "\r\n");
    EXPECT_EQ(side.chat[1], " <c=0><size=14>===玩家抓分===\r\n");
    EXPECT_EQ(side.chat[2], " <c=2302755>[东家]" + std::string(15, ' ') + "<c=2302755>10分\r\n");
    EXPECT_EQ(side.chat[3], " <c=255>[me]" + std::string(17, ' ') + "<c=255>20分\r\n");
    EXPECT_EQ(side.chat[6], "\r\n");

    side.chat.clear();
    app.RoomRecord().roomFlags = 0x8;
    view->AddResultSummary(result);
    EXPECT_NE(side.chat[5].find(">-4分\r\n"), std::string::npos);

    side.chat.clear();
    result.word1124 = 1;
    view->AddResultSummary(result);
    EXPECT_TRUE(side.chat.empty());
}

TEST_F(CourseOfGameTest, RoundEndLineOnlyForTwoWinnersAndNoneOffline)
{
    struct Case {
        std::vector<int> change, offline;
        uint32_t roomFlags;
        bool line;
    };
    // The line needs exactly two seats with a positive change; one winner or none gives no line.
    // In the third case the seat marked offline is a loser, so any seat counts, not just the
    // winners. A room with flag 0x8 never gets the line.
    const Case cases[] = {
        {{-5, 5, -5, 5}, {0, 0, 0, 0}, 0, true},  {{-5, 5, -5, 0}, {0, 0, 0, 0}, 0, false},
        {{-5, 5, -5, 5}, {0, 0, 1, 0}, 0, false}, {{-5, 5, -5, 5}, {0, 0, 0, 0}, 0x8, false},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        side.chat.clear();
        app.RoomRecord().roomFlags = c.roomFlags;
        GameResult result{};
        for (int chair = 0; chair < 4; ++chair) {
            result.base.scoreChange[chair] = c.change[size_t(chair)];
            result.timedOut[chair] = c.offline[size_t(chair)];
        }
        view->AddRoundWinnerLine(result);
        EXPECT_EQ(side.chat,
                  c.line ? std::vector<std::string>{" <z=qz系统通知> 玩家<c=255>me<>和玩家<c=255>西家<>"
                                                    "抓分超过750分获胜，本轮结束！\r\n"}
                         : std::vector<std::string>{});
    }
    // Both names are escaped and end on a whole character.
    side.chat.clear();
    app.RoomRecord().roomFlags = 0;
    *app.GetSeatRecord(0) = frametest::Player(1000, 0, "东家\xB0");
    // Chairs 0 and 2 win now. The lone byte at the end of the first name is half a character and
    // must be dropped, since it would otherwise swallow the markup that follows.
    GameResult result{};
    result.base.scoreChange[0] = result.base.scoreChange[2] = 5;
    view->AddRoundWinnerLine(result);
    ASSERT_EQ(side.chat.size(), 1u);
    EXPECT_NE(side.chat[0].find("玩家<c=255>东家<>和玩家<c=255>a#<b##<>"), std::string::npos);
}

// ---- through the notification handler ----------------------------------------------------------

TEST_F(CourseOfGameTest, NotificationsOfAGameReachTheCourse)
{
    Snap().head.roundNumber = 2;
    Snap().head.gamesPlayed = 1;
    Snap().head.baseSilver = 30;
    Snap().head.dealFirstSeat = 3;
    std::vector<uint8_t> start(sizeof(StartInfo));
    // The notification body is the beginning of the snapshot's head, copied out to a buffer of its
    // own, as a body from the connection would be.
    std::memcpy(start.data(), &Snap().head, start.size());
    app.Handler().DispatchNotification(211040, start.data(), int(start.size()));
    EXPECT_EQ(side.chat.at(0), "\r\n<size=12>【第2轮】【第1局】基础分：<c=255>30<>分\r\n");
    // The deal and the second after it, so that play is under way.
    RunFor(20 * 162 + 1100);
    ASSERT_EQ(view->dealCounter, 162);

    // The throw body may stop after its cards; the handler fills the record out.
    Store().SetStateWord(0x101);
    Store().SetCurrentSeat(3);
    std::vector<uint8_t> thrown = Throw(3, 2, {3, 8});
    // Cuts the record to its 64 leading bytes and two ids. The 15 points below, 5 + 10, show that
    // the missing slots are not taken for cards.
    thrown.resize(64 + 8);
    app.Handler().DispatchNotification(221170, thrown.data(), int(thrown.size()));
    EXPECT_EQ(view->CountSprites(3, kCardOnTable), 2);
    EXPECT_EQ(Snap().tablePoints, 15);
    EXPECT_EQ(Store().GetCurrentSeat(), 2);

    const std::vector<uint8_t> pass = PassRecord(2, 1, 1, 3);
    app.Handler().DispatchNotification(223100, pass.data(), int(pass.size()));
    EXPECT_EQ(view->CountSprites(-1, kCardOnTable), 0);
    EXPECT_EQ(view->GetSeatPlayRecord(3)->captured, 15);
    EXPECT_EQ(Store().GetCurrentSeat(), 1);
}

// ---- sound setting ------------------------------------------------------------------------------

TEST_F(CourseOfGameTest, SoundSettingMutesEffectsAndStartsTheMusicOnce)
{
    struct Case {
        int sound, music;
        int muted, musicStarts;
    };
    // The two settings work independently: sound alone decides on muting, music alone on the
    // start, so the music starts even while muted.
    const Case cases[] = {{1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound * 10 + c.music);
        music->played.clear();
        music->repeats.clear();
        GetGameSettings().soundEffect = c.sound;
        GetGameSettings().music = c.music;
        view->ApplySoundSetting();
        EXPECT_EQ(music->IsMuted(), c.muted);
        EXPECT_EQ(Played("default"), c.musicStarts);
        // The repeat list was cleared above and stays empty when no music starts, so its last
        // entry may be read only in this case.
        if (c.musicStarts) {
            EXPECT_EQ(music->repeats.back(), 10000);
        }
    }
}

// ---- game messages --------------------------------------------------------------------------------

TEST_F(CourseOfGameTest, GameMessageOfPlayStoresThePlayingState)
{
    std::vector<uint8_t> envelope(24, 0);
    // The message number sits at byte 8 of the envelope. The first number stores the playing
    // state; the second, only 2 lower, must leave the state word at the 0 set before it.
    gametest::PutWord(envelope, 8, 19840340);
    view->OnGameMessage(envelope.data());
    EXPECT_EQ(Store().GetStateWord(), 0x101);
    Store().SetStateWord(0);
    gametest::PutWord(envelope, 8, 19840338);
    view->OnGameMessage(envelope.data());
    EXPECT_EQ(Store().GetStateWord(), 0);
}

}  // namespace
