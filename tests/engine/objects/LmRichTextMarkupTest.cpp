// Markup of the rich-text view, and the strict grammar of text that players wrote.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmSprite.h"
#include "tests/engine/objects/RichTextTestSupport.h"

namespace {

using lmtest::RichTextFixture;

// Turns markup into glyph nodes and checks their text, colour, size and flags, first for ordinary
// markup and then for the stricter grammar of player text. Table cases go through RunCases, which
// appends each markup to a fresh view, compares the text and then runs the case's own node check.
// RecordingView stands in for a subclass: it shows which tags reach the virtual hooks, and it
// collects link targets instead of opening them. The link tests press on a node or hand the view
// an event. A press only posts the opening, so they let the engine run before they look at the
// result.
constexpr uint32_t kDefault = 0x010101;
// Colours are held as 0xBBGGRR with red in the low byte, so c=255 gives this red. A color= value
// is written red first: ff8000 has red ff, green 80 and blue 00 and is stored as 0x0080FF.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// A view that records what its hooks are offered, as a subclass (the chat box) would see it.
class RecordingView : public CLmRichText {
public:
    int ApplyTagAttributes(const std::string& tag) override
    {
        // The tag is recorded before the base class sees it, so the list also holds tags that the
        // base class turns down.
        attributeTags.push_back(tag);
        return CLmRichText::ApplyTagAttributes(tag);
    }
    int ApplyObjectTag(const std::string& tag) override
    {
        objectTags.push_back(tag);
        // Returning 1 takes the tag out of the text. Five bytes are '#' plus two GBK characters of
        // two bytes each, which is how the chat's emoticon codes look to this view. Other tags
        // keep the base behaviour, so pictures still work.
        return tag.size() == 5 && tag[0] == '#' ? 1 : CLmRichText::ApplyObjectTag(tag);
    }
    // The base class is not called, so a link opened through this hook starts no program during
    // the test.
    void OpenLink(const char* target) override { opened.push_back(target); }
    std::vector<std::string> attributeTags, objectTags, opened;
};

struct MarkupCase {
    const char* name;
    std::string markup;
    // The expected text of the node list after parsing. An embedded picture counts as its kind
    // text, so it shows up here as [图片].
    std::string shown;
    // May be null when the text alone settles the case.
    std::function<void(const std::vector<LmGlyphNode*>&)> check;
};

class Markup : public RichTextFixture {
public:
    // Three colours make three frames of 6 by 4 pixels, so frame 2 is the last one when counted
    // from 0. Markup names the picture without its extension.
    void SetUp() override { AddSolidPicture("Pic.pps", 6, 4, {0xFF000001, 0xFF000002, 0xFF000003}); }
    void RunCases(const std::vector<MarkupCase>& cases, uint32_t style, bool player)
    {
        for (const MarkupCase& c : cases) {
            SCOPED_TRACE(c.name);
            // A new view for each case keeps styles, link labels and recorded tags of one case out
            // of the next.
            auto* view = MakeView<RecordingView>(300, 100, style);
            if (player)
                view->AppendPlayerText(c.markup.c_str());
            else
                view->AppendText(c.markup.c_str());
            EXPECT_EQ(Text(view), c.shown);
            if (c.check)
                c.check(Nodes(view));
            // The view belongs to the root, which would otherwise keep one more view for every
            // case in the table.
            root->DeleteObject(view, 0);
        }
    }
};

auto Colours(std::vector<uint32_t> expected)
{
    // The expected list is captured by copy because the returned check runs long after this
    // function's parameter is gone.
    return [expected](const std::vector<LmGlyphNode*>& nodes) {
        // The sizes must agree before the loop, which indexes both lists with the same i. A
        // failure here leaves only this check, and RunCases goes on with the next case.
        ASSERT_EQ(nodes.size(), expected.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(nodes[i]->colour, expected[i]) << "node " << i;
    };
}

TEST_F(Markup, EveryKeyAndEscape)
{
    // Style 0 means a view without links, which is why url_text leaves just its caption and
    // url_btn stays text. A tag whose keys are not taken is kept in the text, brackets included.
    // Bad hex digits count as 0: zz00ff reads as red 0, green 0, blue ff, stored as 0xFF0000.
    // Sizes are held between 1 and 1000, also when the number does not fit an int32.
    const std::vector<MarkupCase> cases = {
        {"colour and bold, restored by <>", "<c=255,e=b>a<>b", "ab",
         [](const std::vector<LmGlyphNode*>& n) {
             EXPECT_EQ(n[0]->colour, kRed);
             EXPECT_TRUE(n[0]->flags & kLmNodeBold);
             EXPECT_EQ(n[1]->colour, kDefault);
             EXPECT_FALSE(n[1]->flags & kLmNodeBold);
         }},
        {"underline and italic", "<e=u,e=i>x", "x",
         [](const std::vector<LmGlyphNode*>& n) {
             EXPECT_EQ(n[0]->flags & (kLmNodeUnderline | kLmNodeItalic), kLmNodeUnderline | kLmNodeItalic);
         }},
        {"color= is RRGGBB", "<color=ff8000>x", "x", Colours({0x0080FF})},
        {"color= with bad digits counts them 0", "<color=zz00ff>x", "x", Colours({0xFF0000})},
        {"# letter in a tag", "<#g>x", "x", Colours({0x00FF00})},
        {"escapes", "##|#<|#>|#/", "#|<|>|/", nullptr},
        {"# before two digits stays", "#12", "#12", nullptr},
        {"# before a colour letter", "#rX", "X", Colours({kRed})},
        {"# before another letter stays", "#qX", "#qX", nullptr},
        {"an s= tag alone is text", "<s=240>x", "<s=240>x", nullptr},
        {"s= beside a key is ignored", "<c=255,s=240>x", "x", Colours({kRed})},
        {"notify is taken", "<notify>x", "x", nullptr},
        {"face up to the ;", "<face=黑体;c=255>x", "x",
         [](const std::vector<LmGlyphNode*>& n) {
             // The face value ends at the semicolon, and what follows it is parsed as further
             // keys. Both must therefore have taken effect on the same node.
             EXPECT_STREQ(n[0]->face, "黑体");
             EXPECT_EQ(n[0]->colour, kRed);
         }},
        {"size above the maximum", "<size=2000>x", "x", [](const auto& n) { EXPECT_EQ(n[0]->height, 1000); }},
        {"size=99999", "<size=99999>x", "x", [](const auto& n) { EXPECT_EQ(n[0]->height, 1000); }},
        {"size=-20 is 1", "<size=-20>x", "x", [](const auto& n) { EXPECT_EQ(n[0]->height, 1); }},
        {"size beyond int32 saturates", "<size=99999999999999999999>x", "x",
         [](const auto& n) { EXPECT_EQ(n[0]->height, 1000); }},
        {"a < never closed", "a<b c", "a<b c", nullptr},
        {"a GBK lead at the end is one byte", "a\xB0", "a\xB0",
         [](const std::vector<LmGlyphNode*>& n) {
             // A lead byte with no byte after it must not be paired with the terminating zero, so
             // it becomes a single-width node of its own.
             ASSERT_EQ(n.size(), 2u);
             EXPECT_EQ(n[1]->flags & (kLmNodeSingle | kLmNodeDouble), kLmNodeSingle);
         }},
        {"url_text without links is plain", "<url_text=x.txt,caption>", "caption",
         [](const std::vector<LmGlyphNode*>& n) {
             EXPECT_EQ(n[0]->colour, kDefault);
             EXPECT_FALSE(n[0]->flags & kLmNodeLabelLink);
         }},
        {"url_text with one item is text", "<url_text=x>", "<url_text=x>", nullptr},
        {"z= embeds frame 2 at its own size", "a<z=Pic,2>b", "a[图片]b",
         [](const std::vector<LmGlyphNode*>& n) {
             ASSERT_EQ(n.size(), 3u);
             EXPECT_TRUE(n[1]->flags & kLmNodeObject);
             // Without a size in the tag the node takes the frame's own 6 by 4 pixels.
             EXPECT_EQ(n[1]->width, 6);
             EXPECT_EQ(n[1]->height, 4);
         }},
        {"z= with a size, clamped to the view", "<z=Pic,0,9999,20>", "[图片]",
         [](const std::vector<LmGlyphNode*>& n) {
             // The asked width of 9999 is cut to the view's 300, while the height of 20 fits and
             // is kept.
             EXPECT_EQ(n[0]->width, 300);
             EXPECT_EQ(n[0]->height, 20);
         }},
        {"z= of a missing picture is consumed", "a<z=Nothing>b", "ab", nullptr},
        {"url_btn without links is text", "<url_btn=t,Pic>", "<url_btn=t,Pic>", nullptr},
    };
    RunCases(cases, 0, false);
}

TEST_F(Markup, StylesNeverLeakIntoTheNextAppend)
{
    CLmRichText* view = MakeView(300, 100, 0);
    view->AppendText("<c=255,size=20,e=b>a");
    // The first append leaves its tags open. The second must start again from the view's own
    // colour, size 10 and plain weight, or one chat line could restyle the next.
    view->AppendText("b");
    const auto n = Nodes(view);
    EXPECT_EQ(n[1]->colour, kDefault);
    EXPECT_EQ(n[1]->height, 10);
    EXPECT_FALSE(n[1]->flags & kLmNodeBold);
}

TEST_F(Markup, LabelLinksAreBlueUnderlinedAndPostTheirLabel)
{
    auto* view = MakeView<RecordingView>(300, 100, kLmRichLinks | kLmRichSelectable);
    view->AppendText("go <url_text=C:\\x.txt,caption> now");
    const auto n = Nodes(view);
    ASSERT_EQ(Text(view), "go caption now");
    // "go " takes nodes 0 to 2 and "caption" nodes 3 to 9, so the link's first and last flags
    // belong on 3 and 9, and node 10 is the blank after it.
    EXPECT_EQ(n[3]->colour, kBlue);
    EXPECT_TRUE(n[3]->flags & kLmNodeUnderline);
    EXPECT_TRUE(n[3]->flags & kLmNodeLabelFirst);
    EXPECT_TRUE(n[9]->flags & kLmNodeLabelLast);
    EXPECT_EQ(n[10]->colour, kDefault) << "restored after the link";
    // Asked with a node from the middle of the caption, the view has to find its way back to the
    // label of the whole link.
    auto* label = dynamic_cast<CLmLinkLabel*>(view->LinkLabelOfNode(n[5]));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetTarget(), "C:\\x.txt");
    view->OnLButtonDown(ScreenX(view, n[5]->x + 1), ScreenY(view, 2));
    EXPECT_TRUE(view->opened.empty()) << "posted, opened on the next tick";
    // The press has only queued an event that names the label, and delivering it is what calls
    // OpenLink.
    Deliver();
    EXPECT_EQ(view->opened, std::vector<std::string>{"C:\\x.txt"});
}

TEST_F(Markup, APictureButtonOpensItsTargetWhenPressed)
{
    auto* view = MakeView<RecordingView>(300, 100, kLmRichLinks | kLmRichSelectable);
    view->AppendText("go <url_btn=C:\\help.txt,Pic,12,8>");
    const auto n = Nodes(view);
    ASSERT_EQ(n.size(), 4u);
    // The button is a single object node that also starts a link, so there is no run of caption
    // nodes behind it.
    EXPECT_EQ(n[3]->flags & (kLmNodeObject | kLmNodeLinkStart), kLmNodeObject | kLmNodeLinkStart);
    EXPECT_EQ(n[3]->width, 12);
    EXPECT_EQ(n[3]->height, 8);
    RunFor(200);  // drawn: the button is placed and shown
    // The node is 12 by 8 pixels, so an offset of 6 and 4 hits the middle of the button.
    Click(ScreenX(view, n[3]->x + 6), ScreenY(view, n[3]->y + 4));
    RunFor(50);
    EXPECT_EQ(view->opened, std::vector<std::string>{"C:\\help.txt"});
}

TEST_F(Markup, LinkEventsActOnlyOnWhatTheViewHolds)
{
    auto* view = MakeView<RecordingView>(300, 100, kLmRichLinks);
    view->AppendText("ab cd");
    auto n = Nodes(view);
    // The flags are set by hand to turn "cd" into a text link, a run of flagged nodes that has no
    // label object.
    n[3]->flags |= kLmNodeTextLink;
    n[4]->flags |= kLmNodeTextLink;
    auto send = [&](int32_t id, intptr_t p1) {
        LmEvent e{};
        e.targetId = view->GetId();
        e.eventId = id;
        e.p1 = p1;
        view->OnEvent(&e);
    };
    // The event carries a raw pointer. The view must find it among its own nodes before it reads
    // through it, since the node may have been freed since the event was posted.
    LmGlyphNode stranger{};
    send(kLmEvRichOpenTextLink, reinterpret_cast<intptr_t>(&stranger));
    EXPECT_TRUE(view->opened.empty()) << "a node of no list of this view";
    // The pointer names 'd', the second node of the run, yet the whole "cd" is opened: the view
    // walks back to where the run starts.
    send(kLmEvRichOpenTextLink, reinterpret_cast<intptr_t>(n[4]));
    EXPECT_EQ(view->opened, std::vector<std::string>{"cd"}) << "the run that holds the node";
    view->opened.clear();
    view->AppendText("<url=http://x.com>");
    auto* label = dynamic_cast<CLmLinkLabel*>(view->LinkLabelOfNode(Nodes(view).back()));
    ASSERT_NE(label, nullptr);
    // The id is kept because the label object is deleted further down, and the event is then sent
    // again with an id that no longer finds anything.
    const int32_t id = label->GetId();
    send(kLmEvRichOpenLink, id);
    EXPECT_EQ(view->opened, std::vector<std::string>{"http://x.com"});
    view->opened.clear();
    auto* other = MakeView<RecordingView>(300, 100, kLmRichLinks);
    send(kLmEvRichOpenLink, other->GetId());
    root->DeleteObject(label, 0);
    send(kLmEvRichOpenLink, id);
    EXPECT_TRUE(view->opened.empty()) << "a gone sender or an object of another kind opens nothing";
}

TEST_F(Markup, SixtyFourKilobytesOfOpeningBracketsAreText)
{
    CLmRichText* view = MakeView(300, 100, 0);
    // At 60 glyphs of 5 pixels to a line, 65536 brackets fill 1093 lines. The limit is set far
    // above that, as dropped lines would spoil the node count.
    view->SetMaxLines(1 << 20);
    const std::string text(64 * 1024, '<');
    view->AppendText(text.c_str());
    EXPECT_EQ(view->GetNodeCount(), 64 * 1024);
    view->Clear();
    // Each '<' finds the same '>' far away, remembered rather than looked for again.
    const std::string tags = std::string(32 * 1024, '<') + "ab>";
    view->AppendText(tags.c_str());
    // The count is 32768 brackets plus the three characters of "ab>".
    EXPECT_EQ(view->GetNodeCount(), 32 * 1024 + 3) << "no tag takes them";
    view->Clear();
    view->AppendText((std::string(1000, '<') + "c=255>x").c_str());
    EXPECT_EQ(Text(view), "x") << "the first '<' holds a key: the whole run is one tag";
    EXPECT_EQ(view->GetLastNode()->colour, kRed);
}

TEST(MarkupEscape, NamesStayText)
{
    EXPECT_EQ(LmEscapeMarkup("a<b>#c"), "a#<b#>##c");
    EXPECT_EQ(LmEscapeMarkup("中<"), "中#<");
    // The byte after a lead byte is copied as it is, even when it looks like '#'. Escaping it
    // would put a byte between the two halves of a character.
    EXPECT_EQ(LmEscapeMarkup("\x81#"), "\x81#") << "a trail byte is never escaped";
}

class PlayerText : public Markup {};

TEST_F(PlayerText, OnlyColoursEscapesEmoticonsAndWebLinks)
{
    // The address is 13 + 2048 = 2061 characters long, past what the strict grammar takes as a
    // link.
    const std::string longUrl = "http://e.com/" + std::string(2048, 'a');
    const std::vector<MarkupCase> cases = {
        {"c=", "<c=255>x<>y", "xy", Colours({kRed, kDefault})},
        {"color=", "<color=00ff00>x", "x", Colours({0x00FF00})},
        {"# letters and commas", "<#r, c=65280>x", "x", Colours({0x00FF00})},
        {"# code outside tags", "#rx##", "x#", Colours({kRed, kRed})},
        {"size= is text", "<size=99>x", "<size=99>x", nullptr},
        {"face= is text", "<face=黑体>x", "<face=黑体>x", nullptr},
        {"e= is text", "<e=b>x", "<e=b>x", nullptr},
        {"colour beside another key is text", "<c=255,e=b>x", "<c=255,e=b>x", nullptr},
        {"c= without digits is text", "<c=>x", "<c=>x", nullptr},
        {"color= with five digits is text", "<color=00ff0>x", "<color=00ff0>x", nullptr},
        {"notify is text", "<notify>", "<notify>", nullptr},
        {"url_text is text", "<url_text=http://e.com,a>", "<url_text=http://e.com,a>", nullptr},
        {"url_load is text", "<url_load=a,b>", "<url_load=a,b>", nullptr},
        {"url_btn is text", "<url_btn=a,Pic>", "<url_btn=a,Pic>", nullptr},
        {"z= is text", "<z=Pic>", "<z=Pic>", nullptr},
        {"m= is text", "<m=Pic>", "<m=Pic>", nullptr},
        {"http link", "<url=http://e.com/a>", "http://e.com/a",
         [](const auto& n) { EXPECT_TRUE(n[0]->flags & kLmNodeLabelFirst); }},
        {"https link", "<url=https://e.com>", "https://e.com",
         [](const auto& n) { EXPECT_EQ(n[0]->colour, kBlue); }},
        {"javascript: is text", "<url=javascript:alert(1)>", "<url=javascript:alert(1)>", nullptr},
        {"file: is text", "<url=file:///etc/passwd>", "<url=file:///etc/passwd>", nullptr},
        {"an option is text", "<url=-x>", "<url=-x>", nullptr},
        {"a path is text", "<url=C:\\a.exe>", "<url=C:\\a.exe>", nullptr},
        {"2 KB is text", "<url=" + longUrl + ">", "<url=" + longUrl + ">", nullptr},
        {"url= after a colour is text", "<c=255,url=http://e.com>", "<c=255,url=http://e.com>", nullptr},
    };
    // Links are switched on here, so a url_ tag that stays text was turned down by the strict
    // grammar and not for want of the link style.
    RunCases(cases, kLmRichLinks, true);
}

TEST_F(PlayerText, NoSubclassKeyIsOfferedAndEmoticonsNeedTwoCharacters)
{
    auto* view = MakeView<RecordingView>(300, 100, kLmRichLinks);
    // Only #中文 has two double-byte characters after the '#'. The codes #12ab and #abcd have none
    // and #中a has one, so they stay text and are not offered. The closing c=255 is taken by the
    // strict parser itself, without the hook.
    view->AppendPlayerText("<s=1><e=l>#中文#12ab#abcd#中a<c=255>");
    EXPECT_TRUE(view->attributeTags.empty()) << "strict text never reaches ApplyTagAttributes";
    EXPECT_EQ(view->objectTags, std::vector<std::string>{"#中文"});
    EXPECT_EQ(Text(view), "<s=1><e=l>#12ab#abcd#中a");
    view->attributeTags.clear();
    view->AppendText("<e=l>");
    EXPECT_EQ(view->attributeTags, std::vector<std::string>{"e=l"}) << "ordinary markup still offers them";
}

TEST_F(PlayerText, LinksOpenOnlyAsWebLinksNeverThroughTheView)
{
    lmtest::FakeXdgOpen xdg;
    auto* view = MakeView<RecordingView>(300, 100, kLmRichLinks | kLmRichSelectable);
    view->AppendPlayerText("<url=https://e.com/q?a=1&b=2>");
    const auto n = Nodes(view);
    view->OnLButtonDown(ScreenX(view, n[2]->x + 1), ScreenY(view, 2));
    Deliver();
    EXPECT_TRUE(view->opened.empty()) << "OpenLink (paths, signing) is never used for them";
    const auto calls = xdg.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // The whole address arrives as one argument with its '&' intact, which would not hold if it
    // went through a shell.
    EXPECT_EQ(calls[0], std::vector<std::string>{"https://e.com/q?a=1&b=2"});
}

}  // namespace
