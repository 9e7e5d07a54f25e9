/*
 * Gives engine objects one access point to the core and its modules. A typical method looks up its
 * module, hands the call on and answers a neutral value when the module or an argument is missing.
 * The lookup is repeated at each call and nothing is cached, so a module that appears or goes away
 * is noticed at once. Directories, packages and immediate deletion travel as module messages,
 * while groups, stops and timed actions go to free functions that receive the core. The set of
 * names already reported missing is shared by all objects.
 */
#include "engine/objects/LmEngineObject.h"

#include <set>
#include <string>

#include "engine/core/GameCore.h"
#include "engine/core/LmImage.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmMusicModule.h"
#include "engine/core/LmPaintModule.h"
#include "engine/core/LmPps.h"
#include "engine/core/LmResKey.h"
#include "engine/core/LmResourceModule.h"
#include "engine/objects/LmActionCreators.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmInputModule.h"
#include "engine/objects/LmObjectModule.h"

namespace {

// Names already reported missing; bounded so that a stream of new names cannot grow it without
// end (beyond the bound nothing more is written).
constexpr size_t kMaxReportedNames = 4096;

std::set<std::string>& ReportedMissing()
{
    // Built on the first call and kept until the program ends, so a name reported through one
    // object is not reported again through another.
    static std::set<std::string> names;
    return names;
}

}  // namespace

// Null stands for both a missing core and whatever null the core answers for the id, so callers
// need a single test.
CLmModule* CLmEngineObject::Module(int32_t id)
{
    GameCore* core = GetCore();
    return core != nullptr ? core->GetModule(id) : nullptr;
}

// ---- modules -------------------------------------------------------------------------------
CLmObjectModule* CLmEngineObject::GetObjectModule()
{
    // The cast does not check the type: the core must hold an object module under this id. A null
    // passes through as null, and the same holds for the other module getters.
    return static_cast<CLmObjectModule*>(Module(kLmObjectModuleId));
}
CLmPaintModule* CLmEngineObject::GetPaintModule()
{
    return static_cast<CLmPaintModule*>(Module(kLmPaintModuleId));
}
CLmResourceModule* CLmEngineObject::GetResourceModule()
{
    return static_cast<CLmResourceModule*>(Module(kLmResourceModuleId));
}
CLmMusicModule* CLmEngineObject::GetMusicModule()
{
    return static_cast<CLmMusicModule*>(Module(kLmMusicModuleId));
}
CLmInputModule* CLmEngineObject::GetInputModule()
{
    return static_cast<CLmInputModule*>(Module(kLmInputModuleId));
}

// ---- view and time -------------------------------------------------------------------------
int32_t CLmEngineObject::GetEngineViewWidth()
{
    CLmPaintModule* paint = GetPaintModule();
    // A width of 0 means there is no paint module, so test it before dividing by it.
    return paint != nullptr ? paint->GetViewWidth() : 0;
}

int32_t CLmEngineObject::GetEngineViewHeight()
{
    CLmPaintModule* paint = GetPaintModule();
    return paint != nullptr ? paint->GetViewHeight() : 0;
}

int32_t CLmEngineObject::GetViewWidth()
{
    // This gives the paint module's size, whereas GetViewRect asks the object module for its
    // rectangle.
    return GetEngineViewWidth();
}
int32_t CLmEngineObject::GetViewHeight()
{
    return GetEngineViewHeight();
}

void CLmEngineObject::GetViewRect(host::RECT* out)
{
    // Whenever out is given it is written, with an empty rectangle if there is no object module.
    if (out == nullptr)
        return;
    CLmObjectModule* objects = GetObjectModule();
    *out = objects != nullptr ? objects->GetViewRect() : host::RECT{};
}

uint32_t CLmEngineObject::GetTime()
{
    GameCore* core = GetCore();
    return core != nullptr ? core->GetTime() : 0;
}

// ---- properties ----------------------------------------------------------------------------
void CLmEngineObject::SetIntProperty(int32_t key, int32_t value)
{
    // Without a core the value is dropped silently, and a later read will not find it.
    if (GameCore* core = GetCore())
        core->SetIntProperty(key, value);
}

int32_t CLmEngineObject::GetIntProperty(int32_t key)
{
    GameCore* core = GetCore();
    // The answer without a core is -2 rather than 0, so a caller can tell it from a property that
    // is 0.
    return core != nullptr ? core->GetIntProperty(key) : -2;
}

void CLmEngineObject::SetStringProperty(int32_t key, const char* text)
{
    if (GameCore* core = GetCore())
        core->SetStringProperty(key, text);
}

const char* CLmEngineObject::GetStringProperty(int32_t key)
{
    GameCore* core = GetCore();
    // Null means there is no core or the core answered null, so test the pointer before reading
    // the text.
    return core != nullptr ? core->GetStringProperty(key) : nullptr;
}

// ---- resources -----------------------------------------------------------------------------
uint32_t CLmEngineObject::AddResourceFile(const char* path, const char* name)
{
    CLmResourceModule* res = GetResourceModule();
    if (res == nullptr || path == nullptr)
        return 0;
    // The key starts at zero, so 0 is answered if AddFile leaves it untouched. Only the rs part of
    // the key goes back to the caller.
    LmResKey key{};
    res->AddFile(&key, path, name);
    return key.rs;
}

int CLmEngineObject::AddResourceDirectory(const char* path)
{
    GameCore* core = GetCore();
    // The path travels as an integer, so the compiler cannot check it against the message id: the
    // receiver of kLmResAddDirectory has to read it back as const char*.
    return core != nullptr ? core->SendModuleMessage(kLmResourceModuleId, kLmResAddDirectory,
                                                     reinterpret_cast<intptr_t>(path), 0)
                           : 0;
}

int CLmEngineObject::LoadPackageFile(const char* path)
{
    GameCore* core = GetCore();
    return core != nullptr ? core->SendModuleMessage(kLmResourceModuleId, kLmResLoadPackageFile,
                                                     reinterpret_cast<intptr_t>(path), 0)
                           : 0;
}

int CLmEngineObject::LoadPackageMemory(const LmMemoryPackage* package)
{
    GameCore* core = GetCore();
    // Here the integer carries an LmMemoryPackage pointer, not a path, so this message id must not
    // be swapped with the file one.
    return core != nullptr ? core->SendModuleMessage(kLmResourceModuleId, kLmResLoadPackageMemory,
                                                     reinterpret_cast<intptr_t>(package), 0)
                           : 0;
}

// Looks the frame up through the paint module and logs what is wrong with it. out is filled in
// either case, so a caller has to test its image before using it.
void CLmEngineObject::GetResFrame(LmFrameInfo* out, const char* name, int32_t frame)
{
    LmFrameInfo info{};
    CLmPaintModule* paint = GetPaintModule();
    if (paint != nullptr && name != nullptr)
        paint->GetResFrame(&info, name, frame);
    // A null name is replaced before it reaches the set and the log, since building a std::string
    // from null is undefined.
    const char* shown = name != nullptr ? name : "";
    if (info.image == nullptr) {
        std::set<std::string>& reported = ReportedMissing();
        // The size is tested first, so at 4096 names nothing more is inserted. insert answers true
        // in second only for a new name, which limits the message to one per name.
        if (reported.size() < kMaxReportedNames && reported.insert(shown).second) {
            WriteRunLog("res \"%s\" does not exists!", shown);
        }
    } else if (frame < 0 || frame >= static_cast<int32_t>(info.image->frameCount)) {
        // With 4 frames the valid numbers are 0 to 3, so -1 and 4 are logged. The info is still
        // handed out, and this message is repeated at each such call.
        WriteRunLog("res \"%s\" invalid frame(%d)!", shown, frame);
    }
    if (out != nullptr)
        *out = info;
}

int CLmEngineObject::ReleaseResource(const char* name, int alsoData)
{
    CLmPaintModule* paint = GetPaintModule();
    if (paint == nullptr || name == nullptr)
        return 0;
    if (alsoData) {
        LmFrameInfo info{};
        // The resource key is read from the frame while the image is still held, so this lookup
        // has to stay ahead of ReleaseImage.
        paint->GetResFrame(&info, name, 0);
        if (CLmResourceModule* res = GetResourceModule())
            res->Release(info.resKey);
    }
    paint->ReleaseImage(name);
    // The 1 says that the requests were made, not that something was released under this name.
    return 1;
}

int CLmEngineObject::SaveResFrame(const char* name, const char* path)
{
    CLmPaintModule* paint = GetPaintModule();
    if (paint == nullptr || name == nullptr || path == nullptr)
        return 0;
    LmFrameInfo info{};
    // The paint module is asked directly, so a missing name answers 0 here without being logged or
    // entered in the reported set.
    paint->GetResFrame(&info, name, 0);
    if (info.image == nullptr)
        return 0;
    // A picture that cannot be encoded or written answers 0, not success.
    std::vector<uint8_t> file = EncodePps(*info.image, nullptr, 6);
    // An empty encoding ends the test before SavePps, so no file is written for it.
    return !file.empty() && SavePps(file, path) == 1 ? 1 : 0;
}

// Answers the data pointer itself, which callers can use as a yes or no. Null covers a missing
// module, a null name, an unknown resource and a resource whose data pointer is null.
uint8_t* CLmEngineObject::IsResLoaded(const char* name)
{
    CLmResourceModule* res = GetResourceModule();
    if (res == nullptr || name == nullptr)
        return nullptr;
    const LmResKey key = MakeResKey(name);
    if (!res->HasResource(key))
        return nullptr;
    return res->GetResourceData(key);
}

// ---- drawing -------------------------------------------------------------------------------
int CLmEngineObject::DrawImage(const LmFrameInfo* info, int32_t x, int32_t y, int32_t width, int32_t height,
                               double angle)
{
    CLmPaintModule* paint = GetPaintModule();
    if (paint == nullptr || info == nullptr)
        return 0;
    // Each side is replaced on its own: width 0 and height 50 in an 800 by 600 view draw the image
    // at 800 by 50.
    if (width < 1)
        width = paint->GetViewWidth();
    if (height < 1)
        height = paint->GetViewHeight();
    paint->DrawImage(*info, x, y, width, height, angle);
    return 1;
}

int CLmEngineObject::SetPaintOption(uint32_t colour)
{
    CLmPaintModule* paint = GetPaintModule();
    if (paint == nullptr)
        return 0;
    // The option is a colour that the paint module fills the background with; nothing is stored in
    // this object.
    paint->FillBackground(colour);
    return 1;
}

int CLmEngineObject::RedrawAll()
{
    CLmObjectModule* objects = GetObjectModule();
    if (objects == nullptr)
        return 0;
    objects->RedrawAll();
    return 1;
}

// ---- input ---------------------------------------------------------------------------------
int CLmEngineObject::BindInputEvent(int32_t trigger, const LmEvent* record)
{
    CLmInputModule* input = GetInputModule();
    if (input == nullptr || record == nullptr)
        return 0;
    // The 1 below means the record was handed to the input module. A null record does not remove a
    // binding; UnbindInputEvent does that.
    input->BindListenerEvent(trigger, record);
    return 1;
}

int CLmEngineObject::UnbindInputEvent(int32_t trigger)
{
    CLmInputModule* input = GetInputModule();
    if (input == nullptr)
        return 0;
    input->UnbindListenerEvent(trigger);
    return 1;
}

int32_t CLmEngineObject::SetCaptureObject(int32_t id)
{
    CLmInputModule* input = GetInputModule();
    // The answer is whatever SetListener returns, so 0 is not by itself proof of a missing module.
    return input != nullptr ? input->SetListener(id) : 0;
}

int CLmEngineObject::SetInputOption(int32_t id)
{
    CLmInputModule* input = GetInputModule();
    if (input == nullptr)
        return 0;
    // The id names the modal object of the input module, so this call affects input for the scene
    // and not just for this object.
    input->SetModalObject(id);
    return 1;
}

int CLmEngineObject::RefreshHover()
{
    CLmInputModule* input = GetInputModule();
    if (input == nullptr)
        return 0;
    input->RefreshHover();
    return 1;
}

// ---- objects -------------------------------------------------------------------------------
CLmObject* CLmEngineObject::CreateObject()
{
    CLmObjectModule* objects = GetObjectModule();
    // this is passed along with the request, so the object module knows which object asked. Null
    // without the module, so callers test the result before using it.
    return objects != nullptr ? objects->CreateObject(this) : nullptr;
}

CLmAnimation* CLmEngineObject::CreateAnimation(const LmFrameInfo* info)
{
    CLmObjectModule* objects = GetObjectModule();
    return objects != nullptr ? objects->CreateAnimation(info, this) : nullptr;
}

CLmCanvas* CLmEngineObject::CreateCanvas(int w, int h, uint32_t colourKey)
{
    CLmObjectModule* objects = GetObjectModule();
    return objects != nullptr ? objects->CreateCanvas(w, h, colourKey, this) : nullptr;
}

CLmObject* CLmEngineObject::FindObjectByName(const char* name)
{
    CLmObjectModule* objects = GetObjectModule();
    // The tests run from left to right, so a null name never reaches FindByName.
    return objects != nullptr && name != nullptr ? objects->FindByName(name) : nullptr;
}

CLmObject* CLmEngineObject::FindObjectById(int32_t id)
{
    CLmObjectModule* objects = GetObjectModule();
    return objects != nullptr ? objects->FindById(id) : nullptr;
}

// Deletes in one of two ways. With later set, the object is hidden now and its deletion is queued
// as an action; otherwise a delete message with its id is sent to the object module at once.
void CLmEngineObject::DeleteObject(CLmObject* object, int later)
{
    if (object == nullptr)
        return;
    if (later) {
        // Hiding and updating first takes the object off the screen now, although it still exists
        // until the action runs.
        object->Hide();
        object->Update();
        DeleteLater(object, nullptr);
        return;
    }
    if (GameCore* core = GetCore()) {
        // Only the id is sent. Once this returns, treat the pointer as gone.
        core->SendModuleMessage(kLmObjectModuleId, kLmMsgDeleteObject, object->GetId(), 0);
    }
}

// ---- groups and stops ----------------------------------------------------------------------
uint64_t CLmEngineObject::BeginGroup()
{
    // The core is handed on without a null test, unlike in the module calls above; the same goes
    // for the stops and the action creators.
    return PostBeginGroup(GetCore());
}
uint64_t CLmEngineObject::NextGroup()
{
    return PostNextGroup(GetCore());
}
void CLmEngineObject::EndGroup()
{
    PostEndGroup(GetCore());
}
void CLmEngineObject::StopActionsOfTree(uint64_t group)
{
    // Groups and single actions are both plain uint64_t values, so the compiler will not notice a
    // group passed to StopAction or an action handle passed here.
    PostStopGroupTree(GetCore(), group);
}
void CLmEngineObject::StopActionsOfObject(int32_t id)
{
    PostStopObjectActions(GetCore(), id);
}
void CLmEngineObject::StopAction(uint64_t handle)
{
    PostStopAction(GetCore(), handle);
}

// ---- cursor and focus ----------------------------------------------------------------------
int CLmEngineObject::SetCursor(host::HCURSOR cursor)
{
    CLmInputModule* input = GetInputModule();
    if (input == nullptr)
        return 0;
    input->SetCursorHandle(cursor);
    return 1;
}

int CLmEngineObject::LoadCursorFile(const char* path)
{
    CLmInputModule* input = GetInputModule();
    if (input == nullptr)
        return 0;
    // A cursor loaded from a file goes in through AdoptCursorHandle, while SetCursor hands its
    // handle to SetCursorHandle. Keep the two apart, as the loaded handle is not kept here for a
    // later release.
    input->AdoptCursorHandle(host::LoadCursorFromFile(path));
    return 1;
}

int CLmEngineObject::ShowCursor(int show)
{
    CLmInputModule* input = GetInputModule();
    if (input == nullptr)
        return 0;
    input->ShowCursor(show);
    return 1;
}

int32_t CLmEngineObject::SetFocusObject(int32_t id)
{
    CLmInputModule* input = GetInputModule();
    return input != nullptr ? input->SetFocusObject(id) : 0;
}

void CLmEngineObject::GetMouseState(LmInputState* out)
{
    if (out == nullptr)
        return;
    // out is filled even without an input module, with a zeroed state, so the caller never reads
    // leftover values.
    CLmInputModule* input = GetInputModule();
    if (input != nullptr)
        input->GetInputState(out);
    else
        *out = LmInputState{};
}

// ---- action creators -----------------------------------------------------------------------
uint64_t CLmEngineObject::PulseAlpha(CLmObject* target, double step, int cycles, uint32_t interval,
                                     double upper, double lower, const LmEvent* done)
{
    // The upper bound comes before the lower one, and both are doubles, so swapped arguments would
    // still compile.
    return CreatePulseAlpha(GetCore(), target, step, cycles, interval, upper, lower, done);
}

uint64_t CLmEngineObject::RotateTo(CLmObject* target, double step, double angle, uint32_t interval,
                                   const LmEvent* done)
{
    return CreateRotateTo(GetCore(), target, step, angle, interval, done);
}

uint64_t CLmEngineObject::FadeTo(CLmObject* target, double step, double alpha, uint32_t interval,
                                 const LmEvent* done)
{
    // The step comes before the goal, as in RotateTo: FadeTo(target, 0.1, 1.0, ...) passes a step
    // of 0.1 and a goal alpha of 1.0.
    return CreateFadeTo(GetCore(), target, step, alpha, interval, done);
}

uint64_t CLmEngineObject::ShowLater(CLmObject* target, int show, const LmEvent* done)
{
    return CreateShowLater(GetCore(), target, show, done);
}

uint64_t CLmEngineObject::MoveTo(CLmObject* target, int x, int y, double speed, double acceleration,
                                 double maxSpeed, const LmEvent* done)
{
    return CreateMoveTo(GetCore(), target, x, y, speed, acceleration, maxSpeed, done);
}

uint64_t CLmEngineObject::DelayEvent(uint32_t ms, const LmEvent* done)
{
    return CreateDelayEvent(GetCore(), ms, done);
}
uint64_t CLmEngineObject::WaitEvent(uint32_t ms, const LmEvent* done)
{
    return CreateWaitEvent(GetCore(), ms, done);
}

uint64_t CLmEngineObject::RepeatEvent(uint32_t interval, int count, const LmEvent* record)
{
    return CreateRepeatEvent(GetCore(), interval, count, record);
}

uint64_t CLmEngineObject::PlayFrames(CLmAnimation* animation, int mode, int count, int first,
                                     uint32_t interval, const LmEvent* done)
{
    return CreatePlayFrames(GetCore(), animation, mode, count, first, interval, done);
}

uint64_t CLmEngineObject::PlaySoundLater(const char* name, int repeat, const LmEvent* record)
{
    return CreatePlaySoundLater(GetCore(), name, repeat, record);
}

uint64_t CLmEngineObject::DeleteLater(CLmObject* target, const LmEvent* done)
{
    // Nothing is hidden here, so the target is left as it is until the action runs; DeleteObject
    // with later set hides it first.
    return CreateDeleteLater(GetCore(), target, done);
}

uint64_t CLmEngineObject::ResizeTo(CLmObject* target, int width, int height, int toWidth, int toHeight,
                                   int stepWidth, int stepHeight, const LmEvent* done)
{
    // The starting size is passed by the caller and not read from the target. The order is start,
    // goal, step, each as width then height.
    return CreateResizeTo(GetCore(), target, width, height, toWidth, toHeight, stepWidth, stepHeight, done);
}

uint64_t CLmEngineObject::FlipTo(CLmAnimation* animation, int step, int endAngle,
                                 const LmFrameInfo* otherFace, uint32_t interval, const LmEvent* done)
{
    return CreateFlipTo(GetCore(), animation, step, endAngle, otherFace, interval, done);
}

uint64_t CLmEngineObject::CallLater(LmCallLaterFn function, const void* data, uint32_t length)
{
    return CreateCallLater(GetCore(), function, data, length);
}

// ---- sounds --------------------------------------------------------------------------------
// Without the music module (no audio library) every sound operation does nothing and answers 0.
int CLmEngineObject::PlaySound(const char* path, int32_t repeat, const LmEvent* done)
{
    CLmMusicModule* music = GetMusicModule();
    // The result is narrowed to int, while the channel calls below take uint32_t. A null path
    // answers 0, just as a missing module does.
    return music != nullptr && path != nullptr ? static_cast<int>(music->PlaySoundFile(path, repeat, done))
                                               : 0;
}

int CLmEngineObject::StopSound(uint32_t channel)
{
    CLmMusicModule* music = GetMusicModule();
    if (music == nullptr)
        return 0;
    // The 1 that follows tells that the music module was asked, not that the channel was playing.
    // Resume and pause answer in the same way.
    music->StopChannel(channel);
    return 1;
}

int CLmEngineObject::ResumeSound(uint32_t channel, int restart)
{
    CLmMusicModule* music = GetMusicModule();
    if (music == nullptr)
        return 0;
    music->ResumeChannel(channel, restart);
    return 1;
}

int CLmEngineObject::PauseSound(uint32_t channel)
{
    CLmMusicModule* music = GetMusicModule();
    if (music == nullptr)
        return 0;
    music->PauseChannel(channel);
    return 1;
}

int CLmEngineObject::ReleaseSoundFile(const char* path)
{
    CLmMusicModule* music = GetMusicModule();
    if (music == nullptr || path == nullptr)
        return 0;
    // A sound is released by its path and not by a channel number, so use the same path that was
    // given to PlaySound.
    music->ReleaseSound(path);
    return 1;
}

int CLmEngineObject::StopAllSounds()
{
    CLmMusicModule* music = GetMusicModule();
    if (music == nullptr)
        return 0;
    music->StopAllChannels();
    return 1;
}

int CLmEngineObject::SetSoundMuted(int muted)
{
    CLmMusicModule* music = GetMusicModule();
    if (music == nullptr)
        return 0;
    // The value goes on as given, without being reduced to 0 or 1.
    music->SetMuted(muted);
    return 1;
}
