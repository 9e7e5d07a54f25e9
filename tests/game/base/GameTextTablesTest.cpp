// The chat text tables and the Chinese numerals.
#include <gtest/gtest.h>

#include <string>

#include "game/base/ChatTextTables.h"
#include "game/base/NumberToChinese.h"
#include "host/Gbk.h"

namespace {

TEST(ChatTextTables, EmoticonCodesAreWholeCodesFoundByCharacter)
{
    // The code must begin at the start of the text; what follows it, like the "!" below, does not
    // matter.
    EXPECT_EQ(FindEmoticonCodeAt("#嗯哈"), 0);
    EXPECT_EQ(FindEmoticonCodeAt("#猪头!"), kEmoticonCodeCount - 1);
    for (const char* code : kEmoticonCodes)
        EXPECT_EQ(std::char_traits<char>::length(code), static_cast<size_t>(kEmoticonCodeBytes)) << code;
    const struct Row {
        // A code cut off after its first character is no match, while a whole one is found
        // anywhere in the text.
        std::string text;
        bool contains;
    } rows[] = {
        {"#猪", false}, {"#猪头", true}, {"好的#大哭", true},
        {"#", false},   {"", false},     {"abc#白眼def", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ContainsEmoticonCode(row.text), row.contains) << host::GbkToUtf8(row.text);
}

TEST(ChatTextTables, QuickPhrasesByIndexAndByText)
{
    EXPECT_STREQ(GetQuickPhrase(0), "你有分吗，打里头，我有大牌");
    EXPECT_STREQ(GetQuickPhrase(10), "单双不吃，仨俩不回");
    // Indexes run from 0 to 10, and either side of that gives null, so callers must test before
    // using the text.
    EXPECT_EQ(GetQuickPhrase(11), nullptr);
    EXPECT_EQ(GetQuickPhrase(-1), nullptr);
    EXPECT_EQ(FindQuickPhrase("单"), 7);
    EXPECT_EQ(FindQuickPhrase("双"), 8);
    EXPECT_EQ(std::string(GetQuickPhrase(7)).size(), 2u) << "one character";
    // Only a whole phrase matches: both characters are phrases of their own, and phrase 10 begins
    // with this pair, yet it is not found.
    EXPECT_EQ(FindQuickPhrase("单双"), -1);
    EXPECT_STREQ(kDefaultChatPhrases[0], "喊大！");
    EXPECT_STREQ(kDefaultChatPhrases[kDefaultPhraseCount - 1], "你撒楞的，出个牌墨墨唧唧的");
}

// Numbers outside 0 to 20 give an empty string.
TEST(NumberToChinese, ZeroToTwentyAndNothingElse)
{
    const struct Row {
        int number;
        const char* text;
    } rows[] = {
        {0, "零"},    {1, "一"},    {9, "九"}, {10, "十"}, {11, "十一"},
        {19, "十九"}, {20, "二十"}, {21, ""},  {-1, ""},   {100, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NumberToChinese(row.number), row.text) << row.number;
}

}  // namespace
