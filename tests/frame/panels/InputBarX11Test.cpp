// The input bar and the emoticon picker in a real engine window on a private X server: a
// Chinese line pasted and typed with xdotool, then Enter, reaches the side bar as its submit event, the
// quick-chat button opens the phrase menu and a phrase click comes back as its event, the
// picker previews the hovered emoticon and a click hands over its code; on the real side bar a
// typed line goes to the game server and its echo comes back as a chat line. Frames are saved
// as InputBarX11.png, InputBarX11-typed.png and InputBarX11-echo.png in the working folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmArea.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPopupMenu.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/panels/ChatBox.h"
#include "frame/panels/ChatPanel.h"
#include "frame/panels/EmoticonPages.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/SubSystem.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Window.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IgnoreLibraryAllocations.h"
#include "tests/support/PaintTestSupport.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace host;

struct Log {
    std::vector<std::string> submitted;
    std::vector<std::string> phrases;
    std::vector<std::string> emoticons;
    int quickChat = 0;
};

// The side bar's part in this: it records and, as the side bar does, opens the phrase menu.
class SideBar : public CLmArea {
public:
    explicit SideBar(Log* log) : log_(log) {}
    int OnEvent(LmEvent* e) override
    {
        switch (e->eventId) {
        case kInputBarSubmitted:
            log_->submitted.push_back(reinterpret_cast<const char*>(e->p1));
            LmFreeEventBlock(reinterpret_cast<void*>(e->p1));
            if (bar)
                bar->ClearInput();
            return 1;
        case kInputBarQuickChat:
            ++log_->quickChat;
            if (bar)
                bar->TogglePhraseMenu();
            return 1;
        case kInputBarPhrase:
            log_->phrases.push_back(reinterpret_cast<const char*>(e->p1));
            if (CLmObject* menu = FindObjectById(int32_t(e->p2)))
                menu->Hide();
            return 1;
        case kEmoticonLeftPick:
            log_->emoticons.push_back(reinterpret_cast<const char*>(e->p1));
            return 1;
        default:
            return CLmArea::OnEvent(e);
        }
    }
    CInputBar* bar = nullptr;

private:
    Log* log_;
};

void AddPicture(CLmResourceModule* resources, const std::string& name, int w, int h, uint32_t colour,
                int frames = 1)
{
    std::vector<uint32_t> px;
    for (int f = 0; f < frames; ++f)
        px.insert(px.end(), size_t(w) * size_t(h), colour + uint32_t(f) * 0x101010);
    const painttest::Bytes file = painttest::Pps32(w, h, px, LM_IMG_ALPHA);
    LmResKey key{};
    resources->AddMemoryFile(&key, name, uint32_t(file.size()), file.data());
}

class Scene : public CLmArea {
public:
    explicit Scene(Log* log) : log_(log) {}
    void OnCreate() override
    {
        SetPaintOption(0x00302010);
        CLmResourceModule* r = GetResourceModule();
        AddPicture(r, "SystemInputBar.pps", 120, 70, 0xFF506070);
        AddPicture(r, "InputBoxBkg.pps", 60, 24, 0xFFE0F0E0);
        AddPicture(r, "btnQuickChat.pps", 16, 16, 0xFF3050A0, 4);
        AddPicture(r, "btnSendChat.pps", 40, 20, 0xFF20A040, 4);
        AddPicture(r, "zvf向前翻页.pps", 30, 30, 0xFF404040, 4);
        AddPicture(r, "zvf向后翻页.pps", 30, 30, 0xFF404040, 4);
        for (int n = 0; n < 12; ++n) {
            const std::string key = "e" + std::to_string(n);
            AddPicture(r, "zvfs" + key + ".pps", 32, 32, 0xFFC02000 + uint32_t(n) * 0x1008);
            AddPicture(r, "zvf" + key + ".pps", 40, 40, 0xFF802000 + uint32_t(n) * 0x1008, 3);
        }

        side = new SideBar(log_);
        AddObject(side);
        side->SetName("SubSystem");
        bar = new CInputBar;
        AddObject(bar);
        side->bar = bar;
        bar->SetSize(300, 70);
        bar->SetPos(200, 330);
        bar->Layout();
        bar->Show();
        for (const char* phrase : {"大家好！", "快点出牌吧。", "再来一局"})
            bar->AddQuickPhrase(phrase);

        picker = new CEmoticonPages;
        AddObject(picker);
        picker->Create(4, 3, 32, 2);
        for (int n = 0; n < 12; ++n) {
            const std::string key = "e" + std::to_string(n);
            picker->AddEmoticon(key.c_str(), ("#" + key).c_str(), n);
        }
        picker->SetPos(380, 120);
        picker->Show();
        picker->SetGrid(4, 3);
        picker->Update();
    }
    SideBar* side = nullptr;
    CInputBar* bar = nullptr;
    CEmoticonPages* picker = nullptr;

private:
    Log* log_;
};

TEST(InputBarX11, TypingPhrasesAndEmoticonsOnTheRealWindow)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;  // the audio stack keeps allocations once DISPLAY is set
    {
        Log log;
        CLumetraWnd wnd;
        const int left = 40, top = 30;
        ASSERT_TRUE(
            wnd.Create("输入栏", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + 500, top + 400}, 0));
        auto* scene = new Scene(&log);
        ASSERT_NE(wnd.InitEngine(scene, nullptr), 0u);
        const auto loop = lmtest::PumpDisplayUntil;
        auto at = [&](double ex, double ey) {
            return std::vector<std::string>{std::to_string(left + int(ex)), std::to_string(top + int(ey))};
        };
        auto click = [&](double ex, double ey) {
            const auto p = at(ex, ey);
            return lmtest::RunTool({xdotool, "mousemove", p[0], p[1], "click", "1"});
        };
        loop(400, nullptr);

        // A Chinese line typed into the entry, then Enter.
        CLmRichEdit* edit = scene->bar->GetEdit();
        ASSERT_EQ(click(edit->GetX(), edit->GetY()), 0);
        loop(200, nullptr);
        // Pasted, then typed. xdotool binds each Chinese character to a spare key for the moment
        // of its press and unbinds it at once, so the window is pumped while xdotool types: a
        // press read later finds the key unbound and makes no text.
        ASSERT_TRUE(SetClipboardText("你好"));
        ASSERT_EQ(lmtest::RunTool({xdotool, "key", "ctrl+v"}), 0);
        loop(300, nullptr);
        // xdotool reads its text under the locale it is given; the test's own may be "C".
        const std::string env = lmtest::FindTool("env");
        ASSERT_FALSE(env.empty());
        lmtest::ChildProcess typing;
        ASSERT_TRUE(
            typing.Start({env, "LC_ALL=C.UTF-8", xdotool, "type", "--delay", "60", u8"，牌友ab再来一局！"}));
        EXPECT_TRUE(loop(10000, [&] { return !typing.Running(); })) << "xdotool typed";
        loop(300, nullptr);
        EXPECT_EQ(edit->GetText(), "你好，牌友ab再来一局！");
        EXPECT_TRUE(SavePresentedFrame(wnd, "InputBarX11-typed.png")) << "the typed line's artefact";
        ASSERT_EQ(lmtest::RunTool({xdotool, "key", "Return"}), 0);
        EXPECT_TRUE(loop(3000, [&] { return !log.submitted.empty(); })) << "80000076 at the side bar";
        if (!log.submitted.empty()) {
            EXPECT_EQ(log.submitted.back(), "你好，牌友ab再来一局！");
        }

        // The quick-chat button opens the phrase menu; its second line is picked.
        CLmButton* quick = scene->bar->GetQuickChatButton();
        ASSERT_EQ(click(quick->GetX(), quick->GetY()), 0);
        CLmPopupMenu* menu = scene->bar->GetPhraseMenu();
        EXPECT_TRUE(loop(3000, [&] { return menu->IsShown(); })) << "the phrase menu opened";
        loop(300, nullptr);
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "InputBarX11-menu.png"));
        CLmObject* second = menu->GetItemAt(1);
        ASSERT_EQ(click(second->GetX(), second->GetY()), 0);
        EXPECT_TRUE(loop(3000, [&] { return !log.phrases.empty(); })) << "80000078 at the side bar";
        if (!log.phrases.empty()) {
            EXPECT_EQ(log.phrases.back(), "快点出牌吧。");
        }

        // The picker: hovering previews, a click hands over the code.
        CLmCanvas* grid = scene->picker->GetGrid();
        const double cx = grid->GetLeft() + 36 + 18, cy = grid->GetTop() + 18;
        const auto p = at(cx, cy);
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", p[0], p[1]}), 0);
        EXPECT_TRUE(loop(3000, [&] {
            return scene->picker->GetPreviewBox() && scene->picker->GetPreviewBox()->IsShown();
        })) << "the preview shows";
        loop(300, nullptr);
        EXPECT_TRUE(SavePresentedFrame(wnd, "InputBarX11.png")) << "the screenshot artefact";
        EXPECT_TRUE(SavePresentedFrame(wnd, lmtest::TestDataFolder() + "InputBarX11.png"));
        ASSERT_EQ(click(cx, cy), 0);
        EXPECT_TRUE(loop(3000, [&] { return !log.emoticons.empty(); })) << "80000073 at the side bar";
        if (!log.emoticons.empty()) {
            EXPECT_EQ(log.emoticons.back(), "#e1");
        }
        EXPECT_FALSE(scene->picker->IsShown());
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

// The real side bar over a connection to the game server in this process.
using ServerApp = frametest::ConnAppWithScene;

class RealSideBar : public CSubSystem {
public:
    using CSubSystem::GetInputBar;
};

class SideScene : public CFrameSceneBase {
public:
    void OnCreate() override
    {
        SetPaintOption(0x00203040);
        for (const auto& [id, value] : std::vector<std::pair<int, int>>{{50007, 28},
                                                                        {50008, 22},
                                                                        {50009, 26},
                                                                        {50011, 10},
                                                                        {50013, 1341440},
                                                                        {50014, 15098910},
                                                                        {50015, 4210752}})
            SetIntProperty(id, value);
        CLmResourceModule* r = GetResourceModule();
        AddPicture(r, "SystemInputBar.pps", 8, 40, 0xFF808080);
        AddPicture(r, "SystemChatBox1.pps", 8, 20, 0xFFF8F0E0);
        AddPicture(r, "SystemChatBox2.pps", 8, 30, 0xFFFFFFF0);
        AddPicture(r, "InputBoxBkg.pps", 60, 24, 0xFFE0F0E0);
        AddPicture(r, "btnSendChat.pps", 40, 20, 0xFF20A040, 4);
        side = new RealSideBar;
        side->SetName("SubSystem");
        AddObject(side);
    }
    RealSideBar* side = nullptr;
};

TEST(InputBarX11, TypedChineseLineComesBackFromTheServerAsTheEcho)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    const std::string env = lmtest::FindTool("env");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_FALSE(env.empty());
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;
    {
        host::EnsureMessageQueue();
        ServerApp app;
        frametest::SetOwnValues(app);
        app.GetSeatRecord(frametest::kOwnChair)->flags = 0;
        lmtest::InProcessServer server(lmtest::TestServerConfig());
        frametest::WriteTestKeyTable();
        // The server's notices go to a thread of their own: the window's pump would take them
        // (the frame's notice handler is not part of this test).
        std::atomic<DWORD> collectorThread{0};
        std::atomic<bool> collected{false};
        std::vector<lmtest::ServerNotice> notices;
        std::thread collector([&] {
            host::EnsureMessageQueue();
            collectorThread = host::GetCurrentThreadId();
            notices = lmtest::CollectNotices(kNoteTableChat, 30000);
            collected = true;
        });
        struct Join {
            std::thread& t;
            ~Join() { t.join(); }
        } join{collector};
        while (collectorThread == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CGameConnection connection;
        app.connection = &connection;
        ASSERT_TRUE(frametest::ConnectTo(connection, server, collectorThread));
        std::string text;
        ASSERT_TRUE(connection.EnterGame(text)) << text;

        CLumetraWnd wnd;
        const int left = 40, top = 30;
        ASSERT_TRUE(wnd.Create("回声", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + 320, top + 400}, 0));
        auto* scene = new SideScene;
        app.frameScene = scene;
        ASSERT_NE(wnd.InitEngine(scene, nullptr), 0u);
        RECT r{0, 0, 320, 360};
        scene->side->SetRect(&r);
        const auto loop = lmtest::PumpDisplayUntil;
        loop(400, nullptr);
        CInputBar* bar = scene->side->GetInputBar();
        ASSERT_NE(bar, nullptr);
        CLmRichEdit* edit = bar->GetEdit();
        ASSERT_EQ(lmtest::RunTool({xdotool, "mousemove", std::to_string(left + int(edit->GetX()) + 4),
                                   std::to_string(top + int(edit->GetY()) + 4), "click", "1"}),
                  0);
        loop(200, nullptr);
        lmtest::ChildProcess typing;
        ASSERT_TRUE(
            typing.Start({env, "LC_ALL=C.UTF-8", xdotool, "type", "--delay", "60", u8"大家好，再来一局"}));
        EXPECT_TRUE(loop(10000, [&] { return !typing.Running(); })) << "xdotool typed";
        loop(300, nullptr);
        EXPECT_EQ(edit->GetText(), "大家好，再来一局");
        ASSERT_EQ(lmtest::RunTool({xdotool, "key", "Return"}), 0);

        // The server echoes the line to the table; its notice goes to the side bar as the
        // frame's handler hands it on.
        EXPECT_TRUE(loop(10000, [&] { return collected.load(); })) << "the echo came";
        ASSERT_TRUE(collected);
        ASSERT_FALSE(notices.empty());
        ASSERT_EQ(notices.back().id, kNoteTableChat);
        std::vector<uint8_t> body = notices.back().body;
        body.resize(std::max(body.size(), kEchoRecordSize));
        LmEvent e;
        scene->side->OnEvent(
            &MakeEvent(e, scene->side->GetId(), 80000059, reinterpret_cast<intptr_t>(body.data()), 0));
        loop(300, nullptr);
        auto* panel = dynamic_cast<CChatPanel*>(scene->FindObjectByName("ChatBox"));
        ASSERT_NE(panel, nullptr);
        CChatBox* box = panel->GetChatBox();
        // The server ends the line, so the next one starts below it.
        EXPECT_EQ(box->TextOf(box->GetHead(), nullptr), " 我说: 大家好，再来一局\n");
        EXPECT_EQ(edit->GetText(), "") << "the entry is empty again";
        EXPECT_TRUE(SavePresentedFrame(wnd, "InputBarX11-echo.png")) << "the echo's artefact";
        wnd.DestroyWindow();
    }
    ShutdownDisplay();
}

}  // namespace
