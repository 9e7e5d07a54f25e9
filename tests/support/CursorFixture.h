#pragma once
// A .cur file in its BMP form, as skins ship them: one side x side image of 32-bit pixels
// (every pixel the colour given, B, G, R, A), its AND mask all clear, hot spot (0, 0).
#include <cstdint>
#include <string>

namespace lmtest {

inline std::string MakeCursorFile(int side, std::uint32_t bgra = 0xFF030201u)
{
    auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    auto le32 = [&](unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const unsigned maskRow = ((unsigned(side) + 31) / 32) * 4;
    const unsigned image = 40 + unsigned(side * side) * 4 + maskRow * unsigned(side);
    // ICONDIR: reserved, type 2 (cursor), one entry; the entry: size, colours, hot spot, length, offset.
    std::string cur = le16(0) + le16(2) + le16(1);
    cur +=
        std::string{char(side & 0xFF), char(side & 0xFF), 0, 0} + le16(0) + le16(0) + le32(image) + le32(22);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    cur += le32(40) + le32(unsigned(side)) + le32(unsigned(side) * 2) + le16(1) + le16(32) +
           std::string(24, '\0');
    for (int i = 0; i < side * side; ++i)
        cur += le32(bgra);
    cur += std::string(maskRow * unsigned(side), '\0');
    return cur;
}

}  // namespace lmtest
