#include "util/KvxCrc32.h"

#include <cstring>

#include "host/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_CRC_CLMUL 1
#endif

// Index: tables (slices, braids) / bytewise and braided updates / carry-less fold / update.

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// Independent streams of the braided update: lane k takes words k, k + kLanes, ... of each
// block, so the lanes' table look-ups do not wait on each other.
constexpr int kLanes = 8;
constexpr unsigned kBlock = kLanes * 8;

// slice[k][i] is the register after feeding byte i followed by k zero bytes (slice[0] is the
// ordinary table); braid[b][i] is what byte i at offset b of a word adds to the word kLanes
// words later: byte i followed by 7 - b + 8 (kLanes - 1) zero bytes.
struct CrcTables {
    alignas(64) uint32_t slice[8][256];
    alignas(64) uint32_t braid[8][256];
};

CrcTables g_tables;

uint32_t FeedZeros(const uint32_t* table, uint32_t reg, int count)
{
    for (int i = 0; i < count; ++i)
        reg = (reg >> 8) ^ table[reg & 0xFF];
    return reg;
}

void BuildTables()
{
    uint32_t* t0 = g_tables.slice[0];
    KvxCrcTable(t0);
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            g_tables.slice[k][i] = FeedZeros(t0, t0[i], k);
    for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 256; ++i)
            g_tables.braid[b][i] = FeedZeros(t0, t0[i], 7 - b + 8 * (kLanes - 1));
}

// A function-local static rather than std::call_once: its guard is one load per call, where
// call_once went through thread-local storage on every call.
const CrcTables& Tables()
{
    static const bool built = (BuildTables(), true);
    (void)built;
    return g_tables;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void UpdateBytewise(const uint32_t* table, const uint8_t* p, unsigned length, uint32_t* crc)
{
    uint32_t c = *crc;
    for (unsigned i = 0; i < length; ++i)
        c = (c >> 8) ^ table[(c ^ p[i]) & 0xFF];
    *crc = c;
}

// The eight bytes of w looked up in t[first], t[first + step], ... (bytes taken two at a time
// from 32-bit halves, so each byte costs one extraction, not a shift and a mask of the word).
template <int First, int Step>
inline uint32_t LookUp8(const uint32_t (&t)[8][256], uint64_t w)
{
    uint32_t lo = uint32_t(w), hi = uint32_t(w >> 32);
    const uint32_t r0 = t[First][lo & 0xFF] ^ t[First + Step][(lo >> 8) & 0xFF];
    const uint32_t r2 = t[First + 4 * Step][hi & 0xFF] ^ t[First + 5 * Step][(hi >> 8) & 0xFF];
    lo >>= 16;
    hi >>= 16;
    const uint32_t r1 = t[First + 2 * Step][lo & 0xFF] ^ t[First + 3 * Step][lo >> 8];
    const uint32_t r3 = t[First + 6 * Step][hi & 0xFF] ^ t[First + 7 * Step][hi >> 8];
    return (r0 ^ r1) ^ (r2 ^ r3);
}

// The eight bytes of w fed through the register 0 (slicing by 8).
inline uint32_t CrcWord(const uint32_t (&t)[8][256], uint64_t w)
{
    return LookUp8<7, -1>(t, w);
}

void UpdateBraided(const uint8_t* p, unsigned length, uint32_t* crc)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the braids read little-endian words");
    const CrcTables& tables = Tables();
    uint32_t c = *crc;
    unsigned blocks = length / kBlock;
    if (blocks > 0) {
        uint64_t lane[kLanes] = {};
        lane[0] = c;
        const uint32_t(&b)[8][256] = tables.braid;
        for (; blocks > 1; --blocks, p += kBlock)
            for (int k = 0; k < kLanes; ++k) {
                const uint64_t w = lane[k] ^ Load64(p + 8 * k);
                lane[k] = LookUp8<0, 1>(b, w);
            }
        // The last block joins the lanes: each word takes the register of the words before it.
        c = 0;
        for (int k = 0; k < kLanes; ++k)
            c = CrcWord(tables.slice, lane[k] ^ Load64(p + 8 * k) ^ c);
        p += kBlock;
        length %= kBlock;
    }
    const uint32_t(&t)[8][256] = tables.slice;
    for (; length >= 8; length -= 8, p += 8)
        c = CrcWord(t, Load64(p) ^ c);
    UpdateBytewise(t[0], p, length, &c);
    *crc = c;
}

#if defined(KVX_CRC_CLMUL)

// Folding 64 bytes at a time in four 128-bit lanes with carry-less multiplies, then 128 -> 64
// -> 32 bits and a Barrett reduction. Constants are powers of x modulo the bit-reflected
// polynomial: x^(4*128+32), x^(4*128-32) for the 512-bit fold, x^(128+32), x^(128-32) for the
// 128-bit fold, x^64 for the last fold, then the polynomial and floor(x^64 / P).
#define KVX_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

KVX_CLMUL_TARGET inline __m128i Load128(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

KVX_CLMUL_TARGET inline __m128i Fold128(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The 16-byte blocks left after x1 (the fold of everything before p), then 128 -> 64 bits
// (32 zero bits appended), 64 -> 32 and the reduction.
KVX_CLMUL_TARGET uint32_t FinishFold(__m128i x1, const uint8_t* p, unsigned length)
{
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    for (; length >= 16; length -= 16, p += 16)
        x1 = _mm_xor_si128(Fold128(x1, k3k4), Load128(p));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10), mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// length a multiple of 16, at least 64.
KVX_CLMUL_TARGET uint32_t FoldCarryless(const uint8_t* p, unsigned length, uint32_t crc)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; length -= 64, p += 64) {
        x1 = _mm_xor_si128(Fold128(x1, k1k2), Load128(p));
        x2 = _mm_xor_si128(Fold128(x2, k1k2), Load128(p + 16));
        x3 = _mm_xor_si128(Fold128(x3, k1k2), Load128(p + 32));
        x4 = _mm_xor_si128(Fold128(x4, k1k2), Load128(p + 48));
    }
    x1 = _mm_xor_si128(Fold128(x1, k3k4), x2);
    x1 = _mm_xor_si128(Fold128(x1, k3k4), x3);
    x1 = _mm_xor_si128(Fold128(x1, k3k4), x4);
    return FinishFold(x1, p, length);
}

// The same over four 512-bit lanes (256 bytes a step, x^(2048+32) and x^(2048-32)); the
// sixteen 128-bit parts are then folded one after the other. length a multiple of 16, at
// least 256.
#define KVX_VCLMUL_TARGET __attribute__((target("pclmul,sse4.1,avx512f,avx512vl,vpclmulqdq")))
// GCC 12 warns, at -O3 only, that the 512-bit intrinsics' own undefined start values are used
// uninitialised (its bug 105593); they are set before any use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

KVX_VCLMUL_TARGET inline __m512i Fold512(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

KVX_VCLMUL_TARGET uint32_t FoldCarryless512(const uint8_t* p, unsigned length, uint32_t crc)
{
    const __m512i k = _mm512_broadcast_i32x4(_mm_set_epi64x(0x01322d1430, 0x011542778a));
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m512i x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = _mm512_loadu_si512(p + 64 * i);
    x[0] = _mm512_xor_si512(x[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
    p += 256;
    length -= 256;
    for (; length >= 256; length -= 256, p += 256)
        for (int i = 0; i < 4; ++i)
            x[i] = Fold512(x[i], k, _mm512_loadu_si512(p + 64 * i));
    __m128i acc = _mm512_castsi512_si128(x[0]);
    for (int part = 1; part < 16; ++part) {
        const __m512i v = x[part / 4];
        __m128i next;
        switch (part % 4) {
        case 0:
            next = _mm512_castsi512_si128(v);
            break;
        case 1:
            next = _mm512_extracti32x4_epi32(v, 1);
            break;
        case 2:
            next = _mm512_extracti32x4_epi32(v, 2);
            break;
        default:
            next = _mm512_extracti32x4_epi32(v, 3);
            break;
        }
        acc = _mm_xor_si128(Fold128(acc, k3k4), next);
    }
    return FinishFold(acc, p, length);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

bool IsStandard(const uint32_t* table)
{
    const uint32_t* standard = KvxCrcStandardTable();
    return table == standard || std::memcmp(table, standard, 256 * sizeof(uint32_t)) == 0;
}

}  // namespace

uint32_t KvxReflect(uint32_t value, int n)
{
    uint32_t result = 0;
    for (int i = 0; i < n && i < 32; ++i) {
        result = (result << 1) | (value & 1);
        value >>= 1;
    }
    return result;
}

void KvxCrcTable(uint32_t table[256])
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = KvxReflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
        table[i] = KvxReflect(reg, 32);
    }
}

const uint32_t* KvxCrcStandardTable()
{
    return Tables().slice[0];
}

KvxCrcPath KvxCrcChoosePath(const uint32_t* table, unsigned length)
{
    // Below 16 bytes the table loop is as quick as anything; the derived tables stand in only
    // for the standard table.
    if (length < 16 || !IsStandard(table))
        return KvxCrcPath::Bytewise;
#if defined(KVX_CRC_CLMUL)
    if (length >= 64 && host::CpuHas(host::kCpuPclmul))
        return KvxCrcPath::Carryless;
#endif
    return KvxCrcPath::Braided;
}

void KvxCrcUpdate(const uint32_t* table, const void* data, unsigned length, uint32_t* crc)
{
    if (!table || !data || !crc || length == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    switch (KvxCrcChoosePath(table, length)) {
    case KvxCrcPath::Bytewise:
        UpdateBytewise(table, p, length, crc);
        return;
    case KvxCrcPath::Braided:
        UpdateBraided(p, length, crc);
        return;
    case KvxCrcPath::Carryless: {
#if defined(KVX_CRC_CLMUL)
        const unsigned folded = length & ~15u;
        *crc = folded >= 256 && host::CpuHas(host::kCpuVpclmul512) ? FoldCarryless512(p, folded, *crc)
                                                                   : FoldCarryless(p, folded, *crc);
        if (folded < length)
            UpdateBraided(p + folded, length - folded, crc);
#endif
        return;
    }
    }
}

uint32_t KvxCrc32Compute(const uint32_t* table, const void* data, unsigned length)
{
    if (!table || !data || length == 0)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    KvxCrcUpdate(table, data, length, &crc);
    return ~crc;
}
