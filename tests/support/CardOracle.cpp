/*
 * Works out by plain counting what a set of cards can be in a game played with three packs of 54,
 * with ids 0 to 161. An id is reduced to a value and suit, and the level then turns the value into
 * a weight that puts level cards and jokers on top. Counts of cards per weight feed the readings
 * of a play, the splits into two bombs and the values a hand can offer for one type. Bomb values
 * share one numeric scale, so different kinds of bomb compare as plain numbers. The functions keep
 * no changing state between calls; the random hand draws on the caller's generator.
 */
#include "tests/support/CardOracle.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace cardoracle {

// ---- cards ---------------------------------------------------------------------------------

int Value(int id)
{
    // The remainder drops the pack. Values run from 1 for a 2 up to 13 for an ace, one less than
    // the printed number: id 57 gives 3, then 3 % 13 + 1 = 4, which is a 5.
    const int card = id % 54;
    if (card == 52)
        return 14;
    if (card == 53)
        return 15;
    return card % 13 + 1;
}

// Jokers get 5, a number no real suit has, so they never match a suited card. Id 40 gives 40 / 13
// = 3.
int Suit(int id)
{
    return id % 54 >= 52 ? 5 : id % 54 / 13;
}

// Jokers are not set apart here: they come out as 1 and 2, like ordinary cards, so a caller that
// cares must test IsJoker first.
int Face(int id)
{
    return id % 54 % 13 + 1;
}

// A 5 counts 5, a 10 and a K count 10 each. Three packs hold 12 * 5 + 24 * 10 = 300 points.
int Points(int id)
{
    const int value = Value(id);
    return value == 4 ? 5 : (value == 9 || value == 12) ? 10 : 0;
}

// The level is on the scale of Value, so level 4 lifts the 5s to 20. Their usual weight 4 is then
// empty, which also breaks any run across it.
int Weight(int id, int level)
{
    const int value = Value(id);
    if (value == 14)
        return 21;
    if (value == 15)
        return 22;
    return value == level ? 20 : value;
}

bool IsSmallJoker(int id)
{
    return id % 54 == 52;
}
bool IsBigJoker(int id)
{
    return id % 54 == 53;
}
bool IsJoker(int id)
{
    return IsSmallJoker(id) || IsBigJoker(id);
}

// ---- types ---------------------------------------------------------------------------------

namespace {

// The masks below are built from all lower bits, so these two have to be cut out again.
constexpr uint32_t kClosedFamily = 0x8 | 0x10;  // pair runs and double bombs

}  // namespace

// Sizes 3 to 12 are the possible groups, as three packs hold 12 cards of a face. The gaps between
// the bits are filled by the joker sets and the 5-10-K, so a higher bit is a stronger kind of
// bomb.
uint32_t GroupType(int size)
{
    static const uint32_t bits[] = {0x20,   0x40,    0x200,   0x800,   0x2000,
                                    0x8000, 0x20000, 0x40000, 0x80000, 0x100000};
    return size >= 3 && size <= 12 ? bits[size - 3] : 0;
}

uint32_t GroupMask(int size)
{
    // Its own bit and every lower one, but the closed family.
    const uint32_t type = GroupType(size);
    // For 5 cards the bit is 0x200: with the lower bits 0x3FF, without the closed family 0x3E7.
    return type ? (type | (type - 1)) & ~kClosedFamily : 0;
}

uint32_t JokerType(int jokers)
{
    static const uint32_t bits[] = {0x100, 0x400, 0x1000, 0x4000, 0x10000};
    return jokers >= 2 && jokers <= 6 ? bits[jokers - 2] : 0;
}

uint32_t JokerMask(int jokers)
{
    // Every lower bit but the closed family; its own only for 2 and 3 jokers.
    const uint32_t type = JokerType(jokers);
    // Without this exit, type - 1 would wrap round to all ones and give an invalid count a nearly
    // full mask.
    if (!type)
        return 0;
    // Three jokers give 0x3E7 | 0x400 = 0x7E7, four give 0xFE7 without their own 0x1000. Three
    // packs have six jokers, so two sets of one size can exist only up to three.
    return ((type - 1) & ~kClosedFamily) | (jokers <= 3 ? type : 0);
}

uint32_t MaskOf(uint32_t bit)
{
    switch (bit) {
    case type::kSingle:
        return 0x1;
    case type::kPair:
        return 0x2;
    case type::kStraight:
        return 0x4;
    case type::kPairRun:
        return 0x8;
    case type::kDoubleBomb:
        return 0x18;
    case type::k510K:
        return 0xE7;
    default:
        break;
    }
    // The group and joker bits are found by trying each size; a bit that matches none ends in mask
    // 0.
    for (int size = 3; size <= 12; ++size)
        if (GroupType(size) == bit)
            return GroupMask(size);
    for (int jokers = 2; jokers <= 6; ++jokers)
        if (JokerType(jokers) == bit)
            return JokerMask(jokers);
    return 0;
}

// ---- helpers -------------------------------------------------------------------------------

namespace {

// The map is ordered, so begin() is the lowest weight, which the callers rely on. The two kinds of
// joker stay apart as 21 and 22.
std::map<int, int> WeightHistogram(const Cards& cards, int level)
{
    std::map<int, int> histogram;
    for (int id : cards)
        ++histogram[Weight(id, level)];
    return histogram;
}

int CountIf(const Cards& cards, bool (*test)(int))
{
    return static_cast<int>(std::count_if(cards.begin(), cards.end(), test));
}

// Weights from first to first + len - 1 each hold at least perWeight cards, all within 3..A.
bool RunAt(const std::map<int, int>& histogram, int first, int len, int perWeight)
{
    // Weight 1, the 2s, cannot start a run and nothing may pass 13, which also keeps out level
    // cards at 20 and jokers. Five weights from 9 end at 13 and pass; from 10 they would end at
    // 14.
    if (first < 2 || first + len - 1 > 13)
        return false;
    for (int weight = first; weight < first + len; ++weight) {
        auto it = histogram.find(weight);
        if (it == histogram.end() || it->second < perWeight)
            return false;
    }
    return true;
}

// Goes by value and not by weight, so a 5, 10 or K still counts when it is the level card. Sorting
// makes the order of the cards irrelevant.
bool IsFiveTenKing(const Cards& cards)
{
    if (cards.size() != 3)
        return false;
    std::vector<int> values;
    for (int id : cards)
        values.push_back(IsJoker(id) ? 0 : Value(id));
    std::sort(values.begin(), values.end());
    return values == std::vector<int>{4, 9, 12};
}

// The value of the cards as one bomb part, 0 when they are none.
uint32_t PartValue(const Cards& cards, int level)
{
    if (cards.empty())
        return 0;
    const int jokers = CountIf(cards, IsJoker);
    if (jokers == static_cast<int>(cards.size()))
        return jokers >= 2 ? JokerValue(CountIf(cards, IsSmallJoker), CountIf(cards, IsBigJoker)) : 0;
    if (jokers == 0) {
        const auto histogram = WeightHistogram(cards, level);
        // Size comes before weight: four cards of weight 6 are worth 406. A 5-10-K at 430 to 434
        // and two jokers at 450 to 452 thus lie between the best four, 420, and the lowest five,
        // 501.
        if (histogram.size() == 1 && cards.size() >= 3)
            return static_cast<uint32_t>(histogram.begin()->first + 100 * cards.size());
    }
    if (IsFiveTenKing(cards))
        return Value510K(cards);
    return 0;
}

// The 5s, 10s and Ks of the cards, in their order.
void SplitFiveTenKing(const Cards& cards, Cards& fives, Cards& tens, Cards& kings)
{
    for (int id : cards) {
        if (IsJoker(id))
            continue;
        if (Value(id) == 4)
            fives.push_back(id);
        else if (Value(id) == 9)
            tens.push_back(id);
        else if (Value(id) == 12)
            kings.push_back(id);
    }
}

// Every id in taken must be present in cards, because erasing at end() is undefined. The parts
// passed in are built from the same cards.
Cards Without(const Cards& cards, const Cards& taken)
{
    Cards rest = cards;
    for (int id : taken)
        rest.erase(std::find(rest.begin(), rest.end(), id));
    return rest;
}

}  // namespace

// ---- readings ------------------------------------------------------------------------------

std::vector<Reading> ReadingsOf(const Cards& cards, int level)
{
    std::vector<Reading> readings;
    const int count = static_cast<int>(cards.size());
    // Must come before the histogram is used, since begin() of an empty map cannot be read.
    if (count == 0)
        return readings;
    const auto histogram = WeightHistogram(cards, level);
    const int lowest = histogram.begin()->first;
    const int jokers = CountIf(cards, IsJoker);

    if (count == 1)
        readings.push_back({type::kSingle, 0x1, static_cast<uint32_t>(lowest)});
    // Readings are not exclusive: two small jokers are a pair of weight 21 here and a joker bomb
    // of 451 further down.
    if (count == 2 && histogram.size() == 1)
        readings.push_back({type::kPair, 0x2, static_cast<uint32_t>(lowest)});
    if (count >= 3 && count <= 12 && static_cast<int>(histogram.size()) == count &&
        RunAt(histogram, lowest, count, 1))
        readings.push_back({type::kStraight, 0x4, static_cast<uint32_t>(lowest)});
    // With count / 2 different weights and at least two cards in each, every weight holds exactly
    // two, so no spare card slips in.
    if (count % 2 == 0 && count >= 6 && count <= 24 && static_cast<int>(histogram.size()) == count / 2 &&
        RunAt(histogram, lowest, count / 2, 2))
        readings.push_back({type::kPairRun, 0x8, static_cast<uint32_t>(lowest)});
    // The joker test keeps three equal jokers from passing as a group of weight 21 or 22.
    if (count >= 3 && count <= 12 && histogram.size() == 1 && jokers == 0)
        readings.push_back({GroupType(count), GroupMask(count), static_cast<uint32_t>(lowest + 100 * count)});
    if (IsFiveTenKing(cards))
        readings.push_back({type::k510K, 0xE7, Value510K(cards)});
    if (count >= 2 && count <= 6 && jokers == count)
        readings.push_back({JokerType(count), JokerMask(count),
                            JokerValue(CountIf(cards, IsSmallJoker), CountIf(cards, IsBigJoker))});
    return readings;
}

// ---- bomb parts ----------------------------------------------------------------------------

uint32_t Value510K(const Cards& triple)
{
    // Expects three cards. Mixed suits give 430, the lowest 5-10-K; one shared suit gives 431 to
    // 434, in the order of the table and not of the suit numbers.
    const int suit = Suit(triple[0]);
    if (Suit(triple[1]) != suit || Suit(triple[2]) != suit)
        return 430;
    static const uint32_t bySuit[] = {433, 431, 434, 432};  // suits 0, 1, 2, 3
    return suit >= 0 && suit < 4 ? bySuit[suit] : 430;
}

// One joker of each kind gives 450, two small 451 and two big 452, so a mixed set ranks below a
// pure one of its size.
uint32_t JokerValue(int small, int big)
{
    const uint32_t base = 100u * static_cast<uint32_t>(small + big) + 250u;
    if (big == 0)
        return base + 1;
    if (small == 0)
        return base + 2;
    return base;
}

std::vector<std::pair<uint32_t, uint32_t>> BombPartitions(const Cards& cards, int level)
{
    // Each split is stored with the smaller value first, so finding it from either side leaves one
    // entry. Six cards of weight 5 give only (305, 305).
    std::set<std::pair<uint32_t, uint32_t>> found;
    const auto offer = [&](const Cards& part) {
        // The rest must be a bomb too, with no card left over. A part that takes all the cards
        // leaves an empty rest, worth 0, and is dropped.
        const uint32_t first = PartValue(part, level);
        const uint32_t second = first ? PartValue(Without(cards, part), level) : 0;
        if (first && second)
            found.insert({std::min(first, second), std::max(first, second)});
    };

    // A group as one part: any number of its weight's cards from 3; when one card of the
    // weight is left over, which one matters to a 5-10-K made with it.
    std::map<int, Cards> byWeight;
    for (int id : cards)
        if (!IsJoker(id))
            byWeight[Weight(id, level)].push_back(id);
    for (const auto& [weight, ids] : byWeight) {
        const int held = static_cast<int>(ids.size());
        for (int k = 3; k <= held; ++k) {
            // With four 5s, a 10 and a K, the suit of the 5 left over decides whether the rest is
            // worth 430 or more, so each 5 is left out in turn. Two or more left over cannot
            // belong to a 5-10-K, so there any k cards will do.
            if (held - k == 1) {
                for (int left = 0; left < held; ++left) {
                    Cards part = ids;
                    part.erase(part.begin() + left);
                    offer(part);
                }
            } else {
                offer(Cards(ids.begin(), ids.begin() + k));
            }
        }
    }
    // A set of jokers as one part.
    Cards small, big;
    for (int id : cards) {
        if (IsSmallJoker(id))
            small.push_back(id);
        else if (IsBigJoker(id))
            big.push_back(id);
    }
    // Only the numbers of small and big jokers affect the value, so taking the first ones of each
    // kind covers every case.
    for (size_t s = 0; s <= small.size(); ++s)
        for (size_t b = 0; b <= big.size(); ++b)
            if (s + b >= 2) {
                Cards part(small.begin(), small.begin() + s);
                part.insert(part.end(), big.begin(), big.begin() + b);
                offer(part);
            }
    // A 5-10-K as one part.
    Cards fives, tens, kings;
    SplitFiveTenKing(cards, fives, tens, kings);
    // Every triple is tried, because the suits chosen affect its own value and may affect that of
    // the rest.
    for (int five : fives)
        for (int ten : tens)
            for (int king : kings)
                offer({five, ten, king});
    return {found.begin(), found.end()};
}

// Unlike BombPartitions, this asks only whether two separate bombs are somewhere in the hand;
// other cards may remain.
bool HasTwoBombParts(const Cards& hand, int level)
{
    std::map<int, int> groups;  // non-joker weight -> cards
    std::map<int, int> byValue;
    int jokers = 0;
    for (int id : hand) {
        if (IsJoker(id)) {
            ++jokers;
            continue;
        }
        ++groups[Weight(id, level)];
        ++byValue[Value(id)];
    }
    const int fives = byValue[4], tens = byValue[9], kings = byValue[12];
    const bool any510K = fives >= 1 && tens >= 1 && kings >= 1;
    int groupCount = 0;
    bool groupBeside510K = false;
    for (const auto& [weight, cards] : groups) {
        if (cards < 3)
            continue;
        ++groupCount;
        if (cards >= 6)
            return true;  // two groups of one weight
        // A 510K beside a group of its own face needs a fourth card of that face.
        const int id = *std::find_if(hand.begin(), hand.end(), [&, w = weight](int card) {
            // The weight was counted from a non-joker card of this hand, so the search always
            // finds one and its result can be dereferenced.
            return !IsJoker(card) && Weight(card, level) == w;
        });
        // The face is taken from a card because a level group has weight 20, which hides whether
        // it is made of 5s, 10s or Ks.
        const int value = Value(id);
        const bool ownFace = value == 4 || value == 9 || value == 12;
        if (any510K && (!ownFace || cards >= 4))
            groupBeside510K = true;
    }
    if (groupCount >= 2 || groupBeside510K)
        return true;
    // Four jokers make two sets of two. Two or three make one bomb and need a group or a 5-10-K
    // beside them.
    if (jokers >= 4)
        return true;
    if (jokers >= 2 && (groupCount >= 1 || any510K))
        return true;
    return fives >= 2 && tens >= 2 && kings >= 2;
}

bool GroupSplitValue(const Cards& cards, int level, uint32_t lowBound, uint32_t highBound, uint32_t& value)
{
    const int held = static_cast<int>(cards.size());
    const auto histogram = WeightHistogram(cards, level);
    // On every false return value is left as it was.
    if (held < 6 || histogram.size() != 1 || CountIf(cards, IsJoker) > 0)
        return false;
    const uint32_t weight = static_cast<uint32_t>(histogram.begin()->first);
    std::vector<int> digits;
    uint32_t low = 0, high = 0;
    // i is the size of the smaller part, so stopping at half lists each split once. Both parts
    // must be strictly above their bounds.
    for (int i = 3; i <= held / 2; ++i) {
        const uint32_t lowPart = weight + 100u * i;
        const uint32_t highPart = weight + 100u * (held - i);
        if (lowPart > lowBound && highPart > highBound) {
            digits.push_back(i);
            low = lowPart;
            high = highPart;
        }
    }
    if (digits.empty())
        return false;
    if (digits.size() == 1) {
        // Seven cards of weight 5 split only as 3 and 4: 405 * 10000 + 305 = 4050305.
        value = high * 10000 + low;
        return true;
    }
    // With several splits the value lists the smaller sizes as decimal digits, largest first: 3,
    // 4, 5 and 6 become 6543.
    value = 0;
    for (size_t i = digits.size(); i-- > 0;)
        value = value * 10 + static_cast<uint32_t>(digits[i]);
    return true;
}

// ---- family values -------------------------------------------------------------------------

std::vector<uint32_t> FamilyValues(const Cards& hand, int level, uint32_t bit, int len)
{
    // The set makes the result ascending and free of duplicates.
    std::set<uint32_t> values;
    const auto histogram = WeightHistogram(hand, level);
    switch (bit) {
    case type::kSingle:
    case type::kPair:
        for (const auto& [weight, cards] : histogram)
            if (cards >= (bit == type::kSingle ? 1 : 2))
                values.insert(weight);
        break;
    case type::kStraight:
    case type::kPairRun:
        // Only the runs use len. Starts too high for it are turned down by RunAt.
        for (int first = 2; first <= 13; ++first)
            if (RunAt(histogram, first, len, bit == type::kStraight ? 1 : 2))
                values.insert(first);
        break;
    case type::k510K: {
        Cards fives, tens, kings;
        SplitFiveTenKing(hand, fives, tens, kings);
        for (int five : fives)
            for (int ten : tens)
                for (int king : kings)
                    values.insert(Value510K({five, ten, king}));
        break;
    }
    default:
        // A larger group also offers the smaller sizes: six cards of weight 5 give 405 for size 4.
        // The limit of 20 keeps jokers out.
        for (int size = 3; size <= 12; ++size)
            if (GroupType(size) == bit)
                for (const auto& [weight, cards] : histogram)
                    if (weight <= 20 && cards >= size)
                        values.insert(static_cast<uint32_t>(weight + 100 * size));
        for (int n = 2; n <= 6; ++n)
            if (JokerType(n) == bit) {
                const int small = CountIf(hand, IsSmallJoker);
                const int big = CountIf(hand, IsBigJoker);
                // Every mix the hand can supply is tried. For three jokers from two small and two
                // big, both possible mixes give 550, stored once.
                for (int s = 0; s <= std::min(small, n); ++s)
                    if (n - s <= big)
                        values.insert(JokerValue(s, n - s));
            }
        break;
    }
    return {values.begin(), values.end()};
}

// ---- random hands --------------------------------------------------------------------------

Cards RandomHand(std::mt19937& rng, int size)
{
    // 162 is three packs of 54, so the ids are distinct. The whole deck is shuffled whatever the
    // size, and a size outside 0 to 162 is clamped.
    Cards deck(162);
    std::iota(deck.begin(), deck.end(), 0);
    std::shuffle(deck.begin(), deck.end(), rng);
    deck.resize(static_cast<size_t>(std::clamp(size, 0, 162)));
    return deck;
}

}  // namespace cardoracle
