// CLmCanvas: the text style and text drawing through the shared renderer (single texts, centred
// texts, centred lines with dots on the last one, texts fitted into the canvas).

#include <cstring>
#include <string>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmTextRenderer.h"
#include "host/Gbk.h"

namespace {

// The renderer's style is switched for the call and put back, under its lock.
class StyleScope {
public:
    // The lock is taken before the style is read, so no other holder of the lock can change the
    // style between the save here and the restore in the destructor.
    StyleScope(CLmTextRenderer* renderer, const LmTextStyle& style) : renderer_(renderer)
    {
        renderer_->LockRenderer();
        renderer_->GetStyle(&saved_);
        renderer_->SetStyle(&style);
    }
    ~StyleScope()
    {
        // The old style goes back while the lock is still held. Unlocked first, the next holder
        // could draw in this canvas's style, or have its own style overwritten by the restore.
        renderer_->SetStyle(&saved_);
        renderer_->UnlockRenderer();
    }
    // A copy would restore the style and release the lock a second time.
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

private:
    CLmTextRenderer* renderer_;
    LmTextStyle saved_;
};

// Bytes of the character at i: 2 for a GBK lead with a byte after it, else 1.
size_t CharBytes(const char* text, size_t i, size_t length)
{
    // A lead byte at the very end counts as one byte, so loops that advance by this result stop
    // exactly at length. The caller keeps i below length.
    return host::IsGbkLead(static_cast<uint8_t>(text[i])) && i + 1 < length ? 2 : 1;
}

}  // namespace

// ---- style ---------------------------------------------------------------------------------------
void CLmCanvas::SetTextColor(uint32_t colour, double alpha)
{
    textStyle_.colour = colour;
    const double a = alpha * 255.0;
    // The clamp comes before the cast, since converting an out-of-range double to int is
    // undefined. An alpha of 0.5 gives 127.5 and is cut to 127; a NaN fails the first test and
    // gives 0.
    textStyle_.alpha = a > 0.0 ? (a >= 255.0 ? 255 : static_cast<int>(a)) : 0;
}

void CLmCanvas::SetFont(int size, int weight, const char* face)
{
    textStyle_.size = size;
    textStyle_.weight = weight;
    SetTextStyleFace(&textStyle_, face);
}

void CLmCanvas::SetSpacing(int pitch, int rowspace)
{
    // A negative argument keeps the stored value: SetSpacing(-1, 4) changes the row space alone.
    if (pitch >= 0)
        textStyle_.pitch = pitch;
    if (rowspace >= 0)
        textStyle_.rowspace = rowspace;
}

void CLmCanvas::SetMargins(int left, int right)
{
    textStyle_.leftMargin = left;
    textStyle_.rightMargin = right;
}

void CLmCanvas::SetTextStyle(const LmTextStyle* style)
{
    if (style)
        textStyle_ = *style;
}

// ---- drawing -------------------------------------------------------------------------------------
void CLmCanvas::DrawText(int x, int y, const char* text)
{
    if (!text || !textRenderer_ || !pixels_)
        return;
    {
        StyleScope scope(textRenderer_, textStyle_);
        textRenderer_->DrawStyledText(pixels_, width_, height_, x, y, text);
    }
    // The inner block has ended here, so the renderer is already unlocked when the surface is
    // marked.
    GetSurface()->MarkImageChanged();
}

// Adds up the advances from the style alone, without asking the renderer. With size 14 and pitch 1
// a double-byte character takes 14 + 2 = 16 and a single byte 7 + 1 = 8.
int CLmCanvas::EstimateTextWidth(const char* text) const
{
    if (!text)
        return 0;
    const int64_t size = textStyle_.size, pitch = textStyle_.pitch;
    const size_t length = std::strlen(text);
    int64_t width = 0;
    for (size_t i = 0; i < length;) {
        const size_t n = CharBytes(text, i, length);
        width += n == 2 ? size + 2 * pitch : (size + 1) / 2 + pitch;
        i += n;
    }
    return width > INT32_MAX ? INT32_MAX : (width < INT32_MIN ? INT32_MIN : int(width));
}

void CLmCanvas::DrawTextCentred(int cx, int cy, const char* text)
{
    if (!text)
        return;
    // The text starts half its estimated width left of cx and half the font size above cy. Width
    // 48 and size 14 around (100, 50) start it at (76, 43).
    const int64_t x = int64_t(cx) - EstimateTextWidth(text) / 2;
    const int64_t y = int64_t(cy) - textStyle_.size / 2;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return;
    DrawText(int(x), int(y), text);
}

// Fills each line with characters until the next one would pass the right margin, then draws it
// centred on the canvas width. y is the top of the first line.
void CLmCanvas::DrawTextLines(const char* text, int y)
{
    if (!text || !pixels_)
        return;
    const int64_t size = textStyle_.size, pitch = textStyle_.pitch, rowspace = textStyle_.rowspace;
    const int64_t left = textStyle_.leftMargin;
    const int64_t roomEnd = int64_t(width_) - textStyle_.rightMargin;
    // A line whose top lies below this has no room for another under it. With height 100, size 14
    // and row space 4 the limit is 68: a line at 69 would be followed by one at 87, past the last
    // fitting top of 86.
    const int64_t lastLineLimit = int64_t(height_) - 2 * size - rowspace;
    const size_t length = std::strlen(text);

    auto drawLine = [&](std::string line, int64_t centre, bool dots) {
        if (dots && line.size() >= 3) {
            size_t lastWide = 0;
            for (size_t i = 0; i < line.size();) {
                const size_t n = CharBytes(line.data(), i, line.size());
                if (n == 2)
                    lastWide = i;
                i += n;
            }
            // Counts the bytes from the last double-byte character to the end. At 3 the dots
            // replace that character and the single byte after it; at 4 a third dot would hit its
            // second byte.
            const size_t back = line.size() - lastWide;
            line[line.size() - 1] = '.';
            line[line.size() - 2] = '.';
            // The third dot would split a double-byte character.
            if (back != 2 && back != 4)
                line[line.size() - 3] = '.';
        }
        if (centre >= INT32_MIN && centre <= INT32_MAX)
            DrawTextCentred(width_ / 2, int(centre), line.c_str());
    };

    std::string line;
    int64_t x = left;
    int64_t centre = int64_t(y) + size / 2;
    for (size_t i = 0; i < length;) {
        const size_t n = CharBytes(text, i, length);
        const int64_t advance = n == 2 ? size + 2 * pitch : (size + 1) / 2 + pitch;
        if (x + advance <= roomEnd) {
            size_t take = n;
            if (text[i] == '<' && textRenderer_) {
                // The closing bracket is looked for in at most 256 bytes after the '<', and in
                // none when '<' is the last byte.
                const size_t limit = std::min(length, i + 257);
                const char* close = static_cast<const char*>(std::memchr(text + i + 1, '>', limit - i - 1));
                if (close) {
                    const size_t tagLength = size_t(close - (text + i + 1));
                    textRenderer_->LockRenderer();
                    const bool tag = textRenderer_->IsStyleTag(text + i + 1, int32_t(tagLength));
                    textRenderer_->UnlockRenderer();
                    // A tag joins the line whole, brackets included, so no line break can fall
                    // inside it.
                    if (tag)
                        take = tagLength + 2;
                }
            }
            line.append(text + i, take);
            x += advance;
            i += take;
            continue;
        }
        // A character wider than the room would start every line anew: the drawing ends.
        if (line.empty())
            return;
        drawLine(line, centre, lastLineLimit < centre - size / 2);
        // i has not moved, so the character that did not fit is tried again as the first of the
        // next line.
        line.clear();
        x = left;
        centre += size + rowspace;
        if (centre - size / 2 > int64_t(height_) - size)
            return;
    }
    if (!line.empty())
        drawLine(line, centre, false);
}

void CLmCanvas::DrawFittedText(const char* text, int size, int marginX, int marginY)
{
    if (!text || !textRenderer_ || !pixels_)
        return;
    std::string working(text);
    LmTextDrawRecord record;
    record.width = width_;
    record.height = height_;
    record.pixels = pixels_;
    record.style = textStyle_;
    host::POINT at;
    {
        // The fitting measures with the renderer's state: keep other canvases out meanwhile.
        textRenderer_->LockRenderer();
        LmTextStyle saved;
        textRenderer_->GetStyle(&saved);
        at = textRenderer_->FitTextInBox(width_, height_, working, &record, marginX, marginY, size);
        textRenderer_->SetStyle(&saved);
        textRenderer_->UnlockRenderer();
    }
    // The canvas keeps the style that the fitting left in the record, so later draws use it too.
    // The lock is already released, as DrawText takes it itself.
    textStyle_ = record.style;
    DrawText(at.x, at.y, text);
}

int CLmCanvas::MeasureTextHeight(const char* text, int width)
{
    if (!text || !textRenderer_)
        return 0;
    StyleScope scope(textRenderer_, textStyle_);
    return textRenderer_->MeasureHeight(width, text);
}
