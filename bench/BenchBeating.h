#pragma once
// The hint search's benchmark cases, shared by bench_rules and bench_game: 512 random 41-card
// hands (seed 41), one low combination of each family on the table, and the reference work
// (every finder of the game once over the hand from the table record).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "rules/GameLogic.h"
#include "tests/support/CardOracle.h"

namespace benchbeating {

constexpr int kSamples = 512;

using Selection = std::vector<int32_t>;

inline std::vector<Selection> WholeHands()
{
    std::mt19937 rng(41);
    std::vector<Selection> out;
    for (int i = 0; i < kSamples; ++i) {
        const cardoracle::Cards hand = cardoracle::RandomHand(rng, 41);
        out.emplace_back(hand.begin(), hand.end());
    }
    return out;
}

inline CardCombination Table(uint32_t type, uint32_t value, int count)
{
    CardCombination table = EmptyCombination();
    table.type = type;
    table.beatMask = cardoracle::MaskOf(type);
    table.value = value;
    table.count = count;
    return table;
}

// One type of each family on the table, low enough that most hands beat it.
struct TableCase {
    const char* name;
    CardCombination table;
};

inline const std::vector<TableCase>& TableCases()
{
    static const std::vector<TableCase> cases = {
        {"single", Table(kGameSingle, 5, 1)},      {"pair", Table(kGamePair, 5, 2)},
        {"straight5", Table(kGameStraight, 3, 5)}, {"pairrun3", Table(kGamePairRun, 2, 6)},
        {"group3", Table(kGameGroup3, 305, 3)},    {"group4", Table(kGameGroup4, 405, 4)},
        {"510K", Table(kGame510K, 430, 3)},        {"jokers2", Table(kGameJokers2, 450, 2)},
        {"group6", Table(kGameGroup6, 605, 6)},    {"doublebomb", Table(kGameDoubleBomb, 3030302, 6)},
    };
    return cases;
}

// Every finder of the game once over the hand from the table record, the hint search's work.
inline void FindAllBeating(CGameLogic& logic, const Selection& hand, const CardCombination& table)
{
    const int32_t* ids = hand.data();
    const int n = static_cast<int>(hand.size());
    int32_t buckets[kWeightBuckets] = {};
    logic.CountByOrderValue(ids, n, buckets);
    CardCombination record = table;
    benchmark::DoNotOptimize(logic.FindSingleAbove(ids, n, buckets, kWeightBuckets, record));
    record = table;
    benchmark::DoNotOptimize(logic.FindPairAbove(ids, n, buckets, kWeightBuckets, record));
    for (int len = 3; len <= 12; ++len) {
        record = table;
        benchmark::DoNotOptimize(logic.FindStraightAbove(ids, n, buckets, kWeightBuckets, record, len));
        record = table;
        benchmark::DoNotOptimize(logic.FindPairRunAbove(ids, n, buckets, kWeightBuckets, record, len));
    }
    for (int size = 3; size <= 12; ++size) {
        record = table;
        benchmark::DoNotOptimize(logic.FindSameRankGroupAbove(ids, n, buckets, kWeightBuckets, record, size));
    }
    record = table;
    benchmark::DoNotOptimize(logic.Find510KAbove(ids, n, buckets, kWeightBuckets, record));
    for (int jokers = 2; jokers <= 6; ++jokers) {
        record = table;
        benchmark::DoNotOptimize(logic.FindJokerGroupAbove(ids, n, buckets, kWeightBuckets, record, jokers));
    }
    record = table;
    benchmark::DoNotOptimize(logic.FindDoubleBombAbove(ids, n, buckets, kWeightBuckets, record));
    benchmark::DoNotOptimize(record);
}

// BM_FindBeating over the hands against one table case.
inline void RunFindBeating(benchmark::State& state, const TableCase& c)
{
    static const std::vector<Selection> hands = WholeHands();
    state.SetLabel(c.name);
    CGameLogic logic;
    size_t next = 0;
    for (auto _ : state)
        FindAllBeating(logic, hands[next++ % hands.size()], c.table);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace benchbeating
