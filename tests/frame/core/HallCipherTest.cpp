/*
 * Compares the hall cipher with an independent AES-ECB in Python, then checks replacing the key
 * and the byte layout of the records. The first test writes enciphered records as hex into a
 * script, lets RunPython run it and compares the printed values, so each side deciphers what the
 * other enciphered; without output it is skipped. The key is state shared by the cipher functions,
 * so the test that changes it must put the built-in one back. The record tests need no tool and
 * read fields at fixed offsets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/core/HallRecords.h"
#include "tests/support/ChildProcess.h"

namespace {

// Writes two lowercase digits per byte, the high half first, so 0x1f becomes "1f". Python's
// fromhex reads this form and its hex() prints the same, which lets the results be compared as
// plain strings.
std::string Hex(const uint8_t* data, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// Runs python3 with the script (its stdout into a file); "" when python3 or the cryptography
// module is missing.
std::string RunPython(const std::string& script)
{
    const std::string python = lmtest::FindTool("python3");
    if (python.empty())
        return "";
    const std::string dir = lmtest::TestDataFolder();
    lmtest::WriteTextFile(dir + "hall.py", script);
    const std::string out = dir + "hall.out";
    // A missing module makes the import fail and python3 exit with an error, so that case ends
    // here, as any other script error does.
    if (lmtest::RunTool({python, dir + "hall.py"}, "", out) != 0)
        return "";
    return lmtest::ReadTextFile(out);
}

// Uses KEY, so the script has to define it ahead of this part. ecb enciphers or deciphers the
// whole 16-byte blocks and appends the remaining bytes unchanged.
const char* kPythonHead = R"(
import sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
key = bytes.fromhex(KEY)
def ecb(data, encrypt):
    c = Cipher(algorithms.AES(key), modes.ECB())
    op = c.encryptor() if encrypt else c.decryptor()
    whole = len(data) - len(data) % 16
    return op.update(data[:whole]) + op.finalize() + data[whole:]
)";

TEST(HallCipher, RecordsAgainstPythonAesEcb)
{
    const std::string key = Hex(GetHallKey(), 16);
    const HallPageRequest page = BuildHallPageRequest(4097, 1001, 7, 30, 5, "http://shop.example/item?id=9");
    const HallRoomChange change = BuildHallRoomChange(1, 1001, 7, 30, 3, 2, 31);
    const auto pageWire = HallEncipher(&page, sizeof(page));
    const auto changeWire = HallEncipher(&change, sizeof(change));
    // 544 is 34 blocks and 160 is 10, so these two records have no uncovered tail, and enciphering
    // keeps their length.
    ASSERT_EQ(pageWire.size(), 544u);
    ASSERT_EQ(changeWire.size(), 160u);
    // Guards against a cipher that hands its input back, which a round trip alone would not
    // notice.
    EXPECT_NE(std::memcmp(pageWire.data(), &page, 16), 0);

    // Enter data is 4 mod 16: the hall enciphers the whole blocks and carries the last 4 bytes.
    std::vector<uint8_t> enter(1108 + 320 * 3 + 4);
    for (std::size_t i = 0; i < enter.size(); ++i)
        enter[i] = static_cast<uint8_t>(i * 7 + 1);
    // The script prints one line per record with the length, the fields and 0 if everything behind
    // them is zero: from byte 276 in the page, 20 for five words plus 256 for the URL, and from
    // byte 28 in the room change. The third line is the enter data enciphered by Python.
    const std::string script = std::string("KEY='") + key + "'\n" + kPythonHead + R"(
import struct
page = ecb(bytes.fromhex(')" + Hex(pageWire.data(), pageWire.size()) +
                               R"('), False)
change = ecb(bytes.fromhex(')" +
                               Hex(changeWire.data(), changeWire.size()) + R"('), False)
w = struct.unpack_from('<5i', page)
url = page[20:276].split(b'\0')[0].decode()
print(len(page), *w, url, int(any(page[276:])))
print(len(change), *struct.unpack_from('<7i', change), int(any(change[28:])))
print(ecb(bytes.fromhex(')" + Hex(enter.data(), enter.size()) +
                               R"('), True).hex())
)";
    const std::string out = RunPython(script);
    if (out.empty())
        GTEST_SKIP() << "python3 with the cryptography module is not installed (python3-cryptography)";
    const std::string expectPage = "544 4097 1001 7 30 5 http://shop.example/item?id=9 0\n";
    const std::string expectChange = "160 1 1001 7 30 3 2 31 0\n";
    ASSERT_EQ(out.substr(0, expectPage.size() + expectChange.size()), expectPage + expectChange);
    // Takes exactly two digits per byte, which leaves out the line end.
    const std::string enterHex = out.substr(expectPage.size() + expectChange.size(), enter.size() * 2);
    std::vector<uint8_t> wire(enter.size());
    for (std::size_t i = 0; i < wire.size(); ++i)
        wire[i] = static_cast<uint8_t>(std::strtoul(enterHex.substr(2 * i, 2).c_str(), nullptr, 16));
    EXPECT_EQ(Hex(HallEncipher(enter.data(), enter.size()).data(), enter.size()), enterHex);
    const auto plain = HallDecipher(wire.data(), wire.size());
    // The buffer is longer than the payload: 2072 bytes give 2072 - 8 + 16 = 2080. A full 16-byte
    // multiple grows by a whole block, so there is at least one zero byte behind the data.
    ASSERT_EQ(plain.size(), wire.size() - wire.size() % 16 + 16);
    EXPECT_EQ(std::memcmp(plain.data(), enter.data(), enter.size()), 0);
    // The rest of the buffer past the payload is zero.
    for (std::size_t i = enter.size(); i < plain.size(); ++i)
        EXPECT_EQ(plain[i], 0) << i;
}

// The default result is taken first and compared again at the end, which proves that passing
// nullptr brings the built-in key back for the tests that follow.
TEST(HallCipher, AnotherKeyReplacesTheBuiltInOne)
{
    const HallRoomChange change = BuildHallRoomChange(0, 1, 2, 3, 4, 5, 6);
    const auto withDefault = HallEncipher(&change, sizeof(change));
    uint8_t other[kHallKeySize] = {1, 2, 3};
    SetHallKey(other);
    const auto withOther = HallEncipher(&change, sizeof(change));
    EXPECT_NE(withOther, withDefault);
    // The result is one block longer than the record, 176 bytes for 160, so only the record's own
    // size is compared.
    const auto back = HallDecipher(withOther.data(), withOther.size());
    EXPECT_EQ(std::memcmp(back.data(), &change, sizeof(change)), 0);
    SetHallKey(nullptr);
    EXPECT_EQ(HallEncipher(&change, sizeof(change)), withDefault);
}

TEST(HallRecordsWire, StateReportPageAndRoomChangeFields)
{
    HallStateInput in;
    in.reason = 4097;
    in.userId = 1001;
    in.tableNo = 3;
    in.chair = 2;
    in.requiredMajor = 3;
    in.lookOn = 1;
    in.lostWhilePlaying = 1;
    in.gameId = 7;
    in.requiredMinor = 4;
    in.roomId = 30;
    const HallStateReport r = BuildHallStateReport(in);
    int32_t words[47];
    std::memcpy(words, &r, sizeof(words));
    // The inputs above are assigned in wire order, so word i must hold the i-th of them: the minor
    // version, for instance, is word 8, behind the game id. Words 10 to 46 have no input and must
    // be zero.
    const int32_t expected[10] = {4097, 1001, 3, 2, 3, 1, 1, 7, 4, 30};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    for (int i = 10; i < 47; ++i)
        EXPECT_EQ(words[i], 0) << "word " << i;

    // The URL is cut to 255 bytes on a whole character: a double-byte character at 254 goes.
    const std::string url = std::string(254, 'a') + "牌";
    const HallPageRequest page = BuildHallPageRequest(1, 2, 3, 4, 5, url);
    EXPECT_EQ(std::string(page.url), std::string(254, 'a'));
}

TEST(HallSignReply, HeadCheckedAndTextBounded)
{
    // Layout of the reply: user id at 0, text in the 256 bytes from 8 to 263, token at 268, so 272
    // bytes is the least that holds the token.
    std::vector<uint8_t> payload(272, 0);
    const int32_t uid = 1001;
    const int32_t token = 17;
    std::memcpy(payload.data(), &uid, 4);
    std::memcpy(payload.data() + 268, &token, 4);
    std::memset(payload.data() + 8, 'x', 256);  // no NUL anywhere in the text
    HallSignReplyView view;
    // One byte short is refused, even though the user id and the text are complete.
    EXPECT_FALSE(ParseHallSignReply(payload.data(), 271, &view));
    ASSERT_TRUE(ParseHallSignReply(payload.data(), payload.size(), &view));
    EXPECT_EQ(view.userId, 1001);
    EXPECT_EQ(view.token, 17);
    // Without a NUL the text ends at 255 characters, so the reader does not run on into the bytes
    // behind the field.
    EXPECT_EQ(view.signText, std::string(255, 'x'));
    // Puts a NUL behind "abc123" while the old x bytes stay after it; they must not show up in the
    // text.
    std::strcpy(reinterpret_cast<char*>(payload.data() + 8), "abc123");
    ASSERT_TRUE(ParseHallSignReply(payload.data(), payload.size(), &view));
    EXPECT_EQ(view.signText, "abc123");
}

}  // namespace
