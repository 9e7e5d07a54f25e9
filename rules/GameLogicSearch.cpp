// The game's combination search: the fixed classifier order and the classifiers, which read a
// selection as one type each and hand the weakest reading of exactly the selected cards to the
// list.
#include <iterator>

#include "rules/GameLogic.h"

// ---- type tables ---------------------------------------------------------------------------

namespace {

struct TypeBits {
    uint32_t type;
    uint32_t mask;
};

// Same-weight groups of 3..12 cards.
constexpr TypeBits kGroupBits[] = {
    {kGameGroup3, 0x27},     {kGameGroup4, 0x67},      {kGameGroup5, 0x3E7},   {kGameGroup6, 0xFE7},
    {kGameGroup7, 0x3FE7},   {kGameGroup8, 0xFFE7},    {kGameGroup9, 0x3FFE7}, {kGameGroup10, 0x7FFE7},
    {kGameGroup11, 0xFFFE7}, {kGameGroup12, 0x1FFFE7},
};
static_assert(std::size(kGroupBits) == kMaxGroupSize - kMinGroupSize + 1, "sizes 3..12");

// Joker groups of 2..6: own bit in the mask only for 2 and 3 jokers; two groups of four or
// more jokers never meet in three packs.
constexpr TypeBits kJokerBits[] = {
    {kGameJokers2, 0x1E7},  {kGameJokers3, 0x7E7},  {kGameJokers4, 0xFE7},
    {kGameJokers5, 0x3FE7}, {kGameJokers6, 0xFFE7},
};
static_assert(std::size(kJokerBits) == kMaxJokerGroup - kMinJokerGroup + 1, "jokers 2..6");

}  // namespace

uint32_t CGameLogic::GroupTypeBits(int size, bool wantMask)
{
    if (size < kMinGroupSize || size > kMaxGroupSize)
        return 0;
    const TypeBits& bits = kGroupBits[size - kMinGroupSize];
    return wantMask ? bits.mask : bits.type;
}

uint32_t CGameLogic::JokerGroupTypeBits(int jokers, bool wantMask)
{
    if (jokers < kMinJokerGroup || jokers > kMaxJokerGroup)
        return 0;
    const TypeBits& bits = kJokerBits[jokers - kMinJokerGroup];
    return wantMask ? bits.mask : bits.type;
}

// ---- search --------------------------------------------------------------------------------

bool CGameLogic::FindCombinations(int /*seat*/, const int32_t* ids, int n, CombinationList& list,
                                  CardCombination table, uint32_t mask)
{
    ClearCombinationList(list);
    if (!ids || n <= 0)
        return false;
    const int count = CGameLogic::CountCards(ids, n);
    if (count == 0)
        return false;

    if (mask & kGameSingle)
        MatchSingle(ids, n, count, list);
    if (mask & kGamePair)
        MatchPair(ids, n, count, list);
    if (mask & kGameStraight)
        for (int len = 3; len <= 12; ++len)
            MatchStraight(ids, n, count, list, len);
    if (mask & kGamePairRun)
        for (int pairs = 3; pairs <= 12; ++pairs)
            MatchPairRun(ids, n, count, list, pairs);
    for (int size = kMinGroupSize; size <= kMaxGroupSize; ++size)
        if (mask & GroupTypeBits(size, false))
            MatchSameRankGroup(ids, n, count, list, size);
    if (mask & kGame510K)
        Match510K(ids, n, count, list);
    for (int jokers = kMinJokerGroup; jokers <= kMaxJokerGroup; ++jokers)
        if (mask & JokerGroupTypeBits(jokers, false))
            MatchJokerGroup(ids, n, count, list, jokers);
    if (mask & kGameDoubleBomb)
        MatchDoubleBomb(ids, n, count, list, table);
    return list.count > 0;
}

// ---- classifiers ---------------------------------------------------------------------------
// Each refuses when n is not positive, the list is full or the selection does not hold the
// number of cards its type needs; otherwise its finder looks for the weakest reading, which,
// the numbers being equal, is the selection itself.

namespace {

// Hands the next record, cleared, and the selection's weight buckets to find; raises the list
// count when it records a reading.
template <typename Find>
bool Classify(CGameLogic& logic, const int32_t* ids, int n, CombinationList& list, Find&& find)
{
    CardCombination* next = NextFreeReading(list);
    if (!next)
        return false;
    int32_t buckets[kWeightBuckets] = {};
    logic.CountByOrderValue(ids, n, buckets);
    if (!find(buckets, *next))
        return false;
    ++list.count;
    return true;
}

}  // namespace

bool CGameLogic::MatchSingle(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (!ids || n <= 0 || count != 1 || !IsValidCardId(ids[0]))
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        return FindSingleAbove(ids, n, buckets, kWeightBuckets, next);
    });
}

bool CGameLogic::MatchPair(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (!ids || n <= 0 || count != 2)
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        return FindPairAbove(ids, n, buckets, kWeightBuckets, next);
    });
}

bool CGameLogic::MatchStraight(const int32_t* ids, int n, int count, CombinationList& list, int len)
{
    if (!ids || n <= 0 || len < 3 || len > 12 || count != len)
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        return FindStraightAbove(ids, n, buckets, kWeightBuckets, next, len);
    });
}

bool CGameLogic::MatchPairRun(const int32_t* ids, int n, int count, CombinationList& list, int pairs)
{
    if (!ids || n <= 0 || pairs < 3 || pairs > 12 || count != 2 * pairs)
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        return FindPairRunAbove(ids, n, buckets, kWeightBuckets, next, pairs);
    });
}

bool CGameLogic::MatchSameRankGroup(const int32_t* ids, int n, int count, CombinationList& list, int size)
{
    if (!ids || n <= 0 || GroupTypeBits(size, false) == 0 || count != size)
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        return FindSameRankGroupAbove(ids, n, buckets, kWeightBuckets, next, size);
    });
}

bool CGameLogic::Match510K(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (!ids || n <= 0 || count != 3)
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        return Find510KAbove(ids, n, buckets, kWeightBuckets, next);
    });
}

bool CGameLogic::MatchJokerGroup(const int32_t* ids, int n, int count, CombinationList& list, int jokers)
{
    if (!ids || n <= 0 || JokerGroupTypeBits(jokers, false) == 0 || count != jokers)
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        return FindJokerGroupAbove(ids, n, buckets, kWeightBuckets, next, jokers);
    });
}

bool CGameLogic::MatchDoubleBomb(const int32_t* ids, int n, int count, CombinationList& list,
                                 const CardCombination& table)
{
    if (!ids || n <= 0 || count < 4 || table.type == 0)
        return false;
    return Classify(*this, ids, n, list, [&](const int32_t* buckets, CardCombination& next) {
        // The double bomb starts from the table: the weakest one that beats it, and only one
        // that takes every selected card.
        next = table;
        if (FindDoubleBombAbove(ids, n, buckets, kWeightBuckets, next) && next.count == count)
            return true;
        ClearCombination(next);
        return false;
    });
}
