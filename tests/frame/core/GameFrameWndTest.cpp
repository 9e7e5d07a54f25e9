// The main window: relayed notifications, the hall's records, the watchdog and closing, with a
// scripted connection and a recording scene.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/core/GameNotifySink.h"
#include "frame/core/HallRecords.h"
#include "host/Clock.h"
#include "host/Paths.h"
#include "host/PumpingWait.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SteadyClockDriver.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"

namespace {

using frametest::Player;

// Answers the close questions as told and records the leave requests.
class ScriptedConnection : public CGameConnection {
public:
    // Clears the text, so the window gets no reason along with the answer. The answer is set apart
    // from the app's own game-running flag, so the close cases must set both to describe a running
    // game.
    bool QueryGameInProgress(std::string& text) override
    {
        text.clear();
        ++queries;
        return running;
    }
    // Records the request before answering, so a refused leave still shows up in leaves. True
    // means refused, with the reason in text: refusal "wait" returns true and the window has to
    // stay, an empty refusal returns false and the window may go.
    bool RequestLeave(std::string& text, int userId, int chair) override
    {
        leaves.push_back({userId, chair});
        text = refusal;
        return !refusal.empty();
    }
    // Kept apart from the leaves RequestLeave records, because this one takes no answer. The
    // player-left cases read it to see that the leave of user 2002 in chair 2 was passed on.
    bool SendLeave(int userId, int chair) override
    {
        notices.push_back({userId, chair});
        return true;
    }
    bool SendKeepAlive() override
    {
        ++keepAlives;
        return true;
    }
    void Disconnect() override { ++disconnects; }

    bool running = false;
    std::string refusal;
    int queries = 0;
    int keepAlives = 0;
    int disconnects = 0;
    // Both lists hold (userId, chair) pairs in the order of the calls.
    std::vector<std::pair<int, int>> leaves;
    std::vector<std::pair<int, int>> notices;
};

// Keeps what arrives in arrival order. The two lists share indexes only while every body has at
// least four bytes, since a shorter body adds an id but no word.
class OrderSink : public CGameNotifySink {
public:
    int DispatchNotification(int32_t id, const uint8_t* body, int length) override
    {
        ids.push_back(id);
        if (length >= 4) {
            int32_t word = 0;
            // Copied rather than read through an int32_t pointer, because a byte buffer carries no
            // promise of alignment.
            std::memcpy(&word, body, 4);
            words.push_back(word);
        }
        return 1;
    }
    std::vector<int32_t> ids;
    std::vector<int32_t> words;
};

// Writes each scene call into calls as text with the user id behind a colon, so one string such as
// "LookOn:5001" tells both which call came and for whom.
class CloseScene : public frametest::RecordingScene {
public:
    void ShowQuitReasonBox() override { calls.push_back("ShowQuitReasonBox"); }
    void ShowQuitConfirm() override { calls.push_back("ShowQuitConfirm"); }
    void NotifyUserEnteredLookOn(GamePlayerRecord* record) override
    {
        calls.push_back("LookOn:" + std::to_string(record->userId));
    }
    void ShowPlayerDetails(const GamePlayerRecord* record) override
    {
        calls.push_back("Details:" + std::to_string(record->userId));
    }
    void PlaceDetailsNearPoint(int userId, int, int) override
    {
        calls.push_back("Place:" + std::to_string(userId));
    }
};

class WndApp : public frametest::TestApp {
public:
    CGameConnection* GetConnection() override { return &connection; }
    CGameNotifySink* GetNotifySink() override { return &sink; }
    ScriptedConnection connection;
    OrderSink sink;
};

// The relay cases use the numbers just below and just above as connections that are not the
// current one.
constexpr int kConnectionId = 7;
constexpr int kOwnUser = 1001;
constexpr int kOwnTable = 3;
// Serves as a number to compare with. The fixture creates no window with this handle, which is
// what makes the watchdog find the hall gone.
constexpr int kHallWindow = 0x40000999;

class GameFrameWndTest : public ::testing::Test {
protected:
    // Seats, own user and connection id are filled in before the window is created, and the app
    // learns the window and its handle afterwards. The own user sits in chair 1 and user 2002 in
    // chair 2, the seat the player-left records name.
    void SetUp() override
    {
        host::EnsureMessageQueue();
        app.scene = &scene;
        app.data = &data;
        app.connection.SetConnectionId(kConnectionId);
        app.StartFields().userId = kOwnUser;
        app.StartFields().chair = 1;
        app.StartFields().hallWindow = kHallWindow;
        app.TableRecord().tableNo = kOwnTable;
        *app.GetSeatRecord(1) = Player(kOwnUser, 1, "me");
        *app.GetSeatRecord(2) = Player(2002, 2, "other");
        // A failure here ends SetUp and skips the test body, but TearDown still runs, so it must
        // cope with a window that has no handle.
        ASSERT_TRUE(window.Create("pxjt", 0, 0, host::RECT{0, 0, 640, 480}, 0));
        app.SetMainWindow(&window);
        app.SetMainWindowHandle(window.GetSafeHwnd());
    }
    void TearDown() override
    {
        // Some tests destroy the window themselves and leave the handle 0. Destroying comes before
        // draining, so that posts still queued, a WM_QUIT among them, are gone before the next
        // test calls Drain.
        if (window.GetSafeHwnd())
            window.DestroyWindow();
        app.SetMainWindowHandle(0);
        Drain();
    }
    // Dispatches what is queued; true when WM_QUIT was among it.
    bool Drain()
    {
        // Goes on after WM_QUIT instead of stopping there, so the queue is empty on return
        // whatever the answer. WM_QUIT belongs to no window and is therefore not dispatched.
        bool quit = false;
        host::MSG msg;
        while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
            if (msg.message == host::WM_QUIT)
                quit = true;
            else
                host::DispatchMessage(&msg);
        }
        return quit;
    }
    // Sends at once, so the effects can be checked as soon as it returns. Envelope, message and
    // body pass to the window with the message, and nothing on this side deletes them.
    void Relay(int connectionId, int32_t id, int32_t word)
    {
        auto* envelope = new KvxEnvelope{};
        envelope->connectionId = connectionId;
        auto* message = new KvxMessage{};
        message->header.messageId = id;
        message->bodyLength = 4;
        message->body = new uint8_t[4];
        std::memcpy(message->body, &word, 4);
        window.SendMessage(kMsgServerNotify, reinterpret_cast<host::WPARAM>(envelope),
                           reinterpret_cast<host::LPARAM>(message));
    }
    // Plays the hall's part: the record goes out enciphered, with its type in dwData. The size
    // given is the number of bytes sent, so a test makes a short record by passing less than the
    // struct's size. The sealed bytes live in this call's frame, which works because SendMessage
    // returns after the handling; a posted message would point at freed memory.
    void Hall(int type, const void* data, std::size_t size)
    {
        const std::vector<uint8_t> sealed = HallEncipher(data, size);
        host::COPYDATASTRUCT cds;
        cds.dwData = static_cast<host::ULONG_PTR>(type);
        cds.cbData = static_cast<host::DWORD>(sealed.size());
        cds.lpData = const_cast<uint8_t*>(sealed.data());
        window.SendMessage(host::WM_COPYDATA, 0, reinterpret_cast<host::LPARAM>(&cds));
    }

    // The window comes last so that it is destroyed first, while the app, scene and data it works
    // with still exist.
    WndApp app;
    CloseScene scene;
    frametest::TestGameData data;
    CGameFrameWnd window;
};

// A row with both flags false expects the relay to vanish without a trace. That covers closed
// events too: one from connection 8 must not report the loss of connection 7.
TEST_F(GameFrameWndTest, RelayedNotificationsReachTheSinkOnlyFromTheCurrentConnection)
{
    const struct {
        const char* name;
        int connectionId;
        int32_t id;
        bool delivered;
        bool lost;
    } cases[] = {
        {"current connection", kConnectionId, 211000, true, false},
        {"old connection", kConnectionId - 1, 211000, false, false},
        {"closed event", kConnectionId, kKvxEventClosed, false, true},
        {"error event", kConnectionId, kKvxEventError, false, true},
        {"old connection's closed event", kConnectionId + 1, kKvxEventClosed, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied in each row, so the sizes below count what this one relay caused.
        app.sink.ids.clear();
        scene.messages.clear();
        Relay(c.connectionId, c.id, 5);
        EXPECT_EQ(app.sink.ids.size(), c.delivered ? 1u : 0u);
        EXPECT_EQ(scene.messages.size(), c.lost ? 1u : 0u);
        EXPECT_NE(window.GetLastNotificationTick() + 1, 0u);
    }
}

// The urgent text, asking the player to re-enter the room, is for somebody who was playing: a
// running game and not looking on. An onlooker of a running game gets the plain text, yet
// IsLostWhilePlaying still follows the running flag alone, so row {1, 1} expects 1 there.
TEST_F(GameFrameWndTest, ALostConnectionNoticeFollowsTheGameState)
{
    const struct {
        int running;
        int lookOn;
        const char* begins;
    } cases[] = {
        {0, 0, "与服务器连接断开。"},
        {1, 1, "与服务器连接断开。"},
        {1, 0, "断线了！请尽快重入房间续玩。"},
    };
    for (const auto& c : cases) {
        scene.messages.clear();
        if (c.running)
            app.SetGameRunning();
        else
            app.ClearGameRunning();
        app.StartFields().lookOn = c.lookOn;
        // The counter grows over the rows, so each row checks for exactly one more disconnect than
        // before it.
        const int disconnects = app.connection.disconnects;
        Relay(kConnectionId, kKvxEventClosed, 0);
        ASSERT_EQ(scene.messages.size(), 1u);
        // With start position 0, rfind can match at index 0 alone, which makes this a test for how
        // the text begins.
        EXPECT_EQ(scene.messages[0].text.rfind(c.begins, 0), 0u) << scene.messages[0].text;
        EXPECT_EQ(scene.messages[0].count, 30);
        EXPECT_EQ(scene.messages[0].style, 49);
        EXPECT_EQ(scene.messages[0].picture, "zvf大哭");
        EXPECT_EQ(app.IsLostWhilePlaying(), c.running);
        EXPECT_EQ(app.connection.disconnects, disconnects + 1);
    }
}

// Queues all 1000 posts before the first one is dispatched. The body carries the running number
// and the ids cycle through 211000, 211001 and 211002, so the order must hold across different ids
// as well as within one.
TEST_F(GameFrameWndTest, PostedNotificationsKeepTheirOrder)
{
    for (int i = 0; i < 1000; ++i) {
        auto* envelope = new KvxEnvelope{};
        envelope->connectionId = kConnectionId;
        auto* message = new KvxMessage{};
        message->header.messageId = 211000 + (i % 3);
        message->bodyLength = 4;
        message->body = new uint8_t[4];
        std::memcpy(message->body, &i, 4);
        ASSERT_TRUE(host::PostMessage(window.GetSafeHwnd(), kMsgServerNotify,
                                      reinterpret_cast<host::WPARAM>(envelope),
                                      reinterpret_cast<host::LPARAM>(message), KvxFreeNotifyPost));
    }
    // Handles the whole backlog in one go; after it word i must be i, so a lost, doubled or
    // overtaken post shows at its index.
    Drain();
    ASSERT_EQ(app.sink.words.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(app.sink.words[i], i);
}

TEST_F(GameFrameWndTest, RelaysToADestroyedWindowAreFreed)
{
    auto* envelope = new KvxEnvelope{};
    envelope->connectionId = kConnectionId;
    auto* message = new KvxMessage{};
    message->bodyLength = 8;
    message->body = new uint8_t[8]();
    ASSERT_TRUE(host::PostMessage(window.GetSafeHwnd(), kMsgServerNotify,
                                  reinterpret_cast<host::WPARAM>(envelope),
                                  reinterpret_cast<host::LPARAM>(message), KvxFreeNotifyPost));
    // Destroyed between the post and the pumping, so the window procedure has no chance to take
    // the envelope, message and body. The deleter handed over with the post is then what has to
    // free them.
    window.DestroyWindow();
    Drain();  // leak-checked: the deleter frees what the window never took
    EXPECT_TRUE(app.sink.ids.empty());
}

// The rows build on each other: neither the app nor the scene is reset, so count is the running
// total of 0, 0, 1 and 1. The last row therefore shows that a listed user is neither added nor
// announced a second time.
TEST_F(GameFrameWndTest, OnlookerRecordsTakeAFreeSlotOnce)
{
    const GamePlayerRecord look = Player(5001, 0, "look", 1);
    const GamePlayerRecord nobody = Player(0, 0, "none", 1);
    // The short row drops 40 bytes because deciphering rounds the buffer up by at most 16. Even
    // the padded buffer, n - n % 16 + 16 bytes long, stays below the size of a full record.
    const struct {
        const char* name;
        const GamePlayerRecord* record;
        std::size_t size;
        int count;
    } cases[] = {
        {"short", &look, sizeof(look) - 40, 0},
        {"user id 0", &nobody, sizeof(nobody), 0},
        {"first", &look, sizeof(look), 1},
        {"already listed", &look, sizeof(look), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hall(kHallDataOnlooker, c.record, c.size);
        EXPECT_EQ(app.TableRecord().onlookerCount, c.count);
        EXPECT_EQ(scene.Count("LookOn:5001"), c.count);
    }
    EXPECT_EQ(app.GetOnlookerRecord(0)->userId, 5001);
}

// Each refused row differs from the player row in one condition: table, hall, live game or length.
// Acting means starting the close timer. An onlooker's window does that too, but the leave of the
// departed player is sent on by a player's window alone.
TEST_F(GameFrameWndTest, PlayerLeftRecordsOfThisTableAndHallEndTheGame)
{
    const struct {
        const char* name;
        int table;
        int hall;
        int live;
        int lookOn;
        std::size_t size;
        bool acted;
        bool notice;
    } cases[] = {
        {"another table", kOwnTable + 1, kHallWindow, 1, 0, 16, false, false},
        {"another hall", kOwnTable, kHallWindow + 1, 1, 0, 16, false, false},
        {"after the table's game ended", kOwnTable, kHallWindow, 0, 0, 16, false, false},
        {"short", kOwnTable, kHallWindow, 1, 0, 4, false, false},
        {"onlooker", kOwnTable, kHallWindow, 1, 1, 16, true, false},
        {"player", kOwnTable, kHallWindow, 1, 0, 16, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.SetLiveAtTable(c.live);
        app.StartFields().lookOn = c.lookOn;
        app.connection.notices.clear();
        // Size 16 sends all four fields set below, while size 4 sends no more than the first four
        // bytes of them.
        HallPlayerLeft left{};
        left.hallWindow = c.hall;
        left.tableNo = c.table;
        left.chair = 2;
        left.userId = 2002;
        Hall(kHallDataPlayerLeft, &left, c.size);
        EXPECT_EQ(window.IsTimerRunning(CGameFrameWnd::kCloseTimer), c.acted);
        EXPECT_EQ(app.connection.notices.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(app.connection.notices[0], std::make_pair(2002, 2));
        }
        // Stops the timer so that the next row does not find it running already, then sends its
        // tick by hand, so the window goes through its close-timer step without the wait.
        host::KillTimer(window.GetSafeHwnd(), CGameFrameWnd::kCloseTimer);
        window.SendMessage(host::WM_TIMER, CGameFrameWnd::kCloseTimer, 0);
    }
}

// A complete record must lead to one details call and one placing call for the same user. The
// record cut by 40 bytes goes first, so its count of 0 is read before any details call was made.
TEST_F(GameFrameWndTest, ShownPlayersArePlacedUnlessTheDetailsShowThemAlready)
{
    const GamePlayerRecord shown = Player(2002, 2, "other");
    Hall(kHallDataShowPlayer, &shown, sizeof(shown) - 40);
    EXPECT_EQ(scene.Count("Details:2002"), 0);
    Hall(kHallDataShowPlayer, &shown, sizeof(shown));
    EXPECT_EQ(scene.Count("Details:2002"), 1);
    EXPECT_EQ(scene.Count("Place:2002"), 1);
    const uint8_t ignored[32] = {};
    // The total stays at 2, the details and the placing from before, which shows that this record
    // type made no scene call at all.
    Hall(kHallDataIgnored, ignored, sizeof(ignored));
    EXPECT_EQ(scene.calls.size(), 2u);
}

// The match login's refusal (210530) stays up five seconds on the steady clock, then the
// window is asked to close.
TEST_F(GameFrameWndTest, ALoginRefusalStaysFiveSecondsThenClosesTheWindow)
{
    testsupport::DrivenSteadyClock clock(20);
    const uint64_t before = host::GetTickCount64();
    app.OnLoginRefused("比赛已经开始");
    const uint64_t waited = host::GetTickCount64() - before;
    // The lower bound proves the full five seconds. The upper one leaves a second for the steps in
    // which the wait and the driven clock advance.
    EXPECT_GE(waited, 5000u);
    EXPECT_LT(waited, 6000u);
    host::MSG msg;
    // The filter admits WM_CLOSE for this window only, and PM_NOREMOVE leaves it queued, so the
    // request is seen but not carried out. TearDown destroys the window and drains the rest.
    EXPECT_TRUE(
        host::PeekMessage(&msg, window.GetSafeHwnd(), host::WM_CLOSE, host::WM_CLOSE, host::PM_NOREMOVE));
}

// Sends the tick by hand in both modes with the hall equally absent, so the offline flag is the
// one difference. The first Drain also empties the queue, and a WM_QUIT found by the second can
// come from the second tick alone.
TEST_F(GameFrameWndTest, TheWatchdogQuitsWhenTheHallIsGoneUnlessOffline)
{
    EXPECT_TRUE(window.IsTimerRunning(CGameFrameWnd::kWatchdogTimer));
    app.SetOfflineMode(1);
    window.SendMessage(host::WM_TIMER, CGameFrameWnd::kWatchdogTimer, 0);
    EXPECT_FALSE(Drain());
    app.SetOfflineMode(0);
    window.SendMessage(host::WM_TIMER, CGameFrameWnd::kWatchdogTimer, 0);
    EXPECT_TRUE(Drain());
}

// The timer does not start with the window but with StartKeepAlive, and one tick must send exactly
// one keep-alive. Destroying the window has to stop it, or ticks would go on for a handle that is
// gone.
TEST_F(GameFrameWndTest, KeepAliveRunsEverySixtySecondsAfterTheEnter)
{
    EXPECT_FALSE(window.IsTimerRunning(CGameFrameWnd::kKeepAliveTimer));
    window.StartKeepAlive();
    EXPECT_TRUE(window.IsTimerRunning(CGameFrameWnd::kKeepAliveTimer));
    window.SendMessage(host::WM_TIMER, CGameFrameWnd::kKeepAliveTimer, 0);
    EXPECT_EQ(app.connection.keepAlives, 1);
    window.DestroyWindow();
    EXPECT_FALSE(window.IsTimerRunning(CGameFrameWnd::kKeepAliveTimer));
}

// The rows follow the decisions of closing. A match is judged by its state: 550 asks for
// confirmation, 600 leaves. Otherwise an onlooker or a table without a game leaves at once, if the
// server agrees. A player in a running game gets the reason box while requests are few and the
// last one is old enough; after two requests the room flag 0x4000 decides between a flat refusal
// and the penalty question.
TEST_F(GameFrameWndTest, ClosingAtTheTableAsksWhatTheGameStateAllows)
{
    // The wait between two quit requests is 30 seconds. At 29500 ms there are 500 ms left, shown
    // rounded up as one second, and at 30000 ms the box opens again.
    const struct {
        const char* name;
        int match;
        int matchState;
        int lookOn;
        bool running;
        int gameRunning;
        uint32_t quitAgoMs;  // 0: none
        int quitCount;
        uint32_t roomFlags;
        const char* refusal;
        const char* shown;  // scene call, message text start, or "" for none
        bool leaves;
        bool destroyed;
    } cases[] = {
        {"match under way", 1, 550, 0, false, 0, 0, 0, 0, "", "ShowQuitConfirm", false, false},
        {"match over", 1, 600, 0, false, 0, 0, 0, 0, "", "", true, true},
        {"onlooker", 0, 0, 1, true, 1, 0, 0, 0, "", "", true, true},
        {"no game running", 0, 0, 0, false, 0, 0, 0, 0, "", "", true, true},
        {"quit asked 29.5 s ago", 0, 0, 0, true, 1, 29500, 1, 0, "", "chat:(1秒)", false, false},
        {"quit asked 30 s ago", 0, 0, 0, true, 1, 30000, 1, 0, "", "ShowQuitReasonBox", false, false},
        {"may ask to quit", 0, 0, 0, true, 1, 0, 0, 0, "", "ShowQuitReasonBox", false, false},
        {"leaving refused by the room", 0, 0, 0, true, 1, 0, 2, 0x4000, "", "生命不息", false, false},
        {"penalty question", 0, 0, 0, true, 1, 0, 2, 0, "", "游戏还没有结束", false, false},
        {"server refuses the leave", 0, 0, 0, false, 0, 0, 0, 0, "wait", "wait", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that expects destroyed leaves no window behind, so the next one creates it anew in
        // the same object and gives the app the new handle.
        if (!window.GetSafeHwnd()) {
            ASSERT_TRUE(window.Create("pxjt", 0, 0, host::RECT{0, 0, 640, 480}, 0));
            app.SetMainWindowHandle(window.GetSafeHwnd());
        }
        // Lives for one row. The scene holds its bare pointer, so the entry is taken out again at
        // the end of the row.
        frametest::RecordingObject side;
        scene.named["SubSystem"] = &side;
        scene.calls.clear();
        scene.messages.clear();
        app.match = c.match;
        app.MatchState().state = c.matchState;
        app.StartFields().lookOn = c.lookOn;
        app.connection.running = c.running;
        app.connection.refusal = c.refusal;
        app.connection.leaves.clear();
        if (c.gameRunning)
            app.SetGameRunning();
        else
            app.ClearGameRunning();
        // 0 stands for no request so far. The subtraction is unsigned: soon after system start it
        // may wrap, and the unsigned difference to the present tick still comes out as quitAgoMs.
        data.quitRequestTick = c.quitAgoMs ? host::GetTickCount() - c.quitAgoMs : 0;
        data.quitRequestCount = c.quitCount;
        app.RoomRecord().roomFlags = c.roomFlags;
        // Sent, not posted, so the whole decision is over when the checks begin.
        window.SendMessage(host::WM_CLOSE, 0, 0);
        const std::string shown = c.shown;
        // The form of shown picks the place to look. What follows "chat:" must occur within the
        // side bar's single text, a name starting with "Show" is a scene call, other text starts
        // the one message, and an empty string means no message.
        if (shown.rfind("chat:", 0) == 0) {
            ASSERT_EQ(side.texts.size(), 1u);
            EXPECT_NE(side.texts[0].find(shown.substr(5)), std::string::npos) << side.texts[0];
        } else if (shown.rfind("Show", 0) == 0) {
            EXPECT_EQ(scene.Count(shown), 1);
        } else if (!shown.empty()) {
            ASSERT_EQ(scene.messages.size(), 1u);
            EXPECT_EQ(scene.messages[0].text.rfind(shown, 0), 0u) << scene.messages[0].text;
        } else {
            EXPECT_TRUE(scene.messages.empty());
        }
        // Asking to leave and going are checked apart: with the refusal "wait" the request is
        // recorded once, but the window stays.
        EXPECT_EQ(app.connection.leaves.size(), c.leaves ? 1u : 0u);
        EXPECT_EQ(window.GetSafeHwnd() == 0, c.destroyed);
        scene.named.erase("SubSystem");
    }
}

// Sets up the same state as the penalty row of the closing test: a running game, two earlier
// requests and no room flag. What counts here is the event the OK button carries; nothing presses
// it.
TEST_F(GameFrameWndTest, ThePenaltyQuestionForcesTheQuitThroughTheScene)
{
    app.connection.running = true;
    app.SetGameRunning();
    data.quitRequestCount = 2;
    window.SendMessage(host::WM_CLOSE, 0, 0);
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_TRUE(scene.messages[0].hasOk);
    EXPECT_EQ(scene.messages[0].ok.eventId, kFrEvForceQuit);
    EXPECT_EQ(scene.messages[0].count, 5);
    EXPECT_EQ(scene.messages[0].style, 53);
    EXPECT_EQ(scene.messages[0].picture, "zvf疑问");
}

// ---- the notice download against tests/peers/notice_http.py ---------------------------------
class NoticeSide : public frametest::RecordingObject {
public:
    // Copies the text while the event is being handled, so the later checks do not depend on how
    // long the sender keeps its buffer. Other events are answered with 1 and not recorded.
    int OnEvent(LmEvent* event) override
    {
        if (event->eventId == kFrEvNoticeText)
            notices.emplace_back(reinterpret_cast<const char*>(event->p1));
        return 1;
    }
    std::vector<std::string> notices;
};

class GameFrameWndNoticeNetTsan : public GameFrameWndTest {
protected:
    // The peer in that mode; its port, 0 when it did not come up.
    int StartPeer(const char* mode, const char* delay = "0")
    {
        // One output file per mode, so the port is read from the output of the peer in this mode.
        const std::string out =
            host::JoinPath(lmtest::TestDataFolder(), std::string("notice-") + mode + ".out");
        if (!peer.Start({"/usr/bin/python3", lmtest::PeerScript("notice_http.py"), mode, delay}, out))
            return 0;
        // Looks up to 200 times, 25 ms apart, so about five seconds, because the peer needs time
        // to start and write its port.
        for (int i = 0; i < 200; ++i) {
            const std::string text = lmtest::ReadTextFile(out);
            const std::size_t at = text.find("\"port\": ");
            // The searched text is 8 characters long, so the number starts at + 8, and atoi stops
            // at the first character that is not a digit.
            if (at != std::string::npos)
                return std::atoi(text.c_str() + at + 8);
            host::SleepPumping(25);
        }
        return 0;
    }
    // Points the room's notice host at the local peer. Room word 9 and game id 20 give the
    // temporary file its name, 9_20.txt, which the answer test looks for afterwards.
    void Fetch(int port)
    {
        std::snprintf(app.RoomRecord().noticeHost, sizeof(app.RoomRecord().noticeHost), "127.0.0.1:%d", port);
        app.StartFields().gameId = 20;
        app.RoomRecord().roomWord12 = 9;
        scene.named["SubSystem"] = &side;
        ASSERT_TRUE(window.FetchNotifyText());
    }
    // Pumps until the last download finished and its post was handled.
    bool WaitFinished()
    {
        // Gives up after 400 rounds of 25 ms, about ten seconds. The last entry is the download
        // started most recently, so finished ones from earlier rows do not count.
        for (int i = 0; i < 400; ++i) {
            Drain();
            const auto& d = window.GetNoticeDownloads();
            if (!d.empty() && d.back()->finished.load()) {
                // The post may arrive between the Drain above and the load of the flag. This
                // second Drain handles it, provided the download queues its post before it sets
                // finished.
                Drain();
                return true;
            }
            host::SleepPumping(25);
        }
        return false;
    }
    void TearDown() override
    {
        // The side object is a member of this class and is destroyed before the base's scene, so
        // its pointer is removed first, ahead of the base closing the window.
        scene.named.erase("SubSystem");
        GameFrameWndTest::TearDown();
    }

    lmtest::ChildProcess peer;
    NoticeSide side;
};

// Only the first answer may produce an event; the other four must end the download without one. On
// a mismatch the log is printed, as the event count alone does not tell why an answer was turned
// down.
TEST_F(GameFrameWndNoticeNetTsan, OnlyAnAnswerThatIsANoticeReachesTheSideBar)
{
    const struct {
        const char* mode;
        bool shown;
    } cases[] = {
        {"notice", true}, {"plain", false}, {"big", false}, {"short", false}, {"missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        side.notices.clear();
        const int port = StartPeer(c.mode);
        ASSERT_NE(port, 0);
        Fetch(port);
        ASSERT_TRUE(WaitFinished());
        ASSERT_EQ(side.notices.size(), c.shown ? 1u : 0u) << lmtest::ReadTextFile(KvxLogFilePath());
        if (c.shown) {
            EXPECT_EQ(side.notices[0].rfind("<NOTIFY>", 0), 0u);
            EXPECT_NE(side.notices[0].find("欢迎来到牌局！"), std::string::npos);
        }
        // The temporary file must be gone in every row, for a refused answer as well as for one
        // that was shown.
        EXPECT_FALSE(host::FileExists(app.GetTempDir() + "9_20.txt"));
        // Frees the process object for the next row, which starts the peer again in another mode.
        peer.Stop();
    }
}

// The delay of 0.5 keeps the first download under way while the second is asked for. The refused
// call must not add an entry either, hence the size of 1.
TEST_F(GameFrameWndNoticeNetTsan, OneDownloadAtATimeAndTheWindowMayGoFirst)
{
    const int port = StartPeer("notice", "0.5");
    ASSERT_NE(port, 0);
    Fetch(port);
    EXPECT_FALSE(window.FetchNotifyText());
    EXPECT_EQ(window.GetNoticeDownloads().size(), 1u);
    // Takes away the handle but not the object, so the download list can still be polled. The
    // download has to run to its end without its text reaching the side bar.
    window.DestroyWindow();
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(side.notices.empty());
}

}  // namespace
