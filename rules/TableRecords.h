#pragma once
// The table-logic base's records. All of them are plain little-endian records of 32-bit words
// (and NUL-terminated texts) that travel as notification bodies or between the table and its
// driver, so their layouts are fixed and asserted here.
//
// Index: limits | settings | table information | game result | game records | seat list |
//        escape record | robots | in-memory records

#include <cstddef>
#include <cstdint>

// ---- limits --------------------------------------------------------------------------------

constexpr int kTableMaxChairs = 8;
constexpr int kLevelCount = 20;
constexpr int kResultTitleBytes = 16;  // a level title inside results and rows
constexpr int kLevelNameTitleBytes = 32;
constexpr int kGameIdBytes = 32;

// ---- settings ------------------------------------------------------------------------------

// Copied whole by SetTableSettings; the table reads only the named words.
struct TableSettings {
    int32_t word0;
    int32_t enabled;  // HasTableSettings, GetSettingsWord, IsFullAndEnabled
    uint8_t reserved8[112];
    int32_t gamesPlayed;      // restored into the table
    int32_t fixedBaseSilver;  // BaseSilverFromScores while enabled
    uint8_t reserved128[8];
    int32_t staleWatch;  // enables IsStateStale
    uint8_t reserved140[104];
};
static_assert(sizeof(TableSettings) == 244, "TableSettings is 244 bytes");
static_assert(offsetof(TableSettings, gamesPlayed) == 120, "");
static_assert(offsetof(TableSettings, fixedBaseSilver) == 124, "");
static_assert(offsetof(TableSettings, staleWatch) == 136, "");

// ---- table information ---------------------------------------------------------------------

// The base's table information; the game's 1096-byte TableInfo starts with it.
struct TableInfoBase {
    int32_t tableNo;
    int32_t roomValue;
    int32_t chairCount;
    int32_t baseSilver;
    int32_t stake;
    int32_t seatStatus[kTableMaxChairs];  // the first chair-count words written
    int32_t gamesPlayed;                  // the game writes the round number - 1 here
    int32_t kickTime;                     // seconds
    int32_t reserved60[7];
};
static_assert(sizeof(TableInfoBase) == 88, "TableInfoBase is 88 bytes");
static_assert(offsetof(TableInfoBase, seatStatus) == 20, "");
static_assert(offsetof(TableInfoBase, gamesPlayed) == 52, "");
static_assert(offsetof(TableInfoBase, kickTime) == 56, "");

// ---- game result ---------------------------------------------------------------------------

// The base part of a game result, filled by SettleGame; the game's 2136-byte GameResult
// starts with it.
struct GameResultBase {
    int32_t endCode;
    int32_t resultFlags;
    int32_t chairCount;
    int32_t gamesPlayed;
    int32_t firstSeat;
    int32_t teams[kTableMaxChairs];
    int32_t firstSeatSide;
    int32_t seatWords[kTableMaxChairs];  // ComputeScores' output; the game's score changes
    int32_t baseSilver;
    int32_t stake;
    int32_t scoreBefore[kTableMaxChairs];
    int32_t silverBefore[kTableMaxChairs];
    int32_t scoreChange[kTableMaxChairs];
    int32_t silverChange[kTableMaxChairs];
    int32_t fee[kTableMaxChairs];
    int32_t newLevel[kTableMaxChairs];
    char levelTitle[kTableMaxChairs][kResultTitleBytes];
    int32_t stakeValue;      // StoreStakeValue
    int32_t absentSeatMask;  // MarkAbsentSeats
    int32_t reserved424[2];
};
static_assert(sizeof(GameResultBase) == 432, "GameResultBase is 432 bytes");
static_assert(offsetof(GameResultBase, teams) == 20, "");
static_assert(offsetof(GameResultBase, firstSeatSide) == 52, "");
static_assert(offsetof(GameResultBase, seatWords) == 56, "");
static_assert(offsetof(GameResultBase, baseSilver) == 88, "");
static_assert(offsetof(GameResultBase, scoreBefore) == 96, "");
static_assert(offsetof(GameResultBase, silverBefore) == 128, "");
static_assert(offsetof(GameResultBase, scoreChange) == 160, "");
static_assert(offsetof(GameResultBase, silverChange) == 192, "");
static_assert(offsetof(GameResultBase, fee) == 224, "");
static_assert(offsetof(GameResultBase, newLevel) == 256, "");
static_assert(offsetof(GameResultBase, levelTitle) == 288, "");
static_assert(offsetof(GameResultBase, stakeValue) == 416, "");
static_assert(offsetof(GameResultBase, absentSeatMask) == 420, "");

// ---- game records --------------------------------------------------------------------------

constexpr int32_t kRecordFlagRightsNot4 = 0x1;
constexpr int32_t kRecordFlagBigWin = 0x2;
constexpr int32_t kRecordFlagEscape = 0x100;
constexpr int32_t kRecordFlagMarked = 0x200;

struct GameRecordHeader {
    int32_t rowCount;
    int32_t tableNo;
    int32_t recordValue;
    int32_t reserved12;
    int32_t flags;  // 0x1, 0x2, 0x100, 0x200 set by the builders, other bits kept
    int32_t reserved20;
    int32_t resetTick;
    int32_t reserved28[2];
};
static_assert(sizeof(GameRecordHeader) == 36, "GameRecordHeader is 36 bytes");
static_assert(offsetof(GameRecordHeader, flags) == 16, "");
static_assert(offsetof(GameRecordHeader, resetTick) == 24, "");

struct PlayerResultRow {
    uint32_t userId;
    int32_t tableNo;
    int32_t roomValue;
    int32_t seat;
    int32_t recordValue;
    int32_t baseSilver;
    int32_t stake;
    int32_t scoreBefore;
    int32_t silverBefore;
    int32_t minutesPlayed;
    int32_t secondsPlayed;
    int32_t one;   // always 1
    int32_t zero;  // always 0
    int32_t win;   // only one of win, loss and draw is written
    int32_t loss;
    int32_t draw;
    int32_t scoreChange;
    int32_t silverChange;
    int32_t newLevel;
    char levelTitle[kResultTitleBytes];
    int32_t fee;
    int32_t reserved96[5];
};
static_assert(sizeof(PlayerResultRow) == 116, "PlayerResultRow is 116 bytes");
static_assert(offsetof(PlayerResultRow, minutesPlayed) == 36, "");
static_assert(offsetof(PlayerResultRow, win) == 52, "");
static_assert(offsetof(PlayerResultRow, scoreChange) == 64, "");
static_assert(offsetof(PlayerResultRow, levelTitle) == 76, "");
static_assert(offsetof(PlayerResultRow, fee) == 92, "");

// One block of a header and its rows, as ApplyPendingResult takes it (rows at offset 36).
struct GameRecord {
    GameRecordHeader header;
    PlayerResultRow rows[kTableMaxChairs];
};
static_assert(sizeof(GameRecord) == 36 + 8 * 116, "GameRecord is a header and eight rows");
static_assert(offsetof(GameRecord, rows) == 36, "");

// ---- seat list -----------------------------------------------------------------------------

struct SeatListEntry {
    uint32_t userId;
    int32_t seat;
    int32_t score;
    int32_t silver;
    int32_t level;
    char levelTitle[kLevelNameTitleBytes];
};
static_assert(sizeof(SeatListEntry) == 52, "SeatListEntry is 52 bytes");

struct SeatList {
    int32_t chairCount;
    uint8_t reserved4[16];
    SeatListEntry entries[kTableMaxChairs];
};
static_assert(sizeof(SeatList) == 20 + 8 * 52, "SeatList is a 20-byte head and eight entries");
static_assert(offsetof(SeatList, entries) == 20, "");

// ---- escape record -------------------------------------------------------------------------

// The settlement of one user who leaves during a game.
struct EscapeRecord {
    uint32_t userId;
    int32_t seat;
    int32_t gamesPlayed;
    int32_t penaltyWord;  // first output of GetEscapePenalty
    int32_t baseSilver;
    int32_t stake;
    int32_t scoreBefore;
    int32_t silverBefore;
    int32_t scoreChange;
    int32_t silverChange;
    int32_t fee;
    int32_t newLevel;
    char levelTitle[kResultTitleBytes];
};
static_assert(sizeof(EscapeRecord) == 64, "EscapeRecord is 64 bytes");
static_assert(offsetof(EscapeRecord, levelTitle) == 48, "");

// ---- robots --------------------------------------------------------------------------------

// One seat's user description as the driver hands it to the robot operations.
struct TableUserInfo {
    int32_t word0;
    int32_t rareFlag;  // 1 with a chance of 10 in 100
    int32_t word8;
    int32_t word12;
    int32_t seat;
    int32_t look1;   // 0 or 1
    int32_t look2;   // 0..106
    int32_t word28;  // 10..100
    int32_t look3;   // 0..186
    char name[32];
    uint8_t zero68[16];
    int32_t word84;  // 1000
    int32_t level;   // the level of a score of 100
    int32_t word92;  // 100
    uint8_t zero96[24];
    uint8_t reserved120[16];
};
static_assert(sizeof(TableUserInfo) == 136, "TableUserInfo is 136 bytes");
static_assert(offsetof(TableUserInfo, seat) == 16, "");
static_assert(offsetof(TableUserInfo, look1) == 20, "");
static_assert(offsetof(TableUserInfo, look3) == 32, "");
static_assert(offsetof(TableUserInfo, name) == 36, "");
static_assert(offsetof(TableUserInfo, zero68) == 68, "");
static_assert(offsetof(TableUserInfo, word84) == 84, "");
static_assert(offsetof(TableUserInfo, zero96) == 96, "");

struct TableUserBlock {
    int32_t word0;
    int32_t word4;
    int32_t seatCount;    // seats described; read as at most kTableMaxChairs
    int32_t present[13];  // one presence word per seat
    TableUserInfo infos[kTableMaxChairs];
};
static_assert(offsetof(TableUserBlock, present) == 12, "");
static_assert(offsetof(TableUserBlock, infos) == 64, "");
static_assert(sizeof(TableUserBlock) == 64 + 8 * 136, "TableUserBlock holds eight seats");

// One entry of the robot attribute table: the look words a viewer seat was shown for a seat.
struct RobotAttributes {
    int32_t look1;
    int32_t look2;
    int32_t look3;
    int32_t reserved[5];
};
static_assert(sizeof(RobotAttributes) == 32, "RobotAttributes is 32 bytes");

struct RobotName {
    char name[52];
};
static_assert(sizeof(RobotName) == 52, "RobotName is 52 bytes");

// ---- in-memory records ---------------------------------------------------------------------

// The ten consecutive words of a table user that SnapshotSeats copies as a block.
struct TableUserWords {
    uint32_t userId;
    int32_t flags;  // bit 0: robot
    int32_t seat;
    int32_t lookerOn;  // 0 for a seated user
    int32_t away;
    int32_t score;
    int32_t silver;
    int32_t level;
    int32_t minutesPlayed;
    int32_t gamesCounter;
};
static_assert(sizeof(TableUserWords) == 40, "TableUserWords is ten words");

struct SeatSnapshot {
    TableUserWords words;
    uint8_t zero[32];
};
static_assert(sizeof(SeatSnapshot) == 72, "SeatSnapshot is 72 bytes");

// The value of a level-name map entry, keyed by level.
struct LevelName {
    int32_t word;
    char title[kLevelNameTitleBytes];
};
static_assert(sizeof(LevelName) == 36, "LevelName is 36 bytes");
