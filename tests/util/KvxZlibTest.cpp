#include "util/KvxZlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/util/ExternalTool.h"

namespace {

// Compressible but not trivial: random words from a small alphabet.
std::vector<uint8_t> TextLike(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes = utiltest::RandomBytes(n, seed);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>("abcdefgh  \r\n"[b % 12]);
    return bytes;
}

const char kPythonHelper[] = R"(
import sys, zlib
mode, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(src, 'rb').read()
if mode == 'inflate':
    out = zlib.decompressobj().decompress(data)
elif mode == 'syncdeflate':
    c = zlib.compressobj(-1)
    out = b''
    for i in range(0, len(data), 32768):
        out += c.compress(data[i:i + 32768]) + c.flush(zlib.Z_SYNC_FLUSH)
elif mode == 'compress':
    out = zlib.compress(data)
open(dst, 'wb').write(out)
)";

class KvxZlibPython : public testing::Test {
protected:
    void SetUp() override
    {
        python_ = utiltest::FindProgram("/usr/bin/python3");
        if (python_.empty())
            python_ = utiltest::FindProgram("python3");
        if (python_.empty())
            GTEST_SKIP() << "python3 is not installed (Debian package python3)";
        folder_ = utiltest::TestFolder();
        script_ = folder_ + "zlibpeer.py";
        ASSERT_TRUE(utiltest::WriteFile(
            script_, std::vector<uint8_t>(kPythonHelper, kPythonHelper + sizeof kPythonHelper - 1)));
    }

    std::vector<uint8_t> Python(const std::string& mode, const std::vector<uint8_t>& input)
    {
        utiltest::WriteFile(folder_ + "in.bin", input);
        EXPECT_EQ(utiltest::RunProgram({python_, script_, mode, folder_ + "in.bin", folder_ + "out.bin"}), 0);
        return utiltest::ReadFile(folder_ + "out.bin");
    }

    std::string python_;
    std::string folder_;
    std::string script_;
};

const size_t kBoundarySizes[] = {1, 32767, 32768, 32769, 65535, 65536, 65537, 100000};

// Our stream is the same byte for byte as zlib's own sync-flushed stream of 32768-byte chunks,
// and python inflates it without a stream end.
TEST_F(KvxZlibPython, OurStreamIsSyncFlushedPer32768Bytes)
{
    for (size_t n : kBoundarySizes) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> data = TextLike(n, static_cast<uint32_t>(n));
        std::vector<uint8_t> ours;
        ASSERT_EQ(KvxCompressToArray(&ours, data.data(), static_cast<unsigned>(n)), 1);
        EXPECT_EQ(ours, Python("syncdeflate", data));
        EXPECT_EQ(Python("inflate", ours), data);
        // Never finished: the stream ends with the sync-flush marker, no Adler-32.
        ASSERT_GE(ours.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(ours.end() - 4, ours.end()), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
    }
}

TEST_F(KvxZlibPython, WeInflateFinishedAndUnfinishedPythonStreams)
{
    for (size_t n : kBoundarySizes) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> data = utiltest::RandomBytes(n, static_cast<uint32_t>(n) + 1);
        for (const char* mode : {"syncdeflate", "compress"}) {
            std::vector<uint8_t> back;
            const std::vector<uint8_t> packed = Python(mode, data);
            ASSERT_EQ(KvxUncompressToArray(&back, packed.data(), static_cast<unsigned>(packed.size())), 1)
                << mode;
            EXPECT_EQ(back, data) << mode;
        }
    }
}

TEST(KvxZlib, EmptyInputFailsAndLargeBufferRoundTrips)
{
    std::vector<uint8_t> out = {1};
    EXPECT_EQ(KvxCompressToArray(&out, "", 0), 0);
    EXPECT_TRUE(out.empty());
    std::unique_ptr<uint8_t[]> block;
    int length = 99;
    EXPECT_EQ(KvxCompress("", 0, &block, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(block, nullptr);

    const std::vector<uint8_t> data = TextLike(100000, 3);
    ASSERT_EQ(KvxCompress(data.data(), 100000, &block, &length), 1);
    std::unique_ptr<uint8_t[]> back;
    int backLength = 0;
    ASSERT_EQ(KvxUncompress(block.get(), length, &back, &backLength), 1);
    ASSERT_EQ(backLength, 100000);
    EXPECT_EQ(std::vector<uint8_t>(back.get(), back.get() + backLength), data);
}

TEST(KvxZlib, InflateRefusesOutputAboveTheLimit)
{
    // 64 MiB of zeros compress to a few tens of KiB.
    std::vector<uint8_t> zeros(64u << 20, 0);
    std::vector<uint8_t> packed;
    ASSERT_EQ(KvxCompressToArray(&packed, zeros.data(), static_cast<unsigned>(zeros.size())), 1);
    ASSERT_LT(packed.size(), 200000u);
    std::vector<uint8_t> out;
    EXPECT_EQ(KvxUncompressToArray(&out, packed.data(), static_cast<unsigned>(packed.size())), 0);
    EXPECT_TRUE(out.empty());
    CKvxMemReader reader(packed.data(), static_cast<unsigned>(packed.size()));
    CKvxByteArrayWriter writer(&out);
    EXPECT_EQ(KvxInflateStream(&writer, &reader, 1u << 20), kKvxInflateTooLarge);
    EXPECT_LE(out.size(), 1u << 20);
}

TEST(KvxZlib, CorruptStreamReportsAnError)
{
    const std::vector<uint8_t> data = utiltest::RandomBytes(5000, 8);
    std::vector<uint8_t> packed;
    KvxCompressToArray(&packed, data.data(), 5000);
    std::vector<uint8_t> bad = packed;
    bad[0] ^= 0xFF;  // broken zlib header
    std::vector<uint8_t> out;
    CKvxMemReader reader(bad.data(), static_cast<unsigned>(bad.size()));
    CKvxByteArrayWriter writer(&out);
    EXPECT_EQ(KvxInflateStream(&writer, &reader), 0);
    EXPECT_EQ(KvxUncompressToArray(&out, bad.data(), static_cast<unsigned>(bad.size())), 0);
}

TEST(KvxZlib, StreamAdaptersFollowTheStreamRules)
{
    const char text[] = "hello";
    CKvxMemReader reader(text, 5);
    char buffer[8] = {};
    unsigned got = 0;
    EXPECT_EQ(reader.Read(buffer, 3, &got), kKvxStreamOk);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(reader.Read(buffer, 8, nullptr), kKvxStreamFalse);
    EXPECT_EQ(reader.Read(buffer, 8, &got), kKvxStreamOk);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    EXPECT_EQ(reader.Read(buffer, 8, &got), kKvxStreamOk);
    EXPECT_EQ(got, 0u);
    unsigned written = 0;
    EXPECT_EQ(reader.Write(text, 1, &written), kKvxStreamAccessDenied);
    EXPECT_EQ(static_cast<uint32_t>(reader.Write(text, 1, &written)), 0x80070005u);  // E_ACCESSDENIED

    std::vector<uint8_t> array;
    CKvxByteArrayWriter writer(&array);
    EXPECT_EQ(writer.Write("ab", 2, &written), kKvxStreamOk);
    EXPECT_EQ(writer.Write("cd", 2, &written), kKvxStreamOk);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(std::string(array.begin(), array.end()), "abcd");
    EXPECT_EQ(writer.Read(buffer, 1, &got), kKvxStreamAccessDenied);
}

}  // namespace
