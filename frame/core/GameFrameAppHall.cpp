// CGameFrameApp: the hall's command line and its enter data.
#include <cstring>
#include <vector>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "host/Gbk.h"
#include "host/MessageBox.h"
#include "host/Window.h"
#include "util/KvxLog.h"

// Takes in what the hall hands the game: the start line at launch, then a binary block describing
// the room, the table and the players. SetGameEnterData relies on start_ as ParseHallCommandLine
// filled it, since it uses start_.chair to filter records and start_.userId to find the local
// player. Both enter-data methods check the length before reading and copy records out with
// memcpy, because the buffer promises no alignment. SetGameEnterData gets through all its refusals
// before it changes a member, so a refused block leaves the earlier state in place.
host::BOOL CGameFrameApp::ParseHallCommandLine()
{
    if (offlineMode_)
        return host::TRUE;
    HallStartFields fields;
    switch (ParseHallLine(GetCommandLineText(), &fields)) {
    // Whichever button is pressed, this start still fails: Yes launches the hall, but the caller
    // gets FALSE either way.
    case HallLineResult::kTooFewFields:
        if (host::MessageBox(0, "该程序必须从游戏大厅中启动,是否启动游戏大厅？\r\n\r\n(frame2.0)", nullptr,
                             host::MB_ICONINFORMATION | host::MB_YESNO) == host::IDYES)
            StartHall();
        return host::FALSE;
    case HallLineResult::kHostTooLong:
        KvxLog("hall command line: the server host is longer than 31 bytes");
        return host::FALSE;
    case HallLineResult::kOk:
        break;
    }
    start_ = fields;
    room_.roomFlags = fields.roomFlags;
    room_.roomOptions = fields.roomOptions;
    room_.thirdWord = fields.thirdWord;
    return host::TRUE;
}

void CGameFrameApp::StoreTitles(const char* list, std::size_t size)
{
    // The list need not end with a NUL: split a terminated copy.
    std::vector<char> copy(list, list + size);
    copy.push_back('\0');
    char* fields[kMaxTitles] = {};
    char* rest = nullptr;
    const int count = SplitByBar(copy.data(), fields, kMaxTitles, &rest);
    for (int i = 0; i < count; ++i) {
        const std::string_view title(fields[i]);
        // The first empty field ends the list, and titles from that index on are not touched here.
        if (title.empty())
            break;
        SetTitle(i, std::string(title.substr(0, host::GbkCutLength(title, 15))));
    }
}

int CGameFrameApp::SetGameEnterData(const void* data, int length)
{
    constexpr std::size_t kRoomAt = 0;
    constexpr std::size_t kTableAt = sizeof(GameRoomRecord);
    constexpr std::size_t kPlayersAt = kTableAt + sizeof(GameTableRecord);
    if (!data || length < 0 || static_cast<std::size_t>(length) < kEnterDataFixedSize) {
        KvxLog("enter data of %d bytes is short", length);
        return 0;
    }
    const auto* b = static_cast<const uint8_t*>(data);
    const std::size_t size = static_cast<std::size_t>(length);
    GameRoomRecord room;
    GameTableRecord table;
    std::memcpy(&room, b + kRoomAt, sizeof(room));
    std::memcpy(&table, b + kTableAt, sizeof(table));
    const int32_t n = table.seatedCount;
    const int32_t m = table.onlookerCount;
    // Both counts set the offsets and copy sizes below, so they are bounded first; a negative sum
    // would turn into a huge size_t in the multiplication.
    if (n < 0 || n > kMaxSeats || m < 0 || m > kMaxOnlookers) {
        KvxLog("enter data: %d players and %d onlookers refused", n, m);
        return 0;
    }
    // Players and onlookers lie back to back, so with n = 3 and m = 2 the title list starts five
    // player records after kPlayersAt.
    const std::size_t titlesAt = kPlayersAt + sizeof(GamePlayerRecord) * (n + m);
    const std::size_t ladderAt = titlesAt + kTitleListSize;
    // The ladder head must be there even for a room without a ladder, because it is read before
    // the counts are compared.
    if (size < ladderAt + sizeof(RoomLadderHead)) {
        KvxLog("enter data of %d bytes is short for %d + %d players", length, n, m);
        return 0;
    }
    RoomLadderHead ladderHead;
    std::memcpy(&ladderHead, b + ladderAt, sizeof(ladderHead));
    // When the two counts differ the ladder is skipped, and the rest of the block is still
    // accepted.
    const bool readLadder = room.ladderCount > 0 && ladderHead.entryCount == room.ladderCount;
    if (readLadder && (room.ladderCount > kMaxLadderEntries ||
                       size < ladderAt + sizeof(RoomLadderHead) +
                                  sizeof(RoomLadderEntry) * static_cast<std::size_t>(room.ladderCount))) {
        KvxLog("enter data: a ladder of %d entries refused", room.ladderCount);
        return 0;
    }

    room_ = room;
    table_ = table;
    ClearSeats();
    int copied = 0;
    for (int i = 0; i < n; ++i) {
        GamePlayerRecord record;
        std::memcpy(&record, b + kPlayersAt + sizeof(record) * i, sizeof(record));
        // The record on start_.chair always passes this test, so the lookup at the end can still
        // find the local player.
        if ((room.roomOptions & kRoomOption40) && !(room.roomOptions & kRoomOption02) &&
            record.chair != start_.chair && record.status == kPlayerStatusDroppable)
            continue;
        if (record.chair < 0 || record.chair >= kMaxSeats) {
            KvxLog("enter data: a player on chair %d skipped", record.chair);
            continue;
        }
        seats_[record.chair] = record;
        ++copied;
    }
    // The table counts the records that were stored: n = 4 with one skipped gives 3. Offsets into
    // the block must go on using n.
    table_.seatedCount = copied;
    // The onlookers follow the n records the hall sent, whatever was skipped.
    std::memset(onlookers_, 0, sizeof(onlookers_));
    std::memcpy(onlookers_, b + kPlayersAt + sizeof(GamePlayerRecord) * n, sizeof(GamePlayerRecord) * m);

    if (room.titleListPresent)
        StoreTitles(reinterpret_cast<const char*>(b + titlesAt), kTitleListSize);
    if (readLadder) {
        SetLadderMode(ladderHead.ladderMode);
        const uint8_t* entries = b + ladderAt + sizeof(RoomLadderHead);
        for (int i = 0; i < room.ladderCount; ++i) {
            RoomLadderEntry entry;
            std::memcpy(&entry, entries + sizeof(entry) * i, sizeof(entry));
            AddLadderEntry(entry);
        }
    }

    // The block must agree with the command line on user, chair and lookOn. On a mismatch the
    // result is 0, but the members already hold the new data.
    const GamePlayerRecord* own = FindPlayer(start_.userId);
    return own && own->lookOn == start_.lookOn && own->chair == start_.chair ? 1 : 0;
}

int CGameFrameApp::SetMatchEnterData(const void* data, int length)
{
    if (!data || length < 0 || static_cast<std::size_t>(length) < kMatchEnterDataSize) {
        KvxLog("match enter data of %d bytes is short", length);
        return 0;
    }
    const auto* b = static_cast<const uint8_t*>(data);
    // Only the room record of the 572-byte room area is kept.
    std::memcpy(&room_, b, sizeof(room_));
    // The offset moves by the whole room area and not by sizeof(room_), or the table would be read
    // from the unused rest of that area.
    std::size_t at = kMatchRoomAreaSize;
    std::memcpy(&table_, b + at, sizeof(table_));
    SetTablePlayerCount(table_.seatedCount);
    if (table_.onlookerCount < 0 || table_.onlookerCount > kMaxOnlookers) {
        KvxLog("match enter data: onlooker count %d taken as 0", table_.onlookerCount);
        table_.onlookerCount = 0;
    }
    at += sizeof(table_);
    std::memcpy(&seats_[0], b + at, sizeof(seats_[0]));
    at += sizeof(seats_[0]);
    std::memcpy(&matchBlock_, b + at, sizeof(matchBlock_));
    // The one player record of a match block went into seats_[0], so the own chair has to be 0 as
    // well.
    start_.chair = 0;
    if (mainWindow_)
        host::SetWindowText(mainWindow_->GetSafeHwnd(), GetMatchTitle().c_str());
    return 1;
}
