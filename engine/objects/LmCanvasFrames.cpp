// CLmCanvas: drawing picture frames into the canvas (whole, in three pieces, stretched with caps).

#include <cmath>
#include <cstring>

#include "engine/core/LmBlit.h"
#include "engine/core/LmGeometry.h"
#include "engine/objects/LmCanvas.h"

void CLmCanvas::DrawFrame(const LmFrameInfo* info, int x, int y, int w, int h, double angle, double alpha)
{
    if (!info || !info->image || !pixels_)
        return;
    if (w == 0)
        w = width_;
    else if (w < 0)
        w = info->width;
    if (h == 0)
        h = height_;
    else if (h < 0)
        h = info->height;

    // The blit writes straight into pixels_, with 4 bytes per pixel.
    const LmBlitTarget target{pixels_, width_, height_, 4, GetTransparentColour()};
    LmBlitParams params;
    std::memset(&params, 0, sizeof(params));
    params.angle = angle;
    // The blit is placed by its centre, with an odd size rounded up: x = 10 and w = 5 give 10 + 3
    // = 13. The sum is made in 64 bits so it cannot overflow before the conversion.
    params.centreX = LmTruncToInt32(int64_t(x) + (int64_t(w) + 1) / 2);
    params.centreY = LmTruncToInt32(int64_t(y) + (int64_t(h) + 1) / 2);
    params.width = w;
    params.height = h;
    // Half the diagonal, the reach of the rectangle at any angle: 30 x 40 gives 25. It stays 0
    // from the memset unless both sides are positive.
    if (w > 0 && h > 0)
        params.radius = LmTruncToInt32(std::sqrt((w * 0.5) * (w * 0.5) + (h * 0.5) * (h * 0.5)));

    const LmImage& image = *info->image;
    if (image.columns > 1) {
        LmImage frame;
        // With several columns the frame is first copied into an image of its own, which must be
        // freed after the blit. If that fails, nothing is drawn.
        if (ExtractFrameImage(&frame, &image, info->frame)) {
            BlitImage(target, params, frame, info->originX, info->originY, info->width, info->height, alpha,
                      info->colourKey);
            FreeImageRecord(&frame);
        }
    } else {
        // In a single column the frames lie one below the other: frame 2 of height 32 with originY
        // 4 starts at row 68.
        const int32_t sourceY = LmTruncToInt32(int64_t(info->originY) + int64_t(info->frame) * image.height);
        BlitImage(target, params, image, info->originX, sourceY, info->width, info->height, alpha,
                  info->colourKey);
    }
    // Runs over the whole canvas, not just the drawn part, and also marks the image and updates.
    ApplyColourKey();
}

void CLmCanvas::DrawThreePieces(const LmFrameInfo* top, const LmFrameInfo* middle, const LmFrameInfo* bottom)
{
    if (!top || !middle || !bottom)
        return;
    const int ht = top->height, hb = bottom->height;
    const int H = LmTruncToInt32(GetHeight());
    // Strictly greater, so the middle height is at least 1; a height of 0 would make DrawFrame use
    // the full canvas height. With H = 100, ht = 20 and hb = 30 the middle fills 50 rows from row
    // 20.
    if (int64_t(H) > int64_t(ht) + hb) {
        DrawFrame(top, 0, 0, 0, ht, 0, 1.0);
        DrawFrame(middle, 0, ht, 0, H - ht - hb, 0, 1.0);
        DrawFrame(bottom, 0, H - hb, 0, hb, 0, 1.0);
    } else {
        const int half = H / 2;
        DrawFrame(top, 0, 0, 0, half, 0, 1.0);
        DrawFrame(bottom, 0, H - half, 0, half, 0, 1.0);
    }
}

void CLmCanvas::DrawPiece(const LmFrameInfo& info, bool vertical, int source, int sourceLength, int at,
                          int length)
{
    // A copy is narrowed to the wanted strip, so the caller's info stays whole for the next piece.
    // The 0 passed for the other axis stretches the strip across the canvas.
    LmFrameInfo piece = info;
    if (vertical) {
        piece.originY = LmTruncToInt32(int64_t(info.originY) + source);
        piece.height = sourceLength;
        DrawFrame(&piece, 0, at, 0, length, 0, 1.0);
    } else {
        piece.originX = LmTruncToInt32(int64_t(info.originX) + source);
        piece.width = sourceLength;
        DrawFrame(&piece, at, 0, length, 0, 0, 1.0);
    }
}

// Caps of e = half the frame plus the slice margin at both ends, the rest stretched between;
// when the caps do not fit, the two halves of the frame meet in the middle.
void CLmCanvas::StretchFrame(const LmFrameInfo& info, bool vertical)
{
    if (!info.image)
        return;
    const int b = vertical ? info.height : info.width;
    const int m = vertical ? info.image->sliceY : info.image->sliceX;
    const int d = vertical ? info.image->height : info.image->width;
    const int L = LmTruncToInt32(vertical ? GetHeight() : GetWidth());
    // With b = 20, m = 2 and L = 100, e is 12: the caps fill 0 to 11 and 88 to 99, the last taken
    // from source position 8, and the middle covers the 76 between.
    const int e = (b + 1) / 2 + m;
    if (2 * e < L) {
        DrawPiece(info, vertical, 0, e, 0, e);
        DrawPiece(info, vertical, e, d - 2 * e, e, L - 2 * e);
        DrawPiece(info, vertical, b - e, e, L - e, e);
    } else {
        // The first half takes the odd pixel: L = 21 and b = 32 give 11 from source 0, then 10
        // from source 22 placed at 11, leaving no gap.
        const int l = (L + 1) / 2;
        DrawPiece(info, vertical, 0, l, 0, l);
        DrawPiece(info, vertical, b - (L - l), L - l, L - l, L - l);
    }
}

void CLmCanvas::StretchFrameVertical(LmFrameInfo info)
{
    StretchFrame(info, true);
}

void CLmCanvas::StretchFrameHorizontal(LmFrameInfo info)
{
    StretchFrame(info, false);
}
