/*
 * Looks a number up in a fixed table, where the index is the number itself.
 */
#include "game/base/NumberToChinese.h"

namespace {
const char* const kNumerals[] = {
    "零",   "一",   "二",   "三",   "四",   "五",   "六",   "七",   "八",   "九",   "十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
};
constexpr int kNumeralCount = static_cast<int>(sizeof(kNumerals) / sizeof(kNumerals[0]));
}  // namespace

std::string NumberToChinese(int number)
{
    // The table has 21 entries, so 20 is the last found; 21 and -1 give an empty string.
    return number >= 0 && number < kNumeralCount ? kNumerals[number] : std::string();
}
