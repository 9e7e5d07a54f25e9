/*
 * Turns pointer, key and enable events into a frame of a picture, a sound and one stored click
 * record. OnEvent offers each event to LmHandlePointerEvent first and deals itself only with what
 * that leaves over. The On... handlers change the look through Look, then play a sound or send the
 * record, so that a receiver finds the button already redrawn. Create must have made the picture
 * before anything shows; without one, the methods that need it do nothing or answer 0 or false.
 */
#include "engine/objects/LmButton.h"

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmInputModule.h"

namespace {
constexpr int kFrameNormal = 0;
constexpr int kFrameHover = 1;
constexpr int kFramePressed = 2;
constexpr int kFrameDisabled = 3;
constexpr uint32_t kKeyEnter = 13;
}  // namespace

void CLmButton::Create(const LmFrameInfo* frames, const LmEvent* record, uint32_t flags,
                       uint32_t animationFlags)
{
    CLmAnimation* animation = CLmEngineObject::CreateAnimation(frames);
    if (!animation)
        return;
    animation->SetFrame(0);
    animation->SetTopLayer();
    animation->AddFlags(animationFlags);
    SetContent(animation, kLmControlContentMask);
    animation_ = animation;
    LmBindControlTriggers(animation, this, {kLmEvMouseEnter, kLmEvMouseLeave, kLmEvLeftDown, kLmEvClick});
    if (flags & kLmButtonEnterKey) {
        SetInputTarget(1);
        BindEventToSelf(kLmEvKeyDown);
    }
    // Flags are added to those already set, so a held or fire-on-press state given before creation
    // survives.
    state_flags_ |= flags;
    if (record)
        click_ = *record;
}

void CLmButton::OnChildDetached(CLmObject* child)
{
    // The picture can go before the button does. Clearing the pointer here is what makes the null
    // tests on animation_ in the other methods work.
    if (child == animation_)
        animation_ = nullptr;
    CLmWidget::OnChildDetached(child);
}

void CLmButton::SetClickEvent(const LmEvent* record)
{
    LmCopyControlRecord(&click_, record);
}

void CLmButton::SetFrames(const LmFrameInfo* frames, int resize)
{
    if (animation_)
        animation_->SetFrames(frames, resize);
    Update();
}

CLmCanvas* CLmButton::GetCaptionCanvas()
{
    if (!animation_)
        return nullptr;
    // Held by id: the caption hangs on the picture, so this button hears nothing of its deletion.
    if (CLmCanvas* caption = dynamic_cast<CLmCanvas*>(FindObjectById(captionId_)))
        return caption;
    CLmCanvas* caption =
        CreateCanvas(int(animation_->GetWidth()), int(animation_->GetHeight()), kLmNoColourKey);
    if (!caption)
        return nullptr;
    caption->SetTopLayer();
    caption->SetPos(animation_->GetX(), animation_->GetY());
    // The caption hangs on the picture and not on the button, which is why only its id is kept and
    // looked up again on each call.
    LmAttachControlPart(animation_, caption, animation_, 0.01, kLmControlContentMask);
    captionId_ = caption->GetId();
    return caption;
}

void CLmButton::SetSound(int index, const char* name)
{
    if (index >= 0 && index < kSoundCount)
        sounds_[index] = name ? name : "";
}

void CLmButton::Look(int frame)
{
    if (animation_)
        animation_->SetFrame(frame);
    Update();
}

void CLmButton::Play(int index)
{
    // The index is not checked here; the callers pass the class constants. An empty name means
    // silence, so SetSound with null switches a sound off.
    if (!sounds_[index].empty())
        PlaySound(sounds_[index].c_str(), 1, nullptr);
}

void CLmButton::OnHover()
{
    // A held button ignores the pointer altogether: no frame change, no sound and no cursor
    // change.
    if (!IsEnabled() || IsHeld())
        return;
    Look(kFrameHover);
    Play(kSoundHover);
    if (userData_)
        SetHandCursor();
}

void CLmButton::OnLeave()
{
    if (!IsEnabled() || IsHeld())
        return;
    Look(kFrameNormal);
    Play(kSoundLeave);
    if (userData_)
        SetArrowCursor();
}

void CLmButton::OnPress()
{
    if (!IsEnabled())
        return;
    Look(kFramePressed);
    Play(kSoundPress);
    if (state_flags_ & kLmButtonFireOnPress)
        LmFireControlRecord(this, click_);  // last: the handler may delete the button
}

void CLmButton::OnClick()
{
    Look(kFrameHover);
    // With fire on press the record has already gone out in OnPress; sending it here as well would
    // deliver it twice for one pointer click.
    if (!(state_flags_ & kLmButtonFireOnPress))
        LmFireControlRecord(this, click_);
}

void CLmButton::ShowPressed()
{
    Look(kFramePressed);
}

void CLmButton::ShowNormal()
{
    Look(kFrameNormal);
}

bool CLmButton::HitTest(int x, int y)
{
    return animation_ && animation_->ContainsPoint(x, y);
}

void CLmButton::SetFrameIndex(int n)
{
    Look(n);
}

int CLmButton::GetFrameIndex()
{
    return animation_ ? animation_->GetCurrentFrame() : 0;
}

void CLmButton::FireClick()
{
    // Sends the record at once, with no look, no sound and no test of the enabled or fire-on-press
    // state.
    LmFireControlRecord(this, click_);
}

void CLmButton::SetCaption(const char* text, uint32_t colour, int size)
{
    CLmCanvas* caption = GetCaptionCanvas();
    if (!caption)
        return;
    caption->SetTextColor(colour, 1.0);
    caption->SetFont(size, 400, "宋体");
    caption->DrawTextCentred(int(caption->GetWidth() * 0.5), int(caption->GetHeight() * 0.5), text);
}

void CLmButton::SetHeld(int held)
{
    if (held) {
        state_flags_ |= kLmButtonHeld;
        Look(kFramePressed);
        return;
    }
    // Hover and leave were ignored while held, so the last frame says nothing about the pointer.
    // Its present place picks the frame instead.
    state_flags_ &= ~kLmButtonHeld;
    LmInputState mouse;
    GetMouseState(&mouse);
    Look(HitTest(mouse.x, mouse.y) ? kFrameHover : kFrameNormal);
}

void CLmButton::SetHandCursor()
{
    LmShowHandCursor(this);
}

void CLmButton::SetArrowCursor()
{
    LmShowArrowCursor(this);
}

int CLmButton::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    if (LmHandlePointerEvent(this, event))
        return 0;
    switch (event->eventId) {
    case kLmEvKeyDown:
        // Any other key, or Enter on a disabled button, is swallowed too: the answer is 0 either
        // way.
        if (const LmInputState* input = LmEventInput(event);
            input && input->keyDown == kKeyEnter && IsEnabled())
            OnClick();
        return 0;
    case kLmEvEnabled: {
        LmInputState mouse;
        GetMouseState(&mouse);
        if (animation_) {
            // A disabled picture is never the hover object: the pointer's place tells instead.
            const bool over = mouse.hover == animation_->GetId() || HitTest(mouse.x, mouse.y);
            animation_->SetFrame(over ? kFrameHover : kFrameNormal);
            animation_->Enable(1);
            animation_->Update();
        }
        return 0;
    }
    case kLmEvDisabled:
        if (animation_) {
            animation_->Enable(0);
            animation_->SetFrame(kFrameDisabled);
            animation_->Update();
        }
        return 0;
    default:
        return CLmWidget::OnEvent(event);
    }
}
