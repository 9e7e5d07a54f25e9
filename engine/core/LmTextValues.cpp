/*
 * Splits comma lists, reads numbers and quoted parts out of texts and formats durations. Both list
 * functions share SplitAtCommas and differ in what they build from each piece; a CLmTextValue
 * keeps its piece as text and converts it through TextToInt when asked.
 */
#include "engine/core/LmTextValues.h"

#include <cstdio>
#include <cstdlib>

namespace {

template <typename Add>
void SplitAtCommas(const std::string& text, Add add)
{
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        add(text.substr(start, comma - start));
        start = comma + 1;
    }
    // After a trailing comma start equals the size, so no empty last piece is added.
    if (start < text.size())
        add(text.substr(start));
}

}  // namespace

int32_t TextToInt(const char* text)
{
    if (!text)
        return 0;
    // strtol, not atoi: an out-of-range value is defined (clamped) rather than undefined.
    const long value = std::strtol(text, nullptr, 10);
    // Matters where long has 64 bits; where it has 32, strtol has already clamped.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t CLmTextValue::ToInt() const
{
    return TextToInt(text_);
}

int32_t CLmTextValue::ToBool() const
{
    if (text_ == "TRUE")
        return 1;
    if (text_ == "FALSE")
        return 0;
    return ToInt();
}

int SplitCommaList(const std::string& text, std::vector<std::string>& out)
{
    if (text.empty())
        return 0;
    SplitAtCommas(text, [&](std::string piece) { out.push_back(std::move(piece)); });
    return static_cast<int>(out.size());
}

int SplitToValues(const std::string& text, std::vector<CLmTextValue>& out)
{
    if (text.empty())
        return 0;
    SplitAtCommas(text, [&](std::string piece) { out.emplace_back(std::move(piece)); });
    return static_cast<int>(out.size());
}

std::string GetQuotedText(const std::string& text)
{
    const size_t first = text.find('"');
    const size_t last = text.rfind('"');
    // Equal positions mean a single quote. For a"b"c they are 1 and 3, which gives b.
    if (first == std::string::npos || first == last)
        return text;
    return text.substr(first + 1, last - first - 1);
}

std::string FormatTimeSpan(uint32_t ms)
{
    char text[32];
    const unsigned seconds = (ms / 1000u) % 60u;
    // Exactly 3600000 ms gives 60:00, while 3661000 ms gives 01:01:01.
    if (ms <= 3600000u)
        std::snprintf(text, sizeof text, "%02u:%02u", ms / 60000u, seconds);
    else
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", ms / 3600000u, (ms / 60000u) % 60u, seconds);
    return text;
}
