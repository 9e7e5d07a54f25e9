// BlitAlpha32's common case, a row of 32-bit alpha pixels at full strength without colour key,
// eight pixels a step: SSE2 as the baseline, AVX2 where the processor has it (sixteen pixels a
// step with AVX-512 masked loads and stores measured slower). Same bytes as the plain loop: the
// products s x a + d x (255 - a) fit 16-bit lanes and are shifted, not rounded (checked against
// the plain loop on random rows by the tests).
//
// A row of eight pixels or more ends with one more step over its last eight pixels. That step
// is computed first, from the untouched target, and stored last: the pixels it shares with the
// loop's last step come out the same either way, so nothing is blended twice.

#include <algorithm>

#include "engine/core/LmBlitMembers.h"
#include "engine/core/LmBlitPixel.h"
#include "host/CpuFeatures.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

void BlendRowOverPlain(uint32_t* d, const uint8_t* s, int64_t n)
{
    for (int64_t i = 0; i < n; ++i, s += 4) {
        const uint32_t p = lmblit::Load32(s);
        const uint32_t sa = p >> 24;
        if (sa != 0)
            lmblit::PutOver(d[i], p, sa);
    }
}

void GatherRowPlain(uint32_t* out, const uint8_t* row, const uint32_t* columns, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        out[i] = lmblit::Load32(row + size_t(columns[i]) * 4);
}

#if defined(__SSE2__)

namespace {

// ---- SSE2: four pixels a vector, two vectors a step ------------------------------------------

inline __m128i Mix(__m128i s16, __m128i d16)
{
    // Alpha (16-bit lane 3 of each pixel) into all four lanes of its pixel.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, na)), 8);
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Opaque source: (s x 255) >> 8 is s - 1 for s > 0 and 0 for 0, a saturating subtraction; the
// alpha stays 255. Onto alpha 0 the source is copied, so the target's alpha is still read.
inline __m128i Opaque4(__m128i src, __m128i dst)
{
    const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i ontoEmpty = _mm_cmpeq_epi32(_mm_and_si128(dst, alphaMask), _mm_setzero_si128());
    return Select(ontoEmpty, src, _mm_subs_epu8(src, _mm_set1_epi32(0x00010101)));
}

// Any mix of alphas.
inline __m128i Mixed4(__m128i src, __m128i dst)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i skip = _mm_cmpeq_epi32(_mm_and_si128(src, alphaMask), zero);
    const __m128i ontoEmpty = _mm_cmpeq_epi32(_mm_and_si128(dst, alphaMask), zero);
    const __m128i lo = Mix(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
    const __m128i hi = Mix(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
    const __m128i colour = _mm_andnot_si128(alphaMask, _mm_packus_epi16(lo, hi));
    const __m128i blended = _mm_or_si128(colour, _mm_and_si128(_mm_max_epu8(src, dst), alphaMask));
    // Onto alpha 0 the source is copied; transparent source pixels leave the target.
    return Select(skip, dst, Select(ontoEmpty, src, blended));
}

struct Sse2Step {
    __m128i out0, out1;
    bool store;  // false: eight transparent pixels, the target stays
};

inline Sse2Step Compute8Sse2(const uint32_t* d, const uint8_t* s)
{
    const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i a0 = _mm_and_si128(s0, alphaMask), a1 = _mm_and_si128(s1, alphaMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a0, a1), _mm_setzero_si128())) == 0xFFFF)
        return Sse2Step{s0, s1, false};
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a0, a1), alphaMask)) == 0xFFFF)
        return Sse2Step{Opaque4(s0, d0), Opaque4(s1, d1), true};
    return Sse2Step{Mixed4(s0, d0), Mixed4(s1, d1), true};
}

inline void Store8Sse2(uint32_t* d, const Sse2Step& step)
{
    if (!step.store)
        return;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), step.out0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), step.out1);
}

void BlendRowOverSse2(uint32_t* d, const uint8_t* s, int64_t n)
{
    if (n < 8) {
        int64_t i = 0;
        if (n >= 4) {
            const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             Mixed4(src, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d))));
            i = 4;
        }
        BlendRowOverPlain(d + i, s + 4 * i, n - i);
        return;
    }
    const Sse2Step tail = Compute8Sse2(d + n - 8, s + 4 * (n - 8));
    for (int64_t i = 0; i + 8 < n; i += 8)
        Store8Sse2(d + i, Compute8Sse2(d + i, s + 4 * i));
    Store8Sse2(d + n - 8, tail);
}

// ---- AVX2: eight pixels a vector ------------------------------------------------------------

#define LM_AVX2 __attribute__((target("avx2")))

LM_AVX2 inline __m256i Mix8(__m256i s16, __m256i d16)
{
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s16, a), _mm256_mullo_epi16(d16, na)), 8);
}

struct Avx2Step {
    __m256i out;
    bool store;
};

LM_AVX2 inline Avx2Step Compute8Avx2(const uint32_t* d, const uint8_t* s)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i srcAlpha = _mm256_and_si256(src, alphaMask);
    const __m256i skip = _mm256_cmpeq_epi32(srcAlpha, zero);
    if (_mm256_movemask_epi8(skip) == -1)
        return Avx2Step{src, false};
    const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i ontoEmpty = _mm256_cmpeq_epi32(_mm256_and_si256(dst, alphaMask), zero);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(srcAlpha, alphaMask)) == -1) {
        const __m256i less = _mm256_subs_epu8(src, _mm256_set1_epi32(0x00010101));
        return Avx2Step{_mm256_blendv_epi8(less, src, ontoEmpty), true};
    }
    const __m256i lo = Mix8(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero));
    const __m256i hi = Mix8(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero));
    const __m256i colour = _mm256_andnot_si256(alphaMask, _mm256_packus_epi16(lo, hi));
    const __m256i blended = _mm256_or_si256(colour, _mm256_and_si256(_mm256_max_epu8(src, dst), alphaMask));
    const __m256i out = _mm256_blendv_epi8(blended, src, ontoEmpty);
    return Avx2Step{_mm256_blendv_epi8(out, dst, skip), true};
}

LM_AVX2 void BlendRowOverAvx2(uint32_t* d, const uint8_t* s, int64_t n)
{
    if (n < 8) {
        BlendRowOverSse2(d, s, n);
        return;
    }
    const Avx2Step tail = Compute8Avx2(d + n - 8, s + 4 * (n - 8));
    for (int64_t i = 0; i + 8 < n; i += 8) {
        const Avx2Step step = Compute8Avx2(d + i, s + 4 * i);
        if (step.store)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), step.out);
    }
    if (tail.store)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n - 8), tail.out);
}

// Columns rise from left to right. Where eight of them lie within eight source pixels (any
// enlargement) they come from one load and a permute, far cheaper than a gather; the load
// starts at most seven pixels before the last column, so it stays inside the row.
LM_AVX2 void GatherRowAvx2(uint32_t* out, const uint8_t* row, const uint32_t* columns, int64_t n)
{
    int64_t i = 0;
    const int64_t lastBase = n > 0 ? int64_t(columns[n - 1]) - 7 : -1;
    for (; i + 8 <= n; i += 8) {
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
        const int64_t base = std::min<int64_t>(columns[i], lastBase);
        __m256i pixels;
        if (base >= 0 && int64_t(columns[i + 7]) - base <= 7) {
            const __m256i run = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + size_t(base) * 4));
            pixels =
                _mm256_permutevar8x32_epi32(run, _mm256_sub_epi32(index, _mm256_set1_epi32(int32_t(base))));
        } else {
            pixels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), index, 4);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pixels);
    }
    GatherRowPlain(out + i, row, columns + i, n - i);
}

}  // namespace

RowOverKernel ChooseRowOver()
{
    if (host::CpuHas(host::kCpuAvx2))
        return BlendRowOverAvx2;
    return BlendRowOverSse2;
}

void GatherRow(uint32_t* out, const uint8_t* row, const uint32_t* columns, int64_t n)
{
    if (host::CpuHas(host::kCpuAvx2))
        GatherRowAvx2(out, row, columns, n);
    else
        GatherRowPlain(out, row, columns, n);
}

void BlendRowOver(uint32_t* d, const uint8_t* s, int64_t n)
{
    ChooseRowOver()(d, s, n);
}

#else

RowOverKernel ChooseRowOver()
{
    return BlendRowOverPlain;
}
void BlendRowOver(uint32_t* d, const uint8_t* s, int64_t n)
{
    BlendRowOverPlain(d, s, n);
}
void GatherRow(uint32_t* out, const uint8_t* row, const uint32_t* columns, int64_t n)
{
    GatherRowPlain(out, row, columns, n);
}

#endif
