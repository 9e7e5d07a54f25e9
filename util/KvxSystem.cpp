/*
 * Answers version, time and power-of-two queries; the only shared state is an atomic cache of the
 * version flags, filled on first use.
 */
#include "util/KvxSystem.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<uint32_t> g_osVersion{0};

}  // namespace

int KvxGetOsVersion(uint32_t* flags)
{
    uint32_t value = g_osVersion.load(std::memory_order_relaxed);
    // Zero means not yet cached, which works because the flags stored are nonzero.
    if (value == 0) {
        value = kKvxOsLinuxFlags;
        g_osVersion.store(value, std::memory_order_relaxed);  // any thread stores the same value
    }
    if (flags)
        *flags = value;
    return value != 0;
}

int KvxNow()
{
    return static_cast<int>(static_cast<int64_t>(std::time(nullptr)));
}

int KvxFloorLog2(int a)
{
    int halvings = 0;
    // For example 10 becomes 5, 2, 1: three halvings.
    while (a > 1) {
        a >>= 1;
        ++halvings;
    }
    return halvings;
}

int KvxPowerOfTwo(int n)
{
    // Unsigned, so that shifting into bit 31 is well defined; after 32 shifts the bit is gone and
    // further rounds would change nothing.
    uint32_t value = 1;
    for (int i = 0; i < n && i < 32; ++i)
        value <<= 1;
    return static_cast<int>(value);
}
