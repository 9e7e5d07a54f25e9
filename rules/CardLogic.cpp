#include "rules/CardLogic.h"

#include <algorithm>
#include <cstring>

CCardLogic::CCardLogic(int tableNo, int roomValue, int levelScale, int chairCount,
                       uint32_t options, int extraArgument, int seventhArgument, int cardIdCount,
                       int packCount, int handLimit, int further1, int further2, int further3,
                       int further4, const int32_t* table16, int turnSeconds, int further5,
                       int further6, int highestBid, int lowestBid, int defaultBid,
                       CardFn valueFn, CardFn suitFn, CardFn faceFn, CardFn scoreFn,
                       CardIdWeightFn idWeightFn, CardWeightFn weightFn)
    : CServerTableBase(tableNo, roomValue, levelScale, chairCount, options, extraArgument,
                       seventhArgument),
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
    if (table16)
        std::memcpy(m_cardTable, table16, sizeof(m_cardTable));
    // Process-wide: the last constructed instance wins (every game instance installs the same).
    InstallCardFunctions({valueFn, suitFn, faceFn, scoreFn, idWeightFn, weightFn});
    CCardLogic::ResetRound(1);
}

CCardLogic::~CCardLogic()
{
    CCardLogic::ResetRound(1);
}

void CCardLogic::ResetRound(int full)
{
    CServerTableBase::ResetRound(full);
    std::memset(m_seatValueCounts, 0, sizeof(m_seatValueCounts));
    std::memset(m_bids, 0, sizeof(m_bids));
    m_bidCount = 0;
    m_currentBid = m_defaultBid;
}

void CCardLogic::SetLevelValue(int /*level*/) {}

int CCardLogic::GetLevelValue()
{
    return 0;
}

int CCardLogic::CountCards(const int32_t* ids, int n)
{
    if (!ids)
        return 0;
    return static_cast<int>(
        std::count_if(ids, ids + std::max(n, 0),
                      [this](int32_t id) { return id >= 0 && id < m_cardIdCount; }));
}

bool CCardLogic::BeatsCombination(const CardCombination& table, const CardCombination& candidate)
{
    return BaseBeatsCombination(table, candidate);
}

int CCardLogic::PickStrongestCandidate(CombinationList& list)
{
    return PickStrongestReading(list);
}

int CCardLogic::PickBeatingCandidate(const CardCombination& target, CombinationList& list)
{
    return PickBeatingReadingBase(target, list);
}
