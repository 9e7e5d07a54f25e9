#pragma once
// Free functions of the table logic: random draws, elapsed time, levels and the factors derived
// from the smallest of several values, level titles, bit tests over per-seat words and small
// array utilities.

#include <cstdint>

#include "host/OrderedMap.h"
#include "rules/TableRecords.h"

// Level-name map handed in by the table's driver: level -> LevelName, with CMap's hashing.
using LevelNameMap = host::OrderedMap<int32_t, LevelName>;

constexpr int32_t kLevelThresholds[kLevelCount] = {0,     10,    30,    60,    100,   200,  400,
                                                   640,   920,   1240,  2140,  4640,  7390, 10390,
                                                   13640, 20640, 35640, 51640, 68640, 86640};
constexpr int32_t kLevelFactors[kLevelCount] = {1,  2,  3,  4,  5,  10,  12,  14,  16,  18,
                                                50, 55, 60, 65, 70, 150, 160, 170, 180, 190};

// A 64-bit intermediate brought back into 32 bits, saturating rather than wrapping (money and
// scores must not flip sign on overflow).
inline int32_t ClampToInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// 0..n-1 from one process-wide generator (0 for n <= 0). Thread-safe.
int RandomBelow(int n);
// Reseeds the process-wide generator (tests); it is seeded once from a random device otherwise.
void SeedRandomBelow(uint32_t seed);

// tick = 0: both outputs 0 and result 0. Else the whole seconds since tick (unsigned tick
// arithmetic, so a wrapped tick count still measures right), 0 when above cap; minutes are
// the seconds / 60. Null outputs are skipped.
int ElapsedSince(uint32_t tick, int32_t* seconds, int32_t* minutes, int32_t cap);
// The same against a given now.
int ElapsedSinceAt(uint32_t now, uint32_t tick, int32_t* seconds, int32_t* minutes, int32_t cap);

// 0 when value <= 0; else the highest i with value >= scale * threshold[i].
int LevelIndex(int32_t value, int32_t scale);
// 2^floor(log2(max(min, 100) / 100)) * (a / 10 + 1), min the smallest of values[0..n-1].
int32_t StakeFactorOfMinimum(const int32_t* values, int32_t a, int n);
// kLevelFactors[LevelIndex(smallest of values[0..n-1], scale)].
int32_t LevelFactorOfMinimum(const int32_t* values, int32_t ignored, int n, int32_t scale);

// Copies the title of the level into out (outSize bytes, NUL-terminated, cut to fit); 0 and
// out untouched when the map is null, empty or has no entry for the level.
int FindLevelTitle(const LevelNameMap* names, int32_t level, char* out, int outSize);
void CopyLevelTitle(const LevelNameMap* names, int32_t level, char* out, int outSize);

int AllHaveBits(const uint32_t* values, int n, uint32_t mask);       // 1 for n <= 0
int AnyPlayerHasFlag(const uint32_t* values, int n, uint32_t mask);  // 0 for n <= 0
// Per-seat words kept as signed integers read the same bits.
inline int AllHaveBits(const int32_t* values, int n, uint32_t mask)
{
    return AllHaveBits(reinterpret_cast<const uint32_t*>(values), n, mask);
}
inline int AnyPlayerHasFlag(const int32_t* values, int n, uint32_t mask)
{
    return AnyPlayerHasFlag(reinterpret_cast<const uint32_t*>(values), n, mask);
}
int AllHaveBit2(const uint32_t* values, int n);
int AllHaveBit4(const uint32_t* values, int n);
int AllHaveBit4000(const uint32_t* values, int n);

void FillMinusOne(int32_t* values, int n);
int32_t SumInts(const int32_t* values, int n);
// 0 when some i in 1..n-1 has minimums[i] != 0 and values[i] < minimums[i]; entry 0 is never
// compared.
int MeetsMinimums(const int32_t* values, const int32_t* minimums, int n);
// 0 when v < 0; else 1 when some entry (other than -1) equals v.
int ContainsValue(const int32_t* values, int n, int32_t v);
