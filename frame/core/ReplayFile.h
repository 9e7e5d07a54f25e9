#pragma once
// The .qzrep replay image: a header, a table block, one player block per chair and the records
// ({time, id, length} and the data). A file is the header followed by the zlib stream of the
// rest; the header carries the length of that rest. Two headers exist: 172 bytes (match mode)
// and 108 bytes (table mode). ReplayFormat says where each shared field stands in either, so the
// stepping, the saving and the checks are written once.
//
// Files come from outside: CheckReplayImage checks the whole image before anything of it is used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// ---- records ---------------------------------------------------------------------------------
struct ReplayRecordHead {
    uint32_t time;  // ms since the recording began
    int32_t id;     // notification id
    int32_t length;
};
static_assert(sizeof(ReplayRecordHead) == 12, "ReplayRecordHead is 12 bytes");

struct ReplayHeader172 {
    char magic[5];  // "QzRep", no NUL
    char gameCode[11];
    int32_t versionMajor;
    int32_t versionMinor;
    uint8_t zero24[24];
    int32_t recordCount;
    uint32_t lastTime;
    int32_t markedOffset;
    int32_t remainderLength;
    int32_t userId;
    int32_t chair;
    char matchTitle[64];
    int32_t beginDate;
    int32_t beginTime;
    int32_t saveDate;
    int32_t saveTime;
    int32_t matchNo;
    uint8_t zero156[16];
};
static_assert(sizeof(ReplayHeader172) == 172, "ReplayHeader172 is 172 bytes");
static_assert(offsetof(ReplayHeader172, recordCount) == 48 && offsetof(ReplayHeader172, matchTitle) == 72);
static_assert(offsetof(ReplayHeader172, matchNo) == 152);

struct ReplayTableBlock172 {
    int32_t roomId;
    int32_t matchNo;
    int32_t tableNo;
    int32_t chairCount;
    int32_t headWords[7];  // chair head +116 .. +140 (the last is the upload flag)
    char text144[16];
    char text160[192];  // the head holds 84 bytes of it; the rest stays 0
};
static_assert(sizeof(ReplayTableBlock172) == 252, "ReplayTableBlock172 is 252 bytes");

struct ReplayPlayerBlock172 {
    int32_t userId;
    uint32_t flags;
    int32_t serverValueA;
    int32_t serverValueB;
    int32_t characterNo;
    char nickname[32];
    char secondName[16];
    int32_t matchValue;
    int32_t chairWord100;
    int32_t chairWord264;
    int32_t zero80;
    int32_t rank;
    int32_t score;
    int32_t silver;
    int32_t won;
    int32_t lost;
    int32_t drawn;
    int32_t played;
    int32_t disconnectCount;
    uint8_t zero116[64];
};
static_assert(sizeof(ReplayPlayerBlock172) == 180, "ReplayPlayerBlock172 is 180 bytes");
static_assert(offsetof(ReplayPlayerBlock172, matchValue) == 68 && offsetof(ReplayPlayerBlock172, rank) == 84);

struct ReplayHeader108 {
    char magic[6];  // "QzRep" and a NUL
    char gameCode[10];
    int32_t gameId;
    int32_t versionMajor;
    int32_t versionMinor;
    uint8_t zero28[24];
    int32_t recordCount;
    uint32_t lastTime;
    int32_t markedOffset;
    int32_t remainderLength;
    int32_t userId;
    int32_t chair;
    int32_t beginDate;
    int32_t beginTime;
    int32_t saveDate;
    int32_t saveTime;
    uint8_t zero92[16];
};
static_assert(sizeof(ReplayHeader108) == 108, "ReplayHeader108 is 108 bytes");
static_assert(offsetof(ReplayHeader108, recordCount) == 52 && offsetof(ReplayHeader108, saveTime) == 88);

struct ReplayTableBlock108 {
    int32_t roomId;
    int32_t tableNo;
    int32_t chairCount;
    int32_t zero12;
    uint32_t roomFlags;
    int32_t silverRoom;
    int32_t zero24;
    int32_t gameNumber;
    int32_t firstSeat;
    uint8_t zero36[20];
    int32_t baseScore;
    int32_t baseSilver;
    uint32_t roomOptions;
    uint8_t zero68[148];
};
static_assert(sizeof(ReplayTableBlock108) == 216, "ReplayTableBlock108 is 216 bytes");
static_assert(offsetof(ReplayTableBlock108, baseScore) == 56 &&
              offsetof(ReplayTableBlock108, roomOptions) == 64);

// The player block of a table replay: a PlayerInfoShortRecord (128 bytes) and 64 zero bytes.
constexpr int32_t kReplayPlayerBlock108Size = 192;

// ---- the two layouts -------------------------------------------------------------------------
struct ReplayFormat {
    int32_t headerSize;
    int32_t magicSize;  // "QzRep" (5) or "QzRep" and its NUL (6)
    int32_t codeAt;
    int32_t codeSize;
    int32_t majorAt;
    int32_t minorAt;
    int32_t countAt;
    int32_t lastTimeAt;
    int32_t markedAt;
    int32_t remainderAt;
    int32_t userAt;
    int32_t chairAt;
    int32_t beginDateAt;
    int32_t saveDateAt;  // the save time follows
    int32_t tableBlockSize;
    int32_t chairCountAt;  // in the table block
    int32_t playerBlockSize;

    int32_t TableBlockAt() const { return headerSize; }
    int32_t PlayerBlockAt(int chair) const { return headerSize + tableBlockSize + playerBlockSize * chair; }
    int32_t FirstRecordAt(int chairs) const { return PlayerBlockAt(chairs); }
};

extern const ReplayFormat kReplayFormat172;
extern const ReplayFormat kReplayFormat108;

constexpr int kReplayMaxChairs = 8;
// The largest uncompressed remainder a file may announce, and the largest recording.
constexpr int32_t kReplayMaxRemainder = 16 * 1024 * 1024;

// ---- checking a file image -------------------------------------------------------------------
enum class ReplayCheck {
    kOk,
    kOtherGame,  // another game's file (or the other header's)
    kDamaged,    // anything else that is wrong with it
};

struct ReplayImage {
    ReplayCheck result = ReplayCheck::kDamaged;
    std::string reason;           // why it was refused, for the log
    bool versionDiffers = false;  // loaded with a warning
    int32_t fileMajor = 0;
    int32_t fileMinor = 0;
    std::unique_ptr<uint8_t[]> remainder;  // the decompressed rest, when kOk
    uint32_t remainderLength = 0;
};

// Checks the whole image against the format and the program's game code and version: the magic,
// the game code, 0 < remainder <= kReplayMaxRemainder, the zlib stream giving exactly that
// length, 0 <= chair count <= 8, every record head and its data inside, a count no larger than
// the records present (the marked record is not counted), a marked offset of -1 or the start of
// a record.
ReplayImage CheckReplayImage(const ReplayFormat& format, const uint8_t* image, size_t length,
                             const std::string& gameCode, int major, int minor);

// Walks the records of a complete buffer image from its first record; false (with reason) when a
// head or its data runs past the end. records counts every record but the one at markedOffset;
// markedFound tells whether markedOffset is the start of a record.
bool WalkReplayRecords(const uint8_t* data, int32_t size, int32_t first, int32_t markedOffset,
                       int32_t* records, bool* markedFound, std::string* reason);

// year * 10000 + month * 100 + day and hour * 10000 + minute * 100 + second of the local time now.
void ReplayDateTime(int32_t* date, int32_t* time);

// Little-endian words of a buffer image (the caller has checked the range).
int32_t ReplayWordAt(const uint8_t* data, int32_t at);
void ReplaySetWord(uint8_t* data, int32_t at, int32_t value);

// Copies the text of a fixed field (up to its NUL) into another, cut at a GBK character to fit
// with its NUL; the rest of the destination becomes 0.
void ReplayCopyText(char* out, size_t outSize, const char* text, size_t textSize);
