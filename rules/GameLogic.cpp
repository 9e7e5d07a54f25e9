// CGameLogic: construction and destruction, the resets, the table status and the small
// answers of the rules engine (game messages, level value, idle and playing, the seat to act).
#include "rules/GameLogic.h"

#include <algorithm>
#include <cstring>

#include "host/Paths.h"

// Sets up, clears and queries the state of one table's rules engine. The current deal lives in a
// TableSnapshot that GetStatus creates on first use, while values that outlast a deal, such as the
// saved carried points and the new-round flag, stay in members. ResetRound joins the two: it
// empties the snapshot, then refills the carried points from those members, so they must be right
// before it runs. The playing bit of m_state and m_betweenRounds together separate idle from
// playing, and GetSeatToAct builds on that answer.
CGameLogic::CGameLogic(int tableNo, int roomValue, int levelScale, int chairCount, uint32_t options,
                       int extraArgument, int seventhArgument, int cardIdCount, int packCount, int handLimit,
                       int further1, int further2, int further3, int further4, const int32_t* table16,
                       int turnSeconds, int further5, int further6, int highestBid, int lowestBid,
                       int defaultBid, CardFn valueFn, CardFn suitFn, CardFn faceFn, CardFn scoreFn,
                       CardIdWeightFn idWeightFn, CardWeightFn weightFn)
    : CCardLogic(tableNo, roomValue, levelScale, chairCount, options, extraArgument, seventhArgument,
                 cardIdCount, packCount, handLimit, further1, further2, further3, further4, table16,
                 turnSeconds, further5, further6, highestBid, lowestBid, defaultBid, valueFn, suitFn, faceFn,
                 scoreFn, idWeightFn, weightFn),
      m_lastRequestWord{},
      m_modeWord(0),
      m_savedCarried{},
      m_offtime(30),
      m_throwSeconds(15),
      m_roundNumber(1),
      m_newRound(1),
      m_roundFinished(0),
      m_restartMarks{},
      m_history{},
      m_historyTotals{},
      m_roundBlock{},
      m_roundBlockCount(0),
      m_dealFirstSeat(-1),
      m_turnedCardSeat(-1),
      m_turnedCard(-1),
      m_nextFirstSeat(-1),
      m_seat750(-1),
      m_roundStartTick(0),
      m_betweenRounds(1),
      m_ownBlock{},
      m_scoresSettled(0)
{
    std::fill(std::begin(m_entryOfId), std::end(m_entryOfId), static_cast<int16_t>(-1));
    // The base constructor cannot dispatch to this override, so the reset has to run here. It also
    // creates the table status through GetStatus.
    CGameLogic::ResetRound(1);
    std::memset(m_ownBlock, 0, sizeof(m_ownBlock));
    for (int seat = 0; seat < kSeats; ++seat) {
        m_seatWordsA[seat][0] = m_seatWordsA[seat][1] = -1;
        m_seatWordsB[seat][0] = m_seatWordsB[seat][1] = 0;
    }
}

CGameLogic::CGameLogic()
    : CGameLogic(-1, -1, 1, 4, 0, 0, 3, kCardIdCount, kPackCount, kMaxHandCards, 0, 16, 13, 0, nullptr, 30, 4,
                 2, 400, 0, 100, &CardValueCallback, &CardSuitCallback, &CardFaceCallback, &CardScoreCallback,
                 &CardIdWeightCallback, &CardWeightCallback)
{
}

CGameLogic::~CGameLogic()
{
    // Must come before the status is released: the reset goes through GetStatus, which would
    // allocate a new record if m_status were already empty.
    CGameLogic::ResetRound(1);
    m_status.reset();
    m_dealtHands.reset();  // made at the first deal, freed once here
}

// ---- table status --------------------------------------------------------------------------

TableSnapshot* CGameLogic::GetStatus()
{
    // The record stays owned by m_status and is reused by later resets, which clear it in place,
    // so the returned pointer holds until the destructor.
    if (!m_status) {
        m_status = std::make_unique<TableSnapshot>();
        InitTableStatus(*m_status);
    }
    return m_status.get();
}

void InitTableStatus(TableSnapshot& status)
{
    // Zeroing comes first because the lines below overwrite parts of it. Id 0 is a real card, so
    // empty id slots need -1 instead of the zero left here.
    std::memset(&status, 0, sizeof(status));
    status.tableSeat = -1;
    status.levelValue = 1;
    FillMinusOne(status.head.handIds, kRecordHandCards);
    FillMinusOne(status.trickIds, kTrickIdSlots);
    for (SeatRecord& seat : status.seats)
        seat.throwSeconds = 15;
}

// Hides the free function of the same name, hence the :: in the call; without it the method would
// call itself. The id-to-entry index is cleared too, since it describes entries that have just
// been wiped.
void CGameLogic::InitTableStatus(TableSnapshot& status)
{
    ::InitTableStatus(status);
    std::fill(std::begin(m_entryOfId), std::end(m_entryOfId), static_cast<int16_t>(-1));
}

void CGameLogic::OnStartPrepare()
{
    GetStatus();
}

// ---- resets --------------------------------------------------------------------------------

void CGameLogic::ResetRound(int full)
{
    CCardLogic::ResetRound(full);
    TableSnapshot& status = *GetStatus();
    InitTableStatus(status);
    m_throwSeconds = 15;
    m_roundFinished = 0;
    // A partial reset leaves m_newRound, m_savedCarried and m_nextFirstSeat alone, which is how
    // points and the chosen first seat pass from one deal to the next.
    if (full) {
        m_roundNumber = 1;
        m_newRound = 1;
        std::fill(std::begin(m_savedCarried), std::end(m_savedCarried), 0);
        std::fill(std::begin(m_restartMarks), std::end(m_restartMarks), 0);
        std::memset(m_history, 0, sizeof(m_history));
        std::memset(m_historyTotals, 0, sizeof(m_historyTotals));
        std::memset(m_roundBlock, 0, sizeof(m_roundBlock));
        m_roundBlockCount = 0;
        m_roundStartTick = 0;
        m_nextFirstSeat = -1;
        m_betweenRounds = 1;
    }
    m_seat750 = -1;
    m_turnedCardSeat = -1;
    m_turnedCard = -1;
    // A full reset has just set m_newRound, so it always takes this branch. Otherwise the zeroed
    // snapshot gets its carried points back: with m_savedCarried[2] at 200, seat 2 starts the deal
    // with 200 carried and 0 captured.
    if (m_newRound) {
        for (SeatRecord& seat : status.seats)
            seat.carried = 0;
        std::memset(m_roundBlock, 0, sizeof(m_roundBlock));
        m_roundBlockCount = 0;
    } else {
        for (int seat = 0; seat < kSeats; ++seat)
            status.seats[seat].carried = m_savedCarried[seat];
    }
    for (SeatRecord& seat : status.seats) {
        seat.word5 = 0;
        seat.captured = 0;
    }
    std::fill(std::begin(m_restartMarks), std::end(m_restartMarks), 0);
}

void CGameLogic::ResetGameState()
{
    CServerTableBase::ResetGameState();
    std::memset(m_history, 0, sizeof(m_history));
    std::memset(m_historyTotals, 0, sizeof(m_historyTotals));
    std::memset(m_roundBlock, 0, sizeof(m_roundBlock));
    m_roundBlockCount = 0;
    m_throwSeconds = 15;
    m_roundNumber = 1;
    std::fill(std::begin(m_savedCarried), std::end(m_savedCarried), 0);
    // Makes the next ResetRound start the seats at 0 carried points even when it is not a full
    // one.
    m_newRound = 1;
}

// ---- small answers -------------------------------------------------------------------------

bool CGameLogic::IsGameMessage(int id)
{
    // Adds five ids to those the base accepts, both ends of the range included.
    return CCardLogic::IsGameMessage(id) || (id >= 19840340 && id <= 19840344);
}

void CGameLogic::SetLevelValue(int level)
{
    // The level is kept in the status, so a ResetRound puts it back to 1 and it has to be set
    // again afterwards.
    GetStatus()->levelValue = level;
}

int CGameLogic::GetLevelValue()
{
    return GetStatus()->levelValue;
}

int CGameLogic::IsIdle()
{
    // Exact opposite of IsPlaying; change both conditions together.
    return !(m_state & kTableStatePlaying) && m_betweenRounds != 0;
}

int CGameLogic::IsPlaying(int /*word1*/, int /*word2*/)
{
    return (m_state & kTableStatePlaying) || m_betweenRounds == 0;
}

bool CGameLogic::IsFinishingOrderMode()
{
    return (RightsWord(0) & 0x8) != 0;
}

int CGameLogic::GetSeatToAct(int seat, int seconds)
{
    if (IsPlaying(0, 0)) {
        const uint32_t idle = Now() - m_activityTick;
        // Another seat is answered with the current one only after the wait has fully passed: with
        // 20 seconds, an idle time of 20000 ms still returns seat and 20001 returns m_currentSeat.
        // A negative wait counts as 0.
        if (seat != m_currentSeat && idle > static_cast<uint32_t>(std::max(seconds, 0)) * 1000u)
            return m_currentSeat;
        return seat;
    }
    if (!IsFinishingOrderMode())
        return m_newRound ? -1 : seat;
    // The lowest seat without a restart mark is named first; once all are marked, the caller's own
    // seat comes back.
    for (int i = 0; i < kSeats && i < m_chairCount; ++i)
        if (m_restartMarks[i] == 0)
            return i;
    return seat;
}

int CGameLogic::ChooseFirstSeat()
{
    if (m_nextFirstSeat >= 0 && m_nextFirstSeat < kSeats)
        return m_nextFirstSeat;
    return RandomBelow(kSeats);
}

int CGameLogic::ChooseFirstSeatFrom(const void* /*record*/, int /*length*/)
{
    // Places are zeroed by a reset, so before any seat holds place 1 the search gives -1 and the
    // choice is random.
    const int first = SeatWithPlace(1);
    return first >= 0 ? first : RandomBelow(m_chairCount);
}

int CGameLogic::SeatWithPlace(int place)
{
    const TableSnapshot& status = *GetStatus();
    for (int seat = 0; seat < kSeats; ++seat)
        if (status.place[seat] == place)
            return seat;
    return -1;
}

bool CGameLogic::CheckDeck()
{
    const TableSnapshot& status = *GetStatus();
    int seen[kCardsPerPack] = {};
    for (const CardEntry& entry : status.cards) {
        // The id is checked before it is used, as a negative one would index outside seen.
        if (!IsValidCardId(entry.id))
            return false;
        // Copies of a card are 54 ids apart, so 5, 59 and 113 all count in slot 5, which must
        // reach 3 with three packs. A freshly cleared status fails, because its entries all hold
        // id 0.
        ++seen[entry.id % kCardsPerPack];
    }
    return std::all_of(std::begin(seen), std::end(seen), [this](int n) { return n == m_packCount; });
}

std::string CGameLogic::GetSettingsPath()
{
    return host::JoinPath(host::GetDataFolder(), "PxJtSvr.ini");
}

// ---- driver's setters and accessors --------------------------------------------------------

void CGameLogic::SetSeatTurnSeconds(int seat, int seconds)
{
    // ResetRound zeroes this value with the rest of the status, so it must be set after the reset.
    if (seat >= 0 && seat < kSeats)
        GetStatus()->seats[seat].turnSeconds = seconds;
}

void CGameLogic::SetRoundBlock(const int32_t* words, int count)
{
    // Null words or a negative count empty the block, and a count of 80 is cut to 60.
    const int n = words ? std::clamp(count, 0, kRoundBlockWords) : 0;
    // Clearing first leaves no old words behind a shorter block. The source must therefore not lie
    // inside m_roundBlock.
    std::memset(m_roundBlock, 0, sizeof(m_roundBlock));
    if (n > 0)
        std::memcpy(m_roundBlock, words, sizeof(int32_t) * static_cast<size_t>(n));
    m_roundBlockCount = n;
}

void CGameLogic::SetRoundBlock(const int32_t* words, int count, int entries)
{
    SetRoundBlock(words, count);
    // Has to follow the copy, which sets the count to the number of words; 8 words with 2 entries
    // end with a count of 2.
    m_roundBlockCount = std::clamp(entries, 0, kRoundBlockWords);
}

int CGameLogic::SavedCarried(int seat) const
{
    return seat >= 0 && seat < kSeats ? m_savedCarried[seat] : 0;
}

int32_t CGameLogic::History(int seat, int column) const
{
    // History rows run to kTableMaxChairs, not kSeats. The 0 for a bad index looks the same as a
    // stored 0.
    if (seat < 0 || seat >= kTableMaxChairs || column < 0 || column >= kHistoryRounds)
        return 0;
    return m_history[seat][column];
}

int32_t CGameLogic::HistoryTotal(int seat) const
{
    return seat >= 0 && seat < kTableMaxChairs ? m_historyTotals[seat] : 0;
}

int32_t CGameLogic::LastRequestWord(int seat) const
{
    return seat >= 0 && seat < kSeats ? m_lastRequestWord[seat] : 0;
}

// ---- beat and pick rules -------------------------------------------------------------------

bool CGameLogic::BeatsCombination(const CardCombination& table, const CardCombination& candidate)
{
    return GameBeatsCombination(table, candidate);
}

int CGameLogic::PickBeatingCandidate(const CardCombination& target, CombinationList& list)
{
    return PickBeatingReadingGame(target, list);
}
