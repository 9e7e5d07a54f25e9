// The side bar: creation, layout, events, the user and system notices, the welcome line and
// the screenshot's name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmLinkLabel.h"
#include "frame/core/FrameIds.h"
#include "frame/panels/InputBar.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Flash.h"
#include "host/Paths.h"
#include "tests/frame/panels/SidePanelTestSupport.h"
#include "tests/support/FakeXdgOpen.h"

namespace {

using sidetest::kOtherUser;
using sidetest::kOwnUser;
using sidetest::Record;

// The input bar as the side bar drives it.
class RecordingInputBar : public CInputBar {
public:
    int AddSystemButton(CLmObject* button) override
    {
        buttons.push_back(button->GetId());
        return 1;
    }
    void InsertInputText(const char* text) override { inserted.emplace_back(text); }
    void ClearInput() override { ++cleared; }
    void SubmitInput() override { ++submitted; }
    void AddQuickPhrase(const char* text) override { phrases.emplace_back(text); }
    void TogglePhraseMenu() override { ++phraseToggles; }
    void CreateQuickDepositMenu(int w, int h) override
    {
        calls.push_back("menu " + std::to_string(w) + "x" + std::to_string(h));
    }
    void ShowQuickDepositMenu(int show) override { calls.push_back("show " + std::to_string(show)); }
    void LoadDepositPresets() override { calls.push_back("presets"); }
    void UpdatePresetItems() override { calls.push_back("items"); }
    void Layout() override { ++layouts; }
    std::vector<int32_t> buttons;
    std::vector<std::string> inserted, phrases, calls;
    int cleared = 0, submitted = 0, phraseToggles = 0, layouts = 0;
};

class TestSideBar : public CSubSystem {
public:
    RecordingInputBar* bar = nullptr;

protected:
    CInputBar* MakeInputBar() override
    {
        bar = new RecordingInputBar;
        AddObject(bar);
        AttachChild(bar, LM_CHILD_OWNED);
        return bar;
    }
};

class SubSystemTest : public sidetest::SideFixture {
public:
    TestSideBar* MakeBar(int bottom = 600) { return MakeSideBar<TestSideBar>(500, 0, 800, bottom); }
    void Drop(CLmObject* object)
    {
        root->DeleteObject(object, 0);
        Tick();
    }
    // The lines the chat box holds, as text.
    std::string Lines() { return ChatText(); }
};

TEST_F(SubSystemTest, CreatesPanelsButtonsAndPhrasesInOrder)
{
    struct Case {
        const char* name;
        bool quickDeposit;
        size_t buttons;
    };
    for (const Case& c : {Case{"plain room", false, 4}, Case{"silver room with quick deposit", true, 5}}) {
        app.RoomRecord().roomFlags = c.quickDeposit ? kRoomFlagSilver : 0;
        app.RoomRecord().roomOptions = c.quickDeposit ? kRoomOptionQuickDeposit : 0;
        TestSideBar* bar = MakeBar();
        ASSERT_NE(bar->bar, nullptr) << c.name;
        EXPECT_NE(Panel(), nullptr) << c.name;
        ASSERT_EQ(bar->bar->buttons.size(), c.buttons) << c.name;
        auto* face = root->FindObjectByName("系统栏表情按钮");
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(bar->bar->buttons.front(), face->GetId()) << c.name;
        CLmObject* safe = root->FindObjectByName("系统栏划银按钮");
        EXPECT_EQ(safe != nullptr, c.quickDeposit) << c.name;
        if (safe) {
            EXPECT_EQ(bar->bar->buttons.back(), safe->GetId()) << c.name;
        }
        const std::vector<std::string> menu =
            c.quickDeposit ? std::vector<std::string>{"presets", "menu 100x20"} : std::vector<std::string>{};
        EXPECT_EQ(bar->bar->calls, menu) << c.name;
        ASSERT_EQ(bar->bar->phrases.size(), 10u) << c.name;
        EXPECT_EQ(bar->bar->phrases.front(), "快点吧，我等到花儿也谢了!");
        EXPECT_EQ(bar->bar->phrases.back(), "下次再玩，我要走了。");
        // Each button fires its event at the side bar.
        auto* button = dynamic_cast<CLmButton*>(face);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetClickRecord().targetId, bar->GetId());
        EXPECT_EQ(button->GetClickRecord().eventId, 19840396);
        Drop(bar);
    }
}

// A match room's side bar has the match list where the others have the advert bar and the user
// list; the operate bar only comes with a side bar that makes it.
TEST_F(SubSystemTest, MatchRoomsGetTheMatchListInsteadOfTheAdvertBarAndUserList)
{
    for (int match : {0, 1}) {
        SCOPED_TRACE(match);
        app.match = match;
        TestSideBar* bar = MakeBar();
        EXPECT_EQ(root->FindObjectByName("MatchListBar") != nullptr, match == 1);
        EXPECT_EQ(root->FindObjectByName("AdvertBar") != nullptr, match == 0);
        EXPECT_EQ(root->FindObjectByName("UserListBar") != nullptr, match == 0);
        EXPECT_EQ(root->FindObjectByName("OpereateBar"), nullptr);
        EXPECT_NE(Panel(), nullptr);
        Drop(bar);
    }
    app.match = -1;
}

TEST_F(SubSystemTest, LayoutGivesTheChatPanelWhatIsLeftByRoomKind)
{
    // Advert 28 + 22 + 26 x 4 + 10 + 1 = 165; user list 30 + 10 + 20 x rows.
    struct Case {
        const char* name;
        uint32_t options;
        int lookOn;
        int bottom;
        int chat;  // < 1: hidden
    };
    const Case cases[] = {
        {"plain room: five rows", 0, 0, 600, 600 - 165 - 140 - 40 - 1},
        {"random seats, seated: two rows", kRoomOptionRandomSeats, 0, 600, 600 - 165 - 80 - 40 - 1},
        {"random seats, onlooker: five rows", kRoomOptionRandomSeats, 1, 600, 600 - 165 - 140 - 40 - 1},
        {"no room left for the chat", 0, 0, 346, 0},
        {"one pixel of chat", 0, 0, 347, 1},
    };
    for (const Case& c : cases) {
        app.RoomRecord().roomOptions = c.options;
        app.StartFields().lookOn = c.lookOn;
        TestSideBar* bar = MakeBar(c.bottom);
        EXPECT_EQ(bar->GetChatPanelHeight(), c.chat) << c.name;
        CChatPanel* panel = Panel();
        ASSERT_NE(panel, nullptr);
        if (c.chat < 1) {
            EXPECT_FALSE(panel->IsShown()) << c.name;
        } else {
            EXPECT_TRUE(panel->IsShown()) << c.name;
            EXPECT_EQ(int(panel->GetHeight()), c.chat) << c.name;
            EXPECT_EQ(int(panel->GetWidth()), 300) << c.name;
            EXPECT_EQ(int(panel->GetX()), 500 + 301 / 2) << c.name;
            EXPECT_EQ(int(panel->GetY()), c.bottom - c.chat / 2 - sidetest::kInputHeight) << c.name;
            // The chat box covers the panel.
            EXPECT_EQ(int(Box()->GetX()), int(panel->GetX())) << c.name;
        }
        // The input bar sits at the bottom either way.
        EXPECT_EQ(int(bar->bar->GetY()), c.bottom - sidetest::kInputHeight / 2) << c.name;
        EXPECT_EQ(int(bar->bar->GetWidth()), 301) << c.name;
        EXPECT_EQ(int(bar->bar->GetX()), 650) << c.name;
        EXPECT_GE(bar->bar->layouts, 1) << c.name;
        Drop(bar);
    }
}

TEST_F(SubSystemTest, EventsReachTheirOperationsAndAllAreSwallowed)
{
    TestSideBar* bar = MakeBar();
    EXPECT_EQ(Send(kFrEvAddChatText, reinterpret_cast<intptr_t>("<c=255>一行\r\n")), 1);
    EXPECT_EQ(Lines(), "一行\n");
    EXPECT_EQ(Box()->GetHead()->colour, 255u);
    EXPECT_EQ(Send(19840395), 1);
    EXPECT_EQ(Lines(), "");
    Send(kFrEvAddChatText, reinterpret_cast<intptr_t>("二\r\n"));
    Send(80000083);
    EXPECT_EQ(Lines(), "");
    Send(kFrEvNoticeText, reinterpret_cast<intptr_t>("公告\r\n"));
    EXPECT_EQ(Lines(), "公告\n");

    Send(19840401, 4242);
    EXPECT_EQ(connection.infoRequests, std::vector<int>{4242});
    Send(80000075);
    EXPECT_EQ(bar->bar->submitted, 1);
    Send(80000077);
    EXPECT_EQ(bar->bar->phraseToggles, 1);
    Send(19840399);
    EXPECT_EQ(bar->bar->calls, (std::vector<std::string>{"show 1", "presets", "items"}));
    Send(80000074, reinterpret_cast<intptr_t>("#打牌"));
    EXPECT_EQ(bar->bar->inserted, std::vector<std::string>{"#打牌"});
    // Nothing in the edit: a left click sends the code at once.
    Send(80000073, reinterpret_cast<intptr_t>("#打牌"));
    EXPECT_EQ(connection.sent, std::vector<std::string>{"#打牌"});

    // 80000076 owns its heap text (ASan reports a leak or a double free otherwise).
    clock.AdvanceMs(5000);
    char* heap = static_cast<char*>(LmAllocEventBlock(8));
    std::strcpy(heap, "heap");
    Send(80000076, reinterpret_cast<intptr_t>(heap));
    EXPECT_EQ(connection.sent.back(), "heap");
    EXPECT_EQ(bar->bar->cleared, 2);

    // 80000078: the phrase stays its owner's; the menu p2 names is hidden.
    clock.AdvanceMs(5000);
    static const char phrase[] = "下次再玩，我要走了。";
    lmtest::EventRecorder* menu = MakeOwner();
    menu->Show();
    Send(80000078, reinterpret_cast<intptr_t>(phrase), menu->GetId());
    EXPECT_EQ(connection.sent.back(), phrase);
    EXPECT_FALSE(menu->IsShown());

    char* url = static_cast<char*>(LmAllocEventBlock(32));
    std::strcpy(url, "http://example.com/");
    EXPECT_EQ(Send(80000060, reinterpret_cast<intptr_t>(url)), 1);  // freed without an advert bar
    EXPECT_EQ(Send(12345678), 1);
}

TEST_F(SubSystemTest, UserNoticesByRoomKindAndTheLeavingRecordIsZeroed)
{
    MakeBar();
    GamePlayerRecord other = *app.GetSeatRecord(1);
    other.tableNo = 6;
    std::strcpy(other.secondName, "<b>");
    *app.GetSeatRecord(1) = other;
    Send(kFrEvUserEntered, reinterpret_cast<intptr_t>(&other));
    Send(kFrEvUserEnteredLookOn, reinterpret_cast<intptr_t>(&other));
    Send(kFrEvUserLeftLookOn, reinterpret_cast<intptr_t>(&other));
    Send(kFrEvUserLeft, reinterpret_cast<intptr_t>(&other));
    // The second name's markup stays text.
    EXPECT_EQ(Lines(),
              " 小红[<b>]进入第7桌 \n 小红[<b>]进入旁观 \n 小红[<b>]退出旁观 \n 小红[<b>]离开第7桌 \n");
    GamePlayerRecord zero{};
    EXPECT_EQ(std::memcmp(&other, &zero, sizeof zero), 0);

    Send(19840395);
    app.RoomRecord().roomOptions = kRoomOptionRandomSeats;
    other = *app.GetSeatRecord(1);
    Send(kFrEvUserEntered, reinterpret_cast<intptr_t>(&other));
    Send(kFrEvRandomTable);
    Send(kFrEvTableChanged);
    app.StartFields().lookOn = 1;
    Send(kFrEvRandomTable);
    EXPECT_EQ(Lines(),
              " 小红[<b>]进入 \n 随机分桌成功，游戏开始\n 您已经被换到第4桌\n 您已经被随机分配到第4桌\n");

    // A red-chat player's look-on comings and goings are not announced.
    Send(19840395);
    app.GetSeatRecord(1)->flags = kPlayerFlagRedChat;
    other = *app.GetSeatRecord(1);
    Send(kFrEvUserEnteredLookOn, reinterpret_cast<intptr_t>(&other));
    Send(kFrEvUserLeftLookOn, reinterpret_cast<intptr_t>(&other));
    EXPECT_EQ(Lines(), "");
}

TEST_F(SubSystemTest, SafeBoxNotices)
{
    frametest::TestGameData data;  // base silver 0
    app.data = &data;
    MakeBar();
    struct Case {
        int user, kind, amount, balance, base;
        const char* text;
    };
    const Case cases[] = {
        {kOtherUser, 1, 100, 900, 0, "小红从保险箱中取出100两银子, 现有900两银子 \n"},
        {kOtherUser, 2, 50, 950, 0, "小红存入50两银子到保险箱, 现有950两银子 \n"},
        {kOtherUser, 3, 200, 0, 0, "小红领取了低保到游戏, 共200两银子 \n"},
        {kOwnUser, 4, 30, 330, 0, "您领取了30两银子奖励到游戏, 现有330两银子 \n"},
        {kOtherUser, 4, 30, 330, 0, "小红领取了30两银子奖励到游戏, 现有330两银子 \n"},
        {kOtherUser, 9, 30, 330, 0, ""},
        {kOtherUser, 9, 0, 0, 500, "当前基础银为500两 \n"},
        {kOtherUser, 1, 1, 2, -5, "小红从保险箱中取出1两银子, 现有2两银子 \n"},
    };
    for (const Case& c : cases) {
        Send(19840395);
        Record r(sizeof(int32_t) * 6);
        r.Word(0, c.user).Word(8, c.kind).Word(12, c.amount).Word(16, c.balance).Word(20, c.base);
        Send(kFrEvSeatSilver, r.P1());
        // The badge's picture is not loaded: the line starts with the two blanks around it.
        EXPECT_EQ(Lines(), *c.text ? "  " + std::string(c.text) : "") << c.kind << " " << c.base;
    }
}

TEST_F(SubSystemTest, RechargeNoticesByCurrencyDestinationAndFlags)
{
    MakeBar();
    struct Case {
        int user, destination, currency, gameId, flags;
        const char* text;
    };
    const Case cases[] = {
        {kOwnUser, 2, 0, 5, 1, "您充值成功 得到了<c=255>10<>两银子, 现有<c=255>99<>两银子 \n"},
        {kOtherUser, 2, 1, 5, 2, "玩家【小红】充值活动奖励成功 得到了10积分, 现有99积分 \n"},
        {kOwnUser, 2, 2, 7, 3, "您在其他游戏充值活动奖励成功 得到了10通宝, 现有99通宝 \n"},
        {kOwnUser, 0, 0, 5, 0, "您得到了银子10两, 请到保险箱领取 \n"},
        {kOwnUser, 1, 2, 5, 1, "您充值成功 得到了通宝10, 请到后备箱领取 \n"},
        {kOwnUser, 5, 0, 5, 1, ""},
        {kOwnUser, 5, 3, 5, 1, "充值成功 \n"},
    };
    for (const Case& c : cases) {
        Send(19840395);
        Record r(kRechargeRecordSize);
        r.Word(0, c.user).Word(4, c.destination).Word(8, c.currency).Word(12, c.gameId);
        r.Word(24, 99).Word(32, 10).Word(40, c.flags);
        Send(kFrEvWealthChange, r.P1());
        std::string expected = *c.text ? "  " + std::string(c.text) : "";
        // The markup is read: only its text is left.
        for (const char* tag : {"<c=255>", "<>"})
            for (size_t at = expected.find(tag); at != std::string::npos; at = expected.find(tag))
                expected.erase(at, std::strlen(tag));
        EXPECT_EQ(Lines(), expected) << c.destination << "/" << c.currency << "/" << c.flags;
    }
}

TEST_F(SubSystemTest, LotteryTaskServerAndAmuletNotices)
{
    MakeBar();
    struct Case {
        const char* name;
        int32_t event;
        std::function<void(Record&)> fill;
        const char* text;
    };
    const Case cases[] = {
        {"state with text", kFrEvLotteryState, [](Record& r) { r.Text(40, "<c=255>文字\r\n"); }, "文字\n"},
        {"state numbers", kFrEvLotteryState,
         [](Record& r) { r.Word(0, 1).Word(4, 2).Word(8, 3).Word(12, 4).Word(16, 5).Word(20, 6); },
         "myID=1001, ntfID=1, \n剩余：2, 已玩：3, 4局一抽, 最大：5, 已用：6\n"},
        {"progress numbers", kFrEvLotteryStateEx,
         [](Record& r) { r.Word(0, 1).Word(4, 2).Word(8, 3).Word(12, 4).Word(16, 5).Word(20, 6); },
         "myID=1001, ntfID=1, \n剩余：4, 已玩：5, 3局一抽, 最大：2, 已用：6\n"},
        {"result lost", kFrEvLotteryDraw, [](Record& r) { r.Word(4, -1).Text(32, "谢谢参与"); },
         "  谢谢参与\n"},
        {"result with a code", kFrEvLotteryDraw,
         [](Record& r) {
             r.Word(4, 1).Word(8, 2).Word(12, 3).Word(16, 4).Word(20, 5).Word(24, 6).Word(28, 7);
             r.Text(32, "奖品").Text(48, "AB12");
         },
         "抽中奖品, 代号AB12\n剩余：3, 已玩：5, 6局一抽, 最大：7, 已用：4\n"},
        {"result counted", kFrEvLotteryDraw, [](Record& r) { r.Word(4, 1).Word(8, 2).Text(32, "银子"); },
         "抽中银子2\n剩余：0, 已玩：0, 0局一抽, 最大：0, 已用：0\n"},
        // A prize name filling its slot ends at the slot: the code's bytes are not read into it.
        {"prize name of 16 bytes", kFrEvLotteryDraw,
         [](Record& r) { r.Word(4, -1).Text(32, "ABCDEFGHIJKLMNOP").Text(48, "XYZ"); },
         "  ABCDEFGHIJKLMNOP\n"},
        {"broadcast", kFrEvLotteryBroadcast,
         [](Record& r) { r.Word(16, 1).Text(20, "<z=x>名").Text(52, "好运"); },
         "  收到广播[抽奖]\n来自:<z=x>名, 信息:好运\n"},
        {"other broadcast", kFrEvLotteryBroadcast, [](Record& r) { r.Word(16, 2).Text(52, "好运"); }, ""},
        {"server text", kFrEvServerText, [](Record& r) { r.Text(16, "维护<c=255>通知"); }, "  维护通知\n"},
        {"task failed", kFrEvTaskAwardFailed,
         [](Record& r) { r.Text(8, "这段任务说明正好有二十四个字节长度").Word(32, 0); },
         "  任务领奖失败：这段任务说明正好有二十四\n"},
        {"task done", kFrEvTaskAwardFailed, [](Record& r) { r.Text(8, "好").Word(32, 1); }, ""},
    };
    for (const Case& c : cases) {
        Send(19840395);
        Record r(512);
        c.fill(r);
        Send(c.event, r.P1());
        EXPECT_EQ(Lines(), c.text) << c.name;
    }

    // Amulets: members only, points above 0, seats below the chair count.
    Send(19840395);
    app.GetSeatRecord(1)->flags = kPlayerFlagMember;
    Record amulet(kAmuletRecordSize);
    amulet.Word(0, 1).Word(4, kOwnUser).Word(8, kOtherUser).Word(36, 5).Word(40, 7);
    Send(80000061, amulet.P1());
    EXPECT_EQ(Lines(), " 小红发动会员积分护身符技能，补回7分\n");
    Send(19840395);
    amulet.Word(0, 0);
    Send(80000061, amulet.P1());
    EXPECT_EQ(Lines(), "");
}

TEST_F(SubSystemTest, WelcomeLineByRoomKind)
{
    std::strcpy(app.RoomRecord().areaName, "江苏");
    std::strcpy(app.RoomRecord().roomName, "新手房");
    struct Case {
        const char* name;
        uint32_t options;
        int lookOn;
        const char* text;
    };
    const Case cases[] = {
        {"plain room", 0, 0, " 欢迎来到 江苏\n 您的位置：新手房 第4桌\n"},
        {"random seats, seated", kRoomOptionRandomSeats, 0, " 欢迎来到 江苏\n 您的位置：新手房\n"},
        {"random seats, onlooker", kRoomOptionRandomSeats, 1, " 欢迎来到 江苏\n 您的位置：新手房 第4桌\n"},
    };
    for (const Case& c : cases) {
        app.RoomRecord().roomOptions = c.options;
        app.StartFields().lookOn = c.lookOn;
        TestSideBar* bar = MakeBar();
        bar->StartSession();
        EXPECT_EQ(Lines(), c.text) << c.name;
        // The area name is bold, 180 twips (12) plus 1, in its colour.
        LmGlyphNode* area = Box()->GetHead();
        for (int i = 0; i < 6; ++i)
            area = area->next;
        EXPECT_EQ(area->colour, 10715996u) << c.name;
        EXPECT_EQ(area->height, 13) << c.name;
        EXPECT_TRUE(area->flags & kLmNodeBold) << c.name;
        Drop(bar);
    }
}

void NineOhFiveOnTheThirdOfJanuary(host::SYSTEMTIME* out)
{
    *out = host::SYSTEMTIME{};
    out->wYear = 2027;
    out->wMonth = 1;
    out->wDay = 3;
    out->wHour = 9;
    out->wMinute = 5;
    out->wSecond = 7;
}

TEST_F(SubSystemTest, ScreenshotIsSavedIntoTheTempFolderWithALinkToIt)
{
    MakeBar();
    host::SetLocalTimeSource(&NineOhFiveOnTheThirdOfJanuary);
    Send(19840397);
    EXPECT_EQ(Lines(), "") << "nothing presented yet: no file, no notice";

    host::SetThreadMainWindow(window);
    std::vector<uint8_t> px(32 * 16 * 4, 0x80);
    ASSERT_TRUE(host::PresentWindow(window, px.data(), 32, 16, 32 * 4));
    Send(19840397);
    host::SetThreadMainWindow(0);
    host::SetLocalTimeSource(nullptr);
    const std::string file = app.GetTempDir() + "pxjt_1001_2027103_90507.jpg";
    EXPECT_TRUE(host::FileExists(file)) << file;
    EXPECT_EQ(Lines(), "   游戏截图已保存到临时目录\n");
    // The link opens the folder itself.
    lmtest::FakeXdgOpen xdg;
    LmGlyphNode* link = nullptr;
    for (LmGlyphNode* n = Box()->GetHead(); n && !link; n = n->next)
        if (Box()->LinkLabelOfNode(n))
            link = n;
    ASSERT_NE(link, nullptr);
    auto* label = dynamic_cast<CLmLinkLabel*>(Box()->LinkLabelOfNode(link));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->IsWebOnly());
    Box()->OpenLink(label->GetTarget());
    const auto calls = xdg.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{app.GetTempDir()});
}

TEST(SubSystemScreenshot, NameHasTheDateAndTimeAsPlainDecimals)
{
    host::SYSTEMTIME t;
    t.wYear = 2027;
    t.wMonth = 1;
    t.wDay = 3;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 7;
    EXPECT_EQ(CSubSystem::ScreenshotName("pxjt", 1001, t), "pxjt_1001_2027103_90507");
    t.wMonth = 12;
    t.wDay = 31;
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 59;
    EXPECT_EQ(CSubSystem::ScreenshotName("pxjt", 7, t), "pxjt_7_20271231_235959");
}

}  // namespace
