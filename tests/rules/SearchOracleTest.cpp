// The game's search against the independent oracle over thousands of random 40- and 41-card
// hands from the 162 ids, with the level value mostly 1 and sometimes another.
//
// Readings: every reading of a selection is a valid combination of exactly the selection; the
// readings other than the double bomb are exactly the oracle's, in the search's order; a
// double bomb is read only with a combination on the table, splits the selection into two bomb
// parts, beats the table's parts, and is found whenever the selection splits into two parts
// and the table is no double bomb.
//
// Finders: every result is taken from the hand, is a combination of its type with its value,
// and beats the table wherever the table's type is in its mask. Singles, pairs, straights, pair
// runs and same-weight groups return the weakest of their type that beats a table of their own
// type (and length). The others are not minimal by design; the rules checked for them:
// - 510K: the first triple of the walk above the bound: one is found exactly when the hand holds
//   a 510K above the bound.
// - joker groups of n: over anything but a group of n jokers, found exactly when the hand holds
//   n jokers, small ones taken first; over a mixed group, all small or all big; over all
//   small, all big; over all big, nothing.
// - double bombs: never over an empty table; over a pair run found exactly when the hand holds
//   two disjoint bomb parts; the cards split into two bomb parts, and both listed parts beat
//   the table's (a split code is the group split of one weight).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "rules/GameLogic.h"
#include "tests/support/CardOracle.h"

namespace {

using cardoracle::Cards;

constexpr int kHands = 2000;

int PickLevel(std::mt19937& rng)
{
    const int roll = static_cast<int>(rng() % 10);
    if (roll < 7)
        return 1;
    if (roll == 7)
        return 0;
    return 2 + static_cast<int>(rng() % 12);
}

template <typename T>
const T& PickOne(std::mt19937& rng, const std::vector<T>& from)
{
    return from[rng() % from.size()];
}

Cards OfWeight(const Cards& hand, int weight, int level)
{
    Cards out;
    for (int id : hand)
        if (cardoracle::Weight(id, level) == weight)
            out.push_back(id);
    return out;
}

Cards OfValue(const Cards& hand, int value)
{
    Cards out;
    for (int id : hand)
        if (!cardoracle::IsJoker(id) && cardoracle::Value(id) == value)
            out.push_back(id);
    return out;
}

Cards Take(std::mt19937& rng, Cards from, int n)
{
    std::shuffle(from.begin(), from.end(), rng);
    from.resize(static_cast<size_t>(std::min<int>(n, static_cast<int>(from.size()))));
    return from;
}

Cards Without(const Cards& cards, const Cards& taken)
{
    Cards rest = cards;
    for (int id : taken) {
        auto it = std::find(rest.begin(), rest.end(), id);
        if (it != rest.end())
            rest.erase(it);
    }
    return rest;
}

bool IsSubset(const Cards& part, const Cards& whole)
{
    Cards a = part, b = whole;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

Cards Sorted(Cards cards)
{
    std::sort(cards.begin(), cards.end());
    return cards;
}

Cards IdsOf(const CardCombination& record)
{
    return Cards(record.ids, record.ids + std::clamp(record.count, 0, kMaxCombinationCards));
}

// A random bomb part of the hand: a group of 3 or more, a 5-10-K or 2 or more jokers.
bool RandomPart(std::mt19937& rng, const Cards& hand, int level, Cards& part)
{
    std::vector<int> kinds = {0, 1, 2};
    std::shuffle(kinds.begin(), kinds.end(), rng);
    for (int kind : kinds) {
        if (kind == 0) {
            std::vector<int> weights;
            for (int weight = 1; weight <= 20; ++weight)
                if (OfWeight(hand, weight, level).size() >= 3)
                    weights.push_back(weight);
            if (weights.empty())
                continue;
            const Cards cards = OfWeight(hand, PickOne(rng, weights), level);
            part = Take(rng, cards, 3 + static_cast<int>(rng() % (cards.size() - 2)));
            return true;
        }
        if (kind == 1) {
            const Cards fives = OfValue(hand, 4);
            const Cards tens = OfValue(hand, 9);
            const Cards kings = OfValue(hand, 12);
            if (fives.empty() || tens.empty() || kings.empty())
                continue;
            part = {PickOne(rng, fives), PickOne(rng, tens), PickOne(rng, kings)};
            return true;
        }
        Cards jokers;
        for (int id : hand)
            if (cardoracle::IsJoker(id))
                jokers.push_back(id);
        if (jokers.size() < 2)
            continue;
        part = Take(rng, jokers, 2 + static_cast<int>(rng() % (jokers.size() - 1)));
        return true;
    }
    return false;
}

// A random combination of a random family that the hand holds, as concrete cards.
bool RandomCombination(std::mt19937& rng, const Cards& hand, int level, Cards& cards)
{
    const int family = static_cast<int>(rng() % 7);
    std::vector<uint32_t> values;
    int len = 0;
    uint32_t bit = 0;
    switch (family) {
    case 0:
        bit = cardoracle::type::kSingle;
        break;
    case 1:
        bit = cardoracle::type::kPair;
        break;
    case 2:
        bit = cardoracle::type::kStraight;
        len = 3 + static_cast<int>(rng() % 10);
        break;
    case 3:
        bit = cardoracle::type::kPairRun;
        len = 3 + static_cast<int>(rng() % 5);
        break;
    case 4:
        len = 3 + static_cast<int>(rng() % 10);
        bit = cardoracle::GroupType(len);
        break;
    case 5:
        bit = cardoracle::type::k510K;
        break;
    default:
        len = 2 + static_cast<int>(rng() % 5);
        bit = cardoracle::JokerType(len);
        break;
    }
    values = cardoracle::FamilyValues(hand, level, bit, len);
    if (values.empty())
        return false;
    const int value = static_cast<int>(PickOne(rng, values));
    cards.clear();
    switch (family) {
    case 0:
    case 1:
        cards = Take(rng, OfWeight(hand, value, level), family + 1);
        return true;
    case 2:
    case 3:
        for (int weight = value; weight < value + len; ++weight) {
            const Cards of = Take(rng, OfWeight(hand, weight, level), family == 2 ? 1 : 2);
            cards.insert(cards.end(), of.begin(), of.end());
        }
        return true;
    case 4:
        cards = Take(rng, OfWeight(hand, value % 100, level), len);
        return true;
    case 5: {
        // Any 5-10-K of the hand will do; its value is the oracle's to judge.
        cards = {PickOne(rng, OfValue(hand, 4)), PickOne(rng, OfValue(hand, 9)),
                 PickOne(rng, OfValue(hand, 12))};
        return true;
    }
    default: {
        Cards jokers;
        for (int id : hand)
            if (cardoracle::IsJoker(id))
                jokers.push_back(id);
        cards = Take(rng, jokers, len);
        return true;
    }
    }
}

CardCombination Record(uint32_t type, uint32_t value, int count)
{
    CardCombination record = EmptyCombination();
    record.type = type;
    record.beatMask = cardoracle::MaskOf(type);
    record.value = value;
    record.count = count;
    return record;
}

// A random table: empty, a pair run, a double bomb, or another combination.
CardCombination RandomTable(std::mt19937& rng)
{
    switch (rng() % 6) {
    case 0:
        return EmptyCombination();
    case 1:
    case 2:
        return Record(cardoracle::type::kPairRun, 2 + rng() % 10, 6);
    case 3: {
        static const uint32_t parts[] = {303, 306, 313, 320, 404, 409, 420, 430, 432,
                                         434, 450, 451, 452, 506, 552, 606, 650};
        uint32_t low = parts[rng() % std::size(parts)];
        uint32_t high = parts[rng() % std::size(parts)];
        if (low > high)
            std::swap(low, high);
        return Record(cardoracle::type::kDoubleBomb, high * 10000 + low, 6);
    }
    case 4:
        return Record(cardoracle::type::kSingle, 1 + rng() % 22, 1);
    default:
        return Record(cardoracle::GroupType(3), 302 + rng() % 19, 3);
    }
}

// Checks one search of a selection against the oracle.
void CheckReadings(CGameLogic& logic, const Cards& selection, const CardCombination& table, int level)
{
    std::vector<int32_t> entries(selection.begin(), selection.end());
    entries.resize(std::max<size_t>(entries.size(), kMaxHandCards), kNoCard);
    CombinationList list;
    const bool found = logic.FindCombinations(0, entries.data(), static_cast<int>(entries.size()), list,
                                              table, kGameAllTypes);
    ASSERT_GE(list.count, 0);
    ASSERT_LE(list.count, kMaxReadings);
    ASSERT_EQ(found, list.count > 0);

    std::vector<cardoracle::Reading> plain;
    const CardCombination* bomb = nullptr;
    for (int i = 0; i < list.count; ++i) {
        const CardCombination& record = list.records[i];
        ASSERT_EQ(record.count, static_cast<int>(selection.size()));
        ASSERT_EQ(Sorted(IdsOf(record)), Sorted(selection));
        for (int slot = record.count; slot < kMaxCombinationCards; ++slot)
            ASSERT_EQ(record.ids[slot], kNoCard);
        ASSERT_EQ(record.beatMask, cardoracle::MaskOf(record.type)) << record.type;
        if (record.type == cardoracle::type::kDoubleBomb) {
            ASSERT_EQ(bomb, nullptr);
            bomb = &record;
        } else {
            ASSERT_EQ(bomb, nullptr) << "the double bomb comes last";
            plain.push_back({record.type, record.beatMask, record.value});
        }
    }
    ASSERT_EQ(plain, cardoracle::ReadingsOf(selection, level));

    if (table.type == 0) {
        ASSERT_EQ(bomb, nullptr);
        return;
    }
    const bool onBomb = table.type == cardoracle::type::kDoubleBomb;
    const uint32_t lowBound = onBomb ? table.value % 10000 : 0;
    const uint32_t highBound = onBomb ? table.value / 10000 : 0;
    const auto partitions = cardoracle::BombPartitions(selection, level);

    uint32_t splitValue = 0;
    if (cardoracle::GroupSplitValue(selection, level, lowBound, highBound, splitValue)) {
        ASSERT_NE(bomb, nullptr);
        ASSERT_EQ(bomb->value, splitValue);
        return;
    }
    if (bomb) {
        if (bomb->value < 10000) {
            // Only six jokers split two ways besides a group of one weight.
            ASSERT_EQ(bomb->value, 32u);
            ASSERT_EQ(selection.size(), 6u);
            ASSERT_TRUE(lowBound < 452 && highBound < 552);
            return;
        }
        const std::pair<uint32_t, uint32_t> parts = {bomb->value % 10000, bomb->value / 10000};
        ASSERT_NE(std::find(partitions.begin(), partitions.end(), parts), partitions.end()) << bomb->value;
        ASSERT_GT(parts.first, lowBound);
        ASSERT_GT(parts.second, highBound);
        ASSERT_TRUE(GameBeatsCombination(table, *bomb) || table.type != kGamePairRun);
    }
    if (!onBomb) {
        ASSERT_EQ(bomb != nullptr, !partitions.empty()) << selection.size();
        return;
    }
    // Over a double bomb: two groups of different weights that beat its parts are found.
    std::map<int, int> weights;
    for (int id : selection)
        ++weights[cardoracle::IsJoker(id) ? 0 : cardoracle::Weight(id, level)];
    if (weights.size() == 2 && !weights.count(0) && weights.begin()->second >= 3 &&
        weights.rbegin()->second >= 3) {
        std::vector<uint32_t> groups;
        for (const auto& [weight, cards] : weights)
            groups.push_back(static_cast<uint32_t>(weight + 100 * cards));
        std::sort(groups.begin(), groups.end());
        ASSERT_EQ(bomb != nullptr, groups[0] > lowBound && groups[1] > highBound);
    }
}

}  // namespace

TEST(SearchOracleSlow, ReadingsOfRandomSelectionsAreExactlyTheOraclesAndUseTheSelection)
{
    std::mt19937 rng(20261221);
    CGameLogic logic;
    for (int hand = 0; hand < kHands; ++hand) {
        const Cards cards = cardoracle::RandomHand(rng, 40 + hand % 2);
        const int level = PickLevel(rng);
        logic.SetLevelValue(level);
        SCOPED_TRACE(testing::Message() << "hand " << hand << " level " << level);

        std::vector<Cards> selections;
        for (int i = 0; i < 6; ++i)
            selections.push_back(Take(rng, cards, 1 + static_cast<int>(rng() % 8)));
        for (int i = 0; i < 8; ++i) {
            Cards combination;
            if (RandomCombination(rng, cards, level, combination))
                selections.push_back(combination);
        }
        for (int i = 0; i < 4; ++i) {
            Cards first, second;
            if (RandomPart(rng, cards, level, first) &&
                RandomPart(rng, Without(cards, first), level, second)) {
                first.insert(first.end(), second.begin(), second.end());
                selections.push_back(first);
            }
        }
        selections.push_back(cards);
        for (Cards& selection : selections) {
            std::shuffle(selection.begin(), selection.end(), rng);
            const CardCombination table = RandomTable(rng);
            SCOPED_TRACE(testing::Message() << "table 0x" << std::hex << table.type << std::dec << " "
                                            << table.value << ", " << selection.size() << " cards");
            CheckReadings(logic, selection, table, level);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

namespace {

struct FinderRun {
    bool found;
    CardCombination record;
};

class OracleHand {
public:
    OracleHand(CGameLogic& logic, const Cards& hand) : logic_(logic), ids_(hand.begin(), hand.end())
    {
        std::fill(std::begin(buckets_), std::end(buckets_), 0);
        logic_.CountByOrderValue(ids_.data(), static_cast<int>(ids_.size()), buckets_);
    }

    // type selects the finder; size is the length, the pairs, the group size or the jokers.
    FinderRun Run(uint32_t type, int size, const CardCombination& table)
    {
        FinderRun run{false, table};
        const int32_t* ids = ids_.data();
        const int n = static_cast<int>(ids_.size());
        CardCombination& r = run.record;
        if (type == kGameSingle)
            run.found = logic_.FindSingleAbove(ids, n, buckets_, kWeightBuckets, r);
        else if (type == kGamePair)
            run.found = logic_.FindPairAbove(ids, n, buckets_, kWeightBuckets, r);
        else if (type == kGameStraight)
            run.found = logic_.FindStraightAbove(ids, n, buckets_, kWeightBuckets, r, size);
        else if (type == kGamePairRun)
            run.found = logic_.FindPairRunAbove(ids, n, buckets_, kWeightBuckets, r, size);
        else if (type == kGame510K)
            run.found = logic_.Find510KAbove(ids, n, buckets_, kWeightBuckets, r);
        else if (type == kGameDoubleBomb)
            run.found = logic_.FindDoubleBombAbove(ids, n, buckets_, kWeightBuckets, r);
        else if (CGameLogic::JokerGroupTypeBits(size, false) == type)
            run.found = logic_.FindJokerGroupAbove(ids, n, buckets_, kWeightBuckets, r, size);
        else
            run.found = logic_.FindSameRankGroupAbove(ids, n, buckets_, kWeightBuckets, r, size);
        if (!run.found) {
            EXPECT_EQ(std::memcmp(&run.record, &table, sizeof(table)), 0) << "changed on failure";
        }
        return run;
    }

private:
    CGameLogic& logic_;
    std::vector<int32_t> ids_;
    int32_t buckets_[kWeightBuckets];
};

// The weakest value of the family above the bound, or 0.
uint32_t WeakestAbove(const std::vector<uint32_t>& values, uint32_t bound, bool bounded)
{
    for (uint32_t value : values)
        if (!bounded || value > bound)
            return value;
    return 0;
}

void CheckMinimalFinder(OracleHand& finder, const Cards& hand, int level, uint32_t type, int size,
                        const CardCombination& table, bool sameLength)
{
    const FinderRun run = finder.Run(type, size, table);
    const bool ownType = table.type == type;
    const int len = type == kGameStraight || type == kGamePairRun ? size : 0;
    const auto values = cardoracle::FamilyValues(hand, level, type, len);
    uint32_t expected = 0;
    if (!ownType || sameLength) {
        expected = WeakestAbove(values, table.value, ownType);
    }
    ASSERT_EQ(run.found, expected != 0)
        << "type 0x" << std::hex << type << std::dec << " size " << size << " table " << table.value;
    if (!run.found)
        return;
    ASSERT_EQ(run.record.value, expected);
    const Cards ids = IdsOf(run.record);
    ASSERT_TRUE(IsSubset(ids, hand));
    const auto readings = cardoracle::ReadingsOf(ids, level);
    const cardoracle::Reading want{type, cardoracle::MaskOf(type), expected};
    ASSERT_NE(std::find(readings.begin(), readings.end(), want), readings.end());
    if (ownType) {
        ASSERT_TRUE(GameBeatsCombination(table, run.record));
    }
}

}  // namespace

TEST(SearchOracleSlow, FindersOnRandomHandsFollowTheirRules)
{
    std::mt19937 rng(1621);
    CGameLogic logic;
    for (int h = 0; h < kHands; ++h) {
        const Cards hand = cardoracle::RandomHand(rng, 40 + h % 2);
        const int level = PickLevel(rng);
        logic.SetLevelValue(level);
        OracleHand finder(logic, hand);
        SCOPED_TRACE(testing::Message() << "hand " << h << " level " << level);

        const CardCombination empty = EmptyCombination();
        const CardCombination other = Record(kGame510K, 434, 3);

        // Singles and pairs, over their own type, another type and nothing.
        for (uint32_t type : {uint32_t{kGameSingle}, uint32_t{kGamePair}}) {
            const int cards = type == kGameSingle ? 1 : 2;
            CheckMinimalFinder(finder, hand, level, type, 0, empty, true);
            CheckMinimalFinder(finder, hand, level, type, 0, other, true);
            CheckMinimalFinder(finder, hand, level, type, 0, Record(type, 1 + rng() % 22, cards), true);
        }
        // Runs of each length, over runs of the same and of another length.
        for (int len = 3; len <= 12; ++len) {
            for (uint32_t type : {uint32_t{kGameStraight}, uint32_t{kGamePairRun}}) {
                const int cards = type == kGameStraight ? len : 2 * len;
                CheckMinimalFinder(finder, hand, level, type, len, empty, true);
                CheckMinimalFinder(finder, hand, level, type, len, Record(type, 2 + rng() % 12, cards), true);
                CheckMinimalFinder(finder, hand, level, type, len, Record(type, 2 + rng() % 12, cards + 1),
                                   false);
            }
        }
        // Same-weight groups.
        for (int size = 3; size <= 12; ++size) {
            const uint32_t type = cardoracle::GroupType(size);
            CheckMinimalFinder(finder, hand, level, type, size, empty, true);
            CheckMinimalFinder(finder, hand, level, type, size,
                               Record(type, 1 + rng() % 20 + 100u * size, size), true);
        }
        if (testing::Test::HasFatalFailure())
            return;

        // 510K: found exactly when a 510K of the hand is above the bound.
        const auto fiveTenKing = cardoracle::FamilyValues(hand, level, kGame510K);
        for (const CardCombination& table :
             {empty, Record(kGame510K, 430 + rng() % 5, 3), Record(kGameGroup4, 406, 4)}) {
            const FinderRun run = finder.Run(kGame510K, 0, table);
            const uint32_t bound = table.type == kGame510K ? table.value : 0;
            ASSERT_EQ(run.found, !fiveTenKing.empty() && fiveTenKing.back() > bound);
            if (!run.found)
                continue;
            ASSERT_GT(run.record.value, bound);
            ASSERT_TRUE(IsSubset(IdsOf(run.record), hand));
            ASSERT_EQ(cardoracle::ReadingsOf(IdsOf(run.record), level),
                      (std::vector<cardoracle::Reading>{{kGame510K, 0xE7, run.record.value}}));
        }

        // Joker groups: the fill rules.
        int small = 0, big = 0;
        for (int id : hand) {
            small += cardoracle::IsSmallJoker(id);
            big += cardoracle::IsBigJoker(id);
        }
        for (int n = 2; n <= 6; ++n) {
            const uint32_t type = cardoracle::JokerType(n);
            const uint32_t base = 100u * n + 250;
            for (uint32_t onTable : {0u, base, base + 1, base + 2}) {
                const CardCombination table = onTable ? Record(type, onTable, n) : other;
                const FinderRun run = finder.Run(type, n, table);
                bool expect = false;
                uint32_t value = 0;
                if (!onTable) {
                    expect = small + big >= n;
                    value = cardoracle::JokerValue(std::min(n, small), n - std::min(n, small));
                } else if (onTable == base) {
                    expect = small >= n || big >= n;
                    value = small >= n ? base + 1 : base + 2;
                } else if (onTable == base + 1) {
                    expect = big >= n;
                    value = base + 2;
                }
                ASSERT_EQ(run.found, expect) << n << " jokers over " << onTable;
                if (!run.found)
                    continue;
                ASSERT_EQ(run.record.value, value);
                ASSERT_EQ(run.record.count, n);
                ASSERT_TRUE(IsSubset(IdsOf(run.record), hand));
                ASSERT_EQ(cardoracle::ReadingsOf(IdsOf(run.record), level).back(),
                          (cardoracle::Reading{type, cardoracle::MaskOf(type), value}));
                if (onTable && n <= 3) {
                    ASSERT_TRUE(GameBeatsCombination(table, run.record));
                }
            }
        }

        // Double bombs.
        ASSERT_FALSE(finder.Run(kGameDoubleBomb, 0, empty).found);
        const bool twoParts = cardoracle::HasTwoBombParts(hand, level);
        for (const CardCombination& table :
             {Record(kGamePairRun, 2 + rng() % 10, 6), RandomTable(rng), RandomTable(rng)}) {
            if (table.type == 0)
                continue;
            const FinderRun run = finder.Run(kGameDoubleBomb, 0, table);
            if (table.type == kGamePairRun) {
                ASSERT_EQ(run.found, twoParts);
            }
            if (!run.found)
                continue;
            const Cards ids = IdsOf(run.record);
            ASSERT_TRUE(IsSubset(ids, hand));
            ASSERT_EQ(run.record.type, kGameDoubleBomb);
            ASSERT_EQ(run.record.beatMask, 0x18u);
            ASSERT_FALSE(cardoracle::BombPartitions(ids, level).empty());
            const bool onBomb = table.type == kGameDoubleBomb;
            const uint32_t lowBound = onBomb ? table.value % 10000 : 0;
            const uint32_t highBound = onBomb ? table.value / 10000 : 0;
            if (run.record.value < 10000) {
                uint32_t split = 0;
                if (cardoracle::GroupSplitValue(ids, level, lowBound, highBound, split))
                    ASSERT_EQ(run.record.value, split);
                else
                    ASSERT_EQ(run.record.value, 32u);  // six jokers, both splits
                // The game's pick takes a split still to be chosen over any double bomb.
                CombinationList list;
                ClearCombinationList(list);
                list.records[0] = run.record;
                list.count = 1;
                if (table.type & run.record.beatMask) {
                    ASSERT_EQ(logic.PickBeatingCandidate(table, list), 1);
                }
            } else {
                ASSERT_GT(run.record.value % 10000, lowBound);
                ASSERT_GT(run.record.value / 10000, highBound);
                ASSERT_TRUE(GameBeatsCombination(table, run.record) || !(table.type & run.record.beatMask));
            }
        }
        if (testing::Test::HasFatalFailure())
            return;
    }
}
