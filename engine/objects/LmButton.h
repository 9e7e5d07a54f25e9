#pragma once
// CLmButton: the picture button. Its look is one frame of a picture (0 normal, 1 hover,
// 2 pressed, 3 disabled); it plays a sound on leave (0), hover (1) and press (2), may carry a
// caption canvas over the picture, shows the hand cursor while hovered when its user data is set,
// and sends its click record on a click (or on the press, with fire on press). A held button
// keeps its pressed look through hover and leave.

#include <cstdint>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmWidget.h"

class CLmAnimation;
class CLmCanvas;

constexpr uint32_t kLmButtonHeld = 0x1;
constexpr uint32_t kLmButtonFireOnPress = 0x2;
constexpr uint32_t kLmButtonEnterKey = 0x4;  // the Enter key clicks it (given at creation)

class CLmButton : public CLmWidget {
public:
    static constexpr int kSoundLeave = 0;
    static constexpr int kSoundHover = 1;
    static constexpr int kSoundPress = 2;
    static constexpr int kSoundCount = 4;  // index 3 is kept and never played

    CLmButton() = default;
    ~CLmButton() override = default;

    int GetType() override { return 8; }
    int OnEvent(LmEvent* event) override;
    void OnChildDetached(CLmObject* child) override;

    // animationFlags: object flags for the picture (LM_OBJ_PIXEL_HIT for a pixel-exact hit).
    virtual void Create(const LmFrameInfo* frames, const LmEvent* record, uint32_t flags,
                        uint32_t animationFlags);
    virtual void SetClickEvent(const LmEvent* record);
    virtual void SetFrames(const LmFrameInfo* frames, int resize);
    // Made on first use: transparent, the picture's size, just above it, attached to it.
    virtual CLmCanvas* GetCaptionCanvas();
    // Indexes outside 0 to 3 are ignored.
    virtual void SetSound(int index, const char* name);
    virtual void OnHover();
    virtual void OnLeave();
    virtual void OnPress();
    virtual void OnClick();
    virtual void ShowPressed();
    virtual void ShowNormal();
    virtual bool HitTest(int x, int y);
    virtual void SetFrameIndex(int n);
    virtual int GetFrameIndex();
    virtual void FireClick();
    // Draws over what the caption canvas holds (clear it first to replace a caption).
    virtual void SetCaption(const char* text, uint32_t colour, int size);
    virtual void SetFireOnPress() { state_flags_ |= kLmButtonFireOnPress; }
    virtual void ClearFireOnPress() { state_flags_ &= ~kLmButtonFireOnPress; }
    virtual void SetHeld(int held);
    virtual int IsHeld() { return (state_flags_ & kLmButtonHeld) ? 1 : 0; }
    virtual uint32_t GetUserData() { return userData_; }
    virtual void SetUserData(uint32_t value) { userData_ = value; }
    virtual void SetHandCursor();
    virtual void SetArrowCursor();

    CLmAnimation* GetAnimation() const { return animation_; }
    const LmEvent& GetClickRecord() const { return click_; }
    uint32_t GetStateFlags() const { return state_flags_; }

private:
    void Look(int frame);
    void Play(int index);

    int32_t captionId_ = 0;
    CLmAnimation* animation_ = nullptr;
    LmEvent click_{};
    std::string sounds_[kSoundCount];
    uint32_t state_flags_ = 0;
    uint32_t userData_ = 0;
};
