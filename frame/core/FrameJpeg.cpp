// Screenshots: the last frame the main window showed, written as a JPEG file.
#include <cstdio>
#include <string>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/GameFrameApp.h"
#include "host/Display.h"
#include "host/Flash.h"
#include "host/JpegWriter.h"
#include "host/MessageBox.h"
#include "util/KvxLog.h"

namespace {

// The writer's answer as the frame reports it: 1, or 0 with the box for a file that cannot be
// opened and a log line for an encoder error.
int Reported(host::JpegResult result, const char* path, const std::string& error)
{
    switch (result) {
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

}  // namespace

int WriteRgbJpeg(const char* path, const uint8_t* pixels, int width, int height, int quality)
{
    if (!pixels || !path)
        return 0;
    // The first stored row is the bottom of the image: start at the last one and walk back.
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 3;
    const bool sized = width > 0 && height > 0;
    const uint8_t* top = sized ? pixels + rowBytes * (height - 1) : pixels;
    std::string error;
    return Reported(host::WriteJpegFile(path, top, width, height, sized ? -rowBytes : 0, quality, &error),
                    path, error);
}

int SaveFrameAsJpeg(const uint32_t* pixels, int width, int height, const char* path, int quality)
{
    if (!pixels || !path || width <= 0 || height <= 0)
        return 0;
    // The same image as converting the frame to bottom-up red, green, blue rows for
    // WriteRgbJpeg; the frame is top-down already and its bytes are blue, green, red, alpha.
    std::string error;
    const host::JpegResult result =
        host::WriteJpegBgrx(path, reinterpret_cast<const uint8_t*>(pixels), width, height,
                            static_cast<std::ptrdiff_t>(width) * 4, quality, &error);
    return Reported(result, path, error);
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
