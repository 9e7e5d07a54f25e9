// Fuzzes the canvas's text drawing with outside text (chat and server texts reach canvases):
// line layout with dots, centred and fitted text, style tags and GBK bytes, on canvases of any
// size including the empty one. The first bytes choose the canvas and the style; every pixel
// written stays inside the buffer (ASan) and every call returns.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmTextRenderer.h"
#include "host/GlyphRasteriserSolid.h"

namespace {

struct Renderer {
    Renderer()
    {
        renderer.SetGlyphRasteriser(&glyphs);
        renderer.Init();
    }
    host::GlyphRasteriserSolid glyphs;
    CLmTextRenderer renderer;
};

int8_t Signed(uint8_t b)
{
    return static_cast<int8_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Renderer shared;
    if (size < 8)
        return 0;
    const int w = data[0] % 160, h = data[1] % 120;  // 0 gives the empty canvas
    const int fontSize = data[2] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);

    CLmCanvas canvas;
    canvas.Create(w, h, data[7] & 1 ? 0xFFFFFF : 0xFF00FF, &shared.renderer);
    canvas.SetFont(fontSize, data[7] & 2 ? 700 : 400, "宋体");
    canvas.SetSpacing(Signed(data[3]), Signed(data[4]));
    canvas.SetMargins(Signed(data[5]), Signed(data[6]));
    canvas.DrawTextLines(text.c_str(), Signed(data[3]));
    canvas.DrawTextCentred(w / 2, h / 2, text.c_str());
    canvas.DrawText(Signed(data[4]), Signed(data[5]), text.c_str());
    canvas.DrawFittedText(text.c_str(), fontSize % 3 == 0 ? 0 : fontSize, data[5] % 8, data[6] % 8);
    (void)canvas.MeasureTextHeight(text.c_str(), w);
    canvas.FitToText(text.c_str(), w);
    return 0;
}
