// The system message boxes on the control fixture and its clock: every style the frame uses
// with and without a countdown, the close button, the request boxes' widths, answering once
// through a blocked UI thread and a click in the last tick, the link on an OK click only, the
// reason box's text and its heap copy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "frame/panels/SystemInfoBox.h"
#include "tests/frame/core/FrameTestSupport.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/FakeXdgOpen.h"

namespace {

using lmtest::ControlFixture;
using lmtest::EventRecorder;

constexpr int32_t kOk = 80000301, kCancel = 80000302;
constexpr int kFont = 12;

class SystemInfoBoxTest : public ControlFixture {
public:
    SystemInfoBoxTest()
    {
        root->SetIntProperty(5, kFont);
        for (const char* name :
             {"系统信息框_确定.pps", "系统信息框_取消.pps", "系统信息框_关闭.pps", "系统通知框_按钮.pps"})
            AddSolidPicture(name, 40, 20, {0xFF2080C0, 0xFF3090D0, 0xFF40A0E0, 0xFF808080});
        AddSolidPicture("zvf疑问.pps", 48, 48, {0xFFC04020, 0xFFD05030});
        owner = MakeOwner();
        MakeEvent(ok, owner->GetId(), kOk, 7, 0);
        MakeEvent(cancel, owner->GetId(), kCancel, 8, 0);
    }

    template <class Box = CSystemInfoBox>
    Box* Make()
    {
        auto* box = Add(new Box);
        EXPECT_TRUE(box->IsRegistered());
        return box;
    }
    CSystemInfoBox* ShowBox(uint32_t style, int count, const char* text = "消息")
    {
        CSystemInfoBox* box = Make();
        box->Show(text, &ok, &cancel, count, style, "zvf疑问", nullptr, nullptr);
        box->SetPos(400, 300);
        box->Show();
        box->Update();
        Tick();
        return box;
    }
    int Answers() const { return Received(owner, kOk) + Received(owner, kCancel); }
    void ClickOn(CLmObject* object)
    {
        ASSERT_NE(object, nullptr);
        Click(int(object->GetX()), int(object->GetY()));
    }

    EventRecorder* owner = nullptr;
    LmEvent ok{}, cancel{};
};

TEST_F(SystemInfoBoxTest, EveryFrameStyleCountsDownAndClosesAsItsBitsSay)
{
    for (uint32_t style : {0u, 5u, 21u, 48u, 49u, 52u, 53u}) {
        for (int count : {0, 5}) {
            SCOPED_TRACE("style " + std::to_string(style) + " count " + std::to_string(count));
            owner->received.clear();
            CSystemInfoBox* box = ShowBox(style, count);
            const int32_t id = box->GetId();
            const bool two = style & 0x01;
            const int32_t byCount = (style & 0x04) ? kCancel : kOk;
            EXPECT_EQ(box->GetCancelButton() != nullptr, two);
            EXPECT_EQ(box->GetPictureObject() != nullptr, (style & 0x10) != 0);
            ASSERT_NE(box->GetCloseButton(), nullptr);
            if (count == 0) {
                EXPECT_EQ(box->GetCountCanvas(), nullptr) << "no number";
                RunFor(40000, 250);
                EXPECT_EQ(Answers(), 0) << "a count of 0 never answers";
                ClickOn(box->GetCloseButton());
                EXPECT_EQ(Received(owner, two ? kCancel : kOk), 1) << "the close button";
            } else {
                ASSERT_NE(box->GetCountCanvas(), nullptr);
                std::vector<int> shown{box->GetCount()};
                for (int s = 1; s <= 5; ++s) {
                    RunFor(1000, 10);
                    shown.push_back(box->GetCount());
                }
                EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1, 0}));
                EXPECT_EQ(Answers(), 0) << "still open five seconds after it appeared";
                RunFor(1000, 10);
                EXPECT_EQ(Received(owner, byCount), 1) << "answered at six seconds";
            }
            EXPECT_EQ(Answers(), 1);
            const LmEvent& sent = owner->received.back();
            EXPECT_EQ(sent.p1, sent.eventId == kOk ? 7 : 8) << "the caller's record as given";
            RunFor(10000, 250);
            EXPECT_FALSE(Exists(id)) << "deleted after answering";
            EXPECT_EQ(Answers(), 1) << "nothing after deletion";
        }
    }
}

TEST_F(SystemInfoBoxTest, TheSizesFollowTheFontPictureAndButtons)
{
    CSystemInfoBox* box = ShowBox(0x10, 0);
    const int m = kFont * 3 / 2;
    EXPECT_EQ(box->GetTextWidth(), 17 * kFont);
    EXPECT_EQ(box->GetTextHeight(), 4 * kFont) << "a short text takes four lines";
    host::RECT client{};
    box->GetClientRect(&client);
    EXPECT_EQ(client.right - client.left, m / 2 + 17 * kFont + 48 + m);
    EXPECT_EQ(client.bottom - client.top, 20 + 2 * kFont + 4 * kFont + kFont);
    EXPECT_EQ(box->GetPictureWidth(), 48);

    const std::string longText(40 * 17, 'x');
    CSystemInfoBox* tall = ShowBox(0, 0, longText.c_str());
    EXPECT_EQ(tall->GetTextHeight(), tall->GetTextCanvas()->MeasureTextHeight(longText.c_str(), 17 * kFont));
    EXPECT_GT(tall->GetTextHeight(), 4 * kFont);
}

TEST_F(SystemInfoBoxTest, RequestBoxesWidenForLongNamesAndKeepTagsOutOfNames)
{
    const struct {
        std::string name;
        int units;
    } cases[] = {
        {std::string(10, 'n'), 12}, {std::string(20, 'n'), 15}, {"<c=255>" + std::string(13, 'n'), 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* look = Make<CLookOnRequestBox>();
        look->ShowLookOnRequest(c.name.c_str(), "zvf疑问", &ok, &cancel);
        EXPECT_EQ(look->GetTextWidth(), c.units * kFont);
        EXPECT_EQ(look->GetTextHeight(), 2 * kFont);
        EXPECT_EQ(look->GetCloseButton(), nullptr);
        EXPECT_NE(look->GetCancelButton(), nullptr);

        auto* quit = Make<CQuitRequestBox>();
        quit->ShowQuitRequest(c.name.c_str(), "a<b>c", "zvf疑问", &ok, &cancel, 30);
        EXPECT_EQ(quit->GetTextWidth(), c.units * kFont);
        EXPECT_EQ(quit->GetReason(), "a＜b>c");
        EXPECT_EQ(quit->GetCountCanvas(), nullptr) << "the quit request counts without a number";
        EXPECT_EQ(quit->GetTitle(), "");
    }
}

TEST_F(SystemInfoBoxTest, AQuitRequestRefusesWhenItsCountRunsOut)
{
    auto* quit = Make<CQuitRequestBox>();
    quit->ShowQuitRequest("p", "", "", &ok, &cancel, 30);
    RunFor(30900, 100);
    EXPECT_EQ(Answers(), 0);
    RunFor(300, 100);
    EXPECT_EQ(Received(owner, kCancel), 1);
}

TEST_F(SystemInfoBoxTest, ABlockedUiThreadAndAClickInTheLastTickAnswerOnce)
{
    const int32_t blocked = ShowBox(49, 5)->GetId();
    Tick(10000);  // the repeat catches up with every tick at once
    RunFor(2000, 100);
    EXPECT_EQ(Received(owner, kOk), 1);
    EXPECT_EQ(Answers(), 1);
    EXPECT_FALSE(Exists(blocked));

    owner->received.clear();
    CSystemInfoBox* box = ShowBox(53, 5);
    CLmButton* okButton = box->GetOkButton();
    ASSERT_NE(okButton, nullptr);
    RunFor(5900, 10);
    const int x = int(okButton->GetX()), y = int(okButton->GetY());
    input->OnMouseMove(x, y, 0);
    input->OnLButtonDown(x, y, 0x1);
    input->OnLButtonUp(x, y, 0);
    RunFor(400, 10);
    EXPECT_EQ(Answers(), 1) << "the click and the count's end";
    RunFor(5000, 100);
    EXPECT_EQ(Answers(), 1);
}

TEST_F(SystemInfoBoxTest, TheLinkOpensOnlyOnAnOkClick)
{
    lmtest::FakeXdgOpen xdg;
    frametest::TestApp app;
    // Answered by the countdown, by the close button, then by the OK button.
    CSystemInfoBox* counted = ShowBox(49, 1);
    counted->SetLink("http://a.test/counted", 0);
    RunFor(2500, 100);
    CSystemInfoBox* closed = ShowBox(0, 0);
    closed->SetLink("http://a.test/closed", 0);
    ClickOn(closed->GetCloseButton());
    CSystemInfoBox* clicked = ShowBox(1, 0);
    clicked->SetLink("http://a.test/clicked", 0);
    ClickOn(clicked->GetOkButton());
    EXPECT_EQ(Received(owner, kOk), 3);
    const auto calls = xdg.WaitForCalls(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(xdg.Calls().size(), 1u);
    EXPECT_EQ(xdg.Calls()[0], std::vector<std::string>{"http://a.test/clicked"});
}

TEST_F(SystemInfoBoxTest, TheReasonBoxHandsOverTheTypedReasonAsABlock)
{
    std::string got;
    owner->onEvent = [&got](const LmEvent& e) {
        if (e.eventId == kOk && e.p1) {
            got = reinterpret_cast<const char*>(e.p1);
            LmFreeEventBlock(reinterpret_cast<void*>(e.p1));
        }
    };
    auto* box = Make<CQuitReasonBox>();
    box->ShowQuitReason("理由", &ok, &cancel, 3);
    box->SetReasonMaxLength(60);
    box->SetPos(400, 300);
    box->Show();
    box->Update();
    CLmRichEdit* field = box->GetReasonField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetMaxLength(), 60);
    EXPECT_EQ(box->GetTextHeight(), 3 * kFont + 4 * kFont);
    EXPECT_EQ(box->GetCloseButton() != nullptr, true);
    field->AppendText("我要走了");
    ClickOn(box->GetOkButton());
    EXPECT_EQ(got, "我要走了");

    // Nobody to hand the copy to: the box frees it (the leak check sees it otherwise).
    LmEvent nowhere;
    MakeEvent(nowhere, 999999, kOk, 0, 0);
    auto* lost = Make<CQuitReasonBox>();
    lost->ShowQuitReason("理由", &nowhere, &cancel, 3);
    lost->SetPos(400, 300);
    lost->Show();
    lost->Update();
    lost->GetReasonField()->AppendText("x");
    const int32_t lostId = lost->GetId();
    ClickOn(lost->GetOkButton());
    RunFor(500, 100);
    EXPECT_FALSE(Exists(lostId));
}

}  // namespace
