#pragma once
// CLmEngineObject: the engine object through which every widget, area and control (and every
// class of the frame and the game built on them) reaches the engine: modules, properties,
// resources, drawing, input, object creation and deletion, sounds, actions and groups. It adds
// no data to CLmObject; each operation finds its module through the object's core and forwards.
//
// Index: modules - view and time - properties - resources - drawing - input - objects - sounds -
// groups and stops - cursor and focus - action creators - overlays (LmEngineObjectOverlays.cpp).
//
// Sounds do nothing and answer 0 without the music module; the other operations expect their
// module (the engine window loads the resource, object, paint and input modules at start) and
// answer 0 / null / nothing when it is missing, never touching a null module.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmAction.h"
#include "engine/objects/LmObject.h"
#include "host/Display.h"
#include "host/Win32Types.h"

class CLmAnimation;
class CLmCanvas;
class CLmInputModule;
class CLmModule;
class CLmMusicModule;
class CLmObjectModule;
class CLmPaintModule;
class CLmResourceModule;
struct LmInputState;
struct LmMemoryPackage;

class CLmEngineObject : public CLmObject {
public:
    CLmEngineObject() = default;
    ~CLmEngineObject() override = default;

    // ---- modules (null when not loaded or unregistered) -------------------------------------
    virtual CLmObjectModule* GetObjectModule();
    virtual CLmPaintModule* GetPaintModule();
    virtual CLmResourceModule* GetResourceModule();
    virtual CLmMusicModule* GetMusicModule();
    virtual CLmInputModule* GetInputModule();

    // ---- view and time ----------------------------------------------------------------------
    // Views of their own (the rich-text view's text area) take these names over; the engine's
    // own services and anything meaning the whole view call the non-virtual pair below.
    virtual int32_t GetViewWidth();
    virtual int32_t GetViewHeight();
    int32_t GetEngineViewWidth();
    int32_t GetEngineViewHeight();
    virtual void GetViewRect(host::RECT* out);
    virtual uint32_t GetTime();

    // ---- properties -------------------------------------------------------------------------
    virtual void SetIntProperty(int32_t key, int32_t value);
    // -1 when absent, -2 without a core.
    virtual int32_t GetIntProperty(int32_t key);
    virtual void SetStringProperty(int32_t key, const char* text);
    virtual const char* GetStringProperty(int32_t key);

    // ---- resources --------------------------------------------------------------------------
    // The first hash of the file's resource key (0 without the resource module).
    virtual uint32_t AddResourceFile(const char* path, const char* name);
    virtual int AddResourceDirectory(const char* path);
    virtual int LoadPackageFile(const char* path);
    // The package image and its length (the resource module checks the directory against it).
    virtual int LoadPackageMemory(const LmMemoryPackage* package);
    // The frame info of the named image; a missing image or a bad frame is written to the run
    // log (a missing name once per name, so that texts naming pictures cannot flood it).
    virtual void GetResFrame(LmFrameInfo* out, const char* name, int32_t frame);
    virtual int ReleaseResource(const char* name, int alsoData);
    // 1 when the picture was written as a .pps file (codec 6); 0 without an image or on failure.
    virtual int SaveResFrame(const char* name, const char* path);
    virtual uint8_t* IsResLoaded(const char* name);

    // ---- drawing ----------------------------------------------------------------------------
    // A width or height below 1 becomes the view's.
    virtual int DrawImage(const LmFrameInfo* info, int32_t x, int32_t y, int32_t width, int32_t height,
                          double angle);
    virtual int SetPaintOption(uint32_t colour);
    virtual int RedrawAll();

    // ---- input ------------------------------------------------------------------------------
    virtual int BindInputEvent(int32_t trigger, const LmEvent* record);
    virtual int UnbindInputEvent(int32_t trigger);
    virtual int32_t SetCaptureObject(int32_t id);
    virtual int SetInputOption(int32_t id);
    virtual int RefreshHover();

    // ---- objects ----------------------------------------------------------------------------
    virtual CLmObject* CreateObject();
    virtual CLmAnimation* CreateAnimation(const LmFrameInfo* info);
    virtual CLmCanvas* CreateCanvas(int w, int h, uint32_t colourKey);
    virtual CLmObject* FindObjectByName(const char* name);
    virtual CLmObject* FindObjectById(int32_t id);
    // later: hidden at once, deleted by the action scheduler; else deleted before this returns.
    virtual void DeleteObject(CLmObject* object, int later);

    // ---- sounds (0 and nothing without the music module) --------------------------------------
    virtual int PlaySound(const char* path, int32_t repeat, const LmEvent* done);
    virtual int StopSound(uint32_t channel);
    virtual int ResumeSound(uint32_t channel, int restart);
    virtual int PauseSound(uint32_t channel);
    virtual int ReleaseSoundFile(const char* path);
    virtual int StopAllSounds();
    virtual int SetSoundMuted(int muted);

    // ---- groups and stops (posted: they reach the object module on its next run, in order) ----
    virtual uint64_t BeginGroup();
    virtual uint64_t NextGroup();
    virtual void EndGroup();
    virtual void StopActionsOfTree(uint64_t group);
    virtual void StopActionsOfObject(int32_t id);
    virtual void StopAction(uint64_t handle);

    // ---- cursor and focus -------------------------------------------------------------------
    virtual int SetCursor(host::HCURSOR cursor);
    virtual int LoadCursorFile(const char* path);
    virtual int ShowCursor(int show);
    virtual int32_t SetFocusObject(int32_t id);
    virtual void GetMouseState(LmInputState* out);
    virtual uint32_t GetMinActionInterval() { return 30; }

    // ---- action creators: the action's handle, or 0 when nothing was created ----------------------
    virtual uint64_t PulseAlpha(CLmObject* target, double step, int cycles, uint32_t interval, double upper,
                                double lower, const LmEvent* done);
    virtual uint64_t RotateTo(CLmObject* target, double step, double angle, uint32_t interval,
                              const LmEvent* done);
    virtual uint64_t FadeTo(CLmObject* target, double step, double alpha, uint32_t interval,
                            const LmEvent* done);
    virtual uint64_t ShowLater(CLmObject* target, int show, const LmEvent* done);
    virtual uint64_t MoveTo(CLmObject* target, int x, int y, double speed, double acceleration,
                            double maxSpeed, const LmEvent* done);
    virtual uint64_t DelayEvent(uint32_t ms, const LmEvent* done);
    virtual uint64_t WaitEvent(uint32_t ms, const LmEvent* done);
    virtual uint64_t RepeatEvent(uint32_t interval, int count, const LmEvent* record);
    virtual uint64_t PlayFrames(CLmAnimation* animation, int mode, int count, int first, uint32_t interval,
                                const LmEvent* done);
    virtual uint64_t PlaySoundLater(const char* name, int repeat, const LmEvent* record);
    virtual uint64_t DeleteLater(CLmObject* target, const LmEvent* done);
    virtual uint64_t ResizeTo(CLmObject* target, int width, int height, int toWidth, int toHeight,
                              int stepWidth, int stepHeight, const LmEvent* done);
    virtual uint64_t FlipTo(CLmAnimation* animation, int step, int endAngle, const LmFrameInfo* otherFace,
                            uint32_t interval, const LmEvent* done);
    virtual uint64_t CallLater(LmCallLaterFn function, const void* data, uint32_t length);

    // ---- overlays: message boxes, diagnostics, the system event, shadows ---------------------
    // A box sized to the text (lines split at '\n'), centred, fading in: the fade's handle. ok
    // and cancel (or null) are posted when their button is pressed; seconds > 0 counts down to
    // a cancel.
    virtual uint64_t ShowMessageBox(const char* text, const LmEvent* ok, const LmEvent* cancel, int seconds);
    // A box of object, action, memory and frame-rate counts.
    virtual void ShowSystemDetails();
    // The live note ("object_systemnote"), refreshed every second while on.
    virtual void ShowSystemNote(int on);
    // The text board ("object-systemboard"); seconds >= 1 hides it after that long (an earlier
    // board's pending hide is dropped). The hide's handle, else the fade's.
    virtual uint64_t ShowSystemBoard(const char* text, int seconds);
    virtual void HideSystemBoard();
    virtual CLmCanvas* FindSystemBoard();
    // Sends {int property 16, int property 17, p1, p2} at once; nothing while either is 0.
    virtual void SendSystemEvent(intptr_t p1, intptr_t p2);
    // A blurred shadow of object's picture, 2 pixels right of and below it, just beneath it and
    // attached to it; null for an object without a picture.
    virtual CLmCanvas* CreateShadow(CLmObject* object);

private:
    CLmModule* Module(int32_t id);
};
