// Hostile chat from the Python game-server peer: the client's own connection receives the lines
// as the server's chat notifications, the main window's way into the notification sink delivers
// them, and the side bar's chat box shows text, emoticons and http(s) labels only; a click on a
// label opens nothing but its web page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LmSprite.h"
#include "frame/core/FrameIds.h"
#include "frame/core/GameNotifySink.h"
#include "host/FolderLinks.h"
#include "host/Paths.h"
#include "host/Process.h"
#include "server/ServerConfig.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/frame/panels/SidePanelTestSupport.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/WebLinkRecorder.h"
#include "util/KvxMessage.h"

namespace {

using sidetest::kOtherUser;

constexpr int32_t kClearChat = 19840395;                 // the side bar empties its chat box
constexpr char kNick[] = "<url=http://x.e/>#打牌<z=a>";  // fits the 32-byte field

class PeerSideApp : public frametest::ConnApp {
public:
    CFrameSceneBase* GetFrameScene() override { return frameScene; }
    CFrameSceneBase* frameScene = nullptr;
};

// The AES key of the client's game channel (block 2 of the test key table), in hex.
std::string ChannelKeyHex()
{
    const std::vector<uint8_t> keys = lmtest::TestKeyTable();
    std::string hex;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof(two), "%02x", keys[size_t(2 * kKeyBlockSize + i)]);
        hex += two;
    }
    return hex;
}

class ChatPeerNet : public sidetest::SideFixtureOf<PeerSideApp> {
public:
    ChatPeerNet()
    {
        root->SetIntProperty(50015, 4210752);
        app.sink = &sink;
    }

    void SetUp() override
    {
        host::EnsureMessageQueue();
        frametest::SetOwnValues(app);
        lmtest::PeerOptions options;
        options.keyHex = ChannelKeyHex();
        options.cipherFlags = 0x100;
        std::string why;
        bool missing = false;
        if (!peer.Start(options, &why, &missing)) {
            if (missing)
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        frametest::WriteTestKeyTable();
        app.connection = &connection;
        ASSERT_TRUE(connection.InitCodec());
        connection.SetNotifyThread(host::GetCurrentThreadId());
        int failure = 0;
        ASSERT_TRUE(connection.ConnectServer("", "127.0.0.1", peer.Port(), &failure)) << failure;
        MakeSideBar();
        SetPlayer(1, kOtherUser, kNick, 0);
    }

    void TearDown() override
    {
        connection.Disconnect();
        // The notifications posted meanwhile are freed (other messages stay: paints repeat).
        host::MSG msg;
        while (host::PeekMessage(&msg, 0, WM_KVX_NOTIFY, WM_KVX_NOTIFY, host::PM_REMOVE))
            KvxFreePosted(reinterpret_cast<KvxEnvelope*>(msg.wParam),
                          reinterpret_cast<KvxMessage*>(msg.lParam));
        peer.Stop();
    }

    // The peer sends the body back as notification id; it goes to the sink as the main window
    // hands it over.
    void Notify(int32_t id, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> request(4 + body.size());
        KvxWriteInt32(request.data(), id);
        std::memcpy(request.data() + 4, body.data(), body.size());
        std::string text;
        int length = int(request.size());
        int code = 0;
        uint8_t* reply = nullptr;
        ASSERT_TRUE(connection.SendRequest(text, lmtest::kPeerNotify, length, request.data(), code, reply, 1))
            << text;
        delete[] reply;
        EXPECT_EQ(code, lmtest::kPeerOk);
        bool delivered = false;
        for (const lmtest::ServerNotice& n : lmtest::CollectNotices(id, 5000)) {
            if (n.id != id || n.socket != connection.GetSocket())
                continue;
            ASSERT_EQ(n.body, body) << id;
            sink.Deliver(n.id, n.body.data(), int(n.body.size()));
            delivered = true;
        }
        ASSERT_TRUE(delivered) << id;
    }

    // A chat line (201210): the user, the text at 48 up to the record's 128 bytes.
    static std::vector<uint8_t> ChatBody(const std::string& text)
    {
        std::vector<uint8_t> body(kChatRecordSize, 0);
        KvxWriteInt32(body.data(), kOtherUser);
        std::memcpy(body.data() + 48, text.data(), std::min(text.size(), body.size() - 48));
        return body;
    }
    // A table echo (211200) of kind 8: the text at 36, 128 bytes at least, no NUL after a long
    // text.
    static std::vector<uint8_t> EchoBody(const std::string& text)
    {
        std::vector<uint8_t> body(std::max(kEchoRecordSize, 36 + text.size()), 0);
        KvxWriteInt32(body.data(), kOtherUser);
        KvxWriteInt32(body.data() + 8, 8);
        std::memcpy(body.data() + 36, text.data(), text.size());
        return body;
    }

    // Text, emoticons (as many as given) and web-only http(s) labels only, sizes as the
    // default; the distinct labels.
    std::vector<CLmLinkLabel*> CheckNodes(const std::string& text, int emoticonsWanted)
    {
        int emoticons = 0;
        std::vector<CLmLinkLabel*> labels;
        std::set<CLmObject*> seen;
        for (LmGlyphNode* n = Box()->GetHead(); n; n = n->next) {
            if (n->flags & kLmNodeObject) {
                int32_t id = 0;
                std::memcpy(&id, n->code, sizeof id);
                auto* sprite = dynamic_cast<CLmSprite*>(root->FindObjectById(id));
                EXPECT_NE(sprite, nullptr) << text << ": an object node that is no emoticon";
                if (sprite) {
                    EXPECT_STREQ(sprite->GetKindText(), "#打牌") << text;
                }
                ++emoticons;
                continue;
            }
            EXPECT_LE(n->height, 12) << text << ": sizes stay";
            CLmObject* link = Box()->LinkLabelOfNode(n);
            if (!link || !seen.insert(link).second)
                continue;
            auto* label = dynamic_cast<CLmLinkLabel*>(link);
            EXPECT_NE(label, nullptr) << text;
            if (!label)
                continue;
            EXPECT_TRUE(label->IsWebOnly()) << text;
            EXPECT_TRUE(host::IsWebLink(label->GetTarget())) << text << " -> " << label->GetTarget();
            labels.push_back(label);
        }
        EXPECT_EQ(emoticons, emoticonsWanted) << text;
        return labels;
    }

    lmtest::PeerProcess peer;
    CGameConnection connection;
    CGameNotifySink sink;
};

// What a line of plain text and tags that show as text looks like: "<>" (the end of a style)
// is the only tag taken, "##" is one '#'.
std::string Shown(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "<>") == 0) {
            ++at;
            continue;
        }
        at += text.compare(at, 2, "##") == 0;
        out += text[at];
    }
    return out;
}

struct HostileCase {
    std::string text;
    int emoticons;      // in both lines together
    bool verbatim;      // both lines show the text as written, but for the "<>" that ends a style
    std::string opens;  // what a click on each label opens ("" nothing)
};

TEST_F(ChatPeerNet, HostileLinesFromThePeerShowAsTextAndOpenOnlyWebPages)
{
    lmtest::WebLinkRecorder opener;
    lmtest::FakeXdgOpen xdg;
    // A folder the client registered: a player's line must not reach it either.
    const std::string folder = host::GetDataFolder() + "shots/";
    ASSERT_TRUE(host::CreateFolders(folder));
    const std::string token = host::RegisterFolderLink(folder);
    const std::string shadow = "<e=l>C:\\x.exe<><url=" + token + ">";
    std::string fill92;
    while (fill92.size() < 92)
        fill92 += shadow;
    fill92.resize(92);
    const HostileCase cases[] = {
        {"<url=file:///etc/passwd>", 0, true, ""},
        {"<url=C:\\Windows\\x.exe>", 0, true, ""},
        {"<url=javascript:alert(1)>", 0, true, ""},
        {"<url=-x>", 0, true, ""},
        {"<url=" + token + ">", 0, true, ""},
        {"<url_text=" + token + ",点我>", 0, true, ""},
        {"<url_btn=http://a.example/,btnFace>", 0, true, ""},
        {"<url_load=http://a.example/,b>", 0, true, ""},
        {"<e=l>C:\\Windows\\system32<>", 0, true, ""},
        {"<e=l>D:\\data\\a.bat<>", 0, true, ""},
        {"<url=l>\\\\host\\share<>", 0, true, ""},
        {"<z=btnFace><m=btnFace><z=qz系统通知><m=qz系统通知>", 0, true, ""},
        {"<s=1440>大<size=200>大<face=黑体>字", 0, true, ""},
        {"<notify><bmp=btnFace>#打牌", 2, false, ""},
        {std::string(200, '#'), 0, true, ""},
        {"<url=http://ok.example/x>", 0, false, "http://ok.example/x"},
        {"<url=https://ok.example/s?a=1>", 0, false, "https://ok.example/s?a=1"},
        {std::string(92, 'A'), 0, true, ""},
        {fill92, 0, true, ""},
    };
    size_t opened = 0;
    for (const HostileCase& c : cases) {
        Send(kClearChat);
        Notify(kNoteChatMessage, ChatBody(c.text));
        Notify(kNoteTableChat, EchoBody(c.text));
        if (HasFatalFailure())
            return;
        const std::string chat = ChatText();
        // The nickname's markup is text too, on both lines.
        const std::string who = std::string(" ") + kNick + "说: ";
        ASSERT_EQ(chat.rfind(who, 0), 0u) << c.text << ": " << chat;
        EXPECT_NE(chat.find("\n" + who), std::string::npos) << c.text << ": " << chat;
        if (c.verbatim) {
            // The side bar reads 80 bytes of a chat line, 92 of an echo.
            EXPECT_EQ(chat, who + Shown(c.text.substr(0, 80)) + "\n" + who + Shown(c.text.substr(0, 92)));
        }
        const std::vector<CLmLinkLabel*> labels = CheckNodes(c.text, c.emoticons);
        EXPECT_EQ(labels.size(), c.opens.empty() ? 0u : 2u) << c.text;
        for (CLmLinkLabel* label : labels) {
            label->Click(0, 0);
            Deliver();
        }
        opened += labels.size();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (opener.Opened().size() < opened && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<std::string> links = opener.Opened();
        ASSERT_EQ(links.size(), opened) << c.text;
        for (size_t i = opened - labels.size(); i < opened; ++i)
            EXPECT_EQ(links[i], c.opens) << c.text;
    }
    EXPECT_EQ(opened, 4u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(xdg.Calls().empty()) << "no folder, file or program opened";
}

}  // namespace
