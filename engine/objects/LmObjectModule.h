#pragma once
// CLmObjectModule: engine module kLmObjectModuleId, "ObjectModule". It owns every registered engine object:
// gives each its id, keeps the objects on screen in a draw list ordered back to front by
// (layer, depth, id), merges the rectangles that need repainting and sends the paint module
// one paint job per run, finds the object under the pointer, delivers and queues events and
// runs the timed actions and action groups. It owns the text renderer that canvases share.
//
// Index: messages - records - the module (registry, view, draw list and paint, events,
// actions). Actions and groups are in LmObjectModuleActions.cpp, the paint job and hit test in
// LmObjectModuleDraw.cpp.
//
// Messages carry ids and handles, never pointers that may be dead when the message arrives:
// kLmMsgDeleteObject carries an object id; kLmMsgAddAction, kLmMsgBeginGroup, kLmMsgNextGroup,
// kLmMsgStopAction and kLmMsgStopGroupTree carry 64-bit handles (all 64 bits); kLmMsgQueuedEvent
// carries the serial of a queued event copy that the module keeps itself.
//
// Performance: the draw list is a balanced tree keyed by the cached (layer, depth, id), so an
// Update re-sorts one object in O(log n) without allocating; the id map is a hash map. Events,
// draw items, groups and actions come from block pools. The dirty list is bounded: beyond 64
// rectangles it collapses to their bounding box (one repaint of that box instead of an endless
// list while the window is minimised).

#include <cstdint>
#include <deque>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/core/LmBlockPool.h"
#include "engine/core/LmEvent.h"
#include "engine/core/LmFrameInfo.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmLock.h"
#include "engine/core/LmModule.h"
#include "engine/core/LmPaintJob.h"
#include "engine/core/LmRenderState.h"
#include "engine/objects/LmAction.h"
#include "engine/objects/LmTextRenderer.h"
#include "host/Win32Types.h"

class CLmObject;
class CLmAnimation;
class CLmCanvas;

// Heap events of kLmMsgHeapEvent: made by NewHeapEvent; the module calls the release function
// with (0, event, 0) after delivering, or FreeHeapEvent without one.
using LmHeapEventRelease = void (*)(int32_t, LmEvent*, int32_t);
LmEvent* NewHeapEvent(const LmEvent& event);
void FreeHeapEvent(LmEvent* event);

// The music module's play-file operation, installed by whoever loads the music module, used by
// the PlaySoundLater action: (name, repeat, completion record or null) -> channel.
using LmSoundPlayer = int (*)(GameCore* core, const char* name, int32_t repeat, const LmEvent* done);

struct LmObjectRecord;

class CLmObjectModule : public CLmModule {
public:
    static constexpr int32_t kId = kLmObjectModuleId;
    static constexpr uint32_t kPoolItems = 64;
    static constexpr size_t kMaxDirtyRects = 64;
    static constexpr double kDefaultMinHitDepth = -9999999.99999;

    CLmObjectModule();
    ~CLmObjectModule() override;

    // ---- CLmModule ------------------------------------------------------------------------
    int Init() override;
    void Shutdown() override;
    void Run() override;
    int32_t GetID() const override { return kId; }
    const char* GetName() const override { return "ObjectModule"; }
    int OnMessage(int32_t message, intptr_t p1, intptr_t p2) override;
    int GetQueueLimit() const override { return 1048576; }

    // ---- registry -------------------------------------------------------------------------
    // Gives object the next id, depth id - 10000, its creator's host, and calls OnCreate. An
    // object that is already registered, or null, is ignored.
    virtual void AddObject(CLmObject* object, CLmObject* creator);
    virtual CLmObject* CreateObject(CLmObject* creator);
    virtual CLmAnimation* CreateAnimation(const LmFrameInfo* info, CLmObject* creator);
    // A canvas of w x h on the module's text renderer (0 x 0 for a size it refuses).
    virtual CLmCanvas* CreateCanvas(int w, int h, uint32_t colourKey, CLmObject* creator);
    // Stops nothing eagerly: actions find their target gone on their next run and end without
    // their done record. Deletes owned children through the destructor (re-entering here).
    virtual void DeleteObject(int32_t id);
    virtual CLmObject* HitTest(int x, int y);
    virtual int32_t FindInputTarget(int32_t id);
    virtual CLmObject* FindByName(const char* name);
    virtual CLmObject* FindById(int32_t id);

    // ---- view -----------------------------------------------------------------------------
    virtual void SetViewSize(int w, int h);
    virtual void SetViewCentre(int x, int y);
    virtual void RedrawAll();
    virtual double MaxDepthOfLayer(uint32_t layer);
    virtual int DrawIndexOf(int32_t id);
    virtual bool IsDrawListSorted();
    virtual void SetMinHitDepth(double depth) { minHitDepth_ = depth; }
    virtual void SetFullRepaint(int on) { fullRepaint_ = on; }

    // ---- actions --------------------------------------------------------------------------
    // A zero-filled action with the next handle, or null once the pools are gone. The caller
    // fills it and posts kLmMsgAddAction with its serial; until then the module keeps it.
    virtual LmAction* NewAction();
    virtual LmActionGroup* NewGroup();
    // Releases an action taken with NewAction that will not be posted.
    void DiscardAction(LmAction* action);

    // ---- events ---------------------------------------------------------------------------
    virtual void ObjectChanged(CLmObject* object);
    virtual int DeliverEvent(LmEvent* event);
    virtual int QueueEvent(LmEvent* event);
    virtual void QueryEvent(LmEvent* event);

    // ---- non-virtual ----------------------------------------------------------------------
    host::RECT GetViewRect() const { return viewRect_; }
    void GetViewRect(host::RECT* out) const { *out = viewRect_; }
    int32_t ObjectCount() const { return static_cast<int32_t>(idMap_.size()); }
    int32_t ActionCount();
    CLmTextRenderer& GetTextRenderer() { return textRenderer_; }
    const std::vector<host::RECT>& GetDirtyRects() const { return dirtyRects_; }
    void AddDirtyRect(const host::RECT& r);
    void BuildPaintJob();
    bool HasPools() const { return actionPool_ != nullptr; }
    // Whether a group handle still names a live group.
    bool IsGroupLive(uint64_t handle) const { return groups_.count(handle) != 0; }
    void SetSoundPlayer(LmSoundPlayer player) { soundPlayer_ = player; }
    LmSoundPlayer GetSoundPlayer() const { return soundPlayer_; }
    // The object module of a core, or null.
    static CLmObjectModule* Of(GameCore* core);

private:
    struct DrawKey {
        uint32_t layer;
        double depth;  // NaN sorts as +infinity, so the order stays strict
        uint32_t id;
        LmObjectRecord* record;
        CLmObject* object;  // here too: the walks of paint and hit test touch no record
    };
    struct DrawKeyLess {
        bool operator()(const DrawKey& a, const DrawKey& b) const;
    };
    using DrawList = std::set<DrawKey, DrawKeyLess>;
    friend struct LmObjectRecord;

    static DrawKey KeyOf(LmObjectRecord* record);
    static bool IsDrawable(const LmRenderState& s);
    host::RECT VisibleRect(const LmRenderState& s) const;
    bool MeetsView(const host::RECT& r) const;
    void InsertIntoDrawList(LmObjectRecord* record);
    void RemoveFromDrawList(LmObjectRecord* record);
    void Relayout();
    void UnlinkRecord(LmObjectRecord* record);
    void DestroyPools();

    // actions (LmObjectModuleActions.cpp)
    void AddAction(uint64_t handle);
    void BeginGroup(uint64_t handle);
    void NextGroup(uint64_t handle);
    void EndGroup();
    void StopAction(uint64_t handle);
    void StopGroupTree(uint64_t handle);
    void StopObjectActions(int32_t id);
    void RunActions();
    void Finish(LmAction* action, bool fired);
    void GroupDone(LmActionGroup* group);
    void FreeGroup(LmActionGroup* group);
    bool IsOpen(const LmActionGroup* group) const;
    static bool IsActive(const LmActionGroup* group);
    void WakeActions();
    void CloseStep(LmActionGroup* group);
    void UnlinkFromParent(LmActionGroup* group, LmActionGroup* replacement);
    LmActionGroup* TakeNewGroup(uint64_t handle);

    // registry
    LmObjectRecord* firstRecord_ = nullptr;
    LmObjectRecord* lastRecord_ = nullptr;
    uint32_t lastId_ = 0;
    std::unordered_map<int32_t, LmObjectRecord*> idMap_;
    DrawList drawList_;
    CLmLock drawLock_;

    CLmBlockPool* eventPool_ = nullptr;
    CLmBlockPool* itemPool_ = nullptr;
    CLmBlockPool* groupPool_ = nullptr;
    CLmBlockPool* actionPool_ = nullptr;

    int32_t viewX_ = 0;
    int32_t viewY_ = 0;
    host::RECT viewRect_;
    std::vector<host::RECT> dirtyRects_;
    CLmTextRenderer textRenderer_;
    int32_t fullRepaint_ = 0;
    double minHitDepth_ = kDefaultMinHitDepth;

    // events queued by QueueEvent, in posting order
    uint64_t eventSerial_ = 0;
    std::deque<std::pair<uint64_t, LmEvent*>> queuedEvents_;

    // actions and groups
    uint64_t serial_ = 0;
    LmActionGroup* currentGroup_ = nullptr;
    LmAction* actionsHead_ = nullptr;
    LmAction* actionsTail_ = nullptr;
    std::unordered_map<uint64_t, LmAction*> created_;         // taken, not yet posted back
    std::unordered_map<uint64_t, LmActionGroup*> groups_;     // live groups by handle (and aliases)
    std::unordered_map<uint64_t, LmActionGroup*> newGroups_;  // taken, not yet begun
    bool runningActions_ = false;
    LmSoundPlayer soundPlayer_ = nullptr;
};

// The module's entry for one object.
struct LmObjectRecord {
    CLmObject* object = nullptr;  // owned by the module
    LmRenderState state{};        // as last seen by the module
    int32_t inDrawList = 0;
    int32_t id = 0;
    uint32_t keyLayer = 0;  // the draw-list key the record was inserted with
    double keyDepth = 0;
    LmObjectRecord* prev = nullptr;  // registration order
    LmObjectRecord* next = nullptr;
};
