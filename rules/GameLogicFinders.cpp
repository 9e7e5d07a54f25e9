// The game's finders for singles, pairs, straights, pair runs, same-weight groups, 510Ks and
// joker groups. Each reads its record as the lower bound and writes the reading it finds.
#include <algorithm>

#include "rules/GameLogic.h"
#include "rules/GameLogicSelection.h"

namespace {

// Most finders walk the bucket counts upward to choose weights and only then take cards through a
// GameSelection; the 510K finder compares suits instead. The buckets must be the weight counts of
// the same ids, since a selection that yields too few cards ends the search with false. A record
// of the same type sets the lower bound, while one of another type sets none, so whether the two
// shapes may meet is for the caller to decide. The record is replaced only once the full number of
// cards has been collected.
constexpr int kLowestRunWeight = 2;    // the 3s
constexpr int kHighestRunWeight = 13;  // the aces; level cards and jokers never join a run
constexpr int kHighestGroupWeight = 20;

CardCombination NewReading(uint32_t type, uint32_t mask, uint32_t value)
{
    CardCombination found = EmptyCombination();
    found.type = type;
    found.beatMask = mask;
    found.value = value;
    return found;
}

}  // namespace

// ---- singles and pairs ---------------------------------------------------------------------

bool CGameLogic::FindSingleAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                 CardCombination& record)
{
    if (!ids || !UsableBuckets(buckets, bucketCount))
        return false;
    const int start = record.type == kGameSingle ? WeightAbove(record.value) : 0;
    // Stops at the lowest weight that qualifies, even when taking the card breaks up a pair or a
    // larger group.
    for (int weight = start; weight < kWeightBuckets; ++weight) {
        if (CardsIn(buckets, weight) < 1)
            continue;
        GameSelection selection(ids, n, Facts());
        CardCombination found = NewReading(kGameSingle, kGameSingleMask, weight);
        found.count = selection.Extract(found.ids, weight, 1);
        // The bucket promised a card; if the selection lacks it, higher weights are not tried.
        if (found.count != 1)
            return false;
        record = found;
        return true;
    }
    return false;
}

bool CGameLogic::FindPairAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                               CardCombination& record)
{
    if (!ids || !UsableBuckets(buckets, bucketCount))
        return false;
    const int start = record.type == kGamePair ? WeightAbove(record.value) : 0;
    for (int weight = start; weight < kWeightBuckets; ++weight) {
        // Both cards must come from one bucket, so a small and a big joker do not make a pair.
        if (CardsIn(buckets, weight) < 2)
            continue;
        GameSelection selection(ids, n, Facts());
        CardCombination found = NewReading(kGamePair, kGamePairMask, weight);
        found.count = selection.Extract(found.ids, weight, 2);
        if (found.count != 2)
            return false;
        record = found;
        return true;
    }
    return false;
}

// ---- runs ----------------------------------------------------------------------------------

namespace {

// The first run of `len` weights in a row from `start` to the aces that each hold at least
// `perWeight` cards; its first weight, or 0 when there is none.
int FindRun(const int32_t* buckets, int start, int len, int perWeight)
{
    // Zero can stand for no run because a run begins at kLowestRunWeight or above.
    int runStart = 0;
    int runLen = 0;
    for (int weight = std::max(start, kLowestRunWeight); weight <= kHighestRunWeight; ++weight) {
        if (CardsIn(buckets, weight) < perWeight) {
            // A gap restarts the count: searching from 5 for three weights, with 7 empty and 5, 6,
            // 8, 9 and 10 held, gives 8.
            runLen = 0;
            continue;
        }
        if (runLen == 0)
            runStart = weight;
        if (++runLen == len)
            return runStart;
    }
    return 0;
}

}  // namespace

bool CGameLogic::FindStraightAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                   CardCombination& record, int len)
{
    // Weights 2 to 13 are twelve in number, so a longer run cannot exist.
    if (!ids || !UsableBuckets(buckets, bucketCount) || len < 3 || len > 12)
        return false;
    int start = kLowestRunWeight;
    if (record.type == kGameStraight) {
        // A straight is beaten only by one of equal length, and its value is its lowest weight.
        if (record.count != len)
            return false;
        start = WeightAbove(record.value);
    }
    const int first = FindRun(buckets, start, len, 1);
    if (first == 0)
        return false;
    GameSelection selection(ids, n, Facts());
    CardCombination found = NewReading(kGameStraight, kGameStraightMask, first);
    for (int weight = first; weight < first + len; ++weight)
        found.count += selection.Extract(found.ids, weight, 1);
    if (found.count != len)
        return false;
    record = found;
    return true;
}

bool CGameLogic::FindPairRunAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                  CardCombination& record, int pairs)
{
    if (!ids || !UsableBuckets(buckets, bucketCount) || pairs < 3 || pairs > 12)
        return false;
    int start = kLowestRunWeight;
    if (record.type == kGamePairRun) {
        // The record counts cards while the parameter counts pairs: three pairs match a record of
        // six cards.
        if (record.count != 2 * pairs)
            return false;
        start = WeightAbove(record.value);
    }
    // Weights with three or more cards qualify too and give up just two of them.
    const int first = FindRun(buckets, start, pairs, 2);
    if (first == 0)
        return false;
    GameSelection selection(ids, n, Facts());
    CardCombination found = NewReading(kGamePairRun, kGamePairRunMask, first);
    for (int weight = first; weight < first + pairs; ++weight)
        found.count += selection.Extract(found.ids, weight, 2);
    if (found.count != 2 * pairs)
        return false;
    record = found;
    return true;
}

// ---- same-weight groups --------------------------------------------------------------------

bool CGameLogic::FindSameRankGroupAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                        CardCombination& record, int size)
{
    const uint32_t type = GroupTypeBits(size, false);
    if (!ids || !UsableBuckets(buckets, bucketCount) || type == 0)
        return false;
    // A value is the weight plus 100 per card: three cards of weight 7 are 307, whose last two
    // digits give 7, so the search starts at 8 and a group found there is worth 308.
    const int start = record.type == type ? static_cast<int>(record.value % 100) + 1 : 0;
    // Up to the level cards: jokers never form a same-weight group.
    for (int weight = start; weight <= kHighestGroupWeight; ++weight) {
        // A larger holding also serves and is broken up: size 3 takes three cards out of five.
        if (CardsIn(buckets, weight) < size)
            continue;
        GameSelection selection(ids, n, Facts());
        const uint32_t value = static_cast<uint32_t>(weight) + 100u * static_cast<uint32_t>(size);
        CardCombination found = NewReading(type, GroupTypeBits(size, true), value);
        found.count = selection.Extract(found.ids, weight, size);
        if (found.count != size)
            return false;
        record = found;
        return true;
    }
    return false;
}

// ---- 510K ----------------------------------------------------------------------------------

bool CGameLogic::Find510KAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                               CardCombination& record)
{
    if (!ids || !UsableBuckets(buckets, bucketCount))
        return false;
    const uint32_t bound = record.type == kGame510K ? record.value : 0;
    const CardFacts& facts = Facts();
    const GameSelection selection(ids, n, facts);
    // The 5s, 10s and Ks in selection order: walking each list in turn gives the order of three
    // nested walks over one list of all three faces.
    int32_t fives[kMaxCombinationCards], tens[kMaxCombinationCards], kings[kMaxCombinationCards];
    int nFives = 0, nTens = 0, nKings = 0;
    for (int i = 0; i < selection.n; ++i) {
        const int32_t id = selection.ids[i];
        switch (facts.face[id]) {
        case kFaceFive:
            fives[nFives++] = id;
            break;
        case kFaceTen:
            tens[nTens++] = id;
            break;
        case kFaceKing:
            kings[nKings++] = id;
            break;
        default:
            break;
        }
    }
    // Only a shortcut: if one of the three lists is empty, the walks below never reach a triple
    // and the result is false as well.
    if (nFives + nTens + nKings < 2)
        return false;
    // The first triple above the bound is taken, not the weakest.
    for (int a = 0; a < nFives; ++a)
        for (int b = 0; b < nTens; ++b)
            for (int c = 0; c < nKings; ++c) {
                const uint32_t value =
                    Value510K(facts.suit[fives[a]], facts.suit[tens[b]], facts.suit[kings[c]]);
                // An equal 510K does not beat the record. Which stronger one is returned depends
                // on the order of the selection, unlike FindBest510K, which looks for the highest
                // value.
                if (value <= bound)
                    continue;
                CardCombination found = NewReading(kGame510K, kGame510KMask, value);
                found.ids[0] = fives[a];
                found.ids[1] = tens[b];
                found.ids[2] = kings[c];
                found.count = 3;
                record = found;
                return true;
            }
    return false;
}

// ---- joker groups --------------------------------------------------------------------------

bool CGameLogic::FindJokerGroupAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                     CardCombination& record, int jokers)
{
    const uint32_t type = JokerGroupTypeBits(jokers, false);
    if (!ids || !UsableBuckets(buckets, bucketCount) || type == 0)
        return false;
    const int small = CardsIn(buckets, kSmallJokerWeight);
    const int big = CardsIn(buckets, kBigJokerWeight);
    // For three jokers base is 550: a mixed group is worth 550, all small 551 and all big 552.
    const uint32_t base = 100u * static_cast<uint32_t>(jokers) + 250u;
    int takeSmall = 0;
    int takeBig = 0;
    // The value 0xFFFFFFFF sets no bound even when the type matches. Small jokers are used up
    // first: with two small and two big held and three wanted, two small and one big are taken, a
    // mixed group worth 550.
    if (record.type != type || record.value == 0xFFFFFFFFu) {
        if (small + big < jokers)
            return false;
        takeSmall = std::min(jokers, small);
        takeBig = jokers - takeSmall;
    } else if (record.value == base) {
        // Mixed on the table: only an all-small or an all-big group is stronger.
        if (small >= jokers)
            takeSmall = jokers;
        else if (big >= jokers)
            takeBig = jokers;
        else
            return false;
    } else if (record.value == base + 1) {
        // All small on the table, so only an all-big group is stronger.
        if (big < jokers)
            return false;
        takeBig = jokers;
    } else {
        // An all-big group, base + 2, has nothing stronger of its own size.
        return false;
    }

    GameSelection selection(ids, n, Facts());
    CardCombination found =
        NewReading(type, JokerGroupTypeBits(jokers, true), JokerGroupValue(takeSmall, takeBig));
    if (takeSmall > 0)
        found.count += selection.Extract(found.ids, kSmallJokerWeight, takeSmall);
    if (takeBig > 0)
        found.count += selection.Extract(found.ids, kBigJokerWeight, takeBig);
    // Both calls add to the same ids, so their sum must reach the full group size.
    if (found.count != jokers)
        return false;
    record = found;
    return true;
}
