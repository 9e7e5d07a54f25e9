// BlitAlpha32's common case, a row of 32-bit alpha pixels at full strength without colour key,
// four pixels at a time with SSE2. Same bytes as the plain loop: the products s x a + d x (255
// - a) fit 16-bit lanes and are shifted, not rounded (checked against the plain loop on random
// rows by the tests).

#include "engine/core/LmBlitMembers.h"
#include "engine/core/LmBlitPixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)

namespace {

inline __m128i Mix(__m128i s16, __m128i d16)
{
    // Alpha (16-bit lane 3 of each pixel) into all four lanes of its pixel.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, na)), 8);
}

}  // namespace

void BlendRowOver(uint32_t* d, const uint8_t* s, int64_t n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i srcAlpha = _mm_and_si128(src, alphaMask);
        __m128i* at = reinterpret_cast<__m128i*>(d + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(srcAlpha, alphaMask)) == 0xFFFF) {
            // Four opaque pixels: (s x 255) >> 8 is s - 1 for s > 0 and 0 for 0, a saturating
            // subtraction; the alpha stays 255. Onto alpha 0 the source is copied.
            const __m128i dst = _mm_loadu_si128(at);
            const __m128i ontoEmpty = _mm_cmpeq_epi32(_mm_and_si128(dst, alphaMask), zero);
            const __m128i blended = _mm_subs_epu8(src, _mm_set1_epi32(0x00010101));
            if (_mm_movemask_epi8(ontoEmpty) == 0)
                _mm_storeu_si128(at, blended);
            else
                _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(ontoEmpty, src), _mm_andnot_si128(ontoEmpty, blended)));
            continue;
        }
        const __m128i skip = _mm_cmpeq_epi32(srcAlpha, zero);
        if (_mm_movemask_epi8(skip) == 0xFFFF)
            continue;  // four transparent pixels
        const __m128i dst = _mm_loadu_si128(at);
        const __m128i ontoEmpty = _mm_cmpeq_epi32(_mm_and_si128(dst, alphaMask), zero);
        const __m128i lo = Mix(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
        const __m128i hi = Mix(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
        const __m128i colour = _mm_andnot_si128(alphaMask, _mm_packus_epi16(lo, hi));
        const __m128i blended = _mm_or_si128(colour, _mm_and_si128(_mm_max_epu8(src, dst), alphaMask));
        // Onto alpha 0 the source is copied; transparent source pixels leave the target.
        __m128i out = _mm_or_si128(_mm_and_si128(ontoEmpty, src), _mm_andnot_si128(ontoEmpty, blended));
        out = _mm_or_si128(_mm_and_si128(skip, dst), _mm_andnot_si128(skip, out));
        _mm_storeu_si128(at, out);
    }
    BlendRowOverPlain(d + i, s + 4 * i, n - i);
}

#else

void BlendRowOver(uint32_t* d, const uint8_t* s, int64_t n) { BlendRowOverPlain(d, s, n); }

#endif
