// CCardLogic's base classifiers and finders, one pair per base type. A classifier reads the
// whole selection as its type; its finder looks for the weakest reading above a bound and
// moves the cards out of a private copy of the selection, so the selection never changes.
//
// Index: shared - single, pair, triple - bombs - triple with a pair - straights and runs -
//        straight flush - four jokers and any set.
#include <algorithm>

#include "rules/CardLogic.h"

namespace {

// Values here run from 1 for the deuce to 13 for the ace, so the ace tops a run without wrapping
// round. The low table in FindStraightFlushAbove shows the mapping: 13, 1, 2, 3, 4 is A-2-3-4-5.
constexpr int kAceValue = 13;
// Only suits 0 to 3 take part in straight flushes; a card of another suit is left out of the
// per-suit counts.
constexpr int kPlainSuits = 4;

// The selection's valid ids (at most 64), in selection order, -1 filled.
struct BaseCopy {
    // ExtractCards overwrites the slots it takes with kNoCard, which keeps one card from being
    // used twice within a reading. That marking happens in this array and not in the caller's ids.
    int32_t ids[kMaxCombinationCards];
    int n = 0;
    BaseCopy(const int32_t* src, int srcLen, int cardIdCount)
    {
        // A null source gives an empty copy, and ids outside 0..cardIdCount-1 are dropped, so n
        // can be smaller than srcLen.
        for (int i = 0; src && i < srcLen && n < kMaxCombinationCards; ++i)
            if (src[i] >= 0 && src[i] < cardIdCount)
                ids[n++] = src[i];
        // The tail has to be filled because ClassifyAny copies the whole array into a record, not
        // just the first n entries.
        std::fill(ids + n, ids + kMaxCombinationCards, kNoCard);
    }
};

// Values outside the table and negative counts both read as 0, so callers may probe past either
// end of the buckets.
int Bucket(const int32_t* buckets, int bucketCount, int value)
{
    return value >= 0 && value < bucketCount ? std::max<int32_t>(buckets[value], 0) : 0;
}

// Wildcards needed so that each of the values v0..v0+len-1 holds per cards.
int Deficit(const int32_t* buckets, int bucketCount, int v0, int len, int per)
{
    int need = 0;
    // A surplus at one value does not offset a gap at another: counts 2, 0 and 1 with per 2 need 0
    // + 2 + 1 = 3 wildcards.
    for (int v = v0; v < v0 + len; ++v)
        need += std::max(0, per - Bucket(buckets, bucketCount, v));
    return need;
}

}  // namespace

// ---- shared --------------------------------------------------------------------------------

bool CCardLogic::BoundFor(const CardCombination& record, uint32_t type, int count, uint32_t* bound)
{
    *bound = 0;
    // A record of another type sets no bound, so the search starts from 0 and any reading of the
    // wanted type qualifies.
    if (record.type != type)
        return true;
    // Runs of different lengths are not compared: a five-card straight cannot be answered with a
    // six-card one. A count of 0 or less skips this test.
    if (count > 0 && record.count != count)
        return false;
    *bound = record.value;
    return true;
}

// Begins a reading with its header only; the caller adds the ids and the count. ExtractCards
// appends at the first kNoCard in the list, so the readings built on this depend on the cleared id
// list.
void CCardLogic::StartReading(CardCombination& record, uint32_t type, uint32_t mask, uint32_t value)
{
    ClearCombination(record);
    record.type = type;
    record.beatMask = mask;
    record.value = value;
}

namespace {

// Runs one classifier: the next record cleared, the selection counted by value, the finder
// called (again and again when repeat is set, so the strongest reading stays).
template <typename Find>
bool RunClassifier(CCardLogic& logic, const int32_t* ids, int n, CombinationList& list, bool repeat,
                   Find&& find)
{
    if (!ids || n <= 0)
        return false;
    // The finder writes straight into the list's next slot, but the slot is not part of the list
    // until the count is raised below. A failed search therefore adds nothing.
    CardCombination* next = NextFreeReading(list);
    if (!next)
        return false;
    int32_t buckets[kValueBuckets] = {};
    int wild = 0;
    logic.CountByValue(ids, n, buckets, kValueBuckets, &wild);
    // The record passed in is both bound and result. Finders replace it only on success, so when
    // the repeated search finally fails, the last and strongest reading is still there.
    if (!find(buckets, wild, *next))
        return false;
    // Each success is strictly above the last, so this ends.
    while (repeat && find(buckets, wild, *next)) {
    }
    ++list.count;
    return true;
}

}  // namespace

// ---- single, pair, triple ------------------------------------------------------------------

bool CCardLogic::ClassifySingle(const int32_t* ids, int n, int count, CombinationList& list)
{
    // No value buckets are needed for one card. The valid card has to stand in the first slot,
    // because the search below stops at the first kNoCard.
    if (!ids || n <= 0 || count != 1 || ids[0] < 0 || ids[0] >= m_cardIdCount)
        return false;
    CardCombination* next = NextFreeReading(list);
    if (!next || !FindSingleAbove(ids, n, *next))
        return false;
    ++list.count;
    return true;
}

// Picks the lowest weight strictly above record.value, whatever type the record has. With weights
// 5, 9 and 12 and a bound of 7 it picks 9; among equal weights the earliest card stays. A wildcard
// counts as its own value here.
bool CCardLogic::FindSingleAbove(const int32_t* ids, int n, CardCombination& record)
{
    int best = kNoCard;
    int bestWeight = 0;
    // A kNoCard slot ends the list, while other ids out of range are merely skipped, so the cards
    // must be packed at the front.
    for (int i = 0; ids && i < n && ids[i] != kNoCard; ++i) {
        if (ids[i] < 0 || ids[i] >= m_cardIdCount)
            continue;
        const int w = WeightOfValue(CallCardValue(ids[i]));
        // The bound is unsigned; widening it to a signed 64-bit value keeps a negative weight from
        // comparing as a huge number.
        if (w <= static_cast<int64_t>(record.value))
            continue;
        if (best == kNoCard || w < bestWeight) {
            best = ids[i];
            bestWeight = w;
        }
    }
    if (best == kNoCard)
        return false;
    // This must wait until the loop is done, since it overwrites record.value, the bound the loop
    // compares against.
    StartReading(record, kBaseSingle, kBaseSingleMask, static_cast<uint32_t>(bestWeight));
    record.count = 1;
    record.ids[0] = best;
    return true;
}

bool CCardLogic::ClassifyPair(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count != 2)
        return false;
    // A natural card with one wildcard passes as a pair too: FindSameRank asks for one natural
    // card and lets wildcards fill the rest.
    return RunClassifier(*this, ids, n, list, true, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindPairAbove(ids, n, b, kValueBuckets, wild, rec);
    });
}

namespace {

// A same-value reading of size cards of value v from the selection into record.
bool SameValueReading(CCardLogic& logic, const int32_t* ids, int n, int v, int size, uint32_t type,
                      uint32_t mask, uint32_t value, CardCombination& record)
{
    // A fresh copy per attempt means a failed extraction leaves nothing behind for the next one.
    BaseCopy copy(ids, n, logic.CardIdCount());
    CardCombination out;
    ClearCombination(out);
    out.type = type;
    out.beatMask = mask;
    out.value = value;
    out.count = logic.ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, v, size, -1);
    // On a shortfall the record still holds its old value, so FindSameValueBomb can go on to a
    // larger size with the same record.
    if (out.count != size)
        return false;
    record = out;
    return true;
}

}  // namespace

bool CCardLogic::FindPairAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                               int wildcards, CardCombination& record)
{
    // The bound is record.value whatever the record's type. For sizes below 5 FindSameRank
    // compares plain weights, the same scale as the value stored below.
    const int v = FindSameRank(buckets, bucketCount, 2, wildcards, record.value);
    if (v < 0)
        return false;
    return SameValueReading(*this, ids, n, v, 2, kBasePair, kBasePairMask,
                            static_cast<uint32_t>(WeightOfValue(v)), record);
}

bool CCardLogic::ClassifyTriple(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count != 3)
        return false;
    // One call is enough: three cards hold at most one triple, because the natural cards must all
    // share its value.
    return RunClassifier(*this, ids, n, list, false, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindTripleAbove(ids, n, b, kValueBuckets, wild, rec);
    });
}

bool CCardLogic::FindTripleAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                 int wildcards, CardCombination& record)
{
    // Up to two of the three cards may be wildcards; the third must be natural, which also fixes
    // the value that is weighed.
    const int v = FindSameRank(buckets, bucketCount, 3, wildcards, record.value);
    if (v < 0)
        return false;
    return SameValueReading(*this, ids, n, v, 3, kBaseTriple, kBaseTripleMask,
                            static_cast<uint32_t>(WeightOfValue(v)), record);
}

// ---- bombs ---------------------------------------------------------------------------------

bool CCardLogic::ClassifyBomb(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count < 4)
        return false;
    // The whole count is passed as the bomb's size, so four equal cards plus a stray fifth do not
    // read as a bomb.
    return RunClassifier(*this, ids, n, list, false, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindBombAbove(ids, n, b, kValueBuckets, wild, rec, count);
    });
}

namespace {

// A positive size is searched alone; otherwise sizes are tried from minSize upwards and the first
// hit wins, so a small bomb is preferred to a large one. Bombs of another type set no bound, as do
// all other readings.
bool FindSameValueBomb(CCardLogic& logic, const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                       int wildcards, CardCombination& record, int size, uint32_t type, uint32_t mask,
                       int minSize, int maxSize)
{
    const uint32_t bound = record.type == type ? record.value : 0;
    const int from = size > 0 ? size : minSize;
    const int to = size > 0 ? size : maxSize;
    for (int s = from; s <= to; ++s) {
        const int v = logic.FindSameRank(buckets, bucketCount, s, wildcards, bound);
        // No rank at this size may still mean a hit at the next: above 10012, four cards cannot
        // qualify, five need a weight over 12, and six of nearly any weight do.
        if (v < 0)
            continue;
        // Size comes first and weight second: six cards of weight 9 give 9 + 2 * 10000 = 20009.
        // FindSameRank adds the same term when it compares with the bound, so both formulas have
        // to change together.
        const int64_t value =
            CallCardWeight(v, logic.GetLevelValue()) + static_cast<int64_t>(std::max(s - 4, 0)) * 10000;
        if (SameValueReading(logic, ids, n, v, s, type, mask, static_cast<uint32_t>(value), record))
            return true;
    }
    return false;
}

}  // namespace

bool CCardLogic::FindBombAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                               int wildcards, CardCombination& record, int size)
{
    // With no fixed size the search runs from four cards to all natural cards of one value, for
    // example 4 to 8 with two packs.
    return FindSameValueBomb(*this, ids, n, buckets, bucketCount, wildcards, record, size, kBaseBomb,
                             kBaseBombMask, 4, 4 * m_packCount);
}

bool CCardLogic::ClassifyLongBomb(const int32_t* ids, int n, int count, CombinationList& list)
{
    // Six to eight equal cards also satisfy ClassifyBomb. When the mask asks for both types the
    // list gets two readings with the same value but different type bits.
    if (count < 6 || count > 8)
        return false;
    return RunClassifier(*this, ids, n, list, false, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindLongBombAbove(ids, n, b, kValueBuckets, wild, rec, count);
    });
}

bool CCardLogic::FindLongBombAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                   int wildcards, CardCombination& record, int size)
{
    return FindSameValueBomb(*this, ids, n, buckets, bucketCount, wildcards, record, size, kBaseLongBomb,
                             kBaseLongBombMask, 6, 10);
}

// ---- triple with a pair ------------------------------------------------------------------

bool CCardLogic::ClassifyTripleWithPair(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count != 5)
        return false;
    // Repeating matters with wildcards. Two cards of weight 7, two of weight 9 and one wildcard
    // first read as 70009, then as 90007, which stays.
    return RunClassifier(*this, ids, n, list, true, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindTripleWithPairAbove(ids, n, b, kValueBuckets, wild, rec);
    });
}

bool CCardLogic::FindTripleWithPairAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                         int wildcards, CardCombination& record)
{
    int triple = -1;
    int pair = -1;
    if (!FindTripleAndPair(buckets, bucketCount, 3, 2, wildcards, record.value, &triple, &pair))
        return false;
    BaseCopy copy(ids, n, m_cardIdCount);
    CardCombination out;
    // The triple decides and the pair only breaks ties. FindTripleAndPair builds the same key to
    // test against the bound, so the factor 10000 must be equal in both places.
    StartReading(out, kBaseTripleWithPair, kBaseTripleWithPairMask,
                 static_cast<uint32_t>(WeightOfValue(triple) * 10000 + WeightOfValue(pair)));
    // The triple is taken first and uses wildcards only for its own gap, leaving for the pair what
    // FindTripleAndPair set aside. The second call appends behind the first three cards.
    out.count = ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, triple, 3, -1);
    out.count += ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, pair, 2, -1);
    if (out.count != 5)
        return false;
    record = out;
    return true;
}

// ---- straights and runs --------------------------------------------------------------------

namespace {

// A run of len values from v0 with per cards each (wildcards pay) out of the selection.
bool RunReading(CCardLogic& logic, const int32_t* ids, int n, int v0, int len, int per, int suit,
                CardCombination& out)
{
    BaseCopy copy(ids, n, logic.CardIdCount());
    int moved = 0;
    // Natural cards go first at each value, so the wildcards spent add up to the Deficit that the
    // caller has already checked. The ids end up in run order, with a wildcard standing in the
    // group it completes.
    for (int v = v0; v < v0 + len; ++v)
        moved += logic.ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, v, per, suit);
    out.count = moved;
    // A shortfall leaves a partly filled out, which is why callers pass a scratch record and copy
    // it only on success.
    return moved == len * per;
}

}  // namespace

bool CCardLogic::ClassifyStraight(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count != 5)
        return false;
    // A wildcard can sit at either end of a run. Values 4 to 7 plus a wildcard read first from 3,
    // value 103, then from 4, value 104, and the latter is kept.
    return RunClassifier(*this, ids, n, list, true, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindStraightAbove(ids, n, b, kValueBuckets, wild, rec, 5);
    });
}

bool CCardLogic::FindStraightAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                   int wildcards, CardCombination& record, int len)
{
    uint32_t bound = 0;
    if (len < 1 || !BoundFor(record, kBaseStraight, len, &bound))
        return false;
    // Starts run from value 2, the three, to the one whose last card is the ace: for five cards 2
    // to 9, since 9 + 4 = 13. Going upwards makes the first hit the weakest.
    for (int i = 2; i <= 14 - len; ++i) {
        if (static_cast<uint32_t>(i + 100) <= bound || Deficit(buckets, bucketCount, i, len, 1) > wildcards)
            continue;
        CardCombination out;
        StartReading(out, kBaseStraight, kBaseStraightMask, static_cast<uint32_t>(i + 100));
        if (RunReading(*this, ids, n, i, len, 1, -1, out)) {
            record = out;
            return true;
        }
    }
    return false;
}

bool CCardLogic::ClassifyPairRun(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count < 4 || count % 2 != 0)
        return false;
    // Without repeat the lowest start that fits is kept: pairs at 5 and 6 with two wildcards read
    // as a three-pair run from 4, value 3004.
    return RunClassifier(*this, ids, n, list, false, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindPairRunAbove(ids, n, b, kValueBuckets, wild, rec, count / 2);
    });
}

namespace {

bool FindSameSizeRun(CCardLogic& logic, const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                     int wildcards, CardCombination& record, int steps, int per, uint32_t type, uint32_t mask,
                     uint32_t bound)
{
    // The last value, i + steps - 1, stops at 13. A run of more than 12 steps has no start at all
    // and the function returns false.
    for (int i = 2; i <= 14 - steps; ++i) {
        // The length weighs 1000 and the start stays below that, so three steps from value 5 give
        // 3005 and cannot reach the 4000s of four steps.
        const int64_t value = static_cast<int64_t>(steps) * 1000 + i;
        if (value <= static_cast<int64_t>(bound) || Deficit(buckets, bucketCount, i, steps, per) > wildcards)
            continue;
        CardCombination out;
        ClearCombination(out);
        out.type = type;
        out.beatMask = mask;
        out.value = static_cast<uint32_t>(value);
        if (RunReading(logic, ids, n, i, steps, per, -1, out)) {
            record = out;
            return true;
        }
    }
    return false;
}

}  // namespace

bool CCardLogic::FindPairRunAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                  int wildcards, CardCombination& record, int pairs)
{
    uint32_t bound = 0;
    // BoundFor compares numbers of cards, not of pairs, hence the doubling. A pair run of another
    // length makes the search fail here.
    if (pairs < 2 || !BoundFor(record, kBasePairRun, pairs * 2, &bound))
        return false;
    return FindSameSizeRun(*this, ids, n, buckets, bucketCount, wildcards, record, pairs, 2, kBasePairRun,
                           kBasePairRunMask, bound);
}

bool CCardLogic::ClassifyTripleRun(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count < 6 || count % 3 != 0)
        return false;
    return RunClassifier(*this, ids, n, list, false, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindTripleRunAbove(ids, n, b, kValueBuckets, wild, rec, count / 3);
    });
}

bool CCardLogic::FindTripleRunAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                    int wildcards, CardCombination& record, int triples)
{
    uint32_t bound = 0;
    // A single triple is no run. Two triples from value 5 make six cards and the value 2005.
    if (triples < 2 || !BoundFor(record, kBaseTripleRun, triples * 3, &bound))
        return false;
    return FindSameSizeRun(*this, ids, n, buckets, bucketCount, wildcards, record, triples, 3, kBaseTripleRun,
                           kBaseTripleRunMask, bound);
}

bool CCardLogic::ClassifyTripleWithPairRun(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count < 10 || count % 5 != 0)
        return false;
    // The five cards of a step are split by the finder, so the selection only has to be a multiple
    // of five and at least two steps long.
    return RunClassifier(*this, ids, n, list, false, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindTripleWithPairRunAbove(ids, n, b, kValueBuckets, wild, rec, count / 5);
    });
}

bool CCardLogic::FindTripleWithPairRunAbove(const int32_t* ids, int n, const int32_t* buckets,
                                            int bucketCount, int wildcards, CardCombination& record, int runs)
{
    uint32_t bound = 0;
    if (runs < 2 || !BoundFor(record, kBaseTripleWithPairRun, runs * 5, &bound))
        return false;
    bool found = false;
    int64_t best = 0;
    int bestI = 0;
    int bestK = 0;
    for (int i = 2; i <= 14 - runs; ++i) {
        // Wildcards pay for the triples first; only the rest is offered to the pairs below.
        const int needTriples = Deficit(buckets, bucketCount, i, runs, 3);
        if (needTriples > wildcards)
            continue;
        int32_t left[kValueBuckets] = {};
        for (int v = 0; v < kValueBuckets; ++v)
            left[v] = Bucket(buckets, bucketCount, v);
        // What the triples leave over may still feed the pairs: five cards of one value leave two,
        // enough for a pair of that same value. The minimum keeps a short count from going below
        // 0.
        for (int v = i; v < i + runs; ++v)
            left[v] -= std::min(left[v], 3);
        for (int k = 2; k <= 14 - runs; ++k) {
            if (Deficit(left, kValueBuckets, k, runs, 2) > wildcards - needTriples)
                continue;
            // Both starts stay below 100, so the triples' start outranks the pairs' start: two
            // steps with triples from 5 and pairs from 8 give 20000 + 500 + 8 = 20508.
            const int64_t value = static_cast<int64_t>(runs) * 10000 + i * 100 + k;
            if (value <= static_cast<int64_t>(bound) || (found && value >= best))
                continue;
            found = true;
            best = value;
            bestI = i;
            bestK = k;
        }
    }
    if (!found)
        return false;
    // Cards are moved only once both starts are settled, so the search itself works on counts
    // alone.
    BaseCopy copy(ids, n, m_cardIdCount);
    CardCombination out;
    StartReading(out, kBaseTripleWithPairRun, kBaseTripleWithPairRunMask, static_cast<uint32_t>(best));
    int moved = 0;
    // The ids are laid out step by step, three cards and then two. Where the two runs share a
    // value, the order of taking does not change the number of wildcards needed.
    for (int step = 0; step < runs; ++step) {
        moved += ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, bestI + step, 3, -1);
        moved += ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, bestK + step, 2, -1);
    }
    out.count = moved;
    if (moved != runs * 5)
        return false;
    record = out;
    return true;
}

// ---- straight flush ------------------------------------------------------------------------

bool CCardLogic::ClassifyStraightFlush(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count != 5)
        return false;
    return RunClassifier(*this, ids, n, list, true, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindStraightFlushAbove(ids, n, b, kValueBuckets, wild, rec, 5);
    });
}

// The value buckets mix suits, so they are ignored and the natural cards are counted again per
// suit.
bool CCardLogic::FindStraightFlushAbove(const int32_t* ids, int n, const int32_t* /*buckets*/,
                                        int /*bucketCount*/, int wildcards, CardCombination& record, int len)
{
    if (len < 1 || len > kAceValue)
        return false;
    const uint32_t bound = record.type == kBaseStraightFlush ? record.value : 0;
    int32_t bySuit[kPlainSuits][kValueBuckets] = {};
    for (int i = 0; ids && i < n; ++i) {
        const int32_t id = ids[i];
        // Wildcards arrive through the wildcards argument; counting them here as well would use
        // them twice.
        if (id < 0 || id >= m_cardIdCount || IsWildcard(id))
            continue;
        const int suit = CallCardSuit(id);
        const int v = CallCardValue(id);
        if (suit >= 0 && suit < kPlainSuits && v >= 0 && v < kValueBuckets)
            ++bySuit[suit][v];
    }
    for (int suit = 0; suit < kPlainSuits; ++suit) {
        // Unlike the plain straight, this one may start at value 1, the deuce. Starts give 101 to
        // 109 for five cards, which leaves 100 for the ace-low run.
        for (int j = 1; j <= 14 - len; ++j) {
            if (static_cast<uint32_t>(j + 100) <= bound ||
                Deficit(bySuit[suit], kValueBuckets, j, len, 1) > wildcards)
                continue;
            CardCombination out;
            StartReading(out, kBaseStraightFlush, kBaseStraightFlushMask, static_cast<uint32_t>(j + 100));
            // The suit restricts natural cards only; ExtractCards accepts a wildcard whatever its
            // suit.
            if (RunReading(*this, ids, n, j, len, 1, suit, out)) {
                record = out;
                return true;
            }
        }
        // A-2-3-4-5 of the suit, the weakest, only when nothing is to be beaten.
        if (bound == 0 && len == 5) {
            // The ace's value is not next to the deuce's, so Deficit and RunReading, which walk
            // consecutive values, cannot handle this run and its values are listed. A-2-3-4 with
            // one wildcard lands here: starting at the deuce would need two.
            const int low[5] = {kAceValue, 1, 2, 3, 4};
            int need = 0;
            for (int v : low)
                need += bySuit[suit][v] > 0 ? 0 : 1;
            // Too few wildcards in this suit says nothing about the others, so the search moves on
            // to the next suit.
            if (need > wildcards)
                continue;
            BaseCopy copy(ids, n, m_cardIdCount);
            CardCombination out;
            StartReading(out, kBaseStraightFlush, kBaseStraightFlushMask, 100);
            int moved = 0;
            for (int v : low)
                moved += ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, v, 1, suit);
            out.count = moved;
            if (moved == 5) {
                record = out;
                return true;
            }
        }
    }
    return false;
}

// ---- four jokers and any set ---------------------------------------------------------------

bool CCardLogic::ClassifyFourJokers(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (count != 4)
        return false;
    return RunClassifier(*this, ids, n, list, false, [&](const int32_t* b, int wild, CardCombination& rec) {
        return FindFourJokersAbove(ids, n, b, kValueBuckets, wild, rec);
    });
}

bool CCardLogic::FindFourJokersAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                     int /*wildcards*/, CardCombination& record)
{
    // The match is exact and wildcards do not help: a third joker of one kind rules the reading
    // out as well.
    if (Bucket(buckets, bucketCount, kSmallJokerValue) != 2 ||
        Bucket(buckets, bucketCount, kBigJokerValue) != 2)
        return false;
    // This reading has the single value 1, so one four-joker record cannot beat another. Records
    // of other types do not stand in the way.
    if (record.type == kBaseFourJokers && record.value != 0)
        return false;
    BaseCopy copy(ids, n, m_cardIdCount);
    CardCombination out;
    StartReading(out, kBaseFourJokers, kBaseFourJokersMask, 1);
    out.count = ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, kSmallJokerValue, 2, -1);
    out.count += ExtractCards(out.ids, kMaxCombinationCards, copy.ids, copy.n, kBigJokerValue, 2, -1);
    if (out.count != 4)
        return false;
    record = out;
    return true;
}

bool CCardLogic::ClassifyAny(const int32_t* ids, int n, int count, CombinationList& list)
{
    if (!ids || n <= 0)
        return false;
    CardCombination* next = NextFreeReading(list);
    if (!next)
        return false;
    BaseCopy copy(ids, n, m_cardIdCount);
    // No shape is tested and the value is fixed at 1, so two such readings do not differ in
    // strength.
    StartReading(*next, kBaseAnySet, kBaseAnySetMask, 1);
    std::copy(copy.ids, copy.ids + kMaxCombinationCards, next->ids);
    // The count is capped by what the copy holds, since a selection may have more valid ids than a
    // record has slots.
    next->count = std::min(count, copy.n);
    ++list.count;
    return true;
}
