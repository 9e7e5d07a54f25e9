// The card-table view base with the application: offline notices, the pass body, the look-on
// answer, the start request and the boards after a game. Requests are caught at the channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmEventQueue.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/ReplayRecorder108.h"
#include "frame/core/ReplayRecorder172.h"
#include "frame/panels/GameFrameScene.h"
#include "game/base/CardGameChannel.h"
#include "game/base/CardGroupView.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/CardTableView.h"
#include "game/base/GameSettings.h"
#include "host/MessageBox.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "tests/game/base/CardTestSupport.h"
#include "tests/game/base/GameBaseTestSupport.h"
#include "tests/game/base/RecordingChannel.h"

namespace {

using cardtest::RecordingChannel;

// Each override only appends a line of text, so nothing is drawn and a test can compare the whole
// list. An extra, missing or reordered call on a board fails that comparison, which is why tests
// that loop clear the list before each case.
class SeatBoard : public CCardPlayerBoard {
public:
    void SetMatchScore(int value, int) override { calls.push_back("Score " + std::to_string(value)); }
    void SetSeat(int chair) override { calls.push_back("SetSeat " + std::to_string(chair)); }
    void ClearSeat() override { calls.push_back("ClearSeat"); }
    // Besides logging, this sets the inherited offline_, because the view reads the mark back
    // before it announces a return. Without the assignment the first kGmPlayerBack notice would
    // find no mark.
    void ShowOfflineMark(int flag) override
    {
        offline_ = flag;
        calls.push_back("Offline " + std::to_string(flag));
    }
    void ShowReady() override { calls.push_back("Ready"); }
    // The two numbers are logged in argument order, so "Refresh 1 0" means the plate flag was set
    // and the character flag was not.
    int Refresh(int plate, int character) override
    {
        calls.push_back("Refresh " + std::to_string(plate) + " " + std::to_string(character));
        return 1;
    }
    std::vector<std::string> calls;
};

// Replaces the view's outward steps with log entries. These overrides have no other effect:
// HideActionButtons, for one, leaves the real buttons as they were, so a test may go on using a
// button after the view has asked to hide it.
class SeatsView : public CCardTableView {
public:
    void HideActionButtons() override { calls.push_back("HideActionButtons"); }
    void ClearSelection() override { calls.push_back("ClearSelection"); }
    void EndSession() override { calls.push_back("EndSession"); }
    void StartSeatClock(int chair, int seconds) override
    {
        calls.push_back("Clock " + std::to_string(chair) + " " + std::to_string(seconds));
    }
    // Hands out whatever array the test points trick at, or null while none is set. The array
    // stays the test's own and must live as long as the view may read it.
    const int32_t* GetTableCombination() override { return trick; }
    void OnReplaySaved() override { calls.push_back("OnReplaySaved"); }
    // Opens the inherited recorder slot to the tests, so that a concrete recorder can be put in
    // place without the setup the view would otherwise need.
    void UseRecorder(CLmObject* recorder) { replayRecorder_ = recorder; }
    std::vector<std::string> calls;
    const int32_t* trick = nullptr;
};

// A frame scene that names the skin's own picture for every character and keeps the asks.
class CharacterScene : public CGameFrameScene {
public:
    // Both arguments are packed into one number, the character times ten plus the size: character
    // 7 at size 3 is kept as 73. This stays readable while sizes are below ten.
    std::string GetCharacterImage(int characterId, int size) override
    {
        asked.push_back(characterId * 10 + size);
        return picture;
    }
    std::vector<int> asked;
    std::string picture = "btn_StartGame";
};

// Puts the test's own objects in place of the application's services. Requests end up in recorder,
// whose answer field sets the result the view gets back, while table and gameScene are optional:
// left null, the getters fall back to what TestGameApp supplies.
class SeatsApp : public gametest::TestGameApp {
public:
    CGameConnection* GetConnection() override { return &recorder; }
    CFrameSceneBase* GetFrameScene() override
    {
        return gameScene ? static_cast<CFrameSceneBase*>(gameScene) : TestGameApp::GetFrameScene();
    }
    int IsRecordingOn() override { return recording; }
    CMainGameBase* GetMainGame() override { return table ? table : TestGameApp::GetMainGame(); }
    RecordingChannel recorder;
    CMainGameBase* table = nullptr;
    CharacterScene* gameScene = nullptr;
    int recording = 0;
};

// Seats user 1001 at chair 1 and user 1003 at chair 2 of table 7 in room 61. Boards are indexed by
// view, counted from the own chair: chair 1 is view 0, chair 2 view 1 and chair 3 view 2. Changing
// the own chair therefore changes which player a board stands for.
class CardTableViewSeatsTest : public cardtest::CardFixture {
public:
    CardTableViewSeatsTest()
    {
        app.side = &side;
        app.scene = &scene;
        app.StartFields().userId = 1001;
        app.StartFields().chair = 1;
        app.RoomRecord().roomId = 61;
        app.TableRecord().tableNo = 7;
        *app.GetSeatRecord(1) = frametest::Player(1001, 1, "me");
        *app.GetSeatRecord(2) = frametest::Player(1003, 2, "a<b#");
        for (int v = 0; v < 4; ++v)
            view.boards[v] = &boards[v];
    }
    // The address of the id serves as the notification body, which is just those four bytes. The
    // result tells whether a box is open afterwards, not whether this ask opened it, so a repeated
    // ask gives true as well.
    int AskFrom(int32_t asker)
    {
        view.OnViewCardsRequest(reinterpret_cast<const uint8_t*>(&asker));
        return view.FindLookOnBox(asker) != nullptr;
    }
    // Goes through OnEvent rather than a direct call, so the event's routing is tested too. The
    // asker travels in the first parameter and the permission in the second.
    void Answer(intptr_t asker, intptr_t permission)
    {
        LmEvent e{};
        view.OnEvent(&MakeEvent(e, view.GetId(), kTvEvLookOnAnswer, asker, permission));
    }
    // The position is a byte offset, so the third word of a body is at 8. A request that was never
    // sent makes at() throw, which fails the test instead of reading past the list.
    int32_t SentWord(size_t request, size_t at)
    {
        return gametest::Word(app.recorder.sent.at(request).body, at);
    }

    // Members are initialised in this order, so the application exists before the view is created.
    // The constructor's body runs after all of them and can then link the boards to the view.
    SeatsApp app;
    gametest::RecordingSideBar side;
    frametest::RecordingScene scene;
    SeatsView& view = *Add(new SeatsView);
    SeatBoard boards[4];
};

TEST_F(CardTableViewSeatsTest, OfflineNoticeOfSelfAnswersAndOfAnotherShowsTheEscapedName)
{
    // The notice names the player himself, so the view must contradict it to the server instead of
    // telling the table: one request, no chat line and no mark on the own board.
    view.OnPlayerOffline(1001);
    EXPECT_EQ(app.recorder.Ids(), std::vector<int32_t>{229510});
    EXPECT_EQ(SentWord(0, 8), kGmStillHere);
    EXPECT_TRUE(side.chat.empty());
    EXPECT_TRUE(boards[0].calls.empty());

    view.OnPlayerOffline(1003);  // chair 2: the next seat after the own chair 1
    ASSERT_EQ(side.chat.size(), 1u);
    // The chat line treats '<' and '#' as markup, so each gets a '#' put before it: "a<b#" becomes
    // "a#<b##". An unescaped name could be taken for a link or a colour code.
    EXPECT_NE(side.chat[0].find("a#<b##掉线了!"), std::string::npos) << side.chat[0];
    EXPECT_EQ(boards[1].calls, std::vector<std::string>{"Offline 1"});
    EXPECT_EQ(app.recorder.sent.size(), 1u);

    view.OnPlayerOffline(5555);  // nobody at the table
    EXPECT_EQ(side.chat.size(), 1u);

    // Back again: the line, and the mark off; a second notice finds no mark and says nothing.
    const int32_t chair = 2;
    view.OnSeatGameMessage(kGmPlayerBack, reinterpret_cast<const uint8_t*>(&chair), 4);
    view.OnSeatGameMessage(kGmPlayerBack, reinterpret_cast<const uint8_t*>(&chair), 4);
    // One line came from the offline notice and one from the first return. Had the second return
    // been announced too, there would be three.
    ASSERT_EQ(side.chat.size(), 2u);
    EXPECT_NE(side.chat[1].find("a#<b##重新回到了游戏!"), std::string::npos);
    EXPECT_EQ(boards[1].IsOffline(), 0);
}

TEST_F(CardTableViewSeatsTest, PassSendsTheSeatOfTheTrickOnlyWhileTheButtonIsUp)
{
    CLmButton button;
    view.passButton = &button;
    // Only the first word matters here. It is the seat that laid the trick, and it comes back at
    // offset 16 of the pass request.
    const int32_t trick[] = {3, 0, 0};
    view.trick = trick;

    button.Hide();
    view.Pass();
    EXPECT_TRUE(app.recorder.sent.empty());

    // The button has to be both shown and enabled before Pass sends anything; the call above, made
    // with the button hidden, must leave neither a request nor a log entry.
    button.Show();
    button.Enable(1);
    view.Pass();
    ASSERT_EQ(app.recorder.Ids(), std::vector<int32_t>{223000});
    // The layout is fixed, with the user at 0, the room at 4, the own chair at 8, the table at 12
    // and the seat of the trick at 16. The checks below would catch a field that slipped by one
    // word.
    ASSERT_EQ(app.recorder.sent[0].body.size(), 56u);
    EXPECT_EQ(SentWord(0, 0), 1001);
    EXPECT_EQ(SentWord(0, 4), 61);
    EXPECT_EQ(SentWord(0, 8), 1);
    EXPECT_EQ(SentWord(0, 12), 7);
    EXPECT_EQ(SentWord(0, 16), 3);
    // The list holds one entry of each, so the earlier refused pass touched neither the buttons
    // nor the selection.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"HideActionButtons", "ClearSelection"}));

    // The button is still up, since the logging override hides nothing. It is therefore the
    // onlooker flag alone that stops this pass.
    app.StartFields().lookOn = 1;
    view.Pass();
    EXPECT_EQ(app.recorder.sent.size(), 1u);
}

TEST_F(CardTableViewSeatsTest, LookOnRequestBoxAndItsAnswer)
{
    *app.GetOnlookerRecord(0) = frametest::Player(2002, 1, "kan", 1);
    EXPECT_FALSE(AskFrom(4040));  // nobody at the table
    struct Case {
        int permission;
        const char* word;
    };
    // Both answers run through the same steps. The three logs are emptied first so that the counts
    // below belong to one answer, and the second round also shows that the same asker can ask
    // again after being answered.
    for (const Case& c : {Case{1, "允许"}, Case{0, "禁止"}}) {
        app.recorder.sent.clear();
        side.chat.clear();
        music->played.clear();
        Answer(2002, c.permission);  // no box open: a link click, not an answer
        EXPECT_TRUE(app.recorder.sent.empty());

        // Three asks, one box.
        EXPECT_TRUE(AskFrom(2002));
        EXPECT_TRUE(AskFrom(2002));
        EXPECT_TRUE(AskFrom(2002));
        // The sound belongs to opening the box, so the two repeated asks stay silent.
        EXPECT_EQ(music->played, std::vector<std::string>{"SndHi"});

        // Only 0 and 1 are answers. A 7 sends nothing and also leaves the box open, otherwise the
        // valid answer that follows would be ignored as a mere link click.
        Answer(2002, 7);  // no such answer
        EXPECT_TRUE(app.recorder.sent.empty());
        Answer(2002, c.permission);
        ASSERT_EQ(app.recorder.Ids(), std::vector<int32_t>{229560});
        ASSERT_EQ(side.chat.size(), 1u);
        // The line is built as answering player, word, asking player: "me允许kan看牌" when allowed and
        // "me禁止kan看牌" when refused.
        EXPECT_NE(side.chat[0].find(std::string("me") + c.word + "kan看牌"), std::string::npos)
            << side.chat[0];
        Answer(2002, c.permission);  // answered once only
        EXPECT_EQ(app.recorder.sent.size(), 1u);
        EXPECT_EQ(view.FindLookOnBox(2002), nullptr);
    }
}

TEST_F(CardTableViewSeatsTest, StartSendsReadyOrTheSilverCheckWithOptions40And80)
{
    struct Case {
        uint32_t options;
        int32_t want;
    };
    // The silver check needs both bits. 0x40 alone still sends the plain ready 201160, and only
    // 0xC0, which is 0x40 and 0x80 together, changes the request to 201165.
    for (const Case& c : {Case{0, 201160}, Case{0x40, 201160}, Case{0xC0, 201165}}) {
        app.recorder.sent.clear();
        app.RoomRecord().roomOptions = c.options;
        view.OnStartGame();
        EXPECT_EQ(app.recorder.Ids(), std::vector<int32_t>{c.want}) << c.options;
    }
}

TEST_F(CardTableViewSeatsTest, ResetAfterGameClearsTheOtherSeatsOnly)
{
    // Moving the own chair to 2 shows that the reset goes by view and not by chair number: view 0
    // is still the player's own seat and keeps its contents, while views 1 to 3 are emptied.
    app.StartFields().chair = 2;
    view.ResetAfterGame();
    EXPECT_TRUE(boards[0].calls.empty());
    for (int v = 1; v < 4; ++v)
        EXPECT_EQ(boards[v].calls, std::vector<std::string>{"ClearSeat"}) << v;
    EXPECT_EQ(view.calls, std::vector<std::string>{"EndSession"});
}

TEST_F(CardTableViewSeatsTest, WithdrawnPermissionTurnsTheWatchedHandBack)
{
    // The local user becomes an onlooker at chair 1, so the "own" hand below is that of the
    // watched player in the same chair.
    app.StartFields().lookOn = 1;
    app.StartFields().userId = 2002;
    *app.GetOnlookerRecord(0) = frametest::Player(2002, 1, "kan", 1);
    std::vector<CCardGroupView*> hand;
    // Two known cards and one without an id, so the hand is only partly face up. IsOwnHandRevealed
    // must still report 1 for it.
    for (int id : {4, 17, -1}) {
        CCardGroupView* card = Add(new CCardGroupView);
        card->ownerChair = 1;
        card->state = kCardInHand;
        card->cardId = id;
        card->revealed = id >= 0;
        // The size is read before the push below, so the cards take slots 0, 1 and 2. Swapping the
        // two lines would leave slot 0 empty.
        view.cardSprites[hand.size()] = card;
        hand.push_back(card);
    }
    EXPECT_EQ(view.IsOwnHandRevealed(), 1);
    // The words are the watched user, room, table, watched chair, onlooker and permission; the
    // last four stay zero. Index 3 and index 5 are the ones varied below.
    int32_t record[10] = {1001, 61, 7, 1, 2002, 1};
    view.OnLookOnPermission(reinterpret_cast<const uint8_t*>(record));
    EXPECT_EQ(hand[0]->cardId, 4);  // allowed: kept
    record[3] = 2;                  // another chair's decision
    record[5] = 0;
    view.OnLookOnPermission(reinterpret_cast<const uint8_t*>(record));
    EXPECT_EQ(hand[0]->cardId, 4);
    record[3] = 1;
    view.OnLookOnPermission(reinterpret_cast<const uint8_t*>(record));
    // The ids must go as well as the revealed flags. If only the flag were cleared, a card that is
    // turned up later would show a face the onlooker may no longer see.
    for (CCardGroupView* c : hand) {
        EXPECT_EQ(c->cardId, -1);
        EXPECT_EQ(c->revealed, 0);
    }
    EXPECT_EQ(view.IsOwnHandRevealed(), 0);
    // Each of the three records gives a line, including the one for chair 2 that left this hand
    // alone: the announcement does not depend on whose cards are being watched.
    EXPECT_EQ(side.chat.size(), 3u);
}

TEST_F(CardTableViewSeatsTest, ClockNoticesStartTheRightSeatsClock)
{
    const int32_t seat[] = {0, 0};  // the clock belongs to the seat before chair 0
    view.OnSeatClockNotice(reinterpret_cast<const uint8_t*>(seat));
    // The second word is the chair, and 9 lies outside the four seats. It must be dropped before
    // the step back to the previous seat, which takes chair 0 to 3, could turn it into a seat
    // number.
    const int32_t bad[] = {0, 9};
    view.OnSeatClockNotice(reinterpret_cast<const uint8_t*>(bad));
    EXPECT_EQ(view.calls, std::vector<std::string>{"Clock 3 " + std::to_string(app.GetTurnSeconds())});
}

TEST_F(CardTableViewSeatsTest, PlayerStatusRedrawsTheChairAtPlusFour)
{
    std::vector<uint8_t> body(16, 0);
    // Chair 3 is the last valid one, with 4 and -1 just outside on either side. Only the first may
    // reach a board.
    for (int32_t chair : {3, 4, -1}) {
        gametest::PutWord(body, 4, chair);
        LmEvent e{};
        view.OnEvent(&MakeEvent(e, view.GetId(), 80000064, reinterpret_cast<intptr_t>(body.data()), 0));
    }
    // From here on a game runs. The same event now logs "Refresh 1 0", with the character flag
    // off, where the one before the game logged "Refresh 1 1".
    app.SetGameRunning();
    gametest::PutWord(body, 4, 1);
    LmEvent e{};
    view.OnEvent(&MakeEvent(e, view.GetId(), 80000064, reinterpret_cast<intptr_t>(body.data()), 0));
    EXPECT_EQ(boards[2].calls, std::vector<std::string>{"Refresh 1 1"});  // chair 3, own chair 1
    EXPECT_EQ(boards[0].calls, std::vector<std::string>{"Refresh 1 0"});
    EXPECT_TRUE(boards[1].calls.empty());
    EXPECT_TRUE(boards[3].calls.empty());
    // Four events were sent and two chairs were valid, so the rejected ones make no sound either.
    EXPECT_EQ(music->played, (std::vector<std::string>{"Snd_msg", "Snd_msg"}));
}

TEST_F(CardTableViewSeatsTest, RefreshBoardsSetsOccupiedSeatsAndTheStartButtonByRoom)
{
    CLmButton* start = Add(new CLmButton);
    view.startButton = start;
    struct Case {
        uint32_t options;
        int lookOn;
        bool running;
        bool shown;
        bool waiting;
    };
    // The columns are room options, onlooker flag, game running, start button expected and wait
    // animation expected. No row expects both the button and the animation.
    const Case cases[] = {
        {0, 0, false, true, false},
        {0x2, 0, false, false, true},  // such rooms start by themselves: the wait animation instead
        {0x2, 0, true, false, false},  // nor while a game runs
        {0, 1, false, false, false},   // an onlooker never starts
        {0x2, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + " " + std::to_string(c.lookOn) + " " +
                     std::to_string(c.running));
        // The button and the animation are hidden first, so what is visible afterwards was shown
        // by RefreshBoards in this case and not left over from the one before.
        start->Hide();
        view.HideWaitAnimation();
        for (SeatBoard& b : boards)
            b.calls.clear();
        app.RoomRecord().roomOptions = c.options;
        app.StartFields().lookOn = c.lookOn;
        if (c.running)
            app.SetGameRunning();
        else
            app.ClearGameRunning();
        view.RefreshBoards();
        EXPECT_EQ(start->IsShown() != 0, c.shown);
        // The animation may not exist until a case first needs it, hence the null test before
        // asking whether it is shown.
        EXPECT_EQ(view.waitAnimation != nullptr && view.waitAnimation->IsShown() != 0, c.waiting);
        if (c.waiting) {
            EXPECT_TRUE(Shows(view.waitAnimation, "waitsolo"));
        }
        // A board is told the chair number, not its own view index, so view 0 receives chair 1.
        EXPECT_EQ(boards[0].calls, std::vector<std::string>{"SetSeat 1"});
        EXPECT_EQ(boards[1].calls, std::vector<std::string>{"SetSeat 2"});
        EXPECT_TRUE(boards[2].calls.empty());  // chair 3 is empty
    }
}

TEST_F(CardTableViewSeatsTest, FailedSilverCheckShowsTheStartButtonAgain)
{
    CLmButton* start = Add(new CLmButton);
    view.startButton = start;
    app.RoomRecord().roomOptions = 0xC0;
    // The recorder answers every request with this value. 10100 is treated as a failure here, and
    // the 10 further down as success.
    app.recorder.answer = 10100;
    start->Show();
    view.OnStartGame();
    EXPECT_EQ(app.recorder.Ids(), std::vector<int32_t>{201165});
    EXPECT_NE(start->IsShown(), 0);
    app.recorder.answer = 10;
    // The counterpart to the failed try: an accepted check does take the button away. Together the
    // two show that it was the failure that left the button up for another attempt.
    view.OnStartGame();
    EXPECT_EQ(start->IsShown(), 0);
}

TEST_F(CardTableViewSeatsTest, FailedReadyShowsItsTextUnlessOffline)
{
    std::vector<host::UINT> boxes;
    // The hook takes the place of the real message box, which would wait for a click. It captures
    // boxes by reference, so the old hook has to be put back before this test returns.
    host::MessageBoxHook old = host::SetMessageBoxHook(
        [&](host::HWND, const std::string& text, const std::string&, host::UINT type) {
            EXPECT_FALSE(text.empty());
            boxes.push_back(type);
            return host::IDOK;
        });
    app.recorder.answer = 10100;
    view.OnStartGame();
    EXPECT_EQ(boxes, std::vector<host::UINT>{host::MB_ICONINFORMATION});
    // The request fails just as before, but offline mode keeps the box away, so the count stays at
    // one.
    app.SetOfflineMode(1);
    view.OnStartGame();
    EXPECT_EQ(boxes.size(), 1u);
    host::SetMessageBoxHook(old);
}

TEST_F(CardTableViewSeatsTest, ContinueStartsAgainOnlyBetweenGamesForAPlayer)
{
    CLmObject* panel = view.CreateCanvas(100, 100, kLmNoColourKey);
    view.resultPanel = panel;
    struct Case {
        bool running;
        int lookOn;
        size_t sent;
    };
    // The rows are a running game, an onlooker, and a seated player between games. Only the last
    // may send.
    for (const Case& c : {Case{true, 0, 0}, Case{false, 1, 0}, Case{false, 0, 1}}) {
        app.recorder.sent.clear();
        if (c.running)
            app.SetGameRunning();
        else
            app.ClearGameRunning();
        app.StartFields().lookOn = c.lookOn;
        // The panel is shown anew for each row so that a hidden panel afterwards can only come
        // from this row's event.
        panel->Show();
        LmEvent e{};
        view.OnEvent(&MakeEvent(e, view.GetId(), 80000133, 0, 0));
        EXPECT_EQ(app.recorder.sent.size(), c.sent) << c.running << c.lookOn;
        // Ties the two effects together: the panel must be hidden exactly when a request went out.
        // If continuing is refused, the result stays readable.
        EXPECT_EQ(panel->IsShown() == 0, c.sent == 1) << "the result panel goes with the continue";
    }
    EXPECT_EQ(app.recorder.Ids(), std::vector<int32_t>{201160});
}

}  // namespace

// ---- result panel, match scores, replay hook, --press-start --------------------------------------

namespace {

// Builds a pointer record that carries a movement and nothing else. The panel's drag reads dx and
// dy as distances, not as a position.
LmInputState Moved(int dx, int dy)
{
    LmInputState s{};
    s.dx = dx;
    s.dy = dy;
    return s;
}

// Reuses the seats, view and boards of the base fixture under a suite name of its own. Send
// returns the view's result, so a test can tell a handled event from an ignored one.
class CardTableViewResultTest : public CardTableViewSeatsTest {
public:
    int Send(int32_t id, intptr_t p1 = 0, intptr_t p2 = 0)
    {
        LmEvent e{};
        return view.OnEvent(&MakeEvent(e, view.GetId(), id, p1, p2));
    }
};

TEST_F(CardTableViewResultTest, EventsBeforeThePanelExistsChangeNothing)
{
    // The drag record is real here, so the missing panel is the only thing that can stop the move.
    // Each event still returns 1: it counts as handled even when there is nothing to act on.
    LmInputState drag = Moved(5, 5);
    EXPECT_EQ(Send(kTvEvShowResultCharacter, 2), 1);
    EXPECT_EQ(Send(kTvEvMoveResultPanel, 0, reinterpret_cast<intptr_t>(&drag)), 1);
    EXPECT_EQ(Send(kTvEvToggleResultPanel), 1);
    EXPECT_EQ(Send(kTvEvHideResultCharacter), 1);
    EXPECT_EQ(view.characterPicture, nullptr);
}

TEST_F(CardTableViewResultTest, PanelMovesByTheDragAndTogglesWithItsButtonOnlyBetweenGames)
{
    CLmCanvas* panel = view.CreateCanvas(500, 320, kLmNoColourKey);
    ASSERT_NE(panel, nullptr);
    panel->SetPos(400, 300);
    panel->Hide();
    view.resultPanel = panel;
    view.resultPanelButton = Add(new CLmButton);

    LmInputState drag = Moved(15, -7);
    Send(kTvEvMoveResultPanel, 0, reinterpret_cast<intptr_t>(&drag));
    // The drag is added to the position, so 400 + 15 gives 415 and 300 - 7 gives 293.
    EXPECT_DOUBLE_EQ(panel->GetX(), 415);
    EXPECT_DOUBLE_EQ(panel->GetY(), 293);
    Send(kTvEvMoveResultPanel, 0, 0);  // no pointer record: stays
    EXPECT_DOUBLE_EQ(panel->GetX(), 415);

    // Two toggles per round bring the panel back to hidden, which is the state the next round
    // starts from. The panel opens during a game too; only its button is then disabled.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        if (running)
            app.SetGameRunning();
        else
            app.ClearGameRunning();
        Send(kTvEvToggleResultPanel);
        EXPECT_NE(panel->IsShown(), 0);
        EXPECT_EQ(view.resultPanelButton->IsEnabled(), !running);
        Send(kTvEvToggleResultPanel);
        EXPECT_EQ(panel->IsShown(), 0);
    }
}

TEST_F(CardTableViewResultTest, CharacterPictureStandsAboveThePanelAndFollowsIt)
{
    CharacterScene characters;
    app.gameScene = &characters;
    CLmCanvas* panel = view.CreateCanvas(500, 320, kLmNoColourKey);
    ASSERT_NE(panel, nullptr);
    panel->SetPos(400, 300);
    // An unusual depth is set so that the check further down shows the picture taking its depth
    // from the panel and not from a default.
    panel->SetDepth(61000);
    view.resultPanel = panel;

    Send(kTvEvShowResultCharacter, 7);
    CLmCanvas* picture = view.characterPicture;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(characters.asked, std::vector<int>{73});  // character 7, the large size
    EXPECT_EQ(picture->GetPixelWidth(), 135);
    EXPECT_EQ(picture->GetPixelHeight(), 270);
    EXPECT_EQ(picture->GetFrameColourKey(), 0xFF00FFu);
    EXPECT_DOUBLE_EQ(picture->GetY(), panel->GetTop() - 67);
    EXPECT_DOUBLE_EQ(picture->GetDepth(), 61000);
    // Being a child of the panel is what makes the picture follow a drag without any move of its
    // own.
    EXPECT_TRUE(panel->HasChild(picture->GetId()));
    EXPECT_NE(picture->IsShown(), 0);
    EXPECT_GT(picture->GetPixelAlpha(20, 10), 0) << "the named picture is drawn from the corner";

    LmInputState drag = Moved(30, 10);
    Send(kTvEvMoveResultPanel, 0, reinterpret_cast<intptr_t>(&drag));
    // The panel went down by 10. A picture left behind would now stand 77 above the panel's top
    // instead of 67.
    EXPECT_DOUBLE_EQ(picture->GetY(), panel->GetTop() - 67);

    Send(kTvEvHideResultCharacter);
    EXPECT_EQ(picture->IsShown(), 0);
    characters.picture = "";  // a character without a picture: the canvas shows nothing of the last
    Send(kTvEvShowResultCharacter, 8);
    EXPECT_EQ(view.characterPicture, picture);  // made once
    // The canvas is reused, so the old pixels have to be wiped even when no new picture is drawn.
    // Otherwise character 8 would appear with the face of character 7.
    EXPECT_EQ(picture->GetPixelAlpha(20, 10), 0);
    // The scene is a local of this test, so the application must let go of it before it is
    // destroyed and the fixture shuts down.
    app.gameScene = nullptr;
}

TEST_F(CardTableViewResultTest, MatchScoresGoToTheOwnBoardOrToEachRankedPlayersBoard)
{
    app.SetTablePlayerCount(4);
    RankList& ranks = app.Ranks();
    ranks.head.count = 4;
    // The scores run from 50 to 53 in this order. User 1001 stands at index 1 and again at index
    // 3, so had the walk gone on past the unknown 7777, the own board would also have logged
    // "Score 53".
    const int users[] = {1003, 1001, 7777, 1001};
    for (int i = 0; i < 4; ++i) {
        ranks.entries[i].userId = users[i];
        ranks.entries[i].score = 50 + i;
    }
    struct Case {
        int leading;
        std::vector<std::string> own, next;
    };
    // With the flag at 0 the own board takes the first entry's score, 50, although that entry
    // names user 1003. With the flag at 1 each entry is matched to a board by its user.
    const Case cases[] = {
        {0, {"Score 50"}, {}},
        // The own chair 1 is view 0, chair 2 view 1; the third entry's player is not at the
        // table, so the fourth is never reached.
        {1, {"Score 51"}, {"Score 50"}},
    };
    for (const Case& c : cases) {
        for (SeatBoard& b : boards)
            b.calls.clear();
        ranks.head.leadingFlag = c.leading;
        Send(80000022);
        EXPECT_EQ(boards[0].calls, c.own) << c.leading;
        EXPECT_EQ(boards[1].calls, c.next) << c.leading;
    }
}

// What a recorder's buffer holds after each notification: whether the id was appended.
std::vector<std::string> Feed(CCardTableView& view, CReplayPanel& recorder, const std::vector<int32_t>& ids)
{
    std::vector<std::string> out;
    const int32_t body[3] = {1, 2, 3};
    for (int32_t id : ids) {
        const int before = recorder.Buffer().GetSize();
        view.RecordNotification(id, reinterpret_cast<const uint8_t*>(body), sizeof body);
        const int after = recorder.Buffer().GetSize();
        // A plain append adds a 12-byte header and the 12-byte body, 24 in all. Any other growth
        // means the notification opened a recording, which writes more than one record, and no
        // growth means the id was skipped and is left out of the result.
        if (after == before + 12 + int(sizeof body))
            out.push_back(std::to_string(id));
        else if (after > before)
            out.push_back(std::to_string(id) + " started");
    }
    return out;
}

// Lists the replay files of one folder, so that a test can check what really reached the disk and
// not just the call that saves it.
std::vector<host::FolderEntry> SavedReplays(const std::string& folder)
{
    return host::ListFolder(folder, "*.qzrep");
}

TEST_F(CardTableViewResultTest, TableRecordingStartsAtTheGameAndIsSavedWithItsFolderAtTheEnd)
{
    view.RecordNotification(211040, nullptr, 0);  // no recorder: nothing to do
    app.recording = 1;
    auto* recorder = Add(new CReplayRecorder108);
    view.UseRecorder(recorder);

    // None of these starts a recording. The last, 211080, is the end of a game, and with nothing
    // recorded it must not write an empty file.
    EXPECT_EQ(Feed(view, *recorder, {221170, 229500, 211080}), std::vector<std::string>{});
    EXPECT_TRUE(view.calls.empty()) << "nothing to save before a recording";
    // 211040 opens the recording and the next three ids are appended. The last three are skipped
    // in a table recording, yet they must not end it either.
    EXPECT_EQ(Feed(view, *recorder, {211040, 221170, 223100, 229500, 211160, 211150, 211170}),
              (std::vector<std::string>{"211040 started", "221170", "223100", "229500"}));
    EXPECT_NE(recorder->IsRecording(), 0);

    // The end notice closes and saves the recording, so its own growth is of no interest and
    // Feed's result is ignored.
    Feed(view, *recorder, {211080});
    EXPECT_EQ(view.calls, std::vector<std::string>{"OnReplaySaved"});
    EXPECT_EQ(recorder->IsRecording(), 0);
    ASSERT_EQ(side.chat.size(), 1u);
    const std::string& line = side.chat[0];
    const size_t at = line.find("<url_text=");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_NE(line.find("游戏录像已保存到"), std::string::npos);
    // The link's opening text is 10 characters long, so the folder starts at at + 10 and runs to
    // the next comma. The length is that comma's position less at and less 10.
    const std::string folder = line.substr(at + 10, line.find(',', at) - at - 10);
    EXPECT_EQ(SavedReplays(folder).size(), 1u) << folder;

    // A table that was entered starts a recording as well.
    EXPECT_EQ(Feed(view, *recorder, {211028, 221170}),
              (std::vector<std::string>{"211028 started", "221170"}));
}

TEST_F(CardTableViewResultTest, MatchRecordingStartsWithTheMatchAndKeepsItsOwnIds)
{
    app.recording = 1;
    app.match = 1;
    auto* recorder = Add(new CReplayRecorder172);
    view.UseRecorder(recorder);

    // These two ids start a table recording, but in a match they must leave the recorder idle.
    EXPECT_EQ(Feed(view, *recorder, {211028, 211040}), std::vector<std::string>{});
    // The recording opens with 211150, and 211040 is now an ordinary entry instead of a start.
    // 211160 is kept although a table recording skips it, while 221170, 223100 and 211028 are
    // dropped.
    EXPECT_EQ(Feed(view, *recorder, {211150, 211040, 211160, 229500, 221170, 223100, 211028}),
              (std::vector<std::string>{"211150 started", "211040", "211160", "229500"}));
    Feed(view, *recorder, {211080});
    EXPECT_EQ(view.calls, std::vector<std::string>{"OnReplaySaved"});
    EXPECT_EQ(recorder->IsRecording(), 0);
    EXPECT_TRUE(side.chat.empty()) << "a match's replay is saved without a line";
}

TEST_F(CardTableViewResultTest, PressStartClicksTheFirstStartButtonOnce)
{
    // The fixture's own main game is renamed first, so that of the two only the view under test
    // bears the name "MainGame".
    mainGame->SetName("Other");
    view.SetName("MainGame");
    view.startButton = Add(new CLmButton);
    view.ShowStartButton();
    RunFor(100);
    EXPECT_TRUE(app.recorder.sent.empty()) << "without the switch nobody presses";

    app.SetPressStart(1);
    view.ShowStartButton();
    // The second call comes before the posted click has been delivered. It must not post another,
    // which is why exactly one request is expected after the run below.
    view.ShowStartButton();
    EXPECT_TRUE(app.recorder.sent.empty()) << "the click is posted, not sent";
    // Lets the event queue run, which is when the posted click reaches the button and takes the
    // normal start path, hiding the button.
    RunFor(100);
    EXPECT_EQ(app.recorder.Ids(), std::vector<int32_t>{201160});
    EXPECT_EQ(view.startButton->IsShown(), 0);
    EXPECT_TRUE(view.IsStartPressed());
    view.ShowStartButton();
    RunFor(100);
    EXPECT_EQ(app.recorder.sent.size(), 1u);
    EXPECT_NE(view.startButton->IsShown(), 0) << "the second show waits for the player";
}

TEST_F(CardTableViewSeatsTest, FailedStartShowsItsBoxBeforeTheWindowIsClosed)
{
    CLumetraWnd window;
    ASSERT_TRUE(window.Create("pxjt", 0, 0, host::RECT{0, 0, 640, 480}, 0));
    app.SetMainWindow(&window);
    // Looks for WM_CLOSE without removing it, so the question can be asked several times without
    // changing the outcome. The same message as lower and upper bound keeps other window messages
    // out.
    auto closeQueued = [&] {
        host::MSG msg{};
        return host::PeekMessage(&msg, window.GetSafeHwnd(), host::WM_CLOSE, host::WM_CLOSE,
                                 host::PM_NOREMOVE) != 0;
    };
    int boxes = 0;
    host::MessageBoxHook old =
        host::SetMessageBoxHook([&](host::HWND owner, const std::string&, const std::string&, host::UINT) {
            EXPECT_EQ(owner, window.GetSafeHwnd());
            // Checked while the box is open, because that is the only moment at which the order
            // can be seen. Once OnStartGame has returned, both have happened.
            EXPECT_FALSE(closeQueued()) << "the box comes first";
            ++boxes;
            return host::IDOK;
        });
    app.recorder.answer = 10100;
    view.OnStartGame();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(closeQueued());
    // The hook refers to locals of this test and the application points at a local window, so both
    // are undone before the window is destroyed.
    host::SetMessageBoxHook(old);
    app.SetMainWindow(nullptr);
    window.DestroyWindow();
}

}  // namespace

// ---- the look-on flow, scripted through the notification handler ---------------------------------

namespace {

class CardTableViewLookOnTest : public CardTableViewSeatsTest {
public:
    CardTableViewLookOnTest()
    {
        // Code that asks the application for its main game now gets the view under test, so a test
        // can begin with a server notification instead of calling the view directly.
        app.table = &view;
        *app.GetOnlookerRecord(0) = frametest::Player(2002, 1, "kan", 1);
        *app.GetOnlookerRecord(1) = frametest::Player(2003, 1, "qiao", 1);
    }
    // The link is cut before the base fixture begins to tear down, so nothing finds the view
    // through the application while it is going away.
    ~CardTableViewLookOnTest() override { app.table = nullptr; }
    // Packs the words into a body of four bytes each. The length defaults to the full size; a test
    // passes its own to control how much the handler is told it received.
    void Notify(int32_t id, const std::vector<int32_t>& words, int length = -1)
    {
        std::vector<uint8_t> body(words.size() * 4);
        std::memcpy(body.data(), words.data(), body.size());
        app.GetNotifySink()->DispatchNotification(id, body.data(), length < 0 ? int(body.size()) : length);
    }
    // The watched chair's face-down hand.
    std::vector<CCardGroupView*> WatchedHand(int chair, int count)
    {
        std::vector<CCardGroupView*> hand;
        for (int i = 0; i < count; ++i) {
            CCardGroupView* card = MakeCard<CCardGroupView>();
            card->ownerChair = chair;
            card->state = kCardInHand;
            card->cardId = -1;
            card->viewPosition = 0;
            // Slots are filled from 0, so a second call replaces the earlier cards there and the
            // view then works with the new hand.
            view.cardSprites[i] = card;
            hand.push_back(card);
        }
        return hand;
    }
    static std::vector<int> Ids(const std::vector<CCardGroupView*>& hand)
    {
        std::vector<int> out;
        // A card that is not turned up is reported as -2, even if it still holds an id. That keeps
        // it apart from -1, the id of a card whose face is unknown.
        for (CCardGroupView* c : hand)
            out.push_back(c->revealed ? c->cardId : -2);
        std::sort(out.begin(), out.end());  // the order is the weights', not the body's
        return out;
    }
};

TEST_F(CardTableViewLookOnTest, SeatedPlayerGetsOneBoxPerAskerAndAllowsThroughTheServer)
{
    Notify(229550, {2002});
    Notify(229550, {2002});
    Notify(229550, {2002});  // three asks, one box
    ASSERT_NE(view.FindLookOnBox(2002), nullptr);
    EXPECT_EQ(music->played, std::vector<std::string>{"SndHi"});
    EXPECT_TRUE(app.recorder.sent.empty());

    Answer(2002, 1);
    ASSERT_EQ(app.recorder.Ids(), std::vector<int32_t>{229560});
    const std::vector<uint8_t>& body = app.recorder.sent[0].body;
    ASSERT_GE(body.size(), 24u);
    // The answer has to name the asker at offset 16 and the permission at offset 20, since the
    // server passes the decision on to that onlooker.
    EXPECT_EQ(gametest::Word(body, 16), 2002);
    EXPECT_EQ(gametest::Word(body, 20), 1);
    ASSERT_EQ(side.chat.size(), 1u);
    EXPECT_NE(side.chat[0].find("me允许kan看牌"), std::string::npos) << side.chat[0];
    EXPECT_EQ(view.FindLookOnBox(2002), nullptr);
}

TEST_F(CardTableViewLookOnTest, RejectingAsksGivesNoBoxAndNoRequest)
{
    // The settings are shared by all tests in the process. They are copied back straight after the
    // ask, so no later check can leave the test with rejection still switched on.
    const GameSettings saved = GetGameSettings();
    GetGameSettings().rejectLookOn = 1;
    Notify(229550, {2003});
    GetGameSettings() = saved;
    EXPECT_EQ(view.FindLookOnBox(2003), nullptr);
    EXPECT_TRUE(music->played.empty());
    EXPECT_TRUE(app.recorder.sent.empty());
    Answer(2003, 1);  // without a box the answer is a link click
    EXPECT_TRUE(app.recorder.sent.empty());
    EXPECT_TRUE(side.chat.empty());
}

// The watched hand's cards sent while the deal still lays it out show once the deal ends, unless
// the look was forbidden in between.
TEST_F(CardTableViewLookOnTest, WatchedHandSentMidDealShowsWhenTheDealEnds)
{
    app.StartFields().lookOn = 1;
    app.StartFields().userId = 2002;
    // The first round leaves the permission alone and the second withdraws it while the cards are
    // waiting. Only the first may show them.
    for (int standing : {1, 0}) {
        SCOPED_TRACE(standing);
        std::vector<CCardGroupView*> hand = WatchedHand(1, 1);  // one card of two dealt so far
        // The body is a leading word, the chair, the number of ids and then the ids, here 40 and
        // 5. One card is on the table so far, so the two ids cannot be laid out and are held back.
        Notify(229580, {0, 1, 2, 40, 5});
        EXPECT_EQ(Ids(hand), std::vector<int>{-2});
        if (!standing)
            Notify(229570, {1001, 61, 7, 1, 2002, 0});
        // The deal is now complete, with a card for each id. These are new cards, so any face they
        // show must come from the ids kept earlier.
        hand = WatchedHand(1, 2);
        view.ShowPendingSeatCards();
        EXPECT_EQ(Ids(hand), standing ? (std::vector<int>{5, 40}) : (std::vector<int>{-2, -2}));
        EXPECT_EQ(view.IsOwnHandRevealed(), standing);
        // Kept for one deal only: the next deal's end shows no old ids.
        for (CCardGroupView* c : hand)
            c->revealed = 0;
        view.ShowPendingSeatCards();
        EXPECT_EQ(Ids(hand), (std::vector<int>{-2, -2}));
        // Gives the cards to another chair so that they no longer count as the watched hand when
        // the next round lays out its own.
        for (CCardGroupView* c : hand)
            c->ownerChair = 3;
    }
}

TEST_F(CardTableViewLookOnTest, OnlookerAsksOnceInFifteenSecondsSeesTheHandAndLosesItWhenForbidden)
{
    app.StartFields().lookOn = 1;
    app.StartFields().userId = 2002;
    app.Store().SetStateWord(1);  // a round runs
    LmEvent ask{};
    // The button carries this event, and the test sends a copy of it below, so the request starts
    // from the same event that a click would deliver.
    MakeEvent(ask, view.GetId(), 80000129, 0, 0);
    view.askButton = view.CreateButton("btn_AskCardView", &ask, nullptr, 0, 0, 0);
    ASSERT_NE(view.askButton, nullptr);
    view.askButton->Show();

    LmEvent e = ask;
    view.OnEvent(&e);
    EXPECT_EQ(app.recorder.Ids(), std::vector<int32_t>{229550});
    EXPECT_FALSE(view.askButton->IsEnabled());
    ASSERT_EQ(side.chat.size(), 1u);
    EXPECT_NE(side.chat[0].find("请求"), std::string::npos);
    // The run is in steps of 100 up to 14.8 seconds, and the next 0.4 takes it to 15.2. The two
    // checks thus stand just before and just after the limit.
    RunFor(14800, 100);
    EXPECT_FALSE(view.askButton->IsEnabled()) << "still within the 15 seconds";
    RunFor(400, 100);
    EXPECT_TRUE(view.askButton->IsEnabled());

    // The server's cards of the watched chair: 70 announced in a 20-byte body carry two ids.
    std::vector<CCardGroupView*> hand = WatchedHand(1, 2);
    // Twenty bytes are five words: three in front and two ids. The announced 70 must be cut to
    // what the length really holds, or the handler would read beyond the body.
    Notify(229580, {0, 1, 70, 40, 5}, 20);
    EXPECT_EQ(Ids(hand), (std::vector<int>{5, 40}));
    // Once the hand can be seen there is nothing left to ask for, so the button goes away
    // altogether.
    EXPECT_EQ(view.askButton->IsShown(), 0);
    EXPECT_EQ(view.IsOwnHandRevealed(), 1);

    // Permission withdrawn by the watched player: the faces turn down.
    Notify(229570, {1001, 61, 7, 1, 2002, 0});
    EXPECT_EQ(Ids(hand), (std::vector<int>{-2, -2}));
    for (CCardGroupView* c : hand)
        EXPECT_EQ(c->cardId, -1);
    ASSERT_EQ(side.chat.size(), 2u);
    EXPECT_NE(side.chat[1].find("me禁止kan看牌"), std::string::npos) << side.chat[1];

    // Allowed again: nothing shows until the server sends the cards.
    Notify(229570, {1001, 61, 7, 1, 2002, 1});
    EXPECT_EQ(Ids(hand), (std::vector<int>{-2, -2}));
    // The hand is already complete this time, so the new ids show at once without waiting for the
    // end of a deal.
    Notify(229580, {0, 1, 2, 41, 6});
    EXPECT_EQ(Ids(hand), (std::vector<int>{6, 41}));
}

}  // namespace

namespace {

// The using-declaration makes the scene's widget creation callable from a test, which needs the
// event queue it sets up.
class MatchScene : public CharacterScene {
public:
    using CGameFrameScene::CreateMatchWidgets;
};

// The match's queue (a round's result holding it busy) goes on at each reset after a game,
// whether the next round already runs or not; the boards are cleared only between rounds.
TEST_F(CardTableViewResultTest, ResetAfterGameFiresTheMatchQueuesNextEventAlsoWhileARoundRuns)
{
    auto* scene = new MatchScene;
    Add(scene);
    app.gameScene = scene;
    app.match = 1;
    scene->CreateMatchWidgets();
    CLmEventQueue* queue = scene->GetMatchEventQueue();
    ASSERT_NE(queue, nullptr);
    for (bool running : {true, false}) {
        SCOPED_TRACE(running);
        // This is a reference into the store and not a copy, so the state written next is what the
        // view sees when it asks whether a round runs.
        TableSnapshot& snapshot = *app.Store().GetSnapshot();
        snapshot.head.state = running ? 0x101 : 0;
        for (SeatBoard& b : boards)
            b.calls.clear();
        // A busy queue holds back what is put into it. Without this the first event would go out
        // at once and two would not be waiting.
        queue->SetBusy();
        ASSERT_EQ(queue->Enqueue(view.GetId(), 80000084, nullptr, 0), 1);
        ASSERT_EQ(queue->Enqueue(view.GetId(), 80000084, nullptr, 0), 1);
        ASSERT_EQ(queue->WaitingCount(), 2u);

        // Each reset releases one event and the queue stays busy for it: two waiting become one,
        // then none. Only a third reset, with nothing left to send, frees the queue.
        Send(kTvEvResetAfterGame);
        EXPECT_EQ(queue->WaitingCount(), 1u);
        EXPECT_EQ(queue->IsBusy(), 1);
        // Clearing the boards does depend on the round: the other three seats are emptied when
        // none runs and left untouched while the next is already being played.
        for (int v = 1; v < 4; ++v)
            EXPECT_EQ(boards[v].calls.empty(), running) << v;
        Send(kTvEvResetAfterGame);
        EXPECT_EQ(queue->WaitingCount(), 0u);
        Send(kTvEvResetAfterGame);  // nothing waits: the queue is free for the next result
        EXPECT_EQ(queue->IsBusy(), 0);
        Tick();
    }
    app.gameScene = nullptr;
}

}  // namespace
