#pragma once
// The digest that proves the protection password without sending it: the typed digits, cut
// from the left into groups, summed with the quotient and remainder of the server's number.
// The client and the table server share this header, so both sides always agree.
//
// Never log or store the digits, the number or the digest.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Width of one digit group and the base that splits the server's number.
constexpr int kProtectionGroupWidth = 4;
constexpr int32_t kProtectionBase = 10000;
// Four groups hold the longest password.
constexpr int kProtectionMinDigits = 8;
constexpr int kProtectionMaxDigits = 4 * kProtectionGroupWidth;

// True for 8 to 16 decimal digits and nothing else.
constexpr bool IsProtectionPassword(std::string_view digits)
{
    if (digits.size() < static_cast<size_t>(kProtectionMinDigits) ||
        digits.size() > static_cast<size_t>(kProtectionMaxDigits))
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The digest with an explicit group width and base: at most four groups, the last one taking
// whatever remains; a non-digit counts as 0. The sum runs in 64 bits and wraps to 32.
constexpr int32_t ComputeProtectionDigestWith(std::string_view digits, int32_t number, int groupWidth,
                                              int32_t base)
{
    int64_t sum = 0;
    size_t at = 0;
    for (int group = 0; group < 4 && at < digits.size(); ++group) {
        size_t end = digits.size();
        if (group < 3 && digits.size() - at > static_cast<size_t>(groupWidth))
            end = at + static_cast<size_t>(groupWidth);
        uint64_t value = 0;
        for (; at < end; ++at) {
            const char c = digits[at];
            value = value * 10 + static_cast<uint64_t>(c >= '0' && c <= '9' ? c - '0' : 0);
        }
        sum += static_cast<int64_t>(value);
    }
    // Truncating division, also for a negative number; INT32_MIN / base cannot overflow.
    sum += number / base;
    sum += number % base;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

// Zeroes a buffer that held secret digits; the writes are volatile so they are not dropped as
// dead stores before the buffer goes.
inline void WipeSecret(void* data, size_t size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

constexpr int32_t ComputeProtectionDigest(std::string_view digits, int32_t number)
{
    return ComputeProtectionDigestWith(digits, number, kProtectionGroupWidth, kProtectionBase);
}
