/*
 * Answers which vector instructions may be used: the processor is asked once, and a process-wide
 * mask of hidden features is applied at each query, so a change to the mask takes effect at the
 * next CpuHas call.
 */
#include "host/CpuFeatures.h"

#include <atomic>

namespace host {

namespace {

uint32_t Detect()
{
    uint32_t found = 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"))
        found |= kCpuPclmul;
    if (__builtin_cpu_supports("avx2"))
        found |= kCpuAvx2;
    // Reads the bit set above, so this test must stay after the kCpuPclmul one.
    if ((found & kCpuPclmul) && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512vl"))
        found |= kCpuVpclmul512;
#endif
    return found;
}

std::atomic<uint32_t> g_hidden{0};

}  // namespace

bool CpuHas(CpuFeature feature)
{
    static const uint32_t found = Detect();
    return (found & ~g_hidden.load(std::memory_order_relaxed) & feature) != 0;
}

uint32_t HideCpuFeatures(uint32_t mask)
{
    return g_hidden.exchange(mask, std::memory_order_relaxed);
}

}  // namespace host
