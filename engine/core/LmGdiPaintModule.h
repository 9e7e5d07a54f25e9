#pragma once
// CLmGdiPaintModule: the engine's paint module. Each paint job restores its dirty rectangles
// from the background layer into the composition buffer, blits the job's objects over them,
// copies the rectangles into the output buffer, converts the whole output to the screen's
// format into the window's bitmap and invalidates the rectangles; WM_PAINT presents the bitmap
// (kLmPaintPresent).
//
// Buffers are view width x view height 32-bit pixels, rows top-down without padding, allocated
// only by Resize. The conversion to the screen format runs over the whole view on every job.

#include <cstdint>
#include <vector>

#include "engine/core/LmPaintModule.h"
#include "engine/core/LmRenderState.h"
#include "host/PresentBitmap.h"

class CLmGdiPaintModule : public CLmPaintModule {
public:
    CLmGdiPaintModule();
    ~CLmGdiPaintModule() override;

    // The base Init, then "GDI PaintModule Load!" in the run log on success; int property 18
    // becomes 1 in every case.
    int Init() override;
    void Shutdown() override;
    // kLmPaintPresent presents; the others go to the base.
    int OnMessage(int32_t message, intptr_t p1, intptr_t p2) override;

    // Nothing for the current size; otherwise new zero-filled buffers and bitmap (sizes below 0
    // count as 0).
    void Resize(int32_t width, int32_t height) override;
    // Consumes the job (FreePaintJob). The rectangles are clamped to the view, on both ends,
    // before any copy; the clamped ones are invalidated.
    void RenderPaintJob(LmPaintJob* job) override;
    void DrawItem(LmDrawItem* item, CLmPictureFrames* source) override;
    int LoadImage(const LmResKey& key) override;
    void DrawImage(const LmFrameInfo& info, int32_t x, int32_t y, int32_t width, int32_t height,
                   double angle) override;
    // colour 0x00BBGGRR; every background pixel becomes it, opaque.
    void FillBackground(uint32_t colour) override;
    void GetBlitTarget(LmBlitTarget* out) override;
    void CopyImage(LmImage* out, const LmImage* image) override;
    void FreeImage(LmImage* image) override;

    // ---- added slots ---------------------------------------------------------------------
    virtual void DrawObject(LmDrawItem* item, CLmPictureFrames* source);
    // Copies the bitmap to the window (0: the engine window).
    virtual void Present(host::HWND window);
    virtual void ConvertToScreen();

    // ---- for tests and the overlay -------------------------------------------------------
    const std::vector<uint32_t>& GetBackgroundBuffer() const { return background_; }
    const std::vector<uint32_t>& GetCompositionBuffer() const { return composition_; }
    const std::vector<uint32_t>& GetOutputBuffer() const { return output_; }
    const std::vector<uint8_t>& GetScreenBuffer() const { return screen_; }
    const host::PresentBitmap& GetBitmap() const { return bitmap_; }
    // Tests only: pretend the screen has this depth (Resize must follow).
    void SetColourDepthForTest(int32_t depth) { depthOverride_ = depth; }

private:
    int32_t Depth() const { return depthOverride_ ? depthOverride_ : GetColourDepth(); }
    void CopyRect(const std::vector<uint32_t>& from, std::vector<uint32_t>& to, const host::RECT& r);
    void FreeBuffers();

    std::vector<uint32_t> background_;
    std::vector<uint32_t> composition_;
    std::vector<uint32_t> output_;
    std::vector<uint8_t> screen_;
    host::PresentBitmap bitmap_;
    int32_t depthOverride_ = 0;
};
