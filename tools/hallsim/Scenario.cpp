/*
 * Reads a scenario's text and builds from it what the client is given: its command line and the
 * enter data. LoadScenario passes the file's text to ParseScenario, which stores settings in
 * fields and queues script commands in order. The builders only read the finished Scenario, so the
 * same one always yields the same bytes. Text is turned from UTF-8 into GBK while parsing, and the
 * builders copy it as it is.
 */
#include "tools/hallsim/Scenario.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/Gbk.h"

namespace hallsim {

namespace {

// Keep in step with RunScript in HallSim.cpp: a name listed only here would be accepted and logged
// as a step, yet do nothing.
const char* const kCommands[] = {"send-enter", "send-onlooker", "send-left", "send-show", "send-13",
                                 "sign",       "sleep",         "wait-file", "exit"};

// Takes the signed and the unsigned 32-bit range, so 0xFFFFFFFF is stored as -1. Trailing
// characters as in "12x" are refused, and a number too big for strtoll is clamped to its limit,
// which the range check then refuses. *out changes only on success.
bool ToInt(const std::string& text, int32_t* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Carriage returns are trimmed because LoadScenario reads in binary mode, which leaves them at the
// ends of lines.
std::string Trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Clears the whole field and copies at most size - 1 bytes, so the text always ends in a zero.
// size must be at least 1.
void CopyText(char* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), host::GbkCutLength(text, size - 1));
}

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), b, b + sizeof(T));
}

GameRoomRecord MakeRoom(const Scenario& s)
{
    GameRoomRecord room;
    std::memset(&room, 0, sizeof(room));
    room.roomId = s.roomId;
    room.roomFlags = s.roomFlags;
    room.roomOptions = s.roomOptions;
    CopyText(room.advertHost, sizeof(room.advertHost), s.advertHost);
    CopyText(room.noticeHost, sizeof(room.noticeHost), s.noticeHost);
    CopyText(room.roomName, sizeof(room.roomName), "room");
    // The scenario's room-tag travels in this field.
    room.noticeInterval = s.roomTag;
    room.titleListPresent = s.titles.empty() ? 0 : 1;
    // Has to equal the number of ladder entries that BuildEnterData appends.
    room.ladderCount = static_cast<int32_t>(s.ladder.size());
    return room;
}

}  // namespace

bool IsCommandName(const std::string& word)
{
    for (const char* c : kCommands) {
        if (word == c)
            return true;
    }
    return false;
}

// Fills *out line by line, so after a failure it holds the settings read so far. A repeated
// setting replaces the earlier one, while player, ladder and command lines add up.
bool ParseScenario(const std::string& text, Scenario* out, std::string* why)
{
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A # starts a comment anywhere in the line, so no value can contain one.
        const std::size_t hash = raw.find('#');
        const std::string line = Trim(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (line.empty())
            continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        // Keeps the spaces inside the text, which args loses; game-name and titles need them.
        const std::size_t restAt = line.find_first_of(" \t");
        const std::string rest = restAt == std::string::npos ? std::string() : Trim(line.substr(restAt));
        // Always returns false, so that a caller can report and leave in one statement.
        auto fail = [&](const char* what) {
            if (why)
                *why = "line " + std::to_string(lineNo) + ": " + what + ": " + line;
            return false;
        };
        if (IsCommandName(key)) {
            if (key == "wait-file" && args.size() != 1)
                return fail("wait-file takes one path");
            out->commands.push_back(Command{key, args, lineNo});
            continue;
        }
        int32_t* number = nullptr;
        if (key == "game-id")
            number = &out->gameId;
        else if (key == "room")
            number = &out->roomId;
        else if (key == "hall-value")
            number = &out->hallValue;
        else if (key == "uid")
            number = &out->userId;
        else if (key == "table")
            number = &out->tableNo;
        else if (key == "chair")
            number = &out->chair;
        else if (key == "onlooker")
            number = &out->lookOn;
        else if (key == "port")
            number = &out->port;
        else if (key == "ladder-mode")
            number = &out->ladderMode;
        else if (key == "room-tag")
            number = &out->roomTag;
        if (number) {
            if (args.size() != 1 || !ToInt(args[0], number))
                return fail("a number is expected");
        } else if (key == "room-flags" || key == "room-options") {
            // Going through int32_t loses no bits: 0x80000000 turns negative here and the cast
            // restores it.
            int32_t v = 0;
            if (args.size() != 1 || !ToInt(args[0], &v))
                return fail("a number is expected");
            (key == "room-flags" ? out->roomFlags : out->roomOptions) = static_cast<uint32_t>(v);
        } else if (key == "host") {
            if (args.size() != 1 || args[0].size() > 31)
                return fail("a host of at most 31 bytes is expected");
            out->host = args[0];
        } else if (key == "game-name") {
            out->gameName = host::Utf8ToGbk(rest);
        } else if (key == "mode") {
            if (args.size() != 1 || (args[0] != "game" && args[0] != "match"))
                return fail("game or match is expected");
            out->match = args[0] == "match";
        } else if (key == "advert-host" || key == "notice-host") {
            if (args.size() != 1)
                return fail("one host is expected");
            (key == "advert-host" ? out->advertHost : out->noticeHost) = args[0];
        } else if (key == "enter") {
            // Builds data from an empty scenario just to test the kind, so the list of valid kinds
            // lives in BuildEnterData alone.
            if (args.size() != 1 || BuildEnterData(Scenario{}, args[0]).empty())
                return fail("an enter data kind is expected");
            out->enterKind = args[0];
        } else if (key == "player") {
            SeatedPlayer p;
            if (args.size() != 3 || !ToInt(args[0], &p.userId) || !ToInt(args[1], &p.chair))
                return fail("player UID CHAIR NICK is expected");
            // The nickname is a single word, as a space would make a fourth argument.
            p.nickname = host::Utf8ToGbk(args[2]);
            out->players.push_back(p);
        } else if (key == "titles") {
            out->titles = host::Utf8ToGbk(rest);
        } else if (key == "ladder") {
            LadderStep step;
            if (args.size() != 3 || !ToInt(args[0], &step.roomId) || !ToInt(args[1], &step.low) ||
                !ToInt(args[2], &step.high))
                return fail("ladder ROOM LOW HIGH is expected");
            out->ladder.push_back(step);
        } else {
            return fail("unknown setting");
        }
    }
    return true;
}

bool LoadScenario(const std::string& path, Scenario* out, std::string* why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why)
            *why = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseScenario(text.str(), out, why);
}

// Only hallWindow comes from outside the scenario, as the handle exists only once hallsim has
// created its window.
std::string BuildCommandLine(const Scenario& s, int32_t hallWindow)
{
    HallStartFields f;
    f.gameId = s.gameId;
    CopyText(f.serverHost, sizeof(f.serverHost), s.host);
    f.roomId = s.roomId;
    f.hallWindow = hallWindow;
    f.hallValue = s.hallValue;
    f.userId = s.userId;
    f.tableNo = s.tableNo;
    f.chair = s.chair;
    f.lookOn = s.lookOn;
    f.relaunched = 0;
    CopyText(f.gameName, sizeof(f.gameName), s.gameName);
    f.port = s.port;
    f.roomFlags = s.roomFlags;
    f.roomOptions = s.roomOptions;
    return BuildHallLine(f);
}

GamePlayerRecord MakePlayer(int32_t userId, int32_t chair, const std::string& nickname, int32_t tableNo,
                            int32_t lookOn)
{
    GamePlayerRecord p;
    // Fields not set below go out as zero.
    std::memset(&p, 0, sizeof(p));
    p.userId = userId;
    p.chair = chair;
    p.tableNo = tableNo;
    p.lookOn = lookOn;
    CopyText(p.nickname, sizeof(p.nickname), nickname);
    return p;
}

// Used for the enter data and for send-show, so both describe the client's player alike.
GamePlayerRecord OwnRecord(const Scenario& s)
{
    return MakePlayer(s.userId, s.chair, "me", s.tableNo, s.lookOn);
}

// Returns the plain bytes for a kind, or nothing if the kind is unknown; callers rely on that
// empty result. "match" has fixed offsets, while the others pack records one after another, so
// their counts decide where each part begins.
std::vector<uint8_t> BuildEnterData(const Scenario& s, const std::string& kind)
{
    const GameRoomRecord room = MakeRoom(s);
    GameTableRecord table;
    std::memset(&table, 0, sizeof(table));
    table.tableNo = s.tableNo;
    GamePlayerRecord own = OwnRecord(s);
    std::vector<uint8_t> out;

    if (kind == "match") {
        Append(out, room);
        // Pads the room area with zeros, so that the table record starts at a fixed offset.
        out.resize(kMatchRoomAreaSize, 0);
        table.seatedCount = 1;
        Append(out, table);
        Append(out, own);
        out.resize(kMatchEnterDataSize, 0);
        return out;
    }
    // These kinds are wrong on purpose, to show how the client takes data that disagrees with its
    // command line. With chair 3, "wrong-chair" gives 0.
    if (kind == "chair8")
        own.chair = 8;
    else if (kind == "wrong-chair")
        own.chair = (s.chair + 1) % 4;
    else if (kind == "wrong-onlooker")
        own.lookOn = s.lookOn ? 0 : 1;
    else if (kind != "good" && kind != "n9" && kind != "short")
        return out;

    std::vector<GamePlayerRecord> seated;
    // Sorted by the flag after the change above, so "wrong-onlooker" also moves the record to the
    // other list.
    std::vector<GamePlayerRecord> onlookers;
    (own.lookOn ? onlookers : seated).push_back(own);
    for (const SeatedPlayer& p : s.players)
        seated.push_back(MakePlayer(p.userId, p.chair, p.nickname, s.tableNo, 0));
    // "n9" claims nine seated players, but only the real records follow.
    table.seatedCount = kind == "n9" ? 9 : static_cast<int32_t>(seated.size());
    table.onlookerCount = static_cast<int32_t>(onlookers.size());

    Append(out, room);
    Append(out, table);
    for (const auto& p : seated)
        Append(out, p);
    for (const auto& p : onlookers)
        Append(out, p);
    std::vector<uint8_t> titles(kTitleListSize, 0);
    // Leaves at least the last byte zero, so the list stays terminated when cut.
    std::memcpy(titles.data(), s.titles.data(), std::min<std::size_t>(s.titles.size(), kTitleListSize - 1));
    out.insert(out.end(), titles.begin(), titles.end());
    RoomLadderHead head;
    std::memset(&head, 0, sizeof(head));
    head.entryCount = static_cast<int32_t>(s.ladder.size());
    head.ladderMode = s.ladderMode;
    Append(out, head);
    for (const LadderStep& step : s.ladder) {
        RoomLadderEntry e;
        std::memset(&e, 0, sizeof(e));
        e.roomId = step.roomId;
        // Only the pair that fits the mode is filled; the other stays zero.
        if (s.ladderMode == 1) {
            e.silverLow = step.low;
            e.silverHigh = step.high;
        } else {
            e.scoreLow = step.low;
            e.scoreHigh = step.high;
        }
        Append(out, e);
    }
    // Ends up 100 bytes below the fixed size, whatever the scenario holds.
    if (kind == "short")
        out.resize(kEnterDataFixedSize - 100);
    return out;
}

}  // namespace hallsim
