// CCardLogic: construction, the base slots it overrides and its empty hooks. The rules of the
// base set (counting, sets, classifiers and finders, the throw check, bidding) are in
// CardLogicRules.cpp and CardLogicFinders.cpp.
#include "rules/CardLogic.h"

#include <algorithm>
#include <cstring>

// The first seven arguments go to the base, which is built before any member here. The bid limits
// and the default bid are stored before the body runs, and ResetRound relies on that when it
// copies the default bid.
CCardLogic::CCardLogic(int tableNo, int roomValue, int levelScale, int chairCount, uint32_t options,
                       int extraArgument, int seventhArgument, int cardIdCount, int packCount, int handLimit,
                       int further1, int further2, int further3, int further4, const int32_t* table16,
                       int turnSeconds, int further5, int further6, int highestBid, int lowestBid,
                       int defaultBid, CardFn valueFn, CardFn suitFn, CardFn faceFn, CardFn scoreFn,
                       CardIdWeightFn idWeightFn, CardWeightFn weightFn)
    : CServerTableBase(tableNo, roomValue, levelScale, chairCount, options, extraArgument, seventhArgument),
      m_cardIdCount(cardIdCount),
      m_packCount(packCount),
      m_handLimit(handLimit),
      m_further{further1, further2, further3, further4},
      m_cardTable{},
      m_hasCardTable(table16 != nullptr),
      m_turnSeconds(turnSeconds),
      m_further2{further5, further6},
      m_highestBid(highestBid),
      m_lowestBid(lowestBid),
      m_defaultBid(defaultBid),
      m_currentBid(defaultBid),
      m_bidCount(0),
      m_bids{},
      m_seatValueCounts{}
{
    // Copies 16 words, so a non-null table16 must point to at least that many. With null the table
    // stays zero, and m_hasCardTable tells that case from a table of zeros.
    if (table16)
        std::memcpy(m_cardTable, table16, sizeof(m_cardTable));
    // Process-wide: the last constructed instance wins (every game instance installs the same).
    InstallCardFunctions({valueFn, suitFn, faceFn, scoreFn, idWeightFn, weightFn});
    // Named with its class because a derived override cannot run yet: the derived part of the
    // object is not built.
    CCardLogic::ResetRound(1);
}

CCardLogic::~CCardLogic()
{
    // The derived part is already destroyed here, so only this layer's reset and the base's can
    // run.
    CCardLogic::ResetRound(1);
}

// ---- base slots ----------------------------------------------------------------------------

void CCardLogic::ResetRound(int full)
{
    // The full flag matters only to the base; the counts and bids below are cleared whatever its
    // value.
    CServerTableBase::ResetRound(full);
    std::memset(m_seatValueCounts, 0, sizeof(m_seatValueCounts));
    std::memset(m_bids, 0, sizeof(m_bids));
    m_bidCount = 0;
    m_currentBid = m_defaultBid;
}

int CCardLogic::GetTableInfoSize()
{
    return static_cast<int>(sizeof(TableInfo));
}

int CCardLogic::GetTableInfo(void* out, int size)
{
    return CServerTableBase::GetTableInfo(out, size);
}

int CCardLogic::BuildTableSnapshot(void* out, int size, int /*viewer*/, int /*lookerOn*/)
{
    if (!out || size <= 0)
        return 0;
    // Clearing must come before FillRecordHead, or it would wipe the head. That hook is virtual,
    // so a derived class can fill the head without replacing this method; the bytes it leaves
    // alone stay 0.
    std::memset(out, 0, static_cast<size_t>(size));
    FillRecordHead(out, size);
    return 1;
}

int CCardLogic::BuildStartInfo(void* out, int size, int /*seat*/, int /*given*/)
{
    if (!out || size <= 0)
        return 0;
    // Same order as in BuildTableSnapshot: zero the record, then let the hook write into it. Seat
    // and given have no effect here.
    std::memset(out, 0, static_cast<size_t>(size));
    FillRecordHead(out, size);
    return 1;
}

int CCardLogic::GetGameResultSize()
{
    return 456;
}

int CCardLogic::ChooseFirstSeat()
{
    // The draw happens only while m_gamesPlayed is exactly 1; at 0, or from 2 on, the stored seat
    // is returned.
    return m_gamesPlayed == 1 ? RandomBelow(m_chairCount) : m_firstSeat;
}

int CCardLogic::ChooseFirstSeatFrom(const void* /*record*/, int /*length*/)
{
    return m_firstSeat;
}

uint32_t CCardLogic::SetPlaying()
{
    return AddStateBits(kTableStatePlaying | kTableStateAwaitThrow);
}

uint32_t CCardLogic::StampState()
{
    return SetStateBits(0);
}

// ---- hooks the game fills in ---------------------------------------------------------------

void CCardLogic::FillRecordHead(void* /*record*/, int /*size*/) {}

int CCardLogic::DealCardTo(int /*seat*/)
{
    return 0;
}

bool CCardLogic::MoveCard(int /*from*/, int /*to*/, int /*id*/)
{
    // Answers true although nothing moves, so at this layer the result is no proof that a card
    // changed place.
    return true;
}

void CCardLogic::AddCardPoints(int /*id*/) {}

int CCardLogic::AwardPot(int /*seat*/)
{
    return 0;
}

bool CCardLogic::SetCardState(int /*id*/, int /*holder*/, int /*state*/)
{
    return false;
}

void CCardLogic::MarkSeatCardsPlayed(int /*seat*/) {}

void CCardLogic::MarkAllCardsPlayed() {}

int CCardLogic::HighestCardOf(int /*seat*/)
{
    return 0;
}

CardEntry* CCardLogic::FindCardEntry(int /*id*/)
{
    // This layer keeps no card entries, so a caller has to test for null before using the result.
    return nullptr;
}

int CCardLogic::ListHand(int /*seat*/, int32_t* /*out*/, int /*max*/)
{
    // Leaves out untouched; the count 0 tells the caller that none of its entries were written.
    return 0;
}

int CCardLogic::RestartSeatClock(int /*seat*/)
{
    return 0;
}

void CCardLogic::OnThrowBonus(const ThrowRequest* /*request*/) {}

void CCardLogic::SpareHook() {}

uint32_t CCardLogic::AwaitThrow()
{
    return SetStateBits(kTableStatePlaying | kTableStateAwaitThrow);
}

int CCardLogic::AfterThrow(ThrowRequest* /*record*/)
{
    return 1;
}

int CCardLogic::AfterPass(void* /*record*/, int /*length*/)
{
    return 1;
}

void CCardLogic::SetLevelValue(int /*level*/) {}

int CCardLogic::GetLevelValue()
{
    return 0;
}

int CCardLogic::OnPlayStart()
{
    return 1;
}

bool CCardLogic::IsWildcard(int /*id*/)
{
    return false;
}

bool CCardLogic::IsSpecialValue(int /*value*/)
{
    return false;
}

bool CCardLogic::BeatsCombination(const CardCombination& table, const CardCombination& candidate)
{
    // Card counts are not compared by this rule; an override is needed where a run must match the
    // length on the table.
    return BaseBeatsCombination(table, candidate);
}

int CCardLogic::PickStrongestCandidate(CombinationList& list)
{
    return PickStrongestReading(list);
}

int CCardLogic::PickBeatingCandidate(const CardCombination& target, CombinationList& list)
{
    // On success record 0 is overwritten, so a caller that still needs the other readings' order
    // must copy the list first.
    return PickBeatingReadingBase(target, list);
}

int CCardLogic::SeatWithPlace(int /*place*/)
{
    // IsValidSeat rejects -1, so the result must be tested before it indexes a seat array.
    return -1;
}

int CCardLogic::SeatValueCount(int seat, int value) const
{
    // The bounds are those of the array, 8 seat slots and values 0..15, so seats 4 to 7 are legal
    // here although IsValidSeat refuses them.
    if (seat < 0 || seat >= kSeatSlots || value < 0 || value >= kValueBuckets)
        return 0;
    return m_seatValueCounts[seat][value];
}
