/*
 * Draws text as a row of picture glyphs on a canvas the widget holds as its content. Create comes
 * first, because SetText does nothing without that canvas. Glyphs are then stored under 16-bit
 * character codes, and SetText measures the text, sizes and clears the canvas, draws into it and
 * places it again. DrawString takes its canvas as a parameter, so it can also draw the same glyphs
 * elsewhere.
 */
#include "engine/objects/LmBitmapText.h"

#include <climits>
#include <cstring>

#include "engine/core/LmImage.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"

namespace {

constexpr uint32_t kMagentaKey = 0xFF00FF;

bool IsLead(uint8_t b)
{
    return b >= 0x81 && b <= 0xFE;
}

// One character of text at i: its code and byte length (2 for a lead with a byte after it).
struct Character {
    uint16_t code;
    int length;
};

// Bytes 0xB0 0xA1 give code 0xB0A1 and length 2. One-byte codes stay below 0x100 and two-byte
// codes start at 0x8100, so the two kinds cannot collide in the glyph map.
Character CharacterAt(const char* text, size_t i, size_t n)
{
    const uint8_t b = uint8_t(text[i]);
    if (IsLead(b) && i + 1 < n)
        return {uint16_t(b * 256 + uint8_t(text[i + 1])), 2};
    return {b, 1};
}

}  // namespace

void CLmBitmapText::Create(int cellWidth, int cellHeight, uint32_t flags)
{
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    flags_ = flags;
    canvas_ = CreateCanvas(cellWidth, cellHeight, kMagentaKey);
    if (canvas_)
        SetContent(canvas_, kLmControlContentMask);
}

void CLmBitmapText::OnChildDetached(CLmObject* child)
{
    // Forgetting the canvas here makes later SetText and ApplyAlignment calls return early instead
    // of using a detached object.
    if (child == canvas_)
        canvas_ = nullptr;
    CLmWidget::OnChildDetached(child);
}

void CLmBitmapText::SetGlyph(const char* character, const LmFrameInfo* info)
{
    if (!character || !info)
        return;
    const size_t n = std::strlen(character);
    if (n == 0)
        return;
    const uint16_t code =
        n < 2 ? uint8_t(character[0]) : uint16_t(uint8_t(character[0]) * 256 + uint8_t(character[1]));
    glyphs_[code] = *info;
}

void CLmBitmapText::LoadGlyphs(const char* characters, const char* pictureName)
{
    if (!characters || !pictureName)
        return;
    LmFrameInfo info{};
    GetResFrame(&info, pictureName, 0);
    if (!info.image)
        return;
    const int w = info.width;
    const int frames = info.image->frameCount;
    const size_t n = std::strlen(characters);
    int j = 0;
    // Stops at whichever runs out first, characters or frames; j counts characters while i counts
    // bytes.
    for (size_t i = 0; i < n && j < frames; ++j) {
        // Walked as SetText and DrawString walk: a GBK lead with a byte after it is two bytes,
        // so 0xFF maps to a glyph those find.
        const bool twoBytes = IsLead(uint8_t(characters[i])) && i + 1 < n;
        char character[3] = {characters[i], twoBytes ? characters[i + 1] : '\0', '\0'};
        info.frame = j;
        // In fixed cells a one-byte character takes half the frame: a picture 24 wide gives 12 for
        // a letter and 24 for a two-byte character.
        info.width = twoBytes || (flags_ & kLmBitmapTextProportional) ? w : w / 2;
        SetGlyph(character, &info);
        i += twoBytes ? 2 : 1;
    }
}

const LmFrameInfo* CLmBitmapText::FindGlyph(uint16_t code) const
{
    auto it = glyphs_.find(code);
    return it == glyphs_.end() ? nullptr : &it->second;
}

int CLmBitmapText::MeasureWidth(const char* text) const
{
    const size_t n = std::strlen(text);
    const bool proportional = (flags_ & kLmBitmapTextProportional) != 0;
    // Spacing goes between characters, not after the last. In fixed cells of 20 with spacing 2, a
    // two-byte character followed by a letter measures 20 + 2 + 10 = 32.
    int64_t width = 0;
    for (size_t i = 0; i < n;) {
        const Character c = CharacterAt(text, i, n);
        i += size_t(c.length);
        const bool more = i < n;
        if (proportional) {
            const LmFrameInfo* glyph = FindGlyph(c.code);
            width += glyph ? glyph->width : (c.length == 2 ? cellWidth_ : cellWidth_ / 2);
            if (more)
                width += spacing_;
        } else if (c.length == 2) {
            width += cellWidth_ + (more ? spacing_ : 0);
        } else {
            width += cellWidth_ / 2 + (more ? spacing_ / 2 : 0);
        }
    }
    // Negative spacing can pull the sum below zero.
    if (width < 0)
        return 0;
    return width > INT_MAX ? INT_MAX : int(width);
}

void CLmBitmapText::SetText(const char* text)
{
    if (!canvas_)
        return;
    if (!text)
        text = "";
    const int width = MeasureWidth(text);
    // The canvas must have its new size and be cleared before drawing, or the old text would
    // remain under the new.
    canvas_->ResizeBuffer(width, cellHeight_);
    canvas_->Resize(width, cellHeight_);
    canvas_->Clear();
    DrawString(canvas_, 0.0, 0.0, text, kLmDrawStringFromX);
    canvas_->Update();
    ApplyAlignment();
}

void CLmBitmapText::DrawString(CLmCanvas* canvas, double x, double y, const char* text, uint32_t flags)
{
    if (!canvas || !text)
        return;
    const size_t n = std::strlen(text);
    if (!(flags & kLmDrawStringFromX)) {
        // Counts bytes, each at a full cell: 4 bytes in cells of 20 without spacing make 80, so x
        // moves left by 40, or by 20 with the quarter flag.
        const int64_t advance = int64_t(n) * (int64_t(cellWidth_) + spacing_);
        x -= double((flags & kLmDrawStringQuarter) ? advance / 4 : advance / 2);
    }
    const bool proportional = (flags_ & kLmBitmapTextProportional) != 0;
    for (size_t i = 0; i < n;) {
        const Character c = CharacterAt(text, i, n);
        i += size_t(c.length);
        const LmFrameInfo* glyph = FindGlyph(c.code);
        // Proportional glyphs keep their own size and are centred vertically: a glyph 20 high in a
        // cell 30 high starts 15 - 10 = 5 below y.
        if (proportional) {
            if (glyph) {
                // A size of 0 would mean the whole canvas to DrawFrame: an empty glyph draws nothing.
                if (glyph->width > 0 && glyph->height > 0)
                    canvas->DrawFrame(glyph, int(x), int(cellHeight_ / 2 + y - glyph->height / 2),
                                      glyph->width, glyph->height, 0.0, 1.0);
                x += spacing_ + glyph->width;
            } else {
                // A character without a glyph leaves a gap, so the ones after it do not slide into
                // its place.
                x += c.length == 2 ? cellWidth_ + spacing_ : spacing_ / 2 + cellWidth_ / 2;
            }
            continue;
        }
        const int w = c.length == 2 ? cellWidth_ : cellWidth_ / 2;
        if (glyph && w > 0 && cellHeight_ > 0)
            canvas->DrawFrame(glyph, int(x), int(y), w, cellHeight_, 0.0, 1.0);
        x += c.length == 2 ? cellWidth_ + spacing_ : spacing_ / 2 + cellWidth_ / 2;
    }
}

void CLmBitmapText::ApplyAlignment()
{
    if (!canvas_)
        return;
    // The widget's own position, not its content's.
    const double x = state_.x;
    const double y = state_.y;
    // SetPos takes the canvas's centre: with x = 200 and a canvas 100 wide, left alignment puts it
    // at 250 and right at 150. Left wins when both flags are set.
    const double half = canvas_->GetWidth() * 0.5;
    if (flags_ & kLmBitmapTextLeft)
        canvas_->SetPos(x + half, y);
    else if (flags_ & kLmBitmapTextRight)
        canvas_->SetPos(x - half, y);
    else
        canvas_->SetPos(x, y);
    canvas_->Update();
}

void CLmBitmapText::MoveBy(double dx, double dy)
{
    // The base moves first, because ApplyAlignment derives the canvas's place from the widget's
    // updated position.
    CLmWidget::MoveBy(dx, dy);
    ApplyAlignment();
}
