/*
 * Builds the byte image of the hall's enter data from a small description and checks what the
 * application takes from it, what it leaves out and what it refuses. A test starts from a valid
 * description, changes the part it is about, has the bytes laid out and hands them to
 * SetGameEnterData; the match form is written by hand for SetMatchEnterData. The start fields must
 * be filled before the game data is parsed, since the own user's record is checked against them.
 * What was taken is then read back through the application's getters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "tests/frame/core/FrameTestSupport.h"

namespace {

using frametest::Player;

constexpr int kOwnUser = 1001;
constexpr int kOwnChair = 2;

// Describes one block of enter data. Counts can be set apart from the records, so that a test can
// let the two disagree: the ladder's count stands both in the room record and in the ladder head,
// and a table count of -1 is replaced by the real number of records.
struct EnterSpec {
    GameRoomRecord room{};
    std::vector<GamePlayerRecord> seated;
    std::vector<GamePlayerRecord> onlookers;
    std::string titles;
    int ladderHeadCount = 0;
    int ladderMode = 0;
    std::vector<RoomLadderEntry> ladder;
    int tableSeated = -1;  // -1: the size of seated
    int tableOnlookers = -1;
};

// Lays the parts end to end: room at 0, table at 444, 320 bytes a player from 620, 360 bytes of
// titles, a 128-byte ladder head and 64 bytes a ladder entry. GoodSpec gives 620 + 4 * 320 + 360 +
// 128 + 2 * 64 = 2516 bytes.
std::vector<uint8_t> BuildEnterData(const EnterSpec& s)
{
    std::vector<uint8_t> out;
    frametest::Put(out, 0, s.room);
    GameTableRecord table{};
    table.tableNo = 3;
    table.seatedCount = s.tableSeated >= 0 ? s.tableSeated : static_cast<int>(s.seated.size());
    table.onlookerCount = s.tableOnlookers >= 0 ? s.tableOnlookers : static_cast<int>(s.onlookers.size());
    frametest::Put(out, 444, table);
    std::size_t at = 620;
    for (const auto& p : s.seated) {
        frametest::Put(out, at, p);
        at += 320;
    }
    for (const auto& p : s.onlookers) {
        frametest::Put(out, at, p);
        at += 320;
    }
    // The titles are added at the vector's end, not at offset at, so the vector has to end exactly
    // where the last player record does. Text of 360 bytes or more leaves no terminating zero.
    std::vector<uint8_t> titles(360, 0);
    std::memcpy(titles.data(), s.titles.data(), std::min<std::size_t>(s.titles.size(), 360));
    out.insert(out.end(), titles.begin(), titles.end());
    at += 360;
    RoomLadderHead head{};
    head.entryCount = s.ladderHeadCount;
    head.ladderMode = s.ladderMode;
    frametest::Put(out, at, head);
    at += 128;
    for (const auto& e : s.ladder) {
        frametest::Put(out, at, e);
        at += 64;
    }
    return out;
}

RoomLadderEntry Ladder(int roomId, int scoreLow, int scoreHigh)
{
    RoomLadderEntry e{};
    e.roomId = roomId;
    e.scoreLow = scoreLow;
    e.scoreHigh = scoreHigh;
    return e;
}

EnterSpec GoodSpec()
{
    EnterSpec s;
    s.room.roomId = 30;
    s.room.titleListPresent = 1;
    std::strcpy(s.room.roomName, "新手房");
    // The own record has to stay at index 1: the failing cases below erase or change seated[1].
    s.seated = {Player(1000, 0, "东"), Player(kOwnUser, kOwnChair, "我"), Player(1003, 3, "北")};
    s.onlookers = {Player(2000, 1, "看", 1)};
    s.titles = "平民|童生|秀才||举人";
    s.room.ladderCount = 2;
    s.ladderHeadCount = 2;
    s.ladderMode = 0;
    s.ladder = {Ladder(30, 0, 100), Ladder(31, 100, 500)};
    return s;
}

// Sets who the own user is and where he sits, which the parse compares with the player records.
// Room 30 goes only into the start fields, so GetRoomId stays 0 until a room record is taken.
void StartApp(frametest::TestApp& app, int lookOn = 0)
{
    app.StartFields().userId = kOwnUser;
    app.StartFields().chair = kOwnChair;
    app.StartFields().lookOn = lookOn;
    app.StartFields().roomId = 30;
}

TEST(HallEnterData, GoodDataFillsSeatsOnlookersTitlesAndLadder)
{
    frametest::TestApp app;
    StartApp(app);
    const auto data = BuildEnterData(GoodSpec());
    ASSERT_EQ(app.SetGameEnterData(data.data(), static_cast<int>(data.size())), 1);
    EXPECT_EQ(app.GetRoomId(), 30);
    EXPECT_EQ(app.GetRoomName(), "新手房");
    EXPECT_EQ(app.GetTableNo(), 3);
    EXPECT_EQ(app.GetTablePlayerCount(), 3);
    EXPECT_EQ(app.GetSeatUserId(0), 1000);
    EXPECT_EQ(app.GetSeatUserId(kOwnChair), kOwnUser);
    EXPECT_EQ(app.GetSeatUserId(3), 1003);
    EXPECT_EQ(app.GetSeatUserId(1), 0);
    EXPECT_EQ(app.GetOnlookerRecord(0)->userId, 2000);
    EXPECT_TRUE(app.IsOnlookerPlayer(2000));
    EXPECT_EQ(app.LookupTitle(0), "平民");
    EXPECT_EQ(app.LookupTitle(2), "秀才");
    EXPECT_EQ(app.LookupTitle(4), "");  // after the first empty title nothing is taken
    ASSERT_EQ(app.GetLadder().size(), 2u);
    EXPECT_EQ(app.GetLadder()[1].roomId, 31);
}

TEST(HallEnterData, StatusTwelveSkipAndEachConditionThatKeepsTheRecord)
{
    // The first row drops the record. The rows after it each change one condition of the first and
    // keep the record, so a failing row names the condition that broke.
    struct Case {
        const char* name;
        uint32_t options;
        int chair;
        int status;
        bool kept;
    };
    const Case cases[] = {
        {"option 0x40 without 0x2 drops status 12", 0x40, 3, 12, false},
        {"option 0x40 clear keeps it", 0x0, 3, 12, true},
        {"option 0x2 set keeps it", 0x42, 3, 12, true},
        {"the own chair keeps it", 0x40, kOwnChair, 12, true},
        {"another status keeps it", 0x40, 3, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frametest::TestApp app;
        StartApp(app);
        EnterSpec s = GoodSpec();
        s.room.roomOptions = c.options;
        // On the own chair the record has to carry the own user id, or the start would fail for
        // want of an own record. It then stands in for the own record, which is added separately
        // only for the other chairs.
        auto other = Player(c.chair == kOwnChair ? kOwnUser : 1003, c.chair);
        other.status = c.status;
        s.seated = {Player(1000, 0)};
        if (c.chair != kOwnChair)
            s.seated.push_back(Player(kOwnUser, kOwnChair));
        s.seated.push_back(other);
        const auto data = BuildEnterData(s);
        EXPECT_EQ(app.SetGameEnterData(data.data(), static_cast<int>(data.size())), 1);
        EXPECT_EQ(app.IsSeatOccupied(c.chair), c.kept ? 1 : 0);
        // A dropped record lowers the player count too: three records with one dropped give 2.
        EXPECT_EQ(app.GetTablePlayerCount(), static_cast<int>(s.seated.size()) - (c.kept ? 0 : 1));
        // The onlookers are still found behind the n records the hall sent.
        EXPECT_EQ(app.GetOnlookerRecord(0)->userId, 2000);
    }
}

TEST(HallEnterData, BadDataIsRefusedOrFailsTheStart)
{
    // Failures come in two stages. Bad counts or a bad length are refused before the room record
    // is taken, while a wrong own record is noticed only afterwards, so the start fails with the
    // new room already in place.
    struct Case {
        const char* name;
        std::function<void(EnterSpec&)> change;
        int trim;  // bytes taken off the end
        int result;
        bool changesRoom;  // whether the room record was taken
    };
    const Case cases[] = {
        {"chair 8 is skipped", [](EnterSpec& s) { s.seated.push_back(Player(1008, 8)); }, 0, 1, true},
        {"n = 9",
         [](EnterSpec& s) {
             // Six records join the three of GoodSpec, so the length fits the count of 9 and only
             // the count itself is at fault.
             s.tableSeated = 9;
             for (int i = 0; i < 6; ++i)
                 s.seated.push_back(Player(1100 + i, 7));
         },
         0, 0, false},
        {"m = 65",
         [](EnterSpec& s) {
             // Here too the data really holds 65 onlooker records, so the length gives no reason
             // to refuse it.
             s.tableOnlookers = 65;
             s.onlookers.resize(65, Player(3000, 0, "x", 1));
         },
         0, 0, false},
        {"one byte short", [](EnterSpec&) {}, 1, 0, false},
        {"own record missing", [](EnterSpec& s) { s.seated.erase(s.seated.begin() + 1); }, 0, 0, true},
        {"own record on another chair", [](EnterSpec& s) { s.seated[1].chair = 1; }, 0, 0, true},
        {"own record with the onlooker flag", [](EnterSpec& s) { s.seated[1].lookOn = 1; }, 0, 0, true},
        {"ladder count mismatch leaves the ladder", [](EnterSpec& s) { s.ladderHeadCount = 3; }, 0, 1, true},
        {"a ladder over 1000 entries",
         [](EnterSpec& s) {
             // Both counts agree, which sets this apart from the mismatch above, where the data is
             // accepted without a ladder.
             s.room.ladderCount = 1001;
             s.ladderHeadCount = 1001;
         },
         0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frametest::TestApp app;
        StartApp(app);
        EnterSpec s = GoodSpec();
        // 44 is neither the start fields' room nor the 0 of an untouched record, so GetRoomId
        // tells whether the room record was copied.
        s.room.roomId = 44;
        c.change(s);
        auto data = BuildEnterData(s);
        data.resize(data.size() - c.trim);
        EXPECT_EQ(app.SetGameEnterData(data.data(), static_cast<int>(data.size())), c.result);
        EXPECT_EQ(app.GetRoomId(), c.changesRoom ? 44 : 0);
        if (std::string(c.name).find("mismatch") != std::string::npos) {
            EXPECT_TRUE(app.GetLadder().empty());
        }
        if (std::string(c.name).find("chair 8") != std::string::npos) {
            EXPECT_EQ(app.GetTablePlayerCount(), 3);
        }
    }
}

TEST(HallEnterData, SixtyOneTitlesKeepSixtyAndLongTitlesAreCut)
{
    frametest::TestApp app;
    StartApp(app);
    EnterSpec s = GoodSpec();
    s.titles.clear();
    // 60 separators, 60 titles of 2 bytes and one of 17 (eight two-byte characters and a digit)
    // make 60 + 120 + 17 = 197 bytes, which fits the title area.
    for (int i = 0; i < 61; ++i)
        s.titles += (i ? "|" : "") + std::string(i == 1 ? "甲乙丙丁戊己庚辛" : "t") + std::to_string(i % 10);
    ASSERT_LE(s.titles.size(), 360u);
    const auto data = BuildEnterData(s);
    ASSERT_EQ(app.SetGameEnterData(data.data(), static_cast<int>(data.size())), 1);
    EXPECT_EQ(app.LookupTitle(59), "t9");
    // The 61st field is the rest after the 60th separator, never a title.
    EXPECT_EQ(app.LookupTitle(60), "");
    EXPECT_EQ(app.LookupTitle(1), "甲乙丙丁戊己庚");  // 14 of the 17 bytes: a whole character
}

TEST(HallEnterData, MatchDataOf2548And2547Bytes)
{
    // Match data has a fixed length: the room area up to 572, the table up to 748, a single player
    // record up to 1068 and the match block up to 2548.
    std::vector<uint8_t> data(2548, 0);
    GameRoomRecord room{};
    room.roomId = 61;
    room.noticeInterval = 90;
    frametest::Put(data, 0, room);
    data[444] = 0x5A;  // inside the room area's last 128 bytes: not kept
    GameTableRecord table{};
    table.tableNo = 12;
    frametest::Put(data, 572, table);
    frametest::Put(data, 748, Player(kOwnUser, 5, "我"));
    MatchInfoBlock block{};
    std::strcpy(block.matchTitle, "周末赛");
    frametest::Put(data, 1068, block);

    frametest::TestApp app;
    StartApp(app);
    EXPECT_EQ(app.SetMatchEnterData(data.data(), 2547), 0);
    EXPECT_EQ(app.GetRoomId(), 0);
    ASSERT_EQ(app.SetMatchEnterData(data.data(), 2548), 1);
    EXPECT_EQ(app.GetRoomId(), 61);
    EXPECT_EQ(app.RoomRecord().noticeInterval, 90);
    EXPECT_EQ(app.GetTableNo(), 12);
    // The record names chair 5, yet in a match the own user is placed on seat 0 and the own chair
    // becomes 0 as well.
    EXPECT_EQ(app.GetSeatUserId(0), kOwnUser);
    EXPECT_EQ(app.GetMyChair(), 0);
    EXPECT_EQ(app.GetMatchTitle(), "周末赛");

    // Counts from the hall stay within the record arrays.
    table.seatedCount = 30;
    table.onlookerCount = -4;
    frametest::Put(data, 572, table);
    // Unlike the game data with n = 9, match data with impossible counts is accepted: 30 is
    // lowered to kMaxSeats and -4 is raised to 0.
    ASSERT_EQ(app.SetMatchEnterData(data.data(), 2548), 1);
    EXPECT_EQ(app.GetTablePlayerCount(), kMaxSeats);
    EXPECT_EQ(app.TableRecord().onlookerCount, 0);
}

}  // namespace
