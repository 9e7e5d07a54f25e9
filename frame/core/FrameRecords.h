#pragma once
// The records of the room, the table, the players and the match: fixed layouts of 32-bit
// little-endian integers and NUL-terminated GBK texts, copied whole between the hall, the
// server and the application. Bytes named "carried" are kept and passed on unchanged.
//
// Index: players - room and table - match - rounds - ladder - the hall's enter data.

#include <cstddef>
#include <cstdint>

// ---- players ---------------------------------------------------------------------------------
constexpr uint32_t kPlayerFlagMember = 0x1;
constexpr uint32_t kPlayerFlagRedChat = 0x1000;
constexpr int32_t kPlayerStatusDroppable = 12;

struct GamePlayerRecord {
    int32_t userId;  // 0: empty slot
    uint32_t flags;
    int32_t status;
    uint8_t carried12[8];
    char nickname[32];
    char secondName[16];
    int32_t serverValueA;
    int32_t serverValueB;
    int32_t characterNo;
    int32_t silver;
    int32_t levelId;
    char levelTitle[16];
    int32_t score;
    int32_t experienceMinutes;
    int32_t disconnectCount;
    int32_t netSpeed;
    int32_t won;
    int32_t lost;
    int32_t drawn;
    int32_t played;
    int32_t experienceSeconds;
    int32_t tableNo;
    int32_t chair;
    int32_t lookOn;  // 1 in onlooker records
    uint8_t carried152[12];
    int32_t lookOnAskBlock;
    uint8_t carried168[152];
};
static_assert(sizeof(GamePlayerRecord) == 320, "GamePlayerRecord is 320 bytes");
static_assert(offsetof(GamePlayerRecord, silver) == 80 && offsetof(GamePlayerRecord, score) == 104);
static_assert(offsetof(GamePlayerRecord, chair) == 144 && offsetof(GamePlayerRecord, lookOnAskBlock) == 164);
// The bytes from lookOn on that filling a seat from a chair record clears.
constexpr std::size_t kPlayerSeatStateOffset = offsetof(GamePlayerRecord, lookOn);
constexpr std::size_t kPlayerSeatStateSize = 24;

// The server's form of a player in request replies and notifications.
struct PlayerInfoRecord {
    int32_t userId;
    uint32_t flags;
    int32_t status;
    int32_t tableNo;
    int32_t chair;
    int32_t serverValueA;
    int32_t serverValueB;
    int32_t netSpeed;
    int32_t characterNo;
    char nickname[32];
    char secondName[16];
    int32_t silver;
    int32_t levelId;
    int32_t score;
    int32_t disconnectCount;
    int32_t won;
    int32_t lost;
    int32_t drawn;
    int32_t played;
    int32_t experienceSeconds;
    uint8_t carried120[16];
};
static_assert(sizeof(PlayerInfoRecord) == 136, "PlayerInfoRecord is 136 bytes");
static_assert(offsetof(PlayerInfoRecord, silver) == 84 &&
              offsetof(PlayerInfoRecord, experienceSeconds) == 116);

// The replay player's form.
struct PlayerInfoShortRecord {
    int32_t userId;
    uint32_t flags;
    int32_t status;
    int32_t chair;
    int32_t serverValueA;
    int32_t serverValueB;
    int32_t characterNo;
    char nickname[32];
    char secondName[16];
    int32_t silver;
    int32_t levelId;
    char levelTitle[16];
    int32_t score;
    int32_t disconnectCount;
    int32_t won;
    int32_t lost;
    int32_t drawn;
    int32_t played;
    int32_t experienceSeconds;
};
static_assert(sizeof(PlayerInfoShortRecord) == 128, "PlayerInfoShortRecord is 128 bytes");
static_assert(offsetof(PlayerInfoShortRecord, levelTitle) == 84);

// ---- room and table --------------------------------------------------------------------------
constexpr uint32_t kRoomFlagSilver = 0x4;
constexpr uint32_t kRoomFlagQuitBlocked = 0x4000;
constexpr uint32_t kRoomOption02 = 0x2;
constexpr uint32_t kRoomOptionRandomSeats = 0x8;
constexpr uint32_t kRoomOption40 = 0x40;
constexpr uint32_t kRoomOption80 = 0x80;
constexpr uint32_t kRoomOptionQuickDeposit = 0x1000000;
constexpr uint32_t kRoomThirdRecording = 0x20000;
constexpr uint32_t kRoomThird40000 = 0x40000;

struct GameRoomRecord {
    int32_t roomId;
    uint8_t carried4[8];
    int32_t roomWord12;
    uint32_t roomFlags;
    char areaName[64];
    char advertHost[64];
    char noticeHost[64];
    // The room name is 80 bytes wide and shares its last four with the notice interval, which
    // only the match path sends; GameRoomName reads all 80.
    char roomName[76];
    int32_t noticeInterval;
    uint32_t roomOptions;
    int32_t matchWordA;
    uint8_t carried300[4];
    int32_t matchWordB;
    uint32_t thirdWord;
    uint8_t carried312[8];
    int32_t titleListPresent;
    uint8_t carried324[4];
    int32_t ladderCount;
    uint8_t carried332[112];
};
static_assert(sizeof(GameRoomRecord) == 444, "GameRoomRecord is 444 bytes");
static_assert(offsetof(GameRoomRecord, roomName) == 212 && offsetof(GameRoomRecord, noticeInterval) == 288);
static_assert(offsetof(GameRoomRecord, roomOptions) == 292 && offsetof(GameRoomRecord, thirdWord) == 308);
static_assert(offsetof(GameRoomRecord, titleListPresent) == 320 &&
              offsetof(GameRoomRecord, ladderCount) == 328);
constexpr std::size_t kRoomNameWidth = 80;

struct GameTableRecord {
    int32_t tableNo;
    uint8_t carried4[4];
    int32_t seatedCount;
    int32_t onlookerCount;
    uint8_t carried16[160];
};
static_assert(sizeof(GameTableRecord) == 176, "GameTableRecord is 176 bytes");

// ---- match -----------------------------------------------------------------------------------
struct GameChairRecord {
    int32_t userId;
    uint32_t flags;
    int32_t serverValueA;
    int32_t serverValueB;
    int32_t characterNo;
    char nickname[32];
    char secondName[32];
    uint8_t carried84[4];
    int32_t matchFlag;
    uint8_t carried92[4];
    int32_t matchValue;
    uint8_t carried100[84];
    int32_t rank;
    int32_t score;
    int32_t silver;
    int32_t won;
    int32_t lost;
    int32_t drawn;
    int32_t played;
    int32_t disconnectCount;
    int32_t experienceSeconds;
    uint8_t carried220[44];
    int32_t loginWord;  // taken from the match login reply
    uint8_t carried268[20];
};
static_assert(sizeof(GameChairRecord) == 288, "GameChairRecord is 288 bytes");
static_assert(offsetof(GameChairRecord, rank) == 184 && offsetof(GameChairRecord, experienceSeconds) == 216);
static_assert(offsetof(GameChairRecord, loginWord) == 264);

struct MatchChairHead {
    int32_t roomId;
    int32_t matchNo;
    int32_t tableNo;
    int32_t chairCount;
    uint8_t carried16[124];
    int32_t uploadFlag;
    uint8_t carried144[100];
};
static_assert(sizeof(MatchChairHead) == 244, "MatchChairHead is 244 bytes");
static_assert(offsetof(MatchChairHead, uploadFlag) == 140);

struct MatchInfoBlock {
    uint8_t carried0[72];
    char matchTitle[128];
    char activityUrl[256];
    uint8_t carried456[1024];
};
static_assert(sizeof(MatchInfoBlock) == 1480, "MatchInfoBlock is 1480 bytes");

constexpr int32_t kMatchStateBegun = 500;
constexpr int32_t kMatchStateOver = 600;

struct MatchStateRecord {
    uint8_t carried0[8];
    int32_t state;
    uint8_t carried12[56];
};
static_assert(sizeof(MatchStateRecord) == 68, "MatchStateRecord is 68 bytes");

struct RankEntry {
    int32_t userId;
    int32_t score;
    int32_t silver;
    int32_t rank;
    uint8_t carried16[48];
};
static_assert(sizeof(RankEntry) == 64, "RankEntry is 64 bytes");

constexpr int kMaxRankEntries = 100;

struct RankListHead {
    int32_t carried0;
    int32_t count;
    int32_t leadingCount;
    int32_t carried12;
    int32_t carried16;
    int32_t leadingFlag;
};
static_assert(sizeof(RankListHead) == 24, "RankListHead is 24 bytes");

struct RankList {
    RankListHead head;
    RankEntry entries[kMaxRankEntries];
};
static_assert(sizeof(RankList) == 24 + 64 * kMaxRankEntries, "RankList is a head and 100 entries");

// ---- rounds ----------------------------------------------------------------------------------
struct RoundResultRecord {
    uint8_t carried0[8];
    int32_t chairCount;
    uint8_t carried12[84];
    int32_t scoreBefore[8];
    int32_t silverBefore[8];
    int32_t scoreChange[8];
    int32_t silverChange[8];
    uint8_t carried224[32];
    int32_t levelId[8];
    char levelTitle[8][16];
    uint8_t carried416[4];
    uint32_t skipMask;  // bit i: seat i is not updated
    uint8_t carried424[8];
};
static_assert(sizeof(RoundResultRecord) == 432, "RoundResultRecord is 432 bytes");
static_assert(offsetof(RoundResultRecord, levelTitle) == 288 && offsetof(RoundResultRecord, skipMask) == 420);

constexpr int kRoundScoreRing = 30;

// In memory only.
struct RoundScores {
    int32_t ring[8][kRoundScoreRing];  // per seat, the last 30 rounds
    int32_t totals[8];
    int32_t count;
};

// ---- ladder ----------------------------------------------------------------------------------
struct RoomLadderEntry {
    int32_t roomId;
    int32_t silverLow;
    int32_t silverHigh;
    int32_t scoreLow;
    int32_t scoreHigh;
    uint8_t carried20[44];
};
static_assert(sizeof(RoomLadderEntry) == 64, "RoomLadderEntry is 64 bytes");

struct RoomLadderHead {
    uint8_t carried0[8];
    int32_t entryCount;
    int32_t ladderMode;  // 0 score ranges, 1 silver ranges
    uint8_t carried16[112];
};
static_assert(sizeof(RoomLadderHead) == 128, "RoomLadderHead is 128 bytes");

constexpr int kMaxLadderEntries = 1000;

// ---- the hall's enter data -------------------------------------------------------------------
constexpr int kMaxSeats = 8;
constexpr int kMaxOnlookers = 64;
constexpr int kTitleListSize = 360;
constexpr int kMaxTitles = 60;
// Game mode: room, table, n + m players, titles, ladder head, then the ladder entries.
constexpr std::size_t kEnterDataFixedSize =
    sizeof(GameRoomRecord) + sizeof(GameTableRecord) + kTitleListSize + sizeof(RoomLadderHead);
static_assert(kEnterDataFixedSize == 1108);
// Match mode: a 572-byte room area (the room record first), table, own player, match block.
constexpr std::size_t kMatchRoomAreaSize = 572;
constexpr std::size_t kMatchEnterDataSize =
    kMatchRoomAreaSize + sizeof(GameTableRecord) + sizeof(GamePlayerRecord) + sizeof(MatchInfoBlock);
static_assert(kMatchEnterDataSize == 2548);
