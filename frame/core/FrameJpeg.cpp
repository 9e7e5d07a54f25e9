// Screenshots: the last frame the main window showed, written as a JPEG file.
#include <cstdio>
#include <vector>

#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "engine/objects/LumetraWnd.h"
#include "host/Display.h"
#include "host/Flash.h"
#include "host/JpegWriter.h"
#include "host/MessageBox.h"
#include "util/KvxLog.h"

int WriteRgbJpeg(const char* path, const uint8_t* pixels, int width, int height, int quality)
{
    if (!pixels || !path)
        return 0;
    // The first stored row is the bottom of the image: start at the last one and walk back.
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 3;
    const bool sized = width > 0 && height > 0;
    const uint8_t* top = sized ? pixels + rowBytes * (height - 1) : pixels;
    std::string error;
    switch (host::WriteJpegFile(path, top, width, height, sized ? -rowBytes : 0, quality, &error)) {
    case host::JpegResult::kOk:
        return 1;
    case host::JpegResult::kOpenFailed: {
        char text[600];
        std::snprintf(text, sizeof(text), "JpegFile :\nCan't open %s\n", path);
        host::MessageBox(0, text, nullptr, host::MB_OK);
        return 0;
    }
    case host::JpegResult::kEncodeFailed:
        KvxLog("JPEG %s not written: %s", path, error.c_str());
        return 0;
    }
    return 0;
}

int SaveFrameAsJpeg(const uint32_t* pixels, int width, int height, const char* path, int quality)
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    std::vector<uint8_t> rgb(w * h * 3);
    for (std::size_t y = 0; y < h; ++y) {
        const uint32_t* src = pixels + y * w;
        uint8_t* dst = rgb.data() + (h - 1 - y) * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            dst[0] = static_cast<uint8_t>(p >> 16);
            dst[1] = static_cast<uint8_t>(p >> 8);
            dst[2] = static_cast<uint8_t>(p);
            dst += 3;
        }
    }
    return WriteRgbJpeg(path, rgb.data(), width, height, quality);
}

int SaveDesktopJpeg(const char* path, int quality)
{
    // The engine's last presented frame stands for the screen: the client shows nothing else.
    host::HWND hwnd = host::GetThreadMainWindow();
    if (CGameFrameApp* app = GetFrameApp()) {
        if (app->GetMainWindow())
            hwnd = app->GetMainWindow()->GetSafeHwnd();
    }
    host::PresentedFrame frame;
    if (!hwnd || !host::GetPresentedFrame(hwnd, &frame) || frame.width <= 0 || frame.height <= 0)
        return 0;
    return SaveFrameAsJpeg(frame.pixels.data(), frame.width, frame.height, path, quality);
}
