#pragma once
// Building card ids and selections by name in the rules tests.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rules/Card.h"
#include "rules/CardCombination.h"

namespace cardtest {

// Values: 1 is the 2, 9 the 10, 13 the A.
enum Rank { R2 = 1, R3, R4, R5, R6, R7, R8, R9, R10, RJ, RQ, RK, RA };

inline int32_t Card(int rank, int suit, int pack = 0)
{
    return pack * kCardsPerPack + suit * 13 + rank - 1;
}
inline int32_t SmallJoker(int pack = 0)
{
    return pack * kCardsPerPack + kSmallJokerCard;
}
inline int32_t BigJoker(int pack = 0)
{
    return pack * kCardsPerPack + kBigJokerCard;
}

// n cards of one rank: suits 0..3 of pack 0, then of pack 1, pack 2.
inline std::vector<int32_t> SameRank(int rank, int n)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(Card(rank, i % 4, i / 4));
    return ids;
}

inline std::vector<int32_t> Join(std::vector<int32_t> a, const std::vector<int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A selection as the table view passes it: 41 entries, the cards first, the rest -1.
inline std::vector<int32_t> Padded(const std::vector<int32_t>& ids, size_t size = kMaxHandCards)
{
    std::vector<int32_t> out(ids);
    if (out.size() < size)
        out.resize(size, kNoCard);
    return out;
}

// The first count ids of a record, sorted.
inline std::vector<int32_t> SortedIds(const CardCombination& record)
{
    std::vector<int32_t> ids(record.ids, record.ids + CombinationCardCount(record));
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline std::vector<int32_t> Sorted(std::vector<int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline CardCombination Combination(uint32_t type, uint32_t mask, uint32_t value, int count)
{
    CardCombination record = EmptyCombination();
    record.type = type;
    record.beatMask = mask;
    record.value = value;
    record.count = count;
    return record;
}

}  // namespace cardtest
