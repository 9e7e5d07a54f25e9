// Fuzzes the text renderer with chat lines and notices: style tags ("<c=255;size=16>",
// scripts, margins, pitches) and layout (wrapping, GBK characters, tags cut short) drawn into a
// small surface followed by guard words that no drawing may change, plus measuring and box
// fitting. Glyphs are solid cells, so every character the layout places is blended.
//
// Input: byte 0 and 1 the surface's width and height (1..64), byte 2 and 3 the pen position
// (-16..47), byte 4 the box fitting's fixed size, the rest the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/LmTextRenderer.h"
#include "host/GlyphRasteriserSolid.h"

namespace {

constexpr uint32_t kGuard = 0xA5C3E1F7u;
constexpr size_t kGuardWords = 64;

CLmTextRenderer& Renderer()
{
    static host::GlyphRasteriserSolid solid;
    static CLmTextRenderer* renderer = [] {
        auto* r = new CLmTextRenderer;
        r->SetGlyphRasteriser(&solid);
        return r;
    }();
    return *renderer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > 4096)
        return 0;
    const int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const int32_t x = int32_t(data[2] % 64) - 16, y = int32_t(data[3] % 64) - 16;
    const int32_t fixedSize = data[4] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);

    CLmTextRenderer& renderer = Renderer();
    renderer.Init();  // every input starts from the same style
    std::vector<uint32_t> surface(size_t(width) * size_t(height) + kGuardWords, kGuard);
    std::memset(surface.data(), 0, size_t(width) * size_t(height) * 4);
    renderer.DrawStyledText(surface.data(), width, height, x, y, text.c_str());
    for (size_t i = size_t(width) * size_t(height); i < surface.size(); ++i)
        if (surface[i] != kGuard)
            __builtin_trap();

    int32_t w = 0, h = 0;
    renderer.Init();
    renderer.MeasureText(x, y, text.c_str(), &w, &h);
    if (w < 0 || h < 0)
        __builtin_trap();
    renderer.MeasureHeight(width, text.c_str());

    LmTextDrawRecord record;
    std::memset(&record, 0, sizeof record);
    record.width = width;
    record.height = height;
    record.pixels = surface.data();
    renderer.GetStyle(&record.style);
    record.style.wrap = 1;
    std::string caption = text;
    renderer.FitTextInBox(width, height, caption, &record, 0, 0, fixedSize);
    if (caption.size() > text.size() + 2)
        __builtin_trap();
    return 0;
}
