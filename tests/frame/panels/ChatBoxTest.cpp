// The chat box's markup (twips, bold growth, link runs, emoticon codes, caps), its link opener,
// its three-slice background, the chat panel's notice path and the emoticon picker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmLinkLabel.h"
#include "frame/panels/EmoticonPages.h"
#include "host/FolderLinks.h"
#include "host/Paths.h"
#include "host/Process.h"
#include "tests/frame/panels/SidePanelTestSupport.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/WebLinkRecorder.h"

namespace {

// Feeds markup strings to a chat box and checks the glyph nodes it lays out, then the links,
// background pixels and emoticon picker around it. The fixture builds a side bar before each test,
// and its helpers walk the box's node chain so that text, colour, height and link target can be
// compared node by node. Later classes swap a recording picker in through the creation hooks of
// the side bar and the panel. The link tests keep a recorder alive around OpenLink and wait
// wherever the opening finishes after the call returns.
class ChatBoxTest : public sidetest::SideFixture {
public:
    ChatBoxTest() { MakeSideBar(); }
    std::vector<LmGlyphNode*> Nodes()
    {
        std::vector<LmGlyphNode*> out;
        for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next)
            out.push_back(n);
        return out;
    }
    int Objects()
    {
        int n = 0;
        // Comparing with 0 turns the flag into 0 or 1; adding the masked value itself would count
        // the bit's value for each object.
        for (LmGlyphNode* g : Nodes())
            n += (g->flags & kLmNodeObject) != 0;
        return n;
    }
    std::string LinkTarget(LmGlyphNode* n)
    {
        auto* label = dynamic_cast<CLmLinkLabel*>(Box()->LinkLabelOfNode(n));
        return label ? label->GetTarget() : "";
    }
};

TEST_F(ChatBoxTest, LinkRunsEmoticonsAndCodes)
{
    struct Case {
        const char* name;
        bool links;
        const char* text;
        const char* shown;
        int linked;  // nodes in a link to "abc"
        uint32_t lastColour;
        // ChatText gives "#打牌" back for an emoticon and for plain text alike, so this count of
        // object nodes is what tells the two apart.
        int objects;
    };
    // Traced: in "<c=255><e=l>abc<>d" the three nodes of "abc" turn 0xFF0000 and underlined, and
    // the closing <> ends just the run, so "d" is 255 again. With links off the same <> is an
    // ordinary reset and "d" falls to 0.
    const Case cases[] = {
        {"url=l run", true, "<c=255><url=l>abc<>d", "abcd", 3, 255, 0},
        {"e=l run keeps the style before it", true, "<c=255><e=l>abc<>d", "abcd", 3, 255, 0},
        {"e=l without its closing <>", true, "<e=l>abc", "abc", 0, 0, 0},
        {"text before and after a run is no link", true, "x<e=l>abc<>y", "xabcy", 3, 0, 0},
        {"e=l with something between", true, "<e=l>abc<b>d<>e", "abc<b>de", 0, 0, 0},
        {"links off: the <> resets", false, "<c=255><e=l>abc<>d", "abcd", 0, 0, 0},
        {"emoticon", true, "a#打牌b", "a#打牌b", 0, 0, 1},
        {"unknown emoticon stays text", true, "a#打球b", "a#打球b", 0, 0, 0},
        {"two digits", true, "#12打牌", "#12打牌", 0, 0, 0},
        {"a letter that is no colour", true, "#x", "#x", 0, 0, 0},
        {"fewer than four bytes", true, "#ab", "#ab", 0, 0, 0},
        {"colour letter", true, "#Ry", "y", 0, 0x0000FF, 0},
    };
    for (const Case& c : cases) {
        Box()->Clear();
        Box()->EnableLinkObjects(c.links ? 1 : 0);
        Box()->ResetFont();
        Box()->AppendText(c.text);
        EXPECT_EQ(ChatText(), c.shown) << c.name;
        int linked = 0;
        for (LmGlyphNode* n : Nodes()) {
            if (LinkTarget(n) == "abc") {
                ++linked;
                EXPECT_EQ(n->colour, 0xFF0000u) << c.name;
                EXPECT_TRUE(n->flags & kLmNodeUnderline) << c.name;
            }
        }
        EXPECT_EQ(linked, c.linked) << c.name;
        EXPECT_EQ(Box()->GetLastNode()->colour, c.lastColour) << c.name;
        EXPECT_EQ(Objects(), c.objects) << c.name;
    }
}

TEST_F(ChatBoxTest, SizesInTwipsBoldGrowthAndCaps)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<int> heights;
    };
    // Traced: 15 twips make one pixel, so s=240 is 16 and bold adds 1 for 17, and s=180 is 12 plus
    // 1. In the third row each style change while bold grows the height again, "#R" included, from
    // 13 to 16, until <> returns to the default 12.
    const Case cases[] = {
        {"red chat style", "<c=255,e=b,s=240>x", {17}},
        {"welcome style", "<s=180,e=b>x", {13}},
        {"each tag in bold adds one", "<e=b>a<c=1>b<c=2>c#Rd<>e", {13, 14, 15, 16, 12}},
        {"size= wins over s=", "<s=240,size=20>x", {20}},
        {"s=1440 gets the cap of 30", "<s=1440>x", {30}},
        {"notify changes nothing", "<notify>x", {12}},
    };
    // This table has to run before the first notice below, because the notice lifts the cap to 300
    // and the s=1440 row would then exceed 30.
    for (const Case& c : cases) {
        Box()->Clear();
        Box()->ResetFont();
        Box()->AppendText(c.text);
        std::vector<int> heights;
        for (LmGlyphNode* n : Nodes())
            heights.push_back(n->height);
        EXPECT_EQ(heights, c.heights) << c.name;
    }
    // After the first notice the cap is 300, and the notice itself may use 3000.
    Panel()->AddNoticeText("<s=1440>n");
    EXPECT_EQ(Box()->GetMaxFontSize(), 300);
    // 1440 / 15 is 96, well over the 30 that the same tag got in the table, so the chat cap did
    // not hold the notice.
    EXPECT_EQ(Box()->GetLastNode()->height, 96);
    Box()->Clear();
    Panel()->AddText("<size=2000>x");
    EXPECT_EQ(Box()->GetLastNode()->height, 299) << "layout clamps what the cap lets through";
}

TEST_F(ChatBoxTest, NoticeTextGetsLinkObjectsOnlyWhileItIsAdded)
{
    // With links switched off first, a label on the notice shows that AddNoticeText turns them on
    // itself, and the flag check shows that it turns them off again.
    Box()->EnableLinkObjects(0);
    Panel()->AddNoticeText("<url=http://n.example/>");
    ASSERT_FALSE(Nodes().empty());
    EXPECT_EQ(LinkTarget(Nodes().front()), "http://n.example/");
    EXPECT_FALSE(Box()->GetStyleFlags() & kLmRichLinks);
    // Every line starts from the reset font.
    Box()->SetTextColor(255);
    Box()->SetFontSize(20);
    Panel()->AddText("y");
    EXPECT_EQ(Box()->GetLastNode()->colour, 0u);
    EXPECT_EQ(Box()->GetLastNode()->height, 12);
}

TEST_F(ChatBoxTest, BackgroundKeepsTheEndsOfANarrowPicture)
{
    // Red runs 10, 50 up to 210 and blue 200, 170 down to 50 across the six columns, so no two
    // columns share a colour and a pixel tells which column it came from.
    std::vector<uint32_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            px.push_back(0xFF000000u | uint32_t(x * 40 + 10) << 16 | uint32_t(200 - x * 30));
    const LmFrameInfo info = AddPicture("slices.pps", 6, 4, px);
    CLmCanvas* canvas = Box()->GetFrameCanvas();
    ASSERT_NE(canvas, nullptr);
    // The six columns split into ends of three: x 0 to 2 take columns 0 to 2, x 17 to 19 take
    // columns 3 to 5, and the 14 pixels between are filled from column 3 or 4.
    Box()->DrawFrameImage(&info, 0, 0, 20, 4);  // three slices
    Box()->DrawFrameImage(&info, 0, 10, 6, 4);  // the picture as it is, for reference
    const auto column = [&](int x) { return canvas->GetPixel(x, 11); };
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(canvas->GetPixel(x, 1), column(x)) << x;
        EXPECT_EQ(canvas->GetPixel(17 + x, 1), column(3 + x)) << x;
    }
    for (int x = 3; x < 17; ++x) {
        const uint32_t p = canvas->GetPixel(x, 1);
        EXPECT_TRUE(p == column(3) || p == column(4)) << x;
    }
    // A picture one column wide and heights of 0 draw nothing outside it and do not loop.
    const LmFrameInfo thin = AddPicture("thin.pps", 1, 2, {0xFF112233, 0xFF112233});
    Box()->DrawFrameImage(&thin, 0, 20, 20, 2);
    Box()->DrawFrameImage(&info, 0, 30, 20, 0);
}

TEST_F(ChatBoxTest, EmoticonPickerTogglesWithItsButton)
{
    auto* button = dynamic_cast<CLmButton*>(root->FindObjectByName("系统栏表情按钮"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Panel()->GetEmoticonPages(), nullptr);
    Send(19840396);
    CEmoticonPages* pages = Panel()->GetEmoticonPages();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->IsShown());
    EXPECT_TRUE(button->IsHeld());
    Send(19840396);
    EXPECT_FALSE(pages->IsShown());
    EXPECT_FALSE(button->IsHeld());
    Send(19840396);
    EXPECT_TRUE(pages->IsShown());
    EXPECT_EQ(Panel()->GetEmoticonPages(), pages) << "made once";
    // Losing the focus with the pointer elsewhere closes it.
    input->OnMouseMove(10, 10, 0);
    // The move has to be handled before the focus event, whose effect depends on where the pointer
    // stands.
    Deliver();
    LmEvent lost;
    Panel()->OnEvent(&MakeEvent(lost, Panel()->GetId(), 80001000, 0, 0));
    EXPECT_FALSE(pages->IsShown());
    EXPECT_FALSE(button->IsHeld());
}

// The picker's index: entries split at '|' characters (not trail bytes), those without '=' skipped.
class RecordingPages : public CEmoticonPages {
public:
    void AddEmoticon(const char* key, const char* code, int value) override
    {
        entries.push_back(std::string(key) + " " + code + " " + std::to_string(value));
    }
    void DrawPage() override { ++drawn; }
    std::vector<std::string> entries;
    int drawn = 0;
};

class IndexPanel : public CChatPanel {
protected:
    // Replaces the panel's own factory, so it must also do the registering: the pages join the
    // panel's objects first, then become an owned child.
    CEmoticonPages* CreateEmoticonPages() override
    {
        auto* pages = new RecordingPages;
        AddObject(pages);
        AttachChild(pages, LM_CHILD_OWNED);
        return pages;
    }
};

class IndexSideBar : public CSubSystem {
public:
    void CreateChatPanel() override
    {
        auto* panel = new IndexPanel;
        AddObject(panel);
        AttachChild(panel, LM_CHILD_OWNED);
    }
};

class EmoticonIndexTest : public sidetest::SideFixture {};

TEST_F(EmoticonIndexTest, EntriesInOrderSplitAtCharacters)
{
    // Three of the five pieces have a '='. "哭" and the empty piece between the two bars are
    // dropped, and 亅 is there because its second byte equals '|', where a split by bytes would cut
    // it.
    const std::string index = "打牌=3|哭|亅=5||笑=7";
    LmResKey key{};
    resources->AddMemoryFile(&key, "表情索引.text", uint32_t(index.size()), index.data());
    MakeSideBar<IndexSideBar>();
    Send(19840396);
    auto* pages = dynamic_cast<RecordingPages*>(Panel()->GetEmoticonPages());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->entries, (std::vector<std::string>{"打牌 #打牌 3", "亅 #亅 5", "笑 #笑 7"}));
    EXPECT_EQ(pages->drawn, 1);
}

// ---- links ---------------------------------------------------------------------------------------
// Without an application the web pages go straight to the link opener.
class ChatLinkTest : public lmtest::ControlFixture {};

TEST_F(ChatLinkTest, OnlyRegisteredFoldersAndWebPagesOpen)
{
    lmtest::WebLinkRecorder opener;
    lmtest::FakeXdgOpen xdg;
    auto* box = Add(new CChatBox);
    box->Create(200, 100, 1039, 512);
    const std::string folder = host::GetDataFolder() + "shots/";
    ASSERT_TRUE(host::CreateFolders(folder));
    const std::string token = host::RegisterFolderLink(folder);
    EXPECT_EQ(host::RegisterFolderLink(folder), token) << "one token a folder";
    // The prefix is 17 characters long, so 1007 more bring the link to exactly 1024, a length that
    // is refused.
    const std::string long1024 = "http://a.example/" + std::string(1024 - 17, 'x');
    struct Case {
        std::string target;
        const char* web;  // what the opener got, "" none
        bool folder;
    };
    const Case cases[] = {
        {token, "", true},
        {"folder:999", "", false},
        {token + "x", "", false},
        {"http://a.example/p?q=1", "http://a.example/p?q=1", false},
        {"HTTPS://b.example/", "HTTPS://b.example/", false},
        {"C:\\x.exe", "", false},
        {"file:///etc/passwd", "", false},
        {"javascript:alert(1)", "", false},
        {"-x", "", false},
        {long1024, "", false},
        {folder, "", false},
    };
    size_t webCalls = 0, folderCalls = 0;
    for (const Case& c : cases) {
        box->OpenLink(c.target.c_str());
        if (*c.web) {
            ++webCalls;
            // The opener has recorded the page by the time OpenLink returns, so the count is
            // checked at once, and before back(), which needs a list that is not empty.
            ASSERT_EQ(opener.Opened().size(), webCalls) << c.target;
            EXPECT_EQ(opener.Opened().back(), c.web);
        }
        EXPECT_EQ(opener.Opened().size(), webCalls) << c.target;
        if (c.folder) {
            ++folderCalls;
            // xdg-open is a separate process, so its call can arrive after OpenLink returns and
            // has to be waited for.
            const auto calls = xdg.WaitForCalls(folderCalls);
            ASSERT_EQ(calls.size(), folderCalls);
            EXPECT_EQ(calls.back(), std::vector<std::string>{folder});
        }
    }
    // Gives a process started by a refused target time to show up before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(xdg.Calls().size(), folderCalls) << "nothing else started xdg-open";
}

// With the application, web pages take its opener: signed only for the room's hosts.
TEST_F(ChatBoxTest, WebPagesGoThroughTheApplicationSignedForAllowedHosts)
{
    lmtest::WebLinkRecorder opener;
    app.SetSignWaitMs(10);
    std::strcpy(app.RoomRecord().noticeHost, "notice.example");
    Box()->OpenLink("https://notice.example/a");
    Box()->OpenLink("https://other.example/b");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Unlike the direct path above, these pages may open after OpenLink returns, so the test polls
    // for up to 10 seconds and leaves a timeout to the size check.
    while (opener.Opened().size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> opened = opener.Opened();
    ASSERT_EQ(opened.size(), 2u);
    // The two openings may arrive in either order; sorted, "notice" comes before "other".
    std::sort(opened.begin(), opened.end());
    // rfind from position 0 is a prefix test, so the value after "sign=" is left open.
    EXPECT_EQ(opened[0].rfind("https://notice.example/a?uid=1001&sign=", 0), 0u) << opened[0];
    EXPECT_EQ(opened[1], "https://other.example/b");
}

}  // namespace
