// The double bomb: two bomb parts thrown together (same-weight groups, 510Ks, joker sets).
// Its finder tries three listings of the parts, then the splits of one group, then the splits
// of the jokers, and reads the cards back from the two parts it chose.
#include <algorithm>

#include "rules/GameLogic.h"
#include "rules/GameLogicSelection.h"

namespace {

// Rates each bomb part with one number, so parts of different kinds compare directly and KindOf
// can tell them apart by the last two digits. FindDoubleBombAbove picks a low and a high part from
// ListBombParts, or failing that from a split, and takes its bounds from the record.
// ReadBackDoubleBomb then collects the cards from the same GameSelection, emptying slots as it
// goes, so the selection is spent afterwards. The record is overwritten only when that read-back
// succeeds.
constexpr int kHighestGroupWeight = 20;
constexpr int kMinSplitGroup = 6;

bool Is510KValue(int value)
{
    return value == kFaceFive || value == kFaceTen || value == kFaceKing;
}

// Whether the cards of a weight are 5s, 10s or Ks. With the level value 1 these are the
// weights 4, 9 and 12; another level moves its cards to the level weight and empties theirs.
bool Is510KWeight(int weight, int level)
{
    // Level cards share kLevelWeight whatever their face, so here the level value itself is
    // tested.
    if (weight == kLevelWeight)
        return Is510KValue(level);
    return Is510KValue(weight) && weight != level;
}

// What a part's value modulo 100 says it is.
enum class PartKind { None, Group, Triple510K, Jokers };

// A group is its weight plus 100 per card: 407 is four cards of weight 7 and leaves 7. The
// strongest 510K, 434, leaves 34, and two big jokers, 452, leave 52.
PartKind KindOf(uint32_t part)
{
    const uint32_t unit = part % 100;
    if (unit >= 1 && unit <= 29)
        return PartKind::Group;
    if (unit >= 30 && unit <= 39)
        return PartKind::Triple510K;
    if (unit >= 50 && unit <= 59)
        return PartKind::Jokers;
    return PartKind::None;
}

int FirstFreeSlot(const int32_t* used)
{
    // A full list gives kUsed510KSlots, so the result must be tested before it is used as an
    // index.
    int slot = 0;
    while (slot < CGameLogic::kUsed510KSlots && used[slot] != kNoCard)
        ++slot;
    return slot;
}

// The splits offered so far: their number, the code of their digits, the last one counted.
struct SplitChoice {
    int counted = 0;
    uint32_t code = 0;
    uint32_t place = 1;
    uint32_t low = 0;
    uint32_t high = 0;

    void Offer(int digit, uint32_t lowPart, uint32_t highPart)
    {
        // The first offer fills the units digit, the next the tens: splits 3, 4 and 5 give the
        // code 543, while low and high end up as those of split 5.
        ++counted;
        code += static_cast<uint32_t>(digit) * place;
        place *= 10;
        low = lowPart;
        high = highPart;
    }
};

}  // namespace

// ---- 510K picker and part lister -----------------------------------------------------------

uint32_t CGameLogic::FindBest510K(const int32_t* ids, int n, int32_t* used)
{
    // Takes the strongest triple whose cards are not in used and appends its 5, 10 and K there. A
    // caller that passes the same used again therefore gets a second 510K sharing no card with the
    // first. When no triple is found the result is 0 and used stays as it was.
    if (!ids || !used)
        return 0;
    const auto isUsed = [used](int32_t id) {
        return std::find(used, used + kUsed510KSlots, id) != used + kUsed510KSlots;
    };
    const CardFacts& facts = Facts();
    int32_t fives[kMaxCombinationCards], tens[kMaxCombinationCards], kings[kMaxCombinationCards];
    int nFives = 0, nTens = 0, nKings = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t id = ids[i];
        if (!IsValidCardId(id) || isUsed(id))
            continue;
        const int face = facts.face[id];
        if (face == kFaceFive && nFives < kMaxCombinationCards)
            fives[nFives++] = id;
        else if (face == kFaceTen && nTens < kMaxCombinationCards)
            tens[nTens++] = id;
        else if (face == kFaceKing && nKings < kMaxCombinationCards)
            kings[nKings++] = id;
    }
    // 434 counts as the top rating, so the three nested walks stop at the first triple that
    // reaches it.
    constexpr uint32_t kStrongest510K = 434;
    uint32_t best = 0;
    int32_t triple[3] = {kNoCard, kNoCard, kNoCard};
    for (int a = 0; a < nFives && best < kStrongest510K; ++a)
        for (int b = 0; b < nTens && best < kStrongest510K; ++b)
            for (int c = 0; c < nKings && best < kStrongest510K; ++c) {
                const uint32_t value =
                    Value510K(facts.suit[fives[a]], facts.suit[tens[b]], facts.suit[kings[c]]);
                if (value > best) {  // the first found on ties
                    best = value;
                    triple[0] = fives[a];
                    triple[1] = tens[b];
                    triple[2] = kings[c];
                }
            }
    if (best == 0)
        return 0;
    for (int i = 0, slot = FirstFreeSlot(used); i < 3 && slot < kUsed510KSlots; ++i) {
        used[slot] = triple[i];
        slot = FirstFreeSlot(used);
    }
    return best;
}

// The passes differ in who gets the 5s, 10s and Ks first, since such a card can serve a group or a
// 510K but not both. Parts come out in no value order, and those past max are dropped.
int CGameLogic::ListBombParts(const int32_t* ids, int n, uint32_t* out, int max, int pass)
{
    if (!ids || !out || max <= 0 || pass < 0 || pass >= kBombPassCount)
        return 0;
    const int level = GetLevelValue();
    int32_t counts[kWeightBuckets] = {};
    CountByOrderValue(ids, n, counts);

    int written = 0;
    const auto add = [&](uint32_t part) {
        if (written < max)
            out[written++] = part;
    };
    const int small = CardsIn(counts, kSmallJokerWeight);
    const int big = CardsIn(counts, kBigJokerWeight);
    // All jokers held form a single part here; two joker parts come only from the splits in
    // FindDoubleBombAbove.
    if (small + big >= 2)
        add(JokerGroupValue(small, big));

    int32_t used[kUsed510KSlots];
    std::fill(used, used + kUsed510KSlots, kNoCard);
    // A 510K; with reduce, its 5, 10 and K leave the counts.
    const auto take510K = [&](bool reduce) -> bool {
        // FindBest510K fills from the first free slot, so the new triple sits in the three slots
        // from here.
        const int from = FirstFreeSlot(used);
        const uint32_t part = FindBest510K(ids, n, used);
        if (part == 0)
            return false;
        add(part);
        if (reduce)
            for (int slot = from; slot < kUsed510KSlots && slot < from + 3; ++slot)
                if (used[slot] != kNoCard) {
                    // With four 5s the group shrinks to three and is still listed; with three it
                    // falls below kMinGroupSize and is not.
                    const int weight = Facts().weight[used[slot]];
                    if (weight >= 0 && weight < kWeightBuckets)
                        --counts[weight];
                }
        return true;
    };
    // Every weight with three cards or more; true when one of them is a 5, 10 or K weight.
    const auto addGroups = [&]() -> bool {
        bool with510KWeight = false;
        for (int weight = 0; weight <= kHighestGroupWeight; ++weight) {
            const int cards = CardsIn(counts, weight);
            if (cards < kMinGroupSize)
                continue;
            add(static_cast<uint32_t>(weight) + 100u * static_cast<uint32_t>(cards));
            with510KWeight = with510KWeight || Is510KWeight(weight, level);
        }
        return with510KWeight;
    };

    switch (pass) {
    case 0:
        // Groups keep all their cards in this pass, so a 510K is added only when no listed group
        // could claim its 5, 10 or K.
        if (!addGroups() && take510K(false))
            take510K(false);
        break;
    case 1: {
        // One 510K goes first and the groups are made from what it leaves; another is added only
        // if no 5, 10 or K group remains.
        take510K(true);
        if (!addGroups())
            take510K(false);
        break;
    }
    default:
        // Up to two 510Ks go first, and the groups get only the leftover cards.
        if (take510K(true))
            take510K(true);
        addGroups();
        break;
    }
    return written;
}

// ---- finder --------------------------------------------------------------------------------

bool CGameLogic::FindDoubleBombAbove(const int32_t* ids, int n, const int32_t* buckets, int bucketCount,
                                     CardCombination& record)
{
    if (!ids || !UsableBuckets(buckets, bucketCount) || record.type == 0)
        return false;
    uint32_t highBound = 0;
    uint32_t lowBound = 0;
    // Other record types leave both bounds at 0, so they hold back no part.
    if (record.type == kGameDoubleBomb) {
        highBound = record.value / kDoubleBombScale;
        lowBound = record.value % kDoubleBombScale;
    }

    GameSelection selection(ids, n, Facts());
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t value = 0;

    // 1. Two listed parts: the first above the low bound, then the first after it above the
    // high bound.
    for (int pass = 0; pass < kBombPassCount && value == 0; ++pass) {
        uint32_t parts[kMaxBombParts];
        const int count = ListBombParts(selection.ids, selection.n, parts, kMaxBombParts, pass);
        // Ascending order makes the first match the weakest that passes and keeps high at or above
        // low. From 304, 407 and 434 against bounds 304 and 407, low becomes 407 and high 434;
        // with 304 and 407 alone the pass fails, since nothing follows 407.
        std::sort(parts, parts + count);
        const uint32_t* const end = parts + count;
        const uint32_t* lowPart = std::find_if(static_cast<const uint32_t*>(parts), end,
                                               [&](uint32_t part) { return part > lowBound; });
        if (lowPart == end)
            continue;
        const uint32_t* highPart =
            std::find_if(lowPart + 1, end, [&](uint32_t part) { return part > highBound; });
        if (highPart == end)
            continue;
        low = *lowPart;
        high = *highPart;
        value = high * kDoubleBombScale + low;
    }

    if (value == 0) {
        SplitChoice choice;
        // 2. The splits of the first weight with six cards or more that has one; the last
        // counted split (the most even) is kept.
        for (int weight = 0; weight <= kHighestGroupWeight && choice.counted == 0; ++weight) {
            const int cards = CardsIn(buckets, weight);
            if (cards < kMinSplitGroup)
                continue;
            // Stopping at half keeps the smaller part in low. Eight cards of weight 7 offer 307
            // with 507, then 407 with 407, so with zero bounds the code is 43 and the even split
            // is kept.
            for (int i = kMinGroupSize; i <= cards / 2; ++i) {
                const uint32_t lowPart = weight + 100u * static_cast<uint32_t>(i);
                const uint32_t highPart = weight + 100u * static_cast<uint32_t>(cards - i);
                if (lowPart > lowBound && highPart > highBound)
                    choice.Offer(i, lowPart, highPart);
            }
        }
        // 3. The splits of the jokers.
        if (choice.counted == 0) {
            const int small = CardsIn(buckets, kSmallJokerWeight);
            const int big = CardsIn(buckets, kBigJokerWeight);
            const auto offer = [&](int digit, uint32_t lowPart, uint32_t highPart) {
                if (lowPart > lowBound && highPart > highBound)
                    choice.Offer(digit, lowPart, highPart);
            };
            // Two jokers rate 450 mixed, 451 all small and 452 all big; each further joker adds
            // 100. One small and three big can only pair up as 450 and 452. Six jokers, three of
            // each, split as 2 and 4 or as 3 and 3, so with zero bounds the code is 32.
            switch (small + big) {
            case 4:
                if (small == 1 && big == 3)
                    offer(1, 450, 452);
                else if (small == 2 && big == 2)
                    offer(1, 451, 452);
                else if (small == 3 && big == 1)
                    offer(1, 450, 451);
                break;
            case 5:
                if (small == 2 && big == 3)
                    offer(1, 451, 552);
                else if (small == 3 && big == 2)
                    offer(1, 452, 551);
                break;
            case 6:
                offer(2, 452, 650);
                offer(3, 551, 552);
                break;
            default:
                break;
            }
        }
        if (choice.counted == 0)
            return false;
        // The splits of one weight, or of the jokers, all use the same cards, so keeping just the
        // last one does not change what the read-back collects.
        low = choice.low;
        high = choice.high;
        // 4. More than one split: a code below 10000 for the player to choose from.
        value = choice.counted == 1 ? high * kDoubleBombScale + low : choice.code;
    }

    CardCombination found = EmptyCombination();
    if (!ReadBackDoubleBomb(selection, low, high, found))
        return false;
    found.type = kGameDoubleBomb;
    found.beatMask = kGameDoubleBombMask;
    found.value = value;
    record = found;
    return true;
}

// ---- read-back -----------------------------------------------------------------------------

bool CGameLogic::ReadBackDoubleBomb(GameSelection& selection, uint32_t low, uint32_t high,
                                    CardCombination& out)
{
    // The order of moves matters, because each part takes from what the earlier ones left in src.
    // On failure out may hold a partial result, which the caller drops.
    int32_t* const src = selection.ids;
    const int srcLen = selection.n;
    const PartKind lowKind = KindOf(low);
    const PartKind highKind = KindOf(high);
    if (lowKind == PartKind::None || highKind == PartKind::None)
        return false;
    const int triples = (lowKind == PartKind::Triple510K) + (highKind == PartKind::Triple510K);
    const bool withJokers = lowKind == PartKind::Jokers || highKind == PartKind::Jokers;
    const int lowWeight = static_cast<int>(low % 100);
    const int highWeight = static_cast<int>(high % 100);

    int moved = 0;
    const auto moveGroup = [&](int weight) {
        // Takes all that is left of the weight, so one call covers both halves of a split group.
        const int cards = selection.Extract(out.ids, weight, selection.Held(weight));
        moved += cards;
        return cards >= kMinGroupSize;
    };
    const auto moveJokers = [&]() {
        const int small = selection.Held(kSmallJokerWeight);
        const int big = selection.Held(kBigJokerWeight);
        const int cards = selection.Extract(out.ids, kSmallJokerWeight, small) +
                          selection.Extract(out.ids, kBigJokerWeight, big);
        moved += cards;
        return cards >= kMinJokerGroup;
    };
    const auto move510Ks = [&]() {
        for (int t = 0; t < triples; ++t) {
            // Cards already moved are blanked in src, so each turn can start with an empty used
            // and still find a new 510K.
            int32_t used[kUsed510KSlots];
            std::fill(used, used + kUsed510KSlots, kNoCard);
            if (FindBest510K(src, srcLen, used) == 0)
                return false;
            for (int i = 0; i < 3; ++i) {
                if (!MoveCardId(out.ids, kMaxCombinationCards, src, srcLen, used[i]))
                    return false;
                ++moved;
            }
        }
        return true;
    };

    bool ok = true;
    switch (lowKind) {
    case PartKind::Group: {
        // A 510K of the bomb keeps one card of a 5, 10 or K group for itself: the one that
        // the best 510K of these cards takes, so that the parts read back are those listed.
        int32_t* kept = nullptr;
        if (triples > 0 && Is510KWeight(lowWeight, GetLevelValue())) {
            int32_t used[kUsed510KSlots];
            std::fill(used, used + kUsed510KSlots, kNoCard);
            if (FindBest510K(src, srcLen, used) != 0) {
                for (int i = 0; i < srcLen && !kept; ++i)
                    if (src[i] != kNoCard && std::find(used, used + 3, src[i]) != used + 3 &&
                        selection.weights[i] == lowWeight)
                        kept = &src[i];
            }
        }
        // Take four 5s, one 10 and one K: the 5 that FindBest510K chose is hidden, the other three
        // move as the group, and the hidden one returns for the 510K.
        const int32_t keptId = kept ? *kept : kNoCard;
        if (kept)
            *kept = kNoCard;
        ok = moveGroup(lowWeight);
        if (kept)
            *kept = keptId;
        // Equal weights mean a split group whose cards have already moved; a second call would
        // find none and fail.
        if (ok && highKind == PartKind::Group && highWeight != lowWeight)
            ok = moveGroup(highWeight);
        if (ok && withJokers)
            ok = moveJokers();
        if (ok)
            ok = move510Ks();
        break;
    }
    case PartKind::Triple510K:
        // 510Ks go first here, because the group move takes every card of its weight and could
        // leave none for them.
        ok = move510Ks();
        if (ok && highKind == PartKind::Group)
            ok = moveGroup(highWeight);
        if (ok && withJokers)
            ok = moveJokers();
        break;
    default:  // jokers
        // Also covers two joker parts, since all jokers move at once.
        ok = moveJokers();
        if (ok)
            ok = move510Ks();
        if (ok && highKind == PartKind::Group)
            ok = moveGroup(highWeight);
        break;
    }
    out.count = moved;
    return ok;
}
