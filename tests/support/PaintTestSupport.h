#pragma once
// Shared by the paint module and image cache tests: a core with a window, the resource module
// and the GDI paint module, and writers of small picture files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmResourceModule.h"
#include "host/Window.h"
#include "tests/support/TestWindow.h"

namespace painttest {

using Bytes = std::vector<uint8_t>;

// A 24-bit bottom-up BMP of w x h pixels given top-down as 0x00RRGGBB.
inline Bytes Bmp24(int w, int h, const std::vector<uint32_t>& topDown)
{
    const int row = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(row * h);
    Bytes b(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = topDown[size_t((h - 1 - y) * w + x)];
            uint8_t* p = &b[54 + size_t(y * row + x * 3)];
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    return b;
}

// A 1x1 GIF (two colours: black, white) with one frame per delay (hundredths of a second);
// frame i shows colour i % 2.
inline Bytes Gif1x1(const std::vector<uint16_t>& delays)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    for (size_t i = 0; i < delays.size(); ++i) {
        const Bytes gce = {0x21, 0xF9, 4, 0, uint8_t(delays[i]), uint8_t(delays[i] >> 8), 0, 0};
        b.insert(b.end(), gce.begin(), gce.end());
        const Bytes desc = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
        b.insert(b.end(), desc.begin(), desc.end());
        // LZW, minimum code size 2: clear (4), the index, end (5) in 3-bit codes.
        const uint32_t codes = 4u | (uint32_t(i % 2) << 3) | (5u << 6);
        const Bytes data = {2, 2, uint8_t(codes), uint8_t(codes >> 8), 0};
        b.insert(b.end(), data.begin(), data.end());
    }
    b.push_back(0x3B);
    return b;
}

// A .pps file of a 32-bit picture w x h with frames stacked (top-down 0xAARRGGBB words).
inline Bytes Pps32(int w, int h, const std::vector<uint32_t>& px, uint32_t flags)
{
    LmImage image{};
    image.width = uint16_t(w);
    image.height = uint16_t(h);
    image.frameCount = uint16_t(px.size() / size_t(w * h));
    image.flags = flags | (image.frameCount > 1 ? LM_IMG_ANIMATED : 0);
    EXPECT_TRUE(AllocImagePixels(&image, uint32_t(px.size() * 4)));
    std::memcpy(image.pixels, px.data(), px.size() * 4);
    if (image.frameCount > 1) {
        EXPECT_TRUE(AllocImageDelays(&image, image.frameCount));
        for (int i = 0; i < image.frameCount; ++i)
            image.frameDelays[i] = 100;
    }
    Bytes file = EncodePps(image, nullptr, 1);
    FreeImageRecord(&image);
    return file;
}

class PaintFixture : public testing::Test {
protected:
    void SetUp() override
    {
        window = lmtest::CreateTestWindow("LmPaintTestWindow", host::WS_POPUP, 8, 6);
        core.SetWindow(window);
        resources = new CLmResourceModule;
        ASSERT_EQ(core.LoadModule(resources, true, true), LUMETRA_RETURN_OK);
        paint = new CLmGdiPaintModule;
        ASSERT_EQ(core.LoadModule(paint, true, true), LUMETRA_RETURN_OK);
    }
    void TearDown() override
    {
        core.UnloadAllModules();
        host::DestroyWindow(window);
    }
    void AddMemory(const std::string& name, const Bytes& bytes)
    {
        LmResKey key{};
        resources->AddMemoryFile(&key, name, uint32_t(bytes.size()), bytes.data());
    }
    // Updates the paint module at time now (its Run sees it as the last run time).
    void RunAt(uint32_t now) { paint->Update(now); }

    GameCore core;
    host::HWND window = 0;
    CLmResourceModule* resources = nullptr;
    CLmGdiPaintModule* paint = nullptr;
};

}  // namespace painttest
