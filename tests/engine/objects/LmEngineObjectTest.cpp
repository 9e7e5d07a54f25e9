// The engine-object API forwarding to the modules: properties with and without a core, the view
// size for an unsized DrawImage, sounds without the music module, the run-log lines of
// GetResFrame (one per missing name), deferred deletion hiding at once, posted group and stop
// messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmGdiPaintModule.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmEngineObject.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "tests/support/FakeModule.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

// Checks that calls on an engine object land in the right module of a real core, and what they
// answer when the core or a module is absent. The fixture loads the object, paint, input and
// resource modules over a 320 x 200 window and registers one object, through which the tests make
// their calls. The paint module is a subclass that notes the arguments of a draw before passing it
// on. No music module is loaded, and the sound test depends on that. Time comes from a fake clock,
// which Tick moves on before it runs the core.
class RecordingPaint : public CLmGdiPaintModule {
public:
    struct Draw {
        int32_t x, y, w, h;
        double angle;
    };
    // One entry per call, in call order, with the sizes as they reach the module, after the API
    // has put in the view size where it had to.
    std::vector<Draw> draws;
    void DrawImage(const LmFrameInfo& info, int32_t x, int32_t y, int32_t w, int32_t h, double angle) override
    {
        draws.push_back(Draw{x, y, w, h, angle});
        // The real drawing still takes place, so recording changes nothing for the rest of the
        // paint path.
        CLmGdiPaintModule::DrawImage(info, x, y, w, h, angle);
    }
};

// Adds nothing to the base class, so a call on it runs the engine object's own code.
class Api : public CLmEngineObject {};

class EngineObjectApi : public testing::Test {
protected:
    EngineObjectApi()
    {
        window = host::CreateWindowEx(0, host::AfxRegisterWndClass(0), "", 0, 0, 0, 320, 200, 0);
        core.SetWindow(window);
        objects = new CLmObjectModule;
        paint = new RecordingPaint;
        core.LoadModule(new CLmResourceModule, true, true);
        core.LoadModule(objects, true, false);
        core.LoadModule(paint, true, true);
        core.LoadModule(new CLmInputModule, true, true);
        paint->Resize(320, 200);
        // Half of 320 x 200 is 160 x 100, so this centre puts the top left corner of the view at
        // (0, 0).
        objects->SetViewCentre(160, 100);
        objects->SetViewSize(320, 200);
        api = new Api;
        objects->AddObject(api, nullptr);
    }
    ~EngineObjectApi() override
    {
        // The modules go first, while the window that the core was given still exists.
        core.UnloadAllModules();
        host::DestroyWindow(window);
    }
    void Tick(uint32_t ms = 11)
    {
        // The clock has to move before the core runs, or the tick would still see the old time.
        clock.AdvanceMs(ms);
        core.Tick();
    }
    // Counts occurrences of a piece of text, not whole lines, so the caller can leave out whatever
    // a log line carries around it. The search resumes one character after the last match began,
    // so overlapping matches count too: "aa" is found twice in "aaa".
    static int CountLines(const std::string& text, const std::string& line)
    {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }

    // Declared before the core, so it is built earlier and destroyed later, and fake time is in
    // place for the core's whole life.
    lmtest::FakeSteadyClock clock;
    GameCore core;
    host::HWND window = 0;
    CLmObjectModule* objects = nullptr;
    RecordingPaint* paint = nullptr;
    Api* api = nullptr;
};

TEST_F(EngineObjectApi, PropertiesComeFromTheCoreOrAnswerMinusTwoWithoutOne)
{
    EXPECT_EQ(api->GetIntProperty(16), 0);
    EXPECT_EQ(api->GetIntProperty(17), 19840388);
    EXPECT_EQ(api->GetIntProperty(123456), -1) << "a key never set";
    api->SetIntProperty(50007, 9);
    EXPECT_EQ(api->GetIntProperty(50007), 9);
    api->SetStringProperty(60, "text");
    EXPECT_STREQ(api->GetStringProperty(60), "text");

    Api loose;  // never registered: no core
    // Minus two means there is no core to ask, which a caller can tell from the -1 that a live
    // core gives for an unset key.
    EXPECT_EQ(loose.GetIntProperty(16), -2);
    EXPECT_EQ(loose.GetStringProperty(60), nullptr);
    // There is nothing to read back here; the point is that the call returns without a core.
    loose.SetIntProperty(1, 1);
    EXPECT_EQ(loose.GetObjectModule(), nullptr);
    EXPECT_EQ(loose.PlaySound("a.wav", 1, nullptr), 0);
}

TEST_F(EngineObjectApi, ModulesViewAndTime)
{
    EXPECT_EQ(api->GetObjectModule(), objects);
    // Compared as plain addresses, so the check does not depend on the two pointer types matching.
    EXPECT_EQ(static_cast<void*>(api->GetPaintModule()), static_cast<void*>(paint));
    EXPECT_NE(api->GetInputModule(), nullptr);
    EXPECT_NE(api->GetResourceModule(), nullptr);
    EXPECT_EQ(api->GetViewWidth(), 320);
    EXPECT_EQ(api->GetViewHeight(), 200);
    host::RECT view;
    api->GetViewRect(&view);
    EXPECT_EQ(view.right, 320);
    const uint32_t t = api->GetTime();
    clock.AdvanceMs(40);
    // The starting value means nothing by itself, so the test compares the difference with the 40
    // ms just added.
    EXPECT_EQ(api->GetTime() - t, 40u);
    EXPECT_EQ(api->GetMinActionInterval(), 30u);
}

TEST_F(EngineObjectApi, DrawImageWithoutASizeDrawsAtTheViewSize)
{
    LmFrameInfo info{};
    api->DrawImage(&info, 3, 4, 0, 0, 0.0);
    // Width and height are replaced separately: 10 is kept, while -1 counts as unset just as 0
    // does and becomes the view height 200.
    api->DrawImage(&info, 3, 4, 10, -1, 45.0);
    ASSERT_EQ(paint->draws.size(), 2u);
    EXPECT_EQ(paint->draws[0].w, 320);
    EXPECT_EQ(paint->draws[0].h, 200);
    EXPECT_EQ(paint->draws[1].w, 10);
    EXPECT_EQ(paint->draws[1].h, 200);
    EXPECT_EQ(paint->draws[1].angle, 45.0);
}

TEST_F(EngineObjectApi, SoundsWithoutTheMusicModuleDoNothing)
{
    // Guards the premise of the test: with a music module loaded, the zeros below would prove
    // nothing.
    ASSERT_EQ(api->GetMusicModule(), nullptr);
    EXPECT_EQ(api->PlaySound("Snd_HitCard", 1, nullptr), 0);
    EXPECT_EQ(api->StopSound(0), 0);
    EXPECT_EQ(api->ResumeSound(1, 1), 0);
    EXPECT_EQ(api->PauseSound(1), 0);
    EXPECT_EQ(api->ReleaseSoundFile("a.wav"), 0);
    EXPECT_EQ(api->StopAllSounds(), 0);
    EXPECT_EQ(api->SetSoundMuted(1), 0);
}

TEST_F(EngineObjectApi, MissingPictureIsLoggedOncePerName)
{
    LmFrameInfo info;
    // Filling the record with junk shows that GetResFrame really writes it; in a zeroed record a
    // null image would prove nothing.
    std::memset(&info, 0x5A, sizeof info);
    api->GetResFrame(&info, "no_such_picture", 0);
    EXPECT_EQ(info.image, nullptr) << "the all-zero info is copied out";
    EXPECT_EQ(info.width, 0);
    api->GetResFrame(&info, "no_such_picture", 0);
    api->GetResFrame(&info, "another_missing", 2);
    std::string log;
    ASSERT_TRUE(host::ReadWholeFile(GetRunLogPath(), &log));
    EXPECT_EQ(CountLines(log, "res \"no_such_picture\" does not exists!"), 1)
        << "repeated names cannot flood the log";
    EXPECT_EQ(CountLines(log, "res \"another_missing\" does not exists!"), 1);
}

TEST_F(EngineObjectApi, StoredPictureIsFoundSavedAndItsBadFrameLogged)
{
    lmtest::TestPicture picture(4, 3, {0});
    const LmFrameInfo source = picture.Info();
    ASSERT_NE(paint->StoreImageAs(source, "stored_pic"), 0);
    LmFrameInfo info{};
    // Frame 5 is not valid for this picture, yet the info still comes back with an image and the
    // width 4; the bad index shows up in the log alone.
    api->GetResFrame(&info, "stored_pic", 5);
    ASSERT_NE(info.image, nullptr);
    EXPECT_EQ(info.width, 4);
    std::string log;
    ASSERT_TRUE(host::ReadWholeFile(GetRunLogPath(), &log));
    EXPECT_EQ(CountLines(log, "res \"stored_pic\" invalid frame(5)!"), 1);

    const std::string path = host::JoinPath(host::GetDataFolder(), "saved.pps");
    EXPECT_EQ(api->SaveResFrame("stored_pic", path.c_str()), 1);
    std::string file;
    ASSERT_TRUE(host::ReadWholeFile(path, &file));
    // A saved file begins with the three letters pps, so this tells a written picture from an
    // empty or foreign file.
    EXPECT_EQ(file.substr(0, 3), "pps");
    EXPECT_EQ(api->SaveResFrame("not_stored", path.c_str()), 0);
    // The picture exists this time and the folder does not, so a 0 here can come from the failed
    // write alone, unlike the 0 for the unknown name above.
    const std::string unwritable = host::JoinPath(host::GetDataFolder(), "no/such/folder/x.pps");
    EXPECT_EQ(api->SaveResFrame("stored_pic", unwritable.c_str()), 0) << "a failed write is not a success";
}

TEST_F(EngineObjectApi, DeleteLaterHidesAtOnceAndDeletesOnALaterRun)
{
    CLmObject* o = api->CreateObject();
    o->SetSize(10, 10);
    o->SetPos(50, 50);
    // The object has to be on show first, or the hidden state checked after the deletion request
    // would prove nothing.
    o->Show();
    o->Update();
    const int32_t id = o->GetId();
    // With 1 the deletion is deferred: the object is hidden but can still be found by its id, so
    // the pointer may still be used until the ticks below.
    api->DeleteObject(o, 1);
    EXPECT_EQ(o->IsShown(), 0) << "hidden before the tick on which it is deleted";
    EXPECT_EQ(api->FindObjectById(id), o);
    // Six ticks of 40 ms give the deletion 240 ms to happen. From here on the object is looked up
    // by the saved id, since its pointer may no longer be used.
    for (int i = 0; i < 6; ++i)
        Tick(40);
    EXPECT_EQ(api->FindObjectById(id), nullptr);

    CLmObject* now = api->CreateObject();
    const int32_t nowId = now->GetId();
    api->DeleteObject(now, 0);
    EXPECT_EQ(api->FindObjectById(nowId), nullptr) << "deleted before DeleteObject returned";
    // A null object has to be accepted quietly; the test passes if the call returns.
    api->DeleteObject(nullptr, 0);
}

TEST_F(EngineObjectApi, FindersAndCreators)
{
    CLmObject* o = api->CreateObject();
    o->SetName("btn_StartGame");
    EXPECT_EQ(api->FindObjectByName("btn_StartGame"), o);
    EXPECT_EQ(api->FindObjectByName(nullptr), nullptr);
    EXPECT_EQ(o->GetHost(), api->GetHost());
    LmEvent done;
    MakeEvent(done, api->GetId(), 80000001, 0, 0);
    // A nonzero answer means the timer was made. The test never ticks, so the record itself is not
    // awaited.
    EXPECT_NE(api->DelayEvent(50, &done), 0u);
    EXPECT_EQ(api->FadeTo(nullptr, 0.1, 1.0, 30, nullptr), 0u) << "a null target creates nothing";
}

TEST_F(EngineObjectApi, InputOperationsReachTheInputModule)
{
    auto* input = static_cast<CLmInputModule*>(api->GetInputModule());
    CLmObject* o = api->CreateObject();
    // Made an input target before it is given capture and focus; a press on an object that is no
    // input target gives it no focus.
    o->SetInputTarget(1);
    EXPECT_EQ(api->SetCaptureObject(o->GetId()), 0);
    EXPECT_EQ(input->GetListener(), o->GetId());
    LmEvent e;
    MakeEvent(e, o->GetId(), 80000002, 0, 0);
    // The call is made on one object and the binding turns up on another: o is both the capture
    // object and the target named in the record. The unbinding below names no object at all and
    // still clears the binding of o.
    api->BindInputEvent(kLmEvClick, &e);
    ASSERT_NE(o->FindBinding(kLmEvClick), nullptr);
    api->UnbindInputEvent(kLmEvClick);
    EXPECT_EQ(o->FindBinding(kLmEvClick), nullptr);
    EXPECT_EQ(api->SetFocusObject(o->GetId()), 0);
    LmInputState s;
    api->GetMouseState(&s);
    EXPECT_EQ(s.focus, o->GetId());
    // The id passed here becomes the input module's modal object, as the next check shows.
    api->SetInputOption(o->GetId());
    EXPECT_EQ(input->GetModalObject(), o->GetId());
}

}  // namespace
