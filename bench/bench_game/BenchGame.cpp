// The game table's suggestions next to the rules' own finders, in the same run.
//
//   BM_FindBeatingCombination/<table>  one beating search of the table view over a 41-card hand
//                                      against one table of BM_FindBeating. Goal: the worst
//                                      table at most 10 us and at most 1.2 times
//                                      BM_FindBeating's worst.
//   BM_FindBeating/<table>             the reference: every finder of the game once over the
//                                      same hands (as bench_rules runs it).
//   BM_HintPress                       one press of the hint button at the start of a turn
//                                      on the worst of the hands (the one whose press walks
//                                      the most candidates), on a headless table with the
//                                      generated skin. Goal: at most 2 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchBeating.h"
#include "bench/BenchGoals.h"
#include "game/TableView.h"
#include "game/base/CardGroupView.h"
#include "game/base/GameApp.h"
#include "game/base/TableStateStore.h"
#include "rules/Card.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using namespace benchbeating;

constexpr int kOwnChair = 1;
constexpr int kTrickSeat = 0;

// A table view whose trick is the store's, as the game keeps it; it counts its searches.
class BenchView : public CTableView {
public:
    const int32_t* GetTableCombination() override
    {
        auto* store = dynamic_cast<CTableStateStore*>(GetGameData());
        return store ? &store->GetSnapshot()->tableSeat : nullptr;
    }
    int FindBeatingCombination(const int32_t* hand, int handCount, int32_t* out, int capacity,
                               CardCombination toBeat, CardCombination* found, uint32_t mask) override
    {
        ++searches;
        return CTableView::FindBeatingCombination(hand, handCount, out, capacity, toBeat, found, mask);
    }
    long searches = 0;
};

// ---- the beating search ------------------------------------------------------------------------

void RunFindBeatingCombination(benchmark::State& state, const TableCase& c)
{
    static const std::vector<Selection> hands = WholeHands();
    state.SetLabel(c.name);
    CGameApp app;
    app.StartFields().chair = kOwnChair;
    auto* store = dynamic_cast<CTableStateStore*>(app.GetGameData());
    store->GetSnapshot()->tableSeat = kTrickSeat;
    store->GetSnapshot()->tableCombination = c.table;
    BenchView view;
    int32_t out[kMaxCombinationCards];
    CardCombination found = EmptyCombination();
    size_t next = 0;
    for (auto _ : state) {
        const Selection& hand = hands[next++ % hands.size()];
        benchmark::DoNotOptimize(view.FindBeatingCombination(hand.data(), static_cast<int>(hand.size()), out,
                                                             kMaxCombinationCards, c.table, &found,
                                                             kGameAllTypes));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- the hint press ----------------------------------------------------------------------------

class BenchCard : public CCardGroupView {
public:
    void GetTableRect(host::RECT* out) override { *out = host::RECT{0, 0, 1000, 700}; }
    int GetChairCount() override { return 4; }
};

class Table : public lmtest::ControlFixture {
public:
    Table()
    {
        resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/common.zvr");
        resources->LoadPackageFile(std::string(LM_SKIN_DATA_DIR) + "/skins/frame.zvr");
        app.StartFields().chair = kOwnChair;
        view = Add(new BenchView);
        for (int i = 0; i < kMaxHandCards; ++i) {
            BenchCard* card = Add(new BenchCard);
            card->ChooseCardSizes();
            card->ownerChair = kOwnChair;
            card->state = kCardInHand;
            card->viewPosition = 0;
            card->position = i;
            card->rowSize = kMaxHandCards;
            view->cardSprites[i] = card;
        }
        Store()->SetCurrentSeat(kOwnChair);
    }
    void TestBody() override {}

    CTableStateStore* Store() { return dynamic_cast<CTableStateStore*>(app.GetGameData()); }
    void SetUp(const Selection& hand, const CardCombination& trick)
    {
        for (int i = 0; i < kMaxHandCards; ++i)
            view->cardSprites[i]->cardId = hand[static_cast<size_t>(i)];
        Store()->GetSnapshot()->tableSeat = kTrickSeat;
        Store()->GetSnapshot()->tableCombination = trick;
        TurnStart();
    }
    // What the start of a turn leaves: nothing selected, both hint memories empty.
    void TurnStart()
    {
        for (int i = 0; i < kMaxHandCards; ++i)
            view->cardSprites[i]->selected = 0;
        view->ClearHintMemories();
    }

    CGameApp app;
    BenchView* view = nullptr;
};

struct WorstPress {
    size_t hand = 0;
    size_t table = 0;
    long searches = -1;
};

// The hand and table whose press walks the most candidates.
WorstPress FindWorstPress(Table& t, const std::vector<Selection>& hands)
{
    WorstPress worst;
    for (size_t h = 0; h < hands.size(); ++h)
        for (size_t c = 0; c < TableCases().size(); ++c) {
            t.SetUp(hands[h], TableCases()[c].table);
            t.view->searches = 0;
            t.view->ShowHint();
            if (t.view->searches > worst.searches)
                worst = WorstPress{h, c, t.view->searches};
        }
    return worst;
}

void BM_HintPress(benchmark::State& state)
{
    static const std::vector<Selection> hands = WholeHands();
    Table t;
    const WorstPress worst = FindWorstPress(t, hands);
    const TableCase& c = TableCases()[worst.table];
    state.SetLabel(std::string(c.name) + ", hand " + std::to_string(worst.hand) + ", " +
                   std::to_string(worst.searches) + " searches");
    t.SetUp(hands[worst.hand], c.table);
    for (auto _ : state) {
        t.view->ShowHint();
        state.PauseTiming();
        t.TurnStart();
        state.ResumeTiming();
    }
}

// ---- goals -------------------------------------------------------------------------------------

class GameGoals : public BenchGoalReporter {
    std::string Worst(const std::string& prefix) const
    {
        std::string worst;
        for (const std::string& name : NamesStartingWith(prefix))
            if (worst.empty() || Seconds(name) > Seconds(worst))
                worst = name;
        return worst;
    }

    void PrintGoals() override
    {
        const std::string ours = Worst("BM_FindBeatingCombination/");
        const std::string reference = Worst("BM_FindBeating/");
        if (!ours.empty()) {
            const double us = Seconds(ours) * 1e6;
            std::printf("worst %-36s = %7.2f us (goal <= 10.00 us) %s\n", ours.c_str(), us,
                        us <= 10.0 ? "ok" : "ABOVE GOAL");
            if (!reference.empty()) {
                const double ref = Seconds(reference) * 1e6;
                const double ratio = us / ref;
                std::printf("worst %-36s = %7.2f us; ratio %.2f (goal <= 1.20) %s\n", reference.c_str(), ref,
                            ratio, ratio <= 1.2 ? "ok" : "ABOVE GOAL");
            }
        }
        const double press = Seconds("BM_HintPress") * 1e6;
        if (press > 0)
            std::printf("      %-36s = %7.2f us (goal <= 2000.00 us) %s\n", "BM_HintPress", press,
                        press <= 2000.0 ? "ok" : "ABOVE GOAL");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    for (const TableCase& c : TableCases()) {
        benchmark::RegisterBenchmark((std::string("BM_FindBeatingCombination/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { RunFindBeatingCombination(state, c); });
        benchmark::RegisterBenchmark((std::string("BM_FindBeating/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { RunFindBeating(state, c); });
    }
    benchmark::RegisterBenchmark("BM_HintPress", BM_HintPress)->Unit(benchmark::kMicrosecond);
    GameGoals reporter;
    return RunBenchmarks(argc, argv, reporter);
}
