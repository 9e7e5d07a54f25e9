#pragma once
// CLmBitmapText: text drawn in a picture font. Each character (a byte, or a two-byte GBK
// character) maps to one frame of a picture; a text is laid out glyph by glyph onto the widget's
// own canvas, which sits left-aligned, right-aligned or centred on the widget's own position.
//
// A GBK lead byte (0x81 to 0xFE) with a byte after it starts a two-byte character; every other
// byte, a lead at the very end included, is a one-byte character.

#include <cstdint>
#include <map>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmWidget.h"

class CLmCanvas;

constexpr uint32_t kLmBitmapTextLeft = 0x1;
constexpr uint32_t kLmBitmapTextRight = 0x4;
constexpr uint32_t kLmBitmapTextSuffix = 0x8;  // CLmNumber: the suffix is shown
constexpr uint32_t kLmBitmapTextProportional = 0x10;
// DrawString's own flags: 0x1 draws from x; without it the text is centred on x, or with 0x2
// moved left by a quarter of its cell advance.
constexpr uint32_t kLmDrawStringFromX = 0x1;
constexpr uint32_t kLmDrawStringQuarter = 0x2;

class CLmBitmapText : public CLmWidget {
public:
    CLmBitmapText() = default;
    ~CLmBitmapText() override = default;

    void MoveBy(double dx, double dy) override;

    virtual void Create(int cellWidth, int cellHeight, uint32_t flags);
    // The glyph of text's first character (one or two bytes), replacing an earlier one.
    virtual void SetGlyph(const char* character, const LmFrameInfo* info);
    // One glyph per frame of the named picture, in the order of characters.
    virtual void LoadGlyphs(const char* characters, const char* pictureName);
    virtual void SetText(const char* text);
    virtual void DrawString(CLmCanvas* canvas, double x, double y, const char* text, uint32_t flags);
    virtual void ApplyAlignment();
    virtual void SetSpacing(int pixels) { spacing_ = pixels; }

    CLmCanvas* GetCanvas() const { return canvas_; }
    uint32_t GetTextFlags() const { return flags_; }
    int GetCellWidth() const { return cellWidth_; }
    int GetCellHeight() const { return cellHeight_; }
    size_t GetGlyphCount() const { return glyphs_.size(); }
    void OnChildDetached(CLmObject* child) override;

protected:
    uint32_t flags_ = 0;

private:
    // The width the text takes, summed in 64 bits and held to the canvas's limits.
    int MeasureWidth(const char* text) const;
    const LmFrameInfo* FindGlyph(uint16_t code) const;

    CLmCanvas* canvas_ = nullptr;
    std::map<uint16_t, LmFrameInfo> glyphs_;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int spacing_ = 0;
};
