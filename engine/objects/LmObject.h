#pragma once
// CLmObject: the base of every scene object of the engine. A rectangle with a centre, a size, a
// rotation, an opacity, a layer and a depth, which the object module registers under an id,
// draws back to front, hit-tests and delivers events to. Objects form a tree (attached
// children follow their parent under a per-child mask) and carry event bindings that turn input
// triggers into events.
//
// Index: flags and masks - records - the class (state, geometry, tree, bindings, queries).
// The tree and binding operations are in LmObjectTree.cpp and LmObjectBindings.cpp.
//
// Ownership: objects are created with new and deleted only by the object module (DeleteObject
// or the DeleteLater action); a parent's deletion takes the children attached with
// LM_CHILD_OWNED with it. Parent links always go through the parent's own child list, so no
// pointer to a deleted object is left behind: a child that goes leaves its parent's list, and
// the parent hears of it through OnChildDetached.
//
// Everything runs on the engine thread; code outside the tick takes the core's tick lock
// through LockCore and UnlockCore.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LmEvent.h"
#include "engine/core/LmGeometry.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmPictureFrames.h"
#include "engine/core/LmRenderState.h"
#include "host/Win32Types.h"

class GameCore;
class CLmObjectModule;
class CLmObject;

// ---- child masks -----------------------------------------------------------------------------
constexpr uint32_t LM_CHILD_OWNED = 0x1;                 // deleted with the parent
constexpr uint32_t LM_CHILD_ROTATE = 0x2;                // parent's RotateBy turns it about the parent
constexpr uint32_t LM_CHILD_ALPHA = 0x8;                 // SetAlpha
constexpr uint32_t LM_CHILD_ENABLE = 0x10;               // Enable
constexpr uint32_t LM_CHILD_UPDATE = 0x20;               // Update
constexpr uint32_t LM_CHILD_SCALE = 0x40;                // ScaleBy, Resize
constexpr uint32_t LM_CHILD_SIZE = 0x80;                 // SetSize
constexpr uint32_t LM_CHILD_FOLLOW_VISIBILITY = 0x1000;  // hidden with the parent, shown again
constexpr uint32_t LM_CHILD_REMEMBERED = 0x2000;         // the mark of the above; set by Hide
constexpr uint32_t LM_CHILD_CLIP = 0x4000;               // SetClipRect
constexpr uint32_t LM_CHILD_DEPTH = 0x8000;              // DepthBy with the same delta
constexpr uint32_t LM_CHILD_MOVE = 0x10000;              // MoveBy with the same delta
constexpr uint32_t LM_CHILD_EVENTS = 0x20000;            // ForwardEvent
constexpr uint32_t LM_CHILD_BINDINGS = 0x40000;          // input-trigger bindings repeated on it
constexpr uint32_t LM_CHILD_SHOW = 0x80000;              // Show
constexpr uint32_t LM_CHILD_HIDE = 0x100000;             // Hide

// The one allocator of the heap blocks that events kLmEvFreeBlock and kLmEvFreeBlock2 give away in p1 (and
// of any other event block that a receiver frees): the receiver calls LmFreeEventBlock.
void* LmAllocEventBlock(std::size_t bytes);
void LmFreeEventBlock(void* block);

constexpr double kLmMaxDepth = 999989.0;

struct LmChildEntry {
    CLmObject* child = nullptr;  // not owned unless the mask has LM_CHILD_OWNED
    uint32_t mask = 0;
};

struct LmBinding {
    int32_t trigger = 0;
    LmEvent record;
};

class CLmObject {
public:
    CLmObject();
    virtual ~CLmObject();
    CLmObject(const CLmObject&) = delete;
    CLmObject& operator=(const CLmObject&) = delete;

    // ---- virtual operations, in slot order --------------------------------------------------
    // Stores the core, its object module and the id; called by the object module only.
    virtual void Attach(GameCore* core, int32_t id);
    // Registers object with this object as its creator; nothing when unregistered.
    virtual void AddObject(CLmObject* object);
    // Called once at the end of registration; subclasses build their children here.
    virtual void OnCreate() {}
    virtual int GetType() { return 1; }
    virtual void SetPos(double x, double y);
    virtual void MoveBy(double dx, double dy);
    virtual void SetSize(double w, double h);
    virtual void SetDepth(double z);
    virtual void DepthBy(double dz);
    virtual void BringToFront();
    virtual void Show();
    virtual void Hide();
    virtual void SetAlpha(double a);
    virtual void SetAngle(double deg);
    virtual void RotateBy(double deg);
    virtual void RotateAbout(double cx, double cy, double deg);
    virtual void ScaleBy(double sx, double sy);
    virtual void Resize(double w, double h);
    virtual void SetClipRect(int left, int top, int right, int bottom);
    virtual void SetVisible(int visible);
    virtual void SetRenderState(const LmRenderState* state);
    virtual void SetHost(CLmObject* object);
    // 0 for null, this object or a cycle; 0 and a new mask for a present child; else the new
    // number of children.
    virtual int AttachChild(CLmObject* object, uint32_t mask);
    virtual uint32_t GetChildMask(int id);
    virtual void SetChildMask(int id, uint32_t mask);
    virtual void DetachChild(int id);
    virtual bool HasChild(int id);
    virtual bool IsSelfOrDescendant(int id);
    virtual void DetachAllChildren();
    virtual void ClearParent() { parent_ = nullptr; }
    virtual void SetParent(CLmObject* object);
    virtual void ForwardEvent(LmEvent* event);
    virtual void SetName(const char* name);
    virtual void Enable(int enable);
    virtual void EnableDrag(int enable);
    virtual void SetInputTarget(int flag);
    virtual void SetFlags(uint32_t flags) { state_.flags = flags; }
    virtual void AddFlags(uint32_t flags) { state_.flags |= flags; }
    virtual void RemoveFlags(uint32_t flags) { state_.flags &= ~flags; }
    virtual void SetLayer(uint32_t layer);
    virtual void SetTopLayer();
    virtual void Update();
    virtual int OnEvent(LmEvent* event);
    virtual int QueryEvent(LmEvent*) { return 1; }
    virtual CLmObject* GetHost() { return host_; }
    virtual LmRenderState* GetRenderState(LmRenderState* out);
    virtual int GetId() { return id_; }
    virtual CLmObject* GetParent() { return parent_; }
    virtual int QueryValue(int) { return 0; }
    virtual bool ContainsPoint(int x, int y);
    virtual int IsShown() { return state_.shown; }
    virtual bool IsNotHidden() { return (state_.flags & LM_OBJ_HIDDEN) == 0; }
    virtual bool IsEnabled() { return (state_.flags & LM_OBJ_ENABLED) != 0; }
    virtual bool IsMouseTransparent() { return (state_.flags & LM_OBJ_MOUSE_TRANSPARENT) != 0; }
    virtual bool HasFocus();
    virtual bool IsInputTarget() { return (state_.flags & LM_OBJ_INPUT_TARGET) != 0; }
    virtual double GetX() { return state_.x; }
    virtual double GetY() { return state_.y; }
    virtual double GetDepth() { return state_.depth; }
    virtual double GetDepthAbove() { return state_.depth + 1e-7; }
    virtual double GetWidth() { return state_.width; }
    virtual double GetHeight() { return state_.height; }
    virtual double GetAlpha() { return state_.alpha; }
    virtual double GetAngle() { return state_.angle; }
    virtual host::RECT* GetClipRect(host::RECT* out);
    virtual uint32_t GetFlags() { return state_.flags; }
    virtual uint32_t GetLayer() { return state_.layer; }
    virtual double GetLeft() { return state_.x - state_.width * 0.5; }
    virtual double GetRight() { return state_.x + state_.width * 0.5; }
    virtual double GetTop() { return state_.y - state_.height * 0.5; }
    virtual double GetBottom() { return state_.y + state_.height * 0.5; }
    // The picture the paint module draws; null in the base, so a plain object is never drawn.
    virtual CLmPictureFrames* GetSurface() { return nullptr; }
    virtual void OnHostAssigned(CLmObject*) {}
    // Called on this object after a child left its own child list (detached, moved to another
    // parent or deleted); a widget forgets its content here.
    virtual void OnChildDetached(CLmObject*) {}

    // ---- non-virtual ----------------------------------------------------------------------
    GameCore* GetCore() const { return core_; }
    CLmObjectModule* GetObjectModule() const { return objectModule_; }
    bool IsRegistered() const { return objectModule_ != nullptr && id_ != 0; }
    const char* GetName() const { return name_.empty() ? nullptr : name_.c_str(); }

    // Delivers at once (the target's OnEvent answer) / queues for the module's next run (1).
    // 0 from an unregistered sender or for a zero target or event id.
    int SendEvent(LmEvent* event);
    int PostEvent(LmEvent* event);

    void BindEventRecord(int32_t trigger, const LmEvent* record);
    void BindEvent(int32_t trigger, int32_t targetId, int32_t eventId, intptr_t p1, intptr_t p2);
    void BindEventToSelf(int32_t trigger);
    void UnbindEvent(int32_t trigger);
    LmEvent* FindBinding(int32_t trigger);
    LmEvent* FindNextBinding(int32_t trigger, int* position);
    const std::vector<LmBinding>& GetBindings() const { return bindings_; }

    // The object's own child list, never forwarded: parent links, content links and shutdown
    // use these.
    void DetachOwnChild(int id);
    void DetachAllOwnChildren();
    bool HasOwnChild(const CLmObject* object) const;
    uint32_t GetOwnChildMask(const CLmObject* object) const;
    const std::vector<LmChildEntry>& GetChildren() const { return children_; }

    void LockCore();
    void UnlockCore();

protected:
    LmRenderState state_{};

private:
    // Sets and clears bits of the mask of child in this object's own list.
    void SetOwnChildMaskBits(const CLmObject* child, uint32_t set, uint32_t clear);
    // Runs fn on every child whose mask has all of bits, in list order; a child that leaves
    // the list meanwhile is not visited.
    template <class Fn>
    void ForChildren(uint32_t bits, Fn fn);

    GameCore* core_ = nullptr;
    CLmObjectModule* objectModule_ = nullptr;
    int32_t id_ = 0;
    CLmObject* parent_ = nullptr;
    CLmObject* host_ = nullptr;
    std::vector<LmChildEntry> children_;
    std::vector<LmBinding> bindings_;
    std::string name_;
    host::RECT savedCursorClip_;  // the cursor clip in force when a confined drag began
};

template <class Fn>
void CLmObject::ForChildren(uint32_t bits, Fn fn)
{
    for (size_t i = 0; i < children_.size(); ++i) {
        const LmChildEntry entry = children_[i];
        if ((entry.mask & bits) != bits)
            continue;
        fn(entry.child, entry.mask);
        // The call may have made children leave: go on after the visited one, or at the
        // place it left (unsigned wrap at 0 is undone by ++i).
        if (i < children_.size() && children_[i].child == entry.child)
            continue;
        size_t j = 0;
        while (j < children_.size() && children_[j].child != entry.child)
            ++j;
        i = (j < children_.size()) ? j : i - 1;
    }
}
