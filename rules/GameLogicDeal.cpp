// CGameLogic's deal and its card entries: the settings file, the shuffle, dealing 41 rounds to
// the four seats with the turned card, and the operations over the status's 162 card entries
// (finding, listing, moving, marking) and the points they carry.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/Profile.h"
#include "rules/GameLogic.h"

namespace {

constexpr uint32_t kShuffleKeyBound = 162000;
constexpr int kTurnedCardRound = 21;
constexpr int kFirstTurnExtraSeconds = 3;

}  // namespace

// ---- settings ------------------------------------------------------------------------------

void CGameLogic::ReadSettings()
{
    const std::string path = GetSettingsPath();
    m_offtime = static_cast<int32_t>(host::GetPrivateProfileInt("gameset", "offtime", 30, path.c_str()));
    m_throwSeconds =
        static_cast<int32_t>(host::GetPrivateProfileInt("gameset", "throwwait", 15, path.c_str()));
}

// ---- deal ----------------------------------------------------------------------------------

void CGameLogic::DealCards()
{
    TableSnapshot& status = *GetStatus();
    // 1. The round's start tick is the game's start tick.
    if (m_newRound)
        m_roundStartTick = Now();
    if (m_roundStartTick != 0)
        m_gameStartTick = m_roundStartTick;

    // 2. Settings and the first seat of the deal.
    ReadSettings();
    m_turnSeconds = m_throwSeconds;
    for (SeatRecord& seat : status.seats)
        seat.throwSeconds = m_throwSeconds;
    status.cardsDealt = 0;
    std::memset(m_seatValueCounts, 0, sizeof(m_seatValueCounts));
    m_dealFirstSeat = ChooseFirstSeat();

    // 3. Shuffle: a key per id from the table's generator, then the ids by descending key,
    // equal keys keeping their order. A stable sort gives exactly the order of the stable
    // exchange sort, without its 13000 unpredictable swaps.
    int32_t order[kRecordCards];
    uint32_t keys[kRecordCards];
    std::mt19937& generator = TableGenerator();
    for (int i = 0; i < kRecordCards; ++i) {
        order[i] = i;
        keys[i] = generator() % kShuffleKeyBound;
    }
    std::stable_sort(std::begin(order), std::end(order),
                     [&keys](int32_t a, int32_t b) { return keys[a] > keys[b]; });

    // 4. The entries in shuffled order.
    for (int i = 0; i < kRecordCards; ++i) {
        CardEntry& entry = status.cards[i];
        const int32_t id = order[i];
        entry.id = id;
        entry.value = CallCardValue(id);
        entry.suit = CallCardSuit(id);
        entry.face = CallCardFace(id);
        entry.state = kCardNotDealt;
        entry.holder = -1;
        entry.position = i;
        entry.count = 0;
        m_entryOfId[id] = static_cast<int16_t>(i);
    }

    // 5. and 6. The turned card of a new round, then 41 rounds of one card per seat; the last
    // round runs out after two seats.
    m_turnedCardSeat = -1;
    m_turnedCard = -1;
    if (m_newRound)
        m_turnedCardSeat = RandomBelow(kSeats);
    for (int round = 0; round < kRecordHandCards; ++round) {
        int seat = m_dealFirstSeat;
        for (int k = 0; k < kSeats; ++k) {
            const int id = DealCardTo(seat);
            if (m_newRound && round == kTurnedCardRound && seat == m_turnedCardSeat)
                m_turnedCard = id;
            seat = GetPrevSeat(seat);
        }
    }

    // 7. The hands as dealt.
    if (!m_dealtHands)
        m_dealtHands = std::make_unique<int32_t[]>(kDealtHandWords);
    FillMinusOne(m_dealtHands.get(), kDealtHandWords);
    for (int seat = 0; seat < kSeats; ++seat)
        ListHand(seat, m_dealtHands.get() + seat * kRecordHandCards, kRecordHandCards);

    // 8. The turned card's holder begins a new round, else the deal's first seat.
    m_firstSeat = m_newRound ? m_turnedCardSeat : m_dealFirstSeat;
    StartTurn(m_firstSeat, m_throwSeconds + kFirstTurnExtraSeconds);
}

int CGameLogic::DealCardTo(int seat)
{
    TableSnapshot& status = *GetStatus();
    if (seat < 0 || seat >= kSeats || !IsValidChair(seat))
        return kNoCard;
    if (status.cardsDealt < 0 || status.cardsDealt >= kRecordCards)
        return kNoCard;
    CardEntry& entry = status.cards[status.cardsDealt++];
    entry.state = kCardInHand;
    entry.holder = seat;
    entry.position = 0;
    if (entry.value >= 0 && entry.value < kValueBuckets)
        ++m_seatValueCounts[seat][entry.value];
    return entry.id;
}

// ---- card entries --------------------------------------------------------------------------

CardEntry* CGameLogic::FindCardEntry(int id)
{
    if (!IsValidCardId(id))
        return nullptr;
    const int at = m_entryOfId[id];
    if (at < 0)
        return nullptr;
    CardEntry& entry = GetStatus()->cards[at];
    return entry.id == id ? &entry : nullptr;
}

bool CGameLogic::MoveCard(int from, int to, int id)
{
    CardEntry* entry = FindCardEntry(id);
    if (!entry || entry->holder != from || from < 0 || from >= kSeats || to < 0 || to >= kSeats)
        return false;
    entry->holder = to;
    if (entry->state == kCardInHand && entry->value >= 0 && entry->value < kValueBuckets) {
        --m_seatValueCounts[from][entry->value];
        ++m_seatValueCounts[to][entry->value];
    }
    return true;
}

bool CGameLogic::SetCardState(int id, int holder, int state)
{
    CardEntry* entry = FindCardEntry(id);
    if (!entry)
        return false;
    entry->holder = holder;
    entry->state = state;
    return true;
}

void CGameLogic::MarkSeatCardsPlayed(int seat)
{
    for (CardEntry& entry : GetStatus()->cards)
        if (entry.state == kCardOnTable && entry.holder == seat)
            entry.state = kCardPlayed;
}

void CGameLogic::MarkAllCardsPlayed()
{
    for (CardEntry& entry : GetStatus()->cards)
        if (entry.state == kCardOnTable)
            entry.state = kCardPlayed;
}

int CGameLogic::HighestCardOf(int seat)
{
    const int level = GetLevelValue();
    int best = kNoCard;
    int bestWeight = 0;
    for (const CardEntry& entry : GetStatus()->cards) {
        if (entry.state != kCardInHand || entry.holder != seat || !IsValidCardId(entry.id))
            continue;
        const int w = CardWeightOf(entry.id, level);
        if (best == kNoCard || w > bestWeight) {
            best = entry.id;
            bestWeight = w;
        }
    }
    return best;
}

int CGameLogic::ListHand(int seat, int32_t* out, int max)
{
    if (!out || max <= 0)
        return 0;
    const int limit = std::min(max, kRecordHandCards);
    int n = 0;
    for (const CardEntry& entry : GetStatus()->cards) {
        if (n >= limit)
            break;
        if (entry.state == kCardInHand && entry.holder == seat)
            out[n++] = entry.id;
    }
    return n;
}

// ---- points --------------------------------------------------------------------------------

void CGameLogic::AddCardPoints(int id)
{
    if (IsValidCardId(id))
        GetStatus()->tablePoints += CallCardScore(id);
}

int CGameLogic::TeamPoints(int seat)
{
    const TableSnapshot& status = *GetStatus();
    const int partner = PartnerSeat(seat);
    int sum = status.seats[seat].captured + status.seats[seat].carried;
    if (partner >= 0 && partner < kSeats && partner != seat)
        sum += status.seats[partner].captured + status.seats[partner].carried;
    return sum;
}

int CGameLogic::AwardPot(int seat)
{
    if (seat < 0 || seat >= kSeats)
        return 0;
    TableSnapshot& status = *GetStatus();
    const int points = status.tablePoints;
    status.seats[seat].captured += points;
    status.tablePoints = 0;
    FillMinusOne(status.trickIds, kTrickIdSlots);
    if (m_seat750 == -1 && TeamPoints(seat) >= kRoundEndPoints)
        m_seat750 = seat;
    return points;
}
