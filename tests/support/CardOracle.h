#pragma once
// An independent oracle of the game's card rules, written from the rules and not from the
// rules library: what a card id means, which combinations a set of cards forms, which values
// each family reaches in a hand, and into which two bomb parts a set of cards splits.
//
// It includes nothing of rules/; tests and benchmarks compare the library against it.

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace cardoracle {

using Cards = std::vector<int>;

// ---- cards ---------------------------------------------------------------------------------

int Value(int id);   // 1 (the 2) .. 13 (the A), 14 small joker, 15 big joker
int Suit(int id);    // 0..3, 5 for jokers
int Face(int id);    // id % 54 % 13 + 1, jokers included
int Points(int id);  // 5 for a 5, 10 for a 10 or K
int Weight(int id, int level);
bool IsSmallJoker(int id);
bool IsBigJoker(int id);
bool IsJoker(int id);

// ---- types ---------------------------------------------------------------------------------

namespace type {
constexpr uint32_t kSingle = 0x1, kPair = 0x2, kStraight = 0x4, kPairRun = 0x8, kDoubleBomb = 0x10,
                   k510K = 0x80;
}  // namespace type

uint32_t GroupType(int size);  // 0 outside 3..12
uint32_t GroupMask(int size);
uint32_t JokerType(int jokers);  // 0 outside 2..6
uint32_t JokerMask(int jokers);
uint32_t MaskOf(uint32_t type);  // the beat mask of any game type bit

// ---- readings of exactly a set of cards ----------------------------------------------------

struct Reading {
    uint32_t type;
    uint32_t mask;
    uint32_t value;
    bool operator==(const Reading& other) const
    {
        return type == other.type && mask == other.mask && value == other.value;
    }
};

// Every reading of the cards other than a double bomb, in the search's family order (single,
// pair, straight, pair run, same-weight group, 510K, joker group).
std::vector<Reading> ReadingsOf(const Cards& cards, int level);

// ---- bomb parts ----------------------------------------------------------------------------

uint32_t Value510K(const Cards& triple);  // 430 mixed; 431..434 for one suit 1, 3, 0, 2
uint32_t JokerValue(int small, int big);  // 100 n + 250, + 1 all small, + 2 all big

// Every way of splitting the cards into two bomb parts (a same-weight group of at least 3
// cards, a 5-10-K, a set of at least 2 jokers), as (low, high) part values, sorted, no repeats.
std::vector<std::pair<uint32_t, uint32_t>> BombPartitions(const Cards& cards, int level);

// Whether the hand holds two disjoint bomb parts.
bool HasTwoBombParts(const Cards& hand, int level);

// For a set of one weight with at least 6 cards: the splits (i, d - i), i = 3 .. d / 2, whose
// parts exceed the bounds; the reading's value is the kept split or the code of the digits i.
// Returns false when the cards are not such a set or no split exceeds the bounds.
bool GroupSplitValue(const Cards& cards, int level, uint32_t lowBound, uint32_t highBound, uint32_t& value);

// ---- values that a hand reaches per family -------------------------------------------------

// Sorted values of every combination of the family the hand holds: type is a game type bit;
// for straights len is the number of cards, for pair runs the number of pairs.
std::vector<uint32_t> FamilyValues(const Cards& hand, int level, uint32_t type, int len = 0);

// ---- random hands --------------------------------------------------------------------------

// size distinct ids from the 162, in random order.
Cards RandomHand(std::mt19937& rng, int size);

}  // namespace cardoracle
