#pragma once
// The vector instructions the hot paths may choose at run time. Detection runs once; tests (and
// users chasing a fault) can hide features so that the portable paths are taken instead.

#include <cstdint>

namespace host {

enum CpuFeature : uint32_t {
    kCpuPclmul = 1u << 0,  // carry-less multiply (with SSE4.1)
    kCpuAvx2 = 1u << 1,
    kCpuVpclmul512 = 1u << 2,  // carry-less multiply on 512-bit vectors (AVX-512 F and VL too)
};

// True when the processor has the feature and it is not hidden.
bool CpuHas(CpuFeature feature);

// Features taken away from CpuHas (0 shows everything the processor has); returns the previous
// mask. Process-wide: callers that change it set it back.
uint32_t HideCpuFeatures(uint32_t mask);

}  // namespace host
