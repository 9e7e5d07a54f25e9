/*
 * Converts text between GBK and UTF-8, and single characters between GBK and Unicode, with two
 * lookup tables filled from iconv on first need. Both string conversions walk the input one
 * character at a time, put a substitute where something cannot be converted, and carry on, so they
 * produce output even when they return false. In the character lookups 0 means no mapping, which
 * is why the string loops treat a real NUL separately.
 */
#include "host/Gbk.h"

#include <iconv.h>

#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Tables {
    // With 0x10000 entries any pair of bytes is a valid index; 0 marks a code without a character.
    std::vector<char32_t> forward;                        // index lead << 8 | trail
    std::unordered_map<char32_t, std::uint16_t> reverse;  // code point -> GBK code (above 0x7F)
};

// Built once from iconv's CP936, so the host agrees with the system's converter byte for byte.
const Tables& GetTables()
{
    static Tables tables;
    static std::once_flag once;
    // Runs once even if several threads arrive together, and a failure is not retried. Without the
    // converter the tables stay empty: ASCII still passes, and everything else becomes a
    // substitute.
    std::call_once(once, [] {
        tables.forward.assign(0x10000, 0);
        iconv_t cd = iconv_open("UTF-32LE", "CP936");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "host: iconv has no CP936 converter; GBK text cannot be converted\n");
            return;
        }
        auto convert = [cd](const unsigned char* bytes, std::size_t n) -> char32_t {
            char in[2] = {static_cast<char>(bytes[0]), n > 1 ? static_cast<char>(bytes[1]) : '\0'};
            unsigned char out[8] = {};
            char* inPtr = in;
            char* outPtr = reinterpret_cast<char*>(out);
            std::size_t inLeft = n;
            std::size_t outLeft = sizeof out;
            // Resets the converter, so that a failed earlier character leaves no state behind for
            // this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Accepts only a full conversion to exactly one code point, which is four bytes in
            // UTF-32.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
                inLeft != 0 || sizeof out - outLeft != 4) {
                return 0;
            }
            return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                         (static_cast<std::uint32_t>(out[3]) << 24));
        };
        // The single byte 0x80 is entered before the pairs. As emplace keeps an existing key, it
        // wins over any pair that maps to the same character.
        const unsigned char euro = 0x80;
        if (char32_t cp = convert(&euro, 1)) {
            tables.forward[0x80] = cp;
            tables.reverse.emplace(cp, 0x80);
        }
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) {
                    continue;
                }
                const unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                               static_cast<unsigned char>(trail)};
                const char32_t cp = convert(pair, 2);
                if (cp == 0) {
                    continue;
                }
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                tables.forward[code] = cp;
                tables.reverse.emplace(cp, code);  // the first (lowest) code wins
            }
        }
        iconv_close(cd);
    });
    return tables;
}

// Writes one to four bytes by size of the code point, without checking it. U+4E2D takes the
// three-byte form: 0xE0 | 4, 0x80 | 0x38, 0x80 | 0x2D, giving E4 B8 AD.
void AppendUtf8(std::string* out, char32_t cp)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// One strict UTF-8 sequence at text[pos]: the code point and its length, or 0 for an invalid
// sequence (overlong, surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t* cp)
{
    // pos must lie inside text. *cp is written only on success.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    std::size_t n;
    char32_t value;
    char32_t minimum;
    // The lead byte fixes the length, its payload bits and the smallest value that needs that
    // length. A stray continuation byte fits none of the forms and fails.
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, value = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - pos < n) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *cp = value;
    return n;
}

}  // namespace

// Returns 0 only at the end of the text. A lead byte that is last or lacks a proper trail counts
// as one byte, so a caller's loop always advances.
std::size_t GbkCharLength(std::string_view text, std::size_t pos)
{
    if (pos >= text.size()) {
        return 0;
    }
    if (IsGbkLead(static_cast<std::uint8_t>(text[pos])) && pos + 1 < text.size() &&
        IsGbkTrail(static_cast<std::uint8_t>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

std::size_t GbkCutLength(std::string_view text, std::size_t limit)
{
    if (limit >= text.size()) {
        return text.size();
    }
    // Walks from the start because a byte alone does not tell whether it is a lead or a trail.
    // With two double-byte characters and a limit of 3, the second would end at 4, so the answer
    // is 2.
    std::size_t pos = 0;
    while (pos < limit) {
        const std::size_t n = GbkCharLength(text, pos);
        if (pos + n > limit) {
            break;
        }
        pos += n;
    }
    return pos;
}

char32_t GbkCharToUnicode(std::uint8_t lead, std::uint8_t trail)
{
    if (!IsGbkLead(lead) || !IsGbkTrail(trail)) {
        return 0;
    }
    return GetTables().forward[static_cast<std::size_t>(lead) << 8 | trail];
}

char32_t GbkByteToUnicode(std::uint8_t b)
{
    if (b < 0x80) {
        return b;
    }
    // Among the bytes from 0x80 up only this one can stand alone; the others give 0.
    if (b == 0x80) {
        return GetTables().forward[0x80];
    }
    return 0;
}

std::uint16_t UnicodeToGbk(char32_t cp)
{
    if (cp == 0) {
        return 0;
    }
    if (cp < 0x80) {
        return static_cast<std::uint16_t>(cp);
    }
    const auto& reverse = GetTables().reverse;
    const auto it = reverse.find(cp);
    // The result may be the single byte 0x80 or a pair with the lead in the high byte, so callers
    // must test its size before writing it.
    return it == reverse.end() ? 0 : it->second;
}

bool GbkToUtf8(std::string_view gbk, std::string* utf8)
{
    utf8->clear();
    // Room for the common case, in which two GBK bytes become three UTF-8 bytes.
    utf8->reserve(gbk.size() + gbk.size() / 2);
    bool valid = true;
    for (std::size_t pos = 0; pos < gbk.size();) {
        const auto b = static_cast<std::uint8_t>(gbk[pos]);
        const std::size_t n = GbkCharLength(gbk, pos);
        char32_t cp =
            n == 2 ? GbkCharToUnicode(b, static_cast<std::uint8_t>(gbk[pos + 1])) : GbkByteToUnicode(b);
        // A NUL byte maps to 0 legitimately, hence the test of b. A well-formed pair without a
        // mapping gives one replacement for both bytes, while a broken lead is replaced alone and
        // the next byte is read afresh.
        if (cp == 0 && b != 0) {
            cp = kReplacement;
            valid = false;
        }
        AppendUtf8(utf8, cp);
        pos += n;
    }
    return valid;
}

bool Utf8ToGbk(std::string_view utf8, std::string* gbk)
{
    gbk->clear();
    gbk->reserve(utf8.size());
    bool valid = true;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(utf8, pos, &cp);
        // Only one byte is skipped, so decoding picks up again at the next valid sequence; a bad
        // run may yield several question marks.
        if (n == 0) {
            gbk->push_back('?');
            valid = false;
            ++pos;
            continue;
        }
        pos += n;
        // ASCII is handled before the lookup, so a NUL is copied and not mistaken for a missing
        // mapping.
        if (cp < 0x80) {
            gbk->push_back(static_cast<char>(cp));
            continue;
        }
        const std::uint16_t code = UnicodeToGbk(cp);
        if (code == 0) {
            gbk->push_back('?');
            valid = false;
        } else if (code < 0x100) {
            // Only 0x80 can arrive here, since pair codes start at 0x8140.
            gbk->push_back(static_cast<char>(code));
        } else {
            gbk->push_back(static_cast<char>(code >> 8));
            gbk->push_back(static_cast<char>(code & 0xFF));
        }
    }
    return valid;
}

// The short forms drop the validity flag, so the caller sees bad input only as substitutes in the
// text.
std::string GbkToUtf8(std::string_view gbk)
{
    std::string out;
    GbkToUtf8(gbk, &out);
    return out;
}

std::string Utf8ToGbk(std::string_view utf8)
{
    std::string out;
    Utf8ToGbk(utf8, &out);
    return out;
}

}  // namespace host
