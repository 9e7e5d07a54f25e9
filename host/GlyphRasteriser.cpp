/*
 * Turns GBK codes into code points through the single-byte or double-byte conversion, and holds
 * the process-wide rasteriser choice, which falls back to one shared FreeType instance while
 * nothing is selected.
 */
#include "host/GlyphRasteriser.h"

#include "host/Gbk.h"
#include "host/GlyphRasteriserFreeType.h"

#include <atomic>

namespace host {
namespace {

std::atomic<GlyphRasteriser*> g_selected{nullptr};

GlyphRasteriser& FreeTypeRasteriser()
{
    // Built on first use, so selecting another rasteriser beforehand avoids starting FreeType
    // here.
    static GlyphRasteriserFreeType rasteriser;
    return rasteriser;
}

}  // namespace

std::uint32_t GlyphCodeToUnicode(std::uint32_t gbkCode)
{
    if (gbkCode < 0x100)
        return GbkByteToUnicode(static_cast<std::uint8_t>(gbkCode));
    if (gbkCode > 0xFFFF)
        return 0;
    return GbkCharToUnicode(static_cast<std::uint8_t>(gbkCode >> 8),
                            static_cast<std::uint8_t>(gbkCode & 0xFF));
}

GlyphRasteriser& DefaultGlyphRasteriser()
{
    GlyphRasteriser* selected = g_selected.load();
    return selected ? *selected : FreeTypeRasteriser();
}

void SetDefaultGlyphRasteriser(GlyphRasteriser* rasteriser)
{
    g_selected.store(rasteriser);
}

}  // namespace host
