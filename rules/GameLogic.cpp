#include "rules/GameLogic.h"

CGameLogic::CGameLogic(int tableNo, int roomValue, int levelScale, int chairCount,
                       uint32_t options, int extraArgument, int seventhArgument, int cardIdCount,
                       int packCount, int handLimit, int further1, int further2, int further3,
                       int further4, const int32_t* table16, int turnSeconds, int further5,
                       int further6, int highestBid, int lowestBid, int defaultBid,
                       CardFn valueFn, CardFn suitFn, CardFn faceFn, CardFn scoreFn,
                       CardIdWeightFn idWeightFn, CardWeightFn weightFn)
    : CCardLogic(tableNo, roomValue, levelScale, chairCount, options, extraArgument,
                 seventhArgument, cardIdCount, packCount, handLimit, further1, further2, further3,
                 further4, table16, turnSeconds, further5, further6, highestBid, lowestBid,
                 defaultBid, valueFn, suitFn, faceFn, scoreFn, idWeightFn, weightFn),
      m_levelValue(1)
{
}

CGameLogic::CGameLogic()
    : CGameLogic(-1, -1, 1, 4, 0, 0, 3, kCardIdCount, kPackCount, kMaxHandCards, 0, 16, 13, 0,
                 nullptr, 30, 4, 2, 400, 0, 100, &CardValueCallback, &CardSuitCallback,
                 &CardFaceCallback, &CardScoreCallback, &CardIdWeightCallback,
                 &CardWeightCallback)
{
}

CGameLogic::~CGameLogic() = default;

void CGameLogic::SetLevelValue(int level)
{
    m_levelValue = level;
}

int CGameLogic::GetLevelValue()
{
    return m_levelValue;
}

bool CGameLogic::BeatsCombination(const CardCombination& table, const CardCombination& candidate)
{
    return GameBeatsCombination(table, candidate);
}

int CGameLogic::PickBeatingCandidate(const CardCombination& target, CombinationList& list)
{
    return PickBeatingReadingGame(target, list);
}
