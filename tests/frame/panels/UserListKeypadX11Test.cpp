// The user list and the protection keypad in a real engine window on a private X server, against
// the game server in this process: a right-click with xdotool opens the row's menu, its copy
// item puts the GBK name on the X clipboard (read back with xclip, as UTF-8), and the keypad
// that a take behind a protection password opens is typed with xdotool at the places its
// layout and the test's seed give; the server accepts the digest and the silver moves. The
// screen is read back after each step and saved as UserListX11-menu.png and
// UserListX11-keypad.png in the test's folder and the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameConnection.h"
#include "frame/panels/InputBar.h"
#include "frame/panels/InputBoxPanel.h"
#include "frame/panels/NumKeyPadDlg.h"
#include "frame/panels/PopupMenu.h"
#include "frame/panels/SubSystem.h"
#include "frame/panels/UserListBar.h"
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

constexpr int kOtherUser = 2002;
constexpr int kOtherChair = 1;
constexpr int kRowHeight = 20;
constexpr const char* kPassword = "20261227";
constexpr uint32_t kSeed = 4242;

using ServerApp = frametest::ConnAppWithScene;

class Scene : public CFrameSceneBase {
public:
    void OnCreate() override
    {
        SetPaintOption(0x00203040);
        for (const auto& [id, value] : std::vector<std::pair<int, int>>{
                 {50007, 28}, {50008, 22}, {50009, 26}, {50011, 10}, {50013, 1341440}, {50014, 15098910}})
            SetIntProperty(id, value);
        // The dialog skin: a caption strip, thin sides and a clear hole; frame 1 is its centre.
        std::vector<uint32_t> skin;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                skin.push_back(x >= 6 && x < 34 && y >= 20 && y < 34 ? 0x00000000u : 0xFF806040u);
        skin.insert(skin.end(), size_t(40 * 40), 0xFFE0E0E0u);
        Add("系统信息框模板.pps", 40, 40, skin);
        using Solid = std::tuple<std::string, int, int, std::vector<uint32_t>>;
        for (const auto& [name, w, h, colours] : std::vector<Solid>{
                 {"SystemInputBar.pps", 8, 40, {0xFF808080u}},
                 {"SystemUserListBar.pps", 8, 30, {0xFF607080u}},
                 {"UserListBlock.pps", 8, kRowHeight, {0xFF303030u, 0xFF20A020u, 0xFFA0A0A0u}},
                 {"SystemChatBox1.pps", 8, 20, {0xFFF8F0E0u}},
                 {"SystemChatBox2.pps", 8, 30, {0xFFFFFFF0u}},
                 {"InputBoxBkg.pps", 60, 24, {0xFFE0F0E0u}},
                 {"btnSendChat.pps", 40, 20, {0xFF20A040u, 0xFF20B040u, 0xFF20C040u, 0xFF20D040u}},
                 {"zvf打牌.pps", 16, 16, {0xFFFF0000u, 0xFF00FF00u}},
                 {"btnFace.pps", 16, 16, {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu}},
                 {"系统通知框_按钮.pps", 40, 26, {0xFF203040u, 0xFF203050u, 0xFF203060u, 0xFF203070u}},
                 {"系统信息框_关闭.pps", 14, 14, {0xFF900000u, 0xFFA00000u, 0xFFB00000u, 0xFFC00000u}},
             }) {
            std::vector<uint32_t> px;
            for (uint32_t c : colours)
                px.insert(px.end(), size_t(w) * size_t(h), c);
            Add(name, w, h, px);
        }
        side = new CSubSystem;
        side->SetName("SubSystem");
        AddObject(side);
    }
    void ShowTableMessage(const char* text, const LmEvent*, const LmEvent*, int, int, const char*) override
    {
        messages.emplace_back(text ? text : "");
    }
    CSubSystem* side = nullptr;
    std::vector<std::string> messages;

private:
    void Add(const std::string& name, int w, int h, const std::vector<uint32_t>& px)
    {
        const painttest::Bytes file = painttest::Pps32(w, h, px, LM_IMG_ALPHA);
        LmResKey key{};
        GetResourceModule()->AddMemoryFile(&key, name, uint32_t(file.size()), file.data());
    }
};

// The screen inside r (client coordinates): how many pixels differ from before, and how many
// colours it shows.
struct RegionLook {
    double changed = 0;
    std::size_t colours = 0;
};
RegionLook Look(const PresentedFrame& before, const PresentedFrame& after, int left, int top, int w, int h)
{
    RegionLook look;
    std::set<uint32_t> colours;
    int changed = 0, total = 0;
    for (int y = std::max(top, 0); y < std::min(top + h, after.height); ++y)
        for (int x = std::max(left, 0); x < std::min(left + w, after.width); ++x) {
            const size_t at = size_t(y) * size_t(after.width) + size_t(x);
            const uint32_t p = after.pixels[at] & 0xFFFFFF;
            colours.insert(p);
            changed += (before.pixels[at] & 0xFFFFFF) != p;
            ++total;
        }
    look.changed = total ? double(changed) / total : 0;
    look.colours = colours.size();
    return look;
}

// Saved in the test's folder and, as the run's artefact, in the working folder.
bool SaveShot(const PresentedFrame& frame, const std::string& name)
{
    return SavePngFile(lmtest::TestDataFolder() + name, frame.pixels.data(), frame.width, frame.height) &&
           SavePngFile(name, frame.pixels.data(), frame.width, frame.height);
}

TEST(UserListKeypadX11, MenuCopyAndKeypadOnTheRealWindow)
{
    lmtest::XvfbServer x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    const std::string xdotool = lmtest::FindTool("xdotool");
    const std::string xclip = lmtest::FindTool("xclip");
    if (xdotool.empty() || xclip.empty())
        GTEST_SKIP() << "xdotool or xclip is not installed (Debian packages xdotool, xclip)";
    ASSERT_TRUE(InitDisplay(DisplayKind::kSdl));
    lmtest::IgnoreLibraryAllocations ignore;  // the audio stack keeps allocations once DISPLAY is set
    {
        host::EnsureMessageQueue();
        ServerApp app;
        frametest::SetOwnValues(app);
        app.RoomRecord().roomFlags = kRoomFlagSilver;
        app.RoomRecord().roomOptions = kRoomOptionQuickDeposit;
        ServerConfig config = lmtest::TestServerConfig();
        config.protectionAnswer = kPassword;
        config.roomFlags = kRoomFlagSilver;
        config.roomOptions = kRoomOptionQuickDeposit;
        lmtest::InProcessServer server(config);
        frametest::WriteTestKeyTable();
        // The server's notices go to a thread of their own: the window's pump is not their handler.
        std::atomic<DWORD> collectorThread{0};
        std::atomic<bool> stop{false};
        std::thread collector([&] {
            host::EnsureMessageQueue();
            collectorThread = host::GetCurrentThreadId();
            while (!stop)
                lmtest::CollectNotices(0x7FFFFFFF, 100);
        });
        struct Join {
            std::thread& t;
            std::atomic<bool>& stop;
            ~Join()
            {
                stop = true;
                t.join();
            }
        } join{collector, stop};
        while (collectorThread == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CGameConnection connection;
        app.connection = &connection;
        ASSERT_TRUE(frametest::ConnectTo(connection, server, collectorThread));
        std::string text;
        ASSERT_TRUE(connection.EnterGame(text)) << text;
        // The other player, with a GBK name, beside the own seat the server seated.
        GamePlayerRecord* other = app.GetSeatRecord(kOtherChair);
        *other = frametest::Player(kOtherUser, kOtherChair, "小红");
        other->tableNo = frametest::kOwnTable;
        GamePlayerRecord* own = app.GetSeatRecord(frametest::kOwnChair);
        own->silver = 10000;

        CLumetraWnd wnd;
        const int left = 40, top = 30, width = 480, height = 600;
        ASSERT_TRUE(
            wnd.Create("用户列表", WS_POPUP | WS_VISIBLE, 0, RECT{left, top, left + width, top + height}, 0));
        auto* scene = new Scene;
        app.frameScene = scene;
        ASSERT_NE(wnd.InitEngine(scene, nullptr), 0u);
        RECT r{160, 0, width, height};
        scene->side->SetRect(&r);
        const auto loop = lmtest::PumpDisplayUntil;
        auto click = [&](int cx, int cy, const char* button) {
            return lmtest::RunTool(
                {xdotool, "mousemove", std::to_string(left + cx), std::to_string(top + cy), "click", button});
        };
        auto shown = [&](PresentedFrame* frame) {
            loop(300, nullptr);
            return ReadShownWindow(wnd, frame) && frame->width == width && frame->height == height;
        };
        loop(400, nullptr);

        auto* list = dynamic_cast<CUserListBar*>(scene->FindObjectByName("UserListBar"));
        ASSERT_NE(list, nullptr);
        CUserListBlock* block = list->GetBlock();
        ASSERT_NE(block, nullptr);
        int otherRow = -1;
        for (int row = 0; row < int(block->Rows().size()); ++row)
            if (block->GetRowUserId(row) == kOtherUser)
                otherRow = row;
        ASSERT_GE(otherRow, 0) << "the other player has a row";
        CPopupMenu* menu = block->GetMenu();
        ASSERT_NE(menu, nullptr);
        PresentedFrame before;
        ASSERT_TRUE(shown(&before));

        // A right-click on the row opens its menu where the pointer is.
        const int rowX = int(block->GetCanvas()->GetLeft()) + 40;
        const int rowY = int(block->GetCanvas()->GetTop()) + otherRow * kRowHeight + kRowHeight / 2;
        ASSERT_EQ(click(rowX, rowY, "3"), 0);
        ASSERT_TRUE(loop(3000, [&] { return menu->IsShown(); })) << "the menu opened";
        EXPECT_EQ(block->GetSelectedRow(), otherRow);
        EXPECT_EQ(menu->ItemAt(0)->GetText(), "小红");
        PresentedFrame withMenu;
        ASSERT_TRUE(shown(&withMenu));
        EXPECT_TRUE(SaveShot(withMenu, "UserListX11-menu.png"));
        const RegionLook menuLook = Look(before, withMenu, int(menu->GetLeft()), int(menu->GetTop()),
                                         int(menu->GetWidth()), int(menu->GetHeight()));
        EXPECT_GT(menuLook.changed, 0.5) << "the menu is on the screen";
        EXPECT_GE(menuLook.colours, 3u) << "items with text, not a blank box";

        // Its copy item: the name on the X clipboard, read by another program as UTF-8.
        SetClipboardText("");
        auto* copy = menu->ItemAt(7);
        ASSERT_EQ(copy->GetText(), "复制玩家名");
        ASSERT_EQ(click(int(copy->GetX()), int(copy->GetY()), "1"), 0);
        EXPECT_TRUE(loop(3000, [&] { return !menu->IsShown(); })) << "the menu closed";
        EXPECT_EQ(GetClipboardText(), "小红");
        const std::string pasted = lmtest::TestDataFolder() + "xclip.txt";
        lmtest::ChildProcess reading;
        ASSERT_TRUE(reading.Start({xclip, "-selection", "clipboard", "-o"}, pasted));
        // The window answers the selection request while it pumps.
        EXPECT_TRUE(loop(5000, [&] { return !reading.Running(); })) << "xclip ended";
        EXPECT_EQ(lmtest::ReadTextFile(pasted), u8"小红");

        // A take to 12,500 behind the protection password opens the keypad. It is made here
        // first, as the input bar would make it, so the test's seed orders its keys.
        auto* bar = dynamic_cast<CInputBar*>(scene->FindObjectByName("InputBar"));
        ASSERT_NE(bar, nullptr);
        auto* pad = new CNumKeyPadDlg;
        bar->AddObject(pad);
        pad->Create(0);
        pad->Hide();
        pad->SeedShuffle(kSeed);
        bar->SetSilverTo(12500);
        ASSERT_TRUE(loop(3000, [&] { return pad->IsShown(); })) << "the keypad opened";
        EXPECT_EQ(pad->GetMode(), CNumKeyPadDlg::kModeInputBar);
        PresentedFrame noPad = withMenu;
        ASSERT_TRUE(shown(&noPad));
        // Key i sits at the client's left + 44 (i mod 4) + 29, top + 41 (i div 4) + 71.
        const auto keyPoint = [&](int i) {
            return std::make_pair(int(pad->ClientLeft()) + 44 * (i % 4) + 29,
                                  int(pad->ClientTop()) + 41 * (i / 4) + 71);
        };
        const int* map = pad->GetDigitMap();
        for (const char* p = kPassword; *p; ++p) {
            const int key = int(std::find(map, map + 10, *p - '0') - map);
            ASSERT_LT(key, 10);
            const auto at = keyPoint(key);
            ASSERT_EQ(click(at.first, at.second, "1"), 0);
            const int typed = int(p - kPassword) + 1;
            EXPECT_TRUE(loop(2000, [&] { return pad->GetTypedCount() == typed; })) << "digit " << typed;
        }
        EXPECT_EQ(pad->GetDisplay()->GetText(), std::string(std::strlen(kPassword), '*'));
        PresentedFrame withPad;
        ASSERT_TRUE(shown(&withPad));
        EXPECT_TRUE(SaveShot(withPad, "UserListX11-keypad.png"));
        const RegionLook padLook = Look(before, withPad, int(pad->GetLeft()), int(pad->GetTop()),
                                        int(pad->GetWidth()), int(pad->GetHeight()));
        EXPECT_GT(padLook.changed, 0.5) << "the keypad is on the screen";
        EXPECT_GE(padLook.colours, 3u);

        // "确定": the digest goes with the take, the server checks it and moves the silver.
        const auto ok = keyPoint(CNumKeyPadDlg::kSubmitKey);
        ASSERT_EQ(click(ok.first, ok.second, "1"), 0);
        EXPECT_TRUE(loop(5000, [&] { return !scene->messages.empty(); })) << "the take's message";
        if (!scene->messages.empty()) {
            EXPECT_EQ(scene->messages.back().rfind("设定成功。", 0), 0u) << scene->messages.back();
        }
        EXPECT_FALSE(pad->IsShown());
        const char* digits = pad->GetDigitBuffer();
        EXPECT_TRUE(
            std::all_of(digits, digits + CNumKeyPadDlg::kDigitBufferSize, [](char c) { return c == 0; }));
        uint8_t balance[32] = {};
        ASSERT_TRUE(connection.QuerySafeBox(text, balance)) << text;
        int32_t silver = 0;
        std::memcpy(&silver, balance + 8, 4);
        EXPECT_EQ(silver, 12500) << "the server took the digest";
        wnd.DestroyWindow();
        connection.Disconnect();
    }
    ShutdownDisplay();
}

}  // namespace
