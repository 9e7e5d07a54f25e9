#pragma once
// CLmCanvas: the engine object the program draws into. It owns a 32-bit picture of its own size
// (bytes B, G, R, A, rows top down) and offers pixel, line, rectangle, picture and text drawing
// on it; the paint module draws that picture like any other surface. Text goes through the
// object module's shared text renderer, taken under its lock.
//
// Index: colours - the class (creation, pixels, shapes, pictures, buffer, colours, text,
// queries). Text layout is in LmCanvasText.cpp, picture drawing in LmCanvasFrames.cpp.
//
// A canvas whose size is below 1 or above kLmBlitMaxResamplePixels (or 65535 on a side, the
// picture record's limit) is 0 x 0: every drawing operation does nothing on it and every pixel
// query answers 0. Coordinates outside the canvas are ignored or clamped, never written.
//
// Drawing operations do not call Update unless they say so; their callers follow them with it.

#include <cstdint>

#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmPictureFrames.h"
#include "engine/objects/LmEngineObject.h"
#include "engine/objects/LmTextStyle.h"

class CLmTextRenderer;

class CLmCanvas : public CLmEngineObject {
public:
    CLmCanvas();
    // Hands the picture to the paint module (it may still hold it for a paint job) when that is
    // loaded, else frees it.
    ~CLmCanvas() override;

    int GetType() override { return 3; }
    CLmPictureFrames* GetSurface() override { return &frames_; }

    // ---- creation ---------------------------------------------------------------------------
    virtual void Create(int w, int h, uint32_t backColour, CLmTextRenderer* renderer);
    // colour 0x00BBGGRR as a pixel word: alpha 0 when it is the transparent colour, else 255.
    virtual uint32_t ToPixel(uint32_t colour, uint32_t transparent);

    // ---- pixels -----------------------------------------------------------------------------
    // Columns left .. right - 1 of rows top .. bottom - 1, clamped to the canvas.
    virtual void ClearRect(int left, int top, int right, int bottom);
    virtual void Clear();
    virtual void SetPixel(int x, int y, uint32_t colour);
    virtual void SetPixelAlpha(int x, int y, double alpha);

    // ---- shapes, in the text colour unless given ---------------------------------------------
    virtual void DrawBorder(uint32_t colour, int thickness);
    virtual void DrawDottedBorder(uint32_t colour);
    // Both ends drawn for a straight line; a slanted one stops before its far end.
    virtual void DrawLine(int x0, int y0, int x1, int y1);
    // Inclusive and clamped; nothing when the clamped rectangle has no width or height.
    virtual void DrawRect(int x0, int y0, int x1, int y1, int fill, int extra);
    virtual void DrawDottedRect(int x0, int y0, int x1, int y1);

    // ---- pictures (LmCanvasFrames.cpp) --------------------------------------------------------
    // w = 0: the canvas width, w < 0: the frame's; h alike.
    virtual void DrawFrame(const LmFrameInfo* info, int x, int y, int w, int h, double angle, double alpha);
    virtual void DrawThreePieces(const LmFrameInfo* top, const LmFrameInfo* middle,
                                 const LmFrameInfo* bottom);
    virtual void StretchFrameVertical(LmFrameInfo info);
    virtual void StretchFrameHorizontal(LmFrameInfo info);
    virtual void InvertRect(int x0, int y0, int x1, int y1);

    // ---- buffer -----------------------------------------------------------------------------
    virtual void FitToText(const char* text, int width);
    // Resamples the pixels to w x h (an empty buffer becomes a cleared one); the object's own
    // size stays. Sizes below 1 or beyond the limits are refused.
    virtual void ResizeBuffer(int w, int h);
    virtual void ApplyColourKey();
    virtual void Tint(uint32_t colour, double amount);
    // Keeps the alpha of the pixels whose counterpart in info's frame is not clear.
    virtual void MaskByFrame(const LmFrameInfo* info);
    virtual void Darken();
    // Swaps the pixel columns x and w - 1 - x (colour and alpha) in every row.
    virtual void MirrorColumns();

    // ---- colours ----------------------------------------------------------------------------
    virtual void SetBackColour(uint32_t colour) { backColour_ = colour; }
    virtual void SetColourKey(uint32_t key) { frames_.SetColourKey(key); }
    virtual void SetTransparentColour(uint32_t colour);

    // ---- text (LmCanvasText.cpp) --------------------------------------------------------------
    virtual void SetTextColor(uint32_t colour, double alpha);
    // The face is cut at a whole character to 31 bytes.
    virtual void SetFont(int size, int weight, const char* face);
    virtual void SetSpacing(int pitch, int rowspace);
    virtual void SetItalic(int italic) { textStyle_.italic = italic; }
    virtual void SetUnderline(int underline) { textStyle_.underline = underline; }
    virtual void SetMargins(int left, int right);
    virtual void SetTextStyle(const LmTextStyle* style);
    virtual void DrawText(int x, int y, const char* text);
    virtual void DrawTextCentred(int cx, int cy, const char* text);
    // Centred lines inside the margins, the first centred on y + size / 2; the last line that
    // fits ends in dots when text is left over.
    virtual void DrawTextLines(const char* text, int y);
    virtual void DrawFittedText(const char* text, int size, int marginX, int marginY);

    // ---- queries ----------------------------------------------------------------------------
    virtual uint32_t GetTextColor() { return textStyle_.colour; }
    virtual int MeasureTextHeight(const char* text, int width);
    virtual uint32_t GetTransparentColour();
    virtual uint32_t GetBackColour() { return backColour_; }
    virtual uint32_t GetFrameColourKey() { return frames_.GetColourKey(); }
    // 0x00BBGGRR; 0 outside the canvas.
    virtual uint32_t GetPixel(int x, int y);
    // 0 to 255; 0 outside the canvas.
    virtual int GetPixelAlpha(int x, int y);
    virtual int GetPixelWidth() { return frames_.GetWidth(); }
    virtual int GetPixelHeight() { return frames_.GetHeight(); }
    virtual LmFrameInfo* GetFrameInfo(LmFrameInfo* out);
    virtual uint32_t* GetPixels() { return pixels_; }
    virtual LmTextStyle* GetTextStyle(LmTextStyle* out);

    // The estimated advance of text as the centred drawing counts it (GBK aware).
    int EstimateTextWidth(const char* text) const;
    CLmTextRenderer* GetTextRenderer() const { return textRenderer_; }

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    uint32_t& At(int x, int y) { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
    size_t PixelCount() const { return size_t(width_) * size_t(height_); }
    // Makes the picture record for the current buffer and size and hands it to the frames.
    void ResetImage();
    // Normalises and clamps an inclusive rectangle; false when nothing of it is inside.
    bool ClampRect(int& x0, int& y0, int& x1, int& y1) const;
    void DrawPiece(const LmFrameInfo& info, bool vertical, int source, int sourceLength, int at, int length);
    void StretchFrame(const LmFrameInfo& info, bool vertical);

    CLmPictureFrames frames_;
    uint32_t* pixels_ = nullptr;  // the image's pixel block (owned through image_)
    LmImage* image_ = nullptr;    // made with new, blocks from AllocImagePixels
    int width_ = 0;
    int height_ = 0;
    LmTextStyle textStyle_{};
    CLmTextRenderer* textRenderer_ = nullptr;
    uint32_t backColour_ = kLmNoColourKey;
};
