#pragma once
// CCardLogic: the card-logic layer between the table-logic base and the game's rules engine.
// Its constructor installs the six process-wide card functions; its virtual operations are the
// base rule set that CGameLogic overrides where the game differs.
//
// Virtual operations are declared in their slot order; the ones of the base rule set that this
// header does not list yet join in that order.

#include <cstdint>

#include "rules/Card.h"
#include "rules/CardCombination.h"
#include "rules/ServerTableBase.h"

class CCardLogic : public CServerTableBase {
public:
    static constexpr int kCardTableWords = 16;
    static constexpr int kSeatSlots = 8;
    static constexpr int kMaxBids = 32;
    static constexpr int kBidWords = 7;

    // The seven base arguments, then the card logic's own; table16 may be null.
    CCardLogic(int tableNo, int roomValue, int levelScale, int chairCount, uint32_t options,
               int extraArgument, int seventhArgument, int cardIdCount, int packCount,
               int handLimit, int further1, int further2, int further3, int further4,
               const int32_t* table16, int turnSeconds, int further5, int further6,
               int highestBid, int lowestBid, int defaultBid, CardFn valueFn, CardFn suitFn,
               CardFn faceFn, CardFn scoreFn, CardIdWeightFn idWeightFn, CardWeightFn weightFn);
    ~CCardLogic() override;

    // The base's reset, then the per-seat value counts and the bids cleared and the current
    // bid set to the default bid.
    void ResetRound(int full) override;

    virtual void SetLevelValue(int level);
    // 0: no level, so the weight is the value and the jokers weigh 21 and 22.
    virtual int GetLevelValue();

    // Entries that are at least 0 and below the number of card ids.
    virtual int CountCards(const int32_t* ids, int n);

    virtual bool BeatsCombination(const CardCombination& table, const CardCombination& candidate);
    // 1 when record 0 holds the strongest reading; 0 for an empty list.
    virtual int PickStrongestCandidate(CombinationList& list);
    // Nonzero when a reading was chosen into record 0 (count 1); 0 leaves the list unchanged.
    virtual int PickBeatingCandidate(const CardCombination& target, CombinationList& list);

    int CardIdCount() const { return m_cardIdCount; }
    int PackCount() const { return m_packCount; }
    int HandLimit() const { return m_handLimit; }
    int TurnSeconds() const { return m_turnSeconds; }

protected:
    int m_cardIdCount;
    int m_packCount;
    int m_handLimit;
    int m_further[4];
    int32_t m_cardTable[kCardTableWords];
    bool m_hasCardTable;
    int m_turnSeconds;
    int m_further2[2];
    int m_highestBid;
    int m_lowestBid;
    int m_defaultBid;

    int m_currentBid;
    int m_bidCount;
    int32_t m_bids[kMaxBids][kBidWords];
    int32_t m_seatValueCounts[kSeatSlots][kValueBuckets];
};
