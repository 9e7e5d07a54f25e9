#include "util/KvxCrc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "host/CpuFeatures.h"
#include "tests/util/ExternalTool.h"

namespace {

TEST(KvxCrc32, CheckValueOfTheNineDigits)
{
    uint32_t table[256];
    KvxCrcTable(table);
    EXPECT_EQ(KvxCrc32Compute(table, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(KvxCrc32Compute(KvxCrcStandardTable(), "123456789", 9), 0xCBF43926u);
}

TEST(KvxCrc32, TableIsZlibsTable)
{
    uint32_t table[256];
    KvxCrcTable(table);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    EXPECT_EQ(0, std::memcmp(table, KvxCrcStandardTable(), sizeof table));
    const z_crc_t* zlibTable = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], zlibTable[i]) << i;
}

TEST(KvxCrc32, ReflectReversesTheLowBits)
{
    EXPECT_EQ(KvxReflect(0x1, 8), 0x80u);
    EXPECT_EQ(KvxReflect(0x80, 8), 0x1u);
    EXPECT_EQ(KvxReflect(0xF0, 4), 0x0u);  // only the low 4 bits count
    EXPECT_EQ(KvxReflect(0x04C11DB7, 32), 0xEDB88320u);
}

TEST(KvxCrc32, EmptyOrNullGivesZero)
{
    EXPECT_EQ(KvxCrc32Compute(KvxCrcStandardTable(), "abc", 0), 0u);
    EXPECT_EQ(KvxCrc32Compute(KvxCrcStandardTable(), nullptr, 10), 0u);
}

// Every length and alignment through the sliced path and the byte-wise tail equals zlib.
TEST(KvxCrc32, RandomBuffersEqualZlib)
{
    const std::vector<uint8_t> data = utiltest::RandomBytes(300000, 42);
    uint32_t ownTable[256];
    KvxCrcTable(ownTable);
    for (size_t offset = 0; offset < 17; ++offset)
        for (size_t length = 0; length < 400; length += 1 + length / 7) {
            const uint32_t expected =
                static_cast<uint32_t>(crc32(0, data.data() + offset, static_cast<uInt>(length)));
            const uint32_t ours =
                KvxCrc32Compute(ownTable, data.data() + offset, static_cast<unsigned>(length));
            ASSERT_EQ(ours, length ? expected : 0u) << "offset " << offset << " length " << length;
        }
    for (size_t length : {4000u, 4060u, 65536u, 300000u - 3u}) {
        const uint32_t expected = static_cast<uint32_t>(crc32(0, data.data() + 3, static_cast<uInt>(length)));
        EXPECT_EQ(KvxCrc32Compute(KvxCrcStandardTable(), data.data() + 3, static_cast<unsigned>(length)),
                  expected);
    }
}

TEST(KvxCrc32, UpdateInPiecesEqualsOneUpdate)
{
    const std::vector<uint8_t> data = utiltest::RandomBytes(10000, 5);
    uint32_t whole = 0xFFFFFFFFu;
    KvxCrcUpdate(KvxCrcStandardTable(), data.data(), 10000, &whole);
    uint32_t pieces = 0xFFFFFFFFu;
    size_t at = 0;
    for (size_t step : {1u, 63u, 64u, 65u, 1000u, 3u, 8804u}) {
        KvxCrcUpdate(KvxCrcStandardTable(), data.data() + at, static_cast<unsigned>(step), &pieces);
        at += step;
    }
    ASSERT_EQ(at, 10000u);
    EXPECT_EQ(pieces, whole);
}

// A caller's table that is not the standard one is used as given, byte by byte.
TEST(KvxCrc32, OtherTablesAreUsedAsGiven)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = i * 0x01010101u;
    const std::vector<uint8_t> data = utiltest::RandomBytes(1000, 9);
    uint32_t expected = 0xFFFFFFFFu;
    for (uint8_t b : data)
        expected = (expected >> 8) ^ table[(expected ^ b) & 0xFF];
    EXPECT_EQ(KvxCrc32Compute(table, data.data(), 1000), ~expected);
}

// Hides processor features for one scope (a test on a machine without them skips the modes
// that need them).
class HiddenFeatures {
public:
    explicit HiddenFeatures(uint32_t mask) : previous_(host::HideCpuFeatures(mask)) {}
    ~HiddenFeatures() { host::HideCpuFeatures(previous_); }

private:
    uint32_t previous_;
};

// Each length 0 to 5000 at each of 16 alignments, through the wide fold, the 128-bit fold
// (where the processor has them) and the braided lanes, equals the byte-at-a-time loop over
// the same table.
TEST(KvxCrc32, EveryPathEqualsTheTableLoopAtEveryLengthAndAlignment)
{
    const std::vector<uint8_t> data = utiltest::RandomBytes(5000 + 16, 77);
    const uint32_t* table = KvxCrcStandardTable();
    const uint32_t wide = host::kCpuVpclmul512, narrow = host::kCpuPclmul;
    for (uint32_t hidden : {0u, wide, wide | narrow}) {
        HiddenFeatures setting(hidden);
        if (hidden == 0 && !host::CpuHas(host::kCpuVpclmul512))
            continue;
        if (hidden == wide && !host::CpuHas(host::kCpuPclmul))
            continue;
        const bool carryless = (hidden & narrow) == 0;
        EXPECT_EQ(KvxCrcChoosePath(table, 64), carryless ? KvxCrcPath::Carryless : KvxCrcPath::Braided);
        for (size_t offset = 0; offset < 16; ++offset) {
            const uint8_t* p = data.data() + offset;
            uint32_t reference = 0xFFFFFFFFu;  // the plain loop, one byte further each length
            for (unsigned length = 0; length <= 5000; ++length) {
                if (length > 0)
                    reference = (reference >> 8) ^ table[(reference ^ p[length - 1]) & 0xFF];
                uint32_t ours = 0xFFFFFFFFu;
                KvxCrcUpdate(table, p, length, &ours);
                ASSERT_EQ(ours, reference)
                    << "hidden " << hidden << " offset " << offset << " length " << length;
            }
        }
    }
}

// The fold and the lanes stand in only for the standard table's contents: a copy of it takes
// them, a table that differs in one entry never does, and short buffers go byte by byte.
TEST(KvxCrc32, FastPathsOnlyForTheStandardTable)
{
    HiddenFeatures setting(0);
    const KvxCrcPath fast = host::CpuHas(host::kCpuPclmul) ? KvxCrcPath::Carryless : KvxCrcPath::Braided;
    uint32_t copy[256];
    std::memcpy(copy, KvxCrcStandardTable(), sizeof copy);
    EXPECT_EQ(KvxCrcChoosePath(copy, 4000), fast);
    EXPECT_EQ(KvxCrcChoosePath(copy, 63), KvxCrcPath::Braided);
    EXPECT_EQ(KvxCrcChoosePath(copy, 15), KvxCrcPath::Bytewise);
    copy[255] ^= 1;
    for (unsigned length : {16u, 64u, 4000u})
        EXPECT_EQ(KvxCrcChoosePath(copy, length), KvxCrcPath::Bytewise) << length;
    const std::vector<uint8_t> data = utiltest::RandomBytes(4000, 3);
    uint32_t expected = 0xFFFFFFFFu;
    for (uint8_t b : data)
        expected = (expected >> 8) ^ copy[(expected ^ b) & 0xFF];
    EXPECT_EQ(KvxCrc32Compute(copy, data.data(), 4000), ~expected);
}

}  // namespace
