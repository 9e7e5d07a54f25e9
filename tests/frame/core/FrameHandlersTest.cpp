// The frame's notification handlers through Deliver: what each body does to the application's
// records, the frame scene, the side bar and the table area, and to the hall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameWnd.h"
#include "frame/core/GameNotifySink.h"
#include "host/MessageBox.h"
#include "host/WindowBridge.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HallPeer.h"

namespace {

using frametest::Info;
using frametest::Player;
using frametest::PutWord;

constexpr int kOwn = 1001;
constexpr int kOther = 2002;
constexpr int kWatcher = 3003;
constexpr int kTable = 3;

// A body built field by field; the rest is zero.
struct Body {
    std::vector<uint8_t> bytes;
    // The body starts empty, so W relies on PutWord to lengthen the vector when the word ends past
    // the present end. Fields may therefore be written at any offset and in any order.
    Body& W(std::size_t at, int32_t value)
    {
        PutWord(bytes, at, value);
        return *this;
    }
    // Only the characters are copied. The terminator is the zero byte that the resize leaves
    // behind them, so text written over a body that is already longer ends only where a zero
    // already stands.
    Body& T(std::size_t at, const std::string& text)
    {
        if (bytes.size() < at + text.size() + 1)
            bytes.resize(at + text.size() + 1);
        std::memcpy(bytes.data() + at, text.data(), text.size());
        return *this;
    }
    // Sets the exact length, up or down, so it belongs at the end of a chain: a later W or T past
    // the end would lengthen the body again. T(0, "abc").Size(3) drops the terminator on purpose,
    // and Size(92) pads with zeros.
    Body& Size(std::size_t size)
    {
        bytes.resize(size);
        return *this;
    }
};

// The own player at chair 1 of table 3, another at chair 2 (a name with markup in it), an
// onlooker; every effect in one log in the order it happened.
struct Fixture {
    frametest::TestApp app;
    frametest::RecordingScene scene;
    frametest::RecordingObject side;
    frametest::RecordingMainGame table;
    frametest::TestGameData data;
    frametest::RecordingConnection connection;
    CGameFrameWnd window;
    CGameNotifySink sink;
    std::vector<std::string> log;
    host::MessageBoxHook savedHook;

    Fixture()
    {
        // Objects are found in the scene by these names. A row that erases "SubSystem" from the
        // map takes the side bar away from the handlers, while the object itself stays alive in
        // the fixture.
        scene.named["SubSystem"] = &side;
        scene.named["MainGame"] = &table;
        side.name = "side";
        table.name = "main";
        side.shared = &log;
        table.shared = &log;
        scene.shared = &log;
        app.scene = &scene;
        app.data = &data;
        app.connection = &connection;
        // The app keeps the address of a member, so the destructor has to take it back before the
        // window goes.
        app.SetMainWindow(&window);
        app.StartFields().userId = kOwn;
        app.StartFields().chair = 1;
        app.TableRecord().tableNo = kTable;
        // The chair and user id must agree with the start fields above, since handlers compare a
        // body with both: chair 1 and user 1001 are the own player.
        Seat(1, kOwn, "own");
        Seat(2, kOther, "o<b>#");
        *app.GetOnlookerRecord(0) = Player(kWatcher, 1, "watcher", 1);
        app.GetOnlookerRecord(0)->tableNo = kTable;
        app.SetTablePlayerCount(2);
        // Message boxes would wait for a user, so the hook records text and type and answers IDOK
        // at once. SetMessageBoxHook returns the hook that was there before, which the destructor
        // needs.
        savedHook = host::SetMessageBoxHook(
            [this](host::HWND, const std::string& text, const std::string&, host::UINT type) {
                log.push_back("box:" + text + ":" + std::to_string(type));
                return host::IDOK;
            });
    }
    ~Fixture()
    {
        // The lambda holds this fixture's address. Left installed, it would write into a destroyed
        // log as soon as another test raised a box.
        host::SetMessageBoxHook(savedHook);
        app.SetMainWindow(nullptr);
    }
    void Seat(int chair, int userId, const char* nick)
    {
        *app.GetSeatRecord(chair) = Player(userId, chair, nick);
        // Assigning the Player result replaces the whole record, so the table number has to be set
        // afterwards. The leave handler compares it with the table in the body.
        app.GetSeatRecord(chair)->tableNo = kTable;
    }
    // An empty body goes out as a null pointer with length 0, which is how notifications without
    // data are tried. Deliver has to return true even for ids that lead to no effect, such as
    // 211207 and 211202 in the match rows.
    void Deliver(int32_t id, const Body& body)
    {
        EXPECT_TRUE(sink.Deliver(id, body.bytes.empty() ? nullptr : body.bytes.data(),
                                 static_cast<int>(body.bytes.size())));
    }
};

using Strings = std::vector<std::string>;

struct Row {
    // The constructor lets a row leave out its setup, and moves the strings and the body in
    // because rows are written as temporaries.
    Row(const char* n, int32_t i, Body b, Strings w, std::function<void(Fixture&)> s = nullptr)
        : name(n), id(i), body(std::move(b)), want(std::move(w)), setup(std::move(s))
    {
    }
    const char* name;
    int32_t id;
    Body body;
    Strings want;
    std::function<void(Fixture&)> setup;
};

// Each row gets a new Fixture, so no record or log entry carries over to the next one. The whole
// log is compared, which means that an extra effect, a missing one or a changed order fails the
// row; an empty list states that nothing may happen.
void RunRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.setup)
            row.setup(f);
        f.Deliver(row.id, row.body);
        EXPECT_EQ(f.log, row.want);
    }
}

// A notice takes the player's name from the records by the id at offset 0. Id 77 belongs to
// nobody, so its text begins with an empty name. Names go in as they are: the markup in "o<b>#" is
// not escaped here, unlike in the chat lines.
TEST(FrameHandlers, NoticesOfTheTablesEnd)
{
    // This sentence stands alone when the period count is 0; otherwise the list of periods follows
    // it.
    const std::string hours = "已超出限定时间，不能继续游戏。";
    // Opening hours carry the count at 8, eight start times from 28 and eight end times from 60,
    // so a full body is 60 + 32 = 92 bytes. Times are hour * 100 + minute: 830 prints as 8点30分 and
    // 2005 as 20点05分, the minutes with two digits. Counts of 9 and -1 bring no notice at all. The
    // idle warning needs the own id, the own chair and a player who is not looking on; each of its
    // silent rows breaks one of these.
    RunRows({
        {"unseated", 211120, {}, {"notice:有玩家未入座，游戏结束。:5:1:"}},
        {"no silver", 211110, Body().W(0, kOther), {"notice:o<b>#的银子不够了，这一桌游戏结束。:5:1:"}},
        {"no score, unknown player", 211130, Body().W(0, 77), {"notice:的积分不够了，这一桌游戏结束。:5:1:"}},
        {"score too high", 211132, Body().W(0, kOwn), {"notice:own的积分超出限制，这一桌游戏结束。:5:1:"}},
        {"player round limit",
         211134,
         Body().W(0, kOther).W(12, 50),
         {"notice:o<b>#的总局数超出限制(50局)，这一桌游戏结束。:30:1:"}},
        {"table round limit",
         211136,
         Body().W(8, 12),
         {"notice:这一桌的局数超出限制(12局)，游戏结束。:30:1:"}},
        {"opening hours, none", 211137, Body().W(8, 0), {"notice:" + hours + ":60:1:"}},
        {"opening hours, two periods",
         211137,
         Body().W(8, 2).W(28, 830).W(32, 2005).W(60, 1730).W(64, 2359),
         {"notice:" + hours + "下列时间段开放：\r\n\r\n8点30分 ~ 17点30分\r\n20点05分 ~ 23点59分\r\n:60:1:"}},
        {"opening hours, eight periods fill the body",
         211137,
         Body().W(8, 8).Size(92),
         {"notice:" + hours + "下列时间段开放：\r\n\r\n" +
          [] {
              // Size(92) fills the time slots with zeros, so a count of 8 must print eight equal
              // lines and read exactly to the end of the body.
              std::string lines;
              for (int i = 0; i < 8; ++i)
                  lines += "0点00分 ~ 0点00分\r\n";
              return lines;
          }() +
          ":60:1:"}},
        {"opening hours, nine periods", 211137, Body().W(8, 9), {}},
        {"opening hours, negative count", 211137, Body().W(8, -1), {}},
        {"text", 211138, Body().T(8, "<b>终局"), {"notice:<b>终局:60:1:"}},
        {"idle warning",
         211800,
         Body().W(0, kOwn).W(4, 1).W(8, 3),
         {"notice:您已经连续3局未参与本桌游戏了，请您换张桌子！:5:1:"}},
        {"idle warning, another chair", 211800, Body().W(0, kOwn).W(4, 2).W(8, 3), {}},
        {"idle warning, another player", 211800, Body().W(0, kOther).W(4, 1).W(8, 3), {}},
        {"idle warning, onlooking",
         211800,
         Body().W(0, kOwn).W(4, 1).W(8, 3),
         {},
         [](Fixture& f) { f.app.StartFields().lookOn = 1; }},
        {"no main window", 211120, {}, {}, [](Fixture& f) { f.app.SetMainWindow(nullptr); }},
        {"server box", 210530, Body().T(0, "维护中"), {"box:维护中:0"}},
        {"server box, no terminator", 210530, Body().T(0, "abc").Size(3), {"box:abc:0"}},
    });
}

// In chat lines the characters <, > and # of a name each get a # in front, so "o<b>#" appears as
// "o#<b#>##" and cannot act as markup. The id at 0 is the one who calls or answers, the id at 16
// the one addressed; the sound is played only in the row where the addressed player is the own
// one.
TEST(FrameHandlers, ChatLinesEscapeNamesAndQuitAnswersClearTheOwnTick)
{
    RunRows({
        {"call of the own player",
         201200,
         Body().W(0, kOther).W(16, kOwn).Size(40),
         {"side:80000057: o#<b#>##呼叫 <c=32768>own\n", "scene:PlaySound:SndAhoo:1"}},
        {"call of another",
         201200,
         Body().W(0, kOwn).W(16, kWatcher),
         {"side:80000057: own呼叫 <c=32768>watcher\n"}},
        {"quit refused",
         201213,
         Body().W(0, kOther).W(16, kWatcher).W(20, 0),
         {"side:80000057: <c=2906200>o#<b#>##拒绝watcher的退出请求 \r\n"}},
        {"quit agreed",
         201213,
         Body().W(0, kOther).W(16, kOwn).W(20, 1),
         {"side:80000057: <c=2906200>o#<b#>##答应own的退出请求 \r\n"}},
        {"elimination full",
         211210,
         Body().W(8, 5),
         {"side:80000057: <z=qz系统通知><c=255,s=240> "
          "出局人数已满，本局结束后将等待其他桌结束确定前5名晋级者。\r\n"}},
        {"round timeout", 211230, {}, {"side:80000057: <z=qz系统通知>#r 游戏超时，本局结束!\r\n"}},
    });
    // A refusal (0) sets the quit request tick to 0, while an agreement leaves 777 standing. The
    // requester in this body is the onlooker, which shows that the tick is cleared without a look
    // at whose request it was. The request count stays 2 in both passes.
    for (const int agreed : {0, 1}) {
        Fixture f;
        f.data.quitRequestCount = 2;
        f.data.quitRequestTick = 777;
        f.Deliver(201213, Body().W(0, kOther).W(16, kWatcher).W(20, agreed));
        EXPECT_EQ(f.data.quitRequestTick, agreed ? 777u : 0u) << "whoever the requester was";
        EXPECT_EQ(f.data.quitRequestCount, 2);
    }
}

// The order of receivers is part of the expectation: the amulet event reaches the side bar first,
// the lottery events the table area first. The sign-up count is passed as the value 17, the others
// as the body. A character change needs the player to sit at the named chair, so user 2002 at
// chair 3 does nothing, and a badge that is already 0 raises no event.
TEST(FrameHandlers, EventsGoToTheSideBarAndTheTableAreaInTheirOrder)
{
    RunRows({
        {"chat", 201210, Body().W(0, kOther).T(48, "hi"), {"side:80000058:body"}},
        {"chat echo", 211200, Body().W(0, kOther).T(36, "hi"), {"side:80000059:body"}},
        {"amulet", 211900, Body().W(0, 1), {"side:80000061:body", "main:80000061:body"}},
        {"table view text", 211920, Body().T(32, "x"), {"main:80000063:body"}},
        {"lottery state", 214100, {}, {"main:80000066:body", "side:80000066:body"}},
        {"lottery state ex", 214101, {}, {"main:80000067:body", "side:80000067:body"}},
        {"lottery draw", 214102, {}, {"main:80000068:body", "side:80000068:body"}},
        {"lottery broadcast", 214103, {}, {"main:80000069:body", "side:80000069:body"}},
        {"server text", 60031, Body().T(16, "t"), {"main:80000070:body", "side:80000070:body"}},
        {"task award", 214110, {}, {"main:80000071:body", "side:80000071:body"}},
        {"sign-up count as a value", 211242, Body().W(0, 17), {"main:80000028:17", "side:80000028:17"}},
        {"character changed",
         211430,
         Body().W(0, kOther).W(4, 2).W(8, 5),
         {"main:80000064:body", "side:80000064:body"}},
        {"character of a player elsewhere", 211430, Body().W(0, kOther).W(4, 3).W(8, 5), {}},
        {"badge set",
         211440,
         Body().W(0, kOther).W(4, 2).W(8, 1),
         {"main:80000065:body", "side:80000065:body"}},
        {"badge unchanged", 211440, Body().W(0, kOther).W(4, 2).W(8, 0), {}},
        {"without the side bar",
         214100,
         {},
         {"main:80000066:body"},
         [](Fixture& f) { f.scene.named.erase("SubSystem"); }},
        {"room notice", 211400, Body().T(32, "http://n.example/a"), {"side:80000060:http://n.example/a"}},
    });
}

TEST(FrameHandlers, RoomNoticeEndsAtItsField)
{
    Fixture f;
    // The single leading byte shifts the two-byte characters to odd offsets, so that 1 + 127 * 2 =
    // 255 bytes end on a whole character.
    std::string full = "a";
    while (full.size() < 300)
        full += "牌";
    // The text field is filled to its last byte with no terminator, so the handler has to stop by
    // length.
    f.Deliver(211400, Body().T(32, full).Size(32 + 300));
    const std::string kept = f.app.RoomNotice();
    EXPECT_EQ(kept.size(), 255u) << "a whole character fits no more";
    EXPECT_EQ(kept, full.substr(0, 255));
    ASSERT_EQ(f.side.texts.size(), 1u);
    // The side bar must receive the shortened text, the same one the application keeps, and not
    // the text from the body.
    EXPECT_EQ(f.side.texts[0], kept);
    // Without a side bar the notice is kept and nothing is allocated.
    f.scene.named.erase("SubSystem");
    f.Deliver(211400, Body().T(32, "short"));
    EXPECT_STREQ(f.app.RoomNotice(), "short");
}

TEST(FrameHandlers, MatchModeReachesTheSceneAndTheBoard)
{
    // An empty body brings the built-in failure text, and text in the body takes its place. The
    // closing text of 211410 is split at the first bar: "成绩|再见" gives two parts, while without a
    // bar the first part is empty and the whole text goes into the second. The search steps over
    // whole characters, so in the trail-byte row the split falls on the second '|' and leaves "y"
    // behind it.
    RunRows({
        {"begun", 211199, {}, {"scene:OnMatchBegin"}},
        {"ended", 211190, {}, {"side:80000026:0", "scene:QueueMatchEnd"}},
        {"result", 211191, {}, {"scene:QueueMatchResult"}},
        {"tables left", 211220, {}, {"scene:ShowTablesLeft"}},
        {"details", 211241, {}, {"scene:ShowMatchDetailsBesideList"}},
        {"cancelled", 211201, {}, {"scene:ShowSystemCancelled"}},
        {"202 does nothing", 211202, Body().W(0, 1), {}},
        {"signed up", 211203, {}, {"scene:ShowSignUpSucceeded"}},
        {"withdrawn", 211204, {}, {"scene:ShowWithdrawn"}},
        {"sign-up failed, no text", 211205, {}, {"scene:ShowSystemBoardText:报名失败,请重试!:16777215:16"}},
        {"sign-up failed, text",
         211205,
         Body().T(16, "满员"),
         {"scene:ShowSystemBoardText:满员:16777215:16"}},
        {"withdraw failed, no text", 211206, {}, {"scene:ShowSystemBoardText:退赛失败,请重试!:16777215:16"}},
        {"board text", 211243, Body().T(24, "第2轮"), {"scene:ShowSystemBoardText:第2轮:16777215:16"}},
        {"quit request", 201212, Body().W(0, kOther), {"scene:ShowQuitRequest"}},
        {"over, two parts",
         211410,
         Body().T(32, "成绩|再见"),
         {"scene:ShowTableNoticeEx:成绩:再见:1:60:1::查看成绩:退出"}},
        {"over, no bar",
         211410,
         Body().T(32, "全部"),
         {"scene:ShowTableNoticeEx::全部:1:60:1::查看成绩:退出"}},
        // 0x81 0x7C is one character whose trail byte is '|'.
        {"over, a trail byte is no bar",
         211410,
         Body().T(32, "\x81|x|y"),
         {"scene:ShowTableNoticeEx:\x81|x:y:1:60:1::查看成绩:退出"}},
        {"unknown id", 211207, Body().W(0, 1), {}},
    });
    // One fixture goes through the stages in turn, because the rows above see only the log and not
    // the match state or the connection.
    Fixture f;
    f.Deliver(211199, {});
    EXPECT_EQ(f.app.MatchState().state, kMatchStateBegun);
    f.Deliver(211190, {});
    EXPECT_EQ(f.app.MatchState().state, kMatchStateOver);
    // The end of the match alone must keep the connection, since the closing notice still has to
    // arrive over it; 211410 then disconnects once.
    EXPECT_EQ(f.connection.disconnects, 0);
    f.Deliver(211410, Body().T(32, "a|b"));
    EXPECT_EQ(f.connection.disconnects, 1);
}

TEST(FrameHandlers, MatchChairsStartTheRoundOnlyWhenTaken)
{
    // The head claims two chairs in both passes, and only the number of records behind it changes.
    // With one record the body is refused as a whole: no round begins, the game is not running and
    // the own player keeps chair 1.
    for (const std::size_t chairs : {2u, 1u}) {
        SCOPED_TRACE(chairs);
        Fixture f;
        Body b;
        b.W(8, 9).W(12, 2);  // table 9, two chairs
        // The first word of a chair record is its user id. Both ids are written first, and the
        // Size below then cuts the second record off in the short pass.
        for (std::size_t i = 0; i < 2; ++i)
            b.W(sizeof(MatchChairHead) + sizeof(GameChairRecord) * i, 7000 + static_cast<int32_t>(i));
        b.Size(sizeof(MatchChairHead) + sizeof(GameChairRecord) * chairs);
        f.Deliver(211150, b);
        const bool taken = chairs == 2;
        EXPECT_EQ(f.log, taken ? Strings{"scene:ShowWashoutRound"} : Strings{});
        EXPECT_EQ(f.app.IsGameRunning(), taken ? 1 : 0);
        EXPECT_EQ(f.app.GetSeatUserId(1), taken ? 7001 : kOwn);
    }
}

TEST(FrameHandlers, GameEndedByLeaveClosesTheConnection)
{
    Fixture f;
    // Checked first, because the later expectation of 0 would prove nothing if the window had
    // never been live at the table.
    ASSERT_EQ(f.window.IsLiveAtTable(), 1);
    f.Deliver(211000, {});
    EXPECT_EQ(f.connection.disconnects, 1);
    EXPECT_EQ(f.window.IsLiveAtTable(), 0) << "the delayed close must not ask the table again";
    // Without a main window or a connection there is nothing to close.
    f.app.SetMainWindow(nullptr);
    f.app.connection = nullptr;
    f.Deliver(211000, {});
}

// ---- records ---------------------------------------------------------------------------------
Body Seated(int userId, int chair, const char* nick)
{
    const PlayerInfoRecord info = Info(userId, chair, nick);
    Body b;
    // The record is copied as raw bytes to offset 0, so a row can shorten it with Size. At 24
    // bytes the id and the chair are still there and the nickname is gone.
    frametest::Put(b.bytes, 0, info);
    return b;
}

// A newcomer needs a positive user id, a chair from 0 to 7 and a game that is not running, unless
// the room option allows it. An empty chair raises the count from 2 to 3, an occupied one leaves
// it at 2, and a count already at 4 stays 4 although chair 3 was free.
TEST(FrameHandlers, PlayerSeated)
{
    const struct {
        const char* name;
        Body body;
        std::function<void(Fixture&)> setup;
        int chair;  // the seat that must hold the new player, -1 none
        int count;
    } rows[] = {
        {"empty seat", Seated(4004, 3, "new"), nullptr, 3, 3},
        {"occupied seat is overwritten", Seated(4004, 2, "new"), nullptr, 2, 2},
        {"count cut to the chairs", Seated(4004, 3, "new"), [](Fixture& f) { f.app.SetTablePlayerCount(4); },
         3, 4},
        {"running game", Seated(4004, 3, "new"), [](Fixture& f) { f.app.SetGameRunning(); }, -1, 2},
        {"running game, seats open", Seated(4004, 3, "new"),
         [](Fixture& f) {
             f.app.SetGameRunning();
             // With this bit set the running game takes the newcomer; the row before sends the
             // same body without it and is refused.
             f.app.RoomRecord().roomOptions = 0x1000;
         },
         3, 3},
        {"user id 0", Seated(0, 3, "new"), nullptr, -1, 2},
        {"negative user id", Seated(-5, 3, "new"), nullptr, -1, 2},
        {"chair 8", Seated(4004, 8, "new"), nullptr, -1, 2},
        {"chair -1", Seated(4004, -1, "new"), nullptr, -1, 2},
        {"short body reads zeros", Seated(4004, 3, "new").Size(24), nullptr, 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.setup)
            row.setup(f);
        // Kept from before the delivery, so that a refused body can be shown to leave the
        // neighbour's record unchanged byte for byte.
        const GamePlayerRecord before2 = *f.app.GetSeatRecord(2);
        f.Deliver(211011, row.body);
        EXPECT_EQ(f.app.GetTablePlayerCount(), row.count);
        if (row.chair < 0) {
            EXPECT_TRUE(f.log.empty());
            EXPECT_EQ(std::memcmp(&before2, f.app.GetSeatRecord(2), sizeof(before2)), 0);
            EXPECT_EQ(f.app.GetSeatUserId(3), 0);
            continue;
        }
        EXPECT_EQ(f.log, Strings{"scene:NotifyUserEntered:4004"});
        EXPECT_EQ(f.app.GetSeatUserId(row.chair), 4004);
        // The body cut to 24 bytes still seats the player, but the nickname then reads as empty.
        EXPECT_EQ(f.app.GetSeatNickname(row.chair), row.body.bytes.size() >= 60 ? "new" : "");
    }
}

// User id (0), chair (4) and table (28) must all agree with a seat record before anybody is
// removed, and a running game keeps the seats as they are. When the own chair empties, a notice
// may come before the scene is told: one text if the flag at 32 is set, another if the user is
// looking on, none if neither holds.
TEST(FrameHandlers, PlayerLeftSeat)
{
    const struct {
        const char* name;
        Body body;
        std::function<void(Fixture&)> setup;
        Strings want;
        int leftChair;  // -1: nothing changed
    } rows[] = {
        {"another player",
         Body().W(0, kOther).W(4, 2).W(28, kTable),
         nullptr,
         {"scene:NotifyUserLeft:2002"},
         2},
        {"table differs", Body().W(0, kOther).W(4, 2).W(28, kTable + 1), nullptr, {}, -1},
        {"chair differs", Body().W(0, kOther).W(4, 3).W(28, kTable), nullptr, {}, -1},
        {"no such player", Body().W(0, 9999).W(4, 2).W(28, kTable), nullptr, {}, -1},
        {"an onlooker's record", Body().W(0, kWatcher).W(4, 1).W(28, kTable), nullptr, {}, -1},
        {"running game",
         Body().W(0, kOther).W(4, 2).W(28, kTable),
         [](Fixture& f) { f.app.SetGameRunning(); },
         {},
         -1},
        {"own chair, agreed",
         Body().W(0, kOwn).W(4, 1).W(28, kTable).W(32, 1),
         nullptr,
         {"notice:其他玩家同意您退出游戏！:10:48:zvf胜利", "scene:NotifyUserLeft:1001"},
         1},
        {"own chair, not agreed",
         Body().W(0, kOwn).W(4, 1).W(28, kTable),
         nullptr,
         {"scene:NotifyUserLeft:1001"},
         1},
        {"own chair while onlooking",
         Body().W(0, kOwn).W(4, 1).W(28, kTable).W(32, 1),
         [](Fixture& f) { f.app.StartFields().lookOn = 1; },
         {"notice:own 已经离开，旁观结束。:10:48:zvf抱歉", "scene:NotifyUserLeft:1001"},
         1},
        {"a chair outside the seats",
         Body().W(0, 5005).W(4, 9).W(28, kTable),
         [](Fixture& f) {
             *f.app.GetSeatRecord(3) = Player(5005, 9, "bad");
             // Seat 3 is given a record that agrees with the body in id, chair 9 and table. The
             // comparisons would therefore let it pass, and only the range of the chair can refuse
             // it.
             f.app.GetSeatRecord(3)->tableNo = kTable;
         },
         {},
         -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.setup)
            row.setup(f);
        f.Deliver(211010, row.body);
        EXPECT_EQ(f.log, row.want);
        if (row.leftChair < 0) {
            EXPECT_EQ(f.app.GetTablePlayerCount(), 2);
            EXPECT_EQ(f.app.GetSeatUserId(1), kOwn);
            EXPECT_EQ(f.app.GetSeatUserId(2), kOther);
        } else {
            EXPECT_EQ(f.app.GetTablePlayerCount(), 1);
            EXPECT_EQ(f.app.GetSeatUserId(row.leftChair), 0);
        }
    }
    // The count never drops below 0.
    Fixture f;
    // Chair 2 is still filled, so the leave is carried out and would take one from a count that is
    // already 0.
    f.app.SetTablePlayerCount(0);
    f.Deliver(211010, Body().W(0, kOther).W(4, 2).W(28, kTable));
    EXPECT_EQ(f.app.GetTablePlayerCount(), 0);
}

// The count n is given apart from the entries, so a body can claim more than it holds.
Body InfoEntries(int32_t n, std::vector<std::vector<int32_t>> entries, const std::string& title = "")
{
    Body b;
    b.W(0, n);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries of 52 bytes follow the count. Entry 1 starts at 56 and has its user id at 72.
        const std::size_t at = 4 + 52 * i;
        b.W(at + 16, entries[i][0])
            .W(at + 24, entries[i][1])
            .W(at + 28, entries[i][2])
            .W(at + 32, entries[i][3]);
        // Size cuts a title that is too long to its 16 bytes before the next entry is written. The
        // terminator is then lost, which the title test below wants.
        b.T(at + 36, title).Size(at + 52);
    }
    return b;
}

TEST(FrameHandlers, PlayersInfoUpdateTakesOnlyTheEntriesThatCame)
{
    {
        Fixture f;
        // Id 9999 is unknown and gets skipped; the entry behind it is still applied.
        f.Deliver(211030,
                  InfoEntries(3, {{kOther, 10, 20, 3}, {9999, 1, 1, 1}, {kWatcher, 30, 40, 5}}, "举人"));
        const GamePlayerRecord* other = f.app.GetSeatRecord(2);
        EXPECT_EQ(other->score, 10);
        EXPECT_EQ(other->silver, 20);
        EXPECT_EQ(other->levelId, 3);
        EXPECT_STREQ(other->levelTitle, "举人");
        EXPECT_EQ(f.app.GetOnlookerRecord(0)->silver, 40) << "onlookers are players too";
        EXPECT_EQ(f.app.GetSeatRecord(1)->score, 0);
    }
    {
        // A title that fills its field keeps 15 bytes, cut on a whole character.
        Fixture f;
        // The title has 1 + 8 * 2 = 17 bytes, of which 16 reach the body. The last of these is
        // half a character, so "a" and seven characters remain.
        f.Deliver(211030, InfoEntries(1, {{kOther, 1, 2, 3}}, "a牌牌牌牌牌牌牌牌"));
        EXPECT_STREQ(f.app.GetSeatRecord(2)->levelTitle, "a牌牌牌牌牌牌牌");
    }
    // Two entries are really in the body. When the count does not fit, even these two must not be
    // applied.
    for (const int32_t n : {3, -1, 1000000}) {
        SCOPED_TRACE(n);
        Fixture f;
        Body b = InfoEntries(n, {{kOther, 10, 20, 3}, {kWatcher, 30, 40, 5}});
        f.Deliver(211030, b);
        EXPECT_EQ(f.app.GetSeatRecord(2)->score, 0) << "a count beyond the body changes nothing";
        EXPECT_EQ(f.app.GetOnlookerRecord(0)->silver, 0);
    }
}

Body Ranks(int32_t n, std::vector<std::vector<int32_t>> entries, std::size_t size)
{
    Body b;
    b.W(4, n);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries of 64 bytes start at 24 and hold user id, score, silver and rank in this order.
        // The size is set apart from them, so the body can be longer or shorter than the count
        // says.
        const std::size_t at = 24 + 64 * i;
        b.W(at, entries[i][0]).W(at + 4, entries[i][1]).W(at + 8, entries[i][2]).W(at + 12, entries[i][3]);
    }
    return b.Size(size);
}

TEST(FrameHandlers, MatchRankListUpdatesTheChairsWithinItsBounds)
{
    // The chairs get their users in the opposite order to the rank entries below, so an update
    // that went by position instead of user id would put 900 points on the wrong chair.
    auto prepare = [](Fixture& f) {
        f.app.ChairHead().chairCount = 2;
        f.app.GetChairRecord(0)->userId = kOwn;
        f.app.GetChairRecord(1)->userId = kOther;
    };
    {
        Fixture f;
        prepare(f);
        f.Deliver(211170, Ranks(2, {{kOther, 900, 50, 1}, {kOwn, 100, 60, 2}}, 24 + 128));
        EXPECT_EQ(f.app.Ranks().head.count, 2);
        EXPECT_EQ(f.app.GetChairRecord(1)->rank, 1);
        EXPECT_EQ(f.app.GetChairRecord(1)->score, 900);
        EXPECT_EQ(f.app.GetChairRecord(1)->silver, 50);
        EXPECT_EQ(f.app.GetChairRecord(0)->rank, 2);
    }
    const struct {
        const char* name;
        int32_t n;
        std::size_t size;
    } bad[] = {{"101 entries", 101, 24 + 64 * 101}, {"negative", -1, 24}, {"beyond the body", 3, 24 + 128}};
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        Fixture f;
        prepare(f);
        f.Deliver(211170, Ranks(row.n, {{kOther, 900, 50, 1}}, row.size));
        EXPECT_EQ(f.app.Ranks().head.count, 0);
        EXPECT_EQ(f.app.GetChairRecord(1)->score, 0);
    }
}

// Remembers where the tail of a table's players starts.
class TailSink : public CGameNotifySink {
public:
    void OnTablePlayersTail(const uint8_t* body) override { tail = body; }
    int DispatchNotification(int32_t id, const uint8_t* body, int length) override
    {
        // Deliver may hand on a copy instead of the caller's buffer, so the start is taken here,
        // where the tail pointer also comes from. Both pointers are compared after the call and
        // must not be read then.
        start = body;
        return CGameNotifySink::DispatchNotification(id, body, length);
    }
    const uint8_t* start = nullptr;
    const uint8_t* tail = nullptr;
};

TEST(FrameHandlers, TablePlayersAndTheirTail)
{
    // The loop covers no players, a normal number, the full 8 and one step beyond each end.
    for (const int32_t n : {0, 2, 8, 9, -1}) {
        SCOPED_TRACE(n);
        Fixture f;
        TailSink sink;
        Body b;
        b.W(4, 6).W(8, n);
        for (int32_t i = 0; i < std::min(n, 8); ++i)
            frametest::Put(b.bytes, 64 + 136 * static_cast<std::size_t>(i), Info(5000 + i, i, "t"));
        // The body has a 64-byte head, 136 bytes for each player and 12 bytes of tail. For n = 2
        // the tail starts at 64 + 272 = 336.
        b.Size(64 + 136 * static_cast<std::size_t>(std::max(0, std::min(n, 8))) + 12);
        sink.Deliver(211028, b.bytes.data(), static_cast<int>(b.bytes.size()));
        // The scene is told of the random table even when the count is refused.
        EXPECT_EQ(f.log, Strings{"scene:NotifyRandomTable"});
        if (n < 0 || n > 8) {
            EXPECT_EQ(sink.tail, nullptr);
            EXPECT_EQ(f.app.GetSeatUserId(1), kOwn) << "refused";
            continue;
        }
        EXPECT_EQ(sink.tail, sink.start + 64 + 136 * n);
        EXPECT_EQ(f.app.GetTablePlayerCount(), n);
        EXPECT_EQ(f.app.GetTableNo(), 6);
    }
}

TEST(FrameHandlers, OnlookerLeftAndTableList)
{
    // The handler looks the id up among onlookers and seated players alike, and an unknown id is
    // dropped. The table list is announced although no player record follows its 68 bytes.
    RunRows({
        {"onlooker", 211020, Body().W(0, kWatcher), {"scene:NotifyUserLeftLookOn:3003"}},
        {"seated player", 211020, Body().W(0, kOther), {"scene:NotifyUserLeftLookOn:2002"}},
        {"nobody", 211020, Body().W(0, 9999), {}},
        {"table list", 211700, Body().W(8, 4).W(12, 0).W(16, 0).Size(68), {"scene:NotifyTableChanged"}},
    });
}

// The scene hands a seat's new silver on to the side bar, which reads the 24-byte safe-box
// record; a body that brought only the 20 bytes the records need must read as zeros there.
class SilverReadingScene : public frametest::RecordingScene {
public:
    void NotifySeatSilver(const void* data) override
    {
        // Reads the full 24 bytes whatever length was delivered, as the side bar would.
        std::memcpy(seen, data, sizeof(seen));
        RecordingScene::NotifySeatSilver(data);
    }
    uint8_t seen[24] = {};
};

TEST(FrameHandlers, SeatSilverReachesTheSideBarAsAWholeRecord)
{
    Fixture f;
    SilverReadingScene scene;
    scene.named = f.scene.named;
    f.app.scene = &scene;
    ASSERT_GE(f.sink.GetBodyLayout(211600), 24) << "the copy would end inside the safe-box record";
    // The filler makes the last four bytes differ from zero. Passing on the caller's buffer
    // instead of a filled-up copy would show 0xEEEEEEEE at offset 20.
    std::vector<uint8_t> bytes(24, 0xEE);
    PutWord(bytes, 4, 2);
    PutWord(bytes, 8, 1);
    PutWord(bytes, 16, 7000);
    f.sink.Deliver(211600, bytes.data(), 20);
    // The array seen starts as zeros, so the check of base below means something only once the
    // call is known to have come.
    ASSERT_NE(std::find(scene.calls.begin(), scene.calls.end(), "NotifySeatSilver"), scene.calls.end());
    EXPECT_EQ(f.app.GetSeatRecord(2)->silver, 7000);
    int32_t base = -1;
    std::memcpy(&base, scene.seen + 20, sizeof(base));
    EXPECT_EQ(base, 0) << "bytes past the delivered body read as zeros";
}

// ---- the hall ------------------------------------------------------------------------------------
TEST(FrameHandlersHall, HallMessagePostsTheWordToTheHall)
{
    const std::string folder = lmtest::TestDataFolder() + "handlers-windows";
    std::string why;
    // The folder is a process-wide setting, so it is put back to empty at the end and before the
    // early exits below.
    host::SetWindowFolder(folder);
    ASSERT_TRUE(host::CheckWindowFolder(folder, &why)) << why;
    lmtest::HallPeer peer;
    bool missing = false;
    if (!peer.Start(folder, &why, &missing)) {
        // Done before the skip and the failure, because both macros return from the test.
        host::SetWindowFolder("");
        if (missing)
            GTEST_SKIP() << "python3 is not installed";
        FAIL() << why;
    }
    const auto hall = static_cast<host::HWND>(lmtest::JsonInt(peer.Command("export"), "handle", 0));
    ASSERT_NE(hall, 0);
    {
        Fixture f;
        // The peer's exported window stands in for the hall, so a posted message comes back as an
        // event line that can be read field by field.
        f.app.StartFields().hallWindow = hall;
        f.Deliver(211025, Body().W(0, 55));
        const std::string line = peer.WaitEvent();
        EXPECT_EQ(lmtest::JsonText(line, "kind"), "post") << line;
        EXPECT_EQ(lmtest::JsonInt(line, "to"), hall);
        EXPECT_EQ(lmtest::JsonInt(line, "message"), 37127);
        EXPECT_EQ(lmtest::JsonInt(line, "wParam"), 0) << "the main window was never created";
        EXPECT_EQ(lmtest::JsonInt(line, "lParam"), 55);
        // Offline, nothing goes to the hall.
        f.app.SetOfflineMode(1);
        // The value differs from the first one, and the shorter wait has to run out with an empty
        // line.
        f.Deliver(211025, Body().W(0, 56));
        EXPECT_EQ(peer.WaitEvent(300), "");
    }
    peer.Exit();
    host::SetWindowFolder("");
}

}  // namespace
