// The table-logic base: construction and destruction, users and seats, the owner hand-over in
// the user map's order, teams, the turn clock on an injected clock, the state word, the
// countdown, resets and the records of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rules/ServerTableBase.h"
#include "tests/rules/ServerTableTestUtil.h"

using tabletest::ClockedTable;
using tabletest::CountedUser;
using tabletest::SeatUsers;

namespace {

// ---- class chain ---------------------------------------------------------------------------

std::vector<std::string> g_calls;

// Each override logs its name to g_calls, so a test can tell from the log whether a call made by
// the base reached this layer. ResetRound logs first and then passes on to the base, so the table
// is still really reset.
class ChainTable : public CServerTableBase {
public:
    ChainTable() : CServerTableBase(-1, -1, 1, 4, 0, 0, 3) { g_calls.push_back("derived ctor"); }
    ~ChainTable() override { g_calls.push_back("derived dtor"); }
    void Initialize() override { g_calls.push_back("derived Initialize"); }
    void ResetRound(int full) override
    {
        g_calls.push_back("derived ResetRound");
        CServerTableBase::ResetRound(full);
    }
};

TEST(ServerTableBase, ConstructionRunsTheBaseLayerOnly)
{
    // The log is shared by the whole program, so it is emptied first; otherwise entries from an
    // earlier run in the same process would break the size check below.
    g_calls.clear();
    {
        ChainTable table;
        // Virtual calls made while the base is built reach the base, not the derived layer.
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], "derived ctor");
        // ResetAll gets to ResetRound through the virtual table. Only the last entry is compared,
        // so it does not matter what else was logged on the way.
        table.ResetAll();
        EXPECT_EQ(g_calls.back(), "derived ResetRound") << "after construction they do";
    }
    // The derived destructor has to be the last entry. The base destructor runs after it, and
    // virtual calls made there no longer reach ChainTable, so nothing may be logged behind it.
    EXPECT_EQ(g_calls.back(), "derived dtor");
}

TEST(ServerTableBase, FreshTableState)
{
    ClockedTable table;
    EXPECT_EQ(table.ChairCount(), 4);
    EXPECT_EQ(table.State(), 0u);
    EXPECT_EQ(table.GetCurrentSeat(), -1);
    for (int seat = 0; seat < 4; ++seat)
        EXPECT_EQ(table.Team(seat), -1);
    EXPECT_FALSE(table.HasPendingResult());
    // These are the base layer's own record sizes. The same two numbers come back below as the
    // buffer sizes handed to GetTableInfo, SetPendingResult and BuildGameRecord.
    EXPECT_EQ(table.GetTableInfoSize(), 88);
    EXPECT_EQ(table.GetGameResultSize(), 432);
    EXPECT_EQ(table.GetTableSnapshotSize(), 0);
    EXPECT_EQ(table.GetStartInfoSize(), 0);
    EXPECT_EQ(table.HasTableSettings(), 0);
    EXPECT_EQ(table.IsTableEmpty(), 1);
    EXPECT_EQ(table.GetGuardedWord(), 0);
}

TEST(ServerTableBase, ChairCountOutsideOneToEightIsClamped)
{
    CServerTableBase none(1, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(none.ChairCount(), 1);
    // With a single chair the previous seat wraps round to the chair itself, so even the smallest
    // table gives a valid seat number.
    EXPECT_EQ(none.GetPrevSeat(0), 0);
    CServerTableBase many(1, 1, 1, 12, 0, 0, 0);
    EXPECT_EQ(many.ChairCount(), 8);
}

TEST(ServerTableBase, DestructionDeletesEveryUser)
{
    // The live counter is static and shared by the tests, so each test that reads it sets it to
    // zero before it makes users.
    CountedUser::live = 0;
    {
        ClockedTable table;
        SeatUsers(table, 0xF);
        // The mask 0xF seats four users and the looker-on makes five. The inner block ends the
        // table's life before the last check, so the zero there proves that both kinds of user
        // were freed.
        auto* looker = new CountedUser(900, 1);
        ASSERT_TRUE(table.AddLookerOn(looker, 1));
        EXPECT_EQ(CountedUser::live, 5);
    }
    EXPECT_EQ(CountedUser::live, 0);
}

TEST(ServerTableBase, FullResetDeletesUsersInCMapOrder)
{
    // A local class may not use automatic variables of the function around it, so the log its
    // destructor writes to has to be static. It then outlives the test, which is why it is cleared
    // before use.
    static std::vector<uint32_t> deleted;
    class LoggedUser : public TableUser {
    public:
        using TableUser::TableUser;
        ~LoggedUser() override { deleted.push_back(words.userId); }
    };
    deleted.clear();
    {
        ClockedTable table;
        // Buckets (id >> 4) % 17: 0x31 -> 3, 0x20 -> 2, 0x21 -> 2 (newer), 0x115 -> 0.
        table.AddSeatedUser(new LoggedUser(0x31, 0));
        table.AddSeatedUser(new LoggedUser(0x20, 1));
        table.AddSeatedUser(new LoggedUser(0x21, 2));
        table.AddSeatedUser(new LoggedUser(0x115, 3));
        table.ResetRound(1);
        // Buckets are walked upwards and the newest entry of a bucket comes first: bucket 0 gives
        // 0x115, bucket 2 gives 0x21 before 0x20, and bucket 3 gives 0x31. That differs from the
        // order of insertion, so a plain list would fail here.
        EXPECT_EQ(deleted, (std::vector<uint32_t>{0x115, 0x21, 0x20, 0x31}));
        EXPECT_EQ(table.Users().GetCount(), 0u);
    }
    // The table's destructor has run by now over a map the full reset had already emptied. A fifth
    // entry would mean a pointer had stayed behind and was deleted again.
    EXPECT_EQ(deleted.size(), 4u) << "nothing deleted twice";
}

// ---- users ---------------------------------------------------------------------------------

TEST(ServerTableBase, AddSeatedUserRefusesFullTableAndTakenSeat)
{
    ClockedTable table;
    auto* a = new CountedUser(1, 0);
    // On success the result is the number of users in the map after the call, and a refusal gives
    // -1.
    EXPECT_EQ(table.AddSeatedUser(a), 1);
    auto* b = new CountedUser(2, 0);
    EXPECT_EQ(table.AddSeatedUser(b), -1) << "seat taken";
    // The same object is tried again with a seat beyond the four chairs. A refused user still
    // belongs to the caller, so the test deletes b itself.
    b->words.seat = 9;
    EXPECT_EQ(table.AddSeatedUser(b), -1) << "no such seat";
    delete b;
    EXPECT_EQ(table.AddSeatedUser(nullptr), -1);

    // Lookers-on count against the chairs: the map is full though chair 3 is empty.
    table.AddLookerOn(new CountedUser(50, 1), 1);
    table.AddLookerOn(new CountedUser(51, 2), 2);
    // User 1, the two lookers-on and this user make four map entries for four chairs, which is the
    // limit that IsTableFull tests.
    table.AddSeatedUser(new CountedUser(3, 1));
    EXPECT_EQ(table.IsTableFull(), 1);
    auto* late = new CountedUser(4, 3);
    EXPECT_EQ(table.AddSeatedUser(late), -1);
    delete late;
    EXPECT_EQ(table.SeatUser(3), nullptr);
}

TEST(ServerTableBase, AddSeatedUserClearsReadyAndReplacesAnExistingEntry)
{
    ClockedTable table;
    // Two bits are set so that the check after seating shows that only the ready bit is taken away
    // and the in-game bit survives.
    table.SetSeatStatus(2, kSeatReady | kSeatInGame);
    auto* first = new CountedUser(10, 2);
    EXPECT_EQ(table.AddSeatedUser(first), 1);
    EXPECT_EQ(table.SeatStatus(2), kSeatInGame);

    // An id that is already in the map has its entry replaced. The result stays 1, and both the
    // lookup by id and seat 1 now give the new object.
    auto* again = new CountedUser(10, 1);
    EXPECT_EQ(table.AddSeatedUser(again), 1) << "same id: the count stays";
    EXPECT_EQ(table.FindSeatedUser(10), again);
    EXPECT_EQ(table.SeatUser(1), again);
    EXPECT_EQ(table.SeatUser(2), first) << "the old seat is the driver's to clear";
    // The first object is no longer the map's; the caller keeps it.
    table.RemoveSeatedUser(10, 1);
    // Seat 2 still points at the first object, so the seat is cleared before the delete; otherwise
    // the table would hold a pointer to freed memory.
    table.ClearSeat(2);
    delete first;
}

TEST(ServerTableBase, RemoveSeatedUserWithAndWithoutDestroy)
{
    CountedUser::live = 0;
    ClockedTable table;
    SeatUsers(table, 0x3);
    table.SetRightsWord(1, 4);
    table.SetSeatStatus(1, kSeatReady);
    // The pointer is fetched before the removal, because afterwards the table no longer knows the
    // object and the test has to free it.
    TableUser* user = table.SeatUser(1);
    // The result is the number of users left. SeatUsers gives seat n the id 100 + n, so 101 is the
    // user of seat 1.
    EXPECT_EQ(table.RemoveSeatedUser(101, 0), 1);
    EXPECT_EQ(CountedUser::live, 2) << "destroy 0 leaves the object to the caller";
    EXPECT_EQ(table.SeatUser(1), nullptr);
    EXPECT_EQ(table.RightsWord(1), 0u);
    EXPECT_EQ(table.SeatStatus(1), 0u);
    EXPECT_EQ(table.Team(1), -1);
    EXPECT_EQ(table.GetUserCount(), 1);
    delete user;

    // An unknown id gives -1, which is different from the 0 returned when the last user has gone.
    // Callers must not treat the two alike.
    EXPECT_EQ(table.RemoveSeatedUser(999, 1), -1);
    EXPECT_EQ(table.RemoveSeatedUser(100, 1), 0);
    EXPECT_EQ(CountedUser::live, 0);
    EXPECT_EQ(table.IsTableEmpty(), 1);
    EXPECT_EQ(table.Users().GetCount(), 0u);
}

TEST(ServerTableBase, LookersOnAndSeatedUsersAreTold)
{
    CountedUser::live = 0;
    ClockedTable table;
    SeatUsers(table, 0x1);
    // The looker-on watches chair 0, where user 100 sits. Both are in the one user map, so the
    // queries below must tell them apart by more than being present there.
    auto* looker = new CountedUser(77, 0);
    table.AddLookerOn(looker, 0);
    EXPECT_EQ(table.IsSeatedUser(100), 1);
    EXPECT_EQ(table.IsLookerOn(100), 0);
    EXPECT_EQ(table.IsLookerOn(77), 1);
    EXPECT_EQ(table.IsSeatedUser(77), 0);
    EXPECT_EQ(table.FindLookerOn(77), looker);
    EXPECT_EQ(table.FindSeatedUser(77), nullptr);
    EXPECT_EQ(table.IsSeatedUser(5), 0);

    table.RemoveLookerOn(77, 0);
    EXPECT_EQ(CountedUser::live, 1);
    EXPECT_EQ(table.LookersOn(0).GetCount(), 0u);
    EXPECT_EQ(table.GetUserCount(), 1);

    auto* other = new CountedUser(78, 0);
    table.AddLookerOn(other, 0);
    // With destroy 0 the object stays alive and stays in the user map, so the second call with
    // destroy 1 can still find it by id and free it.
    table.RemoveUser(78, 0);
    EXPECT_EQ(table.LookersOn(0).GetCount(), 0u) << "the chair's map forgets it";
    EXPECT_EQ(table.GetUserCount(), 2) << "destroy 0 keeps the user map's entry";
    table.RemoveUser(78, 1);
    EXPECT_EQ(table.GetUserCount(), 1);
    EXPECT_EQ(CountedUser::live, 1);
}

TEST(ServerTableBase, RemovingASeatedUserAsLookerOnLeavesNoDanglingSeat)
{
    CountedUser::live = 0;
    ClockedTable table;
    SeatUsers(table, 0x1);
    // User 100 sits on chair 0 and is no looker-on, yet the call deletes the object. The seat
    // pointer must be cleared with it, because CountActiveUsers goes on to ask the users on the
    // seats.
    table.RemoveLookerOn(100, 0);
    EXPECT_EQ(CountedUser::live, 0);
    EXPECT_EQ(table.SeatUser(0), nullptr);
    EXPECT_EQ(table.CountActiveUsers(), 0);
}

// ---- owner hand-over -----------------------------------------------------------------------

TEST(ServerTableBase, OwnerHandOverFollowsCMapIterationOrder)
{
    // A table whose owner leaves: the first entry in CMap order becomes the owner.
    class OwnedTable : public ClockedTable {
    public:
        void SetOwner(uint32_t id) { m_ownerId = id; }
    } table;
    table.AddSeatedUser(new CountedUser(0x20, 0));   // bucket 2
    table.AddSeatedUser(new CountedUser(0x21, 1));   // bucket 2, newer
    table.AddSeatedUser(new CountedUser(0x115, 2));  // bucket 0x11 % 17 = 0
    table.AddSeatedUser(new CountedUser(0x12, 3));   // bucket 1
    // The hand-over happens when the leaving user is the owner, so the owner is set to the id that
    // is removed next. The map then holds 0x115 in bucket 0 and 0x21 and 0x20 in bucket 2.
    table.SetOwner(0x12);
    table.RemoveSeatedUser(0x12, 1);
    EXPECT_EQ(table.OwnerId(), 0x115u) << "bucket 0 comes first";
    EXPECT_TRUE(table.OwnerChanged());

    table.SetOwner(0x115);
    table.RemoveSeatedUser(0x115, 1);
    EXPECT_EQ(table.OwnerId(), 0x21u) << "newest first within a bucket";

    table.SetOwner(0x21);
    table.RemoveSeatedUser(0x21, 1);
    EXPECT_EQ(table.OwnerId(), 0x20u);
    // No owner is set before this removal: it relies on the previous hand-over having made 0x20
    // the owner. With the map empty there is no successor and the owner id becomes 0.
    table.RemoveSeatedUser(0x20, 1);
    EXPECT_EQ(table.OwnerId(), 0u) << "the last user leaves no owner";
}

TEST(ServerTableBase, GroupOwnerHandsItsGroupToTheFirstMemberInChairOrder)
{
    ClockedTable table;
    auto* leader = new CountedUser(500, 1);
    // The leader can hand over because it is marked capable and its group id is its own id. The
    // next test breaks the second condition only.
    leader->ownerCapable = 1;
    leader->groupOwnerId = 500;
    // The outsider sits on chair 0 and so comes first in chair order, but it belongs to group 600.
    // The search has to skip it and end at user 502 on chair 2.
    auto* outsider = new CountedUser(600, 0);
    outsider->groupOwnerId = 600;
    auto* m2 = new CountedUser(502, 2);
    m2->groupOwnerId = 500;
    auto* m3 = new CountedUser(503, 3);
    m3->groupOwnerId = 500;
    for (TableUser* u : {static_cast<TableUser*>(leader), static_cast<TableUser*>(outsider),
                         static_cast<TableUser*>(m2), static_cast<TableUser*>(m3)})
        table.AddSeatedUser(u);
    table.RemoveSeatedUser(500, 1);
    EXPECT_EQ(table.OwnerId(), 502u);
    EXPECT_TRUE(table.OwnerChanged());
    // The new leader and the remaining member both get 502 as their group id, so no one in the
    // group still points at the user who left.
    EXPECT_EQ(m2->groupOwnerId, 502u);
    EXPECT_EQ(m3->groupOwnerId, 502u);
    EXPECT_EQ(outsider->groupOwnerId, 600u);
}

TEST(ServerTableBase, GroupMemberThatIsNotItsOwnLeaderMovesNothing)
{
    ClockedTable table;
    auto* member = new CountedUser(700, 0);
    member->ownerCapable = 1;
    // This user is marked capable but follows group 1, not its own id 700. Its leaving therefore
    // moves neither the table's owner nor the user who names 700 as leader.
    member->groupOwnerId = 1;
    auto* other = new CountedUser(701, 1);
    other->groupOwnerId = 700;
    table.AddSeatedUser(member);
    table.AddSeatedUser(other);
    table.RemoveSeatedUser(700, 1);
    EXPECT_EQ(table.OwnerId(), 0u);
    EXPECT_EQ(other->groupOwnerId, 700u);
}

// ---- seats and teams -----------------------------------------------------------------------

TEST(ServerTableBase, SeatArithmeticAndTeams)
{
    ClockedTable table;
    // Seats run in a ring of four: before 0 comes 3 and after 3 comes 0. A seat outside 0 to 3 is
    // not wrapped but answered with -1.
    EXPECT_EQ(table.GetPrevSeat(0), 3);
    EXPECT_EQ(table.GetNextSeat(3), 0);
    EXPECT_EQ(table.GetPrevSeat(2), 1);
    EXPECT_EQ(table.GetPrevSeat(4), -1);
    EXPECT_EQ(table.GetNextSeat(-1), -1);

    // Before ResetTeams every seat has team -1, which is not counted as a team. ResetTeams then
    // gives each seat its own number as its team.
    EXPECT_EQ(table.CountTeams(), 0);
    EXPECT_EQ(table.FindPrevSeatInTeam(0, 0), -1);
    table.ResetTeams();
    EXPECT_EQ(table.CountTeams(), 4);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(table.Team(s), s);
    EXPECT_EQ(table.FindPrevSeatInTeam(0, 0), -1) << "no other seat of team 0";
    // The first argument is the seat to start from and the second the team. Going down from seat 0
    // the search wraps to 3 and then finds team 2 on seat 2.
    EXPECT_EQ(table.FindPrevSeatInTeam(0, 2), 2);
    EXPECT_EQ(table.FindPrevSeatOutsideTeam(0, 0), 3);
    EXPECT_EQ(table.GetTeamSize(1), 1);
    EXPECT_EQ(table.GetTeamSize(9), 0);
    EXPECT_EQ(table.CountSeatsOutsideTeam(0), 3);
    // The same seat given twice returns the third argument negated, while two different seats
    // return 1, so the results are not symmetric.
    EXPECT_EQ(table.CompareSeats(1, 1, 7), -7);
    EXPECT_EQ(table.CompareSeats(1, 2, 7), 1);
    EXPECT_EQ(table.FindPrevSeatInTeam(9, 0), -1);
}

TEST(ServerTableBase, IsFirstSeatSideFollowsTheEndCode)
{
    class Teams : public ClockedTable {
    public:
        void Pair()
        {
            // Seats 0 and 2 form one team and seats 1 and 3 the other. The first seat is fixed at
            // 0, so its side is team 0 for all the checks below.
            m_teams[0] = m_teams[2] = 0;
            m_teams[1] = m_teams[3] = 1;
            m_firstSeat = 0;
        }
    } table;
    table.Pair();
    GameResultBase r{};
    EXPECT_EQ(table.IsFirstSeatSide(&r, 0, 2), 0) << "end code 0";
    table.SetEndCodeFixed(0);
    EXPECT_EQ(table.EndCode(), 2);
    EXPECT_EQ(table.IsFirstSeatSide(&r, 0, 2), 0);
    // The second argument picks the end code: 0 gives 4 and 1 gives 8. Under both codes a seat of
    // the team facing the first seat answers 1; under code 4 its partner, seat 2, answers 0.
    table.SetEndCode(0, 0);
    EXPECT_EQ(table.EndCode(), 4);
    EXPECT_EQ(table.IsFirstSeatSide(&r, 0, 1), 1);
    EXPECT_EQ(table.IsFirstSeatSide(&r, 0, 2), 0);
    EXPECT_EQ(table.SetEndCode(0, 1), 8);
    EXPECT_EQ(table.IsFirstSeatSide(&r, 0, 3), 1);
}

// ---- turn clock ----------------------------------------------------------------------------

TEST(ServerTableBase, TurnClockTimesOutAfterSecondsPlusOne)
{
    ClockedTable table;
    table.StartTurn(1, 20);
    EXPECT_EQ(table.TurnTimeout(), 21000u);
    EXPECT_EQ(table.GetCurrentSeat(), 1);
    // At exactly 21000 ms the two tests differ: IsTurnOver already holds at the limit, while
    // IsSeatTimedOut needs the limit to be passed and turns true one millisecond later.
    table.Advance(21000);
    EXPECT_EQ(table.IsSeatTimedOut(1), 0);
    EXPECT_EQ(table.IsTurnOver(), 1);
    table.Advance(1);
    EXPECT_EQ(table.IsSeatTimedOut(1), 1);

    table.StartTurn(2, 20);
    EXPECT_EQ(table.IsSeatTimedOut(2), 0);
    // The status bit overrides the clock: the turn has just begun, yet the seat counts as timed
    // out. The bit is also one of those TestSeatStatus28 looks for, but not one of those for
    // TestSeatStatus10.
    table.SetSeatStatus(2, kSeatTimedOut8);
    EXPECT_EQ(table.IsSeatTimedOut(2), 1) << "status 8 times out at once";
    EXPECT_EQ(table.TestSeatStatus28(2), 1);
    EXPECT_EQ(table.TestSeatStatus10(2), 0);
    EXPECT_EQ(table.IsSeatTimedOut(7), 0);
}

TEST(ServerTableBase, TurnTimeIsChargedToTheSeatThatHadTheTurn)
{
    ClockedTable table;
    table.StartTurn(0, 10);
    table.Advance(3000);
    // Starting a turn for another seat books the time passed so far to the seat that loses the
    // turn, here 3000 ms to seat 0.
    table.StartTurn(3, 10);
    EXPECT_EQ(table.TurnTimeUsed(0), 3000u);
    table.Advance(500);
    // Because setting the same seat again does not restart the clock, seat 3 is later charged the
    // whole 500 + 700 = 1200 ms.
    table.SetCurrentSeat(3);  // already current: nothing
    table.Advance(700);
    table.SetCurrentSeat(2);
    EXPECT_EQ(table.TurnTimeUsed(3), 1200u);
    table.Advance(100);
    // BeginTurns also takes the turn away from seat 2, so the 100 ms that seat had used are booked
    // before the first seat gets the turn.
    EXPECT_EQ(table.BeginTurns(), 0) << "first seat 0 after a reset";
    EXPECT_EQ(table.TurnTimeUsed(2), 100u);
}

TEST(ServerTableBase, TurnClockAcrossTheTickWrap)
{
    ClockedTable table;
    // The clock starts 2000 ms below its highest value. After 4000 ms it reads 1999, and only an
    // unsigned difference of ticks still gives 4000, below the 5000 limit; 1001 ms more gives 5001
    // and passes it.
    table.now = 0xFFFFFFFFu - 2000u;
    table.StartTurn(1, 4);  // 5000 ms
    table.now += 4000u;     // wraps
    EXPECT_EQ(table.IsSeatTimedOut(1), 0);
    EXPECT_EQ(table.IsTurnOver(), 0);
    table.now += 1001u;
    EXPECT_EQ(table.IsSeatTimedOut(1), 1);
}

TEST(ServerTableBase, StalledWhilePlayingAndWhileIdle)
{
    ClockedTable table;
    table.SetPlaying();
    table.StartTurn(0, 9);  // time-out 10000
    // While playing, with a time-out of 10000 ms, the table counts as stalled from 30000 ms on,
    // with that moment included.
    table.Advance(29999);
    EXPECT_EQ(table.IsStalled(), 0);
    table.Advance(1);
    EXPECT_EQ(table.IsStalled(), 1);

    // The idle wait runs from this change of state; the 30000 ms of play before it do not count.
    // Here the limit itself is still allowed: 120000 ms is not stalled, 120001 is.
    table.SetStateBits(0);
    table.Advance(120000);
    EXPECT_EQ(table.IsStalled(), 0);
    table.Advance(1);
    EXPECT_EQ(table.IsStalled(), 1);
}

TEST(ServerTableBase, StaleStateOnlyWithTheSettingsWatch)
{
    ClockedTable table;
    table.SetStateBits(0);
    // This is already longer than the 60000 ms limit used below, but without settings that switch
    // the watch on the state is never called stale.
    table.Advance(60001);
    EXPECT_EQ(table.IsStateStale(), 0);
    TableSettings settings{};
    settings.enabled = 1;
    settings.staleWatch = 1;
    settings.gamesPlayed = 5;
    // Taking the settings also puts the table into the waiting state and starts the wait afresh.
    // The 60001 ms already passed are dropped, so another 60000 ms are still within the limit.
    table.SetTableSettings(&settings);
    EXPECT_EQ(table.GamesPlayed(), 5);
    EXPECT_EQ(table.IsWaiting(), 1);
    EXPECT_EQ(table.HasTableSettings(), 1);
    EXPECT_EQ(table.GetSettingsWord(), 1);
    table.Advance(60000);
    EXPECT_EQ(table.IsStateStale(), 0);
    table.Advance(1);
    EXPECT_EQ(table.IsStateStale(), 1);
    table.ClearTableSettings();
    EXPECT_EQ(table.HasTableSettings(), 0);
}

TEST(ServerTableBase, SeatToActAndRecentSeating)
{
    ClockedTable table;
    table.StartTurn(2, 10);
    // Up to and including the given 5 seconds the seat asked about is returned; one millisecond
    // later the answer becomes seat 2, which has the turn. TouchActivity starts this wait again.
    table.Advance(5000);
    EXPECT_EQ(table.GetSeatToAct(1, 5), 1);
    table.Advance(1);
    EXPECT_EQ(table.GetSeatToAct(1, 5), 2);
    EXPECT_EQ(table.GetSeatToAct(2, 5), 2);
    table.TouchActivity();
    EXPECT_EQ(table.GetSeatToAct(1, 5), 1);

    table.SetSeatTick(1, table.now);
    table.Advance(2000);
    EXPECT_EQ(table.IsRecentlySeated(1, 3), 0) << "watch off";
    table.SetRecentSeatWatch(1);
    EXPECT_EQ(table.IsRecentlySeated(1, 3), 1);
    // At exactly 3000 ms the seat is no longer recent, so the limit of 3 seconds is exclusive. Two
    // conditions come on top of the age: the watch must be on and the seat must have a tick.
    table.Advance(1000);
    EXPECT_EQ(table.IsRecentlySeated(1, 3), 0);
    EXPECT_EQ(table.IsRecentlySeated(0, 3), 0) << "no seat tick";
}

// ---- state ---------------------------------------------------------------------------------

TEST(ServerTableBase, StateBits)
{
    ClockedTable table;
    table.SetStateBits(kTableStateWaiting);
    // The setters return the new state word, so each step can be checked for the bits it adds and
    // also for those it leaves alone.
    EXPECT_EQ(table.SetPlaying(), kTableStatePlaying) << "playing clears waiting";
    EXPECT_EQ(table.IsIdle(), 0);
    EXPECT_EQ(table.IsPlaying(0, 0), 1);
    EXPECT_EQ(table.SetStateBit12(), kTableStatePlaying | kTableStateBit12);
    EXPECT_EQ(table.ClearStateBit12(), kTableStatePlaying);
    EXPECT_EQ(table.RemoveStateBits(kTableStatePlaying), 0u);
    table.Advance(10);
    table.StampState();
    EXPECT_EQ(table.IsIdle(), 1);
}

// ---- countdown -----------------------------------------------------------------------------

class CountdownTable : public ClockedTable {
public:
    // The base answers 0 here and then refuses to start a countdown, so a table that wants one has
    // to override this switch.
    int IsCountdownEnabled() override { return 1; }
};

TEST(ServerTableBase, CountdownNeedsTheDerivedSwitch)
{
    ClockedTable plain;
    EXPECT_EQ(plain.StartCountdown(1, 10), 0);
    EXPECT_EQ(plain.GetCountdownRemaining(plain.now), 0);
}

TEST(ServerTableBase, CountdownRemainingAndItsEnd)
{
    CountdownTable table;
    EXPECT_EQ(table.GetCountdownRemaining(table.now), 0) << "none running";
    // A start with zero seconds is refused, although the same zero is accepted below when the
    // first argument is 0 and the call stops the countdown.
    EXPECT_EQ(table.StartCountdown(1, 0), 0);
    EXPECT_EQ(table.StartCountdown(1, 10), 1);
    EXPECT_EQ(table.IsCountdownRunning(), 1);
    EXPECT_EQ(table.StartCountdown(1, 10), 0) << "already running";
    EXPECT_EQ(table.GetCountdownSeconds(), 10);
    EXPECT_EQ(table.GetCountdownRemaining(table.now), 9) << "at least one second counts";
    // Whole seconds are taken off: 4500 ms count as 4, so 10 - 4 = 6. At the very start one second
    // is taken off in any case, which gives 9 and not 10.
    EXPECT_EQ(table.GetCountdownRemaining(table.now + 4500), 6);
    // A countdown that has run out stays at 2 however late it is asked, so it cannot be mistaken
    // for the 0 that means none is running.
    EXPECT_EQ(table.GetCountdownRemaining(table.now + 10000), 2) << "run out";
    EXPECT_EQ(table.GetCountdownRemaining(table.now + 99000), 2);
    table.SetPlaying();
    EXPECT_EQ(table.GetCountdownRemaining(table.now), 0) << "not while playing";
    table.SetStateBits(0);
    EXPECT_EQ(table.StartCountdown(0, 0), 1);
    EXPECT_EQ(table.IsCountdownRunning(), 0);
    EXPECT_EQ(table.GetCountdownSeconds(), 0);
}

// ---- resets --------------------------------------------------------------------------------

TEST(ServerTableBase, ResetRoundKeepsOrDropsTheUsers)
{
    CountedUser::live = 0;
    ClockedTable table;
    SeatUsers(table, 0xF);
    TableSettings settings{};
    settings.gamesPlayed = 3;
    table.SetTableSettings(&settings);
    table.ResetTeams();
    table.SetSeatStatus(1, kSeatReady);
    table.StartTurn(1, 5);
    // The temporary vector lives only until the end of this statement, so the pointer is good for
    // the length of the call. Its size of 432 is the one GetGameResultSize reports.
    table.SetPendingResult(std::vector<uint8_t>(432).data(), 432, 9);
    table.SetGuardedWord(42);

    // Without the full flag the users, their seats, the teams and the count of games stay. State,
    // turn, seat status, pending result and guarded word go back to their starting values.
    table.ResetRound(0);
    EXPECT_EQ(CountedUser::live, 4);
    EXPECT_EQ(table.GetUserCount(), 4);
    EXPECT_NE(table.SeatUser(2), nullptr);
    EXPECT_EQ(table.Team(3), 3);
    EXPECT_EQ(table.GamesPlayed(), 3);
    EXPECT_EQ(table.State(), 0u);
    EXPECT_EQ(table.GetCurrentSeat(), -1);
    EXPECT_EQ(table.SeatStatus(1), 0u);
    EXPECT_FALSE(table.HasPendingResult());
    EXPECT_EQ(table.GetGuardedWord(), 0);
    EXPECT_EQ(table.TurnTimeout(), 0u);

    // The clock is moved so that the reset tick can match it only if the full reset stamps the
    // tick anew.
    table.Advance(50);
    table.ResetRound(1);
    EXPECT_EQ(CountedUser::live, 0);
    EXPECT_EQ(table.GetUserCount(), 0);
    EXPECT_EQ(table.Team(3), -1);
    EXPECT_EQ(table.GamesPlayed(), 0);
    EXPECT_EQ(table.ResetTick(), table.now);
}

TEST(ServerTableBase, ResetGameStateKeepsUsersSeatsAndStatus)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    table.ResetTeams();
    table.SetSeatStatus(0, kSeatReady);
    // Seat snapshots are written only with this option. Without it the snapshot would be empty
    // from the start and the last check of this test would prove nothing.
    table.SetOptionWord(0, 0x1000);
    table.SnapshotSeats(0);
    TableSettings settings{};
    settings.gamesPlayed = 2;
    table.SetTableSettings(&settings);
    table.Advance(10);
    // Compared with ResetRound(0), this reset is the other way round in two points: the ready
    // status stays on the seat, and the count of games goes to zero.
    table.ResetGameState();
    EXPECT_EQ(table.GetUserCount(), 4);
    EXPECT_EQ(table.Team(2), 2);
    EXPECT_EQ(table.SeatStatus(0), kSeatReady);
    EXPECT_EQ(table.OptionWord(0), 0x1000u);
    EXPECT_EQ(table.GamesPlayed(), 0);
    EXPECT_EQ(table.State(), 0u);
    EXPECT_EQ(table.ResetTick(), table.now);
    EXPECT_EQ(table.Snapshot(0).words.userId, 0u) << "seat snapshots cleared";
}

TEST(ServerTableBase, ResumeGameTakesTheStateRecordAndResets)
{
    ClockedTable table;
    table.SetPlaying();
    // The record is two 32-bit words, 8 bytes in all. The second word needs the full length, so a
    // size of 4 gives 0 and nothing is read past the end.
    const int32_t record[2] = {11, 22};
    EXPECT_EQ(table.GetStateWord0(record, 8), 11);
    EXPECT_EQ(table.GetStateWord1(record, 8), 22);
    EXPECT_EQ(table.GetStateWord1(record, 4), 0) << "short record";
    EXPECT_EQ(table.GetStateWord0(nullptr, 8), 0);
    EXPECT_EQ(table.ResumeGame(record, 8), 1);
    EXPECT_EQ(table.State(), 0u);
    // Only the range is checked, so the test holds whichever of the four seats is chosen to begin.
    EXPECT_GE(table.FirstSeat(), 0);
    EXPECT_LT(table.FirstSeat(), 4);
}

// ---- tests over seat words -----------------------------------------------------------------

TEST(ServerTableBase, RightsAndOptionTests)
{
    ClockedTable table;
    // One seat without bit 4 is enough for a 1. A fresh table has no rights set, and the answer
    // turns to 0 only once all four seats carry the bit.
    EXPECT_EQ(table.TestRightsNotAll4(), 1);
    for (int s = 0; s < 4; ++s)
        table.SetRightsWord(s, 4);
    EXPECT_EQ(table.TestRightsNotAll4(), 0);
    EXPECT_EQ(table.TestRightsOrOption(), 0);
    table.SetRightsWord(2, 4 | 0x100000 | 0x400 | 0x200 | 0x80000);
    EXPECT_EQ(table.TestRightsOrOption(), 1);
    EXPECT_EQ(table.TestRightsAny400(), 1);
    EXPECT_EQ(table.TestRightsAny200(), 1);
    EXPECT_EQ(table.TestRightsAny80000(), 1);
    // The table option alone satisfies the test, since no seat of this second table has any
    // rights.
    ClockedTable optioned(4, kTableOptRightsOrOption);
    EXPECT_EQ(optioned.TestRightsOrOption(), 1);

    EXPECT_EQ(table.TestOptionsAny1(), 0);
    // The bits are set on the last seat only, so each of these tests has to look at every chair
    // before it may answer 0.
    table.SetOptionWord(3, 0x1 | 0x2 | 0x40 | 0x1000);
    EXPECT_EQ(table.TestOptionsAny1(), 1);
    EXPECT_EQ(table.TestOptionsAny1B(), 1);
    EXPECT_EQ(table.TestOptionsAny2(), 1);
    EXPECT_EQ(table.TestOptionsAny40(), 1);
    EXPECT_EQ(table.TestOptionsAny1000(), 1);
    // Words beyond the chair count are never set or read.
    table.SetOptionWord(5, 0x1);
    EXPECT_EQ(table.OptionWord(5), 0u);
}

TEST(ServerTableBase, AllOthersExcusedNeedsEveryOtherPresentUserExcused)
{
    ClockedTable table;
    SeatUsers(table, 0xB);  // seats 0, 1, 3
    EXPECT_EQ(table.AllOthersExcused(0), 0);
    table.SetExcused(1, 1);
    EXPECT_EQ(table.AllOthersExcused(0), 0);
    // An answer recorded between seats 0 and 3 excuses seat 3 just as the excused mark does for
    // seat 1. Seat 2 is empty and does not hold the result back.
    table.SetAnswer(0, 3, 1);
    EXPECT_EQ(table.AllOthersExcused(0), 1);
    table.SetExcused(1, 0);
    table.SeatUser(1)->words.away = 1;
    EXPECT_EQ(table.AllOthersExcused(0), 1) << "an away user does not count";
}

TEST(ServerTableBase, MarkAwayUsersWithTheReadyOption)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    table.SeatUser(2)->words.away = 1;
    EXPECT_EQ(table.MarkAwayUsers(), 0);
    EXPECT_EQ(table.SeatUser(2)->words.away, 0) << "without option 0x1000 all are present";

    // The option on one seat's word switches the rule on for the whole table: from here on, users
    // who are not ready are marked away.
    table.SetOptionWord(0, 0x1000);
    table.SetSeatReady(0);
    table.SetSeatReady(1);
    EXPECT_EQ(table.MarkAwayUsers(), 0);
    EXPECT_EQ(table.SeatUser(0)->words.away, 0);
    EXPECT_EQ(table.SeatUser(2)->words.away, 1);
    EXPECT_EQ(table.SeatUser(3)->words.away, 1);
    EXPECT_EQ(table.NotReadyCount(3), 1);
    // Each call adds one for a seat that is still not ready, so the count shows how many rounds
    // were missed in a row. Being ready at the next call sets it back to 0.
    table.MarkAwayUsers();
    EXPECT_EQ(table.NotReadyCount(3), 2);
    table.SetSeatReady(3);
    table.MarkAwayUsers();
    EXPECT_EQ(table.NotReadyCount(3), 0);

    // This option wins over 0x1000, which is still set. Seat 2 is still not ready, yet its away
    // mark is lifted and the call returns 1.
    table.SetOptionWord(1, 0x2);
    EXPECT_EQ(table.MarkAwayUsers(), 1);
    EXPECT_EQ(table.SeatUser(2)->words.away, 0) << "option 2 marks nobody away";
}

TEST(ServerTableBase, SeatSnapshotsOnlyWithOption1000)
{
    ClockedTable table;
    SeatUsers(table, 0x7, 500, 800);
    table.SnapshotSeats(0);
    EXPECT_EQ(table.Snapshot(0).words.userId, 0u);
    table.SetOptionWord(0, 0x1000);
    table.SeatUser(1)->words.away = 1;
    table.SnapshotSeats(0);
    EXPECT_EQ(table.Snapshot(0).words.userId, 100u);
    EXPECT_EQ(table.Snapshot(0).words.silver, 800);
    EXPECT_EQ(table.Snapshot(1).words.userId, 0u) << "away users skipped";
    // With a nonzero argument away users are included, so seat 1 now gets its snapshot as well.
    table.SnapshotSeats(1);
    EXPECT_EQ(table.Snapshot(1).words.userId, 101u);
    table.SeatUser(2)->words.score = 42;
    table.SnapshotSeat(0, 2);
    EXPECT_EQ(table.Snapshot(2).words.score, 42);
    table.SnapshotSeat(0, 9);  // ignored
}

TEST(ServerTableBase, ActiveUsersAskTheUserObject)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    // Seat 1 drops out because its user object says so and seat 2 because of its away mark, which
    // leaves two of four active. All four still count as seated.
    static_cast<CountedUser*>(table.SeatUser(1))->active = 0;
    table.SeatUser(2)->words.away = 1;
    EXPECT_EQ(table.CountActiveUsers(), 2);
    EXPECT_EQ(table.IsSeatActive(0), 1);
    EXPECT_EQ(table.IsSeatActive(1), 0);
    EXPECT_EQ(table.IsSeatActive(2), 0);
    EXPECT_EQ(table.IsSeatActive(-1), 0);
    EXPECT_EQ(table.CountSeatedUsers(), 4);
    table.SetGuardedWord(5);
    EXPECT_EQ(table.GetGuardedWord(), 5);
    EXPECT_EQ(table.GetUserExtraWord(100), 0);
    table.SeatUser(0)->seedWord2 = 77;
    EXPECT_EQ(table.GetUserExtraWord(100), 77);
    // An unknown id gives 0, the same as a user whose word is 0, so the result alone does not tell
    // whether the user exists.
    EXPECT_EQ(table.GetUserExtraWord(12345), 0);
}

TEST(ServerTableBase, GameAgeAndCounters)
{
    // The start tick is set directly from the injected clock, so the age of a game can be tested
    // without playing one.
    class Started : public ClockedTable {
    public:
        void Start() { m_gameStartTick = now; }
    } table;
    EXPECT_EQ(table.IsGameYoungerThan(0), 0);
    table.Start();
    table.Advance(2999);
    // The age must be below the limit: 2999 ms is younger than 3 seconds, 3000 ms is not. With no
    // game started the answer is 0.
    EXPECT_EQ(table.IsGameYoungerThan(3), 1);
    table.Advance(1);
    EXPECT_EQ(table.IsGameYoungerThan(3), 0);
    EXPECT_EQ(table.CountSeatTimeout(1), 1);
    EXPECT_EQ(table.CountSeatTimeout(1), 2);
    EXPECT_EQ(table.CountSeatTimeout(8), 0);
    EXPECT_EQ(table.HasNoGamesPlayed(), 1);
    EXPECT_EQ(table.LatchFirstGame(), 0);
    EXPECT_EQ(table.Negate(5), -5);
    EXPECT_EQ(table.IsSameSeat(2, 2), 1);
}

// ---- records -------------------------------------------------------------------------------

TEST(ServerTableBase, TableInfoZeroFillsTheWholeSizeAndWritesTheHead)
{
    ClockedTable table;
    table.SetSeatStatus(0, 3);
    table.SetSeatStatus(3, 1);
    // The buffer is larger than the 88 bytes needed and is filled with a pattern, so a zero found
    // later must have been written by the call, right to the end of the size given.
    std::vector<uint8_t> info(1096, 0xEE);
    EXPECT_EQ(table.GetTableInfo(info.data(), 1096), 1);
    TableInfoBase head;
    std::memcpy(&head, info.data(), sizeof(head));
    EXPECT_EQ(head.tableNo, 7);
    EXPECT_EQ(head.roomValue, -1);
    EXPECT_EQ(head.chairCount, 4);
    EXPECT_EQ(head.seatStatus[0], 3);
    EXPECT_EQ(head.seatStatus[3], 1);
    EXPECT_EQ(head.kickTime, 120) << "no settings file";
    for (std::size_t i = 60; i < info.size(); ++i)
        ASSERT_EQ(info[i], 0) << i;

    std::vector<uint8_t> small(40, 0xEE);
    EXPECT_EQ(table.GetTableInfo(small.data(), 40), 0);
    EXPECT_EQ(small[0], 0xEE) << "a short buffer is left alone";
    EXPECT_EQ(table.GetTableInfo(nullptr, 88), 0);

    std::vector<uint8_t> snap(64, 0xEE);
    // The base has no snapshot to give and returns 0, but the buffer is cleared all the same, so
    // the caller never reads old bytes.
    EXPECT_EQ(table.BuildTableSnapshot(snap.data(), 64, 0, 0), 0);
    EXPECT_EQ(snap[63], 0);
}

TEST(ServerTableBase, SeatListNeedsEveryChairInTheGame)
{
    ClockedTable table;
    SeatUsers(table, 0xB, 150, 900);  // chair 2 empty
    LevelNameMap names;
    LevelName level4{};
    std::strcpy(level4.title, "Level4");
    names.SetAt(4, level4);
    // Chair 2 has no user, so its turn in the loop is sent to seat 0, which simply gets the same
    // level twice; a null pointer would be followed otherwise.
    for (int s = 0; s < 4; ++s)
        table.SeatUser(s == 2 ? 0 : s)->words.level = 4;

    SeatList list;
    // The pattern makes untouched fields visible. It shows below that the status of all chairs is
    // tested before the first write, while an empty chair is noticed only on the way through.
    std::memset(&list, 0xCC, sizeof(list));
    table.SetSeatStatus(0, kSeatInGame);
    table.SetSeatStatus(1, kSeatInGame);
    table.SetSeatStatus(3, kSeatInGame);
    EXPECT_EQ(table.BuildSeatList(&list, &names), 0);
    EXPECT_EQ(list.chairCount, static_cast<int32_t>(0xCCCCCCCC)) << "nothing written";

    // All chairs now count as in the game, so writing starts. It stops at chair 2 with the head
    // and entries 0 and 1 filled, so a result of 0 does not mean the list is unchanged.
    table.SetSeatStatus(2, kSeatInGame);
    EXPECT_EQ(table.BuildSeatList(&list, &names), 0) << "chair 2 is empty";
    EXPECT_EQ(list.chairCount, 4);
    EXPECT_EQ(list.entries[1].userId, 101u);
    EXPECT_EQ(list.entries[1].score, 150);
    EXPECT_EQ(list.entries[1].silver, 900);
    EXPECT_STREQ(list.entries[1].levelTitle, "Level4");
    EXPECT_EQ(list.entries[2].userId, 0xCCCCCCCCu) << "entries from the empty chair on not written";

    table.AddSeatedUser(new CountedUser(102, 2, 1, 1));
    table.SetSeatStatus(2, kSeatInGame);
    EXPECT_EQ(table.BuildSeatList(&list, &names), 1);
    EXPECT_EQ(list.entries[3].seat, 3);
}

TEST(ServerTableBase, GameRecordRowsAndFlags)
{
    ClockedTable table(4, kTableOptBigWin);
    SeatUsers(table, 0xF);
    table.SetRecordFlag(1);
    GameResultBase result{};
    result.baseSilver = 5;
    result.stake = 50;
    // Win, loss and draw follow from the sign of the score change: 20 is a win, -20 a loss and 0 a
    // draw. The silver change is ten times as large, so a mix-up of the two fields would show.
    const int32_t changes[4] = {20, -20, 0, 20};
    for (int i = 0; i < 4; ++i) {
        result.scoreChange[i] = changes[i];
        result.silverChange[i] = changes[i] * 10;
        result.scoreBefore[i] = 1000 + i;
        result.fee[i] = i;
        result.newLevel[i] = 6;
        std::strcpy(result.levelTitle[i], "T");
    }
    GameRecordHeader header{};
    // The builder adds its bits to what the header already holds. Headers therefore have to be
    // zeroed by the caller when old flags are not wanted.
    header.flags = 0x4000;  // kept
    PlayerResultRow rows[8];
    std::memset(rows, 0, sizeof(rows));
    EXPECT_EQ(table.BuildGameRecord(&result, 432, 0, 33, &header, rows), 1);
    EXPECT_EQ(header.rowCount, 4);
    EXPECT_EQ(header.tableNo, 7);
    EXPECT_EQ(header.recordValue, 33);
    EXPECT_EQ(header.flags, 0x4000 | kRecordFlagRightsNot4) << "no big-win threshold";
    EXPECT_EQ(rows[0].win, 1);
    EXPECT_EQ(rows[1].loss, 1);
    EXPECT_EQ(rows[2].draw, 1);
    EXPECT_EQ(rows[1].win, 0);
    EXPECT_EQ(rows[3].userId, 103u);
    EXPECT_EQ(rows[3].recordValue, 33);
    EXPECT_EQ(rows[3].scoreBefore, 1003);
    EXPECT_EQ(rows[3].fee, 3);
    EXPECT_EQ(rows[2].one, 1);
    EXPECT_EQ(rows[2].stake, 50);
    EXPECT_STREQ(rows[2].levelTitle, "T");

    // Active users only: away seat 1 drops out, rights 4 on an active seat sets 0x1.
    table.SeatUser(1)->words.away = 1;
    table.SetRightsWord(0, 4);
    GameRecordHeader active{};
    EXPECT_EQ(table.BuildActiveGameRecord(&result, 432, 0, 1, &active, rows), 1);
    EXPECT_EQ(active.rowCount, 3);
    EXPECT_EQ(active.flags, kRecordFlagRightsNot4 | kRecordFlagMarked);
    // Rows are packed without gaps: with seat 1 left out, seats 0, 2 and 3 fill rows 0 to 2. A
    // row's index is then no longer the seat number.
    EXPECT_EQ(rows[1].userId, 102u);
}

TEST(ServerTableBase, EscapeRecordIsALossRowWithTheEscapeFlag)
{
    ClockedTable table;
    SeatUsers(table, 0xF);
    table.SetRightsWord(3, 4);  // at or above the leaving chair: not counted
    EscapeRecord escape{};
    escape.userId = 102;
    escape.seat = 2;
    escape.scoreChange = -40;
    escape.silverChange = -500;
    escape.fee = 7;
    escape.newLevel = 3;
    std::strcpy(escape.levelTitle, "Three");
    GameRecordHeader header{};
    PlayerResultRow row{};
    EXPECT_EQ(table.BuildEscapeRecord(&escape, 0, 0, 2, 55, &header, &row), 1);
    EXPECT_EQ(header.rowCount, 1);
    EXPECT_EQ(header.flags, kRecordFlagEscape);
    EXPECT_EQ(row.userId, 102u);
    EXPECT_EQ(row.seat, 2);
    EXPECT_EQ(row.recordValue, 55);
    EXPECT_EQ(row.loss, 1);
    EXPECT_EQ(row.win, 0);
    EXPECT_EQ(row.silverChange, -500);
    EXPECT_EQ(row.fee, 7);
    EXPECT_STREQ(row.levelTitle, "Three");

    // Chair 0 lies below the leaving chair 2, so its rights are counted and add the second flag.
    // The same bit on chair 3 had no effect.
    table.SetRightsWord(0, 4);
    GameRecordHeader again{};
    table.BuildEscapeRecord(&escape, 0, 0, 2, 55, &again, &row);
    EXPECT_EQ(again.flags, kRecordFlagEscape | kRecordFlagRightsNot4);
    EXPECT_EQ(table.BuildEscapeRecord(nullptr, 0, 0, 2, 55, &again, &row), 0);
}

TEST(ServerTableBase, PlayedMinutesGoToTheRowsUsers)
{
    ClockedTable table;
    SeatUsers(table, 0xD);  // seats 0, 2, 3: the rows are in that order
    // The seat fields of these rows are all left at 0, so the minutes can reach the right users
    // only by matching the rows to the occupied seats in order: row 1 goes to seat 2.
    PlayerResultRow rows[3]{};
    rows[0].minutesPlayed = 1;
    rows[1].minutesPlayed = 2;
    rows[2].minutesPlayed = 3;
    EXPECT_EQ(table.AddPlayedMinutes(rows), 1);
    EXPECT_EQ(table.SeatUser(0)->words.minutesPlayed, 1);
    EXPECT_EQ(table.SeatUser(2)->words.minutesPlayed, 2);
    EXPECT_EQ(table.SeatUser(3)->words.minutesPlayed, 3);
    PlayerResultRow escape{};
    // An escape row is matched by its seat field instead. The minutes are added to those already
    // there, 2 + 10 = 12, and a seat outside the table is skipped while the call still returns 1.
    escape.seat = 2;
    escape.minutesPlayed = 10;
    EXPECT_EQ(table.AddEscapeMinutes(&escape), 1);
    EXPECT_EQ(table.SeatUser(2)->words.minutesPlayed, 12);
    escape.seat = 40;
    EXPECT_EQ(table.AddEscapeMinutes(&escape), 1);
}

TEST(ServerTableBase, AbsentSeatMask)
{
    ClockedTable table;
    SeatUsers(table, 0x7);
    table.SeatUser(1)->words.away = 1;
    GameResultBase result{};
    table.MarkAbsentSeats(&result, 0);
    // Bit n stands for seat n. Seat 1 is away and gives 0x2, seat 3 is empty and gives 0x8, so
    // both ways of being absent count.
    EXPECT_EQ(result.absentSeatMask, 0x2 | 0x8);
}

}  // namespace
