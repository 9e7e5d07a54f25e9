// The side bar's chat: the cut and the flood guard of sent lines, the lines of the table, the
// hostile lines players can write, and the whole flow through the game server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmSprite.h"
#include "frame/core/FrameIds.h"
#include "host/Clock.h"
#include "host/Process.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/panels/SidePanelTestSupport.h"
#include "util/KvxMessage.h"

namespace {

using sidetest::kOtherUser;
using sidetest::kOwnUser;
using sidetest::Record;

class ChatTest : public sidetest::SideFixture {
public:
    ChatTest()
    {
        root->SetIntProperty(50015, 4210752);
        MakeSideBar();
    }
    // Moves the clock to the tick count given (forward, through the wrap when needed).
    void SetTick(uint32_t tick) { clock.AdvanceMs(uint32_t(tick - host::GetTickCount())); }
    void Echo(int userId, int kind, const std::string& text)
    {
        Record r(kEchoRecordSize);
        r.Word(0, userId).Word(8, kind).Text(36, text);
        Send(80000059, r.P1());
    }
    void PlayerChat(int userId, const std::string& text)
    {
        Record r(kChatRecordSize);
        r.Word(0, userId).Text(48, text);
        Send(80000058, r.P1());
    }
    // The chat box holds text, web-only labels of http(s) links and emoticons (as many as
    // given), nothing else; and no size beyond the default.
    void ExpectTextAndWebLinksOnly(const std::string& text, int emoticonsWanted)
    {
        int emoticons = 0;
        for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next) {
            if (n->flags & kLmNodeObject) {
                int32_t id = 0;
                std::memcpy(&id, n->code, sizeof id);
                auto* sprite = dynamic_cast<CLmSprite*>(root->FindObjectById(id));
                ASSERT_NE(sprite, nullptr) << text;
                EXPECT_STREQ(sprite->GetKindText(), "#打牌") << text;
                ++emoticons;
                continue;
            }
            EXPECT_LE(n->height, 12) << text << ": sizes stay";
            if (CLmObject* link = Box()->LinkLabelOfNode(n)) {
                auto* label = dynamic_cast<CLmLinkLabel*>(link);
                ASSERT_NE(label, nullptr) << text;
                EXPECT_TRUE(label->IsWebOnly()) << text;
                EXPECT_TRUE(host::IsWebLink(label->GetTarget())) << text << " -> " << label->GetTarget();
            }
        }
        EXPECT_EQ(emoticons, emoticonsWanted) << text;
    }
    // The chat box's nodes in order.
    std::vector<LmGlyphNode*> Nodes()
    {
        std::vector<LmGlyphNode*> out;
        for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next)
            out.push_back(n);
        return out;
    }
};

TEST_F(ChatTest, SentLineIsCutAtItsLimitOnAWholeCharacter)
{
    const std::string a59(59, 'a'), a249(249, 'a');
    struct Case {
        const char* name;
        bool member;
        std::string text;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"70 bytes: the first 60", false, std::string(70, 'x'), {std::string(60, 'x')}},
        {"a character across byte 60 is left out", false, a59 + "中文", {a59}},
        {"a character ending at byte 60 stays",
         false,
         std::string(58, 'a') + "中文",
         {std::string(58, 'a') + "中"}},
        {"member: 250 bytes", true, std::string(300, 'm'), {std::string(250, 'm')}},
        {"member: a character across byte 250", true, a249 + "中", {a249}},
        {"nothing to send", false, "", {}},
    };
    for (const Case& c : cases) {
        app.GetSeatRecord(0)->flags = c.member ? kPlayerFlagMember : 0;
        connection.sent.clear();
        clock.AdvanceMs(5000);
        side->SendChatLine(c.text.c_str());
        EXPECT_EQ(connection.sent, c.sent) << c.name;
    }
}

TEST_F(ChatTest, FloodGuardKeepsTwoSecondsBetweenLines)
{
    struct Step {
        uint32_t tick;
        bool sent;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"1999 ms apart: dropped; 2000: sent", {{50000, true}, {51999, false}, {52000, true}}},
        {"the first line at tick 0 goes", {{0, true}, {1999, false}, {2000, true}}},
        {"across the wrap of the tick count", {{0xFFFFFC18u, true}, {500, false}, {1000, true}}},
    };
    for (const Case& c : cases) {
        // A fresh side bar: its guard starts as never sent.
        scene->DetachAllChildren();
        root->DeleteObject(side, 0);
        Tick();
        MakeSideBar();
        std::vector<bool> got;
        for (const Step& s : c.steps) {
            SetTick(s.tick);
            const size_t before = connection.sent.size();
            side->SendChatLine("hi");
            got.push_back(connection.sent.size() > before);
        }
        std::vector<bool> want;
        for (const Step& s : c.steps)
            want.push_back(s.sent);
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST_F(ChatTest, RedChatAndOfflineSkipTheGuardAndOfflineEchoesLocally)
{
    app.GetSeatRecord(0)->flags = kPlayerFlagRedChat;
    side->SendChatLine("一");
    side->SendChatLine("二");
    EXPECT_EQ(connection.sent.size(), 2u);
    EXPECT_EQ(ChatText(), "") << "online, the server's echo shows the line";

    app.GetSeatRecord(0)->flags = 0;
    app.SetOfflineMode(1);
    side->SendChatLine("三");
    side->SendChatLine("四<c=255>");
    EXPECT_EQ(connection.sent.size(), 4u);
    EXPECT_EQ(ChatText(), " 我说: 三\n 我说: 四\n");
    // The own colour on the label and the words.
    for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next) {
        if (n->code[0] == 0xCE && n->code[1] == 0xD2) {  // 我
            EXPECT_EQ(n->colour, 1341440u);
        }
    }
}

TEST_F(ChatTest, LinesOfTheTable)
{
    PlayerChat(kOtherUser, "你好");
    EXPECT_EQ(ChatText(), " 小红说: 你好\n");
    const std::vector<LmGlyphNode*> nodes = Nodes();
    EXPECT_EQ(nodes[1]->colour, 15098910u) << "the name";
    EXPECT_EQ(nodes[6]->colour, 4210752u) << "the words";

    // Echoes of kind 8 bring no line break of their own; kind 2 is the server's text.
    Send(19840395);
    Echo(kOwnUser, 8, "hi");
    Echo(kOtherUser, 8, "yo\r\n");
    Echo(kOwnUser, 2, "<c=255>系统\r\n");
    Echo(777, 8, "nobody");  // no nickname: nothing
    Echo(kOwnUser, 5, "other kind");
    EXPECT_EQ(ChatText(), " 我说: hi 小红说: yo\n系统\n");

    // A red-chat player's words are red, bold and 240 twips (16) plus one.
    Send(19840395);
    app.GetSeatRecord(1)->flags = kPlayerFlagRedChat | kPlayerFlagMember;
    PlayerChat(kOtherUser, "大");
    const std::vector<LmGlyphNode*> red = Nodes();
    ASSERT_GE(red.size(), 2u);
    LmGlyphNode* last = red[red.size() - 2];  // before the line feed
    EXPECT_EQ(last->colour, 255u);
    EXPECT_TRUE(last->flags & kLmNodeBold);
    EXPECT_EQ(last->height, 17);
}

// What players write shows as text: no picture, button or object but emoticons, and no link but
// http(s) labels that open only through the web-link opener.
TEST_F(ChatTest, HostileLinesShowAsText)
{
    const std::string full128(128, 'A');
    const char* hostile[] = {
        "<url=file:///etc/passwd>",
        "<url=C:\\x.exe>",
        "<url=javascript:alert(1)>",
        "<url=-x>",
        "<url_text=folder:1,点我>",
        "<url_text=http://a.example/,点我>",
        "<url_btn=http://a.example/,btnFace>",
        "<url_load=http://a.example/,b>",
        "<e=l>C:\\Windows<>",
        "<url=l>folder:1<>",
        "<z=btnFace><m=btnFace><z=qz系统通知>",
        "<s=1440>大<size=200>大<face=黑体>字",
        "<notify>#打牌#打球#1#ab#",
        "<url=http://ok.example/x>",
        "#<c=255><c=255>#<>",
    };
    std::vector<std::string> texts(std::begin(hostile), std::end(hostile));
    texts.push_back(std::string(200, '#'));
    for (const std::string& text : texts) {
        Send(19840395);
        PlayerChat(kOtherUser, text);
        Echo(kOtherUser, 8, text);
        Echo(kOwnUser, 8, text);
        app.SetOfflineMode(1);
        clock.AdvanceMs(3000);
        side->SendChatLine(text.c_str());
        app.SetOfflineMode(0);
        ExpectTextAndWebLinksOnly(text, text.find("#打牌") != std::string::npos ? 4 : 0);
    }
    // A chat record without a NUL: its text stops at the record's end.
    Send(19840395);
    PlayerChat(kOtherUser, full128);
    EXPECT_EQ(ChatText(), " 小红说: " + std::string(80, 'A') + "\n");
    Send(19840395);
    Echo(kOtherUser, 8, full128);
    EXPECT_EQ(ChatText(), " 小红说: " + std::string(92, 'A'));
}

TEST_F(ChatTest, MarkupInNicknamesIsText)
{
    std::strcpy(app.GetSeatRecord(1)->nickname, "<url=http://x.example/>#打牌");
    PlayerChat(kOtherUser, "");
    Echo(kOtherUser, 8, "a");
    EXPECT_EQ(ChatText(), " <url=http://x.example/>#打牌说: \n <url=http://x.example/>#打牌说: a");
    for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next) {
        EXPECT_FALSE(n->flags & kLmNodeObject);
        EXPECT_EQ(Box()->LinkLabelOfNode(n), nullptr);
    }
}

// ---- through the game server --------------------------------------------------------------------
class NetSideApp : public frametest::ConnApp {
public:
    CFrameSceneBase* GetFrameScene() override { return frameScene; }
    CFrameSceneBase* frameScene = nullptr;
};

class ChatServerNet : public sidetest::SideFixtureOf<NetSideApp> {
public:
    void ExpectTextAndWebLinksOnly(const std::string& text, int emoticonsWanted)
    {
        int emoticons = 0;
        for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next) {
            if (n->flags & kLmNodeObject) {
                ++emoticons;
                continue;
            }
            EXPECT_LE(n->height, 12) << text;
            if (auto* label = dynamic_cast<CLmLinkLabel*>(Box()->LinkLabelOfNode(n))) {
                EXPECT_TRUE(label->IsWebOnly()) << text;
                EXPECT_TRUE(host::IsWebLink(label->GetTarget())) << text;
            }
        }
        EXPECT_EQ(emoticons, emoticonsWanted) << text;
    }
};

TEST_F(ChatServerNet, TypedLineGoesOutAndComesBackAsTheEcho)
{
    host::EnsureMessageQueue();
    frametest::SetOwnValues(app);
    lmtest::InProcessServer server(lmtest::TestServerConfig());
    frametest::WriteTestKeyTable();
    CGameConnection connection;
    app.connection = &connection;
    ASSERT_TRUE(connection.InitCodec());
    connection.SetNotifyThread(host::GetCurrentThreadId());
    int failure = 0;
    ASSERT_TRUE(connection.ConnectServer("", "127.0.0.1", server.Port(), &failure));
    std::string text;
    ASSERT_TRUE(connection.EnterGame(text)) << text;
    MakeSideBar();

    // 61 characters at most reach the server; the member's 250 are cut there.
    app.GetSeatRecord(frametest::kOwnChair)->flags = 0;
    side->SendChatLine("你好，<c=255>红字#打牌");
    std::vector<lmtest::ServerNotice> notices = lmtest::CollectNotices(kNoteTableChat, 10000);
    ASSERT_FALSE(notices.empty());
    ASSERT_EQ(notices.back().id, kNoteTableChat);
    std::vector<uint8_t> body = notices.back().body;
    body.resize(std::max(body.size(), kEchoRecordSize));
    Send(80000059, reinterpret_cast<intptr_t>(body.data()));
    // The emoticon came back as one picture (its copy text is its code).
    // The server ends the line, so the next one starts below it.
    EXPECT_EQ(ChatText(), " 我说: 你好，红字#打牌\n");
    int objects = 0;
    for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next)
        objects += (n->flags & kLmNodeObject) != 0;
    EXPECT_EQ(objects, 1);

    // Another client at the table writes hostile lines: as a chat line (relayed) and as a line
    // the server echoes to everyone.
    auto peer = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*peer, server.Port()));
    const int peerChair = 1;
    uint8_t enter[108] = {};
    KvxWriteInt32(enter + 0, kOtherUser);
    KvxWriteInt32(enter + 16, frametest::kOwnTable);
    KvxWriteInt32(enter + 20, peerChair);
    ASSERT_EQ(lmtest::SendServerRequest(*peer, kReqEnterGame, enter, sizeof(enter), true).code,
              kReplyEntered);
    SetPlayer(peerChair, kOtherUser, "<url=http://x.example/>坏", 0);
    const char* hostile[] = {
        "<url=file:///etc/passwd>", "<url_btn=http://a.example/,btnFace>",
        "<z=btnFace><m=qz蓝钻>",    "<e=l>C:\\x.exe<>",
        "<s=1440>大<face=黑体>字",  "<url=http://ok.example/>",
        "#打牌###############",
    };
    for (const char* line : hostile) {
        Send(19840395);
        for (int32_t id : {kReqChat, kReqChatText}) {
            std::vector<uint8_t> chat(128, 0);
            std::memcpy(chat.data() + 48, line, std::strlen(line));
            lmtest::SendServerRequest(*peer, id, chat.data(), 128, false);
            const int32_t arrives = id == kReqChat ? kNoteChatMessage : kNoteTableChat;
            // The peer gets its own copy of the echo: wait for the one of this client.
            bool delivered = false;
            for (int round = 0; round < 20 && !delivered; ++round) {
                for (lmtest::ServerNotice& n : lmtest::CollectNotices(arrives, 500)) {
                    if (n.id != arrives || n.socket == peer->GetSocket() || delivered)
                        continue;
                    n.body.resize(std::max(n.body.size(), kChatRecordSize));
                    Send(arrives == kNoteChatMessage ? 80000058 : 80000059,
                         reinterpret_cast<intptr_t>(n.body.data()));
                    delivered = true;
                }
            }
            ASSERT_TRUE(delivered) << line << " " << id;
        }
        EXPECT_NE(ChatText().find("<url=http://x.example/>坏说: "), std::string::npos)
            << line << ": " << ChatText();
        ExpectTextAndWebLinksOnly(line, std::string(line).find("#打牌") == 0 ? 2 : 0);
    }
    peer->Close();
    connection.Disconnect();
    lmtest::CollectNotices(0, 0);
}

}  // namespace
