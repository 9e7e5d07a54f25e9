// Links from text that others wrote: only web pages are opened, and only as one argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Process.h"
#include "tests/support/FakeXdgOpen.h"

namespace {

struct LinkCase {
    const char* name;
    std::string url;
    bool accepted;
};

TEST(WebLink, AcceptsOnlyHttpLinksWithAHost)
{
    const std::vector<LinkCase> cases = {
        {"http", "http://example.com/a?b=1#c", true},
        {"https upper case scheme", "HTTPS://example.com", true},
        {"port and user", "http://u@example.com:8080/x", true},
        {"GBK path", "http://example.com/中文", true},
        {"javascript", "javascript:alert(1)", false},
        {"file", "file:///etc/passwd", false},
        {"option", "-x", false},
        {"path", "/usr/bin/id", false},
        {"no host", "http:///path", false},
        {"only a port", "http://:80/", false},
        {"bare scheme", "https://", false},
        {"blank", "http://example.com/a b", false},
        {"control byte", "http://example.com/\x01", false},
        {"tab", "http://example.com/\t", false},
        {"lone lead at the end", "http://example.com/\xB0", false},
        {"empty", "", false},
        {"1023 bytes", "http://e.com/" + std::string(1023 - 13, 'a'), true},
        {"1024 bytes", "http://e.com/" + std::string(1024 - 13, 'a'), false},
        {"2 KB", "http://e.com/" + std::string(2048, 'a'), false},
    };
    for (const LinkCase& c : cases)
        EXPECT_EQ(host::IsWebLink(c.url), c.accepted) << c.name;
}

TEST(WebLink, GbkBecomesPercentEncodedUtf8)
{
    // Each GBK character of two bytes becomes three UTF-8 bytes, so 中 turns into %E4%B8%AD. The
    // question mark and equals sign keep their meaning.
    EXPECT_EQ(host::EncodeWebLink("http://example.com/中?q=文"), "http://example.com/%E4%B8%AD?q=%E6%96%87");
    // The percent sign is not encoded again, so a link that is already encoded does not become
    // %2541.
    EXPECT_EQ(host::EncodeWebLink("http://example.com/%41"), "http://example.com/%41")
        << "ASCII stays as it is";
    // A link that is refused has no encoded form.
    EXPECT_EQ(host::EncodeWebLink("file:///x"), "");
}

TEST(WebLink, OpenGivesXdgOpenOneArgumentAndRefusesTheRest)
{
    lmtest::FakeXdgOpen xdg;
    EXPECT_FALSE(host::OpenWebLink("-x --help"));
    EXPECT_FALSE(host::OpenWebLink("javascript:alert(1)"));
    EXPECT_FALSE(host::OpenWebLink("/bin/sh"));
    // A shell would act on the semicolon, the ampersand and the dollar sign. Arriving unchanged as
    // one argument shows that no shell took part.
    ASSERT_TRUE(host::OpenWebLink("https://example.com/a;b&c$(id)"));
    const auto calls = xdg.WaitForCalls(1);
    // The three refused links came first, so a launch for one of them would show up among these
    // calls.
    ASSERT_EQ(calls.size(), 1u) << "only the web link was opened";
    EXPECT_EQ(calls[0], std::vector<std::string>{"https://example.com/a;b&c$(id)"});
}

std::vector<std::string> g_hooked;
bool RecordLink(const std::string& url)
{
    g_hooked.push_back(url);
    return true;
}

TEST(WebLink, TheTestHookReceivesTheEncodedLink)
{
    g_hooked.clear();
    // The hook takes the place of the real opener for the whole process, so it is removed again
    // below.
    host::SetWebLinkOpener(&RecordLink);
    EXPECT_TRUE(host::OpenWebLink("http://example.com/中"));
    // The check comes before the hook, so this link must not appear in the recorded list.
    EXPECT_FALSE(host::OpenWebLink("ftp://example.com/"));
    host::SetWebLinkOpener(nullptr);
    EXPECT_EQ(g_hooked, std::vector<std::string>{"http://example.com/%E4%B8%AD"});
}

}  // namespace
