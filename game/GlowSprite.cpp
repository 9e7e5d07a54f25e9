/*
 * Adds a glowing halo to a button. The halo is a separate animation that plays while the button is
 * shown, enabled and not hovered. Show, OnLeave and the enabled event lead to StartGlow, while
 * Hide, OnHover and the disabled event lead to StopGlow.
 */
#include "game/GlowSprite.h"

#include "engine/core/LmIds.h"
#include "engine/core/LmRenderState.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmObjectModule.h"

namespace {

constexpr uint32_t kHaloMask = 98466;  // follows the button's moves and visibility memory

}  // namespace

void CGlowSprite::Create(const LmFrameInfo* frames, const LmEvent* record, uint32_t flags,
                         uint32_t animationFlags)
{
    CLmButton::Create(frames, record, flags, animationFlags);
    LmFrameInfo glow{};
    GetResFrame(&glow, "光", 0);
    CLmObjectModule* module = GetObjectModule();
    // The halo may stay null; StartGlow and StopGlow check for that, and the button works without
    // it.
    halo_ = module ? module->CreateAnimation(&glow, this) : nullptr;
    if (!halo_)
        return;
    halo_->SetPos(GetX(), GetY());
    halo_->Hide();
    AttachChild(halo_, kHaloMask);
    // Behind the picture and never in the pointer's way, or the button would not see hover.
    halo_->AddFlags(LM_OBJ_MOUSE_TRANSPARENT);
    if (CLmAnimation* picture = GetAnimation()) {
        halo_->SetLayer(picture->GetLayer());
        halo_->SetDepth(picture->GetDepth() - 0.5);
    }
    halo_->Update();
}

void CGlowSprite::Show()
{
    CLmButton::Show();
    // Only after the base has shown the button, because StartGlow does nothing while IsShown is
    // false.
    StartGlow();
}

void CGlowSprite::Hide()
{
    CLmButton::Hide();
    StopGlow();
}

void CGlowSprite::OnHover()
{
    if (!IsEnabled())
        return;
    CLmButton::OnHover();
    StopGlow();
}

void CGlowSprite::OnLeave()
{
    if (!IsEnabled())
        return;
    CLmButton::OnLeave();
    StartGlow();
}

int CGlowSprite::OnEvent(LmEvent* event)
{
    if (event && event->eventId == kLmEvEnabled) {
        // The base goes first, since StartGlow tests IsEnabled. If the button then stands on frame
        // 1, the halo stays off.
        const int answer = CLmButton::OnEvent(event);
        if (GetFrameIndex() == 1)
            StopGlow();
        else
            StartGlow();
        Update();
        return answer;
    }
    if (event && event->eventId == kLmEvDisabled) {
        StopGlow();
        const int answer = CLmButton::OnEvent(event);
        Update();
        return answer;
    }
    return CLmButton::OnEvent(event);
}

void CGlowSprite::StopGlow()
{
    if (!halo_)
        return;
    StopActionsOfObject(halo_->GetId());
    halo_->Hide();
    halo_->Update();
}

void CGlowSprite::StartGlow()
{
    // A disabled button keeps its halo off until it is enabled again.
    if (!glowEnabled_ || !halo_ || !IsShown() || !IsEnabled() || halo_->GetFrameCount() < 1)
        return;
    // Ends a run still in progress, so that repeated calls, such as Show followed by OnLeave, do
    // not pile up actions.
    StopActionsOfObject(halo_->GetId());
    PlayFrames(halo_, 0, -1, 0, 0, nullptr);
    halo_->Show();
    halo_->Update();
}
