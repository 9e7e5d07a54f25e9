/*
 * These tests pin down the bytes CKvxCodec writes and what it refuses to read back. Encoding wraps
 * a message in two 20-byte stage headers, compression inside and cipher outside, so a test can
 * overwrite one header word by offset and then decode. Most tests run through Encode and Decode,
 * which build a fresh codec per call and share only kKey, so a decoder learns the stages from the
 * headers alone. The others drive the codec or its cipher stage directly, for limits, key
 * schedules and files.
 */
#include "host/Paths.h"
#include "util/KvxCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/util/ExternalTool.h"
#include "util/KvxAes.h"

namespace {

// Sixteen bytes are listed and the language sets the remaining 112 to zero.
const uint8_t kKey[128] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                           0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

std::vector<uint8_t> Contents(const CKvxBuffer& b)
{
    // A null pointer becomes an empty vector, so no range is formed from null.
    const uint8_t* p = b.GetAt(0);
    return p ? std::vector<uint8_t>(p, p + b.GetSize()) : std::vector<uint8_t>();
}

void Fill(CKvxBuffer* b, const std::vector<uint8_t>& bytes)
{
    // Some tests refill a buffer that still holds earlier bytes, so it is emptied before the
    // append.
    b->Clear();
    b->Append(bytes.data(), static_cast<unsigned>(bytes.size()));
}

int32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t v;
    // The copy avoids reading an int32 through a cast byte pointer. There is no bounds check:
    // offset + 4 must not exceed the size, so tests check sizes first where the length is in
    // question.
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void PutWord(std::vector<uint8_t>* bytes, size_t offset, int32_t v)
{
    std::memcpy(bytes->data() + offset, &v, 4);
}

// A serialised message: 24-byte header, int32 body length, body.
std::vector<uint8_t> Message(int32_t id, const std::vector<uint8_t>& body)
{
    // 28 is the 24-byte header plus the length word at offset 24. An 8-byte body therefore gives a
    // 36-byte message.
    std::vector<uint8_t> m(28, 0);
    PutWord(&m, 4, id);
    PutWord(&m, 24, static_cast<int32_t>(body.size()));
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Runs one encode with a new codec. The check is EXPECT because ASSERT cannot be used in a
// function that returns a value, so after a failure the buffer's contents are still returned.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& input, int cipherFlags, int compressionFlags)
{
    CKvxCodec codec(kKey, 128, cipherFlags, compressionFlags);
    CKvxBuffer b;
    Fill(&b, input);
    EXPECT_EQ(codec.Process(&b, kKvxCodecEncode), 1);
    return Contents(b);
}

// Decodes with a codec whose own flags are 0: the headers decide.
bool Decode(const std::vector<uint8_t>& encoded, std::vector<uint8_t>* out)
{
    CKvxCodec codec(kKey, 128, 0, 0);
    CKvxBuffer b;
    Fill(&b, encoded);
    // The result is kept in a local because out is overwritten in both cases, so on failure it
    // holds whatever the codec left in the buffer.
    const bool ok = codec.Process(&b, kKvxCodecDecode) == 1;
    *out = Contents(b);
    return ok;
}

// Follows one message through both stages: 36 bytes plus the inner header make 56, AES padding
// makes 64, and the outer header makes 84.
TEST(KvxCodec, WorkedExampleEightByteBody)
{
    const std::vector<uint8_t> message = Message(221080, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(message.size(), 36u);
    const std::vector<uint8_t> aes = Encode(message, kKvxStageAes, 0);
    ASSERT_EQ(aes.size(), 84u);
    EXPECT_EQ(WordAt(aes, 0), 0x100);
    EXPECT_EQ(WordAt(aes, 4), 56);  // the inner part
    EXPECT_EQ(WordAt(aes, 8), 0);
    EXPECT_EQ(WordAt(aes, 12), 0);
    // 56 is not a multiple of 16, so the payload grows to the next one, 64, while the word at
    // offset 4 keeps the unpadded 56.
    EXPECT_EQ(WordAt(aes, 16), 64);
    // The payload is AES-ECB of the inner part {0, 36, 0, 0}, 36, message.
    std::vector<uint8_t> inner(20, 0);
    PutWord(&inner, 4, 36);
    PutWord(&inner, 16, 36);
    // With compression off the inner header has zero flags and gives 36 both as input length and
    // as payload length, and the message follows unchanged.
    inner.insert(inner.end(), message.begin(), message.end());
    CKvxAes cipher;
    cipher.SetKey(kKey, 128);
    // Sized for the padded output, not for the 56 bytes of input.
    std::vector<uint8_t> expected(64);
    int n = 0;
    cipher.EncryptEcb(inner.data(), 56, expected.data(), &n);
    EXPECT_EQ(std::vector<uint8_t>(aes.begin() + 20, aes.end()), expected);

    // With both stages off nothing is padded: 20 + 56 = 76, and the inner part appears in the
    // clear behind the outer header.
    const std::vector<uint8_t> plain = Encode(message, 0, 0);
    ASSERT_EQ(plain.size(), 76u);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 20, plain.end()), inner);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decode(aes, &back));
    EXPECT_EQ(back, message);
}

TEST(KvxCodec, EveryStageCombinationRoundTrips)
{
    const int combinations[][2] = {
        {0, 0}, {kKvxStageAes, 0}, {0, kKvxStageZlib}, {kKvxStageAes, kKvxStageZlib}};
    for (size_t n : {0u, 15u, 16u, 17u, 4000u, 4001u, 102400u}) {
        for (const auto& c : combinations) {
            SCOPED_TRACE(testing::Message() << n << " bytes, cipher " << c[0] << " compression " << c[1]);
            // The length also serves as the second argument, so each size gets its own repeatable
            // data.
            std::vector<uint8_t> input = utiltest::RandomBytes(n, static_cast<uint32_t>(n));
            for (size_t i = 0; i < n / 2; ++i)
                input[i] = static_cast<uint8_t>(i % 7);  // half compressible
            const std::vector<uint8_t> encoded = Encode(input, c[0], c[1]);
            if (c[0] == 0 && c[1] == 0) {
                // Two headers of 20 bytes and no padding. With a stage on the size depends on
                // padding or on the data, so it is checked only here.
                EXPECT_EQ(encoded.size(), n + 40);
            }
            std::vector<uint8_t> back;
            ASSERT_TRUE(Decode(encoded, &back));
            EXPECT_EQ(back, input);
        }
    }
}

// Padding adds at least one byte, so an inner part that already fills its blocks gains a whole
// block: 31 becomes 32, but 32 becomes 48, just as 33 does.
TEST(KvxCodec, CipherPayloadLengths)
{
    // Inner parts of 31, 32 and 33 bytes are messages of 11, 12 and 13 bytes.
    const std::pair<size_t, int32_t> cases[] = {{11, 32}, {12, 48}, {13, 48}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> input = utiltest::RandomBytes(c.first, 1);
        const std::vector<uint8_t> encoded = Encode(input, kKvxStageAes, 0);
        // The header records the length before padding, which is how the decoder can drop the
        // padding again.
        EXPECT_EQ(WordAt(encoded, 4), static_cast<int32_t>(c.first + 20));
        EXPECT_EQ(WordAt(encoded, 16), c.second);
        EXPECT_EQ(encoded.size(), static_cast<size_t>(20 + c.second));
        std::vector<uint8_t> back;
        ASSERT_TRUE(Decode(encoded, &back));
        EXPECT_EQ(back, input);
    }
}

// An empty message has nothing to compress, so the stage clears its flag and the output is just
// the two headers, 40 bytes. The inner header starts at 20, which puts its input length at 24 and
// its payload length at 36.
TEST(KvxCodec, CompressionOfAnEmptyMessageIsWrittenAsOff)
{
    const std::vector<uint8_t> encoded = Encode({}, 0, kKvxStageZlib);
    ASSERT_EQ(encoded.size(), 40u);
    EXPECT_EQ(WordAt(encoded, 20), 0);  // compression stage flags
    EXPECT_EQ(WordAt(encoded, 24), 0);
    EXPECT_EQ(WordAt(encoded, 36), 0);
    const std::vector<uint8_t> compressed = Encode(std::vector<uint8_t>(1000, 'a'), 0, kKvxStageZlib);
    EXPECT_EQ(WordAt(compressed, 20), kKvxStageZlib);
    // The input length is the size before compression, although fewer than 60 payload bytes follow
    // the two headers.
    EXPECT_EQ(WordAt(compressed, 24), 1000);
    EXPECT_LT(compressed.size(), 100u);
}

TEST(KvxCodec, PayloadLengthMustMatchWhenTheStageIsOn)
{
    const std::vector<uint8_t> input = utiltest::RandomBytes(50, 2);
    // Stage on: one byte more claimed than present fails.
    std::vector<uint8_t> aes = Encode(input, kKvxStageAes, 0);
    // 50 bytes make an inner part of 70 and a payload of 80, so the header now claims 81.
    PutWord(&aes, 16, WordAt(aes, 16) + 1);
    std::vector<uint8_t> back;
    EXPECT_FALSE(Decode(aes, &back));
    // Stage off: the data is taken unchanged whatever the payload length says.
    std::vector<uint8_t> off = Encode(input, 0, 0);
    PutWord(&off, 16, WordAt(off, 16) + 1);
    ASSERT_TRUE(Decode(off, &back));
    EXPECT_EQ(back, input);
}

// Cuts each encoding at every length from 0 to one byte short of complete, and each prefix has to
// fail. The combination with both stages off is not in the list.
TEST(KvxCodec, TruncatedInputsFailCleanly)
{
    const std::vector<uint8_t> input = utiltest::RandomBytes(300, 3);
    for (const auto& flags :
         {std::pair<int, int>{kKvxStageAes, 0}, {0, kKvxStageZlib}, {kKvxStageAes, kKvxStageZlib}}) {
        const std::vector<uint8_t> encoded = Encode(input, flags.first, flags.second);
        for (size_t cut = 0; cut < encoded.size(); ++cut) {
            // An exact-size copy, so that ASan sees any read past the end.
            std::vector<uint8_t> truncated(encoded.begin(), encoded.begin() + static_cast<long>(cut));
            std::vector<uint8_t> back;
            ASSERT_FALSE(Decode(truncated, &back)) << "cut at " << cut;
        }
    }
    std::vector<uint8_t> back;
    EXPECT_FALSE(Decode({}, &back));
    // 19 bytes are one short of a single stage header.
    EXPECT_FALSE(Decode(std::vector<uint8_t>(19, 0), &back));
}

// Each case encodes properly, overwrites one header word and expects the decode to fail. Offsets
// 0, 4 and 16 are the outer flags, input length and payload length; 20 and 36 are the inner flags
// and payload length, readable in place because those cases leave the cipher off.
TEST(KvxCodec, CorruptedHeadersFail)
{
    const std::vector<uint8_t> input = utiltest::RandomBytes(100, 4);
    struct Case {
        const char* name;
        int cipher;
        int compression;
        size_t offset;
        int32_t value;
    };
    // For the 100-byte input the inner part is 120 and the cipher payload 128, so 1000 is out of
    // reach. -16 and 0x7FFFFFF0 are both multiples of 16, so a block-size check alone would let
    // them pass, and adding a 20-byte header to the latter overflows an int32.
    const Case cases[] = {
        {"cipher flags without the AES bit", kKvxStageAes, 0, 0, 0x200},
        {"cipher input length above the payload", kKvxStageAes, 0, 4, 1000},
        {"cipher input length negative", kKvxStageAes, 0, 4, -5},
        {"cipher payload length negative", kKvxStageAes, 0, 16, -16},
        {"cipher payload length huge", kKvxStageAes, 0, 16, 0x7FFFFFF0},
        {"compression flags without the zlib bit", 0, kKvxStageZlib, 20, 0x100},
        {"compression payload length short", 0, kKvxStageZlib, 36, 3},
        {"compression payload length negative", 0, kKvxStageZlib, 36, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> encoded = Encode(input, c.cipher, c.compression);
        PutWord(&encoded, c.offset, c.value);
        std::vector<uint8_t> back;
        EXPECT_FALSE(Decode(encoded, &back));
    }
    // A broken deflate stream is an inflate error, not a short message.
    std::vector<uint8_t> compressed = Encode(std::vector<uint8_t>(500, 'q'), 0, kKvxStageZlib);
    // Offset 40 is the first byte after the two headers, the start of the compressed stream.
    compressed[40] ^= 0xFF;
    std::vector<uint8_t> back;
    EXPECT_FALSE(Decode(compressed, &back));
}

// 24 MiB of zeros shrink to under 100000 bytes. Encoding them succeeds, and it is the decoder that
// refuses to expand them.
TEST(KvxCodec, InflateBombIsADecodeError)
{
    const std::vector<uint8_t> big(24u << 20, 0);
    const std::vector<uint8_t> encoded = Encode(big, 0, kKvxStageZlib);
    ASSERT_LT(encoded.size(), 100000u);
    std::vector<uint8_t> back;
    EXPECT_FALSE(Decode(encoded, &back));
}

// The limit is inclusive: a body of exactly that size decodes and one byte more fails, unless the
// limit is raised first. Encoding accepts all the sizes, since the limit belongs to the decoding
// side.
TEST(KvxCodec, TheInflateLimitRefusesRealAndDeclaredBodiesPastIt)
{
    const size_t limit = kKvxMessageInflateLimit;
    const struct {
        size_t size;
        size_t limit;  // 0: the default
        bool ok;
    } cases[] = {
        {limit, 0, true},
        {limit + 1, 0, false},
        {limit + 1, limit + 1, true},
        {4u << 20, 8u << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
        const std::vector<uint8_t> body(c.size, 'z');
        const std::vector<uint8_t> encoded = Encode(body, kKvxStageAes, kKvxStageZlib);
        // Built here instead of through Decode because the limit has to be set between
        // construction and Process.
        CKvxCodec codec(kKey, 128, 0, 0);
        EXPECT_EQ(limit, codec.GetInflateLimit());
        if (c.limit)
            codec.SetInflateLimit(c.limit);
        CKvxBuffer b;
        Fill(&b, encoded);
        EXPECT_EQ(c.ok, codec.Process(&b, kKvxCodecDecode) == 1);
        if (c.ok) {
            EXPECT_EQ(body, Contents(b));
        }
    }
    // A stage that declares a body past the limit is refused even when its data is small.
    std::vector<uint8_t> lying = Encode(std::vector<uint8_t>(100, 'y'), 0, kKvxStageZlib);
    PutWord(&lying, 20 + 4, static_cast<int32_t>(limit + 1));  // the inner stage's input length
    std::vector<uint8_t> back;
    EXPECT_FALSE(Decode(lying, &back));
}

// A codec given a ready key schedule must produce the same bytes as one that has only the raw key,
// and must read them back.
TEST(KvxCodec, AnExpandedKeyScheduleGivesTheSameBytes)
{
    auto schedule = std::make_shared<CKvxAes>();
    // The key is set before the schedule is handed over, and the one object then serves the codecs
    // of all four sizes.
    ASSERT_EQ(1, schedule->SetKey(kKey, 128));
    for (size_t n : {0u, 1u, 16u, 4001u}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> input = utiltest::RandomBytes(n, 77);
        CKvxCodec cached(kKey, 128, kKvxStageAes, kKvxStageZlib);
        cached.SetKeySchedule(schedule);
        CKvxBuffer b;
        Fill(&b, input);
        ASSERT_EQ(1, cached.Process(&b, kKvxCodecEncode));
        EXPECT_EQ(Encode(input, kKvxStageAes, kKvxStageZlib), Contents(b));
        // The buffer still holds the encoded bytes, so the same codec decodes its own output in
        // place.
        ASSERT_EQ(1, cached.Process(&b, kKvxCodecDecode));
        EXPECT_EQ(input, Contents(b));
    }
}

TEST(KvxCodec, WrongKeyOrModeFails)
{
    CKvxCodec codec(kKey, 128, kKvxStageAes, 0);
    CKvxBuffer b;
    Fill(&b, {1, 2, 3});
    // 3 and 0 are not valid modes, so Process reports failure for both.
    EXPECT_EQ(codec.Process(&b, 3), 0);
    EXPECT_EQ(codec.Process(&b, 0), 0);
    // An unusable key never sends the message in the clear.
    CKvxCodec noKey(kKey, 100000, kKvxStageAes, 0);
    EXPECT_EQ(noKey.Process(&b, kKvxCodecEncode), 0);
    CKvxCodec nullKey(nullptr, 128, kKvxStageAes, 0);
    Fill(&b, {1, 2, 3});
    EXPECT_EQ(nullKey.Process(&b, kKvxCodecEncode), 0);
}

// A null output pointer makes Cipher a length query: it stores the padded size and returns 1. The
// flags need both a stage bit and a direction: 0x101 enciphers, 0x102 deciphers, and 0x001 or
// 0x100 alone fails.
TEST(KvxCodec, CipherStageLengthQueryAndFrameFlags)
{
    CKvxCipherStage stage;
    // Starts at -1 so that a query which stores nothing would be noticed.
    int length = -1;
    const std::vector<uint8_t> record = utiltest::RandomBytes(32, 5);
    EXPECT_EQ(stage.Cipher(kKey, 128, record.data(), 32, nullptr, &length, 0x101), 1);
    EXPECT_EQ(length, 48);
    std::vector<uint8_t> cipher(48);
    EXPECT_EQ(stage.Cipher(kKey, 128, record.data(), 32, cipher.data(), &length, 0x101), 1);
    std::vector<uint8_t> plain(64);
    // Only 32 of the 48 cipher bytes are passed. ECB blocks are independent, so the first two
    // decipher without the padding block.
    EXPECT_EQ(stage.Cipher(kKey, 128, cipher.data(), 32, plain.data(), &length, 0x102), 1);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 32), record);  // the first n bytes suffice
    EXPECT_EQ(stage.Cipher(kKey, 128, record.data(), 32, nullptr, &length, 0x001), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(stage.Cipher(kKey, 128, record.data(), 32, nullptr, &length, 0x100), 0);
}

// The file is handled in chunks of up to 4096 bytes, each written as a record with its own 20-byte
// header.
TEST(KvxCodec, ProcessFileEnciphersAndDeciphersBack)
{
    const std::string folder = utiltest::TestFolder();
    const std::vector<uint8_t> data = utiltest::RandomBytes(10000, 6);
    ASSERT_TRUE(utiltest::WriteFile(folder + "plain.bin", data));
    CKvxCodec codec(kKey, 128, kKvxStageAes, 0);
    ASSERT_EQ(codec.ProcessFile((folder + "plain.bin").c_str(), (folder + "cipher.bin").c_str(), 4096, 1), 1);
    const std::vector<uint8_t> cipher = utiltest::ReadFile(folder + "cipher.bin");
    // 10000 bytes split into 4096, 4096 and 1808. Each full chunk pads to 4112 because it already
    // fills its blocks, and 1808 pads to 1824 for the same reason.
    EXPECT_EQ(cipher.size(), 3u * 20 + 4112 + 4112 + 1824);
    ASSERT_EQ(codec.ProcessFile((folder + "cipher.bin").c_str(), (folder + "back.bin").c_str(), 4096, 2), 1);
    EXPECT_EQ(utiltest::ReadFile(folder + "back.bin"), data);
    EXPECT_EQ(codec.ProcessFile((folder + "missing.bin").c_str(), (folder + "x.bin").c_str(), 4096, 1), 0);
    // Direction 2 on plain data fails because its first bytes do not form a valid record header.
    EXPECT_EQ(codec.ProcessFile((folder + "plain.bin").c_str(), (folder + "x.bin").c_str(), 4096, 2), 0);
}

TEST(KvxCodec, ProcessFileInPlaceAndFailingLeavesTheDestinationAsItWas)
{
    const std::string folder = utiltest::TestFolder();
    const std::vector<uint8_t> data = utiltest::RandomBytes(9000, 7);
    const std::string file = folder + "same.bin";
    ASSERT_TRUE(utiltest::WriteFile(file, data));
    CKvxCodec codec(kKey, 128, kKvxStageAes, 0);
    ASSERT_EQ(codec.ProcessFile(file.c_str(), file.c_str(), 4096, 1), 1);
    // The last chunk is 9000 - 8192 = 808 bytes, which pads to 816.
    EXPECT_EQ(utiltest::ReadFile(file).size(), 3u * 20 + 4112 + 4112 + 816)
        << "enciphered in place, not emptied";
    ASSERT_EQ(codec.ProcessFile(file.c_str(), file.c_str(), 4096, 2), 1);
    EXPECT_EQ(utiltest::ReadFile(file), data);
    // Deciphering plain bytes fails: neither a separate destination nor the source itself changes.
    const std::vector<uint8_t> kept = {1, 2, 3};
    ASSERT_TRUE(utiltest::WriteFile(folder + "kept.bin", kept));
    EXPECT_EQ(codec.ProcessFile(file.c_str(), (folder + "kept.bin").c_str(), 4096, 2), 0);
    EXPECT_EQ(utiltest::ReadFile(folder + "kept.bin"), kept);
    // Here source and destination are one file, so a failure after the destination had been opened
    // for writing would show up as lost data.
    EXPECT_EQ(codec.ProcessFile(file.c_str(), file.c_str(), 4096, 2), 0);
    EXPECT_EQ(utiltest::ReadFile(file), data);
}

TEST(KvxCodec, ProcessFileTakesGamePathsThroughTheHostMapping)
{
    // A GBK folder name, backslashes, and the source's letter case differing from the file's.
    const std::string folder = host::FromNativePath(utiltest::TestFolder());
    ASSERT_TRUE(host::CreateFolders(host::JoinPath(folder, "存档")));
    const std::vector<uint8_t> data = utiltest::RandomBytes(5000, 9);
    ASSERT_TRUE(host::WriteWholeFile(host::JoinPath(folder, "存档\\Plain.bin"), data));
    CKvxCodec codec(kKey, 128, kKvxStageAes, 0);
    const std::string plain = folder + "\\存档\\PLAIN.BIN";
    const std::string cipher = folder + "\\存档\\cipher.bin";
    const std::string back = folder + "\\存档\\back.bin";
    ASSERT_EQ(codec.ProcessFile(plain.c_str(), cipher.c_str(), 1024, 1), 1);
    ASSERT_EQ(codec.ProcessFile(cipher.c_str(), back.c_str(), 1024, 2), 1);
    std::vector<uint8_t> got;
    // Read with a forward slash, although the codec wrote it through a backslash path; both have
    // to reach the same file.
    ASSERT_TRUE(host::ReadWholeFile(host::JoinPath(folder, "存档/back.bin"), &got));
    EXPECT_EQ(got, data);
}

}  // namespace

namespace {

// Direction bits inside a header's flags never choose the direction of the decoder.
TEST(KvxCodec, HeaderFlagsWithDirectionBitsStillDecode)
{
    const std::vector<uint8_t> input = utiltest::RandomBytes(500, 13);
    const std::vector<uint8_t> encoded = Encode(input, 0x101, 0x401);
    // The direction bit goes into the header unmasked, so the decoder meets the flags that mean
    // encipher in the cipher stage and still has to decipher.
    EXPECT_EQ(WordAt(encoded, 0), 0x101);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decode(encoded, &back));
    EXPECT_EQ(back, input);
}

}  // namespace
