// CLmObjectModule: lifecycle, messages, registry and events. The draw list, dirty rectangles,
// paint job and hit test are in LmObjectModuleDraw.cpp; actions in LmObjectModuleActions.cpp.

#include "engine/objects/LmObjectModule.h"

#include <cstring>
#include <new>

#include "engine/core/GameCore.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmObject.h"

LmEvent* NewHeapEvent(const LmEvent& event)
{
    return new LmEvent(event);
}
void FreeHeapEvent(LmEvent* event)
{
    delete event;
}

// ---- lifecycle ---------------------------------------------------------------------------------
CLmObjectModule::CLmObjectModule()
{
    textRenderer_.Init();
    idMap_.reserve(1024);
}

CLmObjectModule::~CLmObjectModule()
{
    // A module deleted without its Shutdown (never loaded, or refused) still owns its objects.
    if (firstRecord_ || actionPool_)
        Shutdown();
    // Comes after Shutdown because the canvases deleted there were given this renderer's address.
    textRenderer_.Release();
}

CLmObjectModule* CLmObjectModule::Of(GameCore* core)
{
    return core ? dynamic_cast<CLmObjectModule*>(core->GetModule(kId)) : nullptr;
}

int CLmObjectModule::Init()
{
    // The four pools are made and deleted together, so eventPool_ stands for all of them and a
    // repeated Init keeps the existing ones.
    if (!eventPool_) {
        eventPool_ = new CLmBlockPool(sizeof(LmEvent), kPoolItems);
        itemPool_ = new CLmBlockPool(sizeof(LmDrawItem), kPoolItems);
        groupPool_ = new CLmBlockPool(sizeof(LmActionGroup), kPoolItems);
        actionPool_ = new CLmBlockPool(sizeof(LmAction), kPoolItems);
    }
    return 1;
}

void CLmObjectModule::DestroyPools()
{
    // Pending actions, groups, queued events and paint items die with their pools, unfinished.
    actionsHead_ = actionsTail_ = nullptr;
    // These members point into pool blocks, so they are emptied before the pools go.
    currentGroup_ = nullptr;
    created_.clear();
    groups_.clear();
    newGroups_.clear();
    queuedEvents_.clear();
    // The loop works on the addresses of the members so that they end up null, which is how
    // NewAction, QueueEvent and RunActions recognise a module that has been shut down.
    for (CLmBlockPool** pool : {&eventPool_, &itemPool_, &groupPool_, &actionPool_}) {
        if (*pool)
            (*pool)->Reset();
        delete *pool;
        *pool = nullptr;
    }
}

void CLmObjectModule::Shutdown()
{
    // With the pools gone first, an event queued or an action requested while the objects are
    // being destroyed is refused instead of taking a block.
    DestroyPools();
    // No destructor may delete a child now: every object goes on its own.
    for (LmObjectRecord* r = firstRecord_; r; r = r->next)
        r->object->DetachAllOwnChildren();
    // Restarts from the head each time, since no record pointer can be kept across a DeleteObject
    // call.
    while (firstRecord_)
        DeleteObject(firstRecord_->id);
}

void CLmObjectModule::Run()
{
    // Messages come first so that actions they add can run in this pass, and painting comes last
    // so that it sees what the actions changed.
    DrainMessages();
    RunActions();
    BuildPaintJob();
}

int CLmObjectModule::OnMessage(int32_t message, intptr_t p1, intptr_t p2)
{
    switch (message) {
    case kLmMsgDeleteObject:
        DeleteObject(static_cast<int32_t>(p1));
        return 0;
    case kLmMsgQueuedEvent: {
        // With copies 5 and 6 queued, serial 6 frees 5 and delivers 6; a later message for 5 finds
        // no match and does nothing.
        const uint64_t serial = static_cast<uint64_t>(p1);
        // Copies made before a stale serial (there are none in order) are dropped with it.
        while (!queuedEvents_.empty() && queuedEvents_.front().first < serial) {
            if (eventPool_)
                eventPool_->Free(queuedEvents_.front().second);
            queuedEvents_.pop_front();
        }
        if (queuedEvents_.empty() || queuedEvents_.front().first != serial)
            return 1;
        // The event moves to the stack and its block and queue entry are released before delivery,
        // because the handler may queue more events or shut the pools down.
        LmEvent copy = *queuedEvents_.front().second;
        eventPool_->Free(queuedEvents_.front().second);
        queuedEvents_.pop_front();
        DeliverEvent(&copy);
        return 1;
    }
    case kLmMsgDeliverEvent:
        return DeliverEvent(reinterpret_cast<LmEvent*>(p1));
    case kLmMsgQueueEvent:
        return QueueEvent(reinterpret_cast<LmEvent*>(p1));
    case kLmMsgHeapEvent: {
        LmEvent* event = reinterpret_cast<LmEvent*>(p1);
        if (!event)
            return 0;
        // The module owns this event once the message arrives, so it is released afterwards even
        // if the target no longer exists.
        DeliverEvent(event);
        if (p2)
            reinterpret_cast<LmHeapEventRelease>(p2)(0, event, 0);
        else
            FreeHeapEvent(event);
        return 0;
    }
    case kLmMsgInputEvent:
        if (!p1)
            return 0;
        DeliverEvent(reinterpret_cast<LmEvent*>(p1));
        // The event goes back to the input module only after delivery, so it stays valid while the
        // handler reads it.
        PostModuleMessage(kLmInputModuleId, kLmMsgFreeInputEvent, p1, 0);
        return 0;
    case kLmMsgObjectChanged:
        ObjectChanged(reinterpret_cast<CLmObject*>(p1));
        return 0;
    case kLmMsgAddAction:
        AddAction(static_cast<uint64_t>(p1));
        return 0;
    case kLmMsgBeginGroup:
        BeginGroup(static_cast<uint64_t>(p1));
        return 0;
    case kLmMsgNextGroup:
        NextGroup(static_cast<uint64_t>(p1));
        return 0;
    case kLmMsgEndGroup:
        EndGroup();
        return 0;
    case kLmMsgStopAction:
        StopAction(static_cast<uint64_t>(p1));
        return 0;
    case kLmMsgStopGroupTree:
        StopGroupTree(static_cast<uint64_t>(p1));
        return 0;
    case kLmMsgStopObjectActions:
        StopObjectActions(static_cast<int32_t>(p1));
        return 0;
    case kLmMsgRedrawAll:
        RedrawAll();
        return 0;
    default:
        return 0;
    }
}

// ---- registry ----------------------------------------------------------------------------------
void CLmObjectModule::AddObject(CLmObject* object, CLmObject* creator)
{
    if (!object || object->IsRegistered() || !GetCore())
        return;
    LmObjectRecord* record = new LmObjectRecord;
    // Incrementing first makes the first id 1, which leaves 0 free to mean no target.
    ++lastId_;
    object->Attach(GetCore(), static_cast<int32_t>(lastId_));
    // Id 1 gets depth -9999 and id 2 gets -9998, so within a layer a newer object starts in front
    // of older ones.
    object->SetDepth(static_cast<double>(lastId_) - 10000.0);
    record->object = object;
    record->id = object->GetId();
    // Taken after the id and depth are set, because the draw-list insertion below works from this
    // cached state.
    object->GetRenderState(&record->state);
    record->prev = lastRecord_;
    if (lastRecord_)
        lastRecord_->next = record;
    else
        firstRecord_ = record;
    lastRecord_ = record;
    idMap_[record->id] = record;
    if (IsDrawable(record->state)) {
        host::RECT visible = VisibleRect(record->state), inside;
        // An object outside the view is registered but gets no draw-list entry or dirty rectangle
        // here.
        if (host::IntersectRect(&inside, visible, viewRect_)) {
            CLmLockGuard guard(drawLock_);
            AddDirtyRect(inside);
            InsertIntoDrawList(record);
        }
    }
    if (creator && creator->GetHost())
        object->SetHost(creator->GetHost());
    // Called last, when the object can already be found by id and has its creator's host.
    object->OnCreate();
}

CLmObject* CLmObjectModule::CreateObject(CLmObject* creator)
{
    CLmObject* object = new CLmObject;
    AddObject(object, creator);
    // AddObject returns nothing, so registration is the test of success. An object it refused, for
    // instance without a core, still belongs to this method.
    if (!object->IsRegistered()) {
        delete object;
        return nullptr;
    }
    return object;
}

CLmAnimation* CLmObjectModule::CreateAnimation(const LmFrameInfo* info, CLmObject* creator)
{
    CLmAnimation* animation = new CLmAnimation;
    if (info)
        animation->SetFrames(info, 1);
    // The frames are set before this call because AddObject reads the render state and may mark
    // the area for repainting at once.
    AddObject(animation, creator);
    if (!animation->IsRegistered()) {
        delete animation;
        return nullptr;
    }
    return animation;
}

CLmCanvas* CLmObjectModule::CreateCanvas(int w, int h, uint32_t colourKey, CLmObject* creator)
{
    CLmCanvas* canvas = new CLmCanvas;
    // The size is likewise settled before registration; the canvas draws text through the module's
    // shared renderer.
    canvas->Create(w, h, colourKey, &textRenderer_);
    AddObject(canvas, creator);
    if (!canvas->IsRegistered()) {
        delete canvas;
        return nullptr;
    }
    return canvas;
}

// Only mends the list and its two ends; the map entry, the draw list and the record's memory are
// left to the caller.
void CLmObjectModule::UnlinkRecord(LmObjectRecord* record)
{
    if (record->prev)
        record->prev->next = record->next;
    else
        firstRecord_ = record->next;
    if (record->next)
        record->next->prev = record->prev;
    else
        lastRecord_ = record->prev;
    record->prev = record->next = nullptr;
}

void CLmObjectModule::DeleteObject(int32_t id)
{
    auto it = idMap_.find(id);
    if (it == idMap_.end())
        return;
    LmObjectRecord* record = it->second;
    // The record leaves the map and list before the destructor runs, so re-entrant calls can't
    // find a half-destroyed object. An unknown or already deleted id has returned above.
    idMap_.erase(it);
    UnlinkRecord(record);
    {
        CLmLockGuard guard(drawLock_);
        if (record->inDrawList) {
            // Where it was last drawn, and where it stands now if that differs.
            AddDirtyRect(VisibleRect(record->state));
            LmRenderState now;
            record->object->GetRenderState(&now);
            if (IsDrawable(now))
                AddDirtyRect(VisibleRect(now));
        }
        // Draw-list keys hold the object's pointer, so the entry must go before the object does.
        // The lock is released before the destructor, whose nested deletions take it themselves.
        RemoveFromDrawList(record);
    }
    // The destructor detaches the children and deletes the owned ones, re-entering here.
    delete record->object;
    delete record;
}

int32_t CLmObjectModule::FindInputTarget(int32_t id)
{
    // Starts with the object itself and climbs its parents, returning the nearest one that accepts
    // input; an unknown id gives 0.
    for (CLmObject* o = FindById(id); o; o = o->GetParent()) {
        if (o->IsInputTarget())
            return o->GetId();
    }
    return 0;
}

CLmObject* CLmObjectModule::FindByName(const char* name)
{
    if (!name)
        return nullptr;
    // Searches in registration order, so the oldest object wins when names repeat.
    for (LmObjectRecord* r = firstRecord_; r; r = r->next) {
        const char* own = r->object->GetName();
        if (own && std::strcmp(own, name) == 0)
            return r->object;
    }
    return nullptr;
}

CLmObject* CLmObjectModule::FindById(int32_t id)
{
    auto it = idMap_.find(id);
    return it == idMap_.end() ? nullptr : it->second->object;
}

double CLmObjectModule::MaxDepthOfLayer(uint32_t layer)
{
    // Starting at zero sets a floor: a layer holding only depths -9999 and -9998 gives 0, as does
    // an empty one. A NaN depth never passes the comparison.
    double best = 0.0;
    for (LmObjectRecord* r = firstRecord_; r; r = r->next) {
        if (r->object->GetLayer() == layer) {
            const double d = r->object->GetDepth();
            if (d > best)
                best = d;
        }
    }
    return best;
}

// ---- events ------------------------------------------------------------------------------------
int CLmObjectModule::DeliverEvent(LmEvent* event)
{
    if (!event)
        return 0;
    // The target is looked up at delivery time, so an event for a deleted object yields 0 instead
    // of reaching a dead pointer.
    CLmObject* target = FindById(event->targetId);
    return target ? target->OnEvent(event) : 0;
}

int CLmObjectModule::QueueEvent(LmEvent* event)
{
    if (!event || !eventPool_)
        return 0;
    void* block = eventPool_->Alloc(sizeof(LmEvent));
    if (!block)
        return 0;
    // The copy lives in a pool block until its message is handled, so the caller's event may go
    // away at once.
    LmEvent* copy = new (block) LmEvent(*event);
    const uint64_t serial = ++eventSerial_;
    queuedEvents_.emplace_back(serial, copy);
    // Sends the serial and not the block's address, so a message that outlives the pools matches
    // nothing.
    PostModuleMessage(kId, kLmMsgQueuedEvent, static_cast<intptr_t>(serial), 0);
    return 1;
}

// Finish also calls this for an action's done record, whether or not that record was delivered; a
// missing target is passed over silently.
void CLmObjectModule::QueryEvent(LmEvent* event)
{
    if (!event)
        return;
    if (CLmObject* target = FindById(event->targetId))
        target->QueryEvent(event);
}
