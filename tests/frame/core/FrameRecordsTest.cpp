/*
 * Calls the application's record functions directly and checks the seat, onlooker, chair, ranking
 * and room records they leave behind. Bodies are raw bytes or record structs at fixed offsets,
 * passed with an explicit length, so that wrong counts and short bodies can be tried beside good
 * ones. A recording scene hands out recording objects by name, and their events, texts and call
 * counts show who was told of a change. Tests start from a new Fixture, but inside a test the
 * calls often build on the state left by the ones before, so their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "tests/frame/core/FrameTestSupport.h"

namespace {

using frametest::Info;
using frametest::Player;
using frametest::PutWord;

constexpr int kOwn = 1001;

// The start fields name user 1001 at chair 1 of game 7, but the seats stay empty until a test
// calls Seat. A test about the own player's silver or score therefore has to seat him first.
struct Fixture {
    frametest::TestApp app;
    frametest::RecordingScene scene;
    frametest::RecordingObject side;
    frametest::RecordingObject userList;
    frametest::RecordingObject advert;
    frametest::RecordingObject mainGame;
    Fixture()
    {
        scene.named["SubSystem"] = &side;
        scene.named["UserListBar"] = &userList;
        scene.named["AdvertBar"] = &advert;
        app.scene = &scene;
        app.StartFields().userId = kOwn;
        app.StartFields().chair = 1;
        app.StartFields().gameId = 7;
    }
    void Seat(int chair, int userId, int silver = 0, int score = 0)
    {
        GamePlayerRecord* p = app.GetSeatRecord(chair);
        *p = Player(userId, chair);
        // Set after the assignment, which replaces the whole record.
        p->silver = silver;
        p->score = score;
    }
};

TEST(FrameRecords, UnpackAndPackPlayerInfo)
{
    Fixture f;
    // Unpacking takes the level title from this table through levelId 3, since the long record
    // brings the number without the text.
    f.app.SetTitle(3, "秀才");
    PlayerInfoRecord info = Info(42, 2, "张三");
    std::strcpy(info.secondName, "阿三");
    info.levelId = 3;
    info.silver = 500;
    info.score = 77;
    // One second short of two minutes: the minutes are rounded down to 1, and the seconds are kept
    // beside them.
    info.experienceSeconds = 119;
    info.tableNo = 6;
    GamePlayerRecord p{};
    EXPECT_EQ(f.app.UnpackPlayerInfo(&p, &info), 0);
    EXPECT_EQ(p.experienceMinutes, 1);
    EXPECT_EQ(p.experienceSeconds, 119);
    EXPECT_STREQ(p.levelTitle, "秀才");
    EXPECT_EQ(p.chair, 2);
    EXPECT_EQ(p.tableNo, 6);
    EXPECT_EQ(p.silver, 500);
    EXPECT_EQ(p.score, 77);
    f.app.GetSeatRecord(2)[0] = p;
    EXPECT_EQ(f.app.GetSeatFullName(2), "张三[阿三]");

    // A negative time makes the function return 1 where the good record gave 0.
    info.experienceSeconds = -1;
    EXPECT_EQ(f.app.UnpackPlayerInfo(&p, &info), 1);

    // A nickname without a terminator is cut on a whole character.
    std::memset(info.nickname, 0, sizeof(info.nickname));
    // The text is 1 + 15 * 2 + 1 = 32 bytes and fills the field. With one byte needed for the
    // terminator, the final x is dropped and 31 bytes remain.
    std::memcpy(info.nickname, "a牌牌牌牌牌牌牌牌牌牌牌牌牌牌牌x", 32);
    f.app.UnpackPlayerInfo(&p, &info);
    EXPECT_EQ(std::strlen(p.nickname), 31u);

    PlayerInfoRecord back{};
    // The last unpacking came from a record with -1 seconds, so a known value is put in. The
    // minutes field is not adjusted, so getting 600 back shows that packing reads the seconds.
    p.experienceSeconds = 600;
    f.app.PackPlayerInfo(&back, &p);
    EXPECT_EQ(back.userId, 42);
    EXPECT_EQ(back.experienceSeconds, 600);
    EXPECT_STREQ(back.secondName, "阿三");
}

TEST(FrameRecords, ShortFormUnpacks)
{
    Fixture f;
    PlayerInfoShortRecord s{};
    s.userId = 9;
    s.chair = 3;
    std::strcpy(s.nickname, "李四");
    // The short record carries its own title text, so no title table is prepared in this test.
    std::strcpy(s.levelTitle, "举人");
    s.silver = 12;
    s.experienceSeconds = 3600;
    GamePlayerRecord p{};
    f.app.UnpackPlayerInfoShort(&p, &s);
    EXPECT_EQ(p.userId, 9);
    EXPECT_EQ(p.chair, 3);
    EXPECT_STREQ(p.nickname, "李四");
    EXPECT_STREQ(p.levelTitle, "举人");
    EXPECT_EQ(p.silver, 12);
    EXPECT_EQ(p.experienceSeconds, 3600);
}

// Builds a 64-byte head with the table at 4, the count at 8 and the user ids from 12, then records
// of 136 bytes. A count of -1 stands for the real number of records; a larger one makes the head
// promise more than follows.
std::vector<uint8_t> ListById(int tableNo, std::vector<PlayerInfoRecord> records, int count = -1)
{
    std::vector<uint8_t> b(64, 0);
    PutWord(b, 4, tableNo);
    PutWord(b, 8, count >= 0 ? count : static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        PutWord(b, 12 + 4 * i, records[i].userId);
        frametest::Put(b, 64 + 136 * i, records[i]);
    }
    return b;
}

TEST(FrameRecords, SeatListUpdatesWithGoodAndHostileBodies)
{
    {  // by id: the own chair is the index of the own id
        Fixture f;
        f.Seat(5, 77);
        // The position in the list decides the seat, not the chair field: user 500 names chair 3
        // and still lands on seat 0.
        const auto b = ListById(9, {Info(500, 3), Info(kOwn, 0), Info(502, 1)});
        f.app.SetTablePlayersById(b.data(), static_cast<int>(b.size()));
        EXPECT_EQ(f.app.GetMyChair(), 1);
        EXPECT_EQ(f.app.GetTableNo(), 9);
        EXPECT_EQ(f.app.GetStartFields().tableNo, 9);
        EXPECT_EQ(f.app.GetTablePlayerCount(), 3);
        EXPECT_EQ(f.app.GetSeatUserId(0), 500);
        EXPECT_EQ(f.app.GetSeatUserId(1), kOwn);
        EXPECT_EQ(f.app.GetSeatUserId(5), 0);  // every seat was cleared
    }
    {  // update: records on the own chair are left alone
        Fixture f;
        f.Seat(1, kOwn, 300);
        // The update body has a head of 60 bytes, four less than the list by id, with the count
        // again at 8.
        std::vector<uint8_t> b(60, 0);
        PutWord(b, 8, 2);
        PlayerInfoRecord own = Info(kOwn, 1);
        // Differs from the 300 already seated, so an overwritten own record would show.
        own.silver = 5;
        frametest::Put(b, 60, Info(600, 0));
        frametest::Put(b, 60 + 136, own);
        f.app.UpdateTablePlayers(b.data(), static_cast<int>(b.size()));
        EXPECT_EQ(f.app.GetSeatUserId(0), 600);
        EXPECT_EQ(f.app.GetSeatRecord(1)->silver, 300);
    }
    {  // by chair: records go to their chair fields, chair 8 is skipped
        Fixture f;
        // Here the head is 68 bytes and gives the table at 8, the own chair at 12 and the count at
        // 16. The own chair is taken from the head, although the player put there is user 700.
        std::vector<uint8_t> b(68, 0);
        PutWord(b, 8, 4);
        PutWord(b, 12, 3);
        PutWord(b, 16, 2);
        frametest::Put(b, 68, Info(700, 3));
        frametest::Put(b, 68 + 136, Info(701, 8));
        f.app.SetTablePlayersByChair(b.data(), static_cast<int>(b.size()));
        EXPECT_EQ(f.app.GetMyChair(), 3);
        EXPECT_EQ(f.app.GetTableNo(), 4);
        EXPECT_EQ(f.app.GetSeatUserId(3), 700);
        EXPECT_EQ(f.app.FindPlayer(701), nullptr);
    }
    {  // match chairs: seats filled from the chair records, the own one sets chair and table
        Fixture f;
        std::vector<uint8_t> b;
        MatchChairHead head{};
        head.roomId = 80;
        head.matchNo = 5;
        head.tableNo = 11;
        head.chairCount = 2;
        frametest::Put(b, 0, head);
        GameChairRecord c0{}, c1{};
        c0.userId = 800;
        c0.silver = 40;
        std::strcpy(c0.secondName, "一二三四五六七八九十");  // 20 bytes: cut to 14 for the seat
        // The second record holds the own id, so its index 1 becomes the own chair.
        c1.userId = kOwn;
        c1.won = 3;
        frametest::Put(b, 244, c0);
        frametest::Put(b, 244 + 288, c1);
        ASSERT_EQ(f.app.SetMatchChairs(b.data(), static_cast<int>(b.size())), 1);
        EXPECT_EQ(f.app.GetRoomId(), 80);
        EXPECT_EQ(f.app.GetMatchNumber(), 5);
        EXPECT_EQ(f.app.GetSeatRecord(0)->silver, 40);
        EXPECT_STREQ(f.app.GetSeatRecord(0)->secondName, "一二三四五六七");
        EXPECT_EQ(f.app.GetSeatRecord(1)->won, 3);
        EXPECT_EQ(f.app.GetMyChair(), 1);
        EXPECT_EQ(f.app.GetTableNo(), 11);
    }
    // Hostile bodies: counts beyond 8 or past the body, short heads. Nothing changes.
    struct Hostile {
        const char* name;
        // Selects the function under test; the layouts differ, so a body fits only its own
        // function.
        int which;  // 0 by id, 1 update, 2 by chair, 3 match chairs
        std::vector<uint8_t> body;
    };
    std::vector<Hostile> hostile;
    // All nine records are present, so the body is long enough and the limit of 8 seats has to
    // refuse it.
    hostile.push_back({"by id, n = 9", 0, ListById(9, std::vector<PlayerInfoRecord>(9, Info(5, 0)))});
    hostile.push_back({"by id, n past the body", 0, ListById(9, {Info(5, 0)}, 2)});
    hostile.push_back({"by id, head short", 0, std::vector<uint8_t>(63, 0)});
    {
        std::vector<uint8_t> b(60, 0);
        PutWord(b, 8, -1);
        hostile.push_back({"update, n = -1", 1, b});
        // The buffer can be used again because push_back above took a copy. One record is claimed
        // and the body ends right behind the head.
        b.assign(68, 0);
        PutWord(b, 16, 1);
        hostile.push_back({"by chair, n past the body", 2, b});
        MatchChairHead head{};
        head.chairCount = 9;
        b.clear();
        frametest::Put(b, 0, head);
        // Room for nine full records, so again the count itself is the reason for refusal.
        b.resize(244 + 288 * 9);
        hostile.push_back({"match chairs, n = 9", 3, b});
        head.chairCount = 1;
        b.clear();
        frametest::Put(b, 0, head);
        b.resize(244 + 287);
        hostile.push_back({"match chairs, one byte short", 3, b});
    }
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        Fixture f;
        // Seats somebody at chair 0, because a refused body must not clear the seats either. The
        // table number is never set here, so -1 is its starting value.
        f.Seat(0, 99);
        const int n = static_cast<int>(h.body.size());
        switch (h.which) {
        case 0:
            f.app.SetTablePlayersById(h.body.data(), n);
            break;
        case 1:
            f.app.UpdateTablePlayers(h.body.data(), n);
            break;
        case 2:
            f.app.SetTablePlayersByChair(h.body.data(), n);
            break;
        default:
            EXPECT_EQ(f.app.SetMatchChairs(h.body.data(), n), 0);
            break;
        }
        EXPECT_EQ(f.app.GetSeatUserId(0), 99);
        EXPECT_EQ(f.app.GetTableNo(), -1);
    }
}

// Equal starting values for all eight chairs, so a test sets only the changes and can tell a sum
// such as 100 + 10 from an untouched record.
RoundResultRecord Result()
{
    RoundResultRecord r{};
    for (int i = 0; i < 8; ++i) {
        r.scoreBefore[i] = 100;
        r.silverBefore[i] = 1000;
        r.levelId[i] = 2;
        std::strcpy(r.levelTitle[i], "童生");
    }
    return r;
}

TEST(FrameRecords, RoundResultSkipBitsAndSilverRoomDraw)
{
    Fixture f;
    f.app.RoomRecord().roomFlags = kRoomFlagSilver;
    // Silver and score of 1 differ from the 100 and 1000 in the result. Chair 0 ending at 110
    // shows that the sum starts from the record's own values and not from the seat.
    for (int c = 0; c < 4; ++c)
        f.Seat(c, 500 + c, 1, 1);
    RoundResultRecord r = Result();
    r.scoreChange[0] = 10;
    r.silverChange[0] = 0;  // silver 0 in a silver room: a draw
    // Score and silver point in opposite directions on chairs 1 and 2. In a silver room silver
    // decides, so -5 points with +20 silver is a win, and +7 points with -30 silver a loss.
    r.scoreChange[1] = -5;
    r.silverChange[1] = 20;
    r.scoreChange[2] = 7;
    r.silverChange[2] = -30;
    // Bit 3 leaves out chair 3, which must keep its silver and score and count no round as played.
    r.skipMask = 1u << 3;
    f.app.OnRoundResult(&r, sizeof(r));
    const GamePlayerRecord* p0 = f.app.GetSeatRecord(0);
    EXPECT_EQ(p0->score, 110);
    EXPECT_EQ(p0->silver, 1000);
    EXPECT_EQ(p0->drawn, 1);
    EXPECT_EQ(p0->played, 1);
    EXPECT_STREQ(p0->levelTitle, "童生");
    EXPECT_EQ(f.app.GetSeatRecord(1)->won, 1);
    EXPECT_EQ(f.app.GetSeatRecord(2)->lost, 1);
    const GamePlayerRecord* p3 = f.app.GetSeatRecord(3);
    EXPECT_EQ(p3->score, 1);
    EXPECT_EQ(p3->silver, 1);
    EXPECT_EQ(p3->played, 0);
    // The ring took the silver changes; the side bar and the scene were told.
    EXPECT_EQ(f.app.GetRoundScores().ring[1][0], 20);
    EXPECT_EQ(f.app.GetRoundScores().count, 1);
    EXPECT_EQ(f.userList.events.size(), 2u);  // refresh and look-on map
    EXPECT_EQ(f.advert.events.size(), 1u);
    EXPECT_EQ(f.scene.Count("RefreshPlayerDetails"), 1);

    // In a score room the score change decides; short bodies change nothing.
    Fixture g;
    g.Seat(0, 500);
    RoundResultRecord s = Result();
    // Without the silver flag the silver change of 50 must not turn a score change of 0 into a
    // win.
    s.scoreChange[0] = 0;
    s.silverChange[0] = 50;
    // One byte short is refused; the full record afterwards then counts the only round.
    g.app.OnRoundResult(&s, sizeof(s) - 1);
    EXPECT_EQ(g.app.GetSeatRecord(0)->played, 0);
    g.app.OnRoundResult(&s, sizeof(s));
    EXPECT_EQ(g.app.GetSeatRecord(0)->drawn, 1);

    // Match mode: the chair records take score and silver before plus change.
    Fixture m;
    m.app.match = 1;
    RoundResultRecord t = Result();
    // Match results go to the chair records: 100 + 4 = 104 points and 1000 - 9 = 991 silver.
    t.chairCount = 2;
    t.scoreChange[1] = 4;
    t.silverChange[1] = -9;
    m.app.OnRoundResult(&t, sizeof(t));
    EXPECT_EQ(m.app.GetChairRecord(1)->score, 104);
    EXPECT_EQ(m.app.GetChairRecord(1)->silver, 991);
}

// Silver and score messages share this layout of 20 bytes: chair at 4, flag at 8, new value at 16.
std::vector<uint8_t> SeatBody(int chair, int flag, int value)
{
    std::vector<uint8_t> b(20, 0);
    PutWord(b, 4, chair);
    PutWord(b, 8, flag);
    PutWord(b, 16, value);
    return b;
}

TEST(FrameRecords, SeatSilverFlagZeroIgnoredSeatScoreFlagZeroApplied)
{
    Fixture f;
    f.Seat(2, 700, 10, 10);
    // The same body goes to both functions. Flag 0 stops the silver change, with no message to the
    // scene, but lets the score through.
    auto b = SeatBody(2, 0, 99);
    f.app.SetSeatSilver(b.data(), 20);
    EXPECT_EQ(f.app.GetSeatRecord(2)->silver, 10);
    EXPECT_EQ(f.scene.Count("NotifySeatSilver"), 0);
    f.app.SetSeatScore(b.data(), 20);
    EXPECT_EQ(f.app.GetSeatRecord(2)->score, 99);
    // A negative flag stops the score as well, so 99 from the step before remains.
    b = SeatBody(2, -1, 55);
    f.app.SetSeatScore(b.data(), 20);
    EXPECT_EQ(f.app.GetSeatRecord(2)->score, 99);
    b = SeatBody(2, 1, 77);
    f.app.SetSeatSilver(b.data(), 20);
    EXPECT_EQ(f.app.GetSeatRecord(2)->silver, 77);
    EXPECT_EQ(f.scene.Count("NotifySeatSilver"), 1);
    b = SeatBody(9, 1, 1);
    f.app.SetSeatSilver(b.data(), 20);  // chair outside 0..7
    f.app.SetSeatSilver(b.data(), 19);  // short
}

TEST(FrameRecords, WealthChangesReadTheChairAt112And152)
{
    struct Case {
        bool ex;
        int kind, sub, game, chairField;
        int silver, score;
    };
    // A change applies only for kind 2, the fixture's game 7 and a chair that holds the named
    // user. Sub-kind 0 writes the silver and 1 the score; each row with two zeros breaks one of
    // the conditions.
    const Case cases[] = {
        {false, 2, 0, 7, 3, 555, 0},                            // silver set
        {false, 2, 1, 7, 3, 0, 555},                            // score set
        {false, 2, 0, 8, 3, 0, 0},                              // another game
        {false, 1, 0, 7, 3, 0, 0},                              // another kind
        {false, 2, 0, 7, 2, 0, 0},                              // the chair holds another user
        {true, 2, 0, 7, 3, 555, 0},  {true, 2, 1, 7, 9, 0, 0},  // chair outside 0..7
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Seat(3, 900);
        f.Seat(2, 901);
        std::vector<uint8_t> b(160, 0);
        PutWord(b, 0, 900);
        PutWord(b, 4, c.kind);
        PutWord(b, 8, c.sub);
        PutWord(b, 12, c.game);
        PutWord(b, 24, 555);
        // The two forms differ in where the chair stands, and the lengths passed below end right
        // behind that word: 112 + 4 = 116 and 152 + 4 = 156.
        PutWord(b, c.ex ? 152 : 112, c.chairField);
        if (c.ex)
            f.app.OnWealthChangeEx(b.data(), 156);
        else
            f.app.OnWealthChange(b.data(), 116);
        EXPECT_EQ(f.app.GetSeatRecord(3)->silver, c.silver);
        EXPECT_EQ(f.app.GetSeatRecord(3)->score, c.score);
    }
    Fixture f;
    f.Seat(3, 900);
    std::vector<uint8_t> b(160, 0);
    PutWord(b, 0, 900);
    PutWord(b, 4, 2);
    PutWord(b, 12, 7);
    PutWord(b, 24, 555);
    PutWord(b, 152, 3);  // the Ex layout read as the plain one finds chair 0 at 112
    f.app.OnWealthChange(b.data(), 116);
    EXPECT_EQ(f.app.GetSeatRecord(3)->silver, 0);
    f.app.OnWealthChangeEx(b.data(), 155);  // one byte short of the chair field
    EXPECT_EQ(f.app.GetSeatRecord(3)->silver, 0);
}

TEST(FrameRecords, RankSortOwnFirstLeadingFlagAndExchangeOrder)
{
    Fixture f;
    // The table area is looked up as null, so the sort has to manage without it and tell the side
    // bar alone.
    f.scene.named["MainGame"] = nullptr;
    RankList& ranks = f.app.Ranks();
    // ranks:              uid  rank
    const int rows[][2] = {{10, 2}, {11, 3}, {12, 3}, {13, 2}, {kOwn, 50}};
    ranks.head.count = 5;
    for (int i = 0; i < 5; ++i) {
        ranks.entries[i].userId = rows[i][0];
        ranks.entries[i].rank = rows[i][1];
    }
    // The own entry trades places with 10, giving own, 11, 12, 13, 10. Then 13 trades with 11 and
    // 10 with 12, which leaves own, 13, 10, 11, 12.
    f.app.SortRankList();
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        order.push_back(ranks.entries[i].userId);
    // A stable sort would keep 10 before 13; the exchange sort swaps the own entry into the
    // first place, which sends 10 to the back, and 13 comes out first of the 2s.
    EXPECT_EQ(order, (std::vector<int>{kOwn, 13, 10, 11, 12}));
    EXPECT_EQ(f.side.events.size(), 1u);
    EXPECT_EQ(f.side.events[0].eventId, kFrEvRankListChanged);

    Fixture g;
    RankList& lead = g.app.Ranks();
    lead.head.count = 4;
    // With the flag set and two leading entries, rank alone does not decide: user 22 has rank 1
    // and still ends behind 21 and 20 with ranks 40 and 50. The own entry comes first in spite of
    // rank 60.
    lead.head.leadingCount = 2;
    lead.head.leadingFlag = 1;
    const int rows2[][2] = {{20, 50}, {21, 40}, {22, 1}, {kOwn, 60}};
    for (int i = 0; i < 4; ++i) {
        lead.entries[i].userId = rows2[i][0];
        lead.entries[i].rank = rows2[i][1];
    }
    g.app.SortRankList();
    std::vector<int> order2;
    for (int i = 0; i < 4; ++i)
        order2.push_back(lead.entries[i].userId);
    EXPECT_EQ(order2, (std::vector<int>{kOwn, 21, 20, 22}));
    // A hostile count sorts at most the 100 entries there are.
    lead.head.count = 5000;
    g.app.SortRankList();
}

TEST(FrameRecords, ThirtyRoundRing)
{
    Fixture f;
    // Only four chairs count, so the 99s in the last four values must not reach the totals.
    f.app.chairs = 4;
    for (int round = 0; round < 31; ++round) {
        const int32_t values[8] = {round, -round, 1, 2, 99, 99, 99, 99};
        // The return value is the number of rounds so far. It goes on to 31, although the ring has
        // 30 slots.
        EXPECT_EQ(f.app.AddRoundScores(values), round + 1);
    }
    const RoundScores& s = f.app.GetRoundScores();
    EXPECT_EQ(s.ring[0][0], 30);  // round 31 wrote over the first slot
    EXPECT_EQ(s.ring[0][29], 29);
    // The sum of 0 to 30 is 30 * 31 / 2 = 465; chair 1 gets the same with the sign turned.
    EXPECT_EQ(s.totals[0], 465);
    EXPECT_EQ(s.totals[1], -465);
    EXPECT_EQ(s.totals[4], 0);  // beyond the chair count
    f.app.ClearRoundScores();
    EXPECT_EQ(f.app.GetRoundScores().count, 0);
}

TEST(FrameRecords, FindAdjacentRoomAtBothEnds)
{
    Fixture f;
    // Silver 300 and score 150 fall into different rooms' ranges, so the result shows which of the
    // two the ladder mode compares.
    f.Seat(1, kOwn, 300, 150);
    f.app.SetLadderMode(0);
    auto entry = [](int room, int silverLow, int silverHigh, int scoreLow, int scoreHigh) {
        RoomLadderEntry e{};
        e.roomId = room;
        e.silverLow = silverLow;
        e.silverHigh = silverHigh;
        e.scoreLow = scoreLow;
        e.scoreHigh = scoreHigh;
        return e;
    };
    f.app.AddLadderEntry(entry(30, 0, 100, 0, 100));
    f.app.AddLadderEntry(entry(31, 100, 500, 100, 200));
    f.app.AddLadderEntry(entry(32, 500, 900, 200, 400));
    f.app.StartFields().roomId = 30;
    // Argument 1 asks for the previous entry and 0 for the next. A neighbour is returned only if
    // the player's value fits its range; otherwise, and at the ends of the ladder, the answer is
    // -1.
    EXPECT_EQ(f.app.FindAdjacentRoom(1), -1);  // first entry, previous
    EXPECT_EQ(f.app.FindAdjacentRoom(0), 31);
    f.app.StartFields().roomId = 32;
    EXPECT_EQ(f.app.FindAdjacentRoom(0), -1);  // last entry, next
    EXPECT_EQ(f.app.FindAdjacentRoom(1), 31);
    f.app.StartFields().roomId = 31;
    EXPECT_EQ(f.app.FindAdjacentRoom(0), -1);  // score 150 is not above 200
    f.app.SetLadderMode(1);                    // silver ranges: 300 in (100, 500]
    // The ladder is filled again after the mode change. The earlier entry for room 32 wants silver
    // from 500 to 900, so if it still counted, 300 silver would give -1 instead of 32.
    f.app.AddLadderEntry(entry(30, 0, 100, 0, 100));
    f.app.AddLadderEntry(entry(31, 0, 0, 0, 0));
    f.app.AddLadderEntry(entry(32, 100, 500, 0, 0));
    EXPECT_EQ(f.app.FindAdjacentRoom(0), 32);
    EXPECT_EQ(f.app.FindAdjacentRoom(1), -1);
    f.app.StartFields().roomId = 99;
    EXPECT_EQ(f.app.FindAdjacentRoom(0), -1);
    f.app.StartFields().roomId = 31;
    // Room 31 has just led to room 32, so the -1 that follows comes from the running game.
    f.app.SetGameRunning();
    EXPECT_EQ(f.app.FindAdjacentRoom(0), -1);
}

TEST(FrameRecords, CharacterBadgeAndNames)
{
    Fixture f;
    f.Seat(2, 700);
    // The scene is showing this user's details, so a changed character number has to refresh them.
    // The second, equal delivery returns 0.
    f.scene.detailsUser = 700;
    std::vector<uint8_t> b(12, 0);
    PutWord(b, 0, 700);
    PutWord(b, 4, 2);
    PutWord(b, 8, 5);
    EXPECT_EQ(f.app.SetPlayerCharacter(b.data(), 12), 1);
    EXPECT_EQ(f.app.GetSeatRecord(2)->characterNo, 5);
    EXPECT_EQ(f.scene.Count("RefreshPlayerDetails"), 1);
    EXPECT_EQ(f.app.SetPlayerCharacter(b.data(), 12), 0);  // unchanged number
    // The option stays set for the badge checks below. It holds back another user's character
    // number, but not his badge.
    f.app.RoomRecord().roomOptions = kRoomOptionRandomSeats;
    PutWord(b, 8, 6);
    EXPECT_EQ(f.app.SetPlayerCharacter(b.data(), 12), 0);  // another user in a random-seat room
    PutWord(b, 8, 1);
    EXPECT_EQ(f.app.SetPlayerBadge(b.data(), 12), 1);
    EXPECT_TRUE(f.app.IsMemberPlayer(700));
    EXPECT_EQ(f.app.SetPlayerBadge(b.data(), 12), 0);
    PutWord(b, 8, 0);
    EXPECT_EQ(f.app.SetPlayerBadge(b.data(), 12), 1);
    EXPECT_FALSE(f.app.IsMemberPlayer(700));

    std::vector<uint8_t> names(52 * 8, 0);
    // Each seat has 52 bytes in the body, so the 40 letters stay inside entry 2. Entry 0 carries a
    // name for an empty chair, which must stay without one.
    std::memset(names.data() + 52 * 2, 'n', 40);  // longer than a nickname: cut to 31
    std::strcpy(reinterpret_cast<char*>(names.data()), "nobody here");
    f.app.SetSeatNames(names.data(), static_cast<int>(names.size()));
    EXPECT_EQ(f.app.GetSeatNickname(2), std::string(31, 'n'));
    EXPECT_EQ(f.app.GetSeatNickname(0), "");
    EXPECT_EQ(f.scene.Count("NotifySeatNames"), 1);
}

TEST(FrameRecords, RepliesAndPrompts)
{
    Fixture f;
    // Starts from no chair, so that the reply can be seen to put the user on chair 0.
    f.app.StartFields().chair = -1;
    f.app.OnEnterReply210200(nullptr, 0);
    EXPECT_EQ(f.app.GetMyChair(), 0);
    EXPECT_EQ(f.scene.Count("OnEnteredTable"), 1);
    f.app.OnEnterReply210210(nullptr, 0);
    EXPECT_TRUE(f.app.IsGameRunning());

    std::vector<uint8_t> silver(16, 0);
    // The carried silver is at 8 and the minimum at 12; the prompt works out the missing 100 - 30
    // = 70 itself.
    PutWord(silver, 8, 30);
    PutWord(silver, 12, 100);
    f.app.PromptTooLittleSilver(silver.data(), 16);  // no quick deposit: the notice
    ASSERT_EQ(f.scene.messages.size(), 1u);
    EXPECT_TRUE(f.scene.messages[0].notice);
    EXPECT_EQ(f.scene.messages[0].text, "对不起，您的银子不够啦！");
    f.app.RoomRecord().roomFlags = kRoomFlagSilver;
    // From here the prompt offers the deposit and needs the input bar for it. Without the bar it
    // stays silent instead of going back to the plain notice.
    f.app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
    f.app.PromptTooLittleSilver(silver.data(), 16);  // no input bar: nothing
    EXPECT_EQ(f.scene.messages.size(), 1u);
    frametest::RecordingObject inputBar;
    f.scene.named["InputBar"] = &inputBar;
    f.app.PromptTooLittleSilver(silver.data(), 16);
    ASSERT_EQ(f.scene.messages.size(), 2u);
    EXPECT_EQ(f.scene.messages[1].text,
              "本房间最少需携带银子100两\r\n您只携带了30两\r\n仍少了70两,是否从保险箱划银？");
    EXPECT_EQ(f.scene.messages[1].ok.eventId, kFrEvQuickDeposit);
    // The button passes on the room's minimum of 100, not the missing 70.
    EXPECT_EQ(f.scene.messages[1].ok.p1, 100);
    EXPECT_EQ(f.scene.messages[1].style, 53);

    f.app.OnSubsidyConfig(0, "", 0, nullptr);
    // The long text is shortened in front of the line break, so the side bar line still ends with
    // it: 251 bytes and then "\r\n".
    f.app.OnSubsidyClaimed(0, std::string(400, 'x').c_str(), 0, 0, 0);
    ASSERT_EQ(f.side.texts.size(), 2u);
    EXPECT_EQ(f.side.texts[0], " <z=qz系统通知> <c=255>获取低保活动配置失败!\r\n");
    EXPECT_EQ(f.side.texts[1].size(), 253u);  // cut to the 254-byte line
    EXPECT_EQ(f.side.texts[1].substr(251), "\r\n");
}

}  // namespace

namespace {

TEST(FrameRecords, LookupsAndRoomTests)
{
    Fixture f;
    f.Seat(0, 500);
    // Only the seat record of user 500 has this flag. The onlooker record for the same id lacks it
    // and is the one the chat flag is read from, while the look-on block of 9 still comes from the
    // seat.
    f.app.GetSeatRecord(0)->flags = kPlayerFlagRedChat;
    f.app.GetSeatRecord(0)->lookOnAskBlock = 9;
    *f.app.GetOnlookerRecord(0) = Player(500, 0, "p", 1);  // the same user as an onlooker decides
    *f.app.GetOnlookerRecord(1) = Player(600, 2, "看客", 1);
    f.app.GetOnlookerRecord(1)->flags = kPlayerFlagMember | kPlayerFlagRedChat;
    EXPECT_TRUE(f.app.IsSeatedPlayer(500));
    EXPECT_FALSE(f.app.IsOnlookerPlayer(500));
    EXPECT_TRUE(f.app.IsOnlookerPlayer(600));
    EXPECT_FALSE(f.app.HasRedChatFlag(500));
    EXPECT_TRUE(f.app.HasRedChatFlag(600));
    EXPECT_TRUE(f.app.IsMemberPlayer(600));
    EXPECT_EQ(f.app.GetLookOnAskBlock(500), 9);
    EXPECT_EQ(f.app.GetPlayerChair(600), 2);
    EXPECT_EQ(f.app.GetPlayerChair(0), -1);
    EXPECT_EQ(f.app.GetPlayerName(600), "看客");
    EXPECT_EQ(f.app.GetPlayerFullName(42), "");
    EXPECT_EQ(f.app.GetSeatUserId(8), 0);
    EXPECT_EQ(f.app.GetSeatNickname(-1), "");
    EXPECT_EQ(f.app.FindPlayer(0), nullptr);  // an empty slot is nobody

    // Outside match mode the answer is -1; the lines below switch the mode on and set the chair's
    // flag before the stored 33 is expected.
    EXPECT_EQ(f.app.GetChairMatchValue(1), -1);
    f.app.match = 1;
    f.app.GetChairRecord(1)->matchFlag = 1;
    f.app.GetChairRecord(1)->matchValue = 33;
    EXPECT_EQ(f.app.GetChairMatchValue(1), 33);

    frametest::TestGameData data;
    f.app.data = &data;
    EXPECT_TRUE(f.app.CanAskToQuit());
    // Two requests use up the right to ask. Resetting them gives it back, so the refusal after
    // that comes from the room option.
    data.quitRequestCount = 2;
    EXPECT_FALSE(f.app.CanAskToQuit());
    data.ResetQuitRequests();
    f.app.RoomRecord().roomOptions = kRoomOption02;
    EXPECT_FALSE(f.app.CanAskToQuit());

    f.app.RoomRecord().roomFlags = kRoomFlagSilver;
    f.app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
    EXPECT_TRUE(f.app.CanQuickDeposit());
    // The room still allows the deposit; looking on is enough to take it away.
    f.app.StartFields().lookOn = 1;
    EXPECT_FALSE(f.app.CanQuickDeposit());

    f.app.ChairHead().uploadFlag = 1;
    EXPECT_TRUE(f.app.IsReplayUploadOn());
    // Replay mode counts as offline and switches the upload off, although the flag in the chair
    // head stays set.
    f.app.SetReplayMode(1);
    EXPECT_FALSE(f.app.IsReplayUploadOn());
    EXPECT_TRUE(f.app.IsOfflineMode());

    f.app.MatchState().state = 499;
    EXPECT_TRUE(f.app.IsMatchNotBegun());
    // State 600 counts as begun and as over at once, so a begun match is not necessarily still in
    // play.
    f.app.MatchState().state = 600;
    EXPECT_TRUE(f.app.IsMatchBegun());
    EXPECT_TRUE(f.app.IsMatchOver());

    // The room name is 80 bytes wide: in game mode it may run into the interval word.
    std::memset(f.app.RoomRecord().roomName, 'r', sizeof(f.app.RoomRecord().roomName));
    // In little-endian order the word is three letters followed by the zero byte. The name
    // therefore runs through its 76 bytes, takes 3 more and ends at 79 characters.
    f.app.RoomRecord().noticeInterval = 0x00737373;  // "sss" and a NUL
    EXPECT_EQ(f.app.GetRoomName(), std::string(76, 'r') + "sss");
}

}  // namespace
