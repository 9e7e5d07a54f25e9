// Fuzzes the game's combination search with a table record and a selection from outside (the
// table record comes from the server's snapshot): every count is clamped, every reading holds
// only cards of the selection, and the picks and finders stay inside their records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rules/Card510K.h"
#include "rules/GameLogic.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Every reading's cards are valid ids of the selection, at most 64, the rest -1.
void CheckRecord(const CardCombination& record, const std::vector<int32_t>& selection)
{
    Require(record.count >= 0 && record.count <= kMaxCombinationCards);
    for (int i = 0; i < kMaxCombinationCards; ++i) {
        if (i >= record.count) {
            Require(record.ids[i] == kNoCard);
            continue;
        }
        Require(IsValidCardId(record.ids[i]));
        Require(std::find(selection.begin(), selection.end(), record.ids[i]) != selection.end());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CGameLogic logic;
    // table record, level byte, mask word, then the selection's ids
    constexpr size_t kHead = sizeof(CardCombination) + 1 + 4;
    if (size < kHead || size > kHead + 4 * 100)
        return 0;
    CardCombination table;
    std::memcpy(&table, data, sizeof(table));
    logic.SetLevelValue(static_cast<int8_t>(data[sizeof(table)]) % 16);
    uint32_t mask;
    std::memcpy(&mask, data + sizeof(table) + 1, sizeof(mask));
    std::vector<int32_t> selection((size - kHead) / 4);
    if (!selection.empty())
        std::memcpy(selection.data(), data + kHead, selection.size() * 4);
    const int n = static_cast<int>(selection.size());

    CombinationList list;
    std::memset(&list, 0x7F, sizeof(list));  // whatever the caller left in it
    const bool found = logic.FindCombinations(0, selection.data(), n, list, table, mask);
    Require(list.count >= 0 && list.count <= kMaxReadings);
    Require(found == (list.count > 0));
    for (int i = 0; i < list.count; ++i) {
        CheckRecord(list.records[i], selection);
        Require(list.records[i].count == logic.CountCards(selection.data(), n));
    }
    CombinationList picked = list;
    logic.PickBeatingCandidate(table, picked);
    Require(picked.count >= 0 && picked.count <= kMaxReadings);
    picked = list;
    Require(logic.PickStrongestCandidate(picked) == (list.count > 0 ? 1 : 0));

    // Every finder from the outside record, over the selection as a hand.
    int32_t buckets[kWeightBuckets] = {};
    logic.CountByOrderValue(selection.data(), n, buckets);
    const auto check = [&](bool ok, const CardCombination& record) {
        if (ok)
            CheckRecord(record, selection);
        else
            Require(std::memcmp(&record, &table, sizeof(table)) == 0);
    };
    CardCombination record = table;
    check(logic.FindSingleAbove(selection.data(), n, buckets, kWeightBuckets, record), record);
    record = table;
    check(logic.FindPairAbove(selection.data(), n, buckets, kWeightBuckets, record), record);
    for (int size = 0; size <= 13; ++size) {
        record = table;
        check(logic.FindStraightAbove(selection.data(), n, buckets, kWeightBuckets, record, size), record);
        record = table;
        check(logic.FindPairRunAbove(selection.data(), n, buckets, kWeightBuckets, record, size), record);
        record = table;
        check(logic.FindSameRankGroupAbove(selection.data(), n, buckets, kWeightBuckets, record, size),
              record);
        record = table;
        check(logic.FindJokerGroupAbove(selection.data(), n, buckets, kWeightBuckets, record, size), record);
    }
    record = table;
    check(logic.Find510KAbove(selection.data(), n, buckets, kWeightBuckets, record), record);
    record = table;
    check(logic.FindDoubleBombAbove(selection.data(), n, buckets, kWeightBuckets, record), record);

    Triple510KList same, mixed;
    const int triples = Analyse510K(selection.data(), n, same, mixed);
    Require(triples == same.count + mixed.count);
    Require(same.count <= kMax510KTriples && mixed.count <= kMax510KTriples);
    logic.BeatsCombination(table, list.records[0]);
    return 0;
}
