// CGameFrameApp: the records of the room, the table and the players, their lookups, and the
// updates that the server's replies and notifications make.
#include <algorithm>
#include <cstring>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/MainGameBase.h"
#include "host/Gbk.h"
#include "util/KvxLog.h"

namespace {

// A text field copied into another: at most source bytes read, cut on a whole character to fit
// destination with its terminator, the rest zero.
void CopyText(char* destination, std::size_t destinationSize, const char* source, std::size_t sourceSize)
{
    // The search for the terminator stops at sourceSize, so a field filled to its last byte is
    // read without running past it.
    const std::string_view text(source, strnlen(source, sourceSize));
    // One byte is held back for the terminator, so destinationSize must be at least 1: with 0 the
    // subtraction would wrap to a huge limit. A 16-byte field takes at most 15 bytes of text.
    const std::size_t n = host::GbkCutLength(text, destinationSize - 1);
    // Zeroing first supplies the terminator and removes the tail of a longer old text. It also
    // means source and destination must not overlap, or the text would be wiped before it is
    // copied.
    std::memset(destination, 0, destinationSize);
    std::memcpy(destination, text.data(), n);
}

// Both sizes are deduced from the array types, so this form accepts real arrays only; for a plain
// pointer the sizes have to be passed by hand.
template <std::size_t D, std::size_t S>
void CopyText(char (&destination)[D], const char (&source)[S])
{
    CopyText(destination, D, source, S);
}

// The extra byte in the source size is the terminator that c_str() guarantees. A zero byte inside
// the string ends the copied text early.
void CopyText(char* destination, std::size_t destinationSize, const std::string& text)
{
    CopyText(destination, destinationSize, text.c_str(), text.size() + 1);
}

// A text field as a string: up to its terminator, and at most size - 1 bytes (cut on a whole
// character) when a record from outside filled the field to the end.
std::string FieldText(const char* field, std::size_t size)
{
    const std::string_view text(field, strnlen(field, size));
    return std::string(text.substr(0, host::GbkCutLength(text, size - 1)));
}

// Sums of figures from outside wrap as the 32-bit program's did, never overflow.
int32_t AddWrap(int32_t a, int32_t b)
{
    // Unsigned addition is defined to wrap, while signed overflow is undefined behaviour.
    // 2147483647 + 1 therefore gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The copy through memcpy allows any offset, aligned or not, and takes the bytes in the machine's
// own order. There is no length check here: callers run ShortBody over the range before they read.
int32_t WordAt(const uint8_t* body, std::size_t offset)
{
    int32_t v;
    std::memcpy(&v, body + offset, sizeof(v));
    return v;
}

// The guard for indexes into seats_ and chairs_, whose chair numbers come from messages and
// callers and may be negative or too large.
bool ValidChair(int chair)
{
    return chair >= 0 && chair < kMaxSeats;
}

// A second name goes in brackets behind the nickname: "Ann" with "B" gives "Ann[B]", and "Ann"
// with an empty second name stays "Ann".
std::string FullName(const GamePlayerRecord& p)
{
    const std::string nick = FieldText(p.nickname, sizeof(p.nickname));
    const std::string second = FieldText(p.secondName, sizeof(p.secondName));
    return second.empty() ? nick : nick + "[" + second + "]";
}

// One log line for a body too short for what it announces.
bool ShortBody(const char* what, int length, std::size_t needed)
{
    // The sign is tested before the cast, because a negative length turned into size_t would look
    // enormous and pass. Note the sense of the result: true means the caller must stop. A body
    // longer than needed is accepted.
    if (length >= 0 && static_cast<std::size_t>(length) >= needed)
        return false;
    KvxLog("%s: body of %d bytes, %u needed", what, length, static_cast<unsigned>(needed));
    return true;
}

}  // namespace

// ---- lookups ---------------------------------------------------------------------------------
GamePlayerRecord* CGameFrameApp::GetSeatRecord(int chair)
{
    // An empty seat still yields a record, with userId 0; nullptr means only that the chair number
    // is out of range. The pointer leads into seats_ itself, so writes through it change the
    // table.
    return ValidChair(chair) ? &seats_[chair] : nullptr;
}

GamePlayerRecord* CGameFrameApp::GetOnlookerRecord(int index)
{
    return index >= 0 && index < kMaxOnlookers ? &onlookers_[index] : nullptr;
}

GameChairRecord* CGameFrameApp::GetChairRecord(int chair)
{
    return ValidChair(chair) ? &chairs_[chair] : nullptr;
}

GamePlayerRecord* CGameFrameApp::FindPlayer(int userId)
{
    // A userId of 0 marks an empty record, so a search for 0 would otherwise return the first free
    // seat as if it were a player.
    if (userId == 0)
        return nullptr;
    for (GamePlayerRecord& p : seats_) {
        if (p.userId == userId)
            return &p;
    }
    // Onlookers are searched after the seats, so a user present in both lists is found as the
    // seated one.
    for (GamePlayerRecord& p : onlookers_) {
        if (p.userId == userId)
            return &p;
    }
    return nullptr;
}

// Searches the match chairs that SetMatchChairs fills, not the seats; in a match the updated
// silver and score are kept here.
GameChairRecord* CGameFrameApp::FindChairRecord(int userId)
{
    if (userId == 0)
        return nullptr;
    for (GameChairRecord& c : chairs_) {
        if (c.userId == userId)
            return &c;
    }
    return nullptr;
}

int CGameFrameApp::GetSeatUserId(int chair)
{
    return ValidChair(chair) ? seats_[chair].userId : 0;
}

int CGameFrameApp::IsSeatOccupied(int chair)
{
    return GetSeatUserId(chair) != 0;
}

int CGameFrameApp::GetPlayerChair(int userId)
{
    // FindPlayer covers onlookers too, so for one of them the result is the chair stored in the
    // onlooker's record, and a chair number does not prove that the user is seated. An unknown
    // user gives -1.
    const GamePlayerRecord* p = FindPlayer(userId);
    return p ? p->chair : -1;
}

std::string CGameFrameApp::GetSeatNickname(int chair)
{
    return ValidChair(chair) ? FieldText(seats_[chair].nickname, sizeof(seats_[chair].nickname))
                             : std::string();
}

std::string CGameFrameApp::GetSeatFullName(int chair)
{
    return ValidChair(chair) ? FullName(seats_[chair]) : std::string();
}

std::string CGameFrameApp::GetPlayerName(int userId)
{
    const GamePlayerRecord* p = FindPlayer(userId);
    return p ? FieldText(p->nickname, sizeof(p->nickname)) : std::string();
}

std::string CGameFrameApp::GetPlayerFullName(int userId)
{
    const GamePlayerRecord* p = FindPlayer(userId);
    return p ? FullName(*p) : std::string();
}

int CGameFrameApp::IsSeatedPlayer(int userId)
{
    if (userId == 0)
        return 0;
    for (const GamePlayerRecord& p : seats_) {
        if (p.userId == userId)
            return 1;
    }
    return 0;
}

int CGameFrameApp::IsOnlookerPlayer(int userId)
{
    // A user held in both lists counts as seated, so this and IsSeatedPlayer are not both 1 for
    // the same user.
    if (userId == 0 || IsSeatedPlayer(userId))
        return 0;
    for (const GamePlayerRecord& p : onlookers_) {
        if (p.userId == userId)
            return 1;
    }
    return 0;
}

namespace {
// The flag of the seated record, overruled by an onlooker record when there is one.
template <std::size_t S, std::size_t O>
int FlagOf(const GamePlayerRecord (&seats)[S], const GamePlayerRecord (&onlookers)[O], int userId,
           uint32_t bit)
{
    if (userId == 0)
        return 0;
    // The seat's answer is only provisional, so the search goes on through the onlookers. With the
    // bit set in the seat and clear in the onlooker record the result is 0; a user in neither list
    // also gives 0.
    int result = 0;
    for (const GamePlayerRecord& p : seats) {
        if (p.userId == userId) {
            result = (p.flags & bit) != 0;
            break;
        }
    }
    for (const GamePlayerRecord& p : onlookers) {
        if (p.userId == userId)
            return (p.flags & bit) != 0;
    }
    return result;
}
}  // namespace

int CGameFrameApp::IsMemberPlayer(int userId)
{
    return FlagOf(seats_, onlookers_, userId, kPlayerFlagMember);
}

int CGameFrameApp::HasRedChatFlag(int userId)
{
    return FlagOf(seats_, onlookers_, userId, kPlayerFlagRedChat);
}

int CGameFrameApp::GetLookOnAskBlock(int userId)
{
    const GamePlayerRecord* p = FindPlayer(userId);
    return p ? p->lookOnAskBlock : 0;
}

int CGameFrameApp::GetChairMatchValue(int chair)
{
    // Outside a match, for a bad chair, or when the chair's matchFlag is off, -1 stands for "no
    // value".
    if (!IsMatch() || !ValidChair(chair) || !chairs_[chair].matchFlag)
        return -1;
    return chairs_[chair].matchValue;
}

std::string CGameFrameApp::GetAreaName() const
{
    return FieldText(room_.areaName, sizeof(room_.areaName));
}
std::string CGameFrameApp::GetAdvertHost() const
{
    return FieldText(room_.advertHost, sizeof(room_.advertHost));
}
std::string CGameFrameApp::GetNoticeHost() const
{
    return FieldText(room_.noticeHost, sizeof(room_.noticeHost));
}

std::string CGameFrameApp::GetRoomName() const
{
    // The name is read from the record's bytes over kRoomNameWidth, not over the size of the
    // member, so that constant decides how far the read goes and must stay inside GameRoomRecord.
    const char* name = reinterpret_cast<const char*>(&room_) + offsetof(GameRoomRecord, roomName);
    const std::string_view text(name, strnlen(name, kRoomNameWidth));
    return std::string(text.substr(0, host::GbkCutLength(text, kRoomNameWidth - 1)));
}

std::string CGameFrameApp::GetMatchTitle() const
{
    return FieldText(matchBlock_.matchTitle, sizeof(matchBlock_.matchTitle));
}

std::string CGameFrameApp::GetActivityUrl() const
{
    return FieldText(matchBlock_.activityUrl, sizeof(matchBlock_.activityUrl));
}

std::string CGameFrameApp::LookupTitle(int levelId) const
{
    // A level without a title gives an empty string, which UnpackPlayerInfo then stores as an
    // empty levelTitle.
    const std::string* title = titles_.Find(levelId);
    return title ? *title : std::string();
}

void CGameFrameApp::SetTitle(int levelId, const std::string& title)
{
    titles_.SetAt(levelId, title);
}

int CGameFrameApp::CanAskToQuit()
{
    if (TestRoomOption02())
        return 0;
    CGameDataBase* data = GetGameData();
    // The answer turns to 0 once two quit requests have been counted. Without game data there is
    // no count to hold against the player, so asking is allowed.
    return !data || data->quitRequestCount < 2;
}

int CGameFrameApp::CanQuickDeposit()
{
    return !IsLookOn() && IsSilverRoom() && (room_.roomOptions & kRoomOptionQuickDeposit) != 0;
}

// ---- players between forms -------------------------------------------------------------------
namespace {
// The fields every form of a player carries, under the same names.
template <typename To, typename From>
void CopyCommonPlayerFields(To* out, const From* in)
{
    // levelTitle, tableNo and netSpeed are left to the callers, because the forms differ there:
    // one has its title looked up, another brings it along. Adding a field here requires it in
    // every record type this template is used with.
    out->userId = in->userId;
    out->flags = in->flags;
    out->status = in->status;
    out->chair = in->chair;
    out->serverValueA = in->serverValueA;
    out->serverValueB = in->serverValueB;
    out->characterNo = in->characterNo;
    // The array form of CopyText takes each side's own size, so the two records may give their
    // names different widths.
    CopyText(out->nickname, in->nickname);
    CopyText(out->secondName, in->secondName);
    out->silver = in->silver;
    out->levelId = in->levelId;
    out->score = in->score;
    out->disconnectCount = in->disconnectCount;
    out->won = in->won;
    out->lost = in->lost;
    out->drawn = in->drawn;
    out->played = in->played;
    out->experienceSeconds = in->experienceSeconds;
}
}  // namespace

int CGameFrameApp::UnpackPlayerInfo(GamePlayerRecord* out, const PlayerInfoRecord* info)
{
    if (!out || !info)
        return 0;
    // Only the fields named here and in the common copy are written; the rest of the record keeps
    // its content. Callers that replace the whole table therefore call ClearSeats first.
    CopyCommonPlayerFields(out, info);
    out->tableNo = info->tableNo;
    out->netSpeed = info->netSpeed;
    // The message carries a level number but its title comes from titles_, so titles have to be
    // set before players are unpacked for the text to appear.
    CopyText(out->levelTitle, sizeof(out->levelTitle), LookupTitle(info->levelId));
    // Whole minutes, the remainder dropped: 125 seconds give 2.
    out->experienceMinutes = info->experienceSeconds / 60;
    // The result reports a negative experience time, not success: a normal record returns 0, as
    // does a null argument.
    return info->experienceSeconds < 0 ? 1 : 0;
}

void CGameFrameApp::PackPlayerInfo(PlayerInfoRecord* out, const GamePlayerRecord* player)
{
    if (!out || !player)
        return;
    // The reverse of UnpackPlayerInfo, except that the derived values, the title and the minutes,
    // are not written back.
    CopyCommonPlayerFields(out, player);
    out->tableNo = player->tableNo;
    out->netSpeed = player->netSpeed;
}

void CGameFrameApp::UnpackPlayerInfoShort(GamePlayerRecord* out, const PlayerInfoShortRecord* info)
{
    if (!out || !info)
        return;
    // tableNo, netSpeed and experienceMinutes are not set here, so they keep what the target
    // record held. The title comes ready in the short record and needs no lookup.
    CopyCommonPlayerFields(out, info);
    CopyText(out->levelTitle, info->levelTitle);
}

// Builds a seat record from a match chair. The chair number is the position given by index, and
// status, levelId and score are not taken over.
void CGameFrameApp::FillPlayerFromChair(GamePlayerRecord* player, const GameChairRecord* chair, int index,
                                        int tableNo)
{
    if (!player || !chair)
        return;
    player->userId = chair->userId;
    player->flags = chair->flags;
    CopyText(player->nickname, chair->nickname);
    CopyText(player->secondName, chair->secondName);
    player->serverValueA = chair->serverValueA;
    player->serverValueB = chair->serverValueB;
    player->characterNo = chair->characterNo;
    player->silver = chair->silver;
    player->disconnectCount = chair->disconnectCount;
    player->won = chair->won;
    player->lost = chair->lost;
    player->drawn = chair->drawn;
    player->played = chair->played;
    player->experienceSeconds = chair->experienceSeconds;
    player->tableNo = tableNo;
    player->chair = index;
    // This clears a raw block inside the record, so the offset and size constants must follow any
    // change to the layout of GamePlayerRecord. It runs after the copies, so whatever lies in the
    // block ends as zero.
    std::memset(reinterpret_cast<uint8_t*>(player) + kPlayerSeatStateOffset, 0, kPlayerSeatStateSize);
    // The local player's own place is learned here, as the chairs are filled. The test for 0 keeps
    // an empty chair from matching a start_.userId that is not set yet.
    if (chair->userId != 0 && chair->userId == start_.userId) {
        start_.chair = index;
        start_.tableNo = tableNo;
        table_.tableNo = tableNo;
    }
}

// ---- seat lists ------------------------------------------------------------------------------
void CGameFrameApp::SetTablePlayerCount(int count)
{
    // An out-of-range count is clamped and logged, not refused: -3 becomes 0, and a count above
    // kMaxSeats becomes kMaxSeats.
    if (count < 0 || count > kMaxSeats) {
        KvxLog("seated count %d kept within 0..%d", count, kMaxSeats);
        count = count < 0 ? 0 : kMaxSeats;
    }
    table_.seatedCount = count;
}

void CGameFrameApp::ClearSeats()
{
    // All zero bytes make userId 0, which the lookups read as an empty seat. The plain memset
    // requires GamePlayerRecord to stay free of members with constructors.
    std::memset(seats_, 0, sizeof(seats_));
}

void CGameFrameApp::SetTablePlayersById(const void* body, int length)
{
    // The head holds the table number at 4, the player count at 8 and the user ids from 12; the
    // ids have room for 13 words before the player records begin at 64.
    constexpr std::size_t kHead = 64;
    if (!body || ShortBody("table players", length, kHead))
        return;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t n = WordAt(b, 8);
    // The count is checked before it enters the size: a negative n multiplied as size_t would
    // wrap. The order of the || terms matters for that.
    if (n < 0 || n > kMaxSeats || ShortBody("table players", length, kHead + sizeof(PlayerInfoRecord) * n)) {
        KvxLog("table players: %d players refused", n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The own chair is the position of the own id in the list. When the id is missing,
        // start_.chair keeps its earlier value.
        if (WordAt(b, 12 + 4 * i) == start_.userId && start_.userId != 0)
            start_.chair = i;
    }
    const int32_t tableNo = WordAt(b, 4);
    start_.tableNo = tableNo;
    table_.tableNo = tableNo;
    table_.seatedCount = n;
    // The old table is dropped only after the checks have passed, so a refused body leaves the
    // seats as they were.
    ClearSeats();
    for (int i = 0; i < n; ++i) {
        PlayerInfoRecord info;
        // Each record is copied out to a local first, as its place in the body need not suit the
        // alignment of the type.
        std::memcpy(&info, b + kHead + sizeof(info) * i, sizeof(info));
        UnpackPlayerInfo(&seats_[i], &info);
    }
}

void CGameFrameApp::UpdateTablePlayers(const void* body, int length)
{
    // This head is 60 bytes, four fewer than in SetTablePlayersById, though the count is again at
    // 8.
    constexpr std::size_t kHead = 60;
    if (!body || ShortBody("players update", length, kHead))
        return;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t n = WordAt(b, 8);
    if (n < 0 || n > kMaxSeats || ShortBody("players update", length, kHead + sizeof(PlayerInfoRecord) * n)) {
        KvxLog("players update: %d players refused", n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        PlayerInfoRecord info;
        std::memcpy(&info, b + kHead + sizeof(info) * i, sizeof(info));
        // A refresh in place: nothing is cleared, seatedCount is untouched and the local player's
        // own record is left as held.
        if (info.chair != start_.chair)
            UnpackPlayerInfo(&seats_[i], &info);
    }
}

void CGameFrameApp::SetTablePlayersByChair(const void* body, int length)
{
    constexpr std::size_t kHead = 68;
    if (!body || ShortBody("table list", length, kHead))
        return;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t n = WordAt(b, 16);
    if (n < 0 || n > kMaxSeats || ShortBody("table list", length, kHead + sizeof(PlayerInfoRecord) * n)) {
        KvxLog("table list: %d players refused", n);
        return;
    }
    // Here the message states the own chair outright, at 12, so no id list is searched.
    start_.chair = WordAt(b, 12);
    start_.tableNo = WordAt(b, 8);
    table_.tableNo = start_.tableNo;
    table_.seatedCount = n;
    ClearSeats();
    for (int i = 0; i < n; ++i) {
        PlayerInfoRecord info;
        std::memcpy(&info, b + kHead + sizeof(info) * i, sizeof(info));
        // The record's own chair decides its seat, so gaps are possible: records for chairs 0 and
        // 3 leave seats 1 and 2 empty. The number comes from the message and is checked before it
        // becomes an index.
        if (!ValidChair(info.chair)) {
            KvxLog("table list: chair %d skipped", info.chair);
            continue;
        }
        UnpackPlayerInfo(&seats_[info.chair], &info);
    }
}

int CGameFrameApp::SetMatchChairs(const void* body, int length)
{
    if (!body || ShortBody("match chairs", length, sizeof(MatchChairHead)))
        return 0;
    MatchChairHead head;
    std::memcpy(&head, body, sizeof(head));
    const int32_t n = head.chairCount;
    if (n < 0 || n > kMaxSeats ||
        ShortBody("match chairs", length, sizeof(MatchChairHead) + sizeof(GameChairRecord) * n)) {
        KvxLog("match chairs: %d chairs refused", n);
        return 0;
    }
    // From here on the body is accepted. The head and chairs are stored first because the loop
    // below builds the seats from chairs_.
    chairHead_ = head;
    std::memcpy(chairs_, static_cast<const uint8_t*>(body) + sizeof(head), sizeof(GameChairRecord) * n);
    room_.roomId = head.roomId;
    table_.tableNo = head.tableNo;
    table_.seatedCount = n;
    ClearSeats();
    // Seats follow the order of the chairs; for the local player's chair the call also updates
    // start_.
    for (int i = 0; i < n; ++i)
        FillPlayerFromChair(&seats_[i], &chairs_[i], i, head.tableNo);
    return 1;
}

void CGameFrameApp::SetRoomWords(const void* body, int length)
{
    // 68 is the last word read, at 64, plus its four bytes.
    if (!body || ShortBody("room words", length, 68))
        return;
    const auto* b = static_cast<const uint8_t*>(body);
    room_.roomId = WordAt(b, 0);
    table_.tableNo = WordAt(b, 4);
    // The count passes through the clamp, so a strange value does not stop the other words from
    // being taken.
    SetTablePlayerCount(WordAt(b, 8));
    room_.roomFlags = static_cast<uint32_t>(WordAt(b, 16));
    room_.roomOptions = static_cast<uint32_t>(WordAt(b, 64));
}

// ---- rounds ----------------------------------------------------------------------------------
void CGameFrameApp::OnRoundResult(const void* body, int length)
{
    if (!body || ShortBody("round result", length, sizeof(RoundResultRecord)))
        return;
    // The result is kept as a member and r refers to that copy, so the figures remain available
    // after the message body is gone.
    std::memcpy(&roundResult_, body, sizeof(roundResult_));
    const RoundResultRecord& r = roundResult_;
    const bool silverRoom = IsSilverRoom() != 0;
    if (!IsMatch()) {
        const int chairs = std::min(GetChairCount(), kMaxSeats);
        for (int seat = 0; seat < chairs; ++seat) {
            GamePlayerRecord& p = seats_[seat];
            // Bit n of the mask stands for seat n: a mask of 5, binary 101, leaves seats 0 and 2
            // unchanged.
            if (p.userId == 0 || (r.skipMask & (1u << seat)))
                continue;
            p.levelId = r.levelId[seat];
            CopyText(p.levelTitle, sizeof(p.levelTitle), r.levelTitle[seat], sizeof(r.levelTitle[seat]));
            // Score and silver are rebuilt from the server's figure before the round plus the
            // change, not added to the held value, so an earlier missed update does not linger.
            // The counters below do build on held values.
            p.score = AddWrap(r.scoreBefore[seat], r.scoreChange[seat]);
            p.silver = AddWrap(r.silverBefore[seat], r.silverChange[seat]);
            p.played = AddWrap(p.played, 1);
            // In a silver room the silver decides the outcome, elsewhere the score. A silver
            // change of 200 with a score change of -1 is a win in the first and a loss in the
            // second.
            const int32_t change = silverRoom ? r.silverChange[seat] : r.scoreChange[seat];
            if (change > 0)
                p.won = AddWrap(p.won, 1);
            else if (change < 0)
                p.lost = AddWrap(p.lost, 1);
            else
                p.drawn = AddWrap(p.drawn, 1);
        }
    } else {
        // In a match the chair count comes from the message, hence the clamp at both ends. Only
        // chairs_ is updated; the seats and their win counters stay as they are.
        const int chairs = std::max(0, std::min<int>(r.chairCount, kMaxSeats));
        for (int c = 0; c < chairs; ++c) {
            chairs_[c].score = AddWrap(r.scoreBefore[c], r.scoreChange[c]);
            chairs_[c].silver = AddWrap(r.silverBefore[c], r.silverChange[c]);
        }
    }
    // Done for matches and ordinary rooms alike. The raw changes go in, including those of seats
    // that skipMask left out above.
    AddRoundScores(silverRoom ? r.silverChange : r.scoreChange);
    RefreshAdvertBar();
    RefreshUserList();
    ClearLookOnMap();
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->RefreshPlayerDetails();
}

// Settles the round for one seat alone: it is counted as played and lost whatever the sign of the
// changes.
void CGameFrameApp::OnSeatRoundResult(const void* body, int length)
{
    if (!body || ShortBody("seat result", length, 64))
        return;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t chair = WordAt(b, 4);
    if (!ValidChair(chair) || seats_[chair].userId == 0)
        return;
    GamePlayerRecord& p = seats_[chair];
    p.levelId = WordAt(b, 44);
    // The title field is 16 bytes at 48 and so ends at 64, the length demanded above.
    CopyText(p.levelTitle, sizeof(p.levelTitle), reinterpret_cast<const char*>(b + 48), 16);
    // Value before plus change, as in OnRoundResult: the score from 32 and 24, the silver from 36
    // and 28. With 500 at 32 and -20 at 24 the score becomes 480.
    p.score = AddWrap(WordAt(b, 32), WordAt(b, 24));
    p.silver = AddWrap(WordAt(b, 36), WordAt(b, 28));
    p.lost = AddWrap(p.lost, 1);
    p.played = AddWrap(p.played, 1);
    RefreshUserList();
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->RefreshPlayerDetails();
}

void CGameFrameApp::SetSeatSilver(const void* body, int length)
{
    if (!body || ShortBody("seat silver", length, 20))
        return;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t chair = WordAt(b, 4);
    // A flag of 0 at 8 means the silver is not to be applied, and then the scene is not told
    // either.
    if (WordAt(b, 8) == 0 || !ValidChair(chair) || seats_[chair].userId == 0)
        return;
    // The word at 16 is the new total and replaces the old one. In a match it belongs to the chair
    // record, otherwise to the seat.
    if (IsMatch())
        chairs_[chair].silver = WordAt(b, 16);
    else
        seats_[chair].silver = WordAt(b, 16);
    RefreshUserList();
    if (CFrameSceneBase* scene = GetFrameScene()) {
        scene->RefreshPlayerDetails();
        scene->NotifySeatSilver(body);
    }
}

void CGameFrameApp::SetSeatScore(const void* body, int length)
{
    if (!body || ShortBody("seat score", length, 20))
        return;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t chair = WordAt(b, 4);
    // Unlike the silver, a flag of 0 still applies; only a negative one stops the score.
    if (WordAt(b, 8) < 0 || !ValidChair(chair) || seats_[chair].userId == 0)
        return;
    if (IsMatch())
        chairs_[chair].score = WordAt(b, 16);
    else
        seats_[chair].score = WordAt(b, 16);
    RefreshUserList();
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->RefreshPlayerDetails();
}

namespace {
// The two wealth messages agree in the leading words that ApplyWealthChange reads and differ in
// where the chair stands.
constexpr std::size_t kWealthChairAt = 112;
constexpr std::size_t kWealthExChairAt = 152;
}  // namespace

bool CGameFrameApp::ApplyWealthChange(const void* body, int length, std::size_t chairAt)
{
    // The chair lies behind all the other words read here, so this one check covers those up to
    // offset 28 as well.
    if (!body || ShortBody("wealth", length, chairAt + 4))
        return false;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t chair = WordAt(b, chairAt);
    // Chair and user must match, so a change addressed to someone who has since left the seat does
    // not reach the next occupant.
    if (!ValidChair(chair) || seats_[chair].userId == 0 || seats_[chair].userId != WordAt(b, 0))
        return false;
    // Only kind 2 for the running game touches the figures. Within it, sub 0 sets the silver and
    // sub 1 the score; any other sub only refreshes the list.
    if (WordAt(b, 4) == 2 && WordAt(b, 12) == start_.gameId) {
        const int32_t sub = WordAt(b, 8);
        const int32_t value = WordAt(b, 24);
        if (sub == 0)
            (IsMatch() ? chairs_[chair].silver : seats_[chair].silver) = value;
        else if (sub == 1)
            (IsMatch() ? chairs_[chair].score : seats_[chair].score) = value;
        RefreshUserList();
    }
    // True means the message concerns a seated player, not that a figure changed, so the callers
    // pass on the other kinds too.
    return true;
}

void CGameFrameApp::OnWealthChange(const void* body, int length)
{
    if (!ApplyWealthChange(body, length, kWealthChairAt))
        return;
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->NotifyWealthChange(body);
}

void CGameFrameApp::OnWealthChangeEx(const void* body, int length)
{
    if (ApplyWealthChange(body, length, kWealthExChairAt))
        OnWealthChangeHook(body);
}

void CGameFrameApp::SetSeatNames(const void* body, int length)
{
    constexpr std::size_t kEntry = 52;
    if (!body || ShortBody("seat names", length, kEntry))
        return;
    const auto* names = static_cast<const char*>(body);
    // Whole entries only: a body of 160 bytes holds 3 names of 52 bytes, and the last 4 bytes are
    // ignored. ShortBody has already ruled out a negative length.
    const int entries = std::min<int>(kMaxSeats, length / static_cast<int>(kEntry));
    for (int chair = 0; chair < entries; ++chair) {
        // An empty seat is passed over, so no name is left behind on a record without a player.
        if (seats_[chair].userId != 0)
            CopyText(seats_[chair].nickname, sizeof(seats_[chair].nickname), names + kEntry * chair, kEntry);
    }
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->NotifySeatNames(body);
}

int CGameFrameApp::SetPlayerCharacter(const void* body, int length)
{
    if (!body || ShortBody("character", length, 12))
        return 0;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t userId = WordAt(b, 0);
    const int32_t chair = WordAt(b, 4);
    const int32_t number = WordAt(b, 8);
    if (!ValidChair(chair) || number < 0)
        return 0;
    GamePlayerRecord* p = FindPlayer(userId);
    // The stored chair must agree with the message, and an unchanged number returns 0, so the
    // result 1 tells the caller that something really changed.
    if (!p || p->chair != chair || p->characterNo == number)
        return 0;
    // In a random-seat room a seated player receives only their own character; changes of the
    // others are dropped. Someone looking on gets them all.
    if (IsRandomSeatRoom() && !IsLookOn() && userId != start_.userId)
        return 0;
    p->characterNo = number;
    RefreshUserList();
    // The player found may be an onlooker. The details are redrawn only when they show this seated
    // user.
    if (IsSeatedPlayer(userId)) {
        CFrameSceneBase* scene = GetFrameScene();
        if (scene && scene->GetDetailsUserId() == userId)
            scene->RefreshPlayerDetails();
    }
    return 1;
}

int CGameFrameApp::SetPlayerBadge(const void* body, int length)
{
    if (!body || ShortBody("badge", length, 12))
        return 0;
    const auto* b = static_cast<const uint8_t*>(body);
    GamePlayerRecord* p = FindPlayer(WordAt(b, 0));
    if (!p || p->chair != WordAt(b, 4))
        return 0;
    const bool on = WordAt(b, 8) != 0;
    const bool set = (p->flags & kPlayerFlagMember) != 0;
    if (on == set)
        return 0;
    // A flip is enough, because the test above has established that the wanted state differs from
    // the present one.
    p->flags ^= kPlayerFlagMember;
    return 1;
}

// ---- match ranks -----------------------------------------------------------------------------
void CGameFrameApp::SortRankList()
{
    // The count is clamped to the size of the array, so keys and entries stay within bounds below.
    const int count = std::max(0, std::min(rankList_.head.count, kMaxRankEntries));
    int64_t keys[kMaxRankEntries];
    const int leading = rankList_.head.leadingFlag ? rankList_.head.leadingCount : 0;
    for (int i = 0; i < count; ++i) {
        const RankEntry& e = rankList_.entries[i];
        // The 64-bit key takes the subtraction without overflow. Own rank 57 becomes -9999943, a
        // leading entry of rank 3 becomes -999997, and another entry of rank 1 stays 1: the own
        // entry comes first, then the leading ones, then the rest by rank.
        keys[i] = e.rank;
        if (e.userId == start_.userId)
            keys[i] -= 10000000;
        else if (i < leading)
            keys[i] -= 1000000;
    }
    // An exchange sort, as the lists have always been ordered: entries of equal rank may trade
    // places, which the match lists show.
    for (int i = 0; i + 1 < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (keys[j] < keys[i]) {
                // Keys are computed once and must move with their entries. Ranks 2, 2, 1 show the
                // trade: the first 2 changes places with the 1 and ends behind the other 2, so a
                // stable sort would give another order.
                std::swap(keys[i], keys[j]);
                std::swap(rankList_.entries[i], rankList_.entries[j]);
            }
        }
    }
    // The receivers are told after the sort, so they read the list in its final order. One event
    // object serves both and is filled anew for each.
    LmEvent event;
    if (CLmObject* side = GetSubSystem())
        side->OnEvent(&MakeEvent(event, 0, kFrEvRankListChanged, 0, 0));
    if (CMainGameBase* main = GetMainGame())
        main->OnEvent(&MakeEvent(event, 0, kFrEvRankListChanged, 0, 0));
}

// ---- round scores ----------------------------------------------------------------------------
void CGameFrameApp::ClearRoundScores()
{
    std::memset(&roundScores_, 0, sizeof(roundScores_));
}

int CGameFrameApp::AddRoundScores(const int32_t* values)
{
    if (!values)
        return roundScores_.count;
    // The counter serves as ring position, and after kRoundScoreRing rounds the oldest slot is
    // overwritten. The unsigned cast keeps the slot from going negative if the counter ever wraps.
    const int slot = static_cast<int>(static_cast<uint32_t>(roundScores_.count) % kRoundScoreRing);
    const int chairs = std::min(GetChairCount(), kMaxSeats);
    for (int seat = 0; seat < chairs; ++seat) {
        roundScores_.ring[seat][slot] = values[seat];
        // The totals run over all rounds since ClearRoundScores, including those already
        // overwritten in the ring.
        roundScores_.totals[seat] = AddWrap(roundScores_.totals[seat], values[seat]);
    }
    roundScores_.count = AddWrap(roundScores_.count, 1);
    return roundScores_.count;
}

// ---- ladder ----------------------------------------------------------------------------------
void CGameFrameApp::SetLadderMode(int mode)
{
    // Changing the mode empties the ladder, so the mode has to be set before the entries are
    // added.
    ladderMode_ = mode;
    ladder_.clear();
}

void CGameFrameApp::AddLadderEntry(const RoomLadderEntry& entry)
{
    // The order of adding is the order of the ladder: FindAdjacentRoom takes the neighbours from
    // it.
    ladder_.push_back(entry);
}

int CGameFrameApp::FindAdjacentRoom(int previous)
{
    if (IsGameRunning())
        return -1;
    // The size serves as the "not found" mark; a current room missing from the ladder has no
    // neighbours.
    std::size_t at = ladder_.size();
    for (std::size_t i = 0; i < ladder_.size(); ++i) {
        if (ladder_[i].roomId == start_.roomId) {
            at = i;
            break;
        }
    }
    if (at == ladder_.size())
        return -1;
    // The first room has nothing before it and the last nothing after it; at + 1 is used so that
    // no subtraction on an unsigned size can wrap.
    if (previous ? at == 0 : at + 1 >= ladder_.size())
        return -1;
    const RoomLadderEntry& e = ladder_[previous ? at - 1 : at + 1];
    const GamePlayerRecord* own = FindPlayer(start_.userId);
    if (!own)
        return -1;
    // Mode 1 ranges the silver by the entry's silver bounds, mode 0 the score by its score bounds.
    const bool fits = ladderMode_ == 1 ? own->silver > e.silverLow && own->silver <= e.silverHigh
                                       : own->score > e.scoreLow && own->score <= e.scoreHigh;
    // The lower bound is excluded and the upper included: with bounds 100 and 500, a player with
    // 100 does not fit and one with 500 does. Rooms that share a bound thus do not both claim it.
    return fits ? e.roomId : -1;
}
