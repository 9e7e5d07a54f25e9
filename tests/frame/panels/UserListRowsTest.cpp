// The user list's rows and menu, from the application's seats and onlookers: the order and
// padding of the rows with their shades, the random-seat table, a full onlooker list, what the
// columns show (a watched chair outside the table, cut names, tags made harmless), and which
// menu items a selection enables; allowing and forbidding an onlooker against the server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/panels/UserListRows.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

// Fixture with an in-memory application in which user 11 sits at chair 0. The helpers write
// straight into the application's seat and onlooker records and return the record, so a test can
// set further fields before it asks for rows, cell texts or menu states.
class UserListRowsTest : public ::testing::Test {
public:
    UserListRowsTest()
    {
        app.StartFields().userId = kOwn;
        app.SetMyChair(0);
    }
    GamePlayerRecord* Seat(int chair, int32_t user, const char* name)
    {
        GamePlayerRecord* p = app.GetSeatRecord(chair);
        // Zeroing first drops whatever an earlier occupant left, and gives the name its
        // terminator, since the copy below stops one byte short of the array's end.
        std::memset(p, 0, sizeof *p);
        p->userId = user;
        p->chair = chair;
        std::strncpy(p->nickname, name, sizeof p->nickname - 1);
        return p;
    }
    GamePlayerRecord* Onlooker(int index, int32_t user, int watched)
    {
        GamePlayerRecord* p = app.GetOnlookerRecord(index);
        std::memset(p, 0, sizeof *p);
        p->userId = user;
        // For an onlooker the chair field holds the chair being watched, not one he occupies.
        p->chair = watched;
        p->lookOn = 1;
        std::snprintf(p->nickname, sizeof p->nickname, "look%d", user);
        return p;
    }
    // Reduces the rows to their user ids so that order can be compared at a glance; a padding row
    // shows as 0.
    std::vector<int32_t> Users()
    {
        std::vector<int32_t> out;
        for (const UserListEntry& e : CollectUserListRows(app))
            out.push_back(e.player.userId);
        return out;
    }

    static constexpr int32_t kOwn = 11;
    frametest::TestApp app;
};

TEST_F(UserListRowsTest, RowsInOrderPaddedAndShaded)
{
    Seat(0, kOwn, "me");
    Seat(2, 12, "other");
    const std::vector<UserListEntry> rows = CollectUserListRows(app);
    ASSERT_EQ(rows.size(), 7u) << "two players and five empty rows at four chairs";
    for (size_t i = 0; i < rows.size(); ++i) {
        // Shades alternate from 1: row 0 has 1, row 1 has 2, and row 6 has 1 again.
        EXPECT_EQ(rows[i].shade, int(i % 2) + 1) << i;
        EXPECT_EQ(rows[i].hover, 0);
    }
    EXPECT_EQ(Users(), (std::vector<int32_t>{kOwn, 12, 0, 0, 0, 0, 0}));
    EXPECT_EQ(UserListRowCount(app), 7);

    // A random-seat table one sits at: only oneself of the seated, then the onlookers.
    Onlooker(0, 30, 2);
    app.RoomRecord().roomOptions |= kRoomOptionRandomSeats;
    // User 12 drops out and onlooker 30 moves up to the second row. Padding fills the list up to
    // seven rows instead of adding a fixed number: two people leave five empty rows, three leave
    // four.
    EXPECT_EQ(Users(), (std::vector<int32_t>{kOwn, 30, 0, 0, 0, 0, 0}));
    app.StartFields().lookOn = 1;
    EXPECT_EQ(Users(), (std::vector<int32_t>{kOwn, 12, 30, 0, 0, 0, 0})) << "an onlooker sees them all";
    // Both settings go back before the next part, which counts user 12 among the seated again.
    app.StartFields().lookOn = 0;
    app.RoomRecord().roomOptions &= ~kRoomOptionRandomSeats;

    // 64 onlookers: no padding, all of them after the seats.
    for (int i = 0; i < kMaxOnlookers; ++i)
        Onlooker(i, 100 + i, i % 4);
    const std::vector<int32_t> users = Users();
    // Two seated players plus 64 onlookers make 66, already past seven, so no empty row follows.
    // Onlooker ids run from 100 to 100 + 63 = 163, which replaces the earlier user 30.
    ASSERT_EQ(users.size(), 66u);
    EXPECT_EQ(users[2], 100);
    EXPECT_EQ(users.back(), 163);
    EXPECT_EQ(UserListRowCount(app), 66);
}

TEST_F(UserListRowsTest, ColumnTexts)
{
    GamePlayerRecord* me = Seat(0, kOwn, "a<c=255>b");
    me->silver = 123456;
    me->score = -7;
    std::strcpy(me->levelTitle, "一二三四五六七");  // 14 bytes
    std::strcpy(me->secondName, "x");
    // This onlooker watches chair 0, so column 5 gives that player's name, with its opening
    // bracket widened. The next one watches chair 9, which the table lacks, and gets an empty
    // cell.
    GamePlayerRecord* watcher = Onlooker(0, 30, 0);
    GamePlayerRecord* lost = Onlooker(1, 31, 9);
    const struct {
        const GamePlayerRecord* player;
        int column;
        std::string text;
    } cases[] = {
        {me, 0, "a＜c=255>b"}, {me, 1, "-7"}, {me, 2, "123456"},          {me, 7, "x"},  {me, 5, ""},
        {me, 6, ""},           {me, 42, ""},  {watcher, 5, "a＜c=255>b"}, {lost, 5, ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(UserListCellText(app, *k.player, k.column), k.text) << k.player->userId << "/" << k.column;
    const std::string level = UserListCellText(app, *me, 3);
    // The 14-byte title must be cut to 10 bytes or fewer; an even length shows that the cut fell
    // between two-byte characters.
    EXPECT_LE(level.size(), 10u);
    EXPECT_EQ(level.size() % 2, 0u) << "never half a character: " << level;
    EXPECT_LE(UserListCellText(app, *me, 4).size(), 10u);
    GamePlayerRecord empty{};
    // A record without a user gives an empty cell, not the "0" its silver field would print.
    EXPECT_EQ(UserListCellText(app, empty, 2), "");
}

TEST_F(UserListRowsTest, MenuFollowsWhoIsSelected)
{
    Seat(0, kOwn, "me");
    GamePlayerRecord* other = Seat(1, 12, "other");
    GamePlayerRecord* mine = Onlooker(0, 30, 0);
    GamePlayerRecord* theirs = Onlooker(1, 31, 1);
    GamePlayerRecord* me = app.GetSeatRecord(0);
    // This record is never written to a seat. Its chair is 0 from the initialisation, the same
    // number as the own chair, yet the call item must stay disabled.
    GamePlayerRecord stranger{};
    stranger.userId = 99;
    // Holds the id of the onlooker at the own chair, which turns his item from allowing into
    // forbidding.
    const std::unordered_set<int32_t> allowed = {30};
    const std::unordered_set<int32_t> none;
    const struct {
        const char* name;
        const GamePlayerRecord* selected;
        bool running, ownLookOn;
        const std::unordered_set<int32_t>* allowed;
        bool call, lookOn, forbids;
    } cases[] = {
        {"another player", other, true, false, &none, true, false, false},
        {"oneself", me, true, false, &none, false, false, false},
        {"my onlooker", mine, true, false, &none, true, true, false},
        {"my onlooker, allowed", mine, true, false, &allowed, true, true, true},
        {"my onlooker, no game", mine, false, false, &none, true, false, false},
        {"another chair's onlooker", theirs, true, false, &none, true, false, false},
        {"at no chair", &stranger, true, false, &none, false, false, false},
        {"I only watch", other, true, true, &none, false, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The application is shared by the cases, so each one sets both the running state and the
        // own look-on flag instead of inheriting them from the case before.
        if (k.running)
            app.SetGameRunning();
        else
            app.ClearGameRunning();
        app.StartFields().lookOn = k.ownLookOn ? 1 : 0;
        const UserListMenuState m = UserListMenuFor(app, *k.selected, *k.allowed);
        EXPECT_EQ(m.callEnabled, k.call);
        EXPECT_EQ(m.lookOnEnabled, k.lookOn);
        EXPECT_EQ(m.lookOnForbids, k.forbids);
    }
}

}  // namespace

namespace {

class ShortTimeout : public CGameConnection {
public:
    int GetRequestTimeout(int32_t) override { return 1; }
};

// Allowing and forbidding an onlooker through the game server in this process.
TEST(UserListLookOnNet, AllowThenForbidWithTheirNotices)
{
    frametest::Connected<ShortTimeout> s;
    ASSERT_TRUE(s.connected);
    frametest::RecordingScene scene;
    lmtest::EventRecorder side;
    // Chat lines reach the recorder as events under this name, so it is registered before the
    // first toggle.
    scene.named["SubSystem"] = &side;
    std::vector<std::string> lines;
    side.onEvent = [&](const LmEvent& e) {
        if (e.eventId == kFrEvAddChatText)
            lines.push_back(reinterpret_cast<const char*>(e.p1));
    };
    s.app.scene = &scene;
    std::string text;
    ASSERT_TRUE(s.connection.EnterGame(text)) << text;
    // The own chair is read after entering the game, when the seat record is expected to exist.
    GamePlayerRecord* own = s.app.GetSeatRecord(s.app.GetMyChair());
    ASSERT_NE(own, nullptr);
    // The brackets here and the # in the onlooker's name test the escaping: "me<b>" must appear as
    // "me#<b#>" and "w#1" as "w##1".
    std::strcpy(own->nickname, "me<b>");
    GamePlayerRecord* watcher = s.app.GetOnlookerRecord(0);
    std::memset(watcher, 0, sizeof *watcher);
    watcher->userId = 30;
    watcher->lookOn = 1;
    watcher->chair = s.app.GetMyChair();
    std::strcpy(watcher->nickname, "w#1");

    CLookOnPermissions permissions;
    EXPECT_TRUE(permissions.Toggle(s.app, *watcher));
    EXPECT_TRUE(permissions.IsAllowed(30));
    // The same call now withdraws the permission. It returns true both times, so the result tells
    // that the toggle went through, not which state it left.
    EXPECT_TRUE(permissions.Toggle(s.app, *watcher));
    EXPECT_FALSE(permissions.IsAllowed(30));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " <c=2906200>me#<b#>允许w##1看牌 \r\n");
    EXPECT_EQ(lines[1], " <c=2906200>me#<b#>禁止w##1看牌 \r\n");

    GamePlayerRecord seated = *own;
    EXPECT_FALSE(permissions.Toggle(s.app, seated)) << "only onlookers";
    // A refused toggle adds no chat line, so the count stays at two.
    EXPECT_EQ(lines.size(), 2u);

    // The permission was withdrawn above, so it is granted again to give the removal an entry to
    // delete.
    EXPECT_TRUE(permissions.Toggle(s.app, *watcher));
    permissions.Remove(30);
    EXPECT_FALSE(permissions.IsAllowed(30)) << "gone when he leaves";
    // After the removal a toggle grants anew, which leaves an entry for the clearing to empty.
    EXPECT_TRUE(permissions.Toggle(s.app, *watcher));
    permissions.Clear();
    EXPECT_TRUE(permissions.Allowed().empty()) << "cleared after the round";
}

}  // namespace
