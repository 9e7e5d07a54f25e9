#pragma once
// The fixture of every control test: a core with the real resource, object, GDI paint and input
// modules on a headless-display window of 800 x 600 (engine and window coordinates coincide),
// a music module that records the names it is asked to play, the solid glyph rasteriser on the
// shared text renderer, and a clock driven by the test. Pictures are .pps files made in memory;
// owners are EventRecorders; input goes through the input module's window handlers and reaches
// objects on the ticks after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmMusicModule.h"
#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmEngineObject.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Display.h"
#include "host/GlyphRasteriserSolid.h"
#include "host/Window.h"
#include "tests/support/FakeModule.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/PaintTestSupport.h"

namespace lmtest {

// A music module without an audio device: it loads, and records what it is asked to play.
class RecordingMusicModule : public CLmMusicModule {
public:
    int Init() override { return 1; }
    void Shutdown() override {}
    uint32_t PlaySoundFile(const char* path, int repeat, const LmEvent*) override
    {
        played.push_back(path ? path : "");
        repeats.push_back(repeat);
        return uint32_t(played.size());
    }
    std::vector<std::string> played;
    std::vector<int> repeats;
};

// The engine object through which tests create what the controls' owners create.
class ControlRoot : public CLmEngineObject {};

class ControlFixture : public testing::Test {
public:  // tables of cases call the helpers from lambdas
    static constexpr int kViewWidth = 800;
    static constexpr int kViewHeight = 600;

    ControlFixture()
    {
        displayUp_ = host::InitDisplay(host::DisplayKind::kHeadless);
        window = host::CreateWindowEx(0, host::AfxRegisterWndClass(0), "", host::WS_POPUP, 0, 0, kViewWidth,
                                      kViewHeight, 0);
        core.SetWindow(window);
        resources = new CLmResourceModule;
        objects = new CLmObjectModule;
        paint = new CLmGdiPaintModule;
        music = new RecordingMusicModule;
        input = new CLmInputModule;
        core.LoadModule(resources, true, true);
        core.LoadModule(objects, true, false);
        core.LoadModule(paint, true, true);
        core.LoadModule(music, true, false);
        core.LoadModule(input, true, true);
        paint->Resize(kViewWidth, kViewHeight);
        objects->SetViewCentre(kViewWidth / 2, kViewHeight / 2);
        objects->SetViewSize(kViewWidth, kViewHeight);
        objects->GetTextRenderer().SetGlyphRasteriser(&glyphs);
        root = new ControlRoot;
        objects->AddObject(root, nullptr);
        Tick();
    }
    ~ControlFixture() override
    {
        core.UnloadAllModules();
        host::DestroyWindow(window);
        if (displayUp_)
            host::ShutdownDisplay();
    }

    // Moves the clock on by ms and runs one tick (the object module runs every 10 ms, the
    // input module every 100 ms).
    void Tick(uint32_t ms = 11)
    {
        clock.AdvanceMs(ms);
        core.Tick();
    }
    // Runs ticks of step ms until ms have passed.
    void RunFor(uint32_t ms, uint32_t step = 11)
    {
        for (uint32_t t = 0; t < ms; t += step)
            Tick(step);
    }

    // ---- pictures -------------------------------------------------------------------------
    // Registers a .pps picture of frames stacked w x h (0xAARRGGBB words, top down) under name
    // (with its extension) and answers frame 0 of it.
    LmFrameInfo AddPicture(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels,
                           uint32_t flags = LM_IMG_ALPHA)
    {
        const painttest::Bytes file = painttest::Pps32(w, h, pixels, flags);
        LmResKey key{};
        resources->AddMemoryFile(&key, name, uint32_t(file.size()), file.data());
        return Frame(name.substr(0, name.rfind('.')));
    }
    // A picture of frames solid colours (one 0xAARRGGBB word per frame).
    LmFrameInfo AddSolidPicture(const std::string& name, int w, int h,
                                const std::vector<uint32_t>& frameColours)
    {
        std::vector<uint32_t> px;
        for (uint32_t c : frameColours)
            px.insert(px.end(), size_t(w) * size_t(h), c);
        return AddPicture(name, w, h, px);
    }
    LmFrameInfo Frame(const std::string& title, int frame = 0)
    {
        LmFrameInfo info{};
        root->GetResFrame(&info, title.c_str(), frame);
        return info;
    }

    // ---- objects --------------------------------------------------------------------------
    EventRecorder* MakeOwner()
    {
        auto* owner = new EventRecorder;
        objects->AddObject(owner, root);
        return owner;
    }
    // Registers a control made with new, with root as its creator.
    template <class T>
    T* Add(T* object)
    {
        root->AddObject(object);
        return object;
    }
    bool Exists(int32_t id) { return objects->FindById(id) != nullptr; }
    // How many events of id a recorder received.
    static int Received(const EventRecorder* recorder, int32_t id)
    {
        int n = 0;
        for (const LmEvent& e : recorder->received)
            n += e.eventId == id;
        return n;
    }

    // ---- input (window coordinates), each followed by the ticks that deliver it ----------
    void MoveTo(int x, int y)
    {
        input->OnMouseMove(x, y, 0);
        Deliver();
    }
    void Press(int x, int y)
    {
        input->OnMouseMove(x, y, 0);
        input->OnLButtonDown(x, y, 0x1);
        Deliver();
    }
    void Release(int x, int y)
    {
        input->OnMouseMove(x, y, 0x1);
        input->OnLButtonUp(x, y, 0);
        Deliver();
    }
    void Click(int x, int y)
    {
        Press(x, y);
        Release(x, y);
    }
    void DragTo(int x, int y)
    {
        input->OnMouseMove(x, y, 0x1);
        Deliver();
    }
    void Key(uint32_t vk)
    {
        input->OnKeyDown(vk, 1, 0);
        input->OnKeyUp(vk, 1, 0);
        Deliver();
    }
    // The object module's run after the input delivers the posted bindings.
    void Deliver() { Tick(11); }

    // ---- the screen -------------------------------------------------------------------------
    // The presented pixel at (x, y) after a repaint, 0xAARRGGBB.
    uint32_t ScreenPixel(int x, int y)
    {
        const std::vector<uint32_t>& out = paint->GetOutputBuffer();
        const size_t at = size_t(y) * kViewWidth + size_t(x);
        return at < out.size() ? out[at] : 0;
    }

    FakeSteadyClock clock;
    GameCore core;
    host::HWND window = 0;
    CLmResourceModule* resources = nullptr;
    CLmObjectModule* objects = nullptr;
    CLmGdiPaintModule* paint = nullptr;
    RecordingMusicModule* music = nullptr;
    CLmInputModule* input = nullptr;
    ControlRoot* root = nullptr;
    host::GlyphRasteriserSolid glyphs;

private:
    bool displayUp_ = false;
};

}  // namespace lmtest
