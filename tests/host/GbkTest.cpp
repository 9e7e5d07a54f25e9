// Code page 936: published code points, the whole table against Python's GBK codec, round trips,
// invalid input reported and never overrun.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Process.h"

namespace {

using namespace host;

// u8 literals stay UTF-8 while plain ones are GBK.
std::string U8(const char* s)
{
    return s;
}

TEST(Gbk, PublishedCodePoints)
{
    struct Case {
        std::uint8_t lead, trail;
        char32_t cp;
    };
    const Case cases[] = {
        {0xB0, 0xA1, 0x554A},  // 啊, the first GB2312 hanzi
        {0xA1, 0xA1, 0x3000},  // ideographic space
        {0xCF, 0xB5, 0x7CFB},  // 系
        {0xCD, 0xB3, 0x7EDF},  // 统
        {0xCD, 0xA8, 0x901A},  // 通
        {0xD6, 0xAA, 0x77E5},  // 知
        {0xA1, 0xA4, 0x00B7},  // middle dot, as code page 936 has it
        {0xA1, 0xAA, 0x2014},  // em dash, as code page 936 has it
        {0x81, 0x40, 0x4E02},  // first GBK extension character
        {0xA3, 0xA1, 0xFF01},  // fullwidth exclamation mark
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GbkCharToUnicode(c.lead, c.trail), c.cp) << std::hex << int(c.lead) << int(c.trail);
        EXPECT_EQ(UnicodeToGbk(c.cp), (c.lead << 8) | c.trail);
    }
    EXPECT_EQ(GbkByteToUnicode(0x80), 0x20ACu);
    EXPECT_EQ(UnicodeToGbk(0x20AC), 0x80);
    EXPECT_EQ(GbkByteToUnicode(0xFF), 0u);
    EXPECT_EQ(GbkByteToUnicode('A'), static_cast<char32_t>('A'));
    EXPECT_EQ(GbkByteToUnicode(0xB0), 0u) << "a lead byte alone is no character";
    EXPECT_EQ(GbkCharToUnicode(0xB0, 0x7F), 0u) << "0x7F is never a trail byte";
    EXPECT_EQ(GbkCharToUnicode(0xFF, 0xA1), 0u);
    EXPECT_EQ(UnicodeToGbk(0x1F600), 0) << "GBK has no emoji";
    EXPECT_TRUE(IsGbkLead(0x81));
    EXPECT_TRUE(IsGbkLead(0xFE));
    EXPECT_FALSE(IsGbkLead(0x80));
    EXPECT_FALSE(IsGbkLead(0xFF));
}

TEST(Gbk, LiteralConvertsBothWays)
{
    const std::string gbk = "\xCF\xB5\xCD\xB3\xCD\xA8\xD6\xAA";
    std::string utf8;
    ASSERT_TRUE(GbkToUtf8(gbk, &utf8));
    EXPECT_EQ(utf8, U8(u8"系统通知"));
    std::string back;
    ASSERT_TRUE(Utf8ToGbk(utf8, &back));
    EXPECT_EQ(back, gbk);
    EXPECT_EQ(Utf8ToGbk(U8(u8" <z=qz系统通知> <c=255>%s\r\n")), " <z=qz系统通知> <c=255>%s\r\n");
}

TEST(Gbk, EveryCharacterRoundTrips)
{
    int characters = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char32_t cp =
                GbkCharToUnicode(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            if (cp == 0) {
                continue;
            }
            ++characters;
            const std::string one{static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8, back;
            ASSERT_TRUE(GbkToUtf8(one, &utf8));
            ASSERT_TRUE(Utf8ToGbk(utf8, &back));
            EXPECT_EQ(back, one) << std::hex << lead << trail;
        }
    }
    EXPECT_GT(characters, 21000) << "GBK holds 21886 characters";
}

TEST(Gbk, InvalidInputReportedAndReplaced)
{
    struct Case {
        std::string gbk;
        std::string utf8;
    };
    const Case cases[] = {
        {"ab\xB0", "ab\xEF\xBF\xBD"},  // lead byte cut off at the end
        {"\xB0 A", "\xEF\xBF\xBD A"},  // lead byte before a non-trail byte: the blank survives
        {"\xFF"
         "x",
         "\xEF\xBF\xBD"
         "x"},                             // 0xFF is no character
        {"\xB0\x7F", "\xEF\xBF\xBD\x7F"},  // 0x7F is no trail byte
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_FALSE(GbkToUtf8(c.gbk, &out));
        EXPECT_EQ(out, c.utf8);
    }
    const std::string badUtf8[] = {
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xE4\xB8",          // cut short
        "\x80",              // a lone continuation byte
    };
    for (const std::string& bad : badUtf8) {
        std::string out;
        EXPECT_FALSE(Utf8ToGbk(bad, &out));
        EXPECT_EQ(out.find_first_not_of('?'), std::string::npos) << out;
    }
    std::string out;
    EXPECT_FALSE(
        Utf8ToGbk("a\xF0\x9F\x98\x80"
                  "b",
                  &out));  // an emoji between two letters
    EXPECT_EQ(out, "a?b");
}

TEST(Gbk, WalkingAndCuttingKeepCharactersWhole)
{
    const std::string text =
        "a\xCF\xB5"
        "b\xB0";  // 'a', 系, 'b', a cut-off lead
    EXPECT_EQ(GbkCharLength(text, 0), 1u);
    EXPECT_EQ(GbkCharLength(text, 1), 2u);
    EXPECT_EQ(GbkCharLength(text, 4), 1u);
    EXPECT_EQ(GbkCharLength(text, 5), 0u);
    EXPECT_EQ(GbkCutLength(text, 2), 1u) << "never half of 系";
    EXPECT_EQ(GbkCutLength(text, 3), 3u);
    EXPECT_EQ(GbkCutLength(text, 99), text.size());
    // A 0x5C trail byte is part of its character.
    EXPECT_EQ(GbkCharLength("\x95\x5C", 0), 2u);
}

// The whole double-byte table against an independent converter: Python's GBK codec.
TEST(Gbk, TableAgreesWithPythonCodec)
{
    const std::string out = JoinPath(GetDataFolder(), "python-gbk.txt");
    const std::string script =
        "import sys\n"
        "with open(sys.argv[1], 'w') as f:\n"
        "  for l in range(0x81, 0xFF):\n"
        "    for t in range(0x40, 0xFF):\n"
        "      if t == 0x7F: continue\n"
        "      try: c = bytes([l, t]).decode('gbk')\n"
        "      except UnicodeDecodeError: continue\n"
        "      f.write('%04X %X\\n' % (l * 256 + t, ord(c)))\n";
    ProcessOptions options;
    options.detached = false;
    const int pid = StartProcess("python3", {"-c", script, out}, options);
    if (pid < 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    int code = -1;
    ASSERT_EQ(WaitProcess(pid, 60000, &code), WAIT_OBJECT_0);
    ASSERT_EQ(code, 0);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(out, &text));
    std::map<unsigned, unsigned> python;
    std::istringstream lines(text);
    unsigned code936 = 0, cp = 0;
    while (lines >> std::hex >> code936 >> cp) {
        python[code936] = cp;
    }
    ASSERT_GT(python.size(), 21000u);
    int mismatches = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const auto it = python.find(lead << 8 | trail);
            const unsigned theirs = it == python.end() ? 0 : it->second;
            const unsigned ours =
                GbkCharToUnicode(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            if (theirs != ours && ++mismatches <= 10) {
                ADD_FAILURE() << std::hex << "0x" << (lead << 8 | trail) << ": ours U+" << ours
                              << ", Python U+" << theirs;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
