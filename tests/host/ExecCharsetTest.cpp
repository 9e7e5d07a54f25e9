// Narrow literals are GBK in the program (sources are UTF-8).
#include <gtest/gtest.h>

#include <string>

TEST(ExecCharset, ChineseLiteralIsGbk)
{
    const std::string text = "系统通知";
    const std::string gbk = "\xCF\xB5\xCD\xB3\xCD\xA8\xD6\xAA";
    EXPECT_EQ(text, gbk);
}

TEST(ExecCharset, Utf8LiteralStaysUtf8)
{
    const std::string text = reinterpret_cast<const char*>(u8"中");
    EXPECT_EQ(text, "\xE4\xB8\xAD");
}
