#pragma once
// The combination record, the list of readings of one selection, the type bits of the two rule
// sets with their beat masks, and the beat and pick rules that the card-logic classes forward to.
//
// Index: record | list | game type bits | base type bits | beat tests | picks

#include <cstdint>

#include "rules/Card.h"

// ---- record --------------------------------------------------------------------------------

// One combination: in the search results, in the table status and in the throw request.
// type, beatMask and value compare as unsigned 32-bit numbers.
struct CardCombination {
    uint32_t type;                      // one type bit, 0 = no combination
    uint32_t beatMask;                  // the type bits this combination may beat
    uint32_t value;                     // strength within its type
    int32_t count;                      // number of cards
    int32_t ids[kMaxCombinationCards];  // the cards first, the rest kNoCard
};
static_assert(sizeof(CardCombination) == 272, "CardCombination is a 272-byte record");

// type, mask, value and count 0, every id kNoCard.
void ClearCombination(CardCombination& record);
CardCombination EmptyCombination();

// count read from a record, clamped to 0..64 before it indexes ids.
int CombinationCardCount(const CardCombination& record);

// ---- list ----------------------------------------------------------------------------------

constexpr int kMaxReadings = 5;

// Up to five readings of one selection (in memory only).
struct CombinationList {
    CardCombination records[kMaxReadings];
    int32_t count;
};

void ClearCombinationList(CombinationList& list);

// count clamped to 0..kMaxReadings.
int ReadingCount(const CombinationList& list);

// ---- game type bits (CGameLogic) -----------------------------------------------------------

enum : uint32_t {
    kGameSingle = 0x1,
    kGamePair = 0x2,
    kGameStraight = 0x4,
    kGamePairRun = 0x8,
    kGameDoubleBomb = 0x10,
    kGameGroup3 = 0x20,
    kGameGroup4 = 0x40,
    kGame510K = 0x80,
    kGameJokers2 = 0x100,
    kGameGroup5 = 0x200,
    kGameJokers3 = 0x400,
    kGameGroup6 = 0x800,
    kGameJokers4 = 0x1000,
    kGameGroup7 = 0x2000,
    kGameJokers5 = 0x4000,
    kGameGroup8 = 0x8000,
    kGameJokers6 = 0x10000,
    kGameGroup9 = 0x20000,
    kGameGroup10 = 0x40000,
    kGameGroup11 = 0x80000,
    kGameGroup12 = 0x100000,
    kGameAllTypes = 0x1FFFFF,  // the search mask that asks for every game type
};

// Beat masks of the game types that are not in the group and joker tables.
enum : uint32_t {
    kGameSingleMask = 0x1,
    kGamePairMask = 0x2,
    kGameStraightMask = 0x4,
    kGamePairRunMask = 0x8,
    kGameDoubleBombMask = 0x18,
    kGame510KMask = 0xE7,
};

// Same-weight groups of 3..12 cards and joker groups of 2..6 jokers.
constexpr int kMinGroupSize = 3;
constexpr int kMaxGroupSize = 12;
constexpr int kMinJokerGroup = 2;
constexpr int kMaxJokerGroup = 6;

// 510K values: 430 for mixed suits, 431..434 for one suit (suit 1, 3, 0, 2 from weak to strong).
constexpr uint32_t k510KMixed = 430;
uint32_t Value510K(int suit5, int suit10, int suitK);

// Joker group values: 100 * n + 250 mixed, + 251 all small, + 252 all big.
uint32_t JokerGroupValue(int small, int big);

// A double bomb's value: high part * 10000 + low part, or a split code below 10000.
constexpr uint32_t kDoubleBombScale = 10000;

// ---- base type bits (CCardLogic) -----------------------------------------------------------

enum : uint32_t {
    kBaseSingle = 0x1,
    kBasePair = 0x2,
    kBaseTriple = 0x4,
    kBaseTripleWithPair = 0x20,
    kBaseStraight = 0x40,
    kBasePairRun = 0x100,
    kBaseTripleRun = 0x200,
    kBaseTripleWithPairRun = 0x400,
    kBaseBomb = 0x1000,
    kBaseStraightFlush = 0x4000,
    kBaseLongBomb = 0x8000,
    kBaseFourJokers = 0x80000,
    kBaseAnySet = 0x10000000,
};

enum : uint32_t {
    kBaseSingleMask = 0x1,
    kBasePairMask = 0x2,
    kBaseTripleMask = 0x4,
    kBaseTripleWithPairMask = 0x20,
    kBaseStraightMask = 0x40,
    kBasePairRunMask = 0x100,
    kBaseTripleRunMask = 0x200,
    kBaseTripleWithPairRunMask = 0x400,
    kBaseBombMask = 0x1767,
    kBaseStraightFlushMask = 0,
    kBaseLongBombMask = 0,
    kBaseFourJokersMask = 0x81767,
    kBaseAnySetMask = 0x81767,
};

// ---- beat tests ----------------------------------------------------------------------------

// The table's type is in the candidate's mask and either the types differ or the candidate's
// value is greater.
bool BaseBeatsCombination(const CardCombination& table, const CardCombination& candidate);

// As the base; with equal types a straight or a pair run also needs as many cards, a double
// bomb also a greater low part (value % 10000).
bool GameBeatsCombination(const CardCombination& table, const CardCombination& candidate);

// ---- picks ---------------------------------------------------------------------------------
// Each reduces the list to one record (record 0, count 1) when it chooses one; an empty list
// is a failure (0), as is a list from which nothing is chosen, which is then left unchanged.

// The strongest reading, for a lead: 1 unless the list is empty.
int PickStrongestReading(CombinationList& list);

// The last reading accepted by a running best that starts as the target (base rule).
int PickBeatingReadingBase(const CardCombination& target, CombinationList& list);

// The same walk with the game's acceptance test (double bombs with high part 0 are accepted).
int PickBeatingReadingGame(const CardCombination& target, CombinationList& list);
