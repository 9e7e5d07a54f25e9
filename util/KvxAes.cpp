/*
 * Implements AES with 128, 192 and 256-bit keys, for single blocks and for buffers in ECB mode.
 * The lookup tables are computed once per process and shared by all objects, while each object
 * holds its own encryption and decryption round keys. SetKey has to succeed first: it makes sure
 * the tables exist, expands the key and sets rounds_, whose zero value means that no key is
 * loaded. The public block and ECB methods test rounds_ and then call Encrypt or Decrypt, which do
 * not check it themselves.
 */
#include "util/KvxAes.h"

#include <cstring>
#include <mutex>

// Index: tables (built once) / word helpers / key schedule / block operations / ECB.

namespace {

// ---- tables --------------------------------------------------------------------------------
struct AesTables {
    // te[k][b] is the S-box value of b already multiplied into its MixColumns column, for a byte
    // in position k of a word. One lookup per byte and an XOR thus do a round's substitution and
    // mixing together; td does the same for the inverse round.
    alignas(64) uint32_t te[4][256];
    alignas(64) uint32_t td[4][256];
    alignas(64) uint8_t sbox[256];
    alignas(64) uint8_t inverseSbox[256];
    // Ten entries are enough: a 128-bit key uses the most, its word 40 taking rcon[9].
    uint32_t rcon[10];
};

AesTables g_tables;
std::once_flag g_tablesOnce;

// Doubles in the AES field GF(2^8): a bit shifted out at the top is folded back with 0x1B, so 0x80
// becomes 0x1B and 0x57 becomes 0xAE.
uint8_t Times2(uint8_t a)
{
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

// Adds up, by XOR, the doublings of a that the set bits of b select: for b = 3 the result is a ^
// Times2(a).
uint8_t Multiply(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

uint8_t RotateLeft8(uint8_t v, int n)
{
    return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

uint32_t RotateRight32(uint32_t v, int n)
{
    // A 32-bit shift by 32 is undefined in C++, and BuildTables does call this with n = 0 for the
    // first table.
    return n == 0 ? v : (v >> n) | (v << (32 - n));
}

void BuildTables()
{
    // Powers of the generator 3 and their logarithms.
    uint8_t power[256];
    uint8_t log[256] = {};
    uint8_t x = 1;
    // 3 generates the field's multiplicative group, so its first 255 powers visit each nonzero
    // byte once and log is filled for all of them.
    for (int i = 0; i < 255; ++i) {
        power[i] = x;
        log[x] = static_cast<uint8_t>(i);
        x = static_cast<uint8_t>(x ^ Times2(x));  // x * 3
    }
    // Needed for the inverse of 1: log[1] is 0, so the lookup below reads power[255], which must
    // be 1.
    power[255] = power[0];

    AesTables& t = g_tables;
    for (int i = 0; i < 256; ++i) {
        // The inverse of 3^n is 3^(255 - n); 0 has no inverse and is mapped to 0. The rotations
        // and 0x63 are the S-box's affine step: 0 gives 0x63, and 1 gives 0x1F ^ 0x63 = 0x7C.
        const uint8_t inverse = i == 0 ? 0 : power[255 - log[i]];
        const uint8_t s = static_cast<uint8_t>(inverse ^ RotateLeft8(inverse, 1) ^ RotateLeft8(inverse, 2) ^
                                               RotateLeft8(inverse, 3) ^ RotateLeft8(inverse, 4) ^ 0x63);
        t.sbox[i] = s;
        t.inverseSbox[s] = static_cast<uint8_t>(i);
    }
    // A separate loop, because inverseSbox is filled in the order of the S-box values and is
    // complete only after the loop above.
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = t.sbox[i];
        // The MixColumns factors 2, 1, 1, 3 from the top byte down: for i = 0, s is 0x63 and e is
        // 0xC66363A5.
        const uint32_t e = (uint32_t(Multiply(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) |
                           uint32_t(Multiply(s, 3));
        const uint8_t v = t.inverseSbox[i];
        const uint32_t d = (uint32_t(Multiply(v, 0x0E)) << 24) | (uint32_t(Multiply(v, 0x09)) << 16) |
                           (uint32_t(Multiply(v, 0x0D)) << 8) | uint32_t(Multiply(v, 0x0B));
        for (int k = 0; k < 4; ++k) {
            // The tables for the other three byte positions are the same column rotated by one
            // byte each.
            t.te[k][i] = RotateRight32(e, 8 * k);
            t.td[k][i] = RotateRight32(d, 8 * k);
        }
    }
    uint8_t r = 1;
    for (int i = 0; i < 10; ++i) {
        // The constant sits in the top byte, where the key schedule needs it; doubling runs 1, 2,
        // 4 up to 0x80, then 0x1B and 0x36.
        t.rcon[i] = uint32_t(r) << 24;
        r = Times2(r);
    }
}

// ---- word helpers --------------------------------------------------------------------------
// Blocks are four 32-bit words in FIPS-197 byte order (big-endian).
inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t v;
    // memcpy allows an unaligned p; the swap gives the big-endian value on a little-endian host.
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline void StoreWord(uint8_t* p, uint32_t v)
{
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline uint32_t SubWord(uint32_t w)
{
    const uint8_t* s = g_tables.sbox;
    return (uint32_t(s[w >> 24]) << 24) | (uint32_t(s[(w >> 16) & 0xFF]) << 16) |
           (uint32_t(s[(w >> 8) & 0xFF]) << 8) | uint32_t(s[w & 0xFF]);
}

inline uint32_t InverseMixColumn(uint32_t w)
{
    // Td[k][S[b]] is the inverse column mixing of b in byte k: no S-box left over.
    const AesTables& t = g_tables;
    return t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 0xFF]] ^ t.td[2][t.sbox[(w >> 8) & 0xFF]] ^
           t.td[3][t.sbox[w & 0xFF]];
}

}  // namespace

void KvxAesBuildTables()
{
    // call_once lets several threads set keys at the same time: the late ones wait until the
    // tables are complete.
    std::call_once(g_tablesOnce, BuildTables);
}

// ---- key schedule --------------------------------------------------------------------------
CKvxAes::~CKvxAes()
{
    // Round keys are secrets; do not leave them on the stack.
    volatile uint32_t* e = encryptKeys_;
    // Stores through volatile pointers cannot be dropped as dead, which plain writes to an object
    // about to vanish could be. The 60 words are the largest schedule, 4 * (14 + 1).
    volatile uint32_t* d = decryptKeys_;
    for (int i = 0; i < 60; ++i)
        e[i] = d[i] = 0;
}

int CKvxAes::SetKey(const void* key, int keyBits)
{
    // Cleared first and set again only at the end, so a failed call leaves the object without a
    // key, even if it had one before.
    keyWords_ = 0;
    rounds_ = 0;
    int rounds;
    // Each range covers the sizes that round up to 4, 6 or 8 whole words. The key is read in whole
    // words: keyBits = 100 gives nk = 4 and reads 16 bytes, so the buffer must hold the rounded-up
    // size. Sizes in the gaps, such as 129 to 160, are refused.
    if (keyBits > 96 && keyBits <= 128)
        rounds = 10;
    else if (keyBits > 160 && keyBits <= 192)
        rounds = 12;
    else if (keyBits > 224 && keyBits <= 256)
        rounds = 14;
    else
        return 0;
    if (!key)
        return 0;
    KvxAesBuildTables();
    const int nk = (keyBits + 31) / 32;
    // One four-word key per round plus the initial one: 44, 52 or 60 words.
    const int total = 4 * (rounds + 1);
    const uint8_t* bytes = static_cast<const uint8_t*>(key);
    uint32_t* w = encryptKeys_;
    for (int i = 0; i < nk; ++i)
        w[i] = LoadWord(bytes + 4 * i);
    // Each word is the one nk places back XORed with the previous word. The previous word is first
    // rotated, substituted and mixed with a round constant at each multiple of nk; 256-bit keys
    // get one more substitution halfway, at i % 8 == 4.
    for (int i = nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0)
            temp = SubWord((temp << 8) | (temp >> 24)) ^ g_tables.rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            temp = SubWord(temp);
        w[i] = w[i - nk] ^ temp;
    }
    // Equivalent inverse cipher: round keys in reverse order, inner ones column-unmixed.
    uint32_t* dk = decryptKeys_;
    // Decrypt mixes the columns before it adds the round key, so the inner keys need the same
    // inverse mixing for the result to match. The first and last keys are added without mixing and
    // stay as they are: with 10 rounds dk[0..3] is w[40..43].
    for (int r = 0; r <= rounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t k = w[4 * (rounds - r) + c];
            dk[4 * r + c] = (r == 0 || r == rounds) ? k : InverseMixColumn(k);
        }
    }
    keyWords_ = nk;
    rounds_ = rounds;
    return 1;
}

// ---- block operations ----------------------------------------------------------------------
void CKvxAes::Encrypt(const uint8_t* in, uint8_t* out) const
{
    const uint32_t(&te)[4][256] = g_tables.te;
    const uint8_t* sb = g_tables.sbox;
    const uint32_t* rk = encryptKeys_;
    // The whole block is read before anything is stored, so in and out may be the same buffer.
    uint32_t s0 = LoadWord(in) ^ rk[0];
    uint32_t s1 = LoadWord(in + 4) ^ rk[1];
    uint32_t s2 = LoadWord(in + 8) ^ rk[2];
    uint32_t s3 = LoadWord(in + 12) ^ rk[3];
    // Runs rounds_ - 1 times, 9 for a 128-bit key; the last round is done apart below. ShiftRows
    // is in the choice of words: t0 takes its four bytes from s0, s1, s2 and s3 in turn.
    for (int r = 1; r < rounds_; ++r) {
        rk += 4;
        const uint32_t t0 =
            te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
        const uint32_t t1 =
            te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
        const uint32_t t2 =
            te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
        const uint32_t t3 =
            te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
        // The new words are assigned together at the end, because each of the four is computed
        // from all the old ones.
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The final AES round has no MixColumns, so it uses the plain S-box instead of te.
    auto last = [sb](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(sb[a >> 24]) << 24) | (uint32_t(sb[(b >> 16) & 0xFF]) << 16) |
               (uint32_t(sb[(c >> 8) & 0xFF]) << 8) | uint32_t(sb[d & 0xFF]);
    };
    StoreWord(out, last(s0, s1, s2, s3) ^ rk[0]);
    StoreWord(out + 4, last(s1, s2, s3, s0) ^ rk[1]);
    StoreWord(out + 8, last(s2, s3, s0, s1) ^ rk[2]);
    StoreWord(out + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

// Mirrors Encrypt with td and the reversed keys. The rows shift the other way, so the words are
// taken in the order s0, s3, s2, s1. Needs a key set, which the callers check.
void CKvxAes::Decrypt(const uint8_t* in, uint8_t* out) const
{
    const uint32_t(&td)[4][256] = g_tables.td;
    const uint8_t* ib = g_tables.inverseSbox;
    const uint32_t* rk = decryptKeys_;
    uint32_t s0 = LoadWord(in) ^ rk[0];
    uint32_t s1 = LoadWord(in + 4) ^ rk[1];
    uint32_t s2 = LoadWord(in + 8) ^ rk[2];
    uint32_t s3 = LoadWord(in + 12) ^ rk[3];
    for (int r = 1; r < rounds_; ++r) {
        rk += 4;
        const uint32_t t0 =
            td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^ td[2][(s2 >> 8) & 0xFF] ^ td[3][s1 & 0xFF] ^ rk[0];
        const uint32_t t1 =
            td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^ td[2][(s3 >> 8) & 0xFF] ^ td[3][s2 & 0xFF] ^ rk[1];
        const uint32_t t2 =
            td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^ td[2][(s0 >> 8) & 0xFF] ^ td[3][s3 & 0xFF] ^ rk[2];
        const uint32_t t3 =
            td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^ td[2][(s1 >> 8) & 0xFF] ^ td[3][s0 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The inverse S-box alone, since td would add a column mixing that the last round does not
    // have.
    auto last = [ib](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return (uint32_t(ib[a >> 24]) << 24) | (uint32_t(ib[(b >> 16) & 0xFF]) << 16) |
               (uint32_t(ib[(c >> 8) & 0xFF]) << 8) | uint32_t(ib[d & 0xFF]);
    };
    StoreWord(out, last(s0, s3, s2, s1) ^ rk[0]);
    StoreWord(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
    StoreWord(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
    StoreWord(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

void CKvxAes::EncryptBlock(const uint8_t* input, uint8_t* output)
{
    // Without a key the output is zeroed and nothing is returned to tell the caller, unlike the
    // ECB methods, which return 0.
    if (!rounds_) {
        std::memset(output, 0, 16);
        return;
    }
    Encrypt(input, output);
}

void CKvxAes::DecryptBlock(const uint8_t* input, uint8_t* output)
{
    if (!rounds_) {
        std::memset(output, 0, 16);
        return;
    }
    Decrypt(input, output);
}

// ---- ECB -----------------------------------------------------------------------------------
int CKvxAes::EncryptEcb(const void* input, int length, void* output, int* outputLength) const
{
    // The largest length whose padded size still fits an int: 0x7FFFFFEF gives 0x7FFFFFF0, while
    // one more would give 0x80000000.
    if (length < 0 || length > 0x7FFFFFEF) {
        if (outputLength)
            *outputLength = 0;
        return 0;
    }
    // Always goes up to the next multiple of 16, even from an exact one: 0 gives 16, 5 gives 16
    // and 16 gives 32.
    const int total = length - length % 16 + 16;
    if (outputLength)
        *outputLength = total;
    // A null output asks just for the size, and this succeeds even before a key is set.
    if (!output)
        return 1;
    if (!rounds_ || (!input && length > 0))
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    const int whole = length / 16;
    for (int i = 0; i < whole; ++i)
        Encrypt(in + 16 * i, out + 16 * i);
    // The last block holds the 0 to 15 left-over bytes followed by zeros; for an exact multiple of
    // 16 it is all zeros. The padding does not record the real length, so the caller has to keep
    // it.
    uint8_t block[16] = {};
    if (length % 16)
        std::memcpy(block, in + 16 * whole, length % 16);
    Encrypt(block, out + 16 * whole);
    return 1;
}

int CKvxAes::DecryptEcb(const void* input, int length, void* output, int* outputLength) const
{
    if (length < 0 || length > 0x7FFFFFEF) {
        if (outputLength)
            *outputLength = 0;
        return 0;
    }
    if (outputLength)
        *outputLength = length - length % 16 + 16;
    if (!output)
        return 1;
    if (!rounds_ || (!input && length > 0))
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    // Only whole blocks are decrypted: of 40 bytes the first 32 are, and the last 8 are ignored.
    // Zero padding is written out like any other data.
    const int whole = length / 16;
    for (int i = 0; i < whole; ++i)
        Decrypt(in + 16 * i, out + 16 * i);
    return 1;
}
