#pragma once
// The server's settings: tableserver.ini ([Server], [Room], [Account], [Match], [SIGNIN],
// [EXCHANGE], [Test]) and the
// key table file named there. Paths in the ini are resolved inside the ini's folder.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ServerConfig {
    // [Server]
    int port = 21561;  // 0: a free port
    std::string bind = "127.0.0.1";
    std::string keyFile = "GameKeyTable.bin";
    int tables = 16;
    int robotWaitMs = 3000;
    int robotThinkMs = 600;
    int turnSeconds = 30;
    // A client's seat is played for only this long after its clock ran out, so that a client
    // playing at its own zero is never pre-empted.
    int turnGraceMs = 3000;
    // A robot says a line every robotChatTurns of its turns (0: never), the lines in turn (GBK;
    // the ini gives them in UTF-8, '|' between them).
    int robotChatTurns = 0;
    std::vector<std::string> robotChatLines;
    int versionMajor = 3;
    int versionMinor = 2;
    // [Room]
    int32_t roomId = 1;
    uint32_t roomFlags = 0;
    uint32_t roomOptions = 0;  // 0x8 random seats
    int changeTableGapMs = 5000;
    int randomSeatStaySeconds = 0;  // random-seat rooms: seconds before a seat may be left
    // [Account] defaults of an account made on first entry
    int32_t silver = 10000;
    int32_t score = 1000;
    int64_t safeBox = 50000;
    std::string protectionAnswer;   // empty: no protection
    int protectionReplyBytes = 24;  // the length of the 200043 success (a knob for short replies)
    int32_t dailyLimit = 1000000;
    int64_t monthlyLimit = 10000000;
    int32_t roomMaxSilver = 1000000;
    int32_t roomMinSilver = 0;
    int32_t carryMin = 0;
    int32_t carryMax = 0;  // 0: no upper bound
    int32_t giftGames = 0;
    // A deposit answers 60092 {giftSilver, giftKeep} while giftKeep > 0 (a gift that must stay).
    int32_t giftSilver = 0;
    int32_t giftKeep = 0;
    int32_t subsidyAmount = 500;
    int32_t subsidyPerDay = 3;
    int32_t subsidyBelow = 1000;
    // [Match]
    std::set<int32_t> matchUsers;  // signed up at the start
    int32_t matchNumber = 1;
    int matchStartSeconds = 600;  // from the server's start to the match's
    int32_t matchDuanPoints = 100;
    int matchMinPlayers = 4;  // fewer signed up at the start cancels the match
    int matchRounds = 1;      // games each match table plays
    int matchPromoted = 0;    // told with the tables left; 0: none named
    int matchGapMs = 3000;    // between two games of a match table
    // The match's course without games, a step every scriptStepMs after the begin: chairs, ranks,
    // tables left, then the end, the result and the closing text (for client tests).
    bool matchScripted = false;
    int matchScriptStepMs = 2000;
    // Accounts whose match login is answered with another code (210531 to 210540).
    std::map<int32_t, int> matchLoginReplies;
    // [SIGNIN] the daily sign-in offer every account starts with
    bool signInOn = false;
    int32_t signInStart = 0;  // yyyymmdd
    int32_t signInEnd = 0;
    // Today and the day of the last claim: a claim is open while they differ.
    int32_t signInToday = 0;
    int32_t signInLastDay = 0;
    int32_t signInClaimed = 0;  // days already claimed, 0..5
    int32_t signInRewards[5] = {10, 20, 30, 40, 50};
    // [EXCHANGE]
    int32_t exchangeActivity = 0;  // 0: no activity
    int32_t exchangeTicketsPerWin = 0;
    // [Test]
    std::map<int32_t, int> replyDelayMs;
    std::set<int32_t> silentIds;
    // Users whose last result is taken as not yet submitted: their enters are refused.
    std::set<int32_t> pendingUsers;
    uint32_t seed = 0;  // 0: random
    // Bytes of the version reply actually sent (0..8): a client's check of a short reply.
    int versionReplyBytes = 8;
    // Every request logged with its length, flag and first six words (never the rest of a body:
    // texts and protection answers lie further in).
    bool logRequests = false;

    // The key table: four 128-byte blocks.
    std::vector<uint8_t> keyTable;
};

constexpr int kKeyTableSize = 512;
constexpr int kKeyBlockSize = 128;

// Reads the ini and its key table. False with the reason in *error (the key table's bytes are
// never part of it).
bool LoadServerConfig(const std::string& iniPath, ServerConfig* config, std::string* error);

// "id:ms,id:ms" and "id,id" lists of the [Test] section; malformed items are skipped.
std::map<int32_t, int> ParseDelayList(const std::string& text);
std::set<int32_t> ParseIdList(const std::string& text);
