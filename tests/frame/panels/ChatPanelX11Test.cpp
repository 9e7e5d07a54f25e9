// The side bar's chat in a real window on a private X server: hostile lines that players wrote
// show as text beside an emoticon; a click on an http(s) label opens it through xdg-open, a
// click on text that only looks like a link opens nothing. The presented frame is saved as
// ChatPanelX11.png.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmLinkLabel.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/panels/ChatBox.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/SubSystem.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/frame/panels/SidePanelTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeXdgOpen.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/PaintTestSupport.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

// Drives the chat with a real mouse: a scene supplies pictures and properties and builds the side
// bar, the test sends it chat records as events, finds glyphs by walking the box's nodes, and has
// xdotool click their screen positions while a fake xdg-open records what was opened. InitEngine
// has to come before the side bar is touched, since the scene creates it in OnCreate. The
// look-alike path is clicked before the web label, so a wrong opening would show up beside the one
// expected call.
class SideScene : public CFrameSceneBase {
public:
    void OnCreate() override
    {
        SetPaintOption(0x00203040);
        SetIntProperty(50007, 28);
        SetIntProperty(50008, 22);
        SetIntProperty(50009, 26);
        SetIntProperty(50011, 10);
        SetIntProperty(50013, 1341440);
        SetIntProperty(50014, 15098910);
        SetIntProperty(50015, 4210752);
        // Each picture is a flat block built in memory, w * h pixels of one colour (8 by 40 gives
        // 320), and is registered before the side bar exists so that it can be found by name from
        // the start.
        for (const auto& [name, w, h, colour] : std::vector<std::tuple<std::string, int, int, uint32_t>>{
                 {"SystemInputBar.pps", 8, 40, 0xFF808080u},
                 {"SystemChatBox1.pps", 8, 20, 0xFFF8F0E0u},
                 {"SystemChatBox2.pps", 8, 30, 0xFFFFFFF0u},
                 {"zvf打牌.pps", 20, 20, 0xFFE03020u},
             }) {
            const painttest::Bytes file =
                painttest::Pps32(w, h, std::vector<uint32_t>(size_t(w * h), colour), 0);
            LmResKey key{};
            GetResourceModule()->AddMemoryFile(&key, name, uint32_t(file.size()), file.data());
        }
        side = new CSubSystem;
        side->SetName("SubSystem");
        AddObject(side);
    }
    CSubSystem* side = nullptr;
};

TEST(ChatPanelX11, HostileLinesAreTextAndOnlyWebLabelsOpen)
{
    lmtest::XvfbServer x;
    // Both skips come before InitDisplay, so leaving here needs no ShutdownDisplay.
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;
    {
        lmtest::FakeXdgOpen xdg;
        sidetest::SideApp app;
        app.StartFields().userId = sidetest::kOwnUser;
        // This player's name carries a link tag too, so the speaker's part of a line is tested
        // along with its text.
        GamePlayerRecord* other = app.GetSeatRecord(1);
        *other = frametest::Player(sidetest::kOtherUser, 1, "<url=http://x.example/>坏人");
        CLumetraWnd wnd;
        const int left = 40, top = 30;
        // A popup window has no border or caption, so left and top are also the origin of the
        // drawn area, on which the click positions below build.
        ASSERT_TRUE(wnd.Create("聊天", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + 320, top + 400}, 0));
        auto* scene = new SideScene;
        app.frameScene = scene;
        ASSERT_NE(wnd.InitEngine(scene, nullptr), 0u);
        RECT r{0, 0, 320, 400};
        scene->side->SetRect(&r);
        const auto loop = lmtest::PumpDisplayUntil;
        auto tool = [&](std::vector<std::string> args) {
            args.insert(args.begin(), xdotool);
            return lmtest::RunTool(args);
        };
        auto* panel = dynamic_cast<CChatPanel*>(scene->FindObjectByName("ChatBox"));
        ASSERT_NE(panel, nullptr);
        CChatBox* box = panel->GetChatBox();
        const auto say = [&](const std::string& text) {
            std::vector<uint8_t> record(kChatRecordSize, 0);
            const int32_t user = sidetest::kOtherUser;
            std::memcpy(record.data(), &user, sizeof user);
            // At most 79 bytes go in at offset 48, so in a 128-byte record the last byte stays 0
            // and ends the text.
            std::memcpy(record.data() + 48, text.data(), std::min<size_t>(text.size(), 79));
            LmEvent e;
            scene->side->OnEvent(
                &MakeEvent(e, scene->side->GetId(), 80000058, reinterpret_cast<intptr_t>(record.data()), 0));
        };
        say("<url=file:///etc/passwd><z=zvf打牌><s=1440>大");
        say("<e=l>C:\\x.exe<> <url_btn=http://a.example/,zvf打牌>");
        say("看 #打牌 <url=http://ok.example/>");
        loop(600, nullptr);

        // Where the web label and the path that looks like a link stand on the screen.
        LmGlyphNode* web = nullptr;
        LmGlyphNode* path = nullptr;
        for (LmGlyphNode* n = box->GetHead(); n; n = n->next) {
            // The first label in the chain is taken. The two hostile lines stand before the good
            // one, so if either had produced a label, the click would land there and the URL check
            // would fail.
            if (!web && box->LinkLabelOfNode(n))
                web = n;
            if (!path && n->code[0] == 'C' && n->next && n->next->code[0] == ':')
                path = n;
        }
        ASSERT_NE(web, nullptr);
        ASSERT_NE(path, nullptr);
        const auto screen = [&](LmGlyphNode* n) {
            const int sx = left + int(box->GetTextCanvas()->GetLeft()) + n->x + 2;
            // The scroll offset is subtracted because n->y counts from the top of the whole text,
            // and half the height aims at the glyph's middle, 6 down for a height of 12.
            const int sy =
                top + int(box->GetTextCanvas()->GetTop()) + n->y - box->GetScrollY() + n->height / 2;
            return std::vector<std::string>{"mousemove", std::to_string(sx), std::to_string(sy)};
        };
        ASSERT_EQ(tool(screen(path)), 0);
        ASSERT_EQ(tool({"click", "1"}), 0);
        loop(400, nullptr);
        ASSERT_EQ(tool(screen(web)), 0);
        // Lets the window handle the move before the button goes down.
        loop(200, nullptr);
        ASSERT_EQ(tool({"click", "1"}), 0);
        loop(5000, [&] { return !xdg.Calls().empty(); });
        const auto calls = xdg.WaitForCalls(1, 1000);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], std::vector<std::string>{"http://ok.example/"});
        loop(300, nullptr);
        EXPECT_EQ(xdg.Calls().size(), 1u) << "nothing else opened";
        loop(100, nullptr);
        EXPECT_TRUE(SavePresentedFrame(wnd, "ChatPanelX11.png")) << "the screenshot artefact";
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "ChatPanelX11.png"));
        // The window goes while the display is still up; the end of the scope then destroys the
        // app and the fake opener before ShutdownDisplay.
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
