#include "util/KvxCrc32.h"

#include <cstring>
#include <mutex>

// Index: table building / slicing tables / update.

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// 16 tables for slicing: slice[0] is the ordinary table, slice[k][i] the register after
// feeding byte i followed by k zero bytes.
struct CrcSlices {
    alignas(64) uint32_t slice[16][256];
};

CrcSlices g_slices;
std::once_flag g_slicesOnce;

void BuildSlices()
{
    KvxCrcTable(g_slices.slice[0]);
    for (int k = 1; k < 16; ++k)
        for (int i = 0; i < 256; ++i) {
            const uint32_t prev = g_slices.slice[k - 1][i];
            g_slices.slice[k][i] = (prev >> 8) ^ g_slices.slice[0][prev & 0xFF];
        }
}

const CrcSlices& Slices()
{
    std::call_once(g_slicesOnce, BuildSlices);
    return g_slices;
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

void UpdateSliced(const uint8_t* p, unsigned length, uint32_t* crc)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "slicing reads little-endian words");
    const uint32_t(&t)[16][256] = Slices().slice;
    uint32_t c = *crc;
    while (length >= 16) {
        const uint64_t a = Load64(p) ^ c;
        const uint64_t b = Load64(p + 8);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][(a >> 24) & 0xFF] ^
            t[11][(a >> 32) & 0xFF] ^ t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^
            t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^ t[4][(b >> 24) & 0xFF] ^
            t[3][(b >> 32) & 0xFF] ^ t[2][(b >> 40) & 0xFF] ^ t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56];
        p += 16;
        length -= 16;
    }
    UpdateBytewise(t[0], p, length, &c);
    *crc = c;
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
    return Slices().slice[0];
}

void KvxCrcUpdate(const uint32_t* table, const void* data, unsigned length, uint32_t* crc)
{
    if (!table || !data || !crc || length == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The slices are derived from the standard table, so they only stand in for that one.
    const uint32_t* standard = KvxCrcStandardTable();
    if (length >= 64 && (table == standard || std::memcmp(table, standard, 256 * sizeof(uint32_t)) == 0))
        UpdateSliced(p, length, crc);
    else
        UpdateBytewise(table, p, length, crc);
}

uint32_t KvxCrc32Compute(const uint32_t* table, const void* data, unsigned length)
{
    if (!table || !data || length == 0)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    KvxCrcUpdate(table, data, length, &crc);
    return ~crc;
}
