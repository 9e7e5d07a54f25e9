// Fitting a caption into a box: the font size, letter and row spacing and left margin that
// spread the text over the box (four or more double-byte characters on two lines when they fit
// better so), and ".." shortening when the smallest size still does not fit. Integer
// arithmetic, divisions truncate, as the layout the skins were drawn for.
#include "engine/objects/LmTextRenderer.h"

#include "host/Gbk.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- private helpers -----------------------------------------------------------------------
std::size_t CharLengthAt(const std::string& text, std::size_t pos)
{
    return host::IsGbkLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// The ".." cut (len > 4): the last four bytes give way to "..", or the last three when the
// fourth last is a trail byte. Boundaries are found from the start of the text, so that no
// character loses its trail byte, whatever its value.
void CutWithDots(std::string& text)
{
    const std::size_t len = text.size();
    std::size_t pos = 0;
    while (pos < len - 4)
        pos += CharLengthAt(text, pos);
    text.resize(pos == len - 4 ? len - 4 : len - 3);
    text += "..";
}

int64_t FloorEven(int64_t v)
{
    return v >= 0 ? v / 2 * 2 : -((-v + 1) / 2 * 2);
}

}  // namespace

// ---- public operations ---------------------------------------------------------------------
host::POINT CLmTextRenderer::FitTextInBox(int32_t boxWidth, int32_t boxHeight, std::string& text,
                                          LmTextDrawRecord* record, int32_t marginX, int32_t marginY,
                                          int32_t fixedSize)
{
    host::POINT result;
    if (!record)
        return result;
    text.resize(std::strlen(text.c_str()));
    LmTextStyle& style = record->style;
    const int64_t W = boxWidth;
    const int64_t H = boxHeight;
    const int64_t c = marginX;
    const int64_t d = marginY;
    const int64_t e = fixedSize;
    int64_t f = 0;
    int64_t h = 0;
    int64_t x = 0;
    int64_t y = 0;
    bool shortened = false;
    for (;;) {
        int64_t len = int64_t(text.size());
        if (len == 0)
            break;
        if (c)
            f = c;
        if (d)
            h = d;
        int64_t s = c ? (2 * W - 4 * f) / len : 2 * W / (len + 2);
        const int64_t t = d ? H - 2 * h : 2 * H / 3;
        s = std::min(s, t);
        if (!c)
            f = s / 2;
        if (!d)
            h = s / 4;
        if (e)
            s = e;
        int64_t size = FloorEven(s);
        style.size = ToInt32(size);
        const int64_t m = std::max<int64_t>(std::min(W, H) / 5, 12);

        if (e) {
            while (W - 2 * f - size * len / 2 < 0) {
                if (len < 3) {
                    text.clear();
                    result.x = ToInt32(x);
                    result.y = ToInt32(y);
                    return result;
                }
                if (len <= 4)
                    text.resize(CharLengthAt(text, 0));
                else
                    CutWithDots(text);
                shortened = true;
                len = int64_t(text.size());
            }
        }

        int64_t oneByte = 0;
        int64_t twoByte = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t n = CharLengthAt(text, pos);
            (n == 2 ? twoByte : oneByte) += 1;
            pos += n;
        }
        const int64_t gaps = oneByte + 2 * twoByte - int64_t(CharLengthAt(text, 0));
        const int64_t w = len * size / 2;
        const int64_t B = std::max((W - w) / (gaps + 2), f);
        int64_t pitch = 0;
        if ((len > 2 || (len == 2 && oneByte > 0)) && gaps > 0)
            pitch = (W - 2 * B - w) / gaps;
        style.pitch = ToInt32(pitch);
        style.rowspace = 0;
        x = (W - gaps * pitch - w) / 2;
        style.leftMargin = ToInt32(x);
        y = (H - size) / 2;

        // Two lines: an even number of double-byte characters, half on each line.
        const int64_t N = twoByte;
        if (oneByte == 0 && N >= 2 && N % 2 == 0 && !shortened && !e) {
            int64_t C = c ? (4 * W - 8 * f) / len : 2 * W / (N + 2);
            const int64_t D = d ? (H - 2 * h) / 2 : H / 3;
            C = std::min(C, D);
            const int64_t E = C / 2;
            if (!c)
                f = E;
            if (!d)
                h = E;
            if (C >= size) {
                size = 2 * E;
                const int64_t F = size * N / 2;
                const int64_t G = std::max((W - F) / N, f);
                y = std::max((H - 2 * size) / 3, d);
                pitch = N > 2 ? (W - 2 * G - F) / (N - 2) : 0;
                x = (W - (N - 2) * pitch - F) / 2;
                style.size = ToInt32(size);
                style.pitch = ToInt32(pitch);
                style.rowspace = ToInt32(H - 2 * size - 2 * y);
                style.leftMargin = ToInt32(x);
            }
        }

        if (size < m && len > 4 && !e) {
            CutWithDots(text);
            shortened = true;
            continue;
        }
        break;
    }
    result.x = ToInt32(x);
    result.y = ToInt32(y);
    return result;
}
