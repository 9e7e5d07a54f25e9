/*
 * Turns the ini text into a ServerConfig: the keys are read first, then some ranges are checked,
 * and the key table file is loaded last. Values already in the struct serve as defaults for most
 * keys, so a missing or malformed number does not fail the load. The list parsers share SplitItems
 * and ParseInt and pass over bad items in the same way. The struct is filled in place, so after a
 * false return it can hold a mix of old and new values.
 */
#include "server/ServerConfig.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Profile.h"

namespace {

// Accepts a decimal number only if it reaches to the end of the text: "12" gives 12, "12x" and ""
// fail. On failure *out is untouched, which the callers' defaults depend on.
bool ParseInt(const std::string& text, long long* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0')
        return false;
    *out = v;
    return true;
}

// Cuts at commas and drops blanks and tabs wherever they stand, even inside an item. Empty items
// are kept, so positions hold: "10,,30" gives three items, and an empty text gives one empty item.
std::vector<std::string> SplitItems(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    for (char c : text) {
        if (c == ',') {
            items.push_back(item);
            item.clear();
        } else if (c != ' ' && c != '\t') {
            item += c;
        }
    }
    items.push_back(item);
    return items;
}

}  // namespace

// For "5:200, 7:x, 5:300" the middle item is skipped and the later 5 replaces the earlier, leaving
// {5: 300}. Values must lie in 0..600000.
std::map<int32_t, int> ParseDelayList(const std::string& text)
{
    std::map<int32_t, int> out;
    for (const std::string& item : SplitItems(text)) {
        const auto colon = item.find(':');
        long long id = 0;
        long long ms = 0;
        if (colon == std::string::npos || !ParseInt(item.substr(0, colon), &id) ||
            !ParseInt(item.substr(colon + 1), &ms) || ms < 0 || ms > 600000)
            continue;
        out[static_cast<int32_t>(id)] = static_cast<int>(ms);
    }
    return out;
}

// An empty text yields an empty set, because its single empty item fails ParseInt. Repeated ids
// collapse into one.
std::set<int32_t> ParseIdList(const std::string& text)
{
    std::set<int32_t> out;
    for (const std::string& item : SplitItems(text)) {
        long long id = 0;
        if (ParseInt(item, &id))
            out.insert(static_cast<int32_t>(id));
    }
    return out;
}

// Give it a freshly made ServerConfig: chat lines and match login replies are added to what the
// struct holds, so loading twice into one struct would repeat the lines.
bool LoadServerConfig(const std::string& iniPath, ServerConfig* c, std::string* error)
{
    if (!host::FileExists(iniPath)) {
        *error = "no settings file " + iniPath;
        return false;
    }
    const std::string& f = iniPath;
    auto text = [&](const char* section, const char* key, const std::string& def) {
        return host::GetProfileText(f, section, key, def);
    };
    // v starts as the default and ParseInt leaves it alone on failure, so the result of the call
    // need not be checked.
    auto integer = [&](const char* section, const char* key, long long def) {
        long long v = def;
        ParseInt(text(section, key, ""), &v);
        return v;
    };
    c->port = static_cast<int>(integer("Server", "Port", c->port));
    c->bind = text("Server", "Bind", c->bind);
    c->keyFile = text("Server", "KeyFile", c->keyFile);
    c->tables = static_cast<int>(integer("Server", "Tables", c->tables));
    c->robotWaitMs = static_cast<int>(integer("Server", "RobotWaitMs", c->robotWaitMs));
    c->robotThinkMs = static_cast<int>(integer("Server", "RobotThinkMs", c->robotThinkMs));
    c->turnSeconds = static_cast<int>(integer("Server", "TurnSeconds", c->turnSeconds));
    c->turnGraceMs = static_cast<int>(integer("Server", "TurnGraceMs", c->turnGraceMs));
    c->robotChatTurns = std::max(0, static_cast<int>(integer("Server", "RobotChatTurns", c->robotChatTurns)));
    {
        const std::string lines = text("Server", "RobotChatLines", "");
        size_t from = 0;
        // "a|b" has size 3: the first pass takes "a" and sets from to 2. The second finds no bar,
        // so min turns npos into 3, takes "b" and sets from to 4, which ends the loop.
        while (!lines.empty() && from <= lines.size()) {
            const size_t bar = std::min(lines.find('|', from), lines.size());
            // A chat text holds at most 60 bytes with its line end.
            const std::string line = host::Utf8ToGbk(lines.substr(from, bar - from));
            // The text is cut after the conversion, since the limit counts GBK bytes. A GBK
            // character can take two bytes, so the length comes from GbkCutLength instead of a
            // plain 57.
            if (!line.empty())
                c->robotChatLines.push_back(line.substr(0, host::GbkCutLength(line, 57)));
            from = bar + 1;
        }
    }
    c->versionMajor = static_cast<int>(integer("Server", "VersionMajor", c->versionMajor));
    c->versionMinor = static_cast<int>(integer("Server", "VersionMinor", c->versionMinor));
    c->roomId = static_cast<int32_t>(integer("Room", "RoomId", c->roomId));
    c->roomFlags = static_cast<uint32_t>(integer("Room", "Flags", c->roomFlags));
    // Numbers are read in base 10, so the random-seat option is written as 8 in the ini; "0x8"
    // stops at the x and keeps the default.
    c->roomOptions = static_cast<uint32_t>(integer("Room", "Options", c->roomOptions));
    c->changeTableGapMs = static_cast<int>(integer("Room", "ChangeTableGapMs", c->changeTableGapMs));
    c->randomSeatStaySeconds =
        static_cast<int>(integer("Room", "RandomSeatStaySeconds", c->randomSeatStaySeconds));
    c->silver = static_cast<int32_t>(integer("Account", "Silver", c->silver));
    c->score = static_cast<int32_t>(integer("Account", "Score", c->score));
    c->safeBox = integer("Account", "SafeBox", c->safeBox);
    c->protectionAnswer = text("Account", "ProtectionAnswer", "");
    // The fallback is a literal 24 and not the struct's present value, so a length set beforehand
    // does not survive the load. The answer above likewise falls back to empty.
    c->protectionReplyBytes =
        static_cast<int>(std::clamp<int64_t>(integer("Account", "ProtectionReplyBytes", 24), 0, 24));
    c->dailyLimit = static_cast<int32_t>(integer("Account", "DailyLimit", c->dailyLimit));
    c->monthlyLimit = integer("Account", "MonthlyLimit", c->monthlyLimit);
    c->roomMaxSilver = static_cast<int32_t>(integer("Account", "RoomMaxSilver", c->roomMaxSilver));
    c->roomMinSilver = static_cast<int32_t>(integer("Account", "RoomMinSilver", c->roomMinSilver));
    c->carryMin = static_cast<int32_t>(integer("Account", "CarryMin", c->carryMin));
    c->carryMax = static_cast<int32_t>(integer("Account", "CarryMax", c->carryMax));
    c->giftGames = static_cast<int32_t>(integer("Account", "GiftGames", c->giftGames));
    c->giftSilver = static_cast<int32_t>(integer("Account", "GiftSilver", c->giftSilver));
    c->giftKeep = static_cast<int32_t>(integer("Account", "GiftKeep", c->giftKeep));
    c->subsidyAmount = static_cast<int32_t>(integer("Account", "SubsidyAmount", c->subsidyAmount));
    c->subsidyPerDay = static_cast<int32_t>(integer("Account", "SubsidyPerDay", c->subsidyPerDay));
    c->subsidyBelow = static_cast<int32_t>(integer("Account", "SubsidyBelow", c->subsidyBelow));
    c->matchUsers = ParseIdList(text("Match", "Users", ""));
    c->matchNumber = static_cast<int32_t>(integer("Match", "Number", c->matchNumber));
    c->matchStartSeconds = static_cast<int>(integer("Match", "StartSeconds", c->matchStartSeconds));
    c->matchDuanPoints = static_cast<int32_t>(integer("Match", "DuanPoints", c->matchDuanPoints));
    c->matchMinPlayers = static_cast<int>(integer("Match", "MinPlayers", c->matchMinPlayers));
    // Rounds are raised to at least 1 here, while the promoted count and the gap may be 0; such
    // values are corrected quietly instead of refusing the settings.
    c->matchRounds = std::max(1, static_cast<int>(integer("Match", "Rounds", c->matchRounds)));
    c->matchPromoted = std::max(0, static_cast<int>(integer("Match", "Promoted", c->matchPromoted)));
    c->matchGapMs = std::max(0, static_cast<int>(integer("Match", "GapMs", c->matchGapMs)));
    c->matchScripted = integer("Match", "Scripted", 0) != 0;
    c->matchScriptStepMs =
        std::max(10, static_cast<int>(integer("Match", "ScriptStepMs", c->matchScriptStepMs)));
    // ParseDelayList is reused with a result code in place of the milliseconds, which works
    // because these codes lie below its limit of 600000. "7:210536,8:5" keeps user 7 only.
    for (const auto& [user, code] : ParseDelayList(text("Match", "LoginReplies", "")))
        if (code >= 210531 && code <= 210540)
            c->matchLoginReplies[user] = code;
    c->signInOn = integer("SIGNIN", "On", 0) != 0;
    c->signInStart = static_cast<int32_t>(integer("SIGNIN", "Start", c->signInStart));
    c->signInEnd = static_cast<int32_t>(integer("SIGNIN", "End", c->signInEnd));
    c->signInToday = static_cast<int32_t>(integer("SIGNIN", "Today", c->signInToday));
    c->signInLastDay = static_cast<int32_t>(integer("SIGNIN", "LastDay", c->signInLastDay));
    // Clamped while still a long long, before the narrowing cast, so a huge number becomes 5 and
    // cannot wrap into something else.
    c->signInClaimed =
        static_cast<int32_t>(std::clamp<long long>(integer("SIGNIN", "Claimed", c->signInClaimed), 0, 5));
    {
        // Rewards go by position, and a bad or empty item leaves its day's default. With the
        // initial values, "15,,25" gives 15, 20, 25, 40, 50; items after the fifth are ignored.
        const std::vector<std::string> rewards = SplitItems(text("SIGNIN", "Rewards", ""));
        for (size_t i = 0; i < rewards.size() && i < 5; ++i) {
            long long v = 0;
            if (ParseInt(rewards[i], &v) && v >= 0 && v <= INT32_MAX)
                c->signInRewards[i] = static_cast<int32_t>(v);
        }
    }
    c->exchangeActivity = static_cast<int32_t>(integer("EXCHANGE", "ActivityId", c->exchangeActivity));
    c->exchangeTicketsPerWin =
        static_cast<int32_t>(integer("EXCHANGE", "TicketsPerWin", c->exchangeTicketsPerWin));
    c->replyDelayMs = ParseDelayList(text("Test", "ReplyDelay", ""));
    c->silentIds = ParseIdList(text("Test", "SilentIds", ""));
    c->pendingUsers = ParseIdList(text("Test", "PendingUsers", ""));
    c->seed = static_cast<uint32_t>(integer("Test", "Seed", 0));
    c->logRequests = integer("Test", "LogRequests", 0) != 0;
    c->versionReplyBytes =
        std::max(0, std::min(8, static_cast<int>(integer("Test", "VersionReplyBytes", 8))));

    // The checks run after the keys are read, and the first that fails gives the error text. Port
    // 0 passes, as it asks for a free port.
    if (c->port < 0 || c->port > 65535) {
        *error = "port out of range";
        return false;
    }
    if (c->tables < 1 || c->tables > 1000) {
        *error = "table count out of range";
        return false;
    }
    if (c->exchangeActivity < 0 || c->exchangeTicketsPerWin < 0) {
        *error = "negative exchange activity or tickets";
        return false;
    }
    if (c->robotWaitMs < 0 || c->robotThinkMs < 0 || c->turnSeconds < 1 || c->turnGraceMs < 0) {
        *error = "negative robot times or grace, or turn seconds below 1";
        return false;
    }
    // The key file is looked up from the ini's own folder, not the working directory, and a path
    // that leads out of that folder ends the load.
    const auto keyPath = host::ResolveInside(host::FolderOf(iniPath), c->keyFile);
    if (!keyPath) {
        *error = "key file path leaves the settings folder";
        return false;
    }
    std::uint64_t size = 0;
    // The size is asked first, so a file of the wrong length is refused before it is read. The
    // vector's size is compared again afterwards, since the file may change between the two calls.
    if (!host::GetFileSize(*keyPath, &size) || size != kKeyTableSize ||
        !host::ReadWholeFile(*keyPath, &c->keyTable, kKeyTableSize) ||
        c->keyTable.size() != static_cast<size_t>(kKeyTableSize)) {
        // A partly read table is dropped, so a failed load leaves no key bytes in the struct.
        c->keyTable.clear();
        *error = "key table " + *keyPath + " missing or not " + std::to_string(kKeyTableSize) + " bytes";
        return false;
    }
    return true;
}
