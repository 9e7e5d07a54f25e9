#pragma once
// The glyph text renderer: GBK text laid out in lines (wrapping, margins, letter and row
// spacing, style tags such as "<c=255;size=16>") and blended glyph by glyph into 32-bit B, G,
// R, A surfaces with the text colour; measuring; fitting a caption into a box. Glyphs come from
// the host's rasteriser through a glyph cache of the renderer's own.
//
// Each line is processed twice while drawing: a measuring pass finds its height, then the same
// bytes are drawn with every character on the line's bottom. The measuring operations run the
// same loop without the second pass and touch no pixel.
//
// The object module owns the renderer every canvas shares; users take its lock, install their
// style, work and restore the style (see CLmCanvas). All users run on the UI thread.
//
// Index: the renderer - drawing state (private) - tags (LmTextRendererTags.cpp) - box fitting
// (LmTextRendererFit.cpp).

#include "engine/objects/LmTextStyle.h"
#include "host/GlyphCache.h"
#include "host/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CLmTextRenderer {
public:
    static constexpr int32_t kMaxSize = 300;  // the glyph bitmap's side; larger text is not drawn
    static constexpr int32_t kGlyphPixels = kMaxSize * kMaxSize;
    static constexpr int32_t kMeasureWidth = 9999999;
    static constexpr int32_t kMeasureHeight = 999999;
    static constexpr uint32_t kInitialColour = 0xff7d327d;

    CLmTextRenderer();
    ~CLmTextRenderer();
    CLmTextRenderer(const CLmTextRenderer&) = delete;
    CLmTextRenderer& operator=(const CLmTextRenderer&) = delete;

    // Clears the style (colour kInitialColour, no spacing), the script lines and the glyph cache.
    void Init();
    // Drops the cached glyphs; Init makes the renderer usable again.
    void Release();

    void LockRenderer() { lock_.lock(); }
    void UnlockRenderer() { lock_.unlock(); }

    // size is capped at kMaxSize; face is cut at a character boundary to 31 bytes.
    void SetFont(int32_t size, int32_t weight, const char* face, int32_t italic, int32_t underline);
    // Italic and underline go off, as with every font change by size.
    void SetSize(int32_t size);
    void SetColor(uint32_t colour);
    void SetStyle(const LmTextStyle* style);
    void GetStyle(LmTextStyle* out) const;

    // Draws text with its style tags at (x, y) into a width x height surface (rows top down).
    // A null text draws nothing; null pixels lay the text out without drawing.
    void DrawStyledText(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                        const char* text);
    // width: the largest pen x plus right margin reached (x included); height: the bottom of
    // the last line counted from y. Both 0 at a size of 300 or more.
    void MeasureText(int32_t x, int32_t y, const char* text, int32_t* width, int32_t* height);
    // The height of the text wrapped at width.
    int32_t MeasureHeight(int32_t width, const char* text);
    // Chooses size, pitch, rowspace and left margin of record's style so that text fits the box
    // and may shorten text with ".."; answers where to draw it. marginX, marginY and fixedSize
    // count as not given when 0.
    host::POINT FitTextInBox(int32_t boxWidth, int32_t boxHeight, std::string& text, LmTextDrawRecord* record,
                             int32_t marginX, int32_t marginY, int32_t fixedSize);

    // Applies the bytes between "<" and ">" as a style tag; 1 when the tag was taken (at least
    // one key accepted, or a "script" or "//" tag), else 0 and the tag is ordinary text.
    int ApplyStyleTag(const char* tag, int32_t length);
    // Whether the bytes would be taken as a style tag, without changing anything (the canvas's
    // line layout asks this).
    bool IsStyleTag(const char* tag, int32_t length);

    void ClearScript();
    const std::vector<std::string>& GetScriptLines() const { return scriptLines_; }
    int32_t GetScriptIndex() const { return scriptIndex_; }

    // The rasteriser glyphs come from; nullptr follows host::DefaultGlyphRasteriser().
    void SetGlyphRasteriser(host::GlyphRasteriser* rasteriser);
    host::GlyphCache& GetGlyphCache() { return glyphs_; }

private:
    // ---- drawing state ----
    static int32_t ToInt32(int64_t v);  // 64-bit positions answered as int32, clamped
    void UpdateWidths();
    bool TryStyleTag(const char* text, std::size_t length);
    void NewLine();
    void RewindLine();
    void DrawGlyph(const unsigned char* bytes, int count);
    void BlendGlyph(const std::uint8_t* cell, int64_t advance, int64_t row);
    int ApplyStyleKey(const std::string& key, const std::string& value);

    int32_t narrowWidth_ = 0;
    LmTextStyle style_;
    LmTextStyle savedStyle_;
    host::GlyphFont font_;                   // the glyph font of style_, kept in step by SetFont
    uint8_t colourBytes_[4] = {0, 0, 0, 0};  // blue, green, red, top
    uint32_t* targetPixels_ = nullptr;
    int32_t targetWidth_ = 0;
    int32_t targetHeight_ = 0;
    // Positions are 64-bit: pitches and margins from tags in chat text must not overflow.
    int64_t penX_ = 0;
    int64_t lineTop_ = 0;
    int64_t lineHeight_ = 0;
    int64_t lineBottom_ = 0;
    std::size_t textIndex_ = 0;
    std::size_t lineStartIndex_ = 0;
    int64_t lineStartX_ = 0;
    int32_t drawPass_ = 0;
    int32_t measureOnly_ = 0;
    LmTextStyle lineStartStyle_;
    uint32_t lineStartSavedColour_ = 0;
    bool lineStartPlaced_ = false;  // the line's first character was placed by the wrap retry
    int64_t widest_ = 0;
    int64_t textHeight_ = 0;
    std::mutex lock_;
    std::vector<std::string> scriptLines_;
    int32_t scriptIndex_ = -1;
    host::GlyphCache glyphs_;
};
