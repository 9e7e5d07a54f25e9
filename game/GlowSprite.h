#pragma once
// CGlowSprite: a picture button with a pulsing halo ("光") that draws the player's eye. The
// halo plays while the switch is on and the button is shown and enabled; the pointer over the
// button stops it, leaving restarts it.

#include <cstdint>

#include "engine/objects/LmButton.h"

class CGlowSprite : public CLmButton {
public:
    CGlowSprite() = default;
    ~CGlowSprite() override = default;

    int GetType() override { return 8; }
    void Create(const LmFrameInfo* frames, const LmEvent* record, uint32_t flags,
                uint32_t animationFlags) override;
    void Show() override;
    void Hide() override;
    void OnHover() override;
    void OnLeave() override;
    int OnEvent(LmEvent* event) override;

    virtual void StopGlow();
    virtual void SetGlowEnabled(int flag) { glowEnabled_ = flag; }
    virtual void StartGlow();

    CLmAnimation* GetHalo() const { return halo_; }

private:
    CLmAnimation* halo_ = nullptr;
    int glowEnabled_ = 0;
};
