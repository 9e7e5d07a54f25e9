// The sprite holder on the control fixture: kind texts by mode, the endless play, the click
// notification with the sprite's id on the next tick, a second creator replacing the content.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmSprite.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using lmtest::ControlFixture;
using lmtest::EventRecorder;

class SpriteTest : public ControlFixture {
public:
    // The four frames double as a button's looks: the tests below expect 0 at rest, 1 under the
    // pointer and 3 when disabled. The sprite's creators name the picture without its extension.
    void SetUp() override
    {
        // Four 10 x 8 frames of 100 ms each, frame i coloured i.
        AddSolidPicture("Face.pps", 10, 8, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    }
    CLmSprite* MakeSprite() { return Add(new CLmSprite); }
};

TEST_F(SpriteTest, KindTextsByMode)
{
    // One way of building a sprite and the kind text it must then report. The builder also gets
    // the fixture, because the picture cases need its Frame.
    struct KindCase {
        const char* name;
        std::function<void(CLmSprite*, SpriteTest*)> build;
        std::string kind;
    };
    const std::vector<KindCase> cases = {
        {"unbuilt", [](CLmSprite*, SpriteTest*) {}, "[未知物体]"},
        {"picture", [](CLmSprite* s, SpriteTest* t) { s->CreatePicture(t->Frame("Face"), 0, 0); }, "[图片]"},
        {"animation", [](CLmSprite* s, SpriteTest*) { s->CreateAnimation("Face", 0, 0); }, "[动画]"},
        {"button", [](CLmSprite* s, SpriteTest*) { s->CreateButton("Face", 0, 0, 0); }, "[按钮]"},
        {"owner's text over a picture",
         [](CLmSprite* s, SpriteTest* t) {
             s->CreatePicture(t->Frame("Face"), 0, 0);
             // Set after the picture was created, so the owner's text has to win over the one that
             // goes with the mode.
             s->SetKindText("#12");
         },
         "#12"},
        {"owner's text before a button",
         [](CLmSprite* s, SpriteTest*) {
             s->SetKindText("#7");
             s->CreateButton("Face", 0, 0, 0);
             s->SetKindText("#7");
         },
         "#7"},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        CLmSprite* s = MakeSprite();
        k.build(s, this);
        // Wrapped in a string so that the contents are compared and not two addresses.
        EXPECT_EQ(std::string(s->GetKindText()), k.kind);
        root->DeleteObject(s, 0);
    }
}

TEST_F(SpriteTest, AnimationTakesTheFrameSizeAndLoopsForever)
{
    CLmSprite* s = MakeSprite();
    // Width and height of 0 ask for the frame's own size, 10 x 8. The value returned is the
    // sprite's id, not that of the content inside it.
    EXPECT_EQ(s->CreateAnimation("Face", 0, 0), s->GetId());
    EXPECT_EQ(s->GetContentWidth(), 10);
    EXPECT_EQ(s->GetContentHeight(), 8);
    s->ShowNow(0);
    std::vector<int> seen(4, 0);
    // One turn takes 400 ms, so 3300 ms give each frame about 75 of the 300 ticks. A single pass
    // would give about 9, well under the bound of 40.
    for (int i = 0; i < 300; ++i) {  // 3.3 s: eight turns of the four frames
        Tick(11);
        seen[size_t(s->GetAnimation()->GetCurrentFrame())] += 1;
    }
    for (int n : seen)
        EXPECT_GT(n, 40) << "every frame shown again and again";
    EXPECT_GE(objects->ActionCount(), 1) << "still playing";
    CLmSprite* sized = MakeSprite();
    // A size given by the caller replaces the frame's own.
    sized->CreatePicture(Frame("Face"), 30, 20);
    EXPECT_EQ(sized->GetContentWidth(), 30);
    EXPECT_EQ(sized->GetContentHeight(), 20);
}

TEST_F(SpriteTest, ButtonPostsItsIdOnEveryClick)
{
    EventRecorder* owner = MakeOwner();
    CLmSprite* s = MakeSprite();
    s->CreateButton("Face", owner->GetId(), 0, 0);
    s->SetClickText("http://example.invalid/a");
    s->SetPos(300, 300);
    s->ShowNow(0);
    RunFor(22);
    MoveTo(300, 300);
    EXPECT_EQ(s->GetAnimation()->GetCurrentFrame(), 1);
    // Two rounds without moving the pointer: the button must return to its hover frame after a
    // click and be ready for the next one.
    for (int i = 1; i <= 2; ++i) {
        // The input module is called directly, so that the ticks between the click and its arrival
        // at the owner can be counted one by one.
        input->OnLButtonDown(300, 300, 1);
        input->OnLButtonUp(300, 300, 0);
        Tick();  // the bindings reach the sprite, which posts
        EXPECT_EQ(s->GetAnimation()->GetCurrentFrame(), 1);
        // Counts only clicks, as the recorder keeps whatever else the owner receives. The
        // comparison adds 1 or 0.
        auto count = [&] {
            int n = 0;
            for (const LmEvent& e : owner->received)
                n += e.eventId == kLmEvClicked;
            return n;
        };
        EXPECT_EQ(count(), i - 1) << "posted: not yet";
        Tick();
        // An assertion that stops the test, because the next line reads the last element and needs
        // one to exist.
        ASSERT_EQ(count(), i);
        EXPECT_EQ(owner->received.back().p1, s->GetId());
        // The way an owner gets from the notification to the sprite: p1 carries an id, which is
        // looked up and then checked for its type. A failed lookup or another type gives null.
        auto* clicked = dynamic_cast<CLmSprite*>(objects->FindById(int32_t(owner->received.back().p1)));
        ASSERT_EQ(clicked, s);
        EXPECT_STREQ(clicked->GetClickText(), "http://example.invalid/a");
    }
    MoveTo(700, 500);
    EXPECT_EQ(s->GetAnimation()->GetCurrentFrame(), 0);
    s->SetEnabled(0);
    EXPECT_EQ(s->GetAnimation()->GetCurrentFrame(), 3);
    LmEvent size;
    MakeEvent(size, s->GetId(), kLmEvContainerSize, 400, 300);
    // 0 means the notice was not handled, and the content keeps its 10 x 8 although 400 x 300 was
    // announced.
    EXPECT_EQ(s->OnEvent(&size), 0);
    EXPECT_EQ(s->GetContentWidth(), 10) << "the size notice changes nothing";
}

TEST_F(SpriteTest, SecondCreatorDeletesTheOldContentAndItsPlay)
{
    CLmSprite* s = MakeSprite();
    s->CreateAnimation("Face", 0, 0);
    RunFor(44);
    // The id and the number of actions are taken while the animation plays, as the values to
    // compare with once it has been replaced.
    const int32_t first = s->GetContentId();
    const int32_t actions = objects->ActionCount();
    EXPECT_GE(actions, 1);
    s->CreatePicture(Frame("Face", 2), 0, 0);
    RunFor(44);
    EXPECT_FALSE(Exists(first));
    EXPECT_NE(s->GetContentId(), first);
    // Exactly one action fewer: the old play has ended, and the still picture has not started one
    // of its own.
    EXPECT_EQ(objects->ActionCount(), actions - 1);
    EXPECT_EQ(std::string(s->GetKindText()), "[图片]");
    host::RECT clip{0, 0, 5, 5};
    // The clip is set on the sprite but read back from its content.
    s->SetClip(&clip);
    host::RECT out;
    s->GetAnimation()->GetClipRect(&out);
    EXPECT_EQ(out.right, 5) << "the content follows the clip";
    s->HideNow();
    EXPECT_EQ(s->IsShown(), 0);
}

}  // namespace
