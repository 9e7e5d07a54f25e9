// The check box on the control fixture: a press toggles and posts one record, the release posts
// nothing, SetState posts even unchanged, zero records only change the look.
#include <gtest/gtest.h>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCheckBox.h"
#include "tests/support/ControlTestSupport.h"

namespace {

// Drives one check box with simulated presses and direct state calls, then reads back its state,
// the frame on show and the records its owner received. SetUp ties record 501 to turning on and
// 502 to turning off, so the id list tells which way the box went and how often. Records are
// posted, so a test has to let time run before it compares them.
class CheckBoxTest : public lmtest::ControlFixture {
protected:
    void SetUp() override
    {
        // Frame 0 red (off), frame 1 green (on).
        frames = AddSolidPicture("Check.pps", 20, 20, {0xFFFF0000, 0xFF00FF00});
        owner = MakeOwner();
        box = Add(new CLmCheckBox);
        EXPECT_EQ(box->Create(&frames, 0), 0);
        box->SetPos(100, 100);
        box->Show();
        box->Update();
        LmEvent on, off;
        // The two records live on the stack of SetUp, yet 501 and 502 arrive long after it has
        // returned, so the tests rely on the box not needing these locals any more.
        box->SetOnEvent(&MakeEvent(on, owner->GetId(), 501, 1, 0));
        box->SetOffEvent(&MakeEvent(off, owner->GetId(), 502, 0, 0));
        RunFor(30);
    }
    // The cast is unchecked: it holds as long as the content of a check box is a CLmAnimation.
    int ShownFrame() { return static_cast<CLmAnimation*>(box->GetContent())->GetCurrentFrame(); }
    // Gives the ids in order of arrival. The owner's list is not cleared within a test, so
    // expected lists grow: {501} first, then {501, 502}.
    std::vector<int32_t> Records()
    {
        std::vector<int32_t> ids;
        for (const LmEvent& e : owner->received)
            ids.push_back(e.eventId);
        return ids;
    }

    LmFrameInfo frames{};
    lmtest::EventRecorder* owner = nullptr;
    CLmCheckBox* box = nullptr;
};

TEST_F(CheckBoxTest, EachPressTogglesAndPostsOneRecordTheReleaseNone)
{
    EXPECT_EQ(box->GetType(), 6);
    Press(100, 100);
    RunFor(30);
    EXPECT_EQ(box->GetState(), 1);
    EXPECT_EQ(ShownFrame(), 1);
    EXPECT_EQ(Records(), (std::vector<int32_t>{501}));
    Release(100, 100);
    RunFor(30);
    EXPECT_EQ(Records(), (std::vector<int32_t>{501})) << "the release and the click post nothing";
    // Press and release follow each other with no time between them and still count as one toggle:
    // the state goes from 1 back to 0 and a single 502 is added.
    Press(100, 100);
    Release(100, 100);
    RunFor(30);
    EXPECT_EQ(box->GetState(), 0);
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_EQ(Records(), (std::vector<int32_t>{501, 502}));
    RunFor(300);
    // The mask drops the top byte, so the opaque red 0xFFFF0000 of frame 0 compares as 0xFF0000.
    EXPECT_EQ(ScreenPixel(100, 100) & 0xFFFFFF, 0xFF0000u) << "off shows frame 0";
}

TEST_F(CheckBoxTest, SetStatePostsEvenWhenUnchangedAndOnTheNextTick)
{
    box->SetState(1);
    EXPECT_TRUE(owner->received.empty()) << "posted, not sent";
    Tick();
    EXPECT_EQ(Records(), (std::vector<int32_t>{501}));
    box->SetState(1);
    Tick();
    EXPECT_EQ(Records(), (std::vector<int32_t>{501, 501}));
    box->SetState(0);
    Tick();
    EXPECT_EQ(Records(), (std::vector<int32_t>{501, 501, 502}));
}

TEST_F(CheckBoxTest, ZeroRecordsChangeOnlyTheLook)
{
    box->SetOnEvent(nullptr);
    box->SetOffEvent(nullptr);
    box->Toggle();
    RunFor(30);
    EXPECT_EQ(box->GetState(), 1);
    EXPECT_EQ(ShownFrame(), 1);
    box->SetState(0);
    RunFor(30);
    EXPECT_EQ(ShownFrame(), 0);
    EXPECT_TRUE(owner->received.empty());
}

TEST_F(CheckBoxTest, AHandlerDeletingTheBoxIsSafe)
{
    // The 0 asks for deletion at once, so the box dies while its own record is being handled. Its
    // id is read beforehand because the pointer is dead afterwards, and the second press on the
    // same spot must add no record.
    owner->onEvent = [this](const LmEvent&) { root->DeleteObject(box, 0); };
    const int32_t id = box->GetId();
    Press(100, 100);
    RunFor(30);
    EXPECT_FALSE(Exists(id));
    Press(100, 100);
    RunFor(30);
    EXPECT_EQ(owner->received.size(), 1u);
}

}  // namespace
