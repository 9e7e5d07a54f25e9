// The game's and the card-game layer's dispatch: each id reaches its handler with the store
// and the table view as the application holds them, the rest reaches the frame, and hostile
// bodies are dropped with one log line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/base/GameNotifyHandler.h"
#include "tests/game/base/GameBaseTestSupport.h"

namespace {

using gametest::PutWord;
using gametest::Word;

// The handler of a test: the game's, with the frame's handler of 211020 recorded.
class Handler : public CGameNotifyHandler {
public:
    // Recording here instead of running the frame's code shows whether an id was passed on by the
    // game's handler.
    void OnOnlookerLeft(const uint8_t*) override { frameCalls.push_back("OnOnlookerLeft"); }
    // As the frame's handler of 211028 hands on what follows its player records.
    void OnTablePlayers(const uint8_t* body) override { OnTablePlayersTail(body + tailAt); }
    // Set this before delivering 211028; at 0 the tail would begin at the start of the body.
    int tailAt = 0;
    std::vector<std::string> frameCalls;
};

// The application points at the recorders inside the same object, so a Table must be built in
// place: a copy would still point at the first one's members. Tests with rows build a new one for
// each row, which keeps calls and store contents from carrying over.
struct Table {
    gametest::TestGameApp app;
    gametest::RecordingTableView view;
    gametest::RecordingSideBar side;
    frametest::RecordingScene scene;
    Handler handler;

    Table()
    {
        app.view = &view;
        app.side = &side;
        app.scene = &scene;
        // The own user is 1001, the id an exchange award must carry to be shown.
        app.StartFields().userId = 1001;
        app.StartFields().chair = 1;
    }
    bool Deliver(int32_t id, const std::vector<uint8_t>& body)
    {
        // An empty body goes in as a null pointer with length 0, the form a notification without
        // data takes in these tests.
        return handler.Deliver(id, body.empty() ? nullptr : body.data(), static_cast<int>(body.size()));
    }
};

// Starts from zeros and sets the listed words by byte offset. A word past the given size makes the
// body longer than asked for.
std::vector<uint8_t> Body(size_t size, std::initializer_list<std::pair<size_t, int32_t>> words = {})
{
    std::vector<uint8_t> b(size, 0);
    for (const auto& w : words)
        PutWord(b, w.first, w.second);
    return b;
}

TEST(GameDispatch, EachIdReachesItsHandler)
{
    // calls is the complete expected list in order, and value belongs to its first entry. That
    // value is usually the body's word at 0, but for 201160 it is the chair read at offset 12, and
    // calls without an argument give 0.
    const struct Row {
        int32_t id;
        std::vector<uint8_t> body;
        std::vector<std::string> calls;
        int value;
    } rows[] = {
        {201160, Body(16, {{12, 2}}), {"OnPlayerStarted"}, 2},
        {211040, Body(544, {{0, 77}}), {"OnRoundStart"}, 77},
        {211080, Body(2136, {{0, 78}}), {"ShowGameResult"}, 78},
        {211160, Body(7448), {"ResetRound", "OnPlayersChanged"}, 0},
        {211240, Body(4, {{0, 4242}}), {"OnPlayerOffline"}, 4242},
        {211300, {}, {"ResetBoards"}, 0},
        {221165, Body(8, {{0, 5}, {4, 3}}), {"OnSeatClockNotice"}, 5},
        {221168, {}, {"OnTurnClockNotice"}, 0},
        {221170, Body(68, {{12, 0}, {60, 1}, {64, 7}}), {"OnCardsThrown"}, 0},
        {223100, Body(36, {{0, 9}, {8, 3}}), {"OnPlayerPassed"}, 9},
        {229500, Body(24, {{0, 6}, {8, 19840329}, {16, 4}, {20, 2}}), {"OnGameMessage"}, 6},
        {229550, Body(4, {{0, 3003}}), {"OnViewCardsRequest"}, 3003},
        {229570, Body(24, {{0, 11}, {12, 2}}), {"OnLookOnPermission"}, 11},
        {229580, Body(16, {{0, 12}, {4, 0}, {8, 1}, {12, 5}}), {"OnShowSeatCards"}, 12},
        {400001, Body(20, {{0, 13}}), {"SetExchangeActivity"}, 13},
        {400002, Body(20, {{0, 1001}, {16, 3}}), {"ShowTicketAward"}, 1001},
        {19840342, Body(8, {{0, 3}, {4, 10}}), {"OnQuickPhrase"}, 3},
        {19840343, Body(52, {{0, 14}}), {"OnSignInClaimed"}, 14},
        {19840344, Body(52, {{0, 15}}), {"ShowSignInState"}, 15},
        {211200, Body(40, {{0, 16}}), {"OnChatPhrase"}, 16},
    };
    for (const Row& row : rows) {
        Table t;
        EXPECT_TRUE(t.Deliver(row.id, row.body)) << row.id;
        EXPECT_EQ(t.view.Names(), row.calls) << row.id;
        // The comparison above does not stop the test, so front() needs this guard against an
        // empty list.
        if (!t.view.calls.empty()) {
            EXPECT_EQ(t.view.calls.front().value, row.value) << row.id;
        }
        // An id the game handles must not also run the frame's recorded handler.
        EXPECT_TRUE(t.handler.frameCalls.empty()) << row.id;
        EXPECT_EQ(t.handler.GetLastId(), row.id);
    }
}

// The sub id is taken from the word at 8 of a 229500. Another id resets it to 0, even when its own
// body has a word at that place.
TEST(GameDispatch, OtherIdsReachTheFrameAndAreRememberedWithoutSubId)
{
    Table t;
    // The length word 4 fits the 24 bytes exactly (20 + 4), so the message passes the check and
    // reaches the view.
    t.Deliver(229500, Body(24, {{8, 19840340}, {16, 4}}));
    EXPECT_EQ(t.handler.GetLastSubId(), 19840340);
    EXPECT_EQ(t.handler.GetLastLength(), 24);
    // The word at 8 lengthens this body to 12 bytes, so it holds a value that could be mistaken
    // for a sub id.
    t.Deliver(211020, Body(8, {{8, 19840340}}));
    EXPECT_EQ(t.handler.frameCalls, std::vector<std::string>{"OnOnlookerLeft"});
    EXPECT_EQ(t.handler.GetLastId(), 211020);
    EXPECT_EQ(t.handler.GetLastSubId(), 0);
    t.Deliver(123456, Body(12, {{8, 5}}));
    EXPECT_EQ(t.handler.GetLastId(), 123456);
    EXPECT_EQ(t.handler.GetLastSubId(), 0);
    // One entry for the three deliveries: neither 211020 nor 123456 touched the table view.
    EXPECT_EQ(t.view.Names(), std::vector<std::string>{"OnGameMessage"});
    // A 229500 too short to carry its message id remembers none.
    t.Deliver(229500, Body(11, {{0, 1}}));
    // The id takes up bytes 8 to 11, so 11 bytes end one short of it.
    EXPECT_EQ(t.handler.GetLastSubId(), 0);
}

TEST(GameDispatch, NothingReachesTheRecorderWhileRecordingIsOff)
{
    Table t;
    t.app.RoomRecord().thirdWord = 0x20000;
    t.Deliver(211300, {});
    t.Deliver(221168, {});
    // A recorded notification would add a RecordNotification entry, so the exact list proves there
    // was none even with the room record's word set.
    EXPECT_EQ(t.view.Names(), (std::vector<std::string>{"ResetBoards", "OnTurnClockNotice"}));
}

// During a game 211300 is dropped, not kept for later: after the flag is cleared and the message
// sent again there is one reset, not two.
TEST(GameDispatch, BoardsResetWaitsForTheEndOfAGame)
{
    Table t;
    t.app.SetGameRunning();
    t.Deliver(211300, {});
    EXPECT_TRUE(t.view.calls.empty());
    t.app.ClearGameRunning();
    t.Deliver(211300, {});
    EXPECT_EQ(t.view.Names(), std::vector<std::string>{"ResetBoards"});
}

// Either refusal is enough by itself, and the first row shows that the request gets through when
// neither is set.
TEST(GameDispatch, ViewCardsAskIsRefusedByTheSettingOrTheAskersBlock)
{
    const struct Row {
        int reject;
        int block;
        bool shown;
    } rows[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
    for (const Row& row : rows) {
        Table t;
        GetGameSettings().rejectLookOn = row.reject;
        GamePlayerRecord* asker = t.app.GetOnlookerRecord(0);
        *asker = frametest::Player(3003, 1, "watcher", 1);
        // Set after the record is filled, because that assignment replaces the whole record, this
        // field included.
        asker->lookOnAskBlock = row.block;
        t.Deliver(229550, Body(4, {{0, 3003}}));
        EXPECT_EQ(t.view.calls.size(), row.shown ? 1u : 0u) << row.reject << row.block;
        // A refusal is silent: the user sees no message in any of the rows.
        EXPECT_TRUE(t.scene.messages.empty());
        // The settings are shared by the whole process, so without this the refusal would leak
        // into the next row.
        GetGameSettings() = GameSettings();
    }
}

// The view gets a full 320-byte record whatever the length of the body. With n = 5 the body has 84
// bytes, the ids 90 to 94 stand at offsets 64 to 80, and slots 5 to 63 read -1. The counts 0 and
// 64 test both ends of the range.
TEST(GameDispatch, ThrownCardsArriveAsARecordOfMinusOnesPastTheBody)
{
    for (int n : {0, 1, 5, 64}) {
        Table t;
        std::vector<uint8_t> body = Body(64 + 4 * static_cast<size_t>(n), {{12, 2}, {60, n}});
        for (int i = 0; i < n; ++i)
            PutWord(body, 64 + 4 * static_cast<size_t>(i), 90 + i);
        t.Deliver(221170, body);
        // Must be an ASSERT, as the next line indexes the first call.
        ASSERT_EQ(t.view.calls.size(), 1u) << n;
        const std::vector<uint8_t>& record = t.view.calls[0].bytes;
        EXPECT_EQ(Word(record, 12), 2);
        EXPECT_EQ(Word(record, 60), n);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(Word(record, 64 + 4 * static_cast<size_t>(i)), i < n ? 90 + i : -1) << n << " " << i;
    }
}

// One table lives through a whole game, so the steps depend on each other: ready chair, start,
// result, end of round, turn clock. Moving a delivery changes what the later checks see.
TEST(GameDispatch, StoreFollowsStartsResultsAndReadyChairs)
{
    Table t;
    CTableStateStore& store = t.app.Store();
    t.Deliver(201160, Body(16, {{12, 3}}));
    EXPECT_EQ(store.IsChairReady(3), 1);
    EXPECT_EQ(t.view.calls.at(0).value, 3);

    // Seeded with values the start must treat differently: the old result has to be cleared, while
    // the points, which lie beyond the 544 bytes of start information, have to stay.
    store.GetGameResult()->roundOver = 5;
    store.GetSnapshot()->tablePoints = 35;  // past the start information
    // The word at 32 comes back as the game number and the one at 36 as the base silver.
    std::vector<uint8_t> start = Body(544, {{32, 4}, {36, 200}, {60, 1}});
    t.Deliver(211040, start);
    EXPECT_EQ(t.app.IsGameRunning(), 1);
    // The start also takes back the ready mark that 201160 set above.
    EXPECT_EQ(store.IsChairReady(3), 0);
    EXPECT_EQ(store.GetGameResult()->roundOver, 0);
    EXPECT_EQ(store.GetGameNumber(), 4);
    EXPECT_EQ(store.GetBaseSilver(), 200);
    EXPECT_EQ(store.GetSnapshot()->tablePoints, 35);

    // The count at 1876 and the block from 1880 on are copied into the snapshot's head. Index 30
    // lies at 1880 + 120 = 2000, so a copy that stopped early would show.
    std::vector<uint8_t> result = Body(2136, {{1876, 3}, {1880, 120}, {1880 + 4 * 30, 80}});
    t.Deliver(211080, result);
    EXPECT_EQ(store.GetStateWord(), 0);
    EXPECT_EQ(t.app.IsGameRunning(), 1) << "a game that does not end the round leaves the flag";
    EXPECT_EQ(store.GetSnapshot()->head.roundBlockCount, 3);
    EXPECT_EQ(store.GetSnapshot()->head.roundBlock[0], 120);
    EXPECT_EQ(store.GetSnapshot()->head.roundBlock[30], 80);

    // The word at 1128 is the result's roundOver. It was 0 in the first delivery, which left the
    // game running; with 1 the same body ends it.
    PutWord(result, 1128, 1);
    t.Deliver(211080, result);
    EXPECT_EQ(t.app.IsGameRunning(), 0);
    EXPECT_EQ(store.GetGameResult()->roundOver, 1);

    t.Deliver(221168, {});
    EXPECT_EQ(store.GetStateWord(), 0x101);
}

// A snapshot overwrites the store's own as a block of 7448 bytes. The word set at 7440, close to
// the end, makes a copy that is cut short fail the comparison.
TEST(GameDispatch, SnapshotReplacesTheStoresAndTellsTheSideBar)
{
    for (int match : {0, 1}) {
        Table t;
        t.app.match = match;
        std::vector<uint8_t> snapshot = Body(7448, {{56, 2}, {64, 25}, {7440, 9}});
        t.Deliver(211160, snapshot);
        EXPECT_EQ(std::memcmp(t.app.Store().GetSnapshot(), snapshot.data(), 7448), 0);
        // The seconds come from the word at 64 of the snapshot just stored, not from a separate
        // field.
        EXPECT_EQ(t.app.GetTurnSeconds(), 25);
        // Exactly one of the two side-bar calls is made, chosen by whether this is a match.
        EXPECT_EQ(t.side.calls, std::vector<std::string>{match ? "RefreshMatchListBar" : "OnTableStatus"});
        // The order counts: the old round is cleared before the players are shown anew.
        EXPECT_EQ(t.view.Names(), (std::vector<std::string>{"ResetRound", "OnPlayersChanged"}));
    }
}

// The word at 0 names the user. For 1002 neither the chat nor the view hears of it; for 1001, the
// table's own user, both do.
TEST(GameDispatch, ExchangeAwardIsOnlyForTheOwnUser)
{
    Table t;
    t.Deliver(400002, Body(20, {{0, 1002}, {16, 3}}));
    EXPECT_TRUE(t.view.calls.empty());
    EXPECT_TRUE(t.side.chat.empty());
    t.Deliver(400002, Body(20, {{0, 1001}, {16, 3}}));
    ASSERT_EQ(t.side.chat.size(), 1u);
    // The 3 is the word at 16, put into the chat markup; the line break at the end is part of the
    // text.
    EXPECT_EQ(t.side.chat[0], " <z=qz系统通知> 恭喜您获得<c=255> 3 <>张兑换券 \r\n");
    EXPECT_EQ(t.view.Names(), std::vector<std::string>{"ShowTicketAward"});
}

// The word at 8 picks the sentence: 1 gives the forced one with the cost, 0 the plain one.
TEST(GameDispatch, GameEndedByLeaveShowsWhoLeftAndWhatItCost)
{
    const struct Row {
        int32_t forced;
        std::string text;
    } rows[] = {
        {1, "阿明 已经强行退出，游戏结束。(扣除30两,20分)"},
        {0, "阿明 已经离开，游戏结束。"},
    };
    for (const Row& row : rows) {
        Table t;
        *t.app.GetSeatRecord(2) = frametest::Player(1003, 2, "阿明");
        // Seat 2 supplies the name, so its record is filled first. The amounts arrive negative,
        // -20 points at 20 and -30 silver at 24, and are shown without the sign.
        t.Deliver(211000, Body(28, {{4, 2}, {8, row.forced}, {20, -20}, {24, -30}}));
        ASSERT_EQ(t.scene.messages.size(), 1u);
        // Compares only as many bytes as the expected text has, so more may follow it in the
        // message.
        EXPECT_EQ(t.scene.messages[0].text.substr(0, row.text.size()), row.text.substr(0, row.text.size()))
            << t.scene.messages[0].text;
        EXPECT_EQ(t.scene.messages[0].count, 10);
        EXPECT_EQ(t.scene.messages[0].style, 48);
        EXPECT_EQ(t.scene.messages[0].picture, "zvf抱歉");
    }
}

// One delivery reaches both recorders. The side bar's event is not 80000057, so it lands in calls
// and not in chat.
TEST(GameDispatch, TableChatGoesToTheBubbleThenTheSideBar)
{
    Table t;
    t.Deliver(211200, Body(64, {{0, 7}}));
    EXPECT_EQ(t.view.Names(), std::vector<std::string>{"OnChatPhrase"});
    EXPECT_EQ(t.side.calls, std::vector<std::string>{"event 80000059"});
}

// ---- hostile bodies -------------------------------------------------------------------------

TEST(GameDispatch, HostileBodiesAreDroppedWithOneLogLine)
{
    // The rows cover four kinds of bad body: one byte under the fixed size, a length beyond the
    // data (20 + 5 is more than 24), a seat outside 0 to 3, and a phrase above 10. Each breaks one
    // rule and keeps the others, so the drop can be put down to that rule.
    const struct Row {
        const char* what;
        int32_t id;
        std::vector<uint8_t> body;
    } rows[] = {
        {"201160 a byte short", 201160, Body(15)},
        {"211240 a byte short", 211240, Body(3)},
        {"221165 a byte short", 221165, Body(7)},
        {"221170 a byte short", 221170, Body(63)},
        {"223100 a byte short", 223100, Body(35)},
        {"229500 a byte short", 229500, Body(19)},
        {"229500 data past its end", 229500, Body(24, {{16, 5}})},
        {"229500 a chair message without its chair", 229500, Body(22, {{8, 19840324}, {16, 2}})},
        {"229500 a chair message for seat 4", 229500, Body(24, {{8, 19840329}, {16, 4}, {20, 4}})},
        {"229550 a byte short", 229550, Body(3)},
        {"229570 a byte short", 229570, Body(23)},
        {"229580 a byte short", 229580, Body(11)},
        {"211040 a byte short", 211040, Body(543)},
        {"211160 a byte short", 211160, Body(7447)},
        {"211080 a byte short", 211080, Body(2135)},
        {"211000 a byte short", 211000, Body(27)},
        {"400001 a byte short", 400001, Body(19)},
        {"400002 a byte short", 400002, Body(19, {{0, 1001}})},
        {"19840342 a byte short", 19840342, Body(7)},
        {"19840343 a byte short", 19840343, Body(51)},
        {"19840344 a byte short", 19840344, Body(51)},
        {"201160 seat 4", 201160, Body(16, {{12, 4}})},
        {"201160 seat -1", 201160, Body(16, {{12, -1}})},
        {"221165 seat 4", 221165, Body(8, {{4, 4}})},
        {"221165 seat -1", 221165, Body(8, {{4, -1}})},
        {"221170 seat 4", 221170, Body(68, {{12, 4}, {60, 1}})},
        {"223100 seat -1", 223100, Body(36, {{8, -1}})},
        {"229570 seat 4", 229570, Body(24, {{12, 4}})},
        {"229580 seat -1", 229580, Body(16, {{4, -1}, {8, 1}})},
        {"211000 seat 4", 211000, Body(28, {{4, 4}})},
        {"19840342 seat 4", 19840342, Body(8, {{0, 4}})},
        {"19840342 phrase 11", 19840342, Body(8, {{0, 1}, {4, 11}})},
    };
    for (const Row& row : rows) {
        Table t;
        // Gives the store something to lose: a handler that cleared the ready chairs before
        // checking the body would be caught below.
        t.app.Store().GetTableInfo()->base.seatStatus[0] = 2;
        // Taken after the seeding and before the delivery, so that any byte a rejected body
        // changes shows up.
        const TableSnapshot snapshot = *t.app.Store().GetSnapshot();
        const GameResult result = *t.app.Store().GetGameResult();
        // A rejected 229500 may be reported under either wording, so the two counts are added and
        // the sum must rise by exactly one.
        const int before =
            gametest::CountLogLines("notification ") + gametest::CountLogLines("game message ");
        t.Deliver(row.id, row.body);
        EXPECT_TRUE(t.view.calls.empty()) << row.what;
        EXPECT_TRUE(t.scene.messages.empty()) << row.what;
        EXPECT_TRUE(t.side.chat.empty()) << row.what;
        EXPECT_EQ(gametest::CountLogLines("notification ") + gametest::CountLogLines("game message "),
                  before + 1)
            << row.what;
        EXPECT_EQ(std::memcmp(&snapshot, t.app.Store().GetSnapshot(), sizeof(snapshot)), 0) << row.what;
        EXPECT_EQ(std::memcmp(&result, t.app.Store().GetGameResult(), sizeof(result)), 0) << row.what;
        EXPECT_EQ(t.app.Store().IsChairReady(0), 1) << row.what;
        EXPECT_EQ(t.app.IsGameRunning(), 0) << row.what;
    }
}

TEST(GameDispatch, CountsAreKeptToTheIdsPresentAndBadIdsReadMinusOne)
{
    {
        // 70 ids announced in a body of 100 bytes: the 9 present are taken.
        Table t;
        // 100 - 64 leaves 36 bytes, which is 9 ids, so the count is rewritten from 70 to 9. The id
        // 162 at index 4 turns into -1 but keeps its place and still counts.
        std::vector<uint8_t> body = Body(100, {{12, 1}, {60, 70}});
        for (int i = 0; i < 9; ++i)
            PutWord(body, 64 + 4 * static_cast<size_t>(i), i == 4 ? 162 : i);
        t.Deliver(221170, body);
        ASSERT_EQ(t.view.calls.size(), 1u);
        const std::vector<uint8_t>& record = t.view.calls[0].bytes;
        EXPECT_EQ(Word(record, 60), 9);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(Word(record, 64 + 4 * static_cast<size_t>(i)), i < 9 && i != 4 ? i : -1) << i;
        // The excess count and the bad id share a single log line.
        EXPECT_EQ(gametest::CountLogLines("notification 221170"), 1);
    }
    {
        // Ids the body carries past its count are no cards of the throw.
        Table t;
        // Slot 2 at offset 72 must read -1 although the body holds 12 there: the smaller of count
        // and ids present decides.
        std::vector<uint8_t> body = Body(64 + 4 * 5, {{12, 1}, {60, 2}});
        for (int i = 0; i < 5; ++i)
            PutWord(body, 64 + 4 * static_cast<size_t>(i), 10 + i);
        t.Deliver(221170, body);
        ASSERT_EQ(t.view.calls.size(), 1u);
        EXPECT_EQ(Word(t.view.calls[0].bytes, 60), 2);
        EXPECT_EQ(Word(t.view.calls[0].bytes, 68), 11);
        EXPECT_EQ(Word(t.view.calls[0].bytes, 72), -1);
        EXPECT_EQ(Word(t.view.calls[0].bytes, 80), -1);
    }
    {
        // A throw record and more: the bytes past 320 are ignored.
        Table t;
        // The first block of this test already logged the same id, so only the increase can be
        // checked.
        const int before = gametest::CountLogLines("notification 221170");
        std::vector<uint8_t> body = Body(400, {{12, 1}, {60, 64}});
        // 84 ids fill the 400 bytes exactly ((400 - 64) / 4). Slot 63, at offset 316, is the last
        // one that fits the record.
        for (int i = 0; i < 84; ++i)
            PutWord(body, 64 + 4 * static_cast<size_t>(i), i);
        t.Deliver(221170, body);
        ASSERT_EQ(t.view.calls.size(), 1u);
        EXPECT_EQ(Word(t.view.calls[0].bytes, 60), 64);
        EXPECT_EQ(Word(t.view.calls[0].bytes, 316), 63);
        EXPECT_EQ(gametest::CountLogLines("notification 221170"), before + 1);
    }
    {
        // A seat's cards: more than 64 is cut to 64, an id of 162 reads -1.
        Table t;
        // All 70 ids are present here, so the limit of 64 comes from the record's size and not
        // from the body.
        std::vector<uint8_t> body = Body(12 + 4 * 70, {{4, 2}, {8, 70}});
        for (int i = 0; i < 70; ++i)
            PutWord(body, 12 + 4 * static_cast<size_t>(i), i == 0 ? 162 : i);
        t.Deliver(229580, body);
        ASSERT_EQ(t.view.calls.size(), 1u);
        const std::vector<uint8_t>& record = t.view.calls[0].bytes;
        EXPECT_EQ(Word(record, 4), 2);
        EXPECT_EQ(Word(record, 8), 64);
        EXPECT_EQ(Word(record, 12), -1);
        EXPECT_EQ(Word(record, 12 + 4 * 63), 63);
        EXPECT_EQ(gametest::CountLogLines("notification 229580"), 1);
    }
    {
        // The same inside a game message.
        Table t;
        // The message's data starts at 20, with its seat at 24, its count at 28 and its ids from
        // 32 on. Of the 20 data bytes 12 are head, which leaves room for 2 ids, so the count 5
        // becomes 2.
        std::vector<uint8_t> body =
            Body(20 + 12 + 8, {{8, 19840337}, {16, 20}, {24, 3}, {28, 5}, {32, 7}, {36, 8}});
        t.Deliver(229500, body);
        ASSERT_EQ(t.view.calls.size(), 1u);
        const std::vector<uint8_t>& envelope = t.view.calls[0].bytes;
        EXPECT_EQ(Word(envelope, 20 + 8), 2);
        EXPECT_EQ(Word(envelope, 20 + 12), 7);
        EXPECT_EQ(Word(envelope, 20 + 16), 8);
        // This word starts at 40, where the body sent ended. The recorder copies 20 bytes plus the
        // length word, so the envelope handed to the view must carry a length that covers the
        // filled-up record.
        EXPECT_EQ(Word(envelope, 20 + 20), -1);
    }
}

TEST(GameDispatch, PlayersTailStartsTheGameOnlyWithAWholeStartInformation)
{
    // The start information follows a 64-byte head and 8 player records. Using sizeof keeps the
    // offset right if the record changes.
    const int tailAt = 64 + 8 * static_cast<int>(sizeof(PlayerInfoRecord));
    for (int extra : {544, 543, 0}) {
        Table t;
        t.handler.tailAt = tailAt;
        // With extra = 0 the word written at tailAt still adds 4 bytes, so that case delivers a
        // tail of 4 bytes. Only the full 544 may start the game.
        t.Deliver(211028, Body(static_cast<size_t>(tailAt + extra), {{static_cast<size_t>(tailAt), 6}}));
        EXPECT_EQ(t.view.Names().size(), extra == 544 ? 1u : 0u) << extra;
        EXPECT_EQ(t.app.IsGameRunning(), extra == 544 ? 1 : 0) << extra;
    }
}

}  // namespace
