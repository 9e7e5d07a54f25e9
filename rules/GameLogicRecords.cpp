// CGameLogic's records: the common head, the table snapshot as one viewer may see it, the start
// information of a deal and the table information with the score history.
#include <algorithm>
#include <cstring>

#include "rules/GameLogic.h"

namespace {

constexpr int32_t kHeadWord68 = 90;
constexpr int32_t kHeadWord72 = 3;
// Held back from the reported turn time: with 30 throw seconds a snapshot never reports more than
// 25 elapsed, and with 5 or fewer it reports 0.
constexpr int kElapsedMargin = 5;
constexpr uint32_t kLookOnOption = 0x8;

// The status bytes a snapshot copies as they stand: 544 up to the history.
constexpr size_t kStatusCopyStart = offsetof(TableSnapshot, tableSeat);
// The copied range depends on the member order of TableSnapshot: whatever is declared between
// tableSeat and seats is taken over from the live status. It stops at seats because those records
// are copied separately, after their hand sizes are refreshed.
constexpr size_t kStatusCopyEnd = offsetof(TableSnapshot, seats);

}  // namespace

int CGameLogic::GetTableSnapshotSize()
{
    return static_cast<int>(sizeof(TableSnapshot));
}

int CGameLogic::GetStartInfoSize()
{
    return static_cast<int>(sizeof(StartInfo));
}

// Edits a local copy of the head and writes it back, so fields not set here, such as turnElapsed,
// keep the caller's value and the buffer needs no particular alignment. A null or too small record
// is left untouched.
void CGameLogic::FillRecordHead(void* record, int size)
{
    if (!record || size < static_cast<int>(sizeof(TableRecordHead)))
        return;
    TableRecordHead head;
    std::memcpy(&head, record, sizeof(head));
    std::memcpy(head.gameId, m_gameId, sizeof(head.gameId));
    head.gamesPlayed = m_gamesPlayed;
    head.stake = m_stake;
    head.baseSilver = m_baseSilver;
    head.depositGame = m_allRights4;
    head.allRights4000 = m_allRights4000;
    head.firstSeat = m_firstSeat;
    head.currentSeat = m_currentSeat;
    head.state = static_cast<int32_t>(m_state);
    head.throwSeconds = m_throwSeconds;
    head.word68 = kHeadWord68;
    head.word72 = kHeadWord72;
    head.roundNumber = m_roundNumber;
    head.newRound = m_newRound;
    const TableSnapshot& status = *GetStatus();
    for (int s = 0; s < kSeats; ++s)
        head.carried[s] = status.seats[s].carried;
    head.roundBlockCount = m_roundBlockCount;
    std::memcpy(head.roundBlock, m_roundBlock, sizeof(head.roundBlock));
    head.offtime = m_offtime;
    std::memcpy(record, &head, sizeof(head));
}

// Returns the bytes written, or 0 with the buffer untouched when it is null or too small. Besides
// filling the copy, it refreshes the hand sizes in the live status.
int CGameLogic::BuildTableSnapshot(void* out, int size, int viewer, int lookerOn)
{
    if (!out || size < static_cast<int>(sizeof(TableSnapshot)))
        return 0;
    TableSnapshot& status = *GetStatus();
    // Built in a copy, so that no half-hidden record is ever in the caller's buffer.
    auto snapshot = std::make_unique<TableSnapshot>();
    std::memset(snapshot.get(), 0, sizeof(TableSnapshot));
    FillRecordHead(snapshot.get(), sizeof(TableSnapshot));

    // 2. The seconds the current turn has run.
    if ((m_state & kTableStatePlaying) && m_turnTick != 0 && IsValidChair(m_currentSeat)) {
        const uint32_t elapsed = (Now() - m_turnTick) / 1000u;
        // The floor of 0 matters because the cap is cast to unsigned below: 3 throw seconds would
        // give -2, which would turn into a huge limit instead of none.
        const int cap = std::max(m_throwSeconds - kElapsedMargin, 0);
        snapshot->head.turnElapsed =
            static_cast<int32_t>(std::min<uint32_t>(elapsed, static_cast<uint32_t>(cap)));
    }

    // 3. and 4. The status as it stands, with fresh hand sizes in the seat records.
    std::memcpy(reinterpret_cast<uint8_t*>(snapshot.get()) + kStatusCopyStart,
                reinterpret_cast<const uint8_t*>(&status) + kStatusCopyStart,
                kStatusCopyEnd - kStatusCopyStart);
    // Counted once per seat and used three times: for the seat records, for the partner rule and
    // for the card counts. The loop must run before the seat records are copied, or the snapshot
    // would carry old sizes.
    int handSize[kSeats];
    for (int s = 0; s < kSeats; ++s) {
        handSize[s] = HandSize(s);
        status.seats[s].handSize = handSize[s];
    }
    std::memcpy(snapshot->seats, status.seats, sizeof(snapshot->seats));

    // 5. Hands other than the viewer's own (and, once it is empty, its partner's) are hidden.
    bool sees[kSeats] = {};
    // A looker-on sees either all hands or none: one seat without the option bit hides all four,
    // and viewer is ignored.
    if (lookerOn) {
        bool all = true;
        for (int s = 0; s < kSeats; ++s)
            all = all && (OptionWord(s) & kLookOnOption) != 0;
        std::fill(std::begin(sees), std::end(sees), all);
    } else if (viewer >= 0 && viewer < kSeats && IsValidChair(viewer)) {
        sees[viewer] = true;
        if (handSize[viewer] == 0) {
            const int partner = PartnerSeat(viewer);
            if (partner >= 0 && partner < kSeats)
                sees[partner] = true;
        }
    }
    // Only cards still in a hand are masked. A hidden card keeps its state and holder and still
    // gets its holder's hand size, so a client can show how many cards a seat has without knowing
    // which.
    for (CardEntry& entry : snapshot->cards) {
        if (entry.state != kCardInHand)
            continue;
        const bool valid = entry.holder >= 0 && entry.holder < kSeats;
        // The range test comes first because it also guards the index into sees; a card in hand
        // with no valid holder is hidden from everyone.
        if (!valid || !sees[entry.holder])
            entry.id = entry.value = entry.suit = entry.face = -1;
        entry.count = valid ? handSize[entry.holder] : 0;
    }

    // 6. Seat status, history and totals.
    for (int s = 0; s < kTableMaxChairs; ++s)
        snapshot->seatStatus[s] = static_cast<int32_t>(SeatStatus(s));
    std::memcpy(snapshot->history, m_history, sizeof(snapshot->history));
    std::memcpy(snapshot->historyTotals, m_historyTotals, sizeof(snapshot->historyTotals));

    // Clears the caller's whole buffer, including bytes beyond the record, once the masked copy is
    // complete.
    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out, snapshot.get(), sizeof(TableSnapshot));
    return static_cast<int>(sizeof(TableSnapshot));
}

// Returns -1 for an unusable buffer, otherwise the number of hand cards listed. A non-zero given
// is handed back unchanged and no hand is listed, leaving handIds at zero.
int CGameLogic::BuildStartInfo(void* out, int size, int seat, int given)
{
    if (!out || size < static_cast<int>(sizeof(StartInfo)))
        return -1;
    std::memset(out, 0, static_cast<size_t>(size));
    FillRecordHead(out, size);
    StartInfo info;
    std::memcpy(&info, out, sizeof(info));
    info.handCards = kRecordHandCards;
    info.turnedCard = m_turnedCard;
    info.turnedCardSeat = m_turnedCardSeat;
    info.dealFirstSeat = m_dealFirstSeat;
    int listed = given;
    if (given == 0) {
        FillMinusOne(info.handIds, kRecordHandCards);
        // A seat outside the four gets a list of -1 and a count of 0, but the rest of the record
        // is still filled.
        listed = seat >= 0 && seat < kSeats ? ListHand(seat, info.handIds, kRecordHandCards) : 0;
    }
    std::memcpy(out, &info, sizeof(info));
    return listed;
}

int CGameLogic::GetTableInfo(void* out, int size)
{
    if (!out || size < static_cast<int>(sizeof(TableInfo)))
        return 0;
    if (!CCardLogic::GetTableInfo(out, size))
        return 0;
    TableInfo info;
    std::memcpy(&info, out, sizeof(info));
    // Replaces the base class's figure with the number of finished rounds: while round 3 is being
    // played this is 2.
    info.base.gamesPlayed = m_roundNumber - 1;
    std::memcpy(info.history, m_history, sizeof(info.history));
    std::memcpy(info.historyTotals, m_historyTotals, sizeof(info.historyTotals));
    std::memcpy(out, &info, sizeof(info));
    return 1;
}
