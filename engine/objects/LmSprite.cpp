/*
 * Keeps one animation object as the content of a control and swaps it on demand. The creators go
 * through Build, which clears away the previous content and its play, then attach the result,
 * remember it in animation_ and set the kind text. Only CreateButton binds pointer triggers to the
 * content; OnEvent turns those events into frame changes and a click into a record for owner_.
 */
#include "engine/objects/LmSprite.h"

#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmControl.h"

namespace {
// Frame numbers within the button's resource, whose frames must therefore come in this order.
constexpr int kFrameNormal = 0;
constexpr int kFrameHover = 1;
constexpr int kFramePressed = 2;
constexpr int kFrameDisabled = 3;
}  // namespace

CLmSprite::CLmSprite() : kindText_("[未知物体]") {}

void CLmSprite::OnChildDetached(CLmObject* child)
{
    // Without this reset the null checks on animation_ elsewhere would pass for an object that is
    // no longer a child.
    if (child == animation_)
        animation_ = nullptr;
    CLmWidget::OnChildDetached(child);
}

CLmAnimation* CLmSprite::Build(const LmFrameInfo& frames, int width, int height)
{
    CLmAnimation* old = animation_;
    // The play stops before its target is deleted, and the content is unset before the object
    // goes. The local pointer still names the old object if OnChildDetached clears animation_ on
    // the way.
    if (old) {
        if (play_)
            StopAction(play_);
        play_ = 0;
        SetContent(nullptr, 0);
        DeleteObject(old, 0);
        animation_ = nullptr;
    }
    CLmAnimation* animation = CLmEngineObject::CreateAnimation(&frames);
    if (!animation)
        return nullptr;
    // Each side falls back on its own: with a 32 by 16 frame, width 64 and height 0 give 64 by 16.
    animation->Resize(width > 0 ? width : frames.width, height > 0 ? height : frames.height);
    animation->Update();
    return animation;
}

int32_t CLmSprite::CreatePicture(LmFrameInfo frames, int width, int height)
{
    if (CLmAnimation* animation = Build(frames, width, height)) {
        SetContent(animation, kLmControlContentMask);
        animation_ = animation;
        kindText_ = "[图片]";
    }
    // The id comes back even when Build gave null, so it does not tell whether there is content.
    return GetId();
}

int32_t CLmSprite::CreateAnimation(const char* name, int width, int height)
{
    LmFrameInfo frames{};
    GetResFrame(&frames, name, 0);
    if (CLmAnimation* animation = Build(frames, width, height)) {
        SetContent(animation, kLmControlContentMask);
        animation_ = animation;
        play_ = PlayFrames(animation, 0, -1, 0, 0, nullptr);
        kindText_ = "[动画]";
    }
    return GetId();
}

int32_t CLmSprite::CreateButton(const char* name, int32_t owner, int width, int height)
{
    owner_ = owner;
    LmFrameInfo frames{};
    GetResFrame(&frames, name, 0);
    if (CLmAnimation* animation = Build(frames, width, height)) {
        LmBindControlTriggers(animation, this, {kLmEvMouseEnter, kLmEvMouseLeave, kLmEvLeftDown, kLmEvClick});
        SetContent(animation, kLmControlContentMask);
        animation_ = animation;
        kindText_ = "[按钮]";
    }
    return GetId();
}

void CLmSprite::ShowNow(int)
{
    Show();
    Update();
}

void CLmSprite::HideNow()
{
    Hide();
    Update();
}

void CLmSprite::SetClip(const host::RECT* rect)
{
    if (!rect)
        return;
    SetClipRect(rect->left, rect->top, rect->right, rect->bottom);
    Update();
}

int32_t CLmSprite::GetContentId()
{
    return animation_ ? animation_->GetId() : 0;
}
int CLmSprite::GetContentWidth()
{
    // The sprite's own width cut to an integer; animation_ is not asked, so it may be null.
    return int(GetWidth());
}
int CLmSprite::GetContentHeight()
{
    return int(GetHeight());
}

void CLmSprite::SetFrameOfContent(int n)
{
    if (animation_) {
        animation_->SetFrame(n);
        animation_->Update();  // the new look shows on the next paint
    }
}

int CLmSprite::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    switch (event->eventId) {
    case kLmEvContainerSize:
        OnViewSize(int(event->p1), int(event->p2));
        return 0;
    case kLmEvMouseEnter:
        LmShowHandCursor(this);
        SetFrameOfContent(kFrameHover);
        return 0;
    case kLmEvMouseLeave:
        LmShowArrowCursor(this);
        SetFrameOfContent(kFrameNormal);
        return 0;
    case kLmEvLeftDown:
        SetFrameOfContent(kFramePressed);
        return 0;
    case kLmEvClick: {
        SetFrameOfContent(kFrameHover);
        LmEvent record;
        MakeEvent(record, owner_, kLmEvClicked, GetId(), 0);
        LmFireControlRecord(this, record, true);
        return 0;
    }
    case kLmEvEnabled:
        SetFrameOfContent(kFrameHover);
        if (animation_)
            animation_->Enable(1);
        return 0;
    case kLmEvDisabled:
        SetFrameOfContent(kFrameDisabled);
        if (animation_)
            animation_->Enable(0);
        return 0;
    default:
        return CLmWidget::OnEvent(event);
    }
}
