// The application's forwarders and prompts: login replies reach the frame scene, the silver
// prompts by what the room allows and whether the side bar has its input bar, the subsidy's
// failure line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/FrameRecords.h"
#include "tests/frame/core/FrameTestSupport.h"

namespace {

class LoginScene : public frametest::RecordingScene {
public:
    void ShowNotSignedUp(const void*, int length) override { Record("ShowNotSignedUp", length); }
    void ShowWashedOut(const void*, int length) override { Record("ShowWashedOut", length); }
    void ShowMatchEnded(const void*, int length) override { Record("ShowMatchEnded", length); }
    void ShowMatchLate(const void*, int length) override { Record("ShowMatchLate", length); }
    void ShowMatchStarted(const void*, int length) override { Record("ShowMatchStarted", length); }
    void ShowSystemCancelled(const void*, int length) override { Record("ShowSystemCancelled", length); }
    void ShowSelfCancelled(const void*, int length) override { Record("ShowSelfCancelled", length); }
    void ShowWaitSignUpCheck(const void*, int length) override { Record("ShowWaitSignUpCheck", length); }
    void ShowSystemRejected(const void*, int length) override { Record("ShowSystemRejected", length); }
    // The length is part of the string, so a forwarder that passes on the wrong length fails the
    // comparison just as a wrong operation does.
    void Record(const char* name, int length)
    {
        calls.push_back(std::string(name) + ":" + std::to_string(length));
    }
};

class ForwardersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.scene = &scene;
        // "InputBar" is left out here, so each test starts without one and must add it to get the
        // quick deposit question.
        scene.named["SubSystem"] = &side;
    }
    // A silver check reply: carried at +8, the room's limit at +12.
    static std::vector<uint8_t> SilverReply(int32_t carried, int32_t limit)
    {
        // Sixteen bytes end exactly after the limit field (12 + 4); the first eight stay zero.
        std::vector<uint8_t> r(16, 0);
        std::memcpy(r.data() + 8, &carried, 4);
        std::memcpy(r.data() + 12, &limit, 4);
        return r;
    }
    void QuickDepositRoom(bool allowed)
    {
        // The silver flag is set in both cases, so the quick deposit option is the only difference
        // between the two kinds of room.
        app.RoomRecord().roomFlags = kRoomFlagSilver;
        app.RoomRecord().roomOptions = allowed ? kRoomOptionQuickDeposit : 0;
    }

    LoginScene scene;
    frametest::RecordingObject side;
    frametest::RecordingObject inputBar;
    // Declared last and so destroyed first, while the scene and objects it was given still exist.
    frametest::TestApp app;
};

TEST_F(ForwardersTest, LoginRepliesReachTheirSceneOperations)
{
    using Slot = void (CGameFrameApp::*)(const void*, int);
    // Handler and operation names do not always match, as with OnLoginTooLate and ShowMatchLate,
    // so the pairing is spelled out row by row.
    const struct {
        Slot slot;
        const char* call;
    } rows[] = {
        {&CGameFrameApp::OnLoginNotSignedUp, "ShowNotSignedUp"},
        {&CGameFrameApp::OnLoginWashedOut, "ShowWashedOut"},
        {&CGameFrameApp::OnLoginMatchEnded, "ShowMatchEnded"},
        {&CGameFrameApp::OnLoginTooLate, "ShowMatchLate"},
        {&CGameFrameApp::OnLoginMatchStarted, "ShowMatchStarted"},
        {&CGameFrameApp::OnLoginSystemCancelled, "ShowSystemCancelled"},
        {&CGameFrameApp::OnLoginSelfCancelled, "ShowSelfCancelled"},
        {&CGameFrameApp::OnLoginAwaitingCheck, "ShowWaitSignUpCheck"},
        {&CGameFrameApp::OnLoginRejected, "ShowSystemRejected"},
    };
    const uint8_t reply[12] = {};
    for (const auto& row : rows) {
        // With the list emptied per row, equality with a one-element vector also proves that no
        // second operation was called.
        scene.calls.clear();
        (app.*row.slot)(reply, sizeof(reply));
        EXPECT_EQ(scene.calls, std::vector<std::string>{std::string(row.call) + ":12"}) << row.call;
    }
}

TEST_F(ForwardersTest, SilverPromptsFollowTheRoomAndTheInputBar)
{
    const std::vector<uint8_t> little = SilverReply(300, 1000);
    const std::vector<uint8_t> much = SilverReply(5000, 2000);

    // No quick deposit: the plain notices.
    QuickDepositRoom(false);
    app.PromptTooLittleSilver(little.data(), int(little.size()));
    app.PromptTooMuchSilver(much.data(), int(much.size()));
    ASSERT_EQ(scene.messages.size(), 2u);
    EXPECT_TRUE(scene.messages[0].notice);
    EXPECT_EQ(scene.messages[0].text, "对不起，您的银子不够啦！");
    EXPECT_EQ(scene.messages[0].picture, "zvf没钱");
    EXPECT_EQ(scene.messages[1].text, "客官，您的银子也太多了，快去存起来吧！");
    EXPECT_EQ(scene.messages[1].picture, "zvf财神");

    // Quick deposit without an input bar: nothing.
    scene.messages.clear();
    QuickDepositRoom(true);
    // The room allows quick deposit but no input bar is registered: the prompt stays silent and
    // does not fall back to the plain notice.
    app.PromptTooLittleSilver(little.data(), int(little.size()));
    EXPECT_TRUE(scene.messages.empty());

    // With the input bar: the question whose OK moves the silver through it.
    scene.named["InputBar"] = &inputBar;
    app.PromptTooLittleSilver(little.data(), int(little.size()));
    app.PromptTooMuchSilver(much.data(), int(much.size()));
    ASSERT_EQ(scene.messages.size(), 2u);
    // The difference is worked out from the reply: 1000 - 300 = 700 short here, 5000 - 2000 = 3000
    // over in the next message.
    EXPECT_EQ(scene.messages[0].text,
              "本房间最少需携带银子1000两\r\n您只携带了300两\r\n仍少了700两,是否从保险箱划银？");
    EXPECT_EQ(scene.messages[1].text,
              "本房间最多可携带银子2000两\r\n您携带了5000两\r\n仍超了3000两,是否将银子存入保险箱？");
    for (const auto& m : scene.messages) {
        EXPECT_TRUE(m.hasOk);
        EXPECT_EQ(m.ok.targetId, inputBar.GetId());
        EXPECT_EQ(m.ok.eventId, kFrEvQuickDeposit);
        EXPECT_EQ(m.count, 10);
        EXPECT_EQ(m.style, 53);
        EXPECT_EQ(m.picture, "zvf财神");
    }
    // The OK event carries the room's limit, not the difference: 1000 and not 700.
    EXPECT_EQ(scene.messages[0].ok.p1, 1000);
    EXPECT_EQ(scene.messages[1].ok.p1, 2000);

    // A short reply shows nothing.
    scene.messages.clear();
    // One byte short of the limit field's end at 16. The input bar and the option are still in
    // place, so the length alone causes the silence.
    app.PromptTooLittleSilver(little.data(), 15);
    EXPECT_TRUE(scene.messages.empty());
}

TEST_F(ForwardersTest, ASubsidyFailureAddsItsLineOrTheDefaultOne)
{
    // A non-zero first argument means success, and the text passed with it is dropped.
    app.OnSubsidyConfig(1, "ignored", 0, nullptr);
    EXPECT_TRUE(side.texts.empty()) << "success adds nothing";
    app.OnSubsidyConfig(0, "活动已结束", 0, nullptr);
    app.OnSubsidyConfig(0, "", 0, nullptr);
    ASSERT_EQ(side.texts.size(), 2u);
    EXPECT_EQ(side.texts[0], " <z=qz系统通知> <c=255>活动已结束\r\n");
    // An empty text is replaced by the default line, inside the same prefix and line end as a
    // given text.
    EXPECT_EQ(side.texts[1], " <z=qz系统通知> <c=255>获取低保活动配置失败!\r\n");
}

}  // namespace
