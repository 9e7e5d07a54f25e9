// The protection digest: hand-computed vectors for each password length, signs of the server's
// number and a wrapping sum, each checked again against the Python peer's own digest.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "util/KvxProtectionDigest.h"

namespace {

struct DigestCase {
    const char* name;
    const char* digits;
    int32_t number;
    int width;
    int32_t base;
    int32_t digest;
};

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

const std::vector<DigestCase>& Cases()
{
    static const std::vector<DigestCase> cases = {
        {"8 digits: two groups", "12345678", 0, 4, 10000, 1234 + 5678},
        {"9 digits: a last group of one", "123456789", 0, 4, 10000, 1234 + 5678 + 9},
        {"12 digits: three groups", "123456789012", 0, 4, 10000, 1234 + 5678 + 9012},
        {"13 digits", "1234567890123", 0, 4, 10000, 1234 + 5678 + 9012 + 3},
        {"16 digits: four full groups", "1234567890123456", 0, 4, 10000, 1234 + 5678 + 9012 + 3456},
        {"leading zeros count as zero", "0001000200030004", 0, 4, 10000, 1 + 2 + 3 + 4},
        {"a number below the base is itself", "00000000", 9999, 4, 10000, 9999},
        {"quotient and remainder", "12345678", 123456789, 4, 10000, 6912 + 12345 + 6789},
        {"a negative number truncates toward zero", "12345678", -123456789, 4, 10000, 6912 - 12345 - 6789},
        {"INT32_MIN", "9999999999999999", kMin, 4, 10000, 4 * 9999 - 214748 - 3648},
        {"INT32_MAX", "9999999999999999", kMax, 4, 10000, 4 * 9999 + 214748 + 3647},
        {"the fourth group takes what remains", "12345678901234567", 0, 4, 10000, 1234 + 5678 + 9012 + 34567},
        {"a sum past 32 bits wraps", "999999999999999999999999999999999999", 7, 9, 10,
         static_cast<int32_t>(4 * 999999999LL + 7 - (1LL << 32))},
    };
    return cases;
}

TEST(ProtectionDigest, HandComputedVectors)
{
    for (const DigestCase& k : Cases()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ComputeProtectionDigestWith(k.digits, k.number, k.width, k.base), k.digest);
        if (k.width == kProtectionGroupWidth && k.base == kProtectionBase) {
            EXPECT_EQ(ComputeProtectionDigest(k.digits, k.number), k.digest);
        }
    }
}

TEST(ProtectionDigest, PythonPeerAgrees)
{
    const std::string python = lmtest::FindTool("python3");
    ASSERT_FALSE(python.empty());
    const std::string folder = lmtest::TestDataFolder();
    const std::string in = folder + "digest_in.txt", out = folder + "digest_out.txt";
    std::ostringstream lines;
    for (const DigestCase& k : Cases())
        lines << k.digits << ' ' << k.number << ' ' << k.width << ' ' << k.base << '\n';
    ASSERT_TRUE(lmtest::WriteTextFile(in, lines.str()));
    ASSERT_EQ(lmtest::RunTool({python, lmtest::PeerScript("protection_digest.py")}, in, out), 0);
    std::istringstream answers(lmtest::ReadTextFile(out));
    for (const DigestCase& k : Cases()) {
        SCOPED_TRACE(k.name);
        long long peer = 0;
        ASSERT_TRUE(answers >> peer);
        EXPECT_EQ(peer, ComputeProtectionDigestWith(k.digits, k.number, k.width, k.base));
    }
}

TEST(ProtectionDigest, PasswordShape)
{
    const struct {
        const char* digits;
        bool ok;
    } cases[] = {{"1234567", false},           {"12345678", true},  {"1234567890123456", true},
                 {"12345678901234567", false}, {"1234567a", false}, {"", false}};
    for (const auto& k : cases)
        EXPECT_EQ(IsProtectionPassword(k.digits), k.ok) << k.digits;
}

}  // namespace
