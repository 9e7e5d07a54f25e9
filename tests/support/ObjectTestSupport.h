#pragma once
// A core with the object module, a paint module double (id 1003) that records and frees every
// paint job, an input module double (id 1005) that frees the records handed back, and a clock
// driven by the test. The view is 800 x 600 centred on (400, 300): engine and window
// coordinates coincide.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmPaintJob.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Window.h"
#include "tests/support/FakeModule.h"

namespace lmtest {

// What one paint job held.
struct PaintRecord {
    std::vector<host::RECT> rects;
    std::vector<int32_t> itemIds;  // ids of the objects behind the items, back to front
    std::vector<LmRenderState> states;
};

class ObjectFixture : public testing::Test {
protected:
    ObjectFixture()
    {
        module = new CLmObjectModule;
        paint = new FakeModule(kLmPaintModuleId, "PaintModule", nullptr);
        input = new FakeModule(kLmInputModuleId, "InputModule", nullptr);
        paint->onMessage = [this](int32_t msg, intptr_t p1, intptr_t) {
            if (msg == 1033)
                TakeJob(reinterpret_cast<LmPaintJob*>(p1));
            return 0;
        };
        input->onMessage = [this](int32_t msg, intptr_t p1, intptr_t) {
            if (msg == kLmMsgFreeInputEvent) {
                handedBack.push_back(*reinterpret_cast<LmEvent*>(p1));
                delete reinterpret_cast<LmEvent*>(p1);
            }
            return LUMETRA_RETURN_OK;
        };
        core.LoadModule(module, true, false);
        core.LoadModule(paint, true, false);
        core.LoadModule(input, true, false);
        module->SetViewCentre(400, 300);
        module->SetViewSize(800, 600);
        Tick();  // the first run after the view came up
        jobs.clear();
    }
    ~ObjectFixture() override
    {
        core.UnloadAllModules();
        if (window)
            host::DestroyWindow(window);
    }

    // Moves the clock on by ms and runs one tick (the modules run every 10 ms and more).
    void Tick(uint32_t ms = 11)
    {
        clock.AdvanceMs(ms);
        core.Tick();
    }

    // A 0 x 0-free plain object: shown, sized and placed, registered, updated.
    CLmObject* MakeShown(double x, double y, double w, double h, CLmObject* creator = nullptr)
    {
        CLmObject* o = module->CreateObject(creator);
        o->SetSize(w, h);
        o->SetPos(x, y);
        o->Show();
        o->Update();
        return o;
    }

    void TakeJob(LmPaintJob* job)
    {
        PaintRecord record;
        record.rects.assign(job->rects, job->rects + job->rectCount);
        for (LmDrawItem* item = job->items; item; item = item->next) {
            record.states.push_back(item->state);
            record.itemIds.push_back(SurfaceOwner(item->surface));
        }
        jobs.push_back(record);
        FreePaintJob(job);
    }

    // Tests that draw register the surfaces of their objects here.
    int32_t SurfaceOwner(const CLmPictureFrames* surface) const
    {
        for (const auto& entry : surfaces) {
            if (entry.first == surface)
                return entry.second;
        }
        return 0;
    }

    host::HWND MakeMainWindow(int x = 0, int y = 0)
    {
        window = host::CreateWindowEx(0, host::AfxRegisterWndClass(0), "", 0, x, y, 800, 600, 0);
        core.SetWindow(window);
        return window;
    }

    FakeSteadyClock clock;
    GameCore core;
    CLmObjectModule* module = nullptr;
    FakeModule* paint = nullptr;
    FakeModule* input = nullptr;
    std::vector<PaintRecord> jobs;
    std::vector<LmEvent> handedBack;
    std::vector<std::pair<const CLmPictureFrames*, int32_t>> surfaces;
    host::HWND window = 0;
};

// An object that records its events and answers a chosen value.
class EventRecorder : public CLmObject {
public:
    int OnEvent(LmEvent* event) override
    {
        received.push_back(*event);
        CLmObject::OnEvent(event);
        // The handler may delete this object: nothing of it is touched afterwards.
        const int result = answer;
        const auto handler = onEvent;
        if (handler)
            handler(*event);
        return result;
    }
    int QueryEvent(LmEvent* event) override
    {
        queried.push_back(*event);
        return 1;
    }
    std::vector<LmEvent> received;
    std::vector<LmEvent> queried;
    std::function<void(const LmEvent&)> onEvent;
    int answer = 1;
};

// A 32-bit picture of frameCount frames of width x height, stacked, with the given delays; the
// left half of every frame is opaque, the right half clear.
class TestPicture {
public:
    TestPicture(uint16_t width, uint16_t height, std::vector<uint32_t> delays, uint32_t serial = 5)
    {
        std::memset(&image, 0, sizeof(image));
        image.serial = serial;
        image.width = width;
        image.height = height;
        image.frameCount = static_cast<uint16_t>(delays.size());
        image.flags = LM_IMG_ALPHA | (delays.size() > 1 ? LM_IMG_ANIMATED : 0);
        image.columns = 1;
        AllocImagePixels(&image, uint32_t(width) * height * image.frameCount * 4);
        for (uint32_t y = 0; y < uint32_t(height) * image.frameCount; ++y)
            for (uint32_t x = 0; x < width / 2u; ++x)
                image.pixels[(y * width + x) * 4 + 3] = 255;
        if (delays.size() > 1) {
            AllocImageDelays(&image, image.frameCount);
            for (size_t i = 0; i < delays.size(); ++i)
                image.frameDelays[i] = delays[i];
        }
    }
    ~TestPicture() { FreeImageRecord(&image); }
    LmFrameInfo Info(int32_t frame = 0) const
    {
        LmFrameInfo info;
        std::memset(&info, 0, sizeof(info));
        info.imageSerial = image.serial;
        info.image = const_cast<LmImage*>(&image);
        info.width = image.width;
        info.height = image.height;
        info.frame = frame;
        info.colourKey = kLmNoColourKey;
        return info;
    }
    LmImage image;
};

}  // namespace lmtest
