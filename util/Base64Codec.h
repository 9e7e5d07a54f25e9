#pragma once
// CBase64Codec: Base64 of RFC 4648 (standard alphabet, "=" padding). The text form breaks lines
// after every 72 characters with "\r\n"; the byte form has no line breaks. Decoding skips TAB,
// LF, CR and space and stops at the first "=".

#include <cstdint>
#include <string>
#include <vector>

// Decode table entries besides the values 0..63.
constexpr uint8_t kBase64Space = 254;
constexpr uint8_t kBase64Invalid = 255;
// What Base64NextChar answers at the end of the text (outside the byte range, so that a 0xFD
// byte in the text is never taken for the end).
constexpr int kBase64End = 256;

class CBase64Codec {
public:
    CBase64Codec() = default;

    virtual void InitDecodeTable();
    virtual ~CBase64Codec() = default;
    // 1 on success. On failure (a character outside the alphabet, or the text ending inside a
    // group) out is emptied and 0 returned.
    virtual int Decode(const std::string& text, std::vector<uint8_t>& out);
    virtual int DecodeBytes(const std::vector<uint8_t>& text, std::vector<uint8_t>& out);
    // Replace text with the encoding of data; return 1.
    virtual int Encode(const std::vector<uint8_t>& data, std::string& text);
    virtual int EncodeBytes(const std::vector<uint8_t>& data, std::vector<uint8_t>& text);

private:
    int DecodeRange(const uint8_t* text, size_t length, std::vector<uint8_t>& out);

    // Entry 0 stays 0 until the table is built (it is 255 afterwards).
    uint8_t decodeTable_[256] = {};
};

// The next character of text at or after *position whose table entry is not kBase64Space,
// advancing *position past it; "=" comes back unchanged; kBase64End when the text ends first.
int Base64NextChar(const uint8_t* text, const uint8_t* table, size_t* position, size_t length);
