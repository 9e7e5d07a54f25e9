#pragma once
// CLmAnimation: the engine object that shows a picture resource, one frame or several played
// in turn. Its embedded picture frames are its surface; the image itself belongs to the paint
// module's cache. The PlayFrames and FlipTo actions drive it.

#include <cstdint>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmPictureFrames.h"
#include "engine/objects/LmObject.h"

class CLmAnimation : public CLmObject {
public:
    CLmAnimation();
    ~CLmAnimation() override;

    int GetType() override { return 2; }
    CLmPictureFrames* GetSurface() override { return &frames_; }

    // Shows info; with resize the object takes the frame's size; then Update.
    virtual void SetFrames(const LmFrameInfo* info, int resize);
    virtual void SetColourKey(uint32_t key) { frames_.SetColourKey(key); }

    LmFrameInfo* GetFrameInfo(LmFrameInfo* out) const;
    int GetFrameCount() const { return static_cast<int>(frames_.GetFrameCount()); }
    int GetCurrentFrame() const { return frames_.GetCurrentFrame(); }
    int GetTotalDelay() const { return static_cast<int>(frames_.GetTotalDelay()); }
    // n taken as 16 bits, modulo the frame count.
    int GetFrameDelay(int n) const;
    // Shows frame n (16 bits, modulo the frame count) and answers its delay; no Update.
    int SetFrame(int n);
    int FrameAtTime(uint32_t t, uint32_t first) { return static_cast<int>(frames_.FrameAtTime(t, first)); }
    int NextFrame() { return static_cast<int>(frames_.NextFrame()); }
    // The delays of frames a, a + 1, ... up to but not including b (b wraps past a).
    int DelayBetween(int a, int b) const;

private:
    CLmPictureFrames frames_;
};
