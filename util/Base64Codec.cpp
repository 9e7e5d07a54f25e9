/*
 * Converts bytes to Base64 text and back. Both encoders share one template, which differs for them
 * in the output container and in whether lines are broken. Both decoders pass a pointer and a
 * length to DecodeRange, which pulls characters through Base64NextChar four at a time and turns
 * each group into three bytes. The decode table belongs to the object and is built on the first
 * decode, while encoding needs no prepared state.
 */
#include "util/Base64Codec.h"

#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Must stay a multiple of 4 so that breaks fall between groups; 72 characters carry 54 input
// bytes.
constexpr size_t kLineCharacters = 72;

// Appends the characters of data to out; with lineBreaks, "\r\n" after every 72 characters.
template <typename Out>
void EncodeInto(const std::vector<uint8_t>& data, bool lineBreaks, Out& out)
{
    const size_t n = data.size();
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    const size_t chars = (n + 2) / 3 * 4;
    out.clear();
    out.reserve(chars + (lineBreaks ? chars / kLineCharacters * 2 : 0));
    size_t line = 0;
    auto put = [&](uint8_t c) {
        out.push_back(static_cast<typename Out::value_type>(c));
        if (lineBreaks && ++line == kLineCharacters) {
            out.push_back('\r');
            out.push_back('\n');
            line = 0;
        }
    };
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    // A last partial group never completes a 72-character line: full lines hold 18 groups.
    if (n - i == 1) {
        // The missing low bytes count as zero bits: the single byte 0x4D gives the indexes 19 and
        // 16, hence "TQ==".
        const uint32_t v = uint32_t(data[i]) << 16;
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        // Padding bypasses put and is not counted in line: 52 bytes give 72 characters with no
        // break after them, while 54 bytes end with one.
        out.push_back('=');
        out.push_back('=');
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
}

}  // namespace

// Characters outside the alphabet are returned too; rejecting them is left to DecodeRange.
int Base64NextChar(const uint8_t* text, const uint8_t* table, size_t* position, size_t length)
{
    while (*position < length) {
        const uint8_t c = text[(*position)++];
        if (c == '=' || table[c] != kBase64Space)
            return c;
    }
    return kBase64End;
}

void CBase64Codec::InitDecodeTable()
{
    // The fill has to come first, since the loops below overwrite single entries. It also sets
    // entry 0 to a nonzero value, which DecodeRange takes as the sign that the table is built.
    std::memset(decodeTable_, kBase64Invalid, sizeof decodeTable_);
    for (int i = 0; i < 64; ++i)
        decodeTable_[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    for (uint8_t c : {'\t', '\n', '\r', ' '})
        decodeTable_[c] = kBase64Space;
}

int CBase64Codec::Decode(const std::string& text, std::vector<uint8_t>& out)
{
    return DecodeRange(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

int CBase64Codec::DecodeBytes(const std::vector<uint8_t>& text, std::vector<uint8_t>& out)
{
    return DecodeRange(text.data(), text.size(), out);
}

int CBase64Codec::DecodeRange(const uint8_t* text, size_t length, std::vector<uint8_t>& out)
{
    if (decodeTable_[0] == 0)
        InitDecodeTable();
    const uint8_t* table = decodeTable_;
    out.clear();
    out.reserve(length / 4 * 3 + 3);
    size_t position = 0;
    auto fail = [&out]() {
        out.clear();
        return 0;
    };
    for (;;) {
        int c[4];
        uint32_t v[4] = {};
        for (int k = 0; k < 4; ++k) {
            c[k] = Base64NextChar(text, table, &position, length);
            // Ending between groups is success, so empty or all-whitespace text returns 1 with an
            // empty out; ending after one to three characters of a group fails.
            if (c[k] == kBase64End)
                return k == 0 ? 1 : fail();
            // Two characters before the "=" hold one byte and three hold two. With none or one
            // there is no full byte, so nothing is added and the result is still 1.
            if (c[k] == '=') {
                // Anything after the first "=" is ignored.
                if (k == 2)
                    out.push_back(static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)));
                else if (k == 3) {
                    out.push_back(static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)));
                    out.push_back(static_cast<uint8_t>((v[1] << 4) | (v[2] >> 2)));
                }
                return 1;
            }
            // The end marker 256 and "=" are handled above, so the index is within the table;
            // after this check v[k] is 0..63.
            if (table[c[k]] == kBase64Invalid)
                return fail();
            v[k] = table[c[k]];
        }
        // The casts drop the bits that belong to the previous byte: "TWFu" has the values 19, 22,
        // 5, 46 and gives 0x4D, 0x61, 0x6E.
        out.push_back(static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)));
        out.push_back(static_cast<uint8_t>((v[1] << 4) | (v[2] >> 2)));
        out.push_back(static_cast<uint8_t>((v[2] << 6) | v[3]));
    }
}

int CBase64Codec::Encode(const std::vector<uint8_t>& data, std::string& text)
{
    EncodeInto(data, true, text);
    return 1;
}

int CBase64Codec::EncodeBytes(const std::vector<uint8_t>& data, std::vector<uint8_t>& text)
{
    EncodeInto(data, false, text);
    return 1;
}
