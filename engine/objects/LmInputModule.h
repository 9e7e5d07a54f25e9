#pragma once
// CLmInputModule: engine module kLmInputModuleId, "InputModule". The engine window hands it every mouse,
// wheel, keyboard and focus message; it keeps the input state (pointer, buttons, keys, the
// object under the pointer, the focus object), decides which objects get which input events and
// posts, for each event, the bindings the target holds for it to the object module, each with a
// copy of the input state as p2. It also owns the mouse cursor ("object_cursor" draws it when
// that object exists).
//
// Index: the input state record - event ids - the module (module operations, window input,
// hover and focus, cursor, bindings, firing).
//
// Performance: input events allocate nothing from the heap: records and state copies come from
// two block pools and go back to them when the object module hands the record back (kLmMsgFreeInputEvent).
//
// UI thread only; no lock is taken.

#include <cstdint>

#include "engine/core/LmBlockPool.h"
#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmModule.h"
#include "host/Display.h"
#include "host/Win32Types.h"

class CLmObject;
class CLmObjectModule;

// ---- the input state (handlers receive copies as p2; the API copies it out whole) -----------
struct LmInputState {
    int32_t x;  // pointer (see SetMousePos)
    int32_t y;
    int32_t dx;  // last change of x
    int32_t dy;
    uint32_t bits;         // kLmInput* below
    int32_t hover;         // id of the object under the pointer, 0 for none
    int32_t focus;         // id of the object with the keyboard focus, 0 for none
    uint32_t keyFlags;     // flags word of the last key message
    uint32_t keyDown;      // virtual key of the last key-down
    uint32_t keyUp;        // virtual key of the last key-up
    uint32_t repeat;       // repeat count of the last key message
    uint8_t character[2];  // one-byte character, or lead and trail of a GBK character
    uint8_t unused[2];
    uint32_t reserved;
};
static_assert(sizeof(LmInputState) == 52, "handlers read the 52-byte input state");

constexpr uint32_t kLmInputLeftDown = 0x10;
constexpr uint32_t kLmInputRightDown = 0x20;
constexpr uint32_t kLmInputRested = 0x10000;
constexpr uint32_t kLmInputMiddleDown = 0x80000;
constexpr uint32_t kLmInputKeyDown = 0x100000;

class CLmInputModule : public CLmModule {
public:
    static constexpr int32_t kId = kLmInputModuleId;
    static constexpr uint32_t kDoubleClickMs = 500;

    CLmInputModule();
    ~CLmInputModule() override;

    // ---- CLmModule ------------------------------------------------------------------------
    int Init() override;
    void Shutdown() override;
    void Run() override;
    int32_t GetID() const override { return kId; }
    const char* GetName() const override { return "InputModule"; }
    int OnMessage(int32_t message, intptr_t p1, intptr_t p2) override;
    int GetQueueLimit() const override { return 1024; }

    // ---- window input (client coordinates and the message's key flags) ---------------------
    virtual void OnMouseMove(int x, int y, uint32_t flags);
    // The point in screen coordinates, as WM_MOUSEWHEEL carries it. Answers 1.
    virtual int OnMouseWheel(int x, int y, int delta, uint32_t flags);
    virtual void OnLButtonDown(int x, int y, uint32_t flags);
    virtual void OnLButtonUp(int x, int y, uint32_t flags);
    virtual void OnLButtonDblClk(int x, int y, uint32_t flags);
    virtual void OnRButtonDown(int x, int y, uint32_t flags);
    virtual void OnRButtonUp(int x, int y, uint32_t flags);
    virtual void OnMButtonDown(int x, int y, uint32_t flags);
    virtual void OnMButtonUp(int x, int y, uint32_t flags);
    virtual void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags);
    virtual void OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags);
    virtual void OnChar(uint32_t character, uint32_t repeat, uint32_t flags);
    virtual void OnKillFocus();

    // ---- hover and focus ------------------------------------------------------------------
    virtual int IsPointInObject(int x, int y, int32_t id);
    virtual int AllowsHover(int32_t id);
    virtual void UpdateHover(int x, int y);
    // Moves the point into the view (minus the view's left and top) and makes it the pointer.
    virtual void SetMousePos(host::POINT* point);
    // Returns the state copy attached to a record this module posted, then the record.
    virtual void FreeEventCopy(LmEvent* record);
    virtual void RefreshHover();
    virtual void EmptyHook(intptr_t) {}
    virtual void ClearHover();
    // The cursor object's answer, or 0 when the system cursor was set (or the cursor is hidden).
    virtual int UpdateCursor();
    virtual void SetHoverDelay(uint32_t ms) { hoverDelay_ = ms; }
    virtual void SetModalObject(int32_t id) { modal_ = id; }
    virtual int32_t SetListener(int32_t id);
    virtual int32_t SetFocusObject(int32_t id);
    virtual void SetCursorHandle(host::HCURSOR cursor);
    // As SetCursorHandle, and the module owns the cursor (one loaded from a file): it is
    // destroyed when another cursor replaces it or the module goes.
    virtual void AdoptCursorHandle(host::HCURSOR cursor);
    virtual void ShowCursor(int show);
    virtual void BindListenerEvent(int32_t trigger, const LmEvent* event);
    virtual void UnbindListenerEvent(int32_t trigger);
    virtual int FireInputEvent(int32_t eventId, int32_t objectId);

    void GetInputState(LmInputState* out) const { *out = state_; }
    const LmInputState& GetState() const { return state_; }
    int32_t GetListener() const { return listener_; }
    int32_t GetModalObject() const { return modal_; }
    bool IsInputEnabled() const { return inputEnabled_ != 0; }
    // Records handed out and not yet given back (tests: nothing leaks from the pools).
    int32_t PendingRecords() const;

private:
    struct PooledRecord;
    struct Pools;

    CLmObjectModule* Objects() const;
    CLmObject* Find(int32_t id) const;
    void FireBoth(int32_t eventId, int32_t first, int32_t second);
    bool HasBinding(int32_t objectId, int32_t eventId) const;
    void ResetSystemCursorCount();

    uint8_t pendingLead_ = 0;
    // The state pool and the record pool. Records still in flight when the module shuts down
    // keep them alive (the object module may deliver them later), see Shutdown.
    Pools* pools_ = nullptr;
    LmInputState state_{};
    int32_t listener_ = 0;
    uint32_t hoverDelay_ = 500;
    uint32_t restMs_ = 0;
    uint32_t lastPressTime_ = 0;
    bool havePress_ = false;  // a recorded press (time 0 is a time, not "none")
    host::POINT lastPress_;
    uint32_t runStamp_ = 0;
    host::HCURSOR cursor_ = 0;
    host::HCURSOR ownedCursor_ = 0;  // cursor_ when the module owns it, else 0
    int cursorShown_ = 1;
    int pointerInside_ = 0;
    int firstPressSeen_ = 0;
    int inputEnabled_ = 1;
    int32_t modal_ = 0;
};
