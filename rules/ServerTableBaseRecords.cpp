// CServerTableBase: the records it builds for the server (table info, snapshots, start info,
// game results, seat lists, game and escape records) and the minutes it adds up.

#include <algorithm>
#include <cstring>

#include "rules/ServerTableBase.h"

// ---- records -------------------------------------------------------------------------------

int CServerTableBase::GetTableInfoSize()
{
    return static_cast<int>(sizeof(TableInfoBase));
}

// Builds the record in a zeroed local and copies it over. A null or too small buffer gives 0 and
// stays untouched.
int CServerTableBase::GetTableInfo(void* out, int size)
{
    if (!out || size < static_cast<int>(sizeof(TableInfoBase)))
        return 0;
    // The whole buffer is cleared, not just the base part, so the bytes past offset 88 of a larger
    // record read as zero until a caller fills them.
    std::memset(out, 0, static_cast<std::size_t>(size));
    TableInfoBase info{};
    info.tableNo = m_tableNo;
    info.roomValue = m_roomValue;
    info.chairCount = m_chairCount;
    info.baseSilver = m_baseSilver;
    info.stake = m_stake;
    // Chairs past the chair count keep the zero from the initializer. The count must not exceed
    // kTableMaxChairs, or this writes past seatStatus.
    for (int i = 0; i < m_chairCount; ++i)
        info.seatStatus[i] = static_cast<int32_t>(m_seatStatus[i]);
    info.gamesPlayed = m_gamesPlayed;
    info.kickTime = ReadKickTime();
    std::memcpy(out, &info, sizeof(info));
    return 1;
}

int CServerTableBase::GetTableSnapshotSize()
{
    return 0;
}

int CServerTableBase::BuildTableSnapshot(void* out, int size, int /*viewer*/, int /*lookerOn*/)
{
    if (out && size > 0)
        std::memset(out, 0, static_cast<std::size_t>(size));
    return 0;
}

int CServerTableBase::GetStartInfoSize()
{
    return 0;
}

int CServerTableBase::BuildStartInfo(void* out, int size, int /*seat*/, int /*given*/)
{
    if (out && size > 0)
        std::memset(out, 0, static_cast<std::size_t>(size));
    return 0;
}

int CServerTableBase::GetGameResultSize()
{
    return static_cast<int>(sizeof(GameResultBase));
}

int CServerTableBase::GetResultFlags(GameResultBase* /*result*/, int /*context*/)
{
    return 0;
}

int CServerTableBase::GetExtraResultFlags(GameResultBase* /*result*/, int /*context*/)
{
    return 0;
}

// A chair without kSeatInGame makes this return 0 before out is touched. A missing user is noticed
// during filling, after chairCount and the earlier entries are written, so out is complete only
// when the result is 1.
int CServerTableBase::BuildSeatList(SeatList* out, const LevelNameMap* names)
{
    if (!out)
        return 0;
    for (int i = 0; i < m_chairCount; ++i) {
        if ((m_seatStatus[i] & kSeatInGame) == 0)
            return 0;
    }
    out->chairCount = m_chairCount;
    for (int i = 0; i < m_chairCount; ++i) {
        const TableUser* user = m_seatUsers[i];
        if (!user)
            return 0;
        SeatListEntry& e = out->entries[i];
        e.userId = user->words.userId;
        e.seat = i;
        e.score = user->words.score;
        e.silver = user->words.silver;
        e.level = user->words.level;
        FindLevelTitle(names, user->words.level, e.levelTitle, sizeof(e.levelTitle));
    }
    return 1;
}

// Leaves flags and the reserved words alone. The record builders OR their bits into flags, so the
// caller must hand in a header whose flags already hold a known value.
void CServerTableBase::FillRecordHeader(GameRecordHeader* header, int rowCount, int recordValue)
{
    header->rowCount = rowCount;
    header->tableNo = m_tableNo;
    header->recordValue = recordValue;
    header->resetTick = static_cast<int32_t>(m_resetTick);
}

// Neither pointer is checked, and recordValue is left for the calling builder to set. The before
// and change values come from the result, not from what the user's words hold by now.
void CServerTableBase::FillResultRow(GameResultBase* result, int seat, PlayerResultRow* row)
{
    const TableUser* user = m_seatUsers[seat];
    row->userId = user ? user->words.userId : 0;
    row->tableNo = m_tableNo;
    row->roomValue = m_roomValue;
    row->seat = seat;
    row->baseSilver = result->baseSilver;
    row->stake = result->stake;
    row->scoreBefore = result->scoreBefore[seat];
    row->silverBefore = result->silverBefore[seat];
    GetPlayedTime(&row->secondsPlayed, &row->minutesPlayed);
    row->one = 1;
    row->zero = 0;
    // One of the three words is set and the other two are not cleared, so a reused row must be
    // zeroed first. A change of -30 sets loss, 0 sets draw.
    const int32_t change = result->scoreChange[seat];
    if (change > 0)
        row->win = 1;
    else if (change < 0)
        row->loss = 1;
    else
        row->draw = 1;
    row->scoreChange = change;
    row->silverChange = result->silverChange[seat];
    row->newLevel = result->newLevel[seat];
    std::memcpy(row->levelTitle, result->levelTitle[seat], sizeof(row->levelTitle));
    row->levelTitle[sizeof(row->levelTitle) - 1] = '\0';
    row->fee = result->fee[seat];
}

// Packs rows without gaps: users on chairs 0, 2 and 3 land in rows[0] to rows[2], and the seat
// word tells the chair. Away users are included. Returns the row count, or 0 for a null pointer.
int CServerTableBase::BuildResultRows(GameResultBase* result, int /*context*/, PlayerResultRow* rows)
{
    if (!result || !rows)
        return 0;
    int n = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        if (m_seatUsers[i])
            FillResultRow(result, i, &rows[n++]);
    }
    return n;
}

// Like BuildResultRows but without away users, so the same chair can sit at another row index.
// AddPlayedMinutes expects the other packing.
int CServerTableBase::BuildActiveResultRows(GameResultBase* result, int /*context*/, PlayerResultRow* rows)
{
    if (!result || !rows)
        return 0;
    int n = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        if (m_seatUsers[i] && m_seatUsers[i]->words.away == 0)
            FillResultRow(result, i, &rows[n++]);
    }
    return n;
}

int CServerTableBase::BuildGameRecord(GameResultBase* result, int context, int /*ignored*/, int recordValue,
                                      GameRecordHeader* header, PlayerResultRow* rows)
{
    if (!result || !header || !rows)
        return 0;
    const int n = BuildResultRows(result, context, rows);
    for (int i = 0; i < n; ++i)
        rows[i].recordValue = recordValue;
    FillRecordHeader(header, n, recordValue);
    if (TestRightsNotAll4())
        header->flags |= kRecordFlagRightsNot4;
    if (IsBigWin(result, context))
        header->flags |= kRecordFlagBigWin;
    return 1;
}

int CServerTableBase::BuildActiveGameRecord(GameResultBase* result, int context, int /*ignored*/,
                                            int recordValue, GameRecordHeader* header, PlayerResultRow* rows)
{
    if (!result || !header || !rows)
        return 0;
    const int n = BuildActiveResultRows(result, context, rows);
    for (int i = 0; i < n; ++i)
        rows[i].recordValue = recordValue;
    FillRecordHeader(header, n, recordValue);
    for (int i = 0; i < m_chairCount; ++i) {
        const TableUser* user = m_seatUsers[i];
        if (user && user->words.away == 0 && (m_rightsWords[i] & 4)) {
            header->flags |= kRecordFlagRightsNot4;
            break;
        }
    }
    if (m_recordFlag != 0)
        header->flags |= kRecordFlagMarked;
    return 1;
}

int CServerTableBase::BuildEscapeRecord(const EscapeRecord* escape, int /*ignored1*/, int /*ignored2*/,
                                        int seat, int recordValue, GameRecordHeader* header,
                                        PlayerResultRow* row)
{
    if (!escape || !header || !row)
        return 0;
    FillRecordHeader(header, 1, recordValue);
    for (int i = 0; i < seat && i < m_chairCount; ++i) {
        if (m_rightsWords[i] & 4) {
            header->flags |= kRecordFlagRightsNot4;
            break;
        }
    }
    header->flags |= kRecordFlagEscape;
    // The user's words come from escape, not from m_seatUsers, so the row can be filled when the
    // chair is already empty.
    row->userId = escape->userId;
    row->tableNo = m_tableNo;
    row->roomValue = m_roomValue;
    row->seat = escape->seat;
    row->recordValue = recordValue;
    row->baseSilver = escape->baseSilver;
    row->stake = escape->stake;
    row->scoreBefore = escape->scoreBefore;
    row->silverBefore = escape->silverBefore;
    GetPlayedTime(&row->secondsPlayed, &row->minutesPlayed);
    row->one = 1;
    row->zero = 0;
    // An escape counts as a loss whatever scoreChange says, even 0. The win and draw words are not
    // written, so the row must arrive zeroed.
    row->loss = 1;
    row->scoreChange = escape->scoreChange;
    row->silverChange = escape->silverChange;
    row->newLevel = escape->newLevel;
    std::memcpy(row->levelTitle, escape->levelTitle, sizeof(row->levelTitle));
    row->levelTitle[sizeof(row->levelTitle) - 1] = '\0';
    row->fee = escape->fee;
    return 1;
}

// Expects the rows of BuildResultRows for the same seating, since n moves on at each occupied
// chair without comparing seat or userId. With users on chairs 0 and 2, chair 2 takes rows[1]. A
// change of seating in between could credit the wrong user.
int CServerTableBase::AddPlayedMinutes(const PlayerResultRow* rows)
{
    if (!rows)
        return 0;
    // The rows hold the chairs with a user, in chair order.
    int n = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        if (TableUser* user = m_seatUsers[i])
            user->words.minutesPlayed += rows[n++].minutesPlayed;
    }
    return 1;
}

int CServerTableBase::AddEscapeMinutes(const PlayerResultRow* row)
{
    if (!row)
        return 0;
    // The seat comes from the row, so its range is checked before indexing. If the chair is empty
    // by now, the minutes are dropped and the result is still 1.
    if (IsValidChair(row->seat) && m_seatUsers[row->seat])
        m_seatUsers[row->seat]->words.minutesPlayed += row->minutesPlayed;
    return 1;
}

void CServerTableBase::MarkAbsentSeats(GameResultBase* result, int /*context*/)
{
    if (!result)
        return;
    // Bit i stands for chair i. With four chairs, chair 1 empty and chair 3 away, the mask is 2 +
    // 8 = 10. Bits for chairs past the chair count stay 0.
    int32_t mask = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        const TableUser* user = m_seatUsers[i];
        if (!user || user->words.away != 0)
            mask |= 1 << i;
    }
    result->absentSeatMask = mask;
}
