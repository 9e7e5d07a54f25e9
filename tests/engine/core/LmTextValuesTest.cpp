/*
 * Pins down the text helpers: splitting at commas, wrapping the pieces as text values, reading
 * integers, taking quoted text and formatting milliseconds. Several tests run a table of inputs
 * and expected answers and stream the input into the failure message. Both splitters append to the
 * caller's vector, so what it held before counts in the answer.
 */
#include "engine/core/LmTextValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LmTextValues, SplitCommaListKeepsInnerEmptyPiecesAndDropsAnEmptyTail)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // A comma ends a piece, and the rest after the last comma counts only if it is not empty:
    // "1,,2," gives 1, an empty piece and 2, while a lone comma gives one empty piece.
    const Case cases[] = {
        {"1,,2,", {"1", "", "2"}},
        {"", {}},
        {"a", {"a"}},
        {",", {""}},
        {",,x", {"", "", "x"}},
        {"255,128,0", {"255", "128", "0"}},
        {"宋体,粗", {"宋体", "粗"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        EXPECT_EQ(SplitCommaList(c.text, out), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }

    std::vector<std::string> list = {"old"};
    EXPECT_EQ(SplitCommaList("a,b", list), 3) << "the answer counts items already there";
    EXPECT_EQ(list.back(), "b");
    EXPECT_EQ(SplitCommaList("", list), 0) << "an empty text answers 0, whatever the list holds";
    EXPECT_EQ(list.size(), 3u);

    // Two values exist beforehand. The empty text answers 0 and leaves them alone; the lone comma
    // appends one empty piece, so 2 + 1 = 3.
    std::vector<CLmTextValue> values(2);
    EXPECT_EQ(SplitToValues("", values), 0);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(SplitToValues(",", values), 3);
}

TEST(LmTextValues, SplitToValuesMakesTextValues)
{
    std::vector<CLmTextValue> values;
    EXPECT_EQ(SplitToValues("", values), 0);
    EXPECT_EQ(SplitToValues("a", values), 1);
    EXPECT_EQ(values[0].GetText(), "a");
    EXPECT_EQ(values[0].GetKind(), 5);
    EXPECT_EQ(values[0].GetFlag(), 0);
    // Index 0 still holds "a", so the five new pieces sit at 1 to 5 and the answer is 6.
    EXPECT_EQ(SplitToValues("TRUE,FALSE, 42,true,-7x,", values), 6);
    EXPECT_EQ(values[1].ToBool(), 1);
    EXPECT_EQ(values[2].ToBool(), 0);
    EXPECT_EQ(values[3].ToBool(), 42);
    EXPECT_EQ(values[4].ToBool(), 0) << "case matters";
    EXPECT_EQ(values[5].ToInt(), -7);

    CLmTextValue copy = values[3];
    EXPECT_EQ(copy.GetText(), " 42");
    EXPECT_EQ(copy.GetKind(), 5);
}

TEST(LmTextValues, TextToIntFollowsTheCLibraryAndClampsOverflow)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Reading stops at the first character that is not a decimal digit, so "0x10" gives 0.
    const Case cases[] = {
        {"12", 12},
        {"  -34", -34},
        {"+5z", 5},
        {"abc", 0},
        {"", 0},
        {"0x10", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"2147483647", INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
    EXPECT_EQ(TextToInt(static_cast<const char*>(nullptr)), 0);
}

TEST(LmTextValues, GetQuotedTextTakesBetweenFirstAndLastQuote)
{
    EXPECT_EQ(GetQuotedText("\"宋体\""), "宋体");
    EXPECT_EQ(GetQuotedText("face=\"Arial\" size"), "Arial");
    EXPECT_EQ(GetQuotedText("a\"b"), "a\"b") << "one quote: unchanged";
    EXPECT_EQ(GetQuotedText("plain"), "plain");
    EXPECT_EQ(GetQuotedText("\"a\"b\"c\""), "a\"b\"c");
    EXPECT_EQ(GetQuotedText("\"\""), "");
}

TEST(LmTextValues, FormatTimeSpanSwitchesToHoursAboveOneHour)
{
    struct Case {
        uint32_t ms;
        const char* text;
    };
    // The hour form starts strictly above 3600000 ms. Part seconds are dropped: 4294967295 ms is
    // 4294967 s, or 1193 h 2 min 47 s.
    const Case cases[] = {
        {0, "00:00"},       {59999, "00:59"},      {60000, "01:00"},      {3599999, "59:59"},
        {3600000, "60:00"}, {3600001, "01:00:00"}, {3661000, "01:01:01"}, {4294967295u, "1193:02:47"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeSpan(c.ms), c.text) << c.ms;
}

}  // namespace
