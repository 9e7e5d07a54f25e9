// The image button on the control fixture: one table of (enabled, held, fire on press, Enter
// flag) x (enter, leave, press, click on and off the opaque pixels, Enter) giving the frame, the
// sounds and the records; handlers that delete the button; re-enabling and releasing under the
// pointer; captions; cursors; the conventions helper's record rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "tests/support/ControlTestSupport.h"

namespace {

using lmtest::ControlFixture;
using lmtest::EventRecorder;

// With a 40 x 20 button centred here, the picture spans x 80 to 119 and y 90 to 109. The tests
// park the pointer at (700, 500), well clear of it.
constexpr int kX = 100, kY = 100;            // the button's centre; 40 x 20
// The button's left edge is x 80, so 90 is column 10 of the frame, which is opaque, and 110 is
// column 30, which is clear. Changing the centre or the picture width means choosing both values
// again.
constexpr int kOpaqueX = 90, kClearX = 110;  // the left half of each frame is opaque
// Must not be 0, because a record with event id 0 is never fired.
constexpr int32_t kCommand = 80000126;

class ImageButtonTest : public ControlFixture {
public:
    // Builds a button whose click record is addressed to the given recorder, or to a new one, and
    // stores that recorder in owner. A second call replaces owner, so Commands() then counts for
    // the latest button only.
    CLmButton* MakeButton(uint32_t flags = 0, EventRecorder* to = nullptr)
    {
        // Four frames one below the other, 800 pixels in each. Only columns 0 to 19 get a colour;
        // the rest is 0, which gives the pixel hit test a clear half. The frames are used as 0 for
        // idle, 1 for hover, 2 for pressed or held and 3 for disabled.
        std::vector<uint32_t> px;
        for (uint32_t colour : {0xFF101010u, 0xFF202020u, 0xFF303030u, 0xFF404040u})
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    px.push_back(x < 20 ? colour : 0);
        LmFrameInfo frames = AddPicture("Btn.pps", 40, 20, px);
        owner = to ? to : MakeOwner();
        LmEvent record;
        // The 7 becomes p1 of the record, and the table test looks for it again at the owner to
        // see that the whole record travelled.
        MakeEvent(record, owner->GetId(), kCommand, 7, 0);
        auto* b = Add(new CLmButton);
        b->Create(&frames, &record, flags, LM_OBJ_PIXEL_HIT);
        b->SetSound(CLmButton::kSoundLeave, "leave.wav");
        b->SetSound(CLmButton::kSoundHover, "hover.wav");
        b->SetSound(CLmButton::kSoundPress, "press.wav");
        // No test expects any of the three names set from here on, so a sound played from one of
        // these indices, or one written over a real sound, breaks the exact comparison with the
        // played list.
        b->SetSound(3, "never.wav");
        b->SetSound(4, "outside.wav");
        b->SetSound(-1, "outside.wav");
        b->SetPos(kX, kY);
        b->Show();
        b->Update();
        RunFor(22);
        return b;
    }
    // Counts what the current owner received, so it is valid only after MakeButton has set owner.
    int Commands() const { return Received(owner, kCommand); }
    // A click from code with an input state at x.
    void ClickFromCode(CLmButton* b, int x)
    {
        // The event carries this local's address as an integer. OnEvent is therefore called
        // directly instead of posting the event, since the state is gone once the function
        // returns. The pointer itself does not move, so no hover comes first.
        LmInputState s{};
        s.x = x;
        s.y = kY;
        LmEvent e;
        MakeEvent(e, b->GetId(), kLmEvClick, 0, reinterpret_cast<intptr_t>(&s));
        b->OnEvent(&e);
    }
    EventRecorder* owner = nullptr;
};

// kEnter is the pointer coming onto the button, while kEnter13 is the Enter key, whose key code is
// 13.
enum class Act { kEnter, kLeave, kPress, kClickOn, kClickOff, kEnter13 };

// One row: the button's setup, one act, then the state expected afterwards. The sounds must match
// in number and order, and records counts the click records that reached the owner.
struct ButtonCase {
    const char* name;
    bool enabled, held, fireOnPress;
    uint32_t flags;
    Act act;
    int frame;
    std::vector<std::string> sounds;
    int records;
};

TEST_F(ImageButtonTest, StatesByInputTable)
{
    // A click includes the pointer's arrival and the press, so an idle button plays hover.wav and
    // press.wav, sends one record on release and ends on frame 1 because the pointer is still over
    // it. With fire on press the record goes out at the press, and the release must not add a
    // second one. A held button stays on frame 2 without hover or leave sounds until a click,
    // which ends the hold and leaves frame 1. A disabled one keeps frame 3 and stays silent.
    const std::vector<ButtonCase> cases = {
        {"enter", true, false, false, 0, Act::kEnter, 1, {"hover.wav"}, 0},
        {"leave", true, false, false, 0, Act::kLeave, 0, {"hover.wav", "leave.wav"}, 0},
        {"press", true, false, false, 0, Act::kPress, 2, {"hover.wav", "press.wav"}, 0},
        {"click on an opaque pixel", true, false, false, 0, Act::kClickOn, 1, {"hover.wav", "press.wav"}, 1},
        {"click off the opaque pixels", true, false, false, 0, Act::kClickOff, 0, {}, 0},
        {"Enter without the flag", true, false, false, 0, Act::kEnter13, 0, {}, 0},
        {"Enter with the flag", true, false, false, kLmButtonEnterKey, Act::kEnter13, 1, {}, 1},
        {"fire on press: press", true, false, true, 0, Act::kPress, 2, {"hover.wav", "press.wav"}, 1},
        {"fire on press: click sends once",
         true,
         false,
         true,
         0,
         Act::kClickOn,
         1,
         {"hover.wav", "press.wav"},
         1},
        {"held: enter", true, true, false, 0, Act::kEnter, 2, {}, 0},
        {"held: leave", true, true, false, 0, Act::kLeave, 2, {}, 0},
        {"held: press", true, true, false, 0, Act::kPress, 2, {"press.wav"}, 0},
        {"held: click", true, true, false, 0, Act::kClickOn, 1, {"press.wav"}, 1},
        {"disabled: enter", false, false, false, 0, Act::kEnter, 3, {}, 0},
        {"disabled: press", false, false, false, 0, Act::kPress, 3, {}, 0},
        {"disabled: click", false, false, false, 0, Act::kClickOn, 3, {}, 0},
        {"disabled: click from code", false, false, false, 0, Act::kClickOff, 3, {}, 0},
        {"disabled: Enter", false, false, false, kLmButtonEnterKey, Act::kEnter13, 3, {}, 0},
    };
    for (const ButtonCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The pointer has to be away before the button appears, or the button would start under it
        // and the enter step would no longer be a change.
        MoveTo(700, 500);
        CLmButton* b = MakeButton(k.flags);
        if (k.fireOnPress)
            b->SetFireOnPress();
        if (k.held)
            b->SetHeld(1);
        if (!k.enabled)
            b->SetEnabled(0);
        RunFor(22);
        // Cleared after the setup has settled, so that only sounds caused by the act are compared.
        music->played.clear();
        switch (k.act) {
        case Act::kEnter:
            MoveTo(kOpaqueX, kY);
            break;
        case Act::kLeave:
            // The pointer must come on before it can leave, which is why the leave row expects
            // hover.wav in front of leave.wav.
            MoveTo(kOpaqueX, kY);
            MoveTo(700, 500);
            break;
        case Act::kPress:
            Press(kOpaqueX, kY);
            break;
        case Act::kClickOn:
            Click(kOpaqueX, kY);
            break;
        case Act::kClickOff:
            ClickFromCode(b, kClearX);
            break;
        case Act::kEnter13:
            root->SetFocusObject(b->GetId());
            // Run between the focus request and the key, so that anything the request queued is
            // handled before Enter arrives.
            Deliver();
            Key(13);
            break;
        }
        RunFor(22);
        EXPECT_EQ(b->GetFrameIndex(), k.frame);
        EXPECT_EQ(music->played, k.sounds);
        EXPECT_EQ(Commands(), k.records);
        // Guards back(), which is undefined on an empty list; rows expecting no record have
        // nothing to look at.
        if (k.records) {
            EXPECT_EQ(owner->received.back().p1, 7) << "the owner's record, copied by value";
        }
        // The press rows leave the mouse button down. It is let go far from the picture, so the
        // release cannot count as a click on it or carry over into the next row. The button is
        // then deleted before the recorder its record points to.
        Release(700, 500);
        root->DeleteObject(b, 0);
        root->DeleteObject(owner, 0);
        RunFor(22);
    }
}

TEST_F(ImageButtonTest, ClickIsSentBeforeTheCallReturns)
{
    // No RunFor or Tick stands between OnClick and the count, so a record that was merely posted
    // would still be missing and the first check would fail.
    CLmButton* b = MakeButton();
    b->OnClick();
    EXPECT_EQ(Commands(), 1) << "SendEvent: delivered at once";
    // A zeroed record has event id 0. Both OnClick and FireClick are tried with it, and the count
    // has to stay at the 1 from the first click.
    LmEvent zero{};
    b->SetClickEvent(&zero);
    b->OnClick();
    b->FireClick();
    EXPECT_EQ(Commands(), 1) << "a record with event id 0 is never fired";
    LmEvent noInput;
    // The last argument is where ClickFromCode puts the address of the input state; 0 makes it a
    // null pointer, which the handler has to cope with.
    MakeEvent(noInput, b->GetId(), kLmEvClick, 0, 0);
    b->SetClickEvent(nullptr);
    EXPECT_EQ(b->OnEvent(&noInput), 0) << "handled, but without an input state nothing is hit";
}

TEST_F(ImageButtonTest, HandlerDeletingTheButton)
{
    // Both firing moments matter: the record goes out from the press in one case and from the
    // release in the other, and in both the button is destroyed while its own code is still on the
    // call stack.
    for (bool onPress : {false, true}) {
        SCOPED_TRACE(onPress ? "fire on press" : "fire on click");
        EventRecorder* deleter = MakeOwner();
        // Passing the recorder in makes it the owner as well, so Commands() counts the records
        // that trigger the deletion.
        CLmButton* b = MakeButton(0, deleter);
        if (onPress)
            b->SetFireOnPress();
        // Read now because b dangles after the click; later checks go by the id alone.
        const int32_t id = b->GetId();
        deleter->onEvent = [this, b](const LmEvent& e) {
            if (e.eventId == kCommand)
                root->DeleteObject(b, 0);
        };
        // With fire on press the button is already gone when the release half of this click
        // arrives, and that release must neither touch it nor send a second record.
        Click(kOpaqueX, kY);
        RunFor(22);
        EXPECT_FALSE(Exists(id));
        EXPECT_EQ(Commands(), 1);
        // The handler still holds the pointer to the deleted button, so it is removed before any
        // further event can reach the recorder.
        deleter->onEvent = nullptr;
        Release(700, 500);
        root->DeleteObject(deleter, 0);
        RunFor(22);
    }
}

TEST_F(ImageButtonTest, ReenabledOrReleasedUnderThePointerShowsHover)
{
    CLmButton* b = MakeButton();
    MoveTo(kOpaqueX, kY);
    b->SetEnabled(0);
    EXPECT_EQ(b->GetFrameIndex(), 3);
    EXPECT_FALSE(b->GetAnimation()->IsEnabled());
    // Moves one pixel, still on the opaque half, while the button is disabled. Enabling it must
    // then find the pointer by itself, since no further move follows.
    MoveTo(kOpaqueX + 1, kY);
    b->SetEnabled(1);
    EXPECT_EQ(b->GetFrameIndex(), 1) << "the pointer is over the picture";
    b->SetHeld(1);
    EXPECT_EQ(b->IsHeld(), 1);
    EXPECT_EQ(b->GetFrameIndex(), 2);
    b->SetHeld(0);
    EXPECT_EQ(b->GetFrameIndex(), 1);
    // Same hold and release with the pointer away: the button has to fall back to frame 0, not to
    // the hover frame it showed before.
    MoveTo(700, 500);
    b->SetHeld(1);
    b->SetHeld(0);
    EXPECT_EQ(b->GetFrameIndex(), 0);
}

TEST_F(ImageButtonTest, CaptionDrawsOverWhatItHolds)
{
    CLmButton* b = MakeButton();
    CLmCanvas* caption = b->GetCaptionCanvas();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(b->GetCaptionCanvas(), caption) << "made once";
    EXPECT_EQ(caption->GetPixelWidth(), 40);
    EXPECT_EQ(caption->GetX(), kX);
    EXPECT_GT(caption->GetDepth(), b->GetAnimation()->GetDepth());
    b->SetCaption("a", 0x0000FF, 10);
    // Read before the second caption is drawn, because captions are added to the canvas without
    // clearing it. At size 10 an "a" is 5 wide, so it starts at 20 - 5 / 2 = 18, the column probed
    // here.
    const int first = caption->GetPixelAlpha(18, 10);
    // Three double-byte characters are 30 wide and start at 20 - 15 = 5. Column 6 is therefore
    // green on empty canvas, while column 18 lies on the red "a", where blending gives 65025 >> 8
    // = 254, or 0xFE, and leaves no red.
    b->SetCaption("\xD6\xD0\xD6\xD0\xD6\xD0", 0x00FF00, 10);
    EXPECT_EQ(first, 255) << "the first caption at the centre";
    EXPECT_EQ(caption->GetPixel(6, 10), 0x00FF00u) << "the second one beside it";
    EXPECT_EQ(caption->GetPixel(18, 10), 0x00FE00u) << "blended over the first: (255 x 255) >> 8";
    // The caption moves with the button and goes with it.
    b->MoveBy(5, 0);
    EXPECT_EQ(caption->GetX(), kX + 5);
    // Kept as an id, since the caption pointer is dead once the button has taken its canvas with
    // it.
    const int32_t captionId = caption->GetId();
    root->DeleteObject(b, 0);
    EXPECT_FALSE(Exists(captionId));
}

TEST_F(ImageButtonTest, HandCursorThroughTheCursorObject)
{
    EventRecorder* cursor = MakeOwner();
    // The cursor events are expected at the object carrying this name, so it is named before the
    // pointer first moves onto the button.
    cursor->SetName("object_cursor");
    CLmButton* b = MakeButton();
    b->SetUserData(1);
    MoveTo(kOpaqueX, kY);
    MoveTo(700, 500);
    std::vector<int32_t> seen;
    for (const LmEvent& e : cursor->received)
        seen.push_back(e.eventId);
    // An exact list: one hand event on entering and one arrow event on leaving, with nothing
    // before, between or after.
    EXPECT_EQ(seen, (std::vector<int32_t>{kLmEvHandCursor, kLmEvArrowCursor}));
    // Without the object the system cursors are set (nothing to see but no crash).
    root->DeleteObject(cursor, 0);
    MoveTo(kOpaqueX, kY);
    MoveTo(700, 500);
}

TEST_F(ImageButtonTest, ControlRecordHelper)
{
    EventRecorder* to = MakeOwner();
    LmEvent record;
    MakeEvent(record, to->GetId(), 5, 1, 2);
    EXPECT_EQ(LmFireControlRecord(root, record), 1);
    EXPECT_EQ(to->received.size(), 1u);
    // The third argument switches from sending to posting. The return value is 1 either way, so
    // only the recorder's count tells them apart: it stays at 1 until Tick delivers the second
    // record.
    EXPECT_EQ(LmFireControlRecord(root, record, true), 1);
    EXPECT_EQ(to->received.size(), 1u) << "posted: not yet";
    Tick();
    EXPECT_EQ(to->received.size(), 2u);
    record.eventId = 0;
    EXPECT_EQ(LmFireControlRecord(root, record), 0);
    LmEvent copy{};
    // A null source must leave the target as an empty record, whose event id 0 means that it never
    // fires.
    LmCopyControlRecord(&copy, nullptr);
    EXPECT_EQ(copy, LmEvent{});
}

}  // namespace
