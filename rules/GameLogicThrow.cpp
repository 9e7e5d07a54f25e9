// CGameLogic's play: the throw request as it arrives, the turn and throw checks, applying a
// throw, moving the turn after a throw or a pass, tricks won and the end of a deal.
#include <algorithm>
#include <cstring>

#include "rules/GameLogic.h"

namespace {

constexpr int kSixJokerLowSplit = 2;  // 452 + 650
constexpr uint32_t kSixJokerValue2 = 6500452;
constexpr uint32_t kSixJokerValue3 = 5520551;

}  // namespace

// ---- the request ---------------------------------------------------------------------------

bool CGameLogic::PadThrowRequest(const void* data, int length, ThrowRequest& out)
{
    if (!data || length < kThrowRequestHead || length > static_cast<int>(sizeof(ThrowRequest)))
        return false;
    int32_t count = 0;
    std::memcpy(&count, static_cast<const uint8_t*>(data) + offsetof(ThrowRequest, combination.count),
                sizeof(count));
    // The count is checked before a single id is read.
    if (count < 1 || count > kRecordHandCards || length < kThrowRequestHead + 4 * count)
        return false;
    std::memset(&out, 0, sizeof(out));
    FillMinusOne(out.combination.ids, kMaxCombinationCards);
    std::memcpy(&out, data, static_cast<size_t>(kThrowRequestHead + 4 * count));
    return true;
}

// ---- checks --------------------------------------------------------------------------------

bool CGameLogic::OwnsCards(int seat, const int32_t* ids, int n)
{
    // The status has four seats whatever the chair count.
    return seat >= 0 && seat < kSeats && CCardLogic::OwnsCards(seat, ids, n);
}

bool CGameLogic::IsTurnRequest(const void* request, int length)
{
    if (!request || length < 12)
        return false;
    const uint32_t want = kTableStatePlaying | kTableStateAwaitThrow;
    if ((m_state & want) != want)
        return false;
    int32_t first = 0;
    int32_t seat = 0;
    std::memcpy(&first, request, sizeof(first));
    std::memcpy(&seat, static_cast<const uint8_t*>(request) + 8, sizeof(seat));
    if (!IsValidChair(seat) || !IsValidChair(m_currentSeat) || seat != m_currentSeat || seat >= kSeats)
        return false;
    m_lastRequestWord[seat] = first;
    return true;
}

bool CGameLogic::OffersSplit(const CardCombination& reading, const ThrowRequest& request)
{
    const uint32_t claimed = request.combination.value;
    if (reading.value >= kDoubleBombScale)
        return claimed == reading.value;
    const int count = CombinationCardCount(reading);
    const bool jokers = std::all_of(reading.ids, reading.ids + count,
                                    [](int32_t id) { return CallCardValue(id) >= kSmallJokerValue; });
    const int w = count > 0 ? CardWeightOf(reading.ids[0], GetLevelValue()) : 0;
    // The split code holds one decimal digit per split offered.
    for (uint32_t code = reading.value; code != 0; code /= 10) {
        const int split = static_cast<int>(code % 10);
        uint32_t value = 0;
        if (jokers && count == 6)
            value = split == kSixJokerLowSplit ? kSixJokerValue2 : kSixJokerValue3;
        else
            value = static_cast<uint32_t>(10000 * (100 * (count - split) + w) + (100 * split + w));
        if (split > 0 && claimed == value)
            return true;
    }
    return false;
}

bool CGameLogic::ValidateThrow(const ThrowRequest* request)
{
    if (!request)
        return false;
    const CardCombination& claim = request->combination;
    const int count = claim.count;
    if (count < 1 || count > kRecordHandCards)
        return false;
    // 1. The thrower's turn while a throw is awaited.
    const uint32_t want = kTableStatePlaying | kTableStateAwaitThrow;
    const int seat = request->seat;
    if ((m_state & want) != want || !IsValidChair(seat) || seat >= kSeats || seat != m_currentSeat)
        return false;
    // 2. Its own cards, as many as claimed, none twice.
    for (int i = 0; i < count; ++i)
        if (!IsValidCardId(claim.ids[i]))
            return false;
    if (!OwnsCards(seat, claim.ids, count) || CountCards(claim.ids, kMaxCombinationCards) != count)
        return false;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (claim.ids[i] == claim.ids[j])
                return false;
    // 3. A reading of the claimed type found in the cards, and the claim is that reading.
    TableSnapshot& status = *GetStatus();
    const bool tableEmpty = status.tableCombination.type == 0;
    CombinationList list;
    if (!FindCombinations(seat, claim.ids, kRecordHandCards, list, status.tableCombination, claim.type))
        return false;
    const int readings = ReadingCount(list);
    bool matched = false;
    for (int i = 0; i < readings && !matched; ++i) {
        const CardCombination& reading = list.records[i];
        if (reading.type != claim.type || reading.beatMask != claim.beatMask || reading.count != count)
            continue;
        matched =
            claim.type == kGameDoubleBomb ? OffersSplit(reading, *request) : reading.value == claim.value;
    }
    if (!matched)
        return false;
    // 4. and 5. A double bomb never leads; anything else must beat the table.
    if (claim.type == kGameDoubleBomb && tableEmpty)
        return false;
    if (!tableEmpty && !BeatsCombination(status.tableCombination, claim))
        return false;
    // 6.
    m_lastRequestWord[seat] = request->userId;
    return true;
}

// ---- applying a throw ----------------------------------------------------------------------

int CGameLogic::LowPartCards(uint32_t value)
{
    const uint32_t low = value % kDoubleBombScale;
    const uint32_t w = low % 100;
    if (w >= 1 && w <= 29)
        return static_cast<int>(low / 100);
    if (w >= 30 && w <= 39)
        return 3;
    if (w >= 50 && w <= 59)
        return static_cast<int>(low / 100) - 2;
    return 0;
}

int CGameLogic::ApplyThrow(ThrowRequest* request)
{
    if (!request)
        return 0;
    const int seat = request->seat;
    if (seat < 0 || seat >= kSeats)
        return 0;
    TableSnapshot& status = *GetStatus();
    const CardCombination& claim = request->combination;
    const int count = CombinationCardCount(claim);
    status.tableSeat = seat;
    status.tableCombination = claim;
    const int lowCards = claim.type == kGameDoubleBomb ? LowPartCards(claim.value) : 0;
    for (int i = 0; i < count && claim.ids[i] != kNoCard; ++i) {
        CardEntry* entry = FindCardEntry(claim.ids[i]);
        if (!entry)
            continue;  // not in the deck: skipped
        if (entry->state == kCardInHand && entry->holder >= 0 && entry->holder < kSeats &&
            entry->value >= 0 && entry->value < kValueBuckets)
            --m_seatValueCounts[entry->holder][entry->value];
        entry->state = kCardOnTable;
        entry->holder = seat;
        // The two parts of a double bomb are laid out with a gap between them.
        entry->position = i < lowCards ? i - 1 : i;
        entry->count = count;
        AddCardPoints(entry->id);
    }
    RestartSeatClock(seat);
    if (TestSeatStatus28(seat) || TestSeatStatus10(seat))
        ++status.seats[seat].timedOutThrows;
    SetStateBits(kTableStatePlaying | kTableStateAwaitThrow);
    return 1;
}

int CGameLogic::RestartSeatClock(int seat)
{
    if (seat < 0 || seat >= kSeats)
        return 0;
    SeatRecord& record = GetStatus()->seats[seat];
    record.accumulatedSeconds += static_cast<int32_t>((Now() - m_stateTick) / 1000u);
    record.throwSeconds = m_throwSeconds;
    return record.throwSeconds;
}

void CGameLogic::OnThrowBonus(const ThrowRequest* request)
{
    if (!request || request->combination.type != 0x1000)
        return;
    const int count = request->combination.count;
    if (count < 5)
        return;
    static constexpr int32_t kBonus[] = {2, 5, 15, 30};
    GetStatus()->bonus = count <= 8 ? kBonus[count - 5] : 0;
}

// ---- the turn after a throw or a pass ------------------------------------------------------

void CGameLogic::MoveTurnTo(int seat)
{
    const int seconds = seat >= 0 && seat < kSeats ? GetStatus()->seats[seat].turnSeconds : 0;
    StartTurn(seat, seconds);
}

int CGameLogic::AfterThrow(ThrowRequest* record)
{
    if (!record || record->seat < 0 || record->seat >= kSeats)
        return 0;
    TableSnapshot& status = *GetStatus();
    const int seat = record->seat;
    const int partner = PartnerSeat(seat);
    // 1. A seat that played its last card takes the next place.
    if (HandSize(seat) == 0 && !status.finished[seat]) {
        status.finished[seat] = 1;
        int finished = 0;
        for (int s = 0; s < kSeats; ++s)
            finished += status.finished[s] != 0;
        status.place[seat] = finished;
    }
    record->place = status.place[seat];
    // 2. While the thrower's team holds cards the deal goes on, at the next seat with cards.
    if (HandSize(seat) > 0 || HandSize(partner) > 0) {
        int next = GetPrevSeat(seat);
        for (int i = 0; i < m_chairCount && HandSize(next) == 0; ++i)
            next = GetPrevSeat(next);
        MoveTurnTo(next);
        record->nextSeat = m_currentSeat;
        // The record goes out as the thrown-cards notice: the thrower's own word here must not
        // tell the table that the points are taken.
        record->dealOver = 0;
        return 0;
    }
    // 3. The deal is over: the others take the remaining places in seat order, and the cards on
    // the table go to the thrower.
    int place = 0;
    for (int s = 0; s < kSeats; ++s)
        place = std::max(place, static_cast<int>(status.place[s]));
    for (int s = 0; s < kSeats; ++s)
        if (status.place[s] == 0)
            status.place[s] = ++place;
    AwardPot(seat);
    record->dealOver = 1;
    return 1;
}

int CGameLogic::AfterPass(void* record, int length)
{
    if (!record || length < static_cast<int>(offsetof(PassRequest, nextSeconds)))
        return 0;
    PassRequest pass;
    std::memset(&pass, 0, sizeof(pass));
    std::memcpy(&pass, record, std::min<size_t>(sizeof(pass), static_cast<size_t>(length)));
    TableSnapshot& status = *GetStatus();
    // Never more than one turn round the table.
    for (int i = 0; i < m_chairCount; ++i) {
        const int next = GetPrevSeat(m_currentSeat);
        MoveTurnTo(next);
        MarkSeatCardsPlayed(next);
        if (next == status.tableSeat) {
            // The trick is won by the last thrower; its partner leads when it has no cards.
            const int winner = status.tableSeat;
            pass.winner = winner;
            pass.points = AwardPot(winner);
            status.tableSeat = -1;
            std::memset(&status.tableCombination, 0, sizeof(status.tableCombination));
            MarkAllCardsPlayed();
            pass.trickWon = 1;
            if (HandSize(winner) > 0) {
                pass.leadSeat = winner;
            } else {
                const int partner = PartnerSeat(winner);
                pass.leadSeat = partner;
                MoveTurnTo(partner);
            }
            break;
        }
        if (HandSize(next) > 0) {
            pass.leadSeat = next;
            pass.trickWon = 0;
            break;
        }
    }
    std::memcpy(record, &pass, std::min<size_t>(sizeof(pass), static_cast<size_t>(length)));
    return 1;
}
