// CCardLogic's base rules: counting by value, same-value sets, moving cards between id lists,
// the base throw check, the bidding round and the game-message test.
#include <algorithm>
#include <cstring>

#include "rules/CardLogic.h"

namespace {

// The base rule set's classifiers in the order ClassifyCards tries them.
constexpr uint32_t kClassifyOrder[] = {
    kBaseSingle,   kBasePair,          kBaseTriple,    kBaseTripleWithPair,
    kBaseStraight, kBasePairRun,       kBaseTripleRun, kBaseTripleWithPairRun,
    kBaseBomb,     kBaseStraightFlush, kBaseLongBomb,  kBaseFourJokers,
    kBaseAnySet,
};

// Copying the bytes allows an offset that is not aligned for a 32-bit read. The caller must have
// checked that offset + 4 bytes exist.
int32_t ReadWord(const void* record, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof(v));
    return v;
}

}  // namespace

// ---- game messages -------------------------------------------------------------------------

bool CCardLogic::IsGameMessage(int id)
{
    // The ids ending in 333 and 334 lie between the two ranges and are not game messages.
    return (id >= 19840324 && id <= 19840332) || (id >= 19840335 && id <= 19840337);
}

// ---- counting and sets ---------------------------------------------------------------------

int CCardLogic::CountCards(const int32_t* ids, int n)
{
    if (!ids)
        return 0;
    // Counts valid ids wherever they stand, with gaps allowed and repeated ids counted again. A
    // negative n is treated as 0.
    return static_cast<int>(std::count_if(ids, ids + std::max(n, 0),
                                          [this](int32_t id) { return id >= 0 && id < m_cardIdCount; }));
}

int CCardLogic::HandSize(int seat)
{
    if (seat < 0 || seat >= kSeatSlots)
        return 0;
    int n = 0;
    // The size comes from the per-value counts, so it is right only while those are kept in step
    // with the cards held.
    for (int v = 0; v < kValueBuckets; ++v)
        n += m_seatValueCounts[seat][v];
    return n;
}

int CCardLogic::PartnerSeat(int seat)
{
    // Two steps along the turn order; at a table of four that is the seat opposite.
    return GetPrevSeat(GetPrevSeat(seat));
}

int CCardLogic::WeightOfValue(int value)
{
    // Weights depend on the table's level value, so a stored weight should not outlive a change of
    // level.
    return CallCardWeight(value, GetLevelValue());
}

// Returns the number of valid ids, including wildcards and cards whose value has no bucket. The
// sum of the buckets can therefore be smaller than the result.
int CCardLogic::CountByValue(const int32_t* ids, int n, int32_t* buckets, int bucketCount, int* wildcards)
{
    if (!buckets || bucketCount <= 0)
        return 0;
    std::fill(buckets, buckets + bucketCount, 0);
    int wild = 0;
    int counted = 0;
    // With the option off, wildcards count under their own values and the reported number of
    // wildcards is 0.
    const bool apart = (m_tableOptions & kCardOptWildcardsApart) != 0;
    for (int i = 0; ids && i < n; ++i) {
        const int32_t id = ids[i];
        if (id < 0 || id >= m_cardIdCount)
            continue;
        ++counted;
        if (apart && IsWildcard(id)) {
            ++wild;
            continue;
        }
        const int v = CallCardValue(id);
        if (v >= 0 && v < bucketCount)
            ++buckets[v];
    }
    // A selection of wildcards only stands for its own values.
    if (wild > 0 && wild == counted) {
        // Without this pass the buckets would be empty, and the set finders, which ask for one
        // natural card, would reject the selection. Two wildcards of value 5 become a count of 2
        // there.
        for (int i = 0; i < n; ++i) {
            const int32_t id = ids[i];
            if (id < 0 || id >= m_cardIdCount)
                continue;
            const int v = CallCardValue(id);
            if (v >= 0 && v < bucketCount)
                ++buckets[v];
        }
        wild = 0;
    }
    if (wildcards)
        *wildcards = wild;
    return counted;
}

int CCardLogic::SumSpecialValues(const int32_t* buckets, int n, int except)
{
    int sum = 0;
    // Passing a value outside the table, such as -1, for except leaves nothing out of the sum.
    for (int v = 0; buckets && v < n; ++v)
        if (v != except && IsSpecialValue(v))
            sum += buckets[v];
    return sum;
}

int CCardLogic::FindSameRank(const int32_t* buckets, int n, int size, int wildcards, uint32_t above)
{
    int best = -1;
    int64_t bestStrength = 0;
    for (int v = 1; buckets && v < n; ++v) {
        // One natural card is required, so wildcards alone do not form a set. Index 0 is not
        // considered.
        if (buckets[v] < 1 || buckets[v] + wildcards < size)
            continue;
        int64_t strength = WeightOfValue(v);
        // Larger sets move up by 10000 per card over four, matching the values FindSameValueBomb
        // stores. For five cards and a bound of 10012, weight 12 gives 10012 and fails, while
        // weight 14 gives 10014 and passes.
        if (size >= 5)
            strength += static_cast<int64_t>(size - 4) * 10000;
        if (strength <= static_cast<int64_t>(above))
            continue;
        if (best < 0 || strength < bestStrength) {
            best = v;
            bestStrength = strength;
        }
    }
    return best;
}

int CCardLogic::FindHighestSameRank(const int32_t* buckets, int n, int size, int wildcards)
{
    int best = -1;
    int bestWeight = 0;
    for (int v = 1; buckets && v < n; ++v) {
        if (buckets[v] < 1 || buckets[v] + wildcards < size)
            continue;
        const int w = WeightOfValue(v);
        // With equal weights the lower value is kept, because only a strictly greater weight
        // replaces it.
        if (best < 0 || w > bestWeight) {
            best = v;
            bestWeight = w;
        }
    }
    return best;
}

int CCardLogic::TakeHighestSameRank(int32_t* buckets, int n, int size, int* wildcards)
{
    const int wild = wildcards ? *wildcards : 0;
    const int v = FindHighestSameRank(buckets, n, size, wild);
    if (v < 0)
        return -1;
    // Wildcards pay for what is lacking: a set of three from two natural cards empties the bucket
    // and costs one wildcard. With a null wildcards pointer the search assumes none, so this
    // branch is not reached.
    if (buckets[v] < size) {
        if (wildcards)
            *wildcards -= size - buckets[v];
        buckets[v] = 0;
    } else {
        buckets[v] -= size;
    }
    return v;
}

bool CCardLogic::FindTripleAndPair(const int32_t* buckets, int n, int tripleSize, int pairSize, int wildcards,
                                   uint32_t above, int* triple, int* pair)
{
    bool found = false;
    int64_t best = 0;
    for (int i = 1; buckets && i < n; ++i) {
        if (buckets[i] < 1 || buckets[i] + wildcards < tripleSize)
            continue;
        // Wildcards are shared, so the triple's gap is paid before the pair is judged: two natural
        // cards and two wildcards leave one for the pair.
        const int left = wildcards - std::max(0, tripleSize - buckets[i]);
        for (int j = 1; j < n; ++j) {
            if (j == i || buckets[j] < 1 || buckets[j] + left < pairSize)
                continue;
            // The triple's weight dominates, so weights 7 and 9 give 70009. The outputs are
            // written only on a hit and stay untouched when the result is false.
            const int64_t key = static_cast<int64_t>(WeightOfValue(i)) * 10000 + WeightOfValue(j);
            if (key <= static_cast<int64_t>(above) || (found && key >= best))
                continue;
            found = true;
            best = key;
            if (triple)
                *triple = i;
            if (pair)
                *pair = j;
        }
    }
    return found;
}

int CCardLogic::FindLowestAbove(const int32_t* buckets, int n, uint32_t above)
{
    int best = -1;
    int bestWeight = 0;
    for (int v = 1; buckets && v < n; ++v) {
        if (buckets[v] < 1)
            continue;
        const int w = WeightOfValue(v);
        // The comparison is strict, so a card of equal weight does not beat the bound.
        if (w <= static_cast<int64_t>(above))
            continue;
        if (best < 0 || w < bestWeight) {
            best = v;
            bestWeight = w;
        }
    }
    return best;
}

int CCardLogic::ExtractCards(int32_t* dst, int dstLen, int32_t* src, int srcLen, int value, int n, int suit)
{
    if (!dst || !src || dstLen <= 0 || srcLen <= 0 || n <= 0)
        return 0;
    int at = 0;
    // Cards are appended behind those already there, which lets callers build a reading in several
    // calls. The unused part of dst must hold kNoCard.
    while (at < dstLen && dst[at] != kNoCard)
        ++at;
    const int start = at;
    int moved = 0;
    // Both passes share moved and at, so the wildcard pass fills only what the natural pass left
    // open.
    auto take = [&](bool wild) {
        for (int i = 0; i < srcLen && moved < n && at < dstLen; ++i) {
            const int32_t id = src[i];
            if (id < 0 || id >= m_cardIdCount || IsWildcard(id) != wild)
                continue;
            if (!wild && (CallCardValue(id) != value || (suit != -1 && CallCardSuit(id) != suit)))
                continue;
            dst[at++] = id;
            // Clearing the slot removes the card from the source, so a later call on the same list
            // cannot take it again.
            src[i] = kNoCard;
            ++moved;
        }
    };
    // Natural cards must go first; otherwise wildcards would be spent where they are not needed
    // and a later group could fall short. The second pass ignores value and suit.
    take(false);
    take(true);
    // Only this call's cards are sorted, so earlier groups keep their places. The result may be
    // below n, and callers have to check it.
    std::sort(dst + start, dst + start + moved);
    return moved;
}

bool CCardLogic::ClassifyCards(int /*seat*/, const int32_t* ids, int n, CombinationList& list, uint32_t mask)
{
    // Clearing before the argument check means a refused call also leaves an empty list.
    ClearCombinationList(list);
    if (!ids || n <= 0)
        return false;
    const int count = CountCards(ids, n);
    // Types are tried in a fixed order and the readings pile up in the list. The individual
    // results are ignored because a classifier that fails adds no reading; the final count
    // decides.
    for (uint32_t type : kClassifyOrder) {
        if (!(mask & type))
            continue;
        switch (type) {
        case kBaseSingle:
            ClassifySingle(ids, n, count, list);
            break;
        case kBasePair:
            ClassifyPair(ids, n, count, list);
            break;
        case kBaseTriple:
            ClassifyTriple(ids, n, count, list);
            break;
        case kBaseTripleWithPair:
            ClassifyTripleWithPair(ids, n, count, list);
            break;
        case kBaseStraight:
            ClassifyStraight(ids, n, count, list);
            break;
        case kBasePairRun:
            ClassifyPairRun(ids, n, count, list);
            break;
        case kBaseTripleRun:
            ClassifyTripleRun(ids, n, count, list);
            break;
        case kBaseTripleWithPairRun:
            ClassifyTripleWithPairRun(ids, n, count, list);
            break;
        case kBaseBomb:
            ClassifyBomb(ids, n, count, list);
            break;
        case kBaseStraightFlush:
            ClassifyStraightFlush(ids, n, count, list);
            break;
        case kBaseLongBomb:
            ClassifyLongBomb(ids, n, count, list);
            break;
        case kBaseFourJokers:
            ClassifyFourJokers(ids, n, count, list);
            break;
        case kBaseAnySet:
            ClassifyAny(ids, n, count, list);
            break;
        default:
            break;
        }
    }
    return ReadingCount(list) > 0;
}

// ---- throw ---------------------------------------------------------------------------------

bool CCardLogic::OwnsCards(int seat, const int32_t* ids, int n)
{
    if (!ids || !IsValidChair(seat))
        return false;
    for (int i = 0; i < n; ++i) {
        // Gaps are accepted, so a list of nothing but gaps passes; ValidateThrow compares the
        // counts separately.
        if (ids[i] == kNoCard)
            continue;
        const CardEntry* entry = FindCardEntry(ids[i]);
        if (!entry || entry->holder != seat || entry->state != kCardInHand)
            return false;
    }
    return true;
}

bool CCardLogic::IsTurnRequest(const void* request, int length)
{
    // The seat is the word at bytes 8 to 11, hence the minimum of 12 bytes before it is read.
    if (!request || length < 12 || !(m_state & kTableStateAwaitThrow))
        return false;
    return ReadWord(request, 8) == GetCurrentSeat();
}

bool CCardLogic::ValidateThrow(const ThrowRequest* request)
{
    if (!request)
        return false;
    const int count = request->combination.count;
    // The count comes from the request and bounds the reads of ids below, so it is checked against
    // the array size before anything else uses it.
    if (count < 1 || count > std::min(m_handLimit, kMaxCombinationCards))
        return false;
    if (!(m_state & kTableStateAwaitThrow) || request->seat != GetCurrentSeat())
        return false;
    const int32_t* ids = request->combination.ids;
    if (!OwnsCards(request->seat, ids, count))
        return false;
    // The whole array is counted, so a gap inside the first count ids or a valid id behind them is
    // refused: a count of 3 with four valid ids fails.
    if (CountCards(ids, kMaxCombinationCards) != count)
        return false;
    CombinationList list;
    // The requested type serves as the mask, so the cards must have a reading of a type the
    // request names.
    if (!ClassifyCards(request->seat, ids, count, list, request->combination.type))
        return false;
    // Ownership and counting both accept a repeated id, so card 7 listed twice could pass as a
    // pair without this test.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (ids[i] == ids[j])
                return false;
    return true;
}

int CCardLogic::ApplyThrow(ThrowRequest* /*request*/)
{
    SetStateBits(kTableStatePlaying | kTableStateAwaitThrow);
    return 0;
}

// ---- bidding -------------------------------------------------------------------------------

int CCardLogic::PlaceBid(const void* request, int length, int* done)
{
    if (done)
        *done = 0;
    // The last word read starts at byte 20, so 24 bytes are needed. A refused request returns 0
    // with done at 0.
    if (!request || length < 24)
        return 0;
    const int32_t seat = ReadWord(request, 12);
    const int32_t passed = ReadWord(request, 16);
    const int32_t bid = ReadWord(request, 20);
    // Once the table of bids is full a further bid is not stored, but it is still judged below.
    if (m_bidCount < kMaxBids) {
        int32_t* record = m_bids[m_bidCount++];
        std::fill(record, record + kBidWords, 0);
        record[0] = seat;
        record[1] = passed;
        record[2] = bid;
    }
    const bool lowest = (m_tableOptions & kCardOptLowestBidWins) != 0;
    bool ended = false;
    // A bid that reaches the limit ends the round at once, without waiting for the other seats.
    if (!passed && (lowest ? bid <= m_lowestBid : bid >= m_highestBid)) {
        m_currentBid = bid;
        m_firstSeat = seat;
        ended = true;
    } else if ((m_tableOptions & kCardOptBidOnceEach) && m_bidCount >= m_chairCount) {
        // Everyone has had a turn, so the stored bids are compared, starting from the current bid
        // as the bar. Equal bids replace earlier ones: with a bar of 1, the bids 2, pass, 3, 3
        // give the round to the last seat.
        ended = true;
        bool anyBid = false;
        for (int i = 0; i < m_chairCount && i < m_bidCount; ++i) {
            const int32_t* record = m_bids[i];
            if (record[1])
                continue;
            anyBid = true;
            if (lowest ? record[2] <= m_currentBid : record[2] >= m_currentBid) {
                m_currentBid = record[2];
                m_firstSeat = record[0];
            }
        }
        // When all stored bids are passes the default bid applies and m_firstSeat keeps the seat
        // it had.
        if (!anyBid)
            m_currentBid = m_defaultBid;
    }
    if (ended) {
        if (done)
            *done = 1;
    } else {
        // The turn moves on from the table's current seat, not from the seat named in the request.
        SetCurrentSeat(GetPrevSeat(GetCurrentSeat()));
    }
    return 1;
}

int CCardLogic::StartAfterBidding()
{
    RemoveStateBits(kTableStateBidding);
    AddStateBits(kTableStateAwaitThrow);
    // The first seat is the one PlaceBid settled on. State and seat are set before OnPlayStart, so
    // that call already finds the table waiting for the opening throw.
    SetCurrentSeat(m_firstSeat);
    OnPlayStart();
    return 1;
}
