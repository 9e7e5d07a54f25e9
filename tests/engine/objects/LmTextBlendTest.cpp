// The glyph blend's vector row kernel against the plain loop.
#include "engine/objects/LmTextBlend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Widths 1 to 300, coverage rows of one class each (none, full, partial) and mixed, onto
// targets whose alphas are 0, 255 and anything, at full style alpha, at 0 and at partial ones
// (where a small coverage scales down to 0 but still blends).
TEST(LmTextBlend, VectorRowMatchesThePlainLoop)
{
    std::mt19937 rng(404);
    auto byteOf = [&](int c) -> uint8_t {
        switch (c == 3 ? int(rng() % 3) : c) {
        case 0:
            return 0;
        case 1:
            return 255;
        default:
            return uint8_t(1 + rng() % 254);
        }
    };
    for (int32_t alpha : {255, 0, 1, 128, 254})
        for (int len = 1; len <= 300; ++len)
            for (int c = 0; c <= 3; ++c) {
                const LmTextColour colour{uint32_t(rng() & 255), uint32_t(rng() & 255), uint32_t(rng() & 255),
                                          alpha};
                std::vector<uint8_t> coverage(static_cast<size_t>(len)), a(static_cast<size_t>(len) * 4);
                for (uint8_t& v : coverage)
                    v = byteOf(c);
                for (size_t i = 0; i < a.size(); ++i)
                    a[i] = i % 4 == 3 ? byteOf(3) : uint8_t(rng());
                std::vector<uint8_t> b = a;
                BlendCoverageRowPlain(a.data(), coverage.data(), len, colour);
                BlendCoverageRow(b.data(), coverage.data(), len, colour);
                ASSERT_EQ(a, b) << "alpha " << alpha << " width " << len << " class " << c;
            }
}

}  // namespace
