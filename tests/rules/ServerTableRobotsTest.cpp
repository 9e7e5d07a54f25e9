// Robots and the kick time: the cushion of robots' losses, their looks and names, the seat
// names and the server settings file beside the executable.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "host/Paths.h"
#include "host/Profile.h"
#include "rules/ServerTableBase.h"
#include "tests/rules/ServerTableTestUtil.h"

using tabletest::ClockedTable;
using tabletest::CountedUser;
using tabletest::SeatUsers;

namespace {

// Turns the robot cushion on by overriding the one query that gates it. A test of the default
// behaviour uses ClockedTable directly.
class CushionTable : public ClockedTable {
public:
    int IsRobotCushionEnabled() override { return 1; }
};

// The three weights add up to 100, so each can be read as a percentage among the reductions. The
// chance of 55 is a separate, earlier draw that decides whether a loss is reduced at all.
TEST(ServerTableRobots, CushionTableAndSeatNames)
{
    ClockedTable table;
    int32_t chance = 0, weights[4] = {}, reductions[4] = {};
    table.GetRobotCushionTable(&chance, weights, reductions, 4);
    EXPECT_EQ(chance, 55);
    EXPECT_EQ(weights[0], 84);
    EXPECT_EQ(weights[1], 12);
    EXPECT_EQ(weights[2], 4);
    EXPECT_EQ(reductions[1], 50);
    EXPECT_EQ(reductions[2], 100);

    // Seats count from 0 and take the Chinese ordinal characters in order, so seat 2 gets the
    // third one. Only seats 0 to 7 have a character: 8 and -1 lie just outside and get the bare
    // name.
    EXPECT_EQ(table.GetSeatName(2), std::string("游戏玩家") + "【丙】");
    EXPECT_EQ(table.GetSeatName(0), "游戏玩家【甲】");
    EXPECT_EQ(table.GetSeatName(7), "游戏玩家【辛】");
    EXPECT_EQ(table.GetSeatName(8), "游戏玩家");
    EXPECT_EQ(table.GetSeatName(-1), "游戏玩家");
}

// Checks a random outcome by counting. The set of values must match exactly, while the frequencies
// only have to come close.
TEST(ServerTableRobots, CushionedLossesTakeOnlyTheTableValues)
{
    CushionTable table;
    std::map<int32_t, int> outcomes;
    for (int i = 0; i < 4000; ++i)
        ++outcomes[table.CushionRobotLoss(-1000)];
    // Unchanged, or reduced by 10, 50 or 100 percent.
    for (const auto& [value, count] : outcomes)
        EXPECT_TRUE(value == -1000 || value == -900 || value == -500 || value == 0) << value;
    // The values 56 to 99 exceed 55, which is 44 of 100 and gives 0.44. Over 4000 draws the
    // standard deviation is about 0.008, so the margin of 0.05 leaves ample room.
    const double kept = outcomes[-1000] / 4000.0;
    EXPECT_NEAR(kept, 0.44, 0.05) << "rand() % 100 > 55 keeps the loss";
    // About 2240 of the 4000 losses are reduced. Split 84, 12 and 4, that makes roughly 1880, 270
    // and 90, far enough apart to compare by order alone.
    EXPECT_GT(outcomes[-900], outcomes[-500]);
    EXPECT_GT(outcomes[-500], outcomes[0]);

    // Ten percent of 1 is 0 in whole numbers, so the smallest loss is the rounding edge: it either
    // stays whole or vanishes, and never turns into a gain.
    for (int i = 0; i < 200; ++i) {
        const int32_t r = table.CushionRobotLoss(-1);
        EXPECT_TRUE(r == -1 || r == 0) << "a reduction of at least 1";
    }
    EXPECT_EQ(table.CushionRobotLoss(0), 0);
    EXPECT_EQ(table.CushionRobotLoss(25), 25);
}

TEST(ServerTableRobots, CushionIsOffByDefault)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    // Flag 1 makes seat 1 a robot. With its loss of 500 it would qualify for a cushion, so only
    // the switched-off query can keep the score unchanged.
    table.SeatUser(1)->words.flags = 1;
    int32_t scores[8] = {0, -500, 0, 0};
    int32_t silvers[8] = {};
    GameResultBase r{};
    for (int i = 0; i < 50; ++i)
        table.ApplyRobotCushion(&r, 0, scores, silvers);
    // The scores are set once before the loop, so a cut in any of the 50 rounds would still show
    // in this single check.
    EXPECT_EQ(scores[1], -500);
    uint32_t ids[8] = {};
    int32_t amounts[8] = {};
    EXPECT_EQ(table.ListRobotCushions(ids, amounts), 0);
}

// Seat 0 is a losing robot, seat 1 a winning one, seat 2 a losing one that is away, and seat 3 an
// ordinary user. Only seat 0 may change.
TEST(ServerTableRobots, CushionOnlyForActiveLosingRobots)
{
    CushionTable table;
    SeatUsers(table, 0xF);
    table.SeatUser(0)->words.flags = 1;
    table.SeatUser(1)->words.flags = 1;
    table.SeatUser(2)->words.flags = 1;
    table.SeatUser(2)->words.away = 1;
    bool cushioned = false;
    // A loss stays whole with probability 0.44, so rounds repeat until one is cushioned. All 50
    // staying whole has a chance of about 1 in 10^18.
    for (int attempt = 0; attempt < 50 && !cushioned; ++attempt) {
        int32_t scores[8] = {-1000, 300, -1000, 1700};
        GameResultBase r{};
        table.CushionRobotLosses(&r, 0, scores);
        EXPECT_EQ(scores[1], 300) << "winners untouched";
        EXPECT_EQ(scores[2], -1000) << "away robots untouched";
        EXPECT_EQ(scores[3], 1700);
        // The cushion is the amount spared: a loss cut from -1000 to -900 is remembered as 100, an
        // untouched one as 0.
        EXPECT_EQ(table.RobotCushion(0), scores[0] + 1000);
        uint32_t ids[8] = {};
        int32_t amounts[8] = {};
        // The list holds only robots with an amount spared, as user ids (100 + seat) and not as
        // seats, and its length is the return value.
        const int listed = table.ListRobotCushions(ids, amounts);
        if (scores[0] != -1000) {
            cushioned = true;
            EXPECT_EQ(listed, 1);
            EXPECT_EQ(ids[0], 100u);
            EXPECT_EQ(amounts[0], scores[0] + 1000);
        } else {
            EXPECT_EQ(listed, 0);
        }
    }
    EXPECT_TRUE(cushioned);
}

TEST(ServerTableRobots, MakeRobotFillsTheLooksAndTheSeatName)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    for (int i = 0; i < 300; ++i) {
        TableUserInfo info;
        // The 0x7F fill makes a field that MakeRobot leaves out show up below. The seat is set
        // afterwards because the name is derived from it.
        std::memset(&info, 0x7F, sizeof(info));
        info.seat = 3;
        EXPECT_EQ(table.MakeRobot(0, &info), 0);
        ASSERT_TRUE(info.rareFlag == 0 || info.rareFlag == 1);
        ASSERT_TRUE(info.look1 == 0 || info.look1 == 1);
        ASSERT_GE(info.look2, 0);
        ASSERT_LE(info.look2, 106);
        ASSERT_GE(info.word28, 10);
        ASSERT_LE(info.word28, 100);
        ASSERT_GE(info.look3, 0);
        ASSERT_LE(info.look3, 186);
        // Look 3 never contradicts look 1 at the low end.
        ASSERT_FALSE(info.look1 == 0 && info.look3 == 1);
        ASSERT_FALSE(info.look1 == 1 && info.look3 == 0);
        ASSERT_EQ(info.word84, 1000);
        ASSERT_EQ(info.word92, 100);
        ASSERT_EQ(info.level, 4);
        ASSERT_STREQ(info.name, "游戏玩家【丁】");
        for (uint8_t b : info.zero68)
            ASSERT_EQ(b, 0);
        for (uint8_t b : info.zero96)
            ASSERT_EQ(b, 0);
    }
    // The return value is 0 here as well, so it doesn't tell whether a robot was made; the empty
    // name does.
    TableUserInfo empty{};
    empty.seat = 3;
    ClockedTable bare;
    EXPECT_EQ(bare.MakeRobot(0, &empty), 0);
    EXPECT_EQ(empty.name[0], '\0') << "no user at the seat: nothing written";
}

TEST(ServerTableRobots, RememberedLooksAreReplayedPerViewer)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    TableUserBlock block{};
    block.seatCount = 4;
    for (int s = 0; s < 4; ++s) {
        block.infos[s].seat = s;
        block.present[s] = s == 2 ? 0 : 1;
    }
    // The attribute table isn't there until the first FillRobots call, so callers must expect null
    // before that.
    EXPECT_EQ(table.RobotAttributeTable(), nullptr);
    table.FillRobots(1, &block);
    ASSERT_NE(table.RobotAttributeTable(), nullptr);
    // Rows are indexed by viewer and are as long as the chair count, so viewer 1 starts at element
    // 4.
    const RobotAttributes* row = table.RobotAttributeTable() + 1 * 4;
    // Viewer 1's row: seat 0 at entry 0, its own entry 1 untouched, absent seat 2 skipped
    // without moving on, so seat 3 lands in entry 2.
    EXPECT_EQ(row[0].look2, block.infos[0].look2);
    EXPECT_EQ(row[1].look2, 0);
    EXPECT_EQ(row[2].look2, block.infos[3].look2);
    EXPECT_EQ(row[2].look3, block.infos[3].look3);
    // MakeRobot writes 1000 into word84, which makes that word a marker for the entries that were
    // filled.
    EXPECT_EQ(block.infos[1].word84, 0) << "the viewer itself is no robot";
    EXPECT_EQ(block.infos[0].word84, 1000);

    // A blank entry for the same viewer and seat must get the remembered looks back. A fresh draw
    // would make the robot look different each time it is shown.
    TableUserInfo again{};
    again.seat = 0;
    table.MakeRobotFor(1, &again);
    EXPECT_EQ(again.look1, block.infos[0].look1);
    EXPECT_EQ(again.look2, block.infos[0].look2);
    EXPECT_EQ(again.look3, block.infos[0].look3);

    table.ResetGameState();
    ASSERT_NE(table.RobotAttributeTable(), nullptr) << "the resets keep the table";
    EXPECT_EQ(table.RobotAttributeTable()[4].look2, 0) << "and zero-fill it";
}

TEST(ServerTableRobots, RobotNamesInSeatOrderAndBlockCountChecked)
{
    ClockedTable table;
    TableUserBlock block{};
    block.seatCount = 1000;  // more than the block can hold: read as eight
    block.present[1] = 1;
    block.present[3] = 1;
    std::strcpy(block.infos[1].name, "One");
    std::memset(block.infos[3].name, 'Z', sizeof(block.infos[3].name));  // no NUL
    // Names are packed: seats 1 and 3 are present and go to entries 0 and 1. The second name has
    // no terminator, so its copy must be cut at 32 characters and closed.
    table.RememberRobotNames(&block);
    ASSERT_NE(table.RobotNameTable(), nullptr);
    EXPECT_STREQ(table.RobotNameTable()[0].name, "One");
    EXPECT_EQ(std::strlen(table.RobotNameTable()[1].name), 32u);
    EXPECT_EQ(table.RobotNameTable()[2].name[0], '\0');

    block.seatCount = -5;
    table.FillRobots(0, &block);  // nothing to do
    // A negative count and a null block carry no expectation; the test passes if both calls simply
    // return.
    table.FillRobots(0, nullptr);
}

// Both reads expect a settings file without a KickTime entry. The next test writes one to the same
// path.
TEST(ServerTableRobots, KickTimeDefaultsTo120)
{
    ClockedTable table;
    EXPECT_EQ(table.ReadKickTime(), 120);
    const std::string path = GetSvrIniPath();
    ASSERT_FALSE(path.empty());
    // Writing another key creates the section, so the second read covers a missing key inside an
    // existing section.
    EXPECT_TRUE(host::WritePrivateProfileString("SoloAlone", "Other", "5", path.c_str()));
    EXPECT_EQ(table.ReadKickTime(), 120) << "the key is missing";
}

TEST(ServerTableRobots, KickTimeFromTheServerSettingsFile)
{
    const std::string path = GetSvrIniPath();
    const std::string exe = host::FileNameOf(host::GetExecutablePath());
    // The file name is the first four characters of the executable's name plus a fixed ending:
    // "abcdef" would give "abcdsvr.ini".
    EXPECT_EQ(host::FileNameOf(path), exe.substr(0, 4) + "svr.ini");
    EXPECT_EQ(host::FolderOf(path), host::GetDataFolder());
    ASSERT_TRUE(host::WritePrivateProfileString("SoloAlone", "KickTime", "45", path.c_str()));
    ClockedTable table;
    EXPECT_EQ(table.ReadKickTime(), 45);
    TableInfoBase info{};
    table.GetTableInfo(&info, sizeof(info));
    EXPECT_EQ(info.kickTime, 45);
}

}  // namespace
