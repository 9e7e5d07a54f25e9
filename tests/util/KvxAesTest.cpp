/*
 * Checks CKvxAes against published ciphertexts, against its own single-block calls and against the
 * openssl command. EncryptAll and DecryptAll run the block calls over whole buffers without
 * padding, and once the published vectors confirm them they serve as the yardstick for EncryptEcb.
 * The ECB tests pin down the length rule, the zero-filled last block, use in place and the refused
 * inputs. A key has to be set before any of this gives real output, and each test sets it on its
 * own object.
 */
#include "util/KvxAes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/util/ExternalTool.h"

namespace {

using utiltest::FromHex;
using utiltest::ToHex;

// All values are hex text. The plain and cipher texts may span several 16-byte blocks, and the
// pointers are not owned, so the text behind them must outlive the entry.
struct BlockVector {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 Appendix B and C.1 to C.3; SP 800-38A F.1.1, F.1.3 and F.1.5 (ECB).
const BlockVector kVectors[] = {
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

// Enciphers whole blocks one by one, each independent of the others, which is what ECB means. A
// tail shorter than 16 bytes is not enciphered and stays zero in the result: 20 bytes in give one
// cipher block and four zeros. Callers that want the tail covered pad first.
std::vector<uint8_t> EncryptAll(CKvxAes& aes, const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> out(plain.size());
    for (size_t i = 0; i + 16 <= plain.size(); i += 16)
        aes.EncryptBlock(plain.data() + i, out.data() + i);
    return out;
}

// The reverse of EncryptAll, with the same treatment of a short tail.
std::vector<uint8_t> DecryptAll(CKvxAes& aes, const std::vector<uint8_t>& cipher)
{
    std::vector<uint8_t> out(cipher.size());
    for (size_t i = 0; i + 16 <= cipher.size(); i += 16)
        aes.DecryptBlock(cipher.data() + i, out.data() + i);
    return out;
}

TEST(KvxAes, PublishedVectorsEncipherAndDecipher)
{
    // Four blocks, 64 bytes, shared by the three SP 800-38A entries. They point into this string,
    // so it must live until the loop below is done.
    const std::string sp800Plain =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    const BlockVector vectors[] = {
        kVectors[0],
        kVectors[1],
        kVectors[2],
        kVectors[3],
        {"SP800-38A F.1.1", "2b7e151628aed2a6abf7158809cf4f3c", sp800Plain.c_str(),
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {"SP800-38A F.1.3", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", sp800Plain.c_str(),
         "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
         "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
        {"SP800-38A F.1.5", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         sp800Plain.c_str(),
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    };
    for (const BlockVector& v : vectors) {
        SCOPED_TRACE(v.name);
        const std::vector<uint8_t> key = FromHex(v.key);
        const std::vector<uint8_t> plain = FromHex(v.plain);
        CKvxAes aes;
        // The size is given in bits: 16, 24 and 32 key bytes become 128, 192 and 256. A refused
        // key ends the test, as the comparisons after it would mean nothing.
        ASSERT_EQ(aes.SetKey(key.data(), static_cast<int>(key.size() * 8)), 1);
        EXPECT_EQ(ToHex(EncryptAll(aes, plain)), v.cipher);
        // Deciphers the published text, not the output of the line above, so matching mistakes in
        // both directions cannot cancel out.
        EXPECT_EQ(ToHex(DecryptAll(aes, FromHex(v.cipher))), v.plain);
    }
}

// SetKey takes a range of bit counts for each key length, not just the three standard ones. The
// cases sit on both sides of each edge: 96 is refused and 97 to 128 act as 128, 160 is refused and
// 161 to 192 act as 192, 224 is refused and 225 to 256 act as 256.
TEST(KvxAes, KeySizeRangesAndRejectedSizes)
{
    // One 32-byte key serves all cases. Its first 16 and 24 bytes are the keys of FIPS-197 C.1 and
    // C.2, so those published ciphertexts show how many bytes were really used.
    const std::vector<uint8_t> key =
        FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::vector<uint8_t> plain = FromHex("00112233445566778899aabbccddeeff");
    struct Case {
        int bits;
        const char* cipher;  // "" = rejected
    };
    const Case cases[] = {
        {97, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {161, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {225, "8ea2b7ca516745bfeafc49904b496089"},
        {256, "8ea2b7ca516745bfeafc49904b496089"},
        {0, ""},
        {64, ""},
        {96, ""},
        {129, ""},
        {160, ""},
        {193, ""},
        {224, ""},
        {257, ""},
        {-128, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // A new object for each case, so a refused size cannot fall back on a key set by an
        // earlier one.
        CKvxAes aes;
        const int accepted = aes.SetKey(key.data(), c.bits);
        EXPECT_EQ(accepted, *c.cipher ? 1 : 0);
        // Filled with 0xAA to show that EncryptBlock without an accepted key writes zeros to the
        // output and does not leave it untouched.
        std::vector<uint8_t> out(16, 0xAA);
        aes.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(ToHex(out), *c.cipher ? c.cipher : "00000000000000000000000000000000");
    }
}

TEST(KvxAes, EcbAlwaysAddsAZeroFilledLastBlock)
{
    const std::vector<uint8_t> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    CKvxAes aes;
    aes.SetKey(key.data(), 128);
    uint8_t zeros[16] = {};
    uint8_t zeroBlock[16];
    // The cipher of an all-zero block under this key, which is what the extra block must equal
    // when the length is already a multiple of 16.
    aes.EncryptBlock(zeros, zeroBlock);

    for (int length : {0, 1, 15, 16, 17, 31, 32, 33}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> plain = utiltest::RandomBytes(static_cast<size_t>(length), 7);
        int reported = -1;
        // A null output asks for the size only: the call succeeds and reports the length the
        // caller has to provide.
        EXPECT_EQ(aes.EncryptEcb(plain.data(), length, nullptr, &reported), 1);
        // Rounds down to whole blocks and adds one: 0 and 15 give 16, 16 and 31 give 32, 33 gives
        // 48. The extra block comes even when nothing is left over.
        EXPECT_EQ(reported, length - length % 16 + 16);
        // Eight guard bytes follow the reported length; the first of them is checked after the
        // call.
        std::vector<uint8_t> out(static_cast<size_t>(reported) + 8, 0xEE);
        int produced = 0;
        ASSERT_EQ(aes.EncryptEcb(plain.data(), length, out.data(), &produced), 1);
        EXPECT_EQ(produced, reported);
        EXPECT_EQ(out[static_cast<size_t>(reported)], 0xEE) << "wrote past the reported length";
        // Whole blocks first, then the remainder followed by zeros.
        std::vector<uint8_t> padded = plain;
        padded.resize(static_cast<size_t>(reported), 0);
        // The same zero padding done by hand and run through the single-block calls must give the
        // same bytes.
        std::vector<uint8_t> expected = EncryptAll(aes, padded);
        EXPECT_EQ(ToHex(std::vector<uint8_t>(out.begin(), out.begin() + reported)), ToHex(expected));
        if (length % 16 == 0) {
            EXPECT_EQ(0, std::memcmp(out.data() + length, zeroBlock, 16));
        }

        // Deciphering gives the plain text back in the first length bytes.
        std::vector<uint8_t> back(static_cast<size_t>(reported) + 16);
        int backLength = 0;
        ASSERT_EQ(aes.DecryptEcb(out.data(), produced, back.data(), &backLength), 1);
        // DecryptEcb applies the same length rule to the cipher text, so it reports a block more
        // than went in: 17 plain bytes become 32 of cipher and 48 on the way back. The output
        // buffer must have room for that.
        EXPECT_EQ(backLength, produced + 16);
        // Zero padding cannot be told from zeros in the data, so the caller has to keep the
        // original length; here it cuts the result back.
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + length), plain);
    }
}

TEST(KvxAes, DecryptEcbLengthRuleAndOddLengths)
{
    const std::vector<uint8_t> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    CKvxAes aes;
    aes.SetKey(key.data(), 128);
    std::vector<uint8_t> cipher = FromHex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf");
    int length = 0;
    EXPECT_EQ(aes.DecryptEcb(cipher.data(), 32, nullptr, &length), 1);
    // 32 is a whole number of blocks, so 16 more are reported. Only the first 32 bytes hold plain
    // text, and only those are compared below.
    EXPECT_EQ(length, 48);
    std::vector<uint8_t> out(48, 0x55);
    aes.DecryptEcb(cipher.data(), 32, out.data(), &length);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(out.begin(), out.begin() + 32)),
              "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    // A length that is not a multiple of 16 deciphers the whole blocks only and never reads
    // past the input (ASan watches the exact-size heap copy).
    std::vector<uint8_t> odd(cipher.begin(), cipher.begin() + 20);
    std::vector<uint8_t> oddOut(32, 0);
    EXPECT_EQ(aes.DecryptEcb(odd.data(), 20, oddOut.data(), &length), 1);
    // 20 - 4 + 16 = 32. One block is deciphered from the 20 bytes, so the checked plain text stops
    // at 16.
    EXPECT_EQ(length, 32);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(oddOut.begin(), oddOut.begin() + 16)),
              "6bc1bee22e409f96e93d7e117393172a");

    CKvxAes unset;
    // Without a key, and with a negative length on the next line, the call reports failure by
    // returning 0.
    EXPECT_EQ(unset.EncryptEcb(cipher.data(), 32, out.data(), &length), 0);
    EXPECT_EQ(aes.EncryptEcb(cipher.data(), -1, out.data(), &length), 0);
}

TEST(KvxAes, InPlaceEcbMatchesSeparateBuffers)
{
    const std::vector<uint8_t> key = utiltest::RandomBytes(16, 3);
    CKvxAes aes;
    aes.SetKey(key.data(), 128);
    std::vector<uint8_t> plain = utiltest::RandomBytes(100, 4);
    // 100 bytes pad to 100 - 4 + 16 = 112.
    std::vector<uint8_t> separate(112);
    int n = 0;
    aes.EncryptEcb(plain.data(), 100, separate.data(), &n);
    std::vector<uint8_t> inPlace = plain;
    // The buffer has to grow to the padded size first, since the output is 12 bytes longer than
    // the input.
    inPlace.resize(112);
    // Input and output are the same memory. The four leftover bytes at offset 96 must be read
    // before the last block is written over them, or the result differs from the separate run.
    aes.EncryptEcb(inPlace.data(), 100, inPlace.data(), &n);
    EXPECT_EQ(inPlace, separate);
}

// Tables are built once even when many threads set keys at the same moment.
TEST(KvxAesTsan, TablesBuiltOnceAcrossThreads)
{
    const std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::vector<uint8_t> plain = FromHex("00112233445566778899aabbccddeeff");
    // Sized before the threads start, so each one writes its own element and the vector never
    // moves. They share only key and plain, which they read.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            CKvxAes aes;
            aes.SetKey(key.data(), 128);
            results[static_cast<size_t>(t)] = ToHex(EncryptAll(aes, plain));
        });
    for (std::thread& t : threads)
        t.join();
    // Read only after every join, when no thread can still be writing.
    for (const std::string& r : results)
        EXPECT_EQ(r, "69c4e0d86a7b0430d8cdb78070b4c55a");
}

// Random buffers against the openssl command, for each key size.
TEST(KvxAes, RandomBuffersMatchOpenssl)
{
    const std::string openssl = utiltest::FindProgram("openssl");
    if (openssl.empty())
        GTEST_SKIP() << "openssl is not installed (Debian package openssl)";
    const std::string folder = utiltest::TestFolder();
    // Goes up with every buffer, so no two keys or texts share a seed, yet each run repeats the
    // same data.
    uint32_t seed = 100;
    for (int bits : {128, 192, 256}) {
        for (int length : {1, 16, 255, 4096, 10007}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << length << " bytes");
            const std::vector<uint8_t> key = utiltest::RandomBytes(static_cast<size_t>(bits / 8), seed++);
            const std::vector<uint8_t> plain = utiltest::RandomBytes(static_cast<size_t>(length), seed++);
            CKvxAes aes;
            ASSERT_EQ(aes.SetKey(key.data(), bits), 1);
            int n = 0;
            // Asks for the size first, then enciphers into a buffer of exactly that size. 255
            // bytes need 256, and 10007 need 10016.
            aes.EncryptEcb(plain.data(), length, nullptr, &n);
            std::vector<uint8_t> ours(static_cast<size_t>(n));
            aes.EncryptEcb(plain.data(), length, ours.data(), &n);

            // openssl -nopad over the same zero-filled blocks.
            std::vector<uint8_t> padded = plain;
            padded.resize(static_cast<size_t>(n), 0);
            // With -nopad openssl accepts whole blocks only, so it is given the text already
            // filled up with zeros. -K passes the key itself as hex, so no password derivation
            // comes in.
            ASSERT_TRUE(utiltest::WriteFile(folder + "plain.bin", padded));
            const std::string cipherName = "-aes-" + std::to_string(bits) + "-ecb";
            ASSERT_EQ(utiltest::RunProgram({openssl, "enc", cipherName, "-nopad", "-K", ToHex(key), "-in",
                                            folder + "plain.bin", "-out", folder + "cipher.bin"}),
                      0);
            EXPECT_EQ(utiltest::ReadFile(folder + "cipher.bin"), ours);

            ASSERT_EQ(utiltest::RunProgram({openssl, "enc", "-d", cipherName, "-nopad", "-K", ToHex(key),
                                            "-in", folder + "cipher.bin", "-out", folder + "back.bin"}),
                      0);
            // One block more than n, as DecryptEcb's length rule asks for. The resize below cuts
            // it off again, so the size matches openssl's output.
            std::vector<uint8_t> back(static_cast<size_t>(n) + 16);
            int m = 0;
            aes.DecryptEcb(ours.data(), n, back.data(), &m);
            back.resize(static_cast<size_t>(n));
            EXPECT_EQ(utiltest::ReadFile(folder + "back.bin"), back);
        }
    }
}

}  // namespace
