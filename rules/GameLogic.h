#pragma once
// CGameLogic: the game's rules engine on top of the card logic. This header holds its card
// functions over id lists, its beat and pick rules and the game's combination search: one
// classifier and one finder per type family, the group and joker type tables, the double
// bomb's component lister and 510K picker.
//
// Index: construction | virtual overrides | id lists | search | classifiers | finders |
//        double-bomb helpers
//
// The search is non-virtual. Finders read the record they are given as the lower bound and
// overwrite it only when they find a reading; their cards come from a private copy of the
// selection (its valid ids, at most 64), so the selection itself is never changed.

#include <cstdint>

#include "rules/CardLogic.h"

struct GameSelection;

class CGameLogic : public CCardLogic {
public:
    static constexpr int kMaxSelection = kMaxCombinationCards;  // ids a search looks at
    static constexpr int kMaxBombParts = 16;
    static constexpr int kBombPassCount = 3;
    static constexpr int kUsed510KSlots = 6;

    // ---- construction ----------------------------------------------------------------------
    CGameLogic(int tableNo, int roomValue, int levelScale, int chairCount, uint32_t options,
               int extraArgument, int seventhArgument, int cardIdCount, int packCount,
               int handLimit, int further1, int further2, int further3, int further4,
               const int32_t* table16, int turnSeconds, int further5, int further6,
               int highestBid, int lowestBid, int defaultBid, CardFn valueFn, CardFn suitFn,
               CardFn faceFn, CardFn scoreFn, CardIdWeightFn idWeightFn, CardWeightFn weightFn);
    // The game's instance: 4 chairs, 3 packs of 54, hands of up to 41 cards, the game's six
    // card functions.
    CGameLogic();
    ~CGameLogic() override;

    // ---- virtual overrides -----------------------------------------------------------------
    void SetLevelValue(int level) override;
    int GetLevelValue() override;
    // Entries that are valid ids (0..161), wherever they stand.
    int CountCards(const int32_t* ids, int n) override;
    bool BeatsCombination(const CardCombination& table, const CardCombination& candidate) override;
    int PickBeatingCandidate(const CardCombination& target, CombinationList& list) override;

    // ---- id lists --------------------------------------------------------------------------
    // Adds one to buckets[weight] (weight with the current level value) for every valid id;
    // the caller clears the kWeightBuckets buckets. Returns the number counted.
    int CountByOrderValue(const int32_t* ids, int n, int32_t* buckets);
    // Moves n ids of the weight from src into dst from its first kNoCard slot, src slots
    // becoming kNoCard, then sorts the moved block by id. With fewer such ids in src (or too
    // little room in dst) it moves what it can and leaves them in source order. Returns the
    // number moved.
    int ExtractCardsOfWeight(int32_t* dst, int dstLen, int32_t* src, int srcLen, int weight, int n);
    // Moves the first src entry equal to a valid id into dst's first slot holding no valid id.
    bool MoveCardId(int32_t* dst, int dstLen, int32_t* src, int srcLen, int id);

    // ---- search ----------------------------------------------------------------------------
    // Every reading of the selection (at most 5) of the types in mask, into list (whose count
    // is set here). table is the combination on the table (type 0 when empty): only the double
    // bomb starts from it. seat is not used.
    bool FindCombinations(int seat, const int32_t* ids, int n, CombinationList& list,
                          CardCombination table, uint32_t mask);

    static uint32_t GroupTypeBits(int size, bool wantMask);
    static uint32_t JokerGroupTypeBits(int jokers, bool wantMask);

    // ---- classifiers -----------------------------------------------------------------------
    // (ids, n, valid ids in the selection, list): each records at most one reading.
    bool MatchSingle(const int32_t* ids, int n, int count, CombinationList& list);
    bool MatchPair(const int32_t* ids, int n, int count, CombinationList& list);
    bool MatchStraight(const int32_t* ids, int n, int count, CombinationList& list, int len);
    bool MatchPairRun(const int32_t* ids, int n, int count, CombinationList& list, int pairs);
    bool MatchSameRankGroup(const int32_t* ids, int n, int count, CombinationList& list,
                            int size);
    bool Match510K(const int32_t* ids, int n, int count, CombinationList& list);
    bool MatchJokerGroup(const int32_t* ids, int n, int count, CombinationList& list,
                         int jokers);
    bool MatchDoubleBomb(const int32_t* ids, int n, int count, CombinationList& list,
                         const CardCombination& table);

    // ---- finders ---------------------------------------------------------------------------
    // (ids, n, weight buckets from CountByOrderValue, their number, record in/out).
    bool FindSingleAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                         CardCombination& record);
    bool FindPairAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                       CardCombination& record);
    bool FindStraightAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                           CardCombination& record, int len);
    bool FindPairRunAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                          CardCombination& record, int pairs);
    bool FindSameRankGroupAbove(const int32_t* ids, int n, const int32_t* buckets,
                                int bucketCount, CardCombination& record, int size);
    // The first 5-10-K triple (5s, 10s, Ks walked in selection order) above the bound, not
    // the weakest.
    bool Find510KAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                       CardCombination& record);
    bool FindJokerGroupAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                             CardCombination& record, int jokers);
    // Two bomb parts; never while the record's type is 0, so a double bomb cannot lead.
    bool FindDoubleBombAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                             CardCombination& record);

    // ---- double-bomb helpers ---------------------------------------------------------------
    // The component values of pass 0, 1 or 2 (at most max written); returns their number.
    int ListBombParts(const int32_t* ids, int n, uint32_t* out, int max, int pass);
    // The best 510K value whose ids are not in used (kUsed510KSlots slots, kNoCard when free),
    // 0 when none; its ids go into used's free slots.
    uint32_t FindBest510K(const int32_t* ids, int n, int32_t* used);

protected:
    // Until the table status exists the level value lives here; it starts as the status's
    // default (1: the 2s are the level cards).
    int m_levelValue;

private:
    // The cards of a double bomb read back from its two parts out of the search's copy of the
    // selection; false when a part is missing.
    bool ReadBackDoubleBomb(GameSelection& selection, uint32_t low, uint32_t high,
                            CardCombination& out);
};
