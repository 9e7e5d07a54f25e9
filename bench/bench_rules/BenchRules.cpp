// The game's combination search next to the independent oracle doing the same work.
//
//   BM_FindCombinations/typical  one search of a 1- to 8-card selection (41 entries as the
//                                table view passes them), on a pair run so that the double
//                                bomb is tried too. Target: under 2 us.
//   BM_FindCombinations/41       one search of a whole 41-card hand. Target: under 30 us.
//   BM_FindBeating/<table>       every finder over a 41-card hand against one type on the
//                                table, as a hint search does. Goal: the worst table at most
//                                10 us (printed at the end).
//   BM_Oracle*                   the oracle's readings (plain families and bomb splits) and
//                                family values for the same selections and hands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchBeating.h"
#include "bench/BenchGoals.h"
#include "rules/GameLogic.h"
#include "tests/support/CardOracle.h"

namespace {

using namespace benchbeating;

std::vector<Selection> TypicalSelections()
{
    std::mt19937 rng(7);
    std::vector<Selection> out;
    while (static_cast<int>(out.size()) < kSamples) {
        const cardoracle::Cards hand = cardoracle::RandomHand(rng, 41);
        // Half random picks, half cards of one or two weights (pairs, groups, bombs).
        const int size = 1 + static_cast<int>(rng() % 8);
        Selection selection;
        if (rng() % 2) {
            selection.assign(hand.begin(), hand.begin() + size);
        } else {
            const int weight = cardoracle::Weight(hand[0], 1);
            for (int id : hand)
                if (cardoracle::Weight(id, 1) == weight && static_cast<int>(selection.size()) < size)
                    selection.push_back(id);
        }
        selection.resize(kMaxHandCards, kNoCard);
        out.push_back(selection);
    }
    return out;
}

void SearchSelections(benchmark::State& state, const std::vector<Selection>& selections)
{
    CGameLogic logic;
    const CardCombination table = Table(kGamePairRun, 2, 6);
    CombinationList list;
    size_t next = 0;
    for (auto _ : state) {
        const Selection& selection = selections[next++ % selections.size()];
        benchmark::DoNotOptimize(logic.FindCombinations(
            0, selection.data(), static_cast<int>(selection.size()), list, table, kGameAllTypes));
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations());
}

void OracleSelections(benchmark::State& state, const std::vector<Selection>& selections)
{
    std::vector<cardoracle::Cards> cards;
    for (const Selection& selection : selections) {
        cardoracle::Cards valid;
        for (int32_t id : selection)
            if (id >= 0)
                valid.push_back(id);
        cards.push_back(valid);
    }
    size_t next = 0;
    for (auto _ : state) {
        const cardoracle::Cards& selection = cards[next++ % cards.size()];
        benchmark::DoNotOptimize(cardoracle::ReadingsOf(selection, 1));
        benchmark::DoNotOptimize(cardoracle::BombPartitions(selection, 1));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindCombinations_Typical(benchmark::State& state)
{
    static const std::vector<Selection> selections = TypicalSelections();
    SearchSelections(state, selections);
}

void BM_FindCombinations_41(benchmark::State& state)
{
    static const std::vector<Selection> selections = WholeHands();
    SearchSelections(state, selections);
}

void BM_OracleReadings_Typical(benchmark::State& state)
{
    static const std::vector<Selection> selections = TypicalSelections();
    OracleSelections(state, selections);
}

void BM_OracleReadings_41(benchmark::State& state)
{
    static const std::vector<Selection> selections = WholeHands();
    OracleSelections(state, selections);
}

void BM_FindBeating(benchmark::State& state)
{
    RunFindBeating(state, TableCases()[static_cast<size_t>(state.range(0))]);
}

// The oracle's values of every family of the hand, and whether it holds two bomb parts.
void BM_OracleBeating(benchmark::State& state)
{
    static const std::vector<Selection> hands = WholeHands();
    std::vector<cardoracle::Cards> cards(hands.begin(), hands.end());
    size_t next = 0;
    for (auto _ : state) {
        const cardoracle::Cards& hand = cards[next++ % cards.size()];
        benchmark::DoNotOptimize(cardoracle::FamilyValues(hand, 1, kGameSingle));
        benchmark::DoNotOptimize(cardoracle::FamilyValues(hand, 1, kGamePair));
        for (int len = 3; len <= 12; ++len) {
            benchmark::DoNotOptimize(cardoracle::FamilyValues(hand, 1, kGameStraight, len));
            benchmark::DoNotOptimize(cardoracle::FamilyValues(hand, 1, kGamePairRun, len));
        }
        for (int size = 3; size <= 12; ++size)
            benchmark::DoNotOptimize(cardoracle::FamilyValues(hand, 1, cardoracle::GroupType(size)));
        benchmark::DoNotOptimize(cardoracle::FamilyValues(hand, 1, kGame510K));
        for (int jokers = 2; jokers <= 6; ++jokers)
            benchmark::DoNotOptimize(cardoracle::FamilyValues(hand, 1, cardoracle::JokerType(jokers)));
        benchmark::DoNotOptimize(cardoracle::HasTwoBombParts(hand, 1));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_FindCombinations_Typical);
BENCHMARK(BM_OracleReadings_Typical);
BENCHMARK(BM_FindCombinations_41);
BENCHMARK(BM_OracleReadings_41);
BENCHMARK(BM_FindBeating)->DenseRange(0, 9);
BENCHMARK(BM_OracleBeating);

namespace {

class RulesGoals : public BenchGoalReporter {
    void PrintGoals() override
    {
        std::string worst;
        for (const std::string& name : NamesStartingWith("BM_FindBeating/"))
            if (worst.empty() || Seconds(name) > Seconds(worst))
                worst = name;
        if (worst.empty())
            return;
        const double us = Seconds(worst) * 1e6;
        std::printf("worst %-28s = %6.2f us (goal <= 10.00 us) %s\n", worst.c_str(), us,
                    us <= 10.0 ? "ok" : "ABOVE GOAL");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    RulesGoals reporter;
    return RunBenchmarks(argc, argv, reporter);
}
