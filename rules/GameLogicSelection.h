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

    GameSelection(const int32_t* src, int srcLen, const CardFacts& facts) : n(0)
    {
        for (int i = 0; i < srcLen && n < kMaxCombinationCards; ++i) {
            if (!IsValidCardId(src[i]))
                continue;
            ids[n] = src[i];
            weights[n] = facts.weight[src[i]];
            ++n;
        }
        Finish();
    }

    GameSelection(const int32_t* src, int srcLen, int level) : n(0)
    {
        for (int i = 0; i < srcLen && n < kMaxCombinationCards; ++i) {
            if (!IsValidCardId(src[i]))
                continue;
            ids[n] = src[i];
            weights[n] = CardWeightOf(src[i], level);
            ++n;
        }
        Finish();
    }

    // Cards of the weight still in the copy.
    int Held(int weight) const
    {
        int held = 0;
        if (!Listed(weight)) {
            for (int i = 0; i < n; ++i)
                held += ids[i] != kNoCard && weights[i] == weight;
            return held;
        }
        for (int k = 0; k < listed_[weight]; ++k)
            held += ids[byWeight_[weight][k]] != kNoCard;
        return held;
    }

    // CGameLogic::ExtractCardsOfWeight into a 64-slot record, on the weights computed once:
    // from dst's first kNoCard slot, count cards of the weight in selection order (their slots
    // here become kNoCard), the block sorted by id when all count were moved. Only the cards
    // of the weight are visited.
    int Extract(int32_t* dst, int weight, int count)
    {
        if (count <= 0)
            return 0;
        int at = 0;
        while (at < kMaxCombinationCards && dst[at] != kNoCard)
            ++at;
        const int start = at;
        int moved = 0;
        if (Listed(weight)) {
            for (int k = 0; k < listed_[weight] && moved < count && at < kMaxCombinationCards; ++k) {
                const int i = byWeight_[weight][k];
                if (ids[i] == kNoCard)
                    continue;
                dst[at++] = ids[i];
                ids[i] = kNoCard;
                ++moved;
            }
        } else {
            for (int i = 0; i < n && moved < count && at < kMaxCombinationCards; ++i) {
                if (ids[i] == kNoCard || weights[i] != weight)
                    continue;
                dst[at++] = ids[i];
                ids[i] = kNoCard;
                ++moved;
            }
        }
        if (moved == count)
            SortIds(dst + start, moved);
        return moved;
    }

private:
    // The card slots of each weight in selection order (weights outside the buckets are found
    // by walking the whole copy).
    uint8_t byWeight_[kWeightBuckets][kMaxCombinationCards];
    uint8_t listed_[kWeightBuckets];

    bool Listed(int weight) const { return weight >= 0 && weight < kWeightBuckets; }

    void Finish()
    {
        std::fill(ids + n, ids + kMaxCombinationCards, kNoCard);
        std::fill(listed_, listed_ + kWeightBuckets, uint8_t(0));
        for (int i = 0; i < n; ++i)
            if (Listed(weights[i]))
                byWeight_[weights[i]][listed_[weights[i]]++] = uint8_t(i);
    }

    // A block is a few cards of one weight: insertion order is cheaper than a general sort.
    static void SortIds(int32_t* block, int count)
    {
        for (int i = 1; i < count; ++i) {
            const int32_t id = block[i];
            int j = i;
            for (; j > 0 && block[j - 1] > id; --j)
                block[j] = block[j - 1];
            block[j] = id;
        }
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
    return value >= static_cast<uint32_t>(kWeightBuckets) ? kWeightBuckets : static_cast<int>(value) + 1;
}
