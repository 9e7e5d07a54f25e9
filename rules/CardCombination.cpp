/*
 * Sets the strength rules for combination records: how 510K and joker groups get their values,
 * when one combination beats another, and which reading of a selection is kept. A type bit is
 * first tested against a beat mask, and values count only between equal types. The picks walk the
 * list with a running best, so a later reading is measured against the last one accepted, and the
 * chosen reading ends up in record 0. No state is kept between calls.
 */
#include "rules/CardCombination.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// ---- record and list -----------------------------------------------------------------------

void ClearCombination(CardCombination& record)
{
    record.type = 0;
    record.beatMask = 0;
    record.value = 0;
    record.count = 0;
    std::fill(std::begin(record.ids), std::end(record.ids), kNoCard);
}

CardCombination EmptyCombination()
{
    CardCombination record;
    ClearCombination(record);
    return record;
}

int CombinationCardCount(const CardCombination& record)
{
    return std::clamp<int32_t>(record.count, 0, kMaxCombinationCards);
}

void ClearCombinationList(CombinationList& list)
{
    for (CardCombination& record : list.records)
        ClearCombination(record);
    list.count = 0;
}

int ReadingCount(const CombinationList& list)
{
    return std::clamp<int32_t>(list.count, 0, kMaxReadings);
}

// ---- values --------------------------------------------------------------------------------

uint32_t Value510K(int suit5, int suit10, int suitK)
{
    if (suit5 != suit10 || suit5 != suitK)
        return k510KMixed;
    switch (suit5) {
    case 1:
        return 431;
    case 3:
        return 432;
    case 0:
        return 433;
    case 2:
        return 434;
    // Three cards sharing a suit outside 0..3 rank as mixed.
    default:
        return k510KMixed;
    }
}

// Two jokers give 450 for one of each, 451 for two small and 452 for two big; three mixed ones
// give 550. The extra 1 or 2 never reaches the 100 that one more joker adds.
uint32_t JokerGroupValue(int small, int big)
{
    const int n = small + big;
    if (n <= 0)
        return 0;
    uint32_t value = 100u * static_cast<uint32_t>(n) + 250u;
    if (big == 0)
        value += 1;
    else if (small == 0)
        value += 2;
    return value;
}

// ---- beat tests ----------------------------------------------------------------------------

namespace {

bool TypeInMask(uint32_t type, uint32_t mask)
{
    return (type & mask) != 0;
}

// A double bomb value of 30012 splits into high part 3 and low part 12.
uint32_t HighPart(uint32_t value)
{
    return value / kDoubleBombScale;
}
uint32_t LowPart(uint32_t value)
{
    return value % kDoubleBombScale;
}

// Record 0 takes the chosen record whole (all readings of one selection hold the same cards).
int KeepOnly(CombinationList& list, const CardCombination& chosen)
{
    // The chosen reading may already be record 0, and memcpy must not be given overlapping
    // objects.
    if (&list.records[0] != &chosen)
        std::memcpy(&list.records[0], &chosen, sizeof(CardCombination));
    list.count = 1;
    return 1;
}

// The game's acceptance test of one reading against the running best.
bool GameAccepts(const CardCombination& best, const CardCombination& record, const CardCombination& target)
{
    // The mask is tested against the running best, which stops being the target after the first
    // acceptance.
    if (!TypeInMask(best.type, record.beatMask))
        return false;
    if (record.type != best.type)
        return true;
    if (record.type == kGameDoubleBomb) {
        // High part 0 is a split the player still has to choose.
        if (HighPart(record.value) == 0)
            return true;
        // Both parts must grow: against 30005, 40006 is accepted, while 40004 fails on the low
        // part and 30006 on the high part.
        return HighPart(record.value) > HighPart(best.value) && LowPart(record.value) > LowPart(best.value);
    }
    if (record.value <= best.value)
        return false;
    // The length is held to the target's, so a longer run of greater value is still refused.
    if (record.type == kGameStraight || record.type == kGamePairRun)
        return record.count == target.count;
    return true;
}

}  // namespace

bool BaseBeatsCombination(const CardCombination& table, const CardCombination& candidate)
{
    return TypeInMask(table.type, candidate.beatMask) &&
           (table.type != candidate.type || candidate.value > table.value);
}

bool GameBeatsCombination(const CardCombination& table, const CardCombination& candidate)
{
    if (!BaseBeatsCombination(table, candidate))
        return false;
    if (table.type != candidate.type)
        return true;
    if (candidate.type == kGameStraight || candidate.type == kGamePairRun)
        return candidate.count == table.count;
    // The base test has already compared whole values; this adds the low part. Over 30005, 40004
    // has the greater value but fails here, since 4 is below 5.
    if (candidate.type == kGameDoubleBomb)
        return LowPart(candidate.value) > LowPart(table.value);
    return true;
}

// ---- picks ---------------------------------------------------------------------------------

int PickStrongestReading(CombinationList& list)
{
    const int count = ReadingCount(list);
    if (count == 0)
        return 0;
    // Each reading has to beat the best so far, not just record 0, so the order of the list can
    // decide the outcome when masks do not cover each other.
    const CardCombination* best = &list.records[0];
    for (int i = 1; i < count; ++i) {
        const CardCombination& record = list.records[i];
        if (TypeInMask(best->type, record.beatMask) &&
            (record.type != best->type || record.value > best->value))
            best = &record;
    }
    if (best != &list.records[0]) {
        // Record 0 keeps its card count: every reading holds the cards selected.
        CardCombination& first = list.records[0];
        first.type = best->type;
        first.beatMask = best->beatMask;
        first.value = best->value;
        std::memcpy(first.ids, best->ids, sizeof(first.ids));
        list.count = 1;
    }
    return 1;
}

int PickBeatingReadingBase(const CardCombination& target, CombinationList& list)
{
    const int count = ReadingCount(list);
    // The target serves as the first best but is no reading of the list, so accepted stays null
    // until a record really beats it. A target of type 0 shares no bit with any mask, so nothing
    // is accepted against it.
    const CardCombination* best = &target;
    const CardCombination* accepted = nullptr;
    for (int i = 0; i < count; ++i) {
        const CardCombination& record = list.records[i];
        if (TypeInMask(best->type, record.beatMask) &&
            (record.type != best->type || record.value > best->value)) {
            best = &record;
            accepted = &record;
        }
    }
    return accepted ? KeepOnly(list, *accepted) : 0;
}

int PickBeatingReadingGame(const CardCombination& target, CombinationList& list)
{
    const int count = ReadingCount(list);
    const CardCombination* best = &target;
    const CardCombination* accepted = nullptr;
    for (int i = 0; i < count; ++i) {
        const CardCombination& record = list.records[i];
        // A double bomb of high part 0 becomes the new best even when its value is lower. After
        // one with value 12, 40013 is accepted and 40011 is not, as its low part 11 does not
        // exceed 12.
        if (GameAccepts(*best, record, target)) {
            best = &record;
            accepted = &record;
        }
    }
    return accepted ? KeepOnly(list, *accepted) : 0;
}
