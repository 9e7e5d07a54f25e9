/*
 * Turns card ids into value, suit, face, score and weight through six replaceable function
 * pointers. The Call functions load the current pointer and jump through it, and the built-in
 * score and id weight go through them too, so replacing the value function also changes those
 * results. Installing a different function raises a generation number, by which CardFacts notices
 * that its cached tables are stale.
 */
#include "rules/Card.h"

#include <atomic>

namespace {

// Relaxed is enough: every instance installs the same six, so a reader that sees an older
// pointer still gets the same answer.
std::atomic<CardFn> g_value{&CardValueCallback};
std::atomic<CardFn> g_suit{&CardSuitCallback};
std::atomic<CardFn> g_face{&CardFaceCallback};
std::atomic<CardFn> g_score{&CardScoreCallback};
std::atomic<CardIdWeightFn> g_idWeight{&CardIdWeightCallback};
std::atomic<CardWeightFn> g_weight{&CardWeightCallback};
std::atomic<uint32_t> g_generation{1};

// Null leaves the slot alone. The generation rises once per slot that really changes: reinstalling
// the same six adds 0, replacing two adds 2.
template <typename Fn>
void Store(std::atomic<Fn>& slot, Fn fn)
{
    if (fn && slot.exchange(fn, std::memory_order_relaxed) != fn)
        g_generation.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// ---- the game's card functions -------------------------------------------------------------

int CardValueCallback(int id)
{
    const int card = id % kCardsPerPack;
    if (card == kSmallJokerCard)
        return kSmallJokerValue;
    if (card == kBigJokerCard)
        return kBigJokerValue;
    return card % 13 + 1;
}

int CardSuitCallback(int id)
{
    const int card = id % kCardsPerPack;
    if (card == kSmallJokerCard || card == kBigJokerCard)
        return kJokerSuit;
    return card / 13;
}

// Jokers are not singled out here, unlike in the value and suit functions.
int CardFaceCallback(int id)
{
    return id % kCardsPerPack % 13 + 1;
}

int CardScoreCallback(int id)
{
    switch (CallCardValue(id)) {
    case 4:
        return 5;
    case 9:
    case 12:
        return 10;
    default:
        return 0;
    }
}

int CardIdWeightCallback(int id, int level)
{
    return CallCardWeight(CallCardValue(id), level);
}

// Jokers are tested before the level, so no level can change their weight. Value 5 weighs
// kLevelWeight at level 5 and plain 5 at level 6.
int CardWeightCallback(int value, int level)
{
    if (value == kSmallJokerValue)
        return kSmallJokerWeight;
    if (value == kBigJokerValue)
        return kBigJokerWeight;
    if (value == level)
        return kLevelWeight;
    return value;
}

CardFunctions GameCardFunctions()
{
    return {&CardValueCallback, &CardSuitCallback,     &CardFaceCallback,
            &CardScoreCallback, &CardIdWeightCallback, &CardWeightCallback};
}

void InstallCardFunctions(const CardFunctions& functions)
{
    Store(g_value, functions.value);
    Store(g_suit, functions.suit);
    Store(g_face, functions.face);
    Store(g_score, functions.score);
    Store(g_idWeight, functions.idWeight);
    Store(g_weight, functions.weight);
}

CardFunctions InstalledCardFunctions()
{
    return {g_value.load(std::memory_order_relaxed),    g_suit.load(std::memory_order_relaxed),
            g_face.load(std::memory_order_relaxed),     g_score.load(std::memory_order_relaxed),
            g_idWeight.load(std::memory_order_relaxed), g_weight.load(std::memory_order_relaxed)};
}

// ---- forwards ------------------------------------------------------------------------------

int CallCardValue(int id)
{
    return g_value.load(std::memory_order_relaxed)(id);
}
int CallCardSuit(int id)
{
    return g_suit.load(std::memory_order_relaxed)(id);
}
int CallCardFace(int id)
{
    return g_face.load(std::memory_order_relaxed)(id);
}
int CallCardScore(int id)
{
    return g_score.load(std::memory_order_relaxed)(id);
}

int CallCardWeight(int value, int level)
{
    return g_weight.load(std::memory_order_relaxed)(value, level);
}

int CallCardIdWeight(int id, int level)
{
    return g_idWeight.load(std::memory_order_relaxed)(id, level);
}

// Combines the value and weight slots directly, bypassing an installed idWeight function.
int CardWeightOf(int id, int level)
{
    return CallCardWeight(CallCardValue(id), level);
}

uint32_t CardFunctionsGeneration()
{
    return g_generation.load(std::memory_order_relaxed);
}

void CardFacts::Refresh(int forLevel)
{
    // Read before the tables are filled: an install during the loop leaves the older number
    // stored, so the next Refresh rebuilds.
    const uint32_t now = CardFunctionsGeneration();
    if (built && level == forLevel && generation == now)
        return;
    for (int id = 0; id < kCardIdCount; ++id) {
        weight[id] = CardWeightOf(id, forLevel);
        suit[id] = CallCardSuit(id);
        face[id] = CallCardFace(id);
    }
    level = forLevel;
    generation = now;
    built = true;
}

// ---- list helpers --------------------------------------------------------------------------

int CountValues(const int32_t* ids, int n, int32_t* buckets, int /*level*/)
{
    int walked = 0;
    for (; walked < n && ids[walked] >= 0; ++walked) {
        const int value = CallCardValue(ids[walked]);
        if (value >= 0 && value < kValueBuckets)
            ++buckets[value];
    }
    return walked;
}
