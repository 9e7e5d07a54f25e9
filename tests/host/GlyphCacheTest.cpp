// The glyph cache's hits, misses and byte bound, over the solid-cell rasteriser; and the
// rasteriser selection tests rely on.
#include "host/GlyphCache.h"
#include "host/GlyphRasteriserFreeType.h"
#include "host/GlyphRasteriserSolid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Checks the glyph cache by counting how often it has to ask its rasteriser. GlyphRasteriserSolid
// fills cells with one known value and counts its calls, so a hit shows as an unchanged count and
// a wrong or stale cell as a wrong value. The tests look glyphs up through Find and then read the
// counters, covering the key, blank glyphs, eviction by bytes and a change of rasteriser. Font
// supplies a description in which only size and face are set.
host::GlyphFont Font(int size, const char* face = "宋体")
{
    host::GlyphFont f;
    f.face = face;
    f.size = size;
    return f;
}

TEST(GlyphRasteriserSolid, CellsAreSolidAndSpacesBlankUnlessUnderlined)
{
    host::GlyphRasteriserSolid solid(200);
    // Filled with 7, a value the rasteriser does not write here, so a byte left untouched would
    // show.
    std::vector<std::uint8_t> cell(6 * 12, 7);
    host::GlyphFont f = Font(12);
    EXPECT_TRUE(solid.RasteriseGlyph(f, 'A', 6, cell.data()));
    for (std::uint8_t v : cell)
        ASSERT_EQ(v, 200);
    EXPECT_FALSE(solid.RasteriseGlyph(f, ' ', 6, cell.data()));
    for (std::uint8_t v : cell)
        ASSERT_EQ(v, 0);
    f.underline = true;
    EXPECT_TRUE(solid.RasteriseGlyph(f, ' ', 6, cell.data()));
    // The underline is the bottom row of the 12: bytes 66 to 71 of the 6 by 12 cell.
    for (int i = 0; i < 6 * 12; ++i)
        ASSERT_EQ(cell[i], i >= 6 * 11 ? 200 : 0) << i;
    EXPECT_FALSE(solid.RasteriseGlyph(Font(0), 'A', 6, cell.data()));
    EXPECT_FALSE(solid.RasteriseGlyph(Font(12), 'A', 0, cell.data()));
    // Refused requests count too: three at size 12, one of size 0 and one of advance 0.
    EXPECT_EQ(solid.Calls(), 5);
}

TEST(GlyphCache, SecondLookUpIsAHitAndEveryFontFieldSeparates)
{
    host::GlyphRasteriserSolid solid;
    host::GlyphCache cache;
    cache.SetRasteriser(&solid);
    const host::GlyphFont base = Font(12);
    ASSERT_NE(cache.Find(base, 0xD6D0, 12), nullptr);
    ASSERT_NE(cache.Find(base, 0xD6D0, 12), nullptr);
    EXPECT_EQ(solid.Calls(), 1);

    host::GlyphFont variants[6] = {base, base, base, base, base, base};
    variants[0].size = 13;
    variants[1].weight = 700;
    variants[2].italic = true;
    variants[3].underline = true;
    variants[4].face = "黑体";
    for (int i = 0; i < 5; ++i)
        cache.Find(variants[i], 0xD6D0, 12);
    cache.Find(base, 0xD6D0, 11);  // another advance
    cache.Find(base, 0xD6D1, 12);  // another character
    // One call for the base glyph, five for the font variants, and one each for the other advance
    // and character.
    EXPECT_EQ(solid.Calls(), 8);
    host::GlyphCache::Stats s = cache.GetStats();
    EXPECT_EQ(s.hits, 1u);
    EXPECT_EQ(s.misses, 8u);
    EXPECT_EQ(s.entries, 8u);
    cache.ResetCounters();
    EXPECT_EQ(cache.GetStats().hits, 0u);
    // Only the counters go back to zero; the cached glyphs stay.
    EXPECT_EQ(cache.GetStats().entries, 8u);
}

TEST(GlyphCache, GlyphWithoutInkIsCachedAsNull)
{
    host::GlyphRasteriserSolid solid;
    host::GlyphCache cache;
    cache.SetRasteriser(&solid);
    EXPECT_EQ(cache.Find(Font(12), ' ', 6), nullptr);
    EXPECT_EQ(cache.Find(Font(12), ' ', 6), nullptr);
    // The null answer is itself remembered, so the second look-up does not rasterise the blank
    // again.
    EXPECT_EQ(solid.Calls(), 1);
    EXPECT_EQ(cache.Find(Font(0), 'A', 6), nullptr);
    EXPECT_EQ(cache.Find(Font(301), 'A', 6), nullptr);
    // Sizes 0 and 301 are turned away before the rasteriser is asked, so the count does not move.
    EXPECT_EQ(solid.Calls(), 1);
}

TEST(GlyphCache, LeastRecentlyUsedGoesFirstAndBytesStayBounded)
{
    host::GlyphRasteriserSolid solid;
    host::GlyphCache probe;
    probe.SetRasteriser(&solid);
    probe.Find(Font(20), 'a', 10);
    const std::size_t entryBytes = probe.GetStats().bytes;
    // The cell alone takes 10 * 20 = 200 bytes; the entry's own cost comes on top. Measuring it
    // keeps the limit below at exactly three entries, whatever that cost is.
    ASSERT_GT(entryBytes, 200u);

    host::GlyphCache cache(entryBytes * 3);
    cache.SetRasteriser(&solid);
    cache.Find(Font(20), 'a', 10);
    cache.Find(Font(20), 'b', 10);
    cache.Find(Font(20), 'c', 10);
    cache.Find(Font(20), 'a', 10);  // 'a' is now the most recent, 'b' the oldest
    cache.Find(Font(20), 'd', 10);  // evicts 'b'
    EXPECT_EQ(cache.GetStats().entries, 3u);
    // From here a call means a miss, so zero calls show that 'a', 'c' and 'd' survived. 'b' is
    // asked for last because bringing it back evicts another entry.
    solid.ResetCalls();
    cache.Find(Font(20), 'a', 10);
    cache.Find(Font(20), 'c', 10);
    cache.Find(Font(20), 'd', 10);
    EXPECT_EQ(solid.Calls(), 0);
    cache.Find(Font(20), 'b', 10);
    EXPECT_EQ(solid.Calls(), 1);

    // Random traffic of mixed sizes never takes the cache past its limit.
    std::mt19937 rng(12345);
    cache.SetByteLimit(50000);
    for (int i = 0; i < 5000; ++i) {
        int size = 1 + int(rng() % 120);
        // The advance equals the size, so the cell is size by size bytes and its last byte is at
        // size * size - 1. The largest, 120 by 120, takes 14400 bytes and fits well under the
        // limit.
        const std::uint8_t* cell = cache.Find(Font(size), 0xB0A1 + rng() % 40, size);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell[size * size - 1], 255);
        ASSERT_LE(cache.GetStats().bytes, 50000u);
    }
}

TEST(GlyphCache, NewestGlyphStaysWhenAloneLargerThanTheLimit)
{
    host::GlyphRasteriserSolid solid;
    host::GlyphCache cache(1000);
    cache.SetRasteriser(&solid);
    // The cell takes 300 * 300 = 90000 bytes against a limit of 1000. It must stay all the same,
    // because the caller has just been handed a pointer to it.
    const std::uint8_t* cell = cache.Find(Font(300), 0xB0A1, 300);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell[300 * 300 - 1], 255);
    EXPECT_EQ(cache.GetStats().entries, 1u);
    // The newer glyph pushes the older one out, so the count stays at one.
    cache.Find(Font(299), 0xB0A1, 299);
    EXPECT_EQ(cache.GetStats().entries, 1u);
    cache.SetByteLimit(0);
    EXPECT_EQ(cache.GetStats().entries, 1u);
    cache.Clear();
    EXPECT_EQ(cache.GetStats().entries, 0u);
    EXPECT_EQ(cache.GetStats().bytes, 0u);
}

TEST(GlyphCache, ChangingTheRasteriserEmptiesTheCache)
{
    host::GlyphRasteriserSolid full(255);
    host::GlyphRasteriserSolid half(128);
    host::GlyphCache cache;
    cache.SetRasteriser(&full);
    EXPECT_EQ(cache.Find(Font(12), 'x', 6)[0], 255);
    cache.SetRasteriser(&half);
    // A cell kept from the first rasteriser would still read 255.
    EXPECT_EQ(cache.Find(Font(12), 'x', 6)[0], 128);

    // Following the default: a test selecting the solid rasteriser is seen at the next look-up.
    host::GlyphCache following;
    // No rasteriser was set on this cache, so it uses whichever is the default at the time of the
    // look-up.
    host::SetDefaultGlyphRasteriser(&half);
    EXPECT_EQ(&host::DefaultGlyphRasteriser(), &half);
    EXPECT_EQ(following.Find(Font(12), 'x', 6)[0], 128);
    host::SetDefaultGlyphRasteriser(&full);
    EXPECT_EQ(following.Find(Font(12), 'x', 6)[0], 255);
    // Null brings back the FreeType default. It also has to happen before the test ends, since the
    // default points at the local objects full and half.
    host::SetDefaultGlyphRasteriser(nullptr);
    EXPECT_NE(dynamic_cast<host::GlyphRasteriserFreeType*>(&host::DefaultGlyphRasteriser()), nullptr);
}

// Face names can come from markup: the cache keeps a bounded list of them, starting over past
// the bound, and keeps answering each face with its own cells.
TEST(GlyphCache, ManyFaceNamesStayBoundedAndSeparate)
{
    host::GlyphRasteriserSolid solid;
    host::GlyphCache cache;
    cache.SetRasteriser(&solid);
    // The second round asks for the same 300 faces. With an unbounded list it would hit throughout
    // and the count would stop at 300; 600 shows that the earlier faces had been dropped by then.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i) {
            const std::string face = "face" + std::to_string(i);
            ASSERT_NE(cache.Find(Font(12, face.c_str()), 'A', 6), nullptr);
        }
    EXPECT_EQ(solid.Calls(), 600) << "every face a glyph of its own";
    EXPECT_LE(cache.GetStats().entries, 256u);
    ASSERT_NE(cache.Find(Font(12, "face299"), 'A', 6), nullptr);
    EXPECT_EQ(solid.Calls(), 600) << "the newest faces are still held";
}

}  // namespace
