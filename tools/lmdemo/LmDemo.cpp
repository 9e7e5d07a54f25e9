// lmdemo: the engine window with a small scene of engine objects, on the real display (or the
// headless one with LM_DISPLAY=headless): five cards on a green table; a click pulses a card,
// dragging moves it, the wheel turns the card under focus. Closing the window ends the program.
//
//   lmdemo [--scene cards|chat] [--run-ms N] [--screenshot file.png]
// --run-ms ends after N ms of running; --screenshot then saves the last presented frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/LmImage.h"
#include "engine/objects/LmInputModule.h"
#include "engine/core/LmPaintModule.h"
#include "engine/objects/LumetraWnd.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmArea.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Timer.h"
#include "host/Window.h"
#include "tools/lmdemo/LmDemoChat.h"

namespace {

constexpr int kCards = 5;
constexpr int kCardW = 71;
constexpr int kCardH = 96;

// A card face: a white rounded field with a coloured band, 32-bit B, G, R, A.
void MakeCardImage(LmImage* image, uint32_t colour)
{
    std::memset(image, 0, sizeof *image);
    image->serial = 1;
    image->width = kCardW;
    image->height = kCardH;
    image->frameCount = 1;
    image->flags = LM_IMG_ALPHA;
    image->columns = 1;
    AllocImagePixels(image, kCardW * kCardH * 4);
    for (int y = 0; y < kCardH; ++y) {
        for (int x = 0; x < kCardW; ++x) {
            uint8_t* p = image->pixels + (y * kCardW + x) * 4;
            const bool corner = (x < 3 || x >= kCardW - 3) && (y < 3 || y >= kCardH - 3);
            const bool edge = x == 0 || y == 0 || x == kCardW - 1 || y == kCardH - 1;
            const bool band = y > 12 && y < 30;
            uint32_t c = edge ? 0x404040 : band ? colour : 0xF8F8F0;
            p[0] = static_cast<uint8_t>(c);        // blue
            p[1] = static_cast<uint8_t>(c >> 8);   // green
            p[2] = static_cast<uint8_t>(c >> 16);  // red
            p[3] = corner ? 0 : 255;
        }
    }
}

class Card : public CLmAnimation {
public:
    int OnEvent(LmEvent* e) override
    {
        if (e->eventId == kLmEvClick) {
            if (auto* api = dynamic_cast<CLmEngineObject*>(GetHost())) api->PulseAlpha(this, 0.1, 1, 40, 1.0, 0.4, nullptr);
        } else if (e->eventId == kLmEvWheelAway || e->eventId == kLmEvWheelTowards) {
            SetAngle(GetAngle() + (e->eventId == kLmEvWheelAway ? 10 : -10));
            Update();
        }
        return CLmAnimation::OnEvent(e);
    }
};

class DemoScene : public CLmArea {
public:
    void OnCreate() override
    {
        SetHost(this);  // cards created by the scene reach it as their host
        SetPaintOption(0x00306020);  // a green table (0x00BBGGRR)
        const uint32_t colours[kCards] = {0xC03030, 0x3050C0, 0x30A040, 0xC0A020, 0x803090};
        auto* paint = GetPaintModule();
        for (int i = 0; i < kCards; ++i) {
            LmImage image;
            MakeCardImage(&image, colours[i]);
            LmFrameInfo info{};
            info.imageSerial = image.serial;
            info.image = &image;
            info.width = image.width;
            info.height = image.height;
            info.colourKey = kLmNoColourKey;
            const std::string name = "demo_card" + std::to_string(i);
            if (paint) paint->StoreImageAs(info, name.c_str());  // the cache keeps its own copy
            FreeImageRecord(&image);
            LmFrameInfo cached{};
            GetResFrame(&cached, name.c_str(), 0);
            cards_[i] = new Card;
            cards_[i]->SetFrames(&cached, 1);
            AddObject(cards_[i]);
            cards_[i]->SetInputTarget(1);
            cards_[i]->EnableDrag(1);
            for (int32_t id : {kLmEvClick, kLmEvWheelAway, kLmEvWheelTowards}) cards_[i]->BindEventToSelf(id);
            cards_[i]->Show();
        }
    }
    void Layout() override
    {
        const int w = GetViewWidth();
        const int h = GetViewHeight();
        for (int i = 0; i < kCards; ++i) {
            if (!cards_[i]) continue;
            cards_[i]->SetPos(w / 2 + (i - kCards / 2) * 90, h / 2);
            cards_[i]->Update();
        }
    }

private:
    Card* cards_[kCards] = {};
};

class DemoWnd : public CLumetraWnd {
public:
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        host::LRESULT r = CLumetraWnd::WindowProc(message, wParam, lParam);
        if (message == host::WM_DESTROY) host::PostQuitMessage(0);
        return r;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    long runMs = -1;
    std::string screenshot;
    std::string scene = "cards";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
            scene = argv[++i];
        } else if (std::strcmp(argv[i], "--run-ms") == 0 && i + 1 < argc) {
            runMs = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: lmdemo [--scene cards|chat] [--run-ms N] [--screenshot file.png]\n");
            return 2;
        }
    }
    if (scene != "cards" && scene != "chat") {
        std::fprintf(stderr, "lmdemo: unknown scene %s\n", scene.c_str());
        return 2;
    }
    if (!host::InitDisplay(host::DefaultDisplayKind()) && !host::InitDisplay(host::DisplayKind::kHeadless)) {
        std::fprintf(stderr, "lmdemo: no display\n");
        return 1;
    }
    DemoWnd wnd;
    if (!wnd.Create("沐溪牌局 引擎演示", host::WS_OVERLAPPEDWINDOW | host::WS_VISIBLE, 0, host::RECT{80, 60, 80 + 800, 60 + 500},
                    0)) {
        std::fprintf(stderr, "lmdemo: cannot create the window\n");
        return 1;
    }
    wnd.InitEngine(scene == "chat" ? MakeChatScene() : new DemoScene, nullptr);
    int code = 0;
    if (runMs >= 0) {
        const host::DWORD start = host::GetTickCount();
        while (host::GetTickCount() - start < static_cast<host::DWORD>(runMs) && host::PumpDisplay(5, &code)) {
        }
        if (!screenshot.empty() && !host::SavePresentedFrame(wnd, screenshot)) {
            std::fprintf(stderr, "lmdemo: no frame to save\n");
            code = 1;
        }
        if (host::IsWindow(wnd.m_hWnd)) wnd.DestroyWindow();
    } else {
        code = host::RunMessageLoop();
    }
    host::ShutdownDisplay();
    return code;
}
