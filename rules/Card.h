#pragma once
// Card ids and what they mean: value, suit, face, points and the weight that orders play.
//
// Every rule works through the six process-wide card functions below. The card-logic
// constructor installs them (the last constructed instance wins); until then the game's own
// six are in place, so a call before any construction still answers.
//
// Index: constants | card functions and their slots | forwards | list helpers

#include <cstdint>

// ---- constants -----------------------------------------------------------------------------

using CardId = int32_t;

constexpr CardId kNoCard = -1;
constexpr int kCardsPerPack = 54;
constexpr int kPackCount = 3;
constexpr int kCardIdCount = kCardsPerPack * kPackCount;  // 162
constexpr int kMaxHandCards = 41;
constexpr int kMaxCombinationCards = 64;
constexpr int kSeatCount = 4;

constexpr int kValueBuckets = 16;   // indexed by value 1..15
constexpr int kWeightBuckets = 30;  // indexed by weight 1..22

constexpr int kSmallJokerCard = 52;  // card within its pack
constexpr int kBigJokerCard = 53;
constexpr int kSmallJokerValue = 14;
constexpr int kBigJokerValue = 15;
constexpr int kLevelWeight = 20;
constexpr int kSmallJokerWeight = 21;
constexpr int kBigJokerWeight = 22;
constexpr int kJokerSuit = 5;

// Faces of the 5-10-K cards (a joker's face is 1 or 2, never one of these).
constexpr int kFaceFive = 4;
constexpr int kFaceTen = 9;
constexpr int kFaceKing = 12;

// ---- card functions ------------------------------------------------------------------------

using CardFn = int (*)(int id);
using CardIdWeightFn = int (*)(int id, int level);
using CardWeightFn = int (*)(int value, int level);

// The game's six card functions.
int CardValueCallback(int id);
int CardSuitCallback(int id);
int CardFaceCallback(int id);
int CardScoreCallback(int id);
int CardIdWeightCallback(int id, int level);
int CardWeightCallback(int value, int level);

struct CardFunctions {
    CardFn value;
    CardFn suit;
    CardFn face;
    CardFn score;
    CardIdWeightFn idWeight;
    CardWeightFn weight;
};

// The game's six, as every instance of the game installs them.
CardFunctions GameCardFunctions();

// Replaces the six process-wide slots; a null entry keeps the slot's current function.
void InstallCardFunctions(const CardFunctions& functions);
CardFunctions InstalledCardFunctions();

// ---- forwards to the installed functions ---------------------------------------------------
// They never fail; an id outside 0..161 gives whatever the formula gives, so callers test ids.

int CallCardValue(int id);
int CallCardSuit(int id);
int CallCardFace(int id);
int CallCardScore(int id);
int CallCardWeight(int value, int level);
int CallCardIdWeight(int id, int level);

// The weight of an id's value; the search code uses this form rather than the id-weight slot.
int CardWeightOf(int id, int level);

// Changes whenever InstallCardFunctions puts a different function into a slot.
uint32_t CardFunctionsGeneration();

// The installed functions' answers for every card id at one level, so that inner loops look
// them up instead of calling through the slots. Refresh rebuilds the table when the level or
// the installed functions changed since it was built.
struct CardFacts {
    int32_t weight[kCardIdCount];  // CardWeightOf(id, level)
    int32_t suit[kCardIdCount];
    int32_t face[kCardIdCount];
    int level = 0;
    uint32_t generation = 0;
    bool built = false;

    void Refresh(int forLevel);
};

inline bool IsValidCardId(int id)
{
    return id >= 0 && id < kCardIdCount;
}
inline bool IsValidSeat(int seat)
{
    return seat >= 0 && seat < kSeatCount;
}

// ---- list helpers --------------------------------------------------------------------------

// Walks ids until the first negative entry (or n entries) and adds one to buckets[value] for
// each (buckets holds kValueBuckets counts; a value outside it is walked but not counted).
// Returns the number of ids walked. level goes to nobody: the value function ignores it.
int CountValues(const int32_t* ids, int n, int32_t* buckets, int level);
