#pragma once
// The search's private copy of a selection: its valid ids in selection order (at most 64) with
// their weights, so that finders move cards out of it without touching the caller's list, an
// id that is not a card never enters a reading, and no weight is computed twice.

#include <algorithm>
#include <cstdint>

#include "rules/Card.h"

struct GameSelection {
    int32_t ids[kMaxCombinationCards];
    int32_t weights[kMaxCombinationCards];
    int n;

    GameSelection(const int32_t* src, int srcLen, int level) : n(0)
    {
        for (int i = 0; i < srcLen && n < kMaxCombinationCards; ++i) {
            if (!IsValidCardId(src[i]))
                continue;
            ids[n] = src[i];
            weights[n] = CardWeightOf(src[i], level);
            ++n;
        }
        std::fill(ids + n, ids + kMaxCombinationCards, kNoCard);
    }

    // Cards of the weight still in the copy.
    int Held(int weight) const
    {
        int held = 0;
        for (int i = 0; i < n; ++i)
            held += ids[i] != kNoCard && weights[i] == weight;
        return held;
    }

    // CGameLogic::ExtractCardsOfWeight into a 64-slot record, on the weights computed once:
    // from dst's first kNoCard slot, count cards of the weight in selection order (their slots
    // here become kNoCard), the block sorted by id when all count were moved.
    int Extract(int32_t* dst, int weight, int count)
    {
        if (count <= 0)
            return 0;
        int at = 0;
        while (at < kMaxCombinationCards && dst[at] != kNoCard)
            ++at;
        const int start = at;
        int moved = 0;
        for (int i = 0; i < n && moved < count && at < kMaxCombinationCards; ++i) {
            if (ids[i] == kNoCard || weights[i] != weight)
                continue;
            dst[at++] = ids[i];
            ids[i] = kNoCard;
            ++moved;
        }
        if (moved == count)
            std::sort(dst + start, dst + start + moved);
        return moved;
    }
};

// Weight buckets are given by the caller with their number; the finders index up to 29.
inline bool UsableBuckets(const int32_t* buckets, int bucketCount)
{
    return buckets != nullptr && bucketCount >= kWeightBuckets;
}

// A bucket count as a number of cards (a negative count holds none).
inline int CardsIn(const int32_t* buckets, int weight)
{
    return std::max<int32_t>(buckets[weight], 0);
}

// Record value + 1 as a weight to start from, without wrapping at 0xFFFFFFFF.
inline int WeightAbove(uint32_t value)
{
    return value >= static_cast<uint32_t>(kWeightBuckets) ? kWeightBuckets
                                                           : static_cast<int>(value) + 1;
}
