#pragma once
// A small scene for the engine window's tests: a root area that fills the background and holds
// one clickable picture object (64 x 48, bound to the click event kLmEvClick) and one focus
// target; both record what they receive.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LmImage.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmArea.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmObjectModule.h"
#include "tests/support/ObjectTestSupport.h"

namespace lmtest {

// What the scene's objects received; kept outside them, since the object module deletes them.
struct SceneLog {
    std::vector<int32_t> targetEvents;
    std::vector<std::string> characters;  // GBK bytes of each kLmEvChar
    std::vector<std::string> journal;     // layouts, copy data, deletion
    int layouts = 0;
    int copies = 0;
};

class ClickTarget : public CLmAnimation {
public:
    explicit ClickTarget(SceneLog* log) : log_(log) {}
    ~ClickTarget() override { log_->journal.push_back("target deleted"); }
    int OnEvent(LmEvent* e) override
    {
        log_->targetEvents.push_back(e->eventId);
        if (e->eventId == kLmEvChar && e->p2 != 0) {
            const auto* s = reinterpret_cast<const LmInputState*>(e->p2);
            std::string c(1, static_cast<char>(s->character[0]));
            if (s->character[1] != 0)
                c += static_cast<char>(s->character[1]);
            log_->characters.push_back(c);
        }
        return CLmAnimation::OnEvent(e);
    }

private:
    SceneLog* log_;
};

// A red 64 x 48 picture: the screenshot shows it on the blue background.
inline std::unique_ptr<TestPicture> MakeRedPicture()
{
    auto p = std::make_unique<TestPicture>(64, 48, std::vector<uint32_t>{0});
    for (size_t i = 0; i + 3 < p->image.pixelBytes; i += 4) {
        p->image.pixels[i + 0] = 0x20;
        p->image.pixels[i + 1] = 0x20;
        p->image.pixels[i + 2] = 0xE0;
        p->image.pixels[i + 3] = 0xFF;
    }
    return p;
}

class TestScene : public CLmArea {
public:
    static constexpr int kTargetX = 200;  // the target's centre in engine coordinates
    static constexpr int kTargetY = 150;

    // The picture outlives the scene (the test holds it), since objects go after the root.
    TestScene(SceneLog* log, const TestPicture* picture) : log_(log), picture_(picture) {}
    ~TestScene() override { log_->journal.push_back("root deleted"); }

    void OnCreate() override
    {
        SetPaintOption(0x00804010);  // 0x00BBGGRR: a dark blue
        target = new ClickTarget(log_);
        LmFrameInfo info = picture_->Info();
        target->SetFrames(&info, 1);
        AddObject(target);
        target->SetPos(kTargetX, kTargetY);
        target->SetInputTarget(1);
        for (int32_t id : {kLmEvLeftDown, kLmEvLeftUp, kLmEvClick, kLmEvDoubleClick, kLmEvLeftDrag, kLmEvChar,
                           kLmEvKeyDown, kLmEvWheelAway, kLmEvGotFocus}) {
            target->BindEventToSelf(id);
        }
        target->Show();
        target->Update();
    }
    void Layout() override
    {
        ++log_->layouts;
        log_->journal.push_back("layout");
    }
    void OnCopyData(const host::COPYDATASTRUCT* cds) override
    {
        ++log_->copies;
        log_->journal.push_back("copydata " + std::to_string(cds->dwData));
    }

    ClickTarget* target = nullptr;

private:
    SceneLog* log_;
    const TestPicture* picture_;
};

}  // namespace lmtest
