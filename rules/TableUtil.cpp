/*
 * Draws random numbers, measures elapsed time and turns amounts into levels, factors and titles,
 * next to small tests over per-seat arrays. The random functions share one generator behind a
 * mutex; the rest keep no state between calls. The factor functions first reduce an array to its
 * smallest value, and the level factor then passes it through LevelIndex into a table. Most array
 * functions accept a null pointer and answer with a neutral result.
 */
#include "rules/TableUtil.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>

#include "host/Clock.h"
#include "host/Gbk.h"
#include "util/KvxSystem.h"

namespace {

// One process-wide generator, seeded once: reseeding from the time on every call made two
// draws within one second equal.
struct SharedGenerator {
    std::mutex lock;
    std::mt19937 engine{std::random_device{}()};
};

// A local static is built on first use, and the language makes that initialisation thread-safe, so
// callers need no setup call.
SharedGenerator& Shared()
{
    static SharedGenerator generator;
    return generator;
}

// For n of 0 or less it still reads values[0], so a non-null array must hold at least one entry.
int32_t SmallestOf(const int32_t* values, int n)
{
    if (!values)
        return 0;
    if (n <= 1)
        return values[0];
    return *std::min_element(values, values + n);
}

}  // namespace

int RandomBelow(int n)
{
    if (n <= 0)
        return 0;
    SharedGenerator& g = Shared();
    std::lock_guard<std::mutex> hold(g.lock);
    // The distribution includes its upper bound, hence n - 1. The lock is held through the draw
    // because drawing changes the engine's state.
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(g.engine));
}

void SeedRandomBelow(uint32_t seed)
{
    SharedGenerator& g = Shared();
    std::lock_guard<std::mutex> hold(g.lock);
    g.engine.seed(seed);
}

int ElapsedSinceAt(uint32_t now, uint32_t tick, int32_t* seconds, int32_t* minutes, int32_t cap)
{
    if (tick == 0) {
        if (seconds)
            *seconds = 0;
        if (minutes)
            *minutes = 0;
        return 0;
    }
    // Unsigned subtraction survives the wrap of the tick count: now = 500 and tick = 4294966796
    // give 1000 ms, so 1 second.
    const uint32_t s = (now - tick) / 1000u;
    // The negative cap is tested first, since cast to unsigned it would become a huge limit.
    const int32_t kept = (cap < 0 || s > static_cast<uint32_t>(cap)) ? 0 : static_cast<int32_t>(s);
    if (seconds)
        *seconds = kept;
    if (minutes)
        *minutes = kept / 60;
    return 1;
}

int ElapsedSince(uint32_t tick, int32_t* seconds, int32_t* minutes, int32_t cap)
{
    return ElapsedSinceAt(host::GetTickCount(), tick, seconds, minutes, cap);
}

// Thresholds rise with the index, so scanning from the top makes the first match the highest
// level. With scale 10, a value of 450 misses 600 and reaches 300, giving level 2.
int LevelIndex(int32_t value, int32_t scale)
{
    if (value <= 0)
        return 0;
    // 64-bit products: a large scale must not overflow into a wrong level.
    for (int i = kLevelCount - 1; i >= 0; --i) {
        if (static_cast<int64_t>(value) >=
            static_cast<int64_t>(scale) * static_cast<int64_t>(kLevelThresholds[i]))
            return i;
    }
    return 0;
}

int32_t StakeFactorOfMinimum(const int32_t* values, int32_t a, int n)
{
    const int32_t m = SmallestOf(values, n);
    // The floor of 100 keeps k at 1 or more, where a logarithm exists. A minimum of 1700 gives k =
    // 17 and the power 16; with a = 20 the result is 16 * 3 = 48.
    const int32_t k = std::max<int32_t>(m, 100) / 100;
    return ClampToInt32(static_cast<int64_t>(KvxPowerOfTwo(KvxFloorLog2(k))) * (a / 10 + 1));
}

int32_t LevelFactorOfMinimum(const int32_t* values, int32_t /*ignored*/, int n, int32_t scale)
{
    return kLevelFactors[LevelIndex(SmallestOf(values, n), scale)];
}

int FindLevelTitle(const LevelNameMap* names, int32_t level, char* out, int outSize)
{
    if (!names || !out || outSize <= 0)
        return 0;
    const LevelName* entry = names->Find(level);
    if (!entry)
        return 0;
    const LevelName copy = *entry;
    // The length is bounded by the array because a title that fills it has no terminator.
    const std::string_view title(copy.title, strnlen(copy.title, sizeof(copy.title)));
    // Cut whole characters only: a result title holds 15 bytes and a GBK character is two.
    const std::size_t n = host::GbkCutLength(title, static_cast<std::size_t>(outSize - 1));
    std::memcpy(out, title.data(), n);
    out[n] = '\0';
    return 1;
}

void CopyLevelTitle(const LevelNameMap* names, int32_t level, char* out, int outSize)
{
    FindLevelTitle(names, level, out, outSize);
}

// A mask of several bits must be present in full in each value; one shared bit is not enough.
int AllHaveBits(const uint32_t* values, int n, uint32_t mask)
{
    if (n <= 0 || !values)
        return 1;
    return std::all_of(values, values + n, [mask](uint32_t v) { return (v & mask) == mask; }) ? 1 : 0;
}

int AnyPlayerHasFlag(const uint32_t* values, int n, uint32_t mask)
{
    if (n <= 0 || !values)
        return 0;
    return std::any_of(values, values + n, [mask](uint32_t v) { return (v & mask) == mask; }) ? 1 : 0;
}

int AllHaveBit2(const uint32_t* values, int n)
{
    return AllHaveBits(values, n, 0x2);
}

int AllHaveBit4(const uint32_t* values, int n)
{
    return AllHaveBits(values, n, 0x4);
}

int AllHaveBit4000(const uint32_t* values, int n)
{
    return AllHaveBits(values, n, 0x4000);
}

void FillMinusOne(int32_t* values, int n)
{
    if (values && n > 0)
        std::fill(values, values + n, -1);
}

int32_t SumInts(const int32_t* values, int n)
{
    if (!values || n <= 0)
        return 0;
    int32_t sum = 0;
    // Adding as unsigned makes an overflow wrap, where signed addition would be undefined. It
    // doesn't saturate as ClampToInt32 does.
    for (int i = 0; i < n; ++i)
        sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(values[i]));
    return sum;
}

int MeetsMinimums(const int32_t* values, const int32_t* minimums, int n)
{
    if (!values || !minimums)
        return 1;
    for (int i = 1; i < n; ++i) {
        // A minimum of 0 asks for nothing, so even a negative value passes there.
        if (minimums[i] != 0 && values[i] < minimums[i])
            return 0;
    }
    return 1;
}

int ContainsValue(const int32_t* values, int n, int32_t v)
{
    // Negative values are refused so that the -1 entries written by FillMinusOne don't count as a
    // match.
    if (v < 0 || !values || n <= 0)
        return 0;
    return std::find(values, values + n, v) != values + n ? 1 : 0;
}
