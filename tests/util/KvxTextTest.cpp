#include "util/KvxText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "host/Gbk.h"

namespace {

// Six double-byte characters, GBK bytes written out.
const std::string kWide = "\xC5\xC6\xBE\xD6\xD3\xCE\xCF\xB7\xB4\xF3\xCC\xFC";

std::string Truncate(const std::string& source, int size)
{
    std::string buffer(static_cast<size_t>(size) + 8, '#');
    TruncateDbcs(source.c_str(), buffer.data(), size);
    EXPECT_EQ(buffer.substr(static_cast<size_t>(size)), std::string(8, '#')) << "wrote past size";
    return std::string(buffer.c_str());
}

TEST(KvxText, TruncateDbcsFollowsItsSteps)
{
    struct Case {
        const char* name;
        std::string source;
        int size;
        std::string expected;
    };
    const Case cases[] = {
        {"11 letters into 10", "abcdefghijk", 10, "abcdefg.."},
        // The steps keep the fourth character when it ends at size - 2, with one dot.
        {"six double-byte characters into 10", kWide, 10, kWide.substr(0, 8) + "."},
        {"a letter and five double-byte characters", "a" + kWide.substr(0, 10), 10,
         "a" + kWide.substr(0, 6) + ".."},
        {"exactly 10 bytes is shortened", "abcdefghij", 10, "abcdefg.."},
        {"9 bytes are copied whole", "abcdefghi", 10, "abcdefghi"},
        {"empty", "", 10, ""},
        {"two letters then wide", "ab" + kWide, 10, "ab" + kWide.substr(0, 6) + "."},
        {"size 5", "abcdefgh", 5, "ab.."},
        {"size 5 wide", kWide, 5, kWide.substr(0, 2) + ".."},
        {"size 4 without dots", "abcdefgh", 4, "abc"},
        {"size 4 wide", kWide, 4, kWide.substr(0, 2)},
        {"size 1", "abc", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Truncate(c.source, c.size), c.expected);
    }
}

TEST(KvxText, TruncateDbcsInPlace)
{
    char buffer[32];
    std::strcpy(buffer, "abcdefghijklmnop");
    TruncateDbcs(buffer, buffer, 10);
    EXPECT_STREQ(buffer, "abcdefg..");
    std::strcpy(buffer, "short");
    TruncateDbcs(buffer, buffer, 10);
    EXPECT_STREQ(buffer, "short");
}

// Random mixed texts: the result is a prefix of whole characters, fits, and ends with the dots.
TEST(KvxText, TruncateDbcsNeverSplitsACharacter)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 5000; ++round) {
        std::string source;
        const int chars = static_cast<int>(rng() % 30);
        for (int i = 0; i < chars; ++i) {
            if (rng() % 2)
                source.push_back(static_cast<char>('a' + rng() % 26));
            else {
                source.push_back(static_cast<char>(0x81 + rng() % 0x7E));
                source.push_back(static_cast<char>(0x40 + rng() % 0x3F));  // 0x40..0x7E, '\' and '|' included
            }
        }
        const int size = 5 + static_cast<int>(rng() % 20);
        const std::string result = Truncate(source, size);
        ASSERT_LT(result.size(), static_cast<size_t>(size));
        if (source.size() < static_cast<size_t>(size)) {
            ASSERT_EQ(result, source);
            continue;
        }
        const size_t dots = result.size() - result.find_last_not_of('.') - 1;
        ASSERT_TRUE(dots == 1 || dots == 2) << result;
        const std::string text = result.substr(0, result.size() - dots);
        ASSERT_LE(text.size(), static_cast<size_t>(size - 2));
        ASSERT_EQ(source.compare(0, text.size(), text), 0);
        ASSERT_EQ(host::GbkCutLength(source, text.size()), text.size()) << "split a character";
    }
}

TEST(KvxText, BytesToHexAppendsLowerCase)
{
    std::string text = "id=";
    const unsigned char bytes[] = {0x00, 0xAB, 0x5F};
    KvxBytesToHex(bytes, 2, text);
    EXPECT_EQ(text, "id=00ab");
    KvxBytesToHex(bytes, 0, text);
    KvxBytesToHex(bytes, -3, text);
    EXPECT_EQ(text, "id=00ab");
}

TEST(KvxText, CopyStringRules)
{
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    KvxCopyString(buffer, "hello", -1);
    EXPECT_STREQ(buffer, "hello");
    std::memset(buffer, 'x', sizeof buffer);
    KvxCopyString(buffer, "hello", 3);
    EXPECT_EQ(std::string(buffer, 4), "helx");
    KvxCopyString(nullptr, "hello", -1);
    KvxCopyString(buffer, nullptr, -1);
    EXPECT_EQ(std::string(buffer, 4), "helx");
}

}  // namespace
