// Byte layouts of the table records: every field a peer reads is pinned at its offset, so a
// field moved by a change of type or order breaks here before it breaks the wire.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "rules/GameTableRecords.h"
#include "rules/TableRecords.h"

namespace {

// Pairs an offset computed by the compiler with the literal one from the wire, plus the text that
// names the field in a failure.
struct FieldOffset {
    const char* name;
    std::size_t actual;
    std::size_t expected;
};

// Uses EXPECT and not ASSERT, so one run lists every field that moved. An inserted field shifts
// all those after it, and the first name printed points to the place of the change.
void ExpectOffsets(const std::vector<FieldOffset>& fields)
{
    for (const FieldOffset& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

// Builds the name by joining string literals, so FIELD(TableSnapshot, head.stake, 36) reports as
// "TableSnapshot.head.stake". The member may be a nested path, which lets fields inside head, base
// or tableCombination be pinned from the start of the outer record.
#define FIELD(type, member, offset)                       \
    FieldOffset                                           \
    {                                                     \
#type "." #member, offsetof(type, member), offset \
    }

// Offsets alone miss a change after the last pinned field. The size closes that gap: the
// snapshot's final reserved block starts at 7432 and the record must end at 7448.
TEST(GameTableRecords, SizesOfEveryRecord)
{
    EXPECT_EQ(sizeof(TableSnapshot), 7448u);
    // The same 544 is the offset of tableSeat in the snapshot, so the start information covers the
    // head exactly.
    EXPECT_EQ(sizeof(StartInfo), 544u);
    EXPECT_EQ(sizeof(GameResult), 2136u);
    EXPECT_EQ(sizeof(TableInfo), 1096u);
    EXPECT_EQ(sizeof(CardEntry), 32u);
    EXPECT_EQ(sizeof(SeatRecord), 48u);
    // The base records are embedded at offset 0, and their sizes are where the next fields begin:
    // 88 for the history in TableInfo, 432 for reserved432 in GameResult.
    EXPECT_EQ(sizeof(TableInfoBase), 88u);
    EXPECT_EQ(sizeof(GameResultBase), 432u);
    EXPECT_EQ(sizeof(GameRecordHeader), 36u);
    EXPECT_EQ(sizeof(PlayerResultRow), 116u);
    EXPECT_EQ(sizeof(SeatListEntry), 52u);
    EXPECT_EQ(sizeof(EscapeRecord), 64u);
    EXPECT_EQ(sizeof(TableSettings), 244u);
    EXPECT_EQ(sizeof(TableUserInfo), 136u);
    EXPECT_EQ(sizeof(SeatSnapshot), 72u);
}

TEST(GameTableRecords, TableSnapshotOffsets)
{
    // Neighbouring offsets also fix the array lengths. The hand runs from 88 to 252, which is 41
    // ids of 4 bytes, and the table combination from 548 to 820, which is its full 272 bytes.
    // Changing a hand or id limit therefore moves everything behind it.
    ExpectOffsets({
        FIELD(TableSnapshot, head.gameId, 0),
        FIELD(TableSnapshot, head.gamesPlayed, 32),
        FIELD(TableSnapshot, head.stake, 36),
        FIELD(TableSnapshot, head.baseSilver, 40),
        FIELD(TableSnapshot, head.depositGame, 44),
        FIELD(TableSnapshot, head.allRights4000, 48),
        FIELD(TableSnapshot, head.firstSeat, 52),
        FIELD(TableSnapshot, head.currentSeat, 56),
        FIELD(TableSnapshot, head.state, 60),
        FIELD(TableSnapshot, head.throwSeconds, 64),
        FIELD(TableSnapshot, head.word68, 68),
        FIELD(TableSnapshot, head.word72, 72),
        FIELD(TableSnapshot, head.handCards, 76),
        FIELD(TableSnapshot, head.roundNumber, 80),
        FIELD(TableSnapshot, head.newRound, 84),
        FIELD(TableSnapshot, head.handIds, 88),
        FIELD(TableSnapshot, head.turnedCard, 252),
        FIELD(TableSnapshot, head.turnedCardSeat, 256),
        FIELD(TableSnapshot, head.dealFirstSeat, 260),
        FIELD(TableSnapshot, head.carried, 264),
        FIELD(TableSnapshot, head.roundBlockCount, 280),
        FIELD(TableSnapshot, head.roundBlock, 284),
        FIELD(TableSnapshot, head.offtime, 524),
        FIELD(TableSnapshot, head.turnElapsed, 528),
        FIELD(TableSnapshot, head.reserved532, 532),
        FIELD(TableSnapshot, tableSeat, 544),
        FIELD(TableSnapshot, tableCombination, 548),
        FIELD(TableSnapshot, tableCombination.count, 560),
        FIELD(TableSnapshot, tableCombination.ids, 564),
        FIELD(TableSnapshot, cardsDealt, 820),
        FIELD(TableSnapshot, levelValue, 824),
        FIELD(TableSnapshot, seatStatus, 828),
        FIELD(TableSnapshot, cards, 860),
        FIELD(TableSnapshot, finished, 6044),
        FIELD(TableSnapshot, place, 6060),
        FIELD(TableSnapshot, trickIds, 6076),
        FIELD(TableSnapshot, word6220, 6220),
        FIELD(TableSnapshot, tablePoints, 6224),
        FIELD(TableSnapshot, bonus, 6228),
        FIELD(TableSnapshot, history, 6232),
        FIELD(TableSnapshot, historyTotals, 7192),
        FIELD(TableSnapshot, reserved7224, 7224),
        FIELD(TableSnapshot, seats, 7240),
        FIELD(TableSnapshot, reserved7432, 7432),
    });
    // The last card entry ends where the finished flags begin; seat 3's record ends at 7432.
    EXPECT_EQ(offsetof(TableSnapshot, cards) + 162 * sizeof(CardEntry), 6044u);
    // Four seat records of 48 bytes take 192 bytes, and 7240 + 192 = 7432.
    EXPECT_EQ(offsetof(TableSnapshot, seats) + 4 * sizeof(SeatRecord), 7432u);
}

TEST(GameTableRecords, CardEntryAndSeatRecordOffsets)
{
    // The card entry is eight words without a gap, 32 bytes. The seat record names eight words and
    // fills the rest up to 48 with its reserved block.
    ExpectOffsets({
        FIELD(CardEntry, id, 0),
        FIELD(CardEntry, value, 4),
        FIELD(CardEntry, suit, 8),
        FIELD(CardEntry, face, 12),
        FIELD(CardEntry, state, 16),
        FIELD(CardEntry, holder, 20),
        FIELD(CardEntry, position, 24),
        FIELD(CardEntry, count, 28),
        FIELD(SeatRecord, turnSeconds, 0),
        FIELD(SeatRecord, throwSeconds, 4),
        FIELD(SeatRecord, accumulatedSeconds, 8),
        FIELD(SeatRecord, handSize, 12),
        FIELD(SeatRecord, timedOutThrows, 16),
        FIELD(SeatRecord, word5, 20),
        FIELD(SeatRecord, captured, 24),
        FIELD(SeatRecord, carried, 28),
        FIELD(SeatRecord, reserved, 32),
    });
}

TEST(GameTableRecords, StartInfoIsTheSnapshotHead)
{
    // The client copies a start information over the first 544 bytes of its snapshot.
    TableSnapshot snapshot;
    // The fill marks bytes that the copy does not reach. An untouched word reads 0x5A5A5A5A, which
    // no field set below can be mistaken for.
    std::memset(&snapshot, 0x5A, sizeof(snapshot));
    StartInfo start{};
    start.handCards = 41;
    start.turnedCard = 17;
    start.turnedCardSeat = 2;
    start.dealFirstSeat = 1;
    // Slot 40 is the last of the 41 ids and lies right before turnedCard, so this tests the far
    // end of the hand, with the highest of the 162 card ids.
    start.handIds[40] = 161;
    // Copying raw bytes works only while the head sits at offset 0 and both records share one
    // layout.
    std::memcpy(&snapshot, &start, sizeof(start));
    EXPECT_EQ(snapshot.head.handCards, 41);
    EXPECT_EQ(snapshot.head.turnedCard, 17);
    EXPECT_EQ(snapshot.head.turnedCardSeat, 2);
    EXPECT_EQ(snapshot.head.dealFirstSeat, 1);
    EXPECT_EQ(snapshot.head.handIds[40], 161);
    // tableSeat is the first word after the head. Still holding the fill, it shows that the copy
    // stopped at byte 544.
    EXPECT_EQ(snapshot.tableSeat, 0x5A5A5A5A);
}

TEST(GameTableRecords, GameResultOffsets)
{
    // Two array widths meet in this record. Per-seat words in the base take 32 bytes, room for
    // eight, as from scoreBefore at 96 to silverBefore at 128. Those after the base take 16, room
    // for four, as from place at 1148 to captured at 1164. A loop bound that suits one is wrong
    // for the other.
    ExpectOffsets({
        FIELD(GameResult, base.endCode, 0),
        FIELD(GameResult, base.resultFlags, 4),
        FIELD(GameResult, base.chairCount, 8),
        FIELD(GameResult, base.gamesPlayed, 12),
        FIELD(GameResult, base.firstSeat, 16),
        FIELD(GameResult, base.teams, 20),
        FIELD(GameResult, base.firstSeatSide, 52),
        FIELD(GameResult, base.seatWords, 56),
        FIELD(GameResult, base.baseSilver, 88),
        FIELD(GameResult, base.stake, 92),
        FIELD(GameResult, base.scoreBefore, 96),
        FIELD(GameResult, base.silverBefore, 128),
        FIELD(GameResult, base.scoreChange, 160),
        FIELD(GameResult, base.silverChange, 192),
        FIELD(GameResult, base.fee, 224),
        FIELD(GameResult, base.newLevel, 256),
        FIELD(GameResult, base.levelTitle, 288),
        FIELD(GameResult, base.stakeValue, 416),
        FIELD(GameResult, base.absentSeatMask, 420),
        FIELD(GameResult, reserved432, 432),
        FIELD(GameResult, cardsLeft, 436),
        FIELD(GameResult, cardsLeftCount, 1092),
        FIELD(GameResult, seatWord5, 1108),
        FIELD(GameResult, word1124, 1124),
        FIELD(GameResult, roundOver, 1128),
        FIELD(GameResult, timedOut, 1132),
        FIELD(GameResult, place, 1148),
        FIELD(GameResult, captured, 1164),
        FIELD(GameResult, carried, 1180),
        FIELD(GameResult, nextStepSeconds, 1196),
        FIELD(GameResult, baseScore, 1200),
        FIELD(GameResult, dealtHands, 1204),
        FIELD(GameResult, reserved1860, 1860),
        FIELD(GameResult, roundBlockCount, 1876),
        FIELD(GameResult, roundBlock, 1880),
        FIELD(GameResult, reserved2120, 2120),
    });
    // Seat 1's cards left start 164 bytes after seat 0's, as the client reads them.
    EXPECT_EQ(offsetof(GameResult, cardsLeft[1]), 436u + 164u);
    // Each title takes 16 bytes, and eight of them fill the space from 288 to stakeValue at 416.
    EXPECT_EQ(offsetof(GameResult, base.levelTitle[1]), 288u + 16u);
}

TEST(GameTableRecords, TableInfoOffsets)
{
    // The history spans 960 bytes and its totals 32, the same as in the snapshot, where they run
    // from 6232 to 7192 and on to 7224.
    ExpectOffsets({
        FIELD(TableInfo, base.tableNo, 0),
        FIELD(TableInfo, base.roomValue, 4),
        FIELD(TableInfo, base.chairCount, 8),
        FIELD(TableInfo, base.baseSilver, 12),
        FIELD(TableInfo, base.stake, 16),
        FIELD(TableInfo, base.seatStatus, 20),
        FIELD(TableInfo, base.gamesPlayed, 52),
        FIELD(TableInfo, base.kickTime, 56),
        FIELD(TableInfo, history, 88),
        FIELD(TableInfo, historyTotals, 1048),
        FIELD(TableInfo, reserved1080, 1080),
    });
    // The history rows are the snapshot's, 30 words a seat.
    EXPECT_EQ(offsetof(TableInfo, history[1]), 88u + 120u);
    // Equal row steps in both records mean that a seat's history is found by the same index
    // arithmetic in each.
    EXPECT_EQ(offsetof(TableSnapshot, history[1]), 6232u + 120u);
}

TEST(GameTableRecords, BaseRecordOffsets)
{
    // These lists name selected fields, and what lies between two pinned ones is held only by its
    // neighbours and the record's size. Rows start at 36, right after the header, and a result
    // row's title runs from 76 to the fee at 92. In EscapeRecord the title is last: 48 + 16 = 64,
    // the record's size.
    ExpectOffsets({
        FIELD(GameRecordHeader, rowCount, 0),
        FIELD(GameRecordHeader, tableNo, 4),
        FIELD(GameRecordHeader, recordValue, 8),
        FIELD(GameRecordHeader, flags, 16),
        FIELD(GameRecordHeader, resetTick, 24),
        FIELD(PlayerResultRow, userId, 0),
        FIELD(PlayerResultRow, tableNo, 4),
        FIELD(PlayerResultRow, roomValue, 8),
        FIELD(PlayerResultRow, seat, 12),
        FIELD(PlayerResultRow, recordValue, 16),
        FIELD(PlayerResultRow, baseSilver, 20),
        FIELD(PlayerResultRow, stake, 24),
        FIELD(PlayerResultRow, scoreBefore, 28),
        FIELD(PlayerResultRow, silverBefore, 32),
        FIELD(PlayerResultRow, minutesPlayed, 36),
        FIELD(PlayerResultRow, secondsPlayed, 40),
        FIELD(PlayerResultRow, one, 44),
        FIELD(PlayerResultRow, zero, 48),
        FIELD(PlayerResultRow, win, 52),
        FIELD(PlayerResultRow, loss, 56),
        FIELD(PlayerResultRow, draw, 60),
        FIELD(PlayerResultRow, scoreChange, 64),
        FIELD(PlayerResultRow, silverChange, 68),
        FIELD(PlayerResultRow, newLevel, 72),
        FIELD(PlayerResultRow, levelTitle, 76),
        FIELD(PlayerResultRow, fee, 92),
        FIELD(GameRecord, rows, 36),
        FIELD(SeatList, entries, 20),
        FIELD(SeatListEntry, level, 16),
        FIELD(SeatListEntry, levelTitle, 20),
        FIELD(EscapeRecord, penaltyWord, 12),
        FIELD(EscapeRecord, scoreChange, 32),
        FIELD(EscapeRecord, fee, 40),
        FIELD(EscapeRecord, newLevel, 44),
        FIELD(EscapeRecord, levelTitle, 48),
        FIELD(TableSettings, enabled, 4),
        FIELD(TableSettings, gamesPlayed, 120),
        FIELD(TableSettings, fixedBaseSilver, 124),
        FIELD(TableSettings, staleWatch, 136),
        FIELD(TableUserInfo, rareFlag, 4),
        FIELD(TableUserInfo, seat, 16),
        FIELD(TableUserInfo, look1, 20),
        FIELD(TableUserInfo, look2, 24),
        FIELD(TableUserInfo, word28, 28),
        FIELD(TableUserInfo, look3, 32),
        FIELD(TableUserInfo, name, 36),
        FIELD(TableUserInfo, zero68, 68),
        FIELD(TableUserInfo, word84, 84),
        FIELD(TableUserInfo, level, 88),
        FIELD(TableUserInfo, word92, 92),
        FIELD(TableUserInfo, zero96, 96),
        FIELD(TableUserBlock, seatCount, 8),
        FIELD(TableUserBlock, present, 12),
        FIELD(TableUserBlock, infos, 64),
    });
}

TEST(GameTableRecords, WordsAreLittleEndianOnTheWire)
{
    // A body as the server sends it: 0x01020304 at offset 56 is the current seat word.
    unsigned char body[sizeof(TableSnapshot)] = {};
    // The lowest byte goes first: 0x04 + 0x03 * 0x100 + 0x02 * 0x10000 + 0x01 * 0x1000000 gives
    // 0x01020304.
    body[56] = 0x04;
    body[57] = 0x03;
    body[58] = 0x02;
    body[59] = 0x01;
    TableSnapshot snapshot;
    // The body is copied into a real snapshot and not read through a cast pointer, which avoids
    // trouble with alignment and aliasing. No byte is swapped on the way, so the check holds only
    // on a little-endian host.
    std::memcpy(&snapshot, body, sizeof(body));
    EXPECT_EQ(snapshot.head.currentSeat, 0x01020304);
}

}  // namespace
