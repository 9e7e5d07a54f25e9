/*
 * Draws a box picture at another size by cutting it into pieces, each of which passes through one
 * helper that clips the source and places it on the canvas. One way of slicing divides the width
 * only and lets the height stretch, the other divides both directions and keeps the corners apart
 * from the stretched parts. Both draw from the canvas origin and update the canvas once at the
 * end. Plain helpers for filling a rectangle and sizing an edit complete the set.
 */
#include "frame/panels/BoxPicture.h"

#include <algorithm>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"

namespace {

// Draws columns [sx, sx + sw) and rows [sy, sy + sh) of the picture at (x, y) stretched to w x h;
// the source is clipped to the picture and empty pieces draw nothing.
void Piece(CLmCanvas* c, const LmFrameInfo& p, int sx, int sy, int sw, int sh, int x, int y, int w, int h)
{
    sx = std::max(0, sx);
    sy = std::max(0, sy);
    sw = std::min(sw, p.width - sx);
    sh = std::min(sh, p.height - sy);
    if (sw < 1 || sh < 1 || w < 1 || h < 1)
        return;
    // The offsets are added to the picture's own origin, since the picture may itself be a part of
    // a larger image.
    LmFrameInfo part = p;
    part.originX = p.originX + sx;
    part.originY = p.originY + sy;
    part.width = sw;
    part.height = sh;
    c->DrawFrame(&part, x, y, w, h, 0, 1.0);
}

}  // namespace

void DrawSlicedBox(CLmCanvas* canvas, const LmFrameInfo& picture, int w, int h, bool stretchNarrow)
{
    if (!canvas || !picture.image || w < 1 || h < 1)
        return;
    const int pw = picture.width, ph = picture.height;
    if (w > pw) {
        const int half = pw / 2;
        Piece(canvas, picture, 0, 0, half, ph, 0, 0, half, h);
        // For a picture 21 wide and w = 50, half is 10: columns 10 and 11 stretch over x 10 to 39
        // and the right half starts at 40. For a picture one column wide, half is 0 and Piece cuts
        // the strip down to that column.
        Piece(canvas, picture, half, 0, 2, ph, half, 0, w - 2 * half, h);
        Piece(canvas, picture, pw - half, 0, half, ph, w - half, 0, half, h);
    } else if (stretchNarrow) {
        Piece(canvas, picture, 0, 0, pw, ph, 0, 0, w, h);
    } else {
        // The right part ends at the box's right edge, so an odd width leaves no gap.
        const int left = (w + 1) / 2, right = w - left;
        Piece(canvas, picture, 0, 0, left, ph, 0, 0, left, h);
        Piece(canvas, picture, pw - right, 0, right, ph, left, 0, right, h);
    }
    canvas->Update();
}

void DrawNineSliceBox(CLmCanvas* canvas, const LmFrameInfo& picture, int w, int h)
{
    if (!canvas || !picture.image || w < 1 || h < 1)
        return;
    const int pw = picture.width, ph = picture.height;
    // Taking the smaller of box and picture keeps opposite corners from overlapping: a picture 30
    // wide in a box 20 wide gives cw = 6 and leaves 8 for the middle.
    const int cw = std::min(w, pw) / 3, ch = std::min(h, ph) / 3;
    const int midW = pw - 2 * cw, midH = ph - 2 * ch;
    const int outW = w - 2 * cw, outH = h - 2 * ch;
    // corners
    Piece(canvas, picture, 0, 0, cw, ch, 0, 0, cw, ch);
    Piece(canvas, picture, pw - cw, 0, cw, ch, w - cw, 0, cw, ch);
    Piece(canvas, picture, 0, ph - ch, cw, ch, 0, h - ch, cw, ch);
    Piece(canvas, picture, pw - cw, ph - ch, cw, ch, w - cw, h - ch, cw, ch);
    // edges and centre
    Piece(canvas, picture, cw, 0, midW, ch, cw, 0, outW, ch);
    Piece(canvas, picture, cw, ph - ch, midW, ch, cw, h - ch, outW, ch);
    Piece(canvas, picture, 0, ch, cw, midH, 0, ch, cw, outH);
    Piece(canvas, picture, pw - cw, ch, cw, midH, w - cw, ch, cw, outH);
    Piece(canvas, picture, cw, ch, midW, midH, cw, ch, outW, outH);
    canvas->Update();
}

void FillCanvasRect(CLmCanvas* canvas, int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (!canvas)
        return;
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(x1, canvas->GetPixelWidth());
    y1 = std::min(y1, canvas->GetPixelHeight());
    // After the clipping an empty or reversed rectangle runs no loop, and SetPixel is called only
    // inside the buffer.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            canvas->SetPixel(x, y, colour);
    canvas->Update();
}

void SizeEdit(CLmRichEdit* edit, int w, int h)
{
    if (!edit || w < 1 || h < 1)
        return;
    edit->SetFrameSize(w, h);
    edit->SetViewSize(w, h);
    edit->Update();
}
