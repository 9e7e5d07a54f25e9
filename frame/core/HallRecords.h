#pragma once
// What crosses the boundary to the game hall: the start fields of its '|' command line, the
// records sent with WM_COPYDATA, and the cipher of those records (AES-128 in ECB mode with the
// first 16 bytes of the hall key, whole blocks only; a tail shorter than a block travels as it
// is). The hall operations that send and receive them belong to the application.
//
// Index: start fields - records - cipher - builders and parsers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- start fields ----------------------------------------------------------------------------
constexpr int kHallMinFields = 9;
constexpr int kHallMaxFields = 30;

struct HallStartFields {
    int32_t gameId = 0;        // 0
    char serverHost[32] = {};  // 1
    int32_t roomId = 0;        // 2
    int32_t hallWindow = 0;    // 3
    int32_t hallValue = 0;     // 4, passed back unchanged on restart
    int32_t userId = 0;        // 5
    int32_t tableNo = 0;       // 6
    int32_t chair = 0;         // 7
    int32_t lookOn = 0;        // 8
    int32_t relaunched = 0;    // 9
    char gameName[128] = {};   // 10
    int32_t port = 0;          // 11, 0: the default port
    uint32_t roomFlags = 0;    // 12
    uint32_t roomOptions = 0;  // 13
    uint32_t thirdWord = 0;    // 14
    int fieldCount = 0;        // how many fields the line had (at most 30)
};

enum class HallLineResult { kOk, kTooFewFields, kHostTooLong };

// Splits a hall command line: a line starting with '"' loses that quote, and its last character
// when that is '"'; then up to 30 '|'-separated fields (GBK characters walked, so a trail byte
// 0x7C splits nothing). Numbers read as atoi does, saturating at the int32 bounds. A host of more
// than 31 bytes is refused; the game name is cut at 127 bytes on a whole character.
HallLineResult ParseHallLine(std::string_view line, HallStartFields* out);
// The line RestartSelf passes: the 15 fields joined by '|' in double quotes.
std::string BuildHallLine(const HallStartFields& fields);
// atoi over a field, saturating instead of overflowing.
int32_t HallFieldToInt(std::string_view field);

// ---- records ---------------------------------------------------------------------------------
struct HallStateReport {
    int32_t reason;  // 0 after a failed connection or version check, else the main window
    int32_t userId;
    int32_t tableNo;
    int32_t chair;
    int32_t requiredMajor;
    int32_t lookOn;
    int32_t lostWhilePlaying;
    int32_t gameId;
    int32_t requiredMinor;
    int32_t roomId;
    int32_t zero[37];
};
static_assert(sizeof(HallStateReport) == 188, "HallStateReport is 188 bytes");

struct HallPageRequest {
    int32_t mainWindow;
    int32_t userId;
    int32_t gameId;
    int32_t roomId;
    int32_t value;
    char url[256];
    uint8_t zero[268];
};
static_assert(sizeof(HallPageRequest) == 544, "HallPageRequest is 544 bytes");

struct HallRoomChange {
    int32_t ladderMode;
    int32_t userId;
    int32_t gameId;
    int32_t roomId;
    int32_t tableNo;
    int32_t chair;
    int32_t targetRoomId;
    uint8_t zero[132];
};
static_assert(sizeof(HallRoomChange) == 160, "HallRoomChange is 160 bytes");

struct HallPlayerLeft {
    int32_t hallWindow;
    int32_t userId;
    int32_t tableNo;
    int32_t chair;
};
static_assert(sizeof(HallPlayerLeft) == 16, "HallPlayerLeft is 16 bytes");

// The head of a sign reply; a longer payload carries more after it.
struct HallSignReply {
    int32_t userId;
    uint8_t carried4[4];
    char signText[256];
    uint8_t carried264[4];
    int32_t token;  // the request's token, as the client sent it with 37132
};
static_assert(sizeof(HallSignReply) == 272, "HallSignReply head is 272 bytes");

// ---- cipher ----------------------------------------------------------------------------------
constexpr int kHallKeySize = 128;
// The hall key in force: the project's built-in block unless SetHallKey replaced it.
const uint8_t* GetHallKey();
// Replaces the key for this process (a hall of another installation); null restores the default.
void SetHallKey(const uint8_t* key128);

// size bytes: the whole 16-byte blocks enciphered, a tail of size % 16 bytes copied as it is.
// Records of 544 and 160 bytes are whole blocks, so they go out enciphered entirely.
std::vector<uint8_t> HallEncipher(const void* data, std::size_t size);
// A buffer of size - size % 16 + 16 bytes: the whole blocks deciphered, the tail copied as it
// is, the rest zero. Empty for a null payload of non-zero size.
std::vector<uint8_t> HallDecipher(const void* data, std::size_t size);

// ---- builders and parsers --------------------------------------------------------------------
struct HallStateInput {
    int32_t reason = 0;
    int32_t userId = 0;
    int32_t tableNo = 0;
    int32_t chair = 0;
    int32_t requiredMajor = 0;
    int32_t requiredMinor = 0;
    int32_t lookOn = 0;
    int32_t lostWhilePlaying = 0;
    int32_t gameId = 0;
    int32_t roomId = 0;
};
HallStateReport BuildHallStateReport(const HallStateInput& in);
// The URL is cut to 255 bytes on a whole character.
HallPageRequest BuildHallPageRequest(int32_t mainWindow, int32_t userId, int32_t gameId, int32_t roomId,
                                     int32_t value, std::string_view url);
HallRoomChange BuildHallRoomChange(int32_t ladderMode, int32_t userId, int32_t gameId, int32_t roomId,
                                   int32_t tableNo, int32_t chair, int32_t targetRoomId);

struct HallSignReplyView {
    int32_t userId = 0;
    int32_t token = 0;
    std::string signText;  // at most 255 bytes, cut on a whole character
};
// A deciphered type-14 payload. False for payloads shorter than the 272-byte head.
bool ParseHallSignReply(const void* data, std::size_t size, HallSignReplyView* out);
