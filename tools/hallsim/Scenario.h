#pragma once
// The hall simulator's scenario: the start fields and table it hands the client, and the script
// of commands it runs afterwards.
//
// A scenario file is UTF-8 text, one item a line; '#' starts a comment. A line whose first word
// is a command is a step of the script; any other line is a setting "key value":
//   game-id N   host NAME   room N   hall-value N   uid N   table N   chair N   onlooker 0|1
//   game-name TEXT   port N   mode game|match   room-flags N   room-options N   advert-host NAME
//   notice-host NAME   player UID CHAIR NICK (another seated player; repeatable)
//   enter KIND (the send-enter kind sent once the client shows its window; good by default)
//   titles A|B|C   ladder-mode N   ladder ROOM LOW HIGH (an entry; repeatable)
//   room-tag N (the room's word after its name: 1250706 opens the sign-in claims)
// Commands: send-enter good|n9|chair8|short|wrong-chair|wrong-onlooker|match, send-onlooker [UID],
// send-left TABLE CHAIR UID [HALL], send-show UID, send-13, sign ok|late|wrong-uid|bad-token [MS],
// sleep MS, wait-file PATH (the next steps wait until PATH is a file: a test's signal), exit.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/core/FrameRecords.h"
#include "frame/core/HallRecords.h"

namespace hallsim {

struct SeatedPlayer {
    int32_t userId = 0;
    int32_t chair = 0;
    std::string nickname;  // GBK
};

struct LadderStep {
    int32_t roomId = 0;
    int32_t low = 0;
    int32_t high = 0;
};

struct Command {
    std::string name;
    std::vector<std::string> args;
    int line = 0;
};

struct Scenario {
    int32_t gameId = 20;
    std::string host = "127.0.0.1";
    int32_t roomId = 30;
    int32_t hallValue = 0;
    int32_t roomTag = 0;
    int32_t userId = 1001;
    int32_t tableNo = 3;
    int32_t chair = 0;
    int32_t lookOn = 0;
    std::string gameName = "pxjt";  // GBK
    int32_t port = 0;
    bool match = false;
    uint32_t roomFlags = 0;  // 0x4 a silver room
    uint32_t roomOptions = 0;
    std::string advertHost;
    std::string noticeHost;
    std::vector<SeatedPlayer> players;  // the others; the own record is made from the fields
    std::string titles;                 // GBK, '|' separated
    int32_t ladderMode = 0;
    std::vector<LadderStep> ladder;
    std::string enterKind;  // empty: good, or match in match mode
    std::vector<Command> commands;
};

// False with a reason (line number and what was wrong).
bool LoadScenario(const std::string& path, Scenario* out, std::string* why);
// Parses scenario text (UTF-8).
bool ParseScenario(const std::string& text, Scenario* out, std::string* why);
bool IsCommandName(const std::string& word);

// The '|' command line with the hall window's handle in field 3.
std::string BuildCommandLine(const Scenario& s, int32_t hallWindow);
// The own player record as the enter data carries it.
GamePlayerRecord OwnRecord(const Scenario& s);
GamePlayerRecord MakePlayer(int32_t userId, int32_t chair, const std::string& nickname, int32_t tableNo,
                            int32_t lookOn);
// The plain enter data of a send-enter kind; empty for an unknown kind.
std::vector<uint8_t> BuildEnterData(const Scenario& s, const std::string& kind);

}  // namespace hallsim
