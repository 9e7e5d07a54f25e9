#pragma once
// Code page 936 (GBK) text: conversions to and from UTF-8 for the edges of the system (file
// names, the display, the clipboard, fonts), character walking, and a per-character table for
// the font layer. The tables are built once from iconv's CP936 converter.
//
// Lead bytes are 0x81..0xFE; trail bytes 0x40..0x7E and 0x80..0xFE; 0x80 alone is the euro sign
// (U+20AC) and 0xFF alone is refused, as Windows' code page 936 has them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

constexpr bool IsGbkLead(std::uint8_t b)
{
    return b >= 0x81 && b <= 0xFE;
}
constexpr bool IsGbkTrail(std::uint8_t b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}
// Length of the character that starts at text[pos]: 2 for a lead byte followed by a trail
// byte, else 1 (a lone lead byte at the end counts as one). 0 at or past the end.
std::size_t GbkCharLength(std::string_view text, std::size_t pos);
// The largest length n <= limit at which text can be cut without splitting a character.
std::size_t GbkCutLength(std::string_view text, std::size_t limit);

// The code point of one double-byte character, 0 when code page 936 refuses the pair.
char32_t GbkCharToUnicode(std::uint8_t lead, std::uint8_t trail);
// The code point of one single byte: ASCII as it is, 0x80 is U+20AC, 0 for 0xFF and for lead
// bytes (which need a trail).
char32_t GbkByteToUnicode(std::uint8_t b);
// The GBK code of a code point: a value below 0x100 is one byte, else (lead << 8) | trail;
// 0 when GBK has no such character (and for U+0000).
std::uint16_t UnicodeToGbk(char32_t cp);

// Whole-text conversions. Each answers true when the whole input was valid; on invalid input
// the output still holds the conversion, each invalid character replaced (U+FFFD in UTF-8,
// '?' in GBK), and the answer is false. Never reads or writes past the given text.
bool GbkToUtf8(std::string_view gbk, std::string* utf8);
bool Utf8ToGbk(std::string_view utf8, std::string* gbk);
// Lossy forms for display and logs.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace host
