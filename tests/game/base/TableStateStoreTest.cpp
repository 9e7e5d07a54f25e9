// The table-state store: what its records start as, which bytes each accessor reads, and what
// game starts, results and ready chairs change.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "game/base/TableStateStore.h"

namespace {

// Drives the table-state store through its public calls and compares the records behind it, often
// byte by byte. Values are planted at raw byte offsets or through the snapshot pointer, then read
// back through the accessors, so the tests pin the record layout as well as the behaviour. A game
// start replaces the snapshot's head and clears the result and the ready chairs; a result ends the
// game and copies its round data into that head. The planting helper copies four bytes without a
// bounds check, so the offset must leave room for them inside the record.
void PutAt(void* record, size_t at, int32_t value)
{
    std::memcpy(static_cast<uint8_t*>(record) + at, &value, 4);
}

TEST(TableStateStore, StartsAsAnEmptyTable)
{
    CTableStateStore store;
    const TableSnapshot* s = store.GetSnapshot();
    // Chair 0 is a real chair, so an empty table marks seats and ids with -1. Together with level
    // 1 and 15 throw seconds this means that zero-filling the record does not give a valid
    // starting state.
    EXPECT_EQ(s->tableSeat, -1);
    EXPECT_EQ(s->levelValue, 1);
    EXPECT_EQ(s->head.handIds[0], -1);
    EXPECT_EQ(s->head.handIds[40], -1);
    EXPECT_EQ(s->trickIds[35], -1);
    EXPECT_EQ(s->seats[3].throwSeconds, 15);
    EXPECT_EQ(store.GetStateWord(), 0);
    EXPECT_EQ(store.IsGameInProgress(), 0);
    EXPECT_EQ(store.GetLevelValue(), 1);
    // Both getters return the same address, so a change made through one pointer is seen through
    // the other.
    EXPECT_EQ(store.GetSnapshot(), store.GetSnapshotAgain());
    EXPECT_EQ(store.GetGameResult()->roundOver, 0);
}

TEST(TableStateStore, AccessorsReadTheirOffsets)
{
    const struct Row {
        size_t at;
        std::function<int(CTableStateStore&)> read;
    } rows[] = {
        {32, [](CTableStateStore& s) { return s.GetGameNumber(); }},
        {36, [](CTableStateStore& s) { return s.GetBaseSilver(); }},
        {40, [](CTableStateStore& s) { return s.GetBaseScore(); }},
        {48, [](CTableStateStore& s) { return s.GetSnapshotValueA(); }},
        {52, [](CTableStateStore& s) { return s.GetFirstSeat(); }},
        {56, [](CTableStateStore& s) { return s.GetCurrentSeat(); }},
        {60, [](CTableStateStore& s) { return s.GetStateWord(); }},
        {64, [](CTableStateStore& s) { return s.GetClockSeconds(); }},
        {68, [](CTableStateStore& s) { return s.GetSnapshotValueC(); }},
        {72, [](CTableStateStore& s) { return s.GetSnapshotValueD(); }},
    };
    for (const Row& row : rows) {
        CTableStateStore store;
        // The planted value depends on the offset, for example 0x1234 + 52 = 4712 for the first
        // seat and 4716 for the current seat. An accessor reading a neighbouring field would thus
        // return a wrong number instead of passing by chance.
        PutAt(store.GetSnapshot(), row.at, 0x1234 + static_cast<int32_t>(row.at));
        EXPECT_EQ(row.read(store), 0x1234 + static_cast<int>(row.at)) << row.at;
    }
    CTableStateStore store;
    store.SetCurrentSeat(3);
    // The words 0x101 and 0x100 differ in the lowest bit alone, and that bit decides whether a
    // game is in progress; the higher bit does not count.
    store.SetStateWord(0x101);
    EXPECT_EQ(store.GetSnapshot()->head.currentSeat, 3);
    EXPECT_EQ(store.IsGameInProgress(), 1);
    store.SetStateWord(0x100);
    EXPECT_EQ(store.IsGameInProgress(), 0);
}

TEST(TableStateStore, ReadyChairsLastUntilTheNextStart)
{
    CTableStateStore store;
    uint8_t body[16] = {};
    // The chair number sits in the last four bytes of the 16-byte body. The list takes both ends
    // of the range, 0 and 7, and the nearest values outside it, 8 and -1, which must not read as
    // ready later.
    for (int32_t chair : {0, 7, 8, -1}) {
        PutAt(body, 12, chair);
        store.SetChairReady(body);
    }
    // This pointer leads into the store itself, so the checks after the next start see the live
    // words and not an earlier copy.
    const int32_t* words = store.GetTableInfo()->base.seatStatus;
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[7], 2);
    EXPECT_EQ(store.IsChairReady(0), 1);
    EXPECT_EQ(store.IsChairReady(1), 0);
    EXPECT_EQ(store.IsChairReady(8), 0);
    EXPECT_EQ(store.IsChairReady(-1), 0);
    // Ready is the bit of value 2. The word 0x5 has bits 0 and 2 set and that one clear, so it
    // must come through the start unchanged, while a start that zeroed whole words would lose it.
    store.GetTableInfo()->base.seatStatus[1] = 0x5;  // other bits stay
    store.ClearChairReady(7);
    EXPECT_EQ(store.IsChairReady(7), 0);

    // The quit-request count and tick belong to the store and not to one game, so a start must
    // leave them as they are.
    store.quitRequestCount = 2;
    store.quitRequestTick = 99;
    StartInfo start{};
    store.SetStartInfo(&start);
    EXPECT_EQ(store.IsChairReady(0), 0);
    EXPECT_EQ(words[1], 0x5);
    EXPECT_EQ(store.quitRequestCount, 2);
    EXPECT_EQ(store.quitRequestTick, 99u);
}

TEST(TableStateStore, StartReplacesOnlyTheHeadAndForgetsTheResult)
{
    CTableStateStore store;
    // These two fields lie outside the head and must survive the start, whereas the carried points
    // set below belong to the previous result and must go.
    store.GetSnapshot()->tableSeat = 2;
    store.GetSnapshot()->seats[1].captured = 45;
    store.GetGameResult()->carried[2] = 300;
    StartInfo start;
    // Filling with 0x11 makes each byte differ from zero, so a field left out of the copy shows up
    // in the comparison.
    std::memset(&start, 0x11, sizeof(start));
    start.handIds[0] = 17;
    store.SetStartInfo(&start);
    EXPECT_EQ(std::memcmp(&store.GetSnapshot()->head, &start, sizeof(start)), 0);
    EXPECT_EQ(store.GetSnapshot()->tableSeat, 2);
    EXPECT_EQ(store.GetSnapshot()->seats[1].captured, 45);
    const GameResult zero{};
    EXPECT_EQ(std::memcmp(store.GetGameResult(), &zero, sizeof(zero)), 0);
}

TEST(TableStateStore, ResultEndsTheGameAndCarriesTheRoundsPoints)
{
    CTableStateStore store;
    store.SetStateWord(0x101);
    GameResult result;
    std::memset(&result, 0, sizeof(result));
    result.roundBlockCount = 4;
    // The entries run from 1000 to 1059, so checking the first and the last in the head shows that
    // the copy keeps both its start and its full length.
    for (int i = 0; i < 60; ++i)
        result.roundBlock[i] = 1000 + i;
    result.place[2] = 1;
    store.GetSnapshot()->head.stake = 50;
    store.SetGameResult(&result);
    // The whole word becomes 0, including the 0x100 bit that alone would not count as a game in
    // progress.
    EXPECT_EQ(store.GetStateWord(), 0);
    EXPECT_EQ(std::memcmp(store.GetGameResult(), &result, sizeof(result)), 0);
    EXPECT_EQ(store.GetSnapshot()->head.roundBlockCount, 4);
    EXPECT_EQ(store.GetSnapshot()->head.roundBlock[0], 1000);
    EXPECT_EQ(store.GetSnapshot()->head.roundBlock[59], 1059);
    // The stake planted before the result is still there, so taking a result changes the round
    // data in the head without replacing the whole head.
    EXPECT_EQ(store.GetBaseSilver(), 50);
}

TEST(TableStateStore, ResetSnapshotLeavesTheTableEmptyAgain)
{
    CTableStateStore store;
    // The fill leaves no field at its starting value, so any field the reset skips differs from
    // the fresh store in the whole-record comparison.
    std::memset(store.GetSnapshot(), 0x7F, sizeof(TableSnapshot));
    store.ResetSnapshot();
    CTableStateStore fresh;
    EXPECT_EQ(std::memcmp(store.GetSnapshot(), fresh.GetSnapshot(), sizeof(TableSnapshot)), 0);
}

}  // namespace
