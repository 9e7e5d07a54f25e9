// Row kernels of the glyph blend: the plain loop and SSE2 (four pixels a step). Every product
// fits a 16-bit lane (255 x 255 at most), so the vector code shifts exactly as the division by
// 256 of the plain loop.

#include "engine/objects/LmTextBlend.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void BlendCoverageRowPlain(uint8_t* target, const uint8_t* coverage, int64_t n, const LmTextColour& colour)
{
    for (int64_t j = 0; j < n; ++j) {
        uint32_t a = coverage[j];
        if (a == 0)
            continue;
        if (colour.alpha != 255)
            a = uint32_t(colour.alpha) * a / 256;
        uint8_t* p = target + j * 4;
        if (p[3] != 0) {
            p[0] = uint8_t((colour.b * a + p[0] * (255 - a)) / 256);
            p[1] = uint8_t((colour.g * a + p[1] * (255 - a)) / 256);
            p[2] = uint8_t((colour.r * a + p[2] * (255 - a)) / 256);
            p[3] = uint8_t(std::max<uint32_t>(p[3], a));
        } else {
            p[0] = uint8_t(colour.b);
            p[1] = uint8_t(colour.g);
            p[2] = uint8_t(colour.r);
            p[3] = uint8_t(a);
        }
    }
}

#if defined(__SSE2__)

void BlendCoverageRow(uint8_t* target, const uint8_t* coverage, int64_t n, const LmTextColour& colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
    // The text colour with alpha 0, as pixels and as 16-bit lanes.
    const uint32_t rgb = (colour.r & 0xFF) << 16 | (colour.g & 0xFF) << 8 | (colour.b & 0xFF);
    const __m128i text = _mm_set1_epi32(int32_t(rgb));
    const __m128i text16 = _mm_unpacklo_epi8(text, zero);
    const __m128i strength = _mm_set1_epi16(int16_t(colour.alpha));
    const bool scaled = colour.alpha != 255;
    int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        uint32_t four;
        __builtin_memcpy(&four, coverage + j, 4);
        if (four == 0)
            continue;
        // Coverage of each pixel in its alpha byte, then in all four 16-bit lanes of the pixel.
        __m128i a8 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
        // No coverage leaves the pixel, even where the style's alpha would scale a to 0.
        const __m128i skip = _mm_cmpeq_epi32(a8, zero);
        if (scaled)
            a8 = _mm_srli_epi16(_mm_mullo_epi16(a8, strength), 8);
        const __m128i a32 = _mm_or_si128(a8, _mm_slli_epi32(a8, 16));  // a in both halves of each word
        __m128i* at = reinterpret_cast<__m128i*>(target + j * 4);
        const __m128i dst = _mm_loadu_si128(at);
        const __m128i aLo = _mm_unpacklo_epi32(a32, a32);
        const __m128i aHi = _mm_unpackhi_epi32(a32, a32);
        const __m128i naLo = _mm_sub_epi16(_mm_set1_epi16(255), aLo);
        const __m128i naHi = _mm_sub_epi16(_mm_set1_epi16(255), aHi);
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(text16, aLo), _mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), naLo)),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(text16, aHi), _mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), naHi)),
            8);
        const __m128i aByte = _mm_slli_epi32(a8, 24);  // a in each pixel's alpha byte
        const __m128i blended = _mm_or_si128(_mm_andnot_si128(alphaMask, _mm_packus_epi16(lo, hi)),
                                             _mm_max_epu8(_mm_and_si128(dst, alphaMask), aByte));
        const __m128i ontoEmpty = _mm_cmpeq_epi32(_mm_and_si128(dst, alphaMask), zero);
        __m128i out = _mm_or_si128(_mm_and_si128(ontoEmpty, _mm_or_si128(text, aByte)),
                                   _mm_andnot_si128(ontoEmpty, blended));
        out = _mm_or_si128(_mm_and_si128(skip, dst), _mm_andnot_si128(skip, out));
        _mm_storeu_si128(at, out);
    }
    BlendCoverageRowPlain(target + j * 4, coverage + j, n - j, colour);
}

#else

void BlendCoverageRow(uint8_t* target, const uint8_t* coverage, int64_t n, const LmTextColour& colour)
{
    BlendCoverageRowPlain(target, coverage, n, colour);
}

#endif
