// The table area's base on an engine core driven by the test's clock: the idle kick and the
// frame's table events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/GameConnection.h"
#include "frame/core/GameNotifySink.h"
#include "frame/panels/MainGame.h"
#include "frame/panels/SubSystem.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

// Notices() compares this text byte for byte, so the idle notice is counted only while the table
// area shows exactly these words.
const char kIdleText[] = "由于您长时间没有开始游戏，系统请您离开游戏";

// Answers the table area's requests as told and records them.
class AnsweringConnection : public CGameConnection {
public:
    // Each override logs its request as the number and its arguments, for example "214000:3,4", so
    // one vector comparison checks the choice of call, the argument order and the sequence.
    bool CheckSilverCarry(std::string& text) override { return Answer("201302", text); }
    bool RequestSubsidyConfig(std::string& text, int value, void* destination124) override
    {
        // Fills all 124 bytes, so the last one, index 123, shows whether the whole record reached
        // the application: 0x5A comes out as 90 in the outcome text.
        std::memset(destination124, 0x5A, 124);
        return Answer("214010:" + std::to_string(value), text);
    }
    bool ClaimSubsidy(std::string& text, int value, int kind, int* result) override
    {
        *result = 500;
        // The amounts differ, 500 here and 600 in ClaimSubsidyEx, so an outcome tells which of the
        // two claims it came from.
        return Answer("214000:" + std::to_string(value) + "," + std::to_string(kind), text);
    }
    bool ClaimSubsidyEx(std::string& text, int value, int kind, int* result) override
    {
        *result = 600;
        return Answer("214001:" + std::to_string(value) + "," + std::to_string(kind), text);
    }
    bool ClaimSilverReward(std::string& text, int amount) override
    {
        return Answer("201303:" + std::to_string(amount), text);
    }
    // The common end of every request: log it, hand back the canned text, return the canned
    // result. The text is filled in on failure too, because the failure outcomes and the failure
    // message show it.
    bool Answer(const std::string& request, std::string& text)
    {
        requests.push_back(request);
        text = reply;
        return succeed;
    }
    std::vector<std::string> requests;
    std::string reply = "answer";
    bool succeed = true;
};

// Stands in for the application on both sides of the table area: it supplies the settings block
// and the connection, and writes down the outcomes the area reports. With connection left null,
// the area has to cope with having no connection at all.
class SettingsApp : public frametest::TestApp {
public:
    void* GetGameSettingsBlock() override { return block; }
    CGameConnection* GetConnection() override { return connection; }
    void OnSubsidyConfig(int success, const char* text, int kind, const void* record) override
    {
        // Reads byte 123, the last of the 124 the connection filled. A subsidy config asked with 2
        // gives "config 1 answer 2 90".
        outcomes.push_back("config " + std::to_string(success) + " " + text + " " + std::to_string(kind) +
                           " " + std::to_string(static_cast<const uint8_t*>(record)[123]));
    }
    void OnSubsidyClaimed(int success, const char* text, int a, int b, int amount) override
    {
        outcomes.push_back("claimed " + std::to_string(success) + " " + text + " " + std::to_string(a) + " " +
                           std::to_string(b) + " " + std::to_string(amount));
    }
    // SetIdleSeconds writes a 32-bit number at bytes 56 to 59; the rest stays zero.
    uint8_t block[128] = {};
    CGameConnection* connection = nullptr;
    std::vector<std::string> outcomes;
};

// Records which hook an event reached.
class HookedMainGame : public CMainGame {
public:
    void ShowTableViewText(const void* d) override { Hit("ShowTableViewText", d); }
    void RefreshPlayerStatus(const void* d) override { Hit("RefreshPlayerStatus", d); }
    void ShowLotteryState(const void* d) override { Hit("ShowLotteryState", d); }
    void ShowLotteryStateEx(const void* d) override { Hit("ShowLotteryStateEx", d); }
    void ShowLotteryDraw(const void* d) override { Hit("ShowLotteryDraw", d); }
    void ShowLotteryBroadcast(const void* d) override { Hit("ShowLotteryBroadcast", d); }
    void ShowServerText(const void* d) override { Hit("ShowServerText", d); }
    void ShowTaskAwardFailed(const void* d) override { Hit("ShowTaskAwardFailed", d); }
    // Keeps the pointer itself and never reads through it, so a test can check that the event's
    // own data arrived and not a copy.
    void Hit(const char* name, const void* data)
    {
        hooks.push_back(name);
        datas.push_back(data);
    }
    std::vector<std::string> hooks;
    std::vector<const void*> datas;
};

// Each test starts with a delay of 30 seconds and both room options set, the combination that
// allows the kick; a test then changes just what it is about.
class MainGameIdle : public lmtest::ObjectFixture {
protected:
    MainGameIdle()
    {
        app.scene = &scene;
        mainGame = new HookedMainGame;
        module->AddObject(mainGame, nullptr);
        SetIdleSeconds(30);
        app.RoomRecord().roomOptions = kRoomOption40 | kRoomOption80;
    }
    // Changes only the settings block. The area takes the value over in ReadIdleTimeout, so that
    // call has to follow before StartIdleKickTimer.
    void SetIdleSeconds(int32_t seconds) { std::memcpy(app.block + 56, &seconds, 4); }
    // Runs the engine for ms in 500 ms steps.
    void Run(int ms)
    {
        // A length that is no multiple of 500 is rounded up to the next step; the calls here all
        // use multiples, such as 10500 for 21 ticks.
        for (int t = 0; t < ms; t += 500)
            Tick(500);
    }
    // Counts over the whole test, since nothing empties scene.messages: a second kick shows as 2,
    // not as 1 again.
    int Notices() const
    {
        int n = 0;
        for (const auto& m : scene.messages)
            n += m.notice && m.text == kIdleText;
        return n;
    }

    frametest::RecordingScene scene;
    SettingsApp app;
    HookedMainGame* mainGame = nullptr;
};

TEST_F(MainGameIdle, KickNoticeAfterTheServersDelay)
{
    // Must come before the start, as it moves the delay from the settings block into the area.
    mainGame->ReadIdleTimeout();
    EXPECT_EQ(mainGame->GetIdleKickSeconds(), 30);
    mainGame->StartIdleKickTimer();
    EXPECT_NE(mainGame->GetIdleKickTimer(), 0u);
    // 59 ticks end at 29.5 s, just short of the delay. The next two ticks reach 30.5 s, so the
    // notice has to fall between the two checks.
    Run(29500);
    EXPECT_EQ(Notices(), 0);
    Run(1000);
    // Stops the test here when there is no message, because back() on an empty vector is
    // undefined.
    ASSERT_EQ(Notices(), 1);
    const frametest::ShownMessage& m = scene.messages.back();
    EXPECT_EQ(m.count, 10);
    EXPECT_EQ(m.style, 48);
    EXPECT_EQ(m.picture, "zvf抱歉");
    // Twice the delay again: a repeating timer would have added notices by now.
    Run(60000);
    EXPECT_EQ(Notices(), 1);  // once per start

    // The spent handle is cleared by the next start, which times the full delay again.
    mainGame->StartIdleKickTimer();
    Run(29500);
    EXPECT_EQ(Notices(), 1);
    Run(1000);
    EXPECT_EQ(Notices(), 2);
}

TEST_F(MainGameIdle, RestartTimesTheFullDelayAndStopCancels)
{
    mainGame->ReadIdleTimeout();
    mainGame->StartIdleKickTimer();
    Run(20000);
    // Started again with 10 s still to go. After 20 s more, 40 s have passed since the first start
    // but only 20 s since this one, so no notice means that the first timer is gone. Another 10.5
    // s make 30.5 s and bring the single notice.
    mainGame->StartIdleKickTimer();
    Run(20000);
    EXPECT_EQ(Notices(), 0);
    Run(10500);
    EXPECT_EQ(Notices(), 1);

    mainGame->StartIdleKickTimer();
    Run(10000);
    mainGame->StopIdleKickTimer();
    EXPECT_EQ(mainGame->GetIdleKickTimer(), 0u);
    mainGame->StopIdleKickTimer();  // nothing pending: nothing to stop
    // The timer was stopped with 20 s left, so 40 s would show a notice if the stop had only
    // cleared the handle.
    Run(40000);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(MainGameIdle, NoKickWithoutBothOptionsOrADelay)
{
    const struct {
        uint32_t options;
        int32_t seconds;
    } rows[] = {
        {kRoomOption40, 30},  // 0x40 alone
        {kRoomOption80, 30},
        {kRoomOption40 | kRoomOption80, 0},
        {kRoomOption40 | kRoomOption80, -5},
    };
    // Each row gets a new area, so no delay or handle from an earlier row can affect it. The
    // notice count can stay at 0 throughout, because no row may start a timer.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.options << " " << row.seconds);
        auto* fresh = new CMainGame;
        module->AddObject(fresh, nullptr);
        app.RoomRecord().roomOptions = row.options;
        SetIdleSeconds(row.seconds);
        fresh->ReadIdleTimeout();
        fresh->StartIdleKickTimer();
        EXPECT_EQ(fresh->GetIdleKickTimer(), 0u);
        // Longer than the 30 s delay of the first two rows, so a timer running without a handle
        // would be noticed too.
        Run(35000);
        EXPECT_EQ(Notices(), 0);
    }
}

TEST_F(MainGameIdle, DelayLongerThanADayIsCutToADay)
{
    SetIdleSeconds(0x7FFFFFFF);  // seconds x 1000 overflows 32 bits
    mainGame->ReadIdleTimeout();
    mainGame->StartIdleKickTimer();
    // 86399 ticks of one second end one second before the day is over. The two single ticks after
    // the check reach 86401 s, one second past it.
    for (int second = 0; second < 24 * 3600 - 1; ++second)
        Tick(1000);
    EXPECT_EQ(Notices(), 0);
    Tick(1000);
    Tick(1000);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(MainGameIdle, TableEventsReachTheirHooks)
{
    // Two bodies that differ only at byte 32: zero in body, "hi" in text. Event 80000063 reaches
    // its hook with the second alone, and a null body has to be refused before that byte is read.
    std::vector<char> body(64, 0);
    std::vector<char> text(64, 0);
    std::strcpy(text.data() + 32, "hi");
    const struct {
        int32_t id;
        const char* hook;  // nullptr: no hook
        const void* data;
    } rows[] = {
        {80000063, nullptr, body.data()},  // empty text at byte 32
        {80000063, "ShowTableViewText", text.data()},
        {80000063, nullptr, nullptr},
        {80000064, "RefreshPlayerStatus", body.data()},
        {80000066, "ShowLotteryState", body.data()},
        {80000067, "ShowLotteryStateEx", body.data()},
        {80000068, "ShowLotteryDraw", body.data()},
        {80000069, "ShowLotteryBroadcast", body.data()},
        {80000070, "ShowServerText", body.data()},
        {80000071, "ShowTaskAwardFailed", body.data()},
        {80000065, nullptr, body.data()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // All rows share one area, so the records of the row before have to go first.
        mainGame->hooks.clear();
        mainGame->datas.clear();
        LmEvent e;
        // The result is 1 for each row, also for those where no hook runs.
        EXPECT_EQ(mainGame->OnEvent(
                      &MakeEvent(e, mainGame->GetId(), row.id, reinterpret_cast<intptr_t>(row.data), 0)),
                  1);
        if (row.hook == nullptr) {
            EXPECT_TRUE(mainGame->hooks.empty());
        } else {
            ASSERT_EQ(mainGame->hooks.size(), 1u);
            EXPECT_EQ(mainGame->hooks[0], row.hook);
            EXPECT_EQ(mainGame->datas[0], row.data);
        }
    }
    // None of these events makes a replay recorder.
    EXPECT_EQ(mainGame->GetReplayRecorder(), nullptr);
}

TEST_F(MainGameIdle, RequestsReachTheConnectionAndTheirOutcomesTheApplication)
{
    // Without a connection nothing is sent or shown.
    mainGame->ClaimSilverReward(100);
    mainGame->RequestSubsidyConfig(1);
    EXPECT_TRUE(app.outcomes.empty());
    EXPECT_TRUE(scene.messages.empty());

    AnsweringConnection connection;
    app.connection = &connection;
    mainGame->CheckSilverLimit();  // room option 0x02 not set
    EXPECT_TRUE(connection.requests.empty());
    app.RoomRecord().roomOptions |= kRoomOption02;
    // With the option set, this sends "201302", the first entry in the list compared below. It
    // adds no outcome.
    mainGame->CheckSilverLimit();

    mainGame->RequestSubsidyConfig(2);
    mainGame->ClaimSubsidy(3, 4);
    // From here on the connection fails, yet it still sets the amount. The last outcome therefore
    // carries 600 next to its success value 0.
    connection.succeed = false;
    connection.reply = "no";
    mainGame->ClaimSubsidyEx(5, 6);
    EXPECT_EQ(connection.requests,
              (std::vector<std::string>{"201302", "214010:2", "214000:3,4", "214001:5,6"}));
    EXPECT_EQ(app.outcomes, (std::vector<std::string>{"config 1 answer 2 90", "claimed 1 answer 3 4 500",
                                                      "claimed 0 no 5 6 600"}));

    // A silver reward shows only its failure, in a message that closes itself after 10 s.
    connection.succeed = true;
    mainGame->ClaimSilverReward(100);
    EXPECT_TRUE(scene.messages.empty());
    connection.succeed = false;
    connection.reply = "领取失败";
    mainGame->ClaimSilverReward(200);
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(scene.messages[0].text, "领取失败");
    EXPECT_FALSE(scene.messages[0].notice);
    EXPECT_FALSE(scene.messages[0].hasOk);
    EXPECT_EQ(scene.messages[0].count, 10);
    EXPECT_EQ(scene.messages[0].style, 48);
    // The refused claim was sent as well; only its answer was a failure.
    EXPECT_EQ(connection.requests.back(), "201303:200");
}

// Every record the side bar and the table area read whole from a notification's body fits in
// the sink's zero-padded copy of that body, however short the body that came.
TEST(MainGameRecords, EveryRecordReadFromABodyFitsTheSinksCopy)
{
    struct Reader {
        const char* what;
        int32_t id;
        std::size_t bytes;
    };
    // The bytes are the end of the furthest field read, not always a record size. A text whose
    // first byte is at 32 needs 33 bytes, and 64 bytes starting at 20 need 84.
    const Reader readers[] = {
        {"chat line", 201210, kChatRecordSize},
        {"chat echo", 211200, kEchoRecordSize},
        {"amulet notice", 211900, kAmuletRecordSize},
        {"safe-box notice of a seat's silver", 211600, kSafeBoxRecordSize},
        {"recharge notice", 211930, kRechargeRecordSize},
        {"lottery state", 214100, kLotteryStateSize},
        {"lottery progress", 214101, kLotteryProgressSize},
        {"lottery result", 214102, kLotteryResultSize},
        {"lottery broadcast", 214103, kBroadcastRecordSize},
        {"server text", 60031, kServerTextRecordSize},
        {"task award", 214110, kTaskAwardRecordSize},
        {"table view text (its first byte at 32)", 211920, 33},
        {"quit request reason (64 bytes at 20)", 201212, 84},
        {"sign-up count", 211242, 4},
    };
    CGameNotifySink sink;
    // Only a lower limit is checked: a copy may be longer than its reader needs.
    for (const Reader& r : readers)
        EXPECT_GE(static_cast<std::size_t>(sink.GetBodyLayout(r.id)), r.bytes)
            << r.what << " (" << r.id << ")";
}

}  // namespace
