#pragma once
// Drawing a box picture at another size, as the input bar and the entry boxes do, and sizing
// the edit inside such a box. Every slice is cut from inside the picture.

#include "engine/core/LmFrameInfo.h"

class CLmCanvas;
class CLmRichEdit;

// Width w > picture width: the left half, the 2-column middle strip stretched, the right half,
// at height h. Otherwise the picture's left ceil(w / 2) and right w - ceil(w / 2) columns side
// by side, or with stretchNarrow the whole picture stretched to w x h.
void DrawSlicedBox(CLmCanvas* canvas, const LmFrameInfo& picture, int w, int h, bool stretchNarrow);

// Corners of min(w, picture width) / 3 by min(h, picture height) / 3, edges and centre stretched.
void DrawNineSliceBox(CLmCanvas* canvas, const LmFrameInfo& picture, int w, int h);

// Sets every pixel of the rectangle [x0, x1) x [y0, y1) to colour.
void FillCanvasRect(CLmCanvas* canvas, int x0, int y0, int x1, int y1, uint32_t colour);

// The edit's frame and text area become w x h (nothing for sizes below 1).
void SizeEdit(CLmRichEdit* edit, int w, int h);
