#include "engine/objects/LmTextRenderer.h"

#include "engine/objects/LmTextBlend.h"
#include "host/Gbk.h"

#include <algorithm>
#include <cstring>

// ---- private helpers -----------------------------------------------------------------------
int32_t CLmTextRenderer::ToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// ---- set-up --------------------------------------------------------------------------------
CLmTextRenderer::CLmTextRenderer()
{
    std::memset(&style_, 0, sizeof style_);
    savedStyle_ = style_;
    lineStartStyle_ = style_;
}

CLmTextRenderer::~CLmTextRenderer()
{
    Release();
}

void CLmTextRenderer::Init()
{
    std::memset(&style_, 0, sizeof style_);
    font_ = host::GlyphFont();
    font_.size = 0;
    glyphs_.Clear();
    SetColor(kInitialColour);
    style_.pitch = 0;
    style_.rowspace = 0;
    ClearScript();
    std::memset(&lineStartStyle_, 0, sizeof lineStartStyle_);
}

void CLmTextRenderer::Release()
{
    glyphs_.Clear();
}

void CLmTextRenderer::ClearScript()
{
    scriptLines_.clear();
    scriptIndex_ = -1;
}

void CLmTextRenderer::SetGlyphRasteriser(host::GlyphRasteriser* rasteriser)
{
    glyphs_.SetRasteriser(rasteriser);
}

// ---- style ---------------------------------------------------------------------------------
void CLmTextRenderer::SetFont(int32_t size, int32_t weight, const char* face, int32_t italic,
                              int32_t underline)
{
    size = std::min(size, kMaxSize);
    style_.size = size;
    style_.wideWidth = size;
    style_.weight = weight;
    style_.italic = italic;
    style_.underline = underline;
    LmTextStyle named;  // face may point into style_.face
    SetTextStyleFace(&named, face);
    std::memcpy(style_.face, named.face, sizeof style_.face);
    narrowWidth_ = (size + 1) / 2;
    font_.face.assign(style_.face, strnlen(style_.face, sizeof style_.face));
    font_.size = size;
    font_.weight = weight;
    font_.italic = italic != 0;
    font_.underline = underline != 0;
}

void CLmTextRenderer::SetSize(int32_t size)
{
    SetFont(size, style_.weight, style_.face, 0, 0);
}

void CLmTextRenderer::SetColor(uint32_t colour)
{
    // The style carries the colour, so that a colour tag outlives the line it is on
    // (each line's drawing pass starts again from the style at the line's start).
    style_.colour = colour;
    colourBytes_[0] = uint8_t(colour >> 16);
    colourBytes_[1] = uint8_t(colour >> 8);
    colourBytes_[2] = uint8_t(colour);
    colourBytes_[3] = uint8_t(colour >> 24);
}

void CLmTextRenderer::SetStyle(const LmTextStyle* style)
{
    if (!style)
        return;
    const LmTextStyle copy = *style;  // style may be one of our own records
    char face[kLmTextFaceBytes + 1] = {};
    std::memcpy(face, copy.face, kLmTextFaceBytes);
    SetFont(copy.size, copy.weight, face, copy.italic, copy.underline);
    SetColor(copy.colour);
    // The 80 bytes become the style, but the face as SetFont stored it: NUL-terminated and
    // never ending in half a character, whatever the record held.
    char stored[kLmTextFaceBytes];
    std::memcpy(stored, style_.face, sizeof stored);
    style_ = copy;
    std::memcpy(style_.face, stored, sizeof stored);
}

void CLmTextRenderer::GetStyle(LmTextStyle* out) const
{
    if (out)
        *out = style_;
}

void CLmTextRenderer::UpdateWidths()
{
    narrowWidth_ = (style_.size + 1) / 2;
    style_.wideWidth = style_.size;
}

// ---- drawing -------------------------------------------------------------------------------
void CLmTextRenderer::DrawStyledText(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                                     const char* text)
{
    if (style_.size >= kMaxSize || !text)
        return;
    targetPixels_ = pixels;
    targetWidth_ = width;
    targetHeight_ = height;
    penX_ = x;
    textIndex_ = 0;
    widest_ = 0;
    textHeight_ = 0;
    savedStyle_ = style_;
    lineTop_ = y;
    UpdateWidths();
    if (style_.leftMargin > 0 && penX_ < style_.leftMargin)
        penX_ = style_.leftMargin;
    lineStartX_ = penX_;
    lineStartStyle_ = style_;
    lineStartSavedColour_ = savedStyle_.colour;
    lineStartPlaced_ = false;
    lineHeight_ = 1;
    lineBottom_ = int64_t(y) + 1;
    lineStartIndex_ = 0;
    drawPass_ = 0;

    const std::size_t length = std::strlen(text);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    bool stopped = false;
    while (textIndex_ < length) {
        const unsigned char c = bytes[textIndex_];
        if (c == '\n') {
            ++textIndex_;
            NewLine();
            continue;
        }
        if (c == '<' && TryStyleTag(text, length))
            continue;

        // A lead byte takes the next byte as its trail byte; at the end of the text it stands
        // alone and never takes the terminating NUL.
        const int count = (host::IsGbkLead(c) && textIndex_ + 1 < length) ? 2 : 1;
        const int64_t advance = count == 2 ? style_.wideWidth : narrowWidth_;
        const int64_t pitch = int64_t(style_.pitch) * count;
        const int64_t room = int64_t(targetWidth_) - style_.rightMargin;
        // The character the wrap retry put at this line's start stays there in the drawing
        // pass, or it would be pushed to the next line again on every line.
        const bool placed = drawPass_ == 1 && lineStartPlaced_ && textIndex_ == lineStartIndex_;
        if (!placed && penX_ + pitch + advance > room) {
            if (!style_.wrap) {
                if (!measureOnly_ && drawPass_ == 0) {
                    NewLine();  // draw the part of the line that fits, then stop here
                    continue;
                }
                stopped = true;
                break;
            }
            if (drawPass_ == 1 &&
                int64_t(targetHeight_) < style_.rowspace + lineTop_ + style_.size + lineHeight_) {
                stopped = true;
                break;
            }
            const bool rewinds = !measureOnly_ && drawPass_ == 0;
            NewLine();
            if (rewinds)
                continue;
            if (penX_ + advance > targetWidth_) {
                stopped = true;
                break;
            }
            lineStartPlaced_ = true;
        }
        if (penX_ != lineStartX_)
            penX_ += pitch;
        DrawGlyph(bytes + textIndex_, count);
        textIndex_ += std::size_t(count);
        widest_ = std::max(widest_, penX_ + style_.rightMargin);
        if (textIndex_ >= length && !measureOnly_ && drawPass_ == 0)
            NewLine();  // draw the last line
    }
    // A measurement that stopped early still counts the lines laid out so far.
    textHeight_ = lineBottom_;
    // Tags applied outside a drawing (ApplyStyleTag) must not look like a line's second pass.
    drawPass_ = 0;
    if (stopped)
        SetStyle(&savedStyle_);
}

// The "<" at the text index: a tag when a ">" follows within 256 bytes and the bytes between
// are taken. Answers false when the "<" is an ordinary character.
bool CLmTextRenderer::TryStyleTag(const char* text, std::size_t length)
{
    const std::size_t open = textIndex_;
    const std::size_t limit = std::min(length, open + 1 + 256);
    std::size_t close = open + 1;
    while (close < limit && text[close] != '>')
        ++close;
    if (close >= limit || close == open + 1)
        return false;
    if (!ApplyStyleTag(text + open + 1, int32_t(close - open - 1)))
        return false;
    textIndex_ = close + 1;
    if (penX_ >= int64_t(targetWidth_) - style_.rightMargin ||
        (!measureOnly_ && drawPass_ == 0 && textIndex_ >= length))
        NewLine();
    return true;
}

void CLmTextRenderer::NewLine()
{
    if (!measureOnly_ && drawPass_ == 0) {
        // The line has been measured: draw it again from its start with its final height.
        drawPass_ = 1;
        RewindLine();
        return;
    }
    lineTop_ += int64_t(style_.rowspace) + lineHeight_;
    penX_ = style_.leftMargin;
    lineStartX_ = penX_;
    lineHeight_ = measureOnly_ ? 1 : style_.size;
    lineBottom_ = lineTop_ + lineHeight_;
    lineStartIndex_ = textIndex_;
    drawPass_ = 0;
    lineStartStyle_ = style_;
    lineStartSavedColour_ = savedStyle_.colour;
    lineStartPlaced_ = false;
}

void CLmTextRenderer::RewindLine()
{
    textIndex_ = lineStartIndex_;
    penX_ = lineStartX_;
    SetStyle(&lineStartStyle_);
    savedStyle_.colour = lineStartSavedColour_;
}

void CLmTextRenderer::DrawGlyph(const unsigned char* bytes, int count)
{
    const int64_t advance = count == 1 ? narrowWidth_ : style_.wideWidth;
    if (style_.size > lineHeight_) {
        lineHeight_ = style_.size;
        lineBottom_ = lineTop_ + style_.size;
    }
    const bool blankSpace = count == 1 && bytes[0] == ' ' && !style_.underline;
    if (drawPass_ == 1 && !measureOnly_ && targetPixels_ && !blankSpace && advance > 0 &&
        advance <= kMaxSize) {
        const std::uint8_t* cell = glyphs_.Find(font_, host::GlyphCode(bytes, count), int(advance));
        if (cell)
            BlendGlyph(cell, advance, lineBottom_ - style_.size);
    }
    penX_ += advance;
}

// Coverage a becomes the text colour over the target pixel: (text x a + target x (255 - a))
// / 256 per colour byte and the larger alpha; a pixel of alpha 0 takes the text colour and a.
void CLmTextRenderer::BlendGlyph(const std::uint8_t* cell, int64_t advance, int64_t row)
{
    const int64_t size = style_.size;
    const int32_t alpha = std::clamp(style_.alpha, 0, 255);
    const int64_t firstRow = std::max<int64_t>(0, -row);
    const int64_t endRow = std::min<int64_t>(size, int64_t(targetHeight_) - row);
    const int64_t firstCol = std::max<int64_t>(0, -penX_);
    const int64_t endCol = std::min<int64_t>(advance, int64_t(targetWidth_) - penX_);
    if (firstRow >= endRow || firstCol >= endCol)
        return;
    const LmTextColour colour{colourBytes_[0], colourBytes_[1], colourBytes_[2], alpha};
    for (int64_t i = firstRow; i < endRow; ++i) {
        std::uint8_t* target =
            reinterpret_cast<std::uint8_t*>(targetPixels_ + (row + i) * int64_t(targetWidth_) + penX_);
        BlendCoverageRow(target + firstCol * 4, cell + i * advance + firstCol, endCol - firstCol, colour);
    }
}

// ---- measuring -----------------------------------------------------------------------------
void CLmTextRenderer::MeasureText(int32_t x, int32_t y, const char* text, int32_t* width, int32_t* height)
{
    int64_t w = 0;
    int64_t h = 0;
    if (style_.size < kMaxSize && text) {
        measureOnly_ = 1;
        DrawStyledText(nullptr, kMeasureWidth, kMeasureHeight, x, y, text);
        measureOnly_ = 0;
        w = widest_;
        h = textHeight_ - y;
    }
    if (width)
        *width = ToInt32(w);
    if (height)
        *height = ToInt32(h);
}

int32_t CLmTextRenderer::MeasureHeight(int32_t width, const char* text)
{
    if (style_.size >= kMaxSize || !text)
        return 0;
    measureOnly_ = 1;
    DrawStyledText(nullptr, width, kMeasureHeight, 0, 0, text);
    measureOnly_ = 0;
    return ToInt32(textHeight_);
}
