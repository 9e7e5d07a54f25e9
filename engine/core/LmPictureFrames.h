#pragma once
// The picture-frame object: one LmFrameInfo and the questions objects ask of it (is a pixel
// solid, its alpha, its colour), frame stepping and the frame shown at a time of a looping play.
// It owns nothing: the image belongs to the paint module's cache, which may replace it; the
// serial tells whether the image is still the one the info was made from.
//
// Pixel queries check the point against the image and its pixel block, so a frame info set by
// hand with an origin or size beyond the picture reads nothing outside it.

#include <cstdint>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmPictureSource.h"

class CLmPictureFrames : public CLmPictureSource {
public:
    CLmPictureFrames();
    ~CLmPictureFrames() override;

    int Reserved() override { return 0; }
    // (x, y) relative to the shown rectangle.
    bool HitTestPixel(int32_t x, int32_t y) override;
    int32_t GetWidth() override { return info_.width; }
    int32_t GetHeight() override { return info_.height; }
    bool IsImageCurrent() override;

    void SetFrameInfo(const LmFrameInfo& info) { info_ = info; }
    LmImage* GetImage() const { return info_.image; }
    void SetImage(LmImage* image) { info_.image = image; }
    void MarkImageChanged();
    void ClearImageChanged();
    // The image's transparent colour or index; kLmNoColourKey without an image.
    uint32_t GetTransparentColour() const;
    void GetFrameInfo(LmFrameInfo* out) const { *out = info_; }
    int32_t GetOriginX() const { return info_.originX; }
    int32_t GetOriginY() const { return info_.originY; }
    // Delay of frame n mod frameCount; 0 without an image or without delays.
    uint32_t GetFrameDelay(int32_t n) const;
    uint32_t GetTotalDelay() const;
    int32_t GetCurrentFrame() const { return info_.frame; }
    uint32_t GetColourKey() const { return info_.colourKey; }
    int32_t GetSliceX() const;
    int32_t GetSliceY() const;
    // (x, y) relative to the frame's top-left corner (the origin is not added). 0x00BBGGRR.
    uint32_t GetPixelColour(int32_t x, int32_t y) const;
    uint32_t GetPixelAlpha(int32_t x, int32_t y) const;
    uint32_t GetFrameCount() const;
    void GetResKey(LmResKey* out) const { *out = info_.resKey; }
    uint32_t GetImageSerial() const { return info_.imageSerial; }
    void SetSize(int32_t width, int32_t height);
    // Shows frame n mod frameCount (LM_IMG_CHANGED when it differs) and answers its delay; 0,
    // frame unchanged, without an image or with one frame.
    uint32_t SetFrame(int32_t n);
    // The frame on screen t ms into a looping play that began with frame first, the delays
    // being the frames' durations: answers first when that frame is already shown (or when
    // there is nothing to play), otherwise SetFrame's answer for it.
    uint32_t FrameAtTime(uint32_t t, uint32_t first);
    // Steps to the next frame, wrapping, and answers its delay (no LM_IMG_CHANGED).
    uint32_t NextFrame();
    void SetColourKey(uint32_t key) { info_.colourKey = key; }

private:
    // Byte index of pixel (px, py) of frame f in the image's block, or -1 when it lies outside
    // the image or its block; bytesPerPixel is that of the block.
    int64_t PixelIndex(int32_t px, int32_t py, int32_t f, uint32_t bytesPerPixel) const;

    LmFrameInfo info_;
};
