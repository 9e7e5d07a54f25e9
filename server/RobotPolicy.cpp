/*
 * Picks a throw by searching the hand for candidates and putting each one through the engine's
 * classifier before it counts. ChooseRobotThrow first packs the valid cards and counts them into
 * buckets, which the searches share. ReadBack then decides what a found selection really is and
 * whether it beats the table. Accepted readings are split into plain kinds and bombs, and the
 * weakest of the preferred group is returned. A lead takes a shorter path that tries one single.
 */
#include "server/RobotPolicy.h"

#include <cstring>
#include <vector>

#include "rules/GameLogic.h"

namespace {

// The selection read back by the engine's own classifier, as a throw of the client is read:
// the reading that beats the table (or the strongest for a lead).
bool ReadBack(CGameLogic& logic, const CardCombination& candidate, const CardCombination& table,
              CardCombination* out)
{
    int32_t selection[kRecordHandCards];
    FillMinusOne(selection, kRecordHandCards);
    // The count comes from the candidate itself, so it is checked before it sizes the copy into
    // the fixed array; the slots after it stay at -1.
    const int count = CombinationCardCount(candidate);
    if (count <= 0 || count > kRecordHandCards)
        return false;
    std::memcpy(selection, candidate.ids, sizeof(int32_t) * static_cast<size_t>(count));
    CombinationList list;
    if (!logic.FindCombinations(0, selection, kRecordHandCards, list, table, candidate.type))
        return false;
    if (table.type == 0)
        logic.PickStrongestCandidate(list);
    else if (!logic.PickBeatingCandidate(table, list))
        return false;
    // A reading as a double bomb is turned down here, whichever way the classifier reached it.
    if (list.records[0].type == kGameDoubleBomb)
        return false;
    if (table.type != 0 && !GameBeatsCombination(table, list.records[0]))
        return false;
    *out = list.records[0];
    return true;
}

}  // namespace

bool IsBombCombination(const CardCombination& combination)
{
    // Bits of beatMask outside the combination's own type mark a bomb. With type bit 2, a mask of
    // 2 leaves 0 and is plain, while a mask of 6 leaves 4 and is a bomb.
    return (combination.beatMask & ~combination.type) != 0;
}

bool ChooseRobotThrow(CGameLogic& logic, const int32_t* hand, int n, const CardCombination& table,
                      CardCombination* out)
{
    int32_t ids[kRecordHandCards];
    FillMinusOne(ids, kRecordHandCards);
    int held = 0;
    // Valid ids are packed to the front and the rest stays -1; cards beyond kRecordHandCards are
    // not looked at.
    for (int i = 0; i < n && held < kRecordHandCards; ++i)
        if (IsValidCardId(hand[i]))
            ids[held++] = hand[i];
    if (held == 0)
        return false;
    int32_t buckets[kWeightBuckets] = {};
    logic.CountByOrderValue(ids, kRecordHandCards, buckets);
    const int m = kRecordHandCards;
    const bool lead = table.type == 0;

    if (lead) {
        CardCombination single = EmptyCombination();
        if (logic.FindSingleAbove(ids, m, buckets, kWeightBuckets, single) &&
            ReadBack(logic, single, table, out))
            return true;
        return false;
    }

    // Candidates of the table's own kind first, then every bomb; the weakest that beats wins.
    auto bound = [&](uint32_t type) { return table.type == type ? table : EmptyCombination(); };
    // A search starts from the table's record if the kinds match, else from an empty one. The same
    // r then carries the find into offer, which files it by its reading, not by the search that
    // found it.
    std::vector<CardCombination> plain;
    std::vector<CardCombination> bombs;
    auto offer = [&](bool found, const CardCombination& record) {
        CardCombination reading;
        if (!found || !ReadBack(logic, record, table, &reading))
            return;
        (IsBombCombination(reading) ? bombs : plain).push_back(reading);
    };
    CardCombination r;
    switch (table.type) {
    case kGameSingle:
        r = bound(kGameSingle);
        offer(logic.FindSingleAbove(ids, m, buckets, kWeightBuckets, r), r);
        break;
    case kGamePair:
        r = bound(kGamePair);
        offer(logic.FindPairAbove(ids, m, buckets, kWeightBuckets, r), r);
        break;
    case kGameStraight:
        r = bound(kGameStraight);
        offer(logic.FindStraightAbove(ids, m, buckets, kWeightBuckets, r, table.count), r);
        break;
    case kGamePairRun:
        r = bound(kGamePairRun);
        // A pair run is searched by its number of pairs, so 6 cards on the table ask for a run of
        // 3.
        offer(logic.FindPairRunAbove(ids, m, buckets, kWeightBuckets, r, table.count / 2), r);
        break;
    default:
        break;
    }
    // Bombs are searched only when no plain answer was accepted. A table kind without a case
    // above, such as a bomb, comes straight here.
    if (plain.empty()) {
        for (int size = kMinGroupSize; size <= kMaxGroupSize; ++size) {
            r = bound(CGameLogic::GroupTypeBits(size, false));
            offer(logic.FindSameRankGroupAbove(ids, m, buckets, kWeightBuckets, r, size), r);
        }
        r = bound(kGame510K);
        offer(logic.Find510KAbove(ids, m, buckets, kWeightBuckets, r), r);
        for (int jokers = kMinJokerGroup; jokers <= kMaxJokerGroup; ++jokers) {
            r = bound(CGameLogic::JokerGroupTypeBits(jokers, false));
            offer(logic.FindJokerGroupAbove(ids, m, buckets, kWeightBuckets, r, jokers), r);
        }
    }
    const std::vector<CardCombination>& pool = plain.empty() ? bombs : plain;
    if (pool.empty())
        return false;
    // GameBeatsCombination asks whether its second argument beats its first, so the index moves
    // when the current choice beats pool[i]. If neither beats the other, the earlier find stays.
    size_t weakest = 0;
    for (size_t i = 1; i < pool.size(); ++i)
        if (GameBeatsCombination(pool[i], pool[weakest]))
            weakest = i;
    *out = pool[weakest];
    return true;
}
