/*
 * Checks the Base64 codec through its two forms: Encode and Decode work with text that may hold
 * line breaks, while EncodeBytes and DecodeBytes work with byte vectors. Fixed vectors pin exact
 * output, the line-break and malformed-input tests pin the edges, and random buffers must survive
 * a round trip. The last test compares the byte form with Python's encoder, so an error shared by
 * the codec's own two directions would still show.
 */
#include "util/Base64Codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/util/ExternalTool.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// RFC 4648 section 10.
TEST(Base64Codec, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
    };
    CBase64Codec codec;
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.first);
        // The old content must be replaced, not appended to; the empty vector shows that even no
        // input clears it.
        std::string text = "stale";
        EXPECT_EQ(codec.Encode(Bytes(v.first), text), 1);
        EXPECT_EQ(text, v.second);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(codec.EncodeBytes(Bytes(v.first), bytes), 1);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), v.second);
        std::vector<uint8_t> decoded;
        EXPECT_EQ(codec.Decode(v.second, decoded), 1);
        EXPECT_EQ(decoded, Bytes(v.first));
        // Decodes into the vector the text form has just filled, so equality also shows that the
        // earlier bytes were dropped.
        EXPECT_EQ(codec.DecodeBytes(Bytes(v.second), decoded), 1);
        EXPECT_EQ(decoded, Bytes(v.first));
    }
}

TEST(Base64Codec, TextFormBreaksLinesAfter72Characters)
{
    CBase64Codec codec;
    std::string text;
    codec.Encode(std::vector<uint8_t>(54, 'x'), text);
    // 54 bytes make 18 groups of 4 characters, which is 72, plus two for the break: a full line
    // gets its break even when nothing follows.
    ASSERT_EQ(text.size(), 74u);
    EXPECT_EQ(text.substr(72), "\r\n");
    codec.Encode(std::vector<uint8_t>(108, 'x'), text);
    // 108 bytes give 144 characters and two breaks, the second one starting at 72 + 2 + 72 = 146.
    ASSERT_EQ(text.size(), 148u);
    EXPECT_EQ(text.substr(72, 2), "\r\n");
    EXPECT_EQ(text.substr(146), "\r\n");
    EXPECT_EQ(text.find('\r'), 72u);
    codec.Encode(std::vector<uint8_t>(55, 'x'), text);  // the padding follows the break
    EXPECT_EQ(text.substr(72), "\r\neA==");
    // 53 bytes also fill 72 characters, 17 whole groups and one padded, yet get no break: padding
    // that completes a line does not end it.
    codec.Encode(std::vector<uint8_t>(53, 'x'), text);
    EXPECT_EQ(text.size(), 72u);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    std::vector<uint8_t> bytes;
    codec.EncodeBytes(std::vector<uint8_t>(108, 'x'), bytes);
    EXPECT_EQ(bytes.size(), 144u);
    // The text form decodes back (its line breaks are whitespace).
    const std::vector<uint8_t> data = utiltest::RandomBytes(1000, 1);
    codec.Encode(data, text);
    std::vector<uint8_t> back;
    EXPECT_EQ(codec.Decode(text, back), 1);
    EXPECT_EQ(back, data);
}

TEST(Base64Codec, DecodeSkipsWhitespaceAndFailsCleanly)
{
    struct Case {
        std::string text;
        int result;
        std::string bytes;
    };
    // Result 1 goes with the decoded bytes and 0 with an empty output. Whitespace may stand
    // anywhere, even inside a group. A text that runs out inside a group fails, as "YWJ" does, but
    // an "=" ends the input successfully: "Y=" gives 1 and no bytes, since one character carries
    // only six bits.
    const Case cases[] = {
        {"YW Jj", 1, "abc"},
        {"\tY\r\nW J\nj ", 1, "abc"},
        {"YWJ", 0, ""},
        {"Y", 0, ""},
        {"YW*j", 0, ""},
        {"YWJjYW*j", 0, ""},      // a failure empties what was decoded before
        {"YQ==garbage", 1, "a"},  // anything after the first "=" is ignored
        {"YWI=YWJj", 1, "ab"},
        {"=YWJj", 1, ""},
        {"Y=", 1, ""},
        {"YWJj\xFD", 0, ""},  // 0xFD is an invalid character, not the end of the text
        {"   ", 1, ""},
    };
    CBase64Codec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with two bytes in the output so that the rows expecting nothing prove it was
        // emptied.
        std::vector<uint8_t> out = {9, 9};
        EXPECT_EQ(codec.Decode(c.text, out), c.result);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    }
}

TEST(Base64Codec, RandomRoundTripsThroughBothForms)
{
    CBase64Codec codec;
    // Steps of 7 move the length through all three remainders modulo 3, so both paddings and the
    // unpadded case occur.
    for (size_t n = 0; n < 300; n += 7) {
        const std::vector<uint8_t> data = utiltest::RandomBytes(n, static_cast<uint32_t>(n));
        std::vector<uint8_t> text;
        codec.EncodeBytes(data, text);
        // Each started group of three bytes costs four characters: 7 bytes give (7 + 2) / 3 * 4 =
        // 12.
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        std::vector<uint8_t> back;
        ASSERT_EQ(codec.DecodeBytes(text, back), 1);
        EXPECT_EQ(back, data);
    }
}

TEST(Base64Codec, NextCharSkipsWhitespace)
{
    CBase64Codec codec;
    std::vector<uint8_t> unused;
    codec.Decode("", unused);  // builds the table
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = kBase64Invalid;
    table[' '] = kBase64Space;
    table['A'] = 0;
    const uint8_t text[] = {' ', 'A', ' ', '=', ' '};
    // The first call skips index 0, returns 'A' from index 1 and leaves the position just past it,
    // at 2. The second skips another space and returns '=' itself although the table marks it
    // invalid, so judging characters is left to the caller. The third finds only a space before
    // the length of 5 and reports the end.
    size_t position = 0;
    EXPECT_EQ(Base64NextChar(text, table, &position, 5), 'A');
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(Base64NextChar(text, table, &position, 5), '=');
    EXPECT_EQ(Base64NextChar(text, table, &position, 5), kBase64End);
}

}  // namespace

namespace {

// Random buffers against python3's base64 module, both ways.
TEST(Base64Codec, MatchesPythonsBase64)
{
    std::string python = utiltest::FindProgram("/usr/bin/python3");
    if (python.empty())
        python = utiltest::FindProgram("python3");
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed (Debian package python3)";
    const std::string folder = utiltest::TestFolder();
    // b64encode writes no line breaks, so its output is compared with EncodeBytes and not with the
    // text form.
    const std::string script =
        "import sys, base64\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "open(sys.argv[2], 'wb').write(base64.b64encode(data))\n";
    ASSERT_TRUE(utiltest::WriteFile(folder + "b64.py", std::vector<uint8_t>(script.begin(), script.end())));
    CBase64Codec codec;
    // The small sizes cover each padding, and 53 to 55 straddle the 54 bytes at which the text
    // form would break a line.
    for (size_t n : {1u, 2u, 3u, 53u, 54u, 55u, 1000u, 4097u}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> data = utiltest::RandomBytes(n, static_cast<uint32_t>(n) + 500);
        ASSERT_TRUE(utiltest::WriteFile(folder + "data.bin", data));
        ASSERT_EQ(utiltest::RunProgram({python, folder + "b64.py", folder + "data.bin", folder + "text.txt"}),
                  0);
        const std::vector<uint8_t> theirs = utiltest::ReadFile(folder + "text.txt");
        std::vector<uint8_t> ours;
        codec.EncodeBytes(data, ours);
        EXPECT_EQ(ours, theirs);
        std::vector<uint8_t> back;
        ASSERT_EQ(codec.DecodeBytes(theirs, back), 1);
        EXPECT_EQ(back, data);
    }
}

}  // namespace
