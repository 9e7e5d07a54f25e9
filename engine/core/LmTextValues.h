#pragma once
// Text values: comma lists split into texts or typed values (markup attributes, style values),
// the quoted part of a text, decimal values with the C library's rules, and durations as clock
// texts. Texts are GBK; ',' and '"' are never the second byte of a GBK character, so the
// splitting can look at single bytes.

#include <cstdint>
#include <string>
#include <vector>

// One item of a value list.
class CLmTextValue {
public:
    static constexpr uint8_t kKindText = 5;  // the only kind made in this system

    CLmTextValue() = default;
    explicit CLmTextValue(std::string text, uint8_t kind = kKindText, uint8_t flag = 0)
        : text_(std::move(text)), kind_(kind), flag_(flag)
    {
    }

    std::string GetText() const { return text_; }
    uint8_t GetKind() const { return kind_; }
    uint8_t GetFlag() const { return flag_; }
    // The text's decimal value (TextToInt).
    int32_t ToInt() const;
    // 1 for exactly "TRUE", 0 for exactly "FALSE" (case matters), otherwise ToInt().
    int32_t ToBool() const;

private:
    std::string text_;
    uint8_t kind_ = kKindText;
    uint8_t flag_ = 0;
};

// The decimal value with the C library's rules: leading blanks, an optional sign, digits; 0
// without digits. Values beyond the int32 range stop at its ends.
int32_t TextToInt(const char* text);
inline int32_t TextToInt(const std::string& text)
{
    return TextToInt(text.c_str());
}

// Splits text at every ',' and adds the pieces at the end of out: pieces between neighbouring
// commas are empty texts and are added; the rest after the last comma only when it is not
// empty. Answers the number of items now in out (those that were there before included); an
// empty text adds nothing and answers 0, whatever out holds. "1,,2," adds "1", "" and "2".
int SplitCommaList(const std::string& text, std::vector<std::string>& out);
// The same, each piece becoming {piece, kind 5, flag 0}.
int SplitToValues(const std::string& text, std::vector<CLmTextValue>& out);

// The part between the first and the last '"', both excluded; the text itself when it holds
// fewer than two.
std::string GetQuotedText(const std::string& text);

// "%02d:%02d" (minutes, seconds) up to and including one hour, above "%02d:%02d:%02d".
std::string FormatTimeSpan(uint32_t milliseconds);
