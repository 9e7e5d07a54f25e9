// CGameLogic's functions over id lists: counting by validity and by weight, moving cards.
#include <algorithm>

#include "rules/GameLogic.h"

// Works on raw id arrays in which an emptied slot holds kNoCard, so taking a card blanks its slot
// and the others keep their places. Counting passes over entries that are not card ids, while
// ExtractCardsOfWeight and MoveCardId put what they take into free slots of dst. Null arrays, or
// lengths of zero or less, give 0 or false.
int CGameLogic::CountCards(const int32_t* ids, int n)
{
    if (!ids)
        return 0;
    return static_cast<int>(std::count_if(ids, ids + std::max(n, 0), IsValidCardId));
}

int CGameLogic::CountByOrderValue(const int32_t* ids, int n, int32_t* buckets)
{
    if (!ids || !buckets)
        return 0;
    const CardFacts& facts = Facts();
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsValidCardId(ids[i]))
            continue;
        const int weight = facts.weight[ids[i]];
        if (weight >= 0 && weight < kWeightBuckets) {
            // Adds to what buckets already holds, so a fresh count needs them cleared first.
            ++buckets[weight];
            ++counted;
        }
    }
    return counted;
}

int CGameLogic::ExtractCardsOfWeight(int32_t* dst, int dstLen, int32_t* src, int srcLen, int weight, int n)
{
    if (!dst || !src || dstLen <= 0 || srcLen <= 0 || n <= 0)
        return 0;
    int at = 0;
    while (at < dstLen && dst[at] != kNoCard)
        ++at;
    const int start = at;
    const CardFacts& facts = Facts();
    int moved = 0;
    // Only card ids move: an entry that names no card never joins a combination.
    for (int i = 0; i < srcLen && moved < n && at < dstLen; ++i) {
        const int32_t id = src[i];
        if (!IsValidCardId(id) || facts.weight[id] != weight)
            continue;
        dst[at++] = id;
        src[i] = kNoCard;
        ++moved;
    }
    // A short move stays unsorted, yet its cards have already left src; callers compare the result
    // with n.
    if (moved == n)
        std::sort(dst + start, dst + start + moved);
    return moved;
}

bool CGameLogic::MoveCardId(int32_t* dst, int dstLen, int32_t* src, int srcLen, int id)
{
    if (!dst || !src || !IsValidCardId(id))
        return false;
    int32_t* const dstEnd = dst + std::max(dstLen, 0);
    // Both places are found before either is written, so a failure leaves dst and src unchanged.
    int32_t* const slot = std::find_if_not(dst, dstEnd, IsValidCardId);
    if (slot == dstEnd)
        return false;
    int32_t* const srcEnd = src + std::max(srcLen, 0);
    int32_t* const from = std::find(src, srcEnd, id);
    if (from == srcEnd)
        return false;
    *slot = id;
    *from = kNoCard;
    return true;
}
