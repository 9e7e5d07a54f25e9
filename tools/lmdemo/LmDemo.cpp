// lmdemo: the engine window with a scene of engine objects, on the real display (or the headless
// one with LM_DISPLAY=headless). Closing the window ends the program.
//
//   lmdemo [--scene NAME] [--run-ms N] [--screenshot FILE.png] [--resize WxH]
// --run-ms ends after N ms of running; --screenshot then saves the last presented frame;
// --resize resizes the window half-way through the run. A scene is one entry of kScenes.
//
// Index: the cards scene - the table of scenes - the window - options - main.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/LmImage.h"
#include "engine/core/LmPaintModule.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmArea.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LumetraWnd.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Timer.h"
#include "host/Window.h"
#include "tools/lmdemo/ControlsScene.h"
#include "tools/lmdemo/LmDemoChat.h"

namespace {

// ---- the cards scene ---------------------------------------------------------------------------
constexpr int kCards = 5;
// Besides the picture's size, these set how near to the view's edge a card's centre may come, in
// Card::KeepInside.
constexpr int kCardW = 71;
constexpr int kCardH = 96;
constexpr uint32_t kTableColour = 0x00306020;  // a green table (0x00BBGGRR)

// A card face: a white rounded field with a coloured band, 32-bit B, G, R, A.
void MakeCardImage(LmImage* image, uint32_t colour)
{
    // Clears the raw record, so that fields not set below, such as the slice margins, are zero.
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
            // The four 3 x 3 corner squares become transparent through their alpha, which gives
            // the card its round corners.
            const bool corner = (x < 3 || x >= kCardW - 3) && (y < 3 || y >= kCardH - 3);
            const bool edge = x == 0 || y == 0 || x == kCardW - 1 || y == kCardH - 1;
            // Rows 13 to 29, so the band is 17 pixels high.
            const bool band = y > 12 && y < 30;
            // The edge wins over the band, so the grey outline runs unbroken past both ends of the
            // colour.
            uint32_t c = edge ? 0x404040 : band ? colour : 0xF8F8F0;
            p[0] = static_cast<uint8_t>(c);        // blue
            p[1] = static_cast<uint8_t>(c >> 8);   // green
            p[2] = static_cast<uint8_t>(c >> 16);  // red
            p[3] = corner ? 0 : 255;
        }
    }
}

// When the range is empty the middle of the two limits is taken. A card 71 wide in a view 50 wide
// has limits 35.5 and 14.5 and lands at 25, the centre of the view.
double Clamp(double v, double low, double high)
{
    if (high < low)
        return (low + high) / 2;
    return v < low ? low : v > high ? high : v;
}

// Adds a pulse, turning and an edge limit to the animation object, and still passes each event on
// to the base class. The pulse and the limit need a host that is a CLmEngineObject, which the
// scene arranges with SetHost.
class Card : public CLmAnimation {
public:
    int OnEvent(LmEvent* e) override
    {
        // Null when there is no host or it is of another kind. Clicks then start no pulse and
        // drags are not limited, but the wheel still turns the card.
        auto* api = dynamic_cast<CLmEngineObject*>(GetHost());
        if (e->eventId == kLmEvClick && api != nullptr) {
            // Down from full alpha to 0.4 and back once: a step up from 1.0 would end at once.
            api->StopActionsOfObject(GetId());
            // A pulse that was just stopped may have left the card half faded, so a second click
            // starts again from full alpha.
            SetAlpha(1.0);
            api->PulseAlpha(this, -0.1, 1, 40, 1.0, 0.4, nullptr);
        } else if (e->eventId == kLmEvWheelAway || e->eventId == kLmEvWheelTowards) {
            // Each wheel event turns by 10, away adding and towards subtracting. The new angle
            // needs the Update that follows to show.
            SetAngle(GetAngle() + (e->eventId == kLmEvWheelAway ? 10 : -10));
            Update();
        }
        // The base class handles the event before KeepInside runs, so the limit applies to the
        // position that this drag step left.
        const int r = CLmAnimation::OnEvent(e);
        if (e->eventId == kLmEvDragStep && api != nullptr)
            KeepInside(api->GetViewWidth(), api->GetViewHeight());
        return r;
    }

    // A card dragged past the edge would be out of reach: its centre stays where the whole card
    // is seen.
    void KeepInside(int viewWidth, int viewHeight)
    {
        // Positions are centres, so half a card is kept free on each side: in a view 800 wide x
        // stays between 35.5 and 764.5.
        SetPos(Clamp(GetX(), kCardW / 2.0, viewWidth - kCardW / 2.0),
               Clamp(GetY(), kCardH / 2.0, viewHeight - kCardH / 2.0));
        Update();
    }
};

// Five cards on a green table: a click pulses a card, dragging moves it, the wheel turns it.
class CardsScene : public CLmArea {
public:
    // For each card, makes its picture, hands it to the cache under its own name, and gives the
    // card the cached frame. The local picture is gone by then, so the card must not be given that
    // one.
    void OnCreate() override
    {
        SetHost(this);  // cards created by the scene reach it as their host
        const uint32_t colours[kCards] = {0xC03030, 0x3050C0, 0x30A040, 0xC0A020, 0x803090};
        auto* paint = GetPaintModule();
        for (int i = 0; i < kCards; ++i) {
            LmImage image;
            MakeCardImage(&image, colours[i]);
            LmFrameInfo info{};
            // All five pictures carry the same serial; their names are what keeps them apart in
            // the cache.
            info.imageSerial = image.serial;
            info.image = &image;
            info.width = image.width;
            info.height = image.height;
            info.colourKey = kLmNoColourKey;
            const std::string name = "demo_card" + std::to_string(i);
            if (paint)
                paint->StoreImageAs(info, name.c_str());  // the cache keeps its own copy
            // Comes after the store, which reads the pixels, and also runs when there was no paint
            // module.
            FreeImageRecord(&image);
            LmFrameInfo cached{};
            GetResFrame(&cached, name.c_str(), 0);
            cards_[i] = new Card;
            cards_[i]->SetFrames(&cached, 1);
            AddObject(cards_[i]);
            cards_[i]->SetInputTarget(1);
            cards_[i]->EnableDrag(1);
            // These are the events Card::OnEvent acts on itself. Another one added there needs its
            // id in this list; dragging is switched on separately by EnableDrag.
            for (int32_t id : {kLmEvClick, kLmEvWheelAway, kLmEvWheelTowards})
                cards_[i]->BindEventToSelf(id);
            cards_[i]->Show();
        }
    }

    // Called at the start and on every resize: the back buffer is new then, so the table is
    // filled again.
    void Layout() override
    {
        SetPaintOption(kTableColour);
        const int w = GetViewWidth();
        const int h = GetViewHeight();
        for (int i = 0; i < kCards; ++i) {
            if (!cards_[i])
                continue;
            // kCards / 2 is 2, so the offsets run from -180 to 180 and the third card sits in the
            // middle. In a view 800 wide the centres are at 220, 310, 400, 490 and 580, with 19
            // pixels between cards. Cards that were dragged go back to this row on a resize.
            cards_[i]->SetPos(w / 2 + (i - kCards / 2) * 90, h / 2);
            // A narrow view would put the outer cards outside: at a width of 300 the first would
            // be at -30 and is moved to 35.5.
            cards_[i]->KeepInside(w, h);
        }
        RedrawAll();
    }

private:
    // Null until OnCreate has run; Layout skips such entries.
    Card* cards_[kCards] = {};
};

// ---- the table of scenes -----------------------------------------------------------------------
struct Scene {
    // The word given to --scene, compared exactly and with case.
    const char* name;
    const char* about;
    // A plain function pointer, so a scene's maker can be a function or a lambda without captures,
    // and it must return CLmArea* exactly. That is why the cards entry casts its result.
    CLmArea* (*make)();
};

// The first entry is the default scene, and the usage text lists the table in this order. A new
// scene needs only a new entry here.
const Scene kScenes[] = {
    {"cards", "five cards on a green table: click pulses, drag moves, the wheel turns",
     [] { return static_cast<CLmArea*>(new CardsScene); }},
    {"controls", "buttons, menu, scroll bar, message box, dialog panel, check box, number, progress bar",
     MakeControlsScene},
    {"chat", "rich text: coloured lines, a picture, a link, a player's line, an edit box", MakeChatScene},
};

// Null for an unknown name; ParseOptions turns that into an error.
const Scene* FindScene(const char* name)
{
    for (const Scene& s : kScenes) {
        if (std::strcmp(s.name, name) == 0)
            return &s;
    }
    return nullptr;
}

// ---- the window --------------------------------------------------------------------------------
class DemoWnd : public CLumetraWnd {
public:
    // The base class sees each message first, so the engine has dealt with WM_DESTROY before the
    // quit message is posted. That message is what ends the message loop in main.
    host::LRESULT WindowProc(host::UINT message, host::WPARAM wParam, host::LPARAM lParam) override
    {
        host::LRESULT r = CLumetraWnd::WindowProc(message, wParam, lParam);
        if (message == host::WM_DESTROY)
            host::PostQuitMessage(0);
        return r;
    }
};

// ---- options -----------------------------------------------------------------------------------
void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: lmdemo [--scene NAME] [--run-ms N] [--screenshot FILE.png] [--resize WxH]\n"
                 "  --scene NAME       the scene to show (default: %s)\n"
                 "  --run-ms N         end after N ms (needed on the headless display)\n"
                 "  --screenshot FILE  at the end, save the last presented frame as PNG\n"
                 "  --resize WxH       resize the window half-way through the run\n"
                 "scenes:\n",
                 kScenes[0].name);
    for (const Scene& s : kScenes)
        std::fprintf(to, "  %-10s %s\n", s.name, s.about);
    std::fprintf(to,
                 "environment: LM_DISPLAY=headless runs without a screen (with --run-ms), LM_DISPLAY=sdl\n"
                 "forces the real display.\n");
}

// Accepts a whole decimal number between low and high, both included. *out is written only on
// success.
bool ParseCount(const char* text, long low, long high, long* out)
{
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // end == text means no digits at all, and a character left at end means trailing text: "10ms"
    // is refused for its "ms".
    if (errno != 0 || end == text || *end != 0 || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// Splits at the first small x: "1024x640" gives 1024 and 640. "1024x640x2" fails because its
// second half has text left over. *w may already be set when the height fails, so the values count
// only on true.
bool ParseSize(const char* text, long* w, long* h)
{
    const char* x = std::strchr(text, 'x');
    if (x == nullptr)
        return false;
    const std::string first(text, x);
    return ParseCount(first.c_str(), 1, 16384, w) && ParseCount(x + 1, 1, 16384, h);
}

struct Options {
    const Scene* scene = &kScenes[0];
    // -1 means no time limit, which is why --run-ms takes values from 0 up.
    long runMs = -1;
    std::string screenshot;
    // A width of 0 means no resize was asked for; ParseSize takes no size below 1, so the two
    // cannot be mixed up.
    long resizeW = 0, resizeH = 0;
};

// 0 when the options are good, else the exit code (0 for --help is -1 here).
int ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            PrintUsage(stdout);
            return -1;
        }
        // Names are checked before values, so an unknown word at the end is reported as unknown
        // and not as lacking a value.
        const bool takesValue = std::strcmp(arg, "--run-ms") == 0 || std::strcmp(arg, "--screenshot") == 0 ||
                                std::strcmp(arg, "--scene") == 0 || std::strcmp(arg, "--resize") == 0;
        if (!takesValue) {
            std::fprintf(stderr, "lmdemo: unknown option '%s' (see lmdemo --help)\n", arg);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "lmdemo: %s needs a value (see lmdemo --help)\n", arg);
            return 2;
        }
        // Steps over the value, so the loop does not read it as an option. When an option is given
        // twice, the last value wins.
        const char* value = argv[++i];
        if (std::strcmp(arg, "--run-ms") == 0) {
            // The INT_MAX limit lets main convert the time to a DWORD without loss.
            if (!ParseCount(value, 0, INT_MAX, &o->runMs)) {
                std::fprintf(stderr, "lmdemo: --run-ms wants a whole number of milliseconds, not '%s'\n",
                             value);
                return 2;
            }
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            o->screenshot = value;
        } else if (std::strcmp(arg, "--scene") == 0) {
            o->scene = FindScene(value);
            if (o->scene == nullptr) {
                std::fprintf(stderr, "lmdemo: no scene '%s' (see lmdemo --help)\n", value);
                return 2;
            }
        } else if (!ParseSize(value, &o->resizeW, &o->resizeH)) {
            std::fprintf(stderr, "lmdemo: --resize wants WIDTHxHEIGHT (e.g. 1024x640), not '%s'\n", value);
            return 2;
        }
    }
    return 0;
}

}  // namespace

// ---- main --------------------------------------------------------------------------------------
int main(int argc, char** argv)
{
    Options options;
    const int bad = ParseOptions(argc, argv, &options);
    // -1 is the help case, which ends the program with success; other codes are passed on.
    if (bad != 0)
        return bad < 0 ? 0 : bad;

    // Tells a headless display that was asked for from one that is only the fallback. An empty
    // variable counts as not set.
    const char* chosen = std::getenv("LM_DISPLAY");
    const host::DisplayKind kind = host::DefaultDisplayKind();
    if (kind == host::DisplayKind::kHeadless && (chosen == nullptr || *chosen == 0)) {
        std::fprintf(stderr,
                     "lmdemo: no display (DISPLAY and WAYLAND_DISPLAY are not set); to run without one, "
                     "set LM_DISPLAY=headless and give --run-ms\n");
        return 1;
    }
    // Without a real display there is no window for a user to close, so a time limit must end the
    // run.
    if (kind != host::DisplayKind::kSdl && options.runMs < 0) {
        std::fprintf(stderr, "lmdemo: nothing is shown without a real display: give --run-ms N\n");
        return 2;
    }
    if (!host::InitDisplay(kind)) {
        std::fprintf(stderr, "lmdemo: cannot open the display%s%s\n",
                     kind == host::DisplayKind::kSdl ? " " : "",
                     kind == host::DisplayKind::kSdl && std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    DemoWnd wnd;
    // RECT holds edges, not a size, so adding 800 and 500 to the corner gives the width and
    // height.
    if (!wnd.Create("沐溪牌局 引擎演示", host::WS_OVERLAPPEDWINDOW | host::WS_VISIBLE, 0,
                    host::RECT{80, 60, 80 + 800, 60 + 500}, 0)) {
        std::fprintf(stderr, "lmdemo: cannot create the window\n");
        host::ShutdownDisplay();
        return 1;
    }
    wnd.InitEngine(options.scene->make(), nullptr);
    int code = 0;
    if (options.runMs >= 0) {
        // Tick counts are unsigned, so now minus start stays right when the counter wraps: from
        // 0xFFFFFFF0 to 0x10 is 32 ms.
        const host::DWORD start = host::GetTickCount();
        const host::DWORD runMs = static_cast<host::DWORD>(options.runMs);
        // Starts as true when no resize was asked for, so one flag covers both "not wanted" and
        // "already done".
        bool resized = options.resizeW == 0;
        bool running = true;
        while (running && host::GetTickCount() - start < runMs) {
            // With --run-ms 1000 the resize comes at 500 ms or shortly after, which leaves the
            // second half for the new layout to be drawn.
            if (!resized && host::GetTickCount() - start >= runMs / 2) {
                host::MoveWindow(wnd.m_hWnd, 80, 60, static_cast<int>(options.resizeW),
                                 static_cast<int>(options.resizeH), host::TRUE);
                resized = true;
            }
            // Messages are handled here. False ends the run early, as after the window was closed,
            // with code passed in to receive the exit code.
            running = host::PumpDisplay(5, &code);
        }
        // The frame is fetched through the window's handle, so saving has to come before
        // DestroyWindow.
        if (!options.screenshot.empty()) {
            host::PresentedFrame frame;
            if (!host::GetPresentedFrame(wnd.m_hWnd, &frame)) {
                std::fprintf(stderr, "lmdemo: no frame was presented; nothing to save\n");
                code = 1;
            } else if (errno = 0, !host::SavePresentedFrame(wnd.m_hWnd, options.screenshot)) {
                // Copied at once, since fprintf may change errno. It was set to 0 just before the
                // save, so a value other than 0 does not come from an earlier call.
                const int e = errno;
                std::fprintf(stderr, "lmdemo: cannot write %s%s%s\n", options.screenshot.c_str(),
                             e ? ": " : "", e ? std::strerror(e) : "");
                code = 1;
            }
        }
        // The user may have closed the window during the run, and then there is nothing left to
        // destroy.
        if (host::IsWindow(wnd.m_hWnd))
            wnd.DestroyWindow();
    } else {
        code = host::RunMessageLoop();
    }
    host::ShutdownDisplay();
    // The loop's exit code, or 1 when the screenshot could not be taken or written.
    return code;
}
