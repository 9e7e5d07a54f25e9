#pragma once
// CCardLogic: the card-logic layer between the table-logic base and the game's rules engine.
// Its constructor installs the six process-wide card functions; its virtual operations are the
// base rule set (counting by value, same-value sets, the base classifiers and finders, the
// throw check and a bidding round) that CGameLogic overrides where the game differs.
//
// Index: construction | base slots overridden | operations added (slot order) |
//        classifier and finder pairs | accessors | fields
//
// Virtual operations are declared in their slot order. The base finders take their buckets
// with the bucket count and the wildcards, so that none of them shares a signature with the
// game's own (non-virtual) finders of the same name.

#include <cstdint>

#include "rules/Card.h"
#include "rules/CardCombination.h"
#include "rules/GameTableRecords.h"
#include "rules/ServerTableBase.h"
#include "rules/ThrowRequest.h"

// Option bits of the card logic (the table's option word).
constexpr uint32_t kCardOptWildcardsApart = 0x1;
constexpr uint32_t kCardOptBidOnceEach = 0x100000;
constexpr uint32_t kCardOptLowestBidWins = 0x200000;

// State bits of a deal.
constexpr uint32_t kTableStateBidding = 0x10;
constexpr uint32_t kTableStateAwaitThrow = 0x100;

// The next free record of a list of readings, cleared, or null when the list is full (or its
// count is out of range).
inline CardCombination* NextFreeReading(CombinationList& list)
{
    if (list.count < 0 || list.count >= kMaxReadings)
        return nullptr;
    CardCombination* next = &list.records[list.count];
    ClearCombination(*next);
    return next;
}

class CCardLogic : public CServerTableBase {
public:
    static constexpr int kCardTableWords = 16;
    static constexpr int kSeatSlots = 8;
    static constexpr int kMaxBids = 32;
    static constexpr int kBidWords = 7;

    // ---- construction ----------------------------------------------------------------------
    // The seven base arguments, then the card logic's own; table16 may be null.
    CCardLogic(int tableNo, int roomValue, int levelScale, int chairCount, uint32_t options,
               int extraArgument, int seventhArgument, int cardIdCount, int packCount, int handLimit,
               int further1, int further2, int further3, int further4, const int32_t* table16,
               int turnSeconds, int further5, int further6, int highestBid, int lowestBid, int defaultBid,
               CardFn valueFn, CardFn suitFn, CardFn faceFn, CardFn scoreFn, CardIdWeightFn idWeightFn,
               CardWeightFn weightFn);
    ~CCardLogic() override;

    // ---- base slots overridden, in slot order ---------------------------------------------
    // The base's reset, then the per-seat value counts and the bids cleared and the current
    // bid set to the default bid.
    void ResetRound(int full) override;
    int GetTableInfoSize() override;  // 1096
    int GetTableInfo(void* out, int size) override;
    // Clear size bytes, then FillRecordHead; 0 for a null record.
    int BuildTableSnapshot(void* out, int size, int viewer, int lookerOn) override;
    int BuildStartInfo(void* out, int size, int seat, int given) override;
    int GetGameResultSize() override;  // 456
    // A draw below the chair count in the first game, else the stored first seat.
    int ChooseFirstSeat() override;
    int ChooseFirstSeatFrom(const void* record, int length) override;
    uint32_t SetPlaying() override;  // AddStateBits(0x101)
    uint32_t StampState() override;  // SetStateBits(0)

    // ---- operations added, in slot order ---------------------------------------------------
    virtual bool IsGameMessage(int id);
    // The common head of the records (size bytes at record); empty here.
    virtual void FillRecordHead(void* record, int size);
    virtual int DealCardTo(int seat);
    virtual bool MoveCard(int from, int to, int id);
    virtual void AddCardPoints(int id);
    virtual int AwardPot(int seat);
    virtual bool SetCardState(int id, int holder, int state);
    virtual void MarkSeatCardsPlayed(int seat);
    virtual void MarkAllCardsPlayed();
    virtual int HighestCardOf(int seat);
    virtual CardEntry* FindCardEntry(int id);
    // The ids of the seat's in-hand cards (at most max and the hand limit); their number.
    virtual int ListHand(int seat, int32_t* out, int max);
    virtual bool OwnsCards(int seat, const int32_t* ids, int n);
    // The seat field is the request's third word (length bytes at request, at least 12).
    virtual bool IsTurnRequest(const void* request, int length);
    virtual bool ValidateThrow(const ThrowRequest* request);
    virtual int ApplyThrow(ThrowRequest* request);
    virtual int RestartSeatClock(int seat);
    virtual void OnThrowBonus(const ThrowRequest* request);
    virtual void SpareHook();
    virtual uint32_t AwaitThrow();
    virtual int AfterThrow(ThrowRequest* record);
    // record: the 56-byte pass request (PassRequest), written with the outcome.
    virtual int AfterPass(void* record, int length);
    virtual void SetLevelValue(int level);
    // 0: no level, so the weight is the value and the jokers weigh 21 and 22.
    virtual int GetLevelValue();
    // Entries that are at least 0 and below the number of card ids.
    virtual int CountCards(const int32_t* ids, int n);
    virtual int HandSize(int seat);
    virtual int PartnerSeat(int seat);
    // request: seat, passed flag and bid at bytes 12, 16 and 20 (length at least 24).
    virtual int PlaceBid(const void* request, int length, int* done);
    virtual int StartAfterBidding();
    virtual int OnPlayStart();
    // Clears the n buckets, then counts the valid ids by value; the number counted.
    virtual int CountByValue(const int32_t* ids, int n, int32_t* buckets, int bucketCount, int* wildcards);
    virtual bool IsWildcard(int id);
    virtual bool IsSpecialValue(int value);
    virtual int SumSpecialValues(const int32_t* buckets, int n, int except);
    virtual int FindHighestSameRank(const int32_t* buckets, int n, int size, int wildcards);
    virtual int FindSameRank(const int32_t* buckets, int n, int size, int wildcards, uint32_t above);
    virtual bool FindTripleAndPair(const int32_t* buckets, int n, int tripleSize, int pairSize, int wildcards,
                                   uint32_t above, int* triple, int* pair);
    virtual int TakeHighestSameRank(int32_t* buckets, int n, int size, int* wildcards);
    virtual bool ClassifyCards(int seat, const int32_t* ids, int n, CombinationList& list, uint32_t mask);
    virtual bool BeatsCombination(const CardCombination& table, const CardCombination& candidate);
    // 1 when record 0 holds the strongest reading; 0 for an empty list.
    virtual int PickStrongestCandidate(CombinationList& list);
    // Nonzero when a reading was chosen into record 0 (count 1); 0 leaves the list unchanged.
    virtual int PickBeatingCandidate(const CardCombination& target, CombinationList& list);
    virtual int FindLowestAbove(const int32_t* buckets, int n, uint32_t above);
    // Moves n cards of the value (and suit, unless -1) from src into dst from its first free
    // slot, natural cards first, then wildcards; the moved block sorted by id. The number moved.
    virtual int ExtractCards(int32_t* dst, int dstLen, int32_t* src, int srcLen, int value, int n, int suit);

    // ---- classifier and finder pairs -------------------------------------------------------
    // Classifiers: (ids, n, valid ids in the selection, list); finders: (ids, n, value buckets,
    // their number, wildcards, record in/out[, size]); a finder changes the record only when
    // it finds a reading. A size of 0 lets the bomb finders try every size.
    virtual bool ClassifySingle(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindSingleAbove(const int32_t* ids, int n, CardCombination& record);
    virtual bool ClassifyPair(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindPairAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                               int wildcards, CardCombination& record);
    virtual bool ClassifyTriple(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindTripleAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                 int wildcards, CardCombination& record);
    virtual bool ClassifyBomb(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindBombAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                               int wildcards, CardCombination& record, int size);
    virtual bool ClassifyLongBomb(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindLongBombAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                   int wildcards, CardCombination& record, int size);
    virtual bool ClassifyTripleWithPair(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindTripleWithPairAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                         int wildcards, CardCombination& record);
    virtual bool ClassifyStraight(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindStraightAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                   int wildcards, CardCombination& record, int len);
    virtual bool ClassifyPairRun(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindPairRunAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                  int wildcards, CardCombination& record, int pairs);
    virtual bool ClassifyTripleRun(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindTripleRunAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                    int wildcards, CardCombination& record, int triples);
    virtual bool ClassifyTripleWithPairRun(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindTripleWithPairRunAbove(const int32_t* ids, int n, const int32_t* buckets,
                                            int bucketCount, int wildcards, CardCombination& record,
                                            int runs);
    virtual bool ClassifyStraightFlush(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindStraightFlushAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                        int wildcards, CardCombination& record, int len);
    virtual bool ClassifyFourJokers(const int32_t* ids, int n, int count, CombinationList& list);
    virtual bool FindFourJokersAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                     int wildcards, CardCombination& record);
    virtual bool ClassifyAny(const int32_t* ids, int n, int count, CombinationList& list);
    // The seat with the finishing place; CCardLogic keeps no finishing order, so -1.
    virtual int SeatWithPlace(int place);

    // ---- accessors -------------------------------------------------------------------------
    int CardIdCount() const { return m_cardIdCount; }
    int PackCount() const { return m_packCount; }
    int HandLimit() const { return m_handLimit; }
    int TurnSeconds() const { return m_turnSeconds; }
    int CurrentBid() const { return m_currentBid; }
    int BidCount() const { return m_bidCount; }
    // The seat's count of cards of a value (0 outside the seats and values).
    int SeatValueCount(int seat, int value) const;

protected:
    // The weight of a value at the current level, and the plain value's (level -1).
    int WeightOfValue(int value);
    // The record's value as the bound of a finder of type (same type and, when count > 0,
    // as many cards); false when the record is of the type with another number of cards.
    static bool BoundFor(const CardCombination& record, uint32_t type, int count, uint32_t* bound);
    // Fills a reading: type, mask, value, ids cleared; cards are moved in by the caller.
    static void StartReading(CardCombination& record, uint32_t type, uint32_t mask, uint32_t value);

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
