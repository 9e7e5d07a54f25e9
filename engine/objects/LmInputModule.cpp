// CLmInputModule: pooled input records, firing to listener and focus, hover and focus, the
// cursor object, the bindings and the window input the engine window hands over.
//
// Index: CLmModule - helpers - firing - hover and focus - cursor - bindings - window input.
#include "engine/objects/LmInputModule.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Gbk.h"
#include "host/Window.h"

namespace {

// Both pools take the same size because a record carries at most one state copy.
constexpr uint32_t kPoolItems = 64;
constexpr const char* kCursorObjectName = "object_cursor";

// A range test, so it relies on the ids from kLmEvMouseEnter to kLmEvLostFocus staying contiguous.
// Ids inside the range reach an object only through its bindings; ids outside it are posted to the
// object directly (see FireInputEvent).
bool IsInputTrigger(int32_t id)
{
    return id >= kLmEvMouseEnter && id <= kLmEvLostFocus;
}

}  // namespace

// A posted record and the state copy it carries (null when the binding had its own p2), so the
// hand-back releases exactly what was taken and never a binding's own data; and the pools it
// came from, which may belong to an earlier instance of the module.
struct CLmInputModule::PooledRecord {
    // Must stay the first member: the object module is given the address of this event, and
    // FreeEventCopy casts that address back to the whole record.
    LmEvent event;
    LmInputState* copy;
    Pools* pools;
};

// Lives on the heap apart from the module, so that it can outlast it. Every record points back to
// its own Pools, which is how a late hand-back finds the right one after a Shutdown and a new
// Init.
struct CLmInputModule::Pools {
    CLmBlockPool states{sizeof(LmInputState), kPoolItems};
    CLmBlockPool records{sizeof(PooledRecord), kPoolItems};
    int32_t inFlight = 0;  // records posted and not yet handed back (kLmMsgFreeInputEvent)
    bool retired = false;  // the module shut down while records were in flight
};

namespace {

// Pools of shut-down input modules whose records were still posted to the object module: the
// object module reads them when it delivers them, so they are freed only once the last one comes
// back (to any input module of the process). Never destroyed: records may outlive main.
std::vector<void*>& RetiredPools()
{
    // Held as void* because Pools is a private nested type that this free function cannot name.
    static auto* pools = new std::vector<void*>;
    return *pools;
}

}  // namespace

// The arrow is a shared system cursor, so ownedCursor_ stays 0 and the destructor leaves it alone.
CLmInputModule::CLmInputModule() : cursor_(host::LoadCursor(nullptr, host::IDC_ARROW)) {}

CLmInputModule::~CLmInputModule()
{
    // Does nothing when Shutdown has already run, because pools_ is null by then.
    Shutdown();
    if (ownedCursor_ != 0)
        host::DestroyCursor(ownedCursor_);
}

// ---- CLmModule ---------------------------------------------------------------------------------
int CLmInputModule::Init()
{
    // A repeated Init keeps the existing pools and their count; after a Shutdown it starts with
    // fresh ones.
    if (pools_ == nullptr)
        pools_ = new Pools;
    SetInterval(100);
    return 1;
}

void CLmInputModule::Shutdown()
{
    if (pools_ == nullptr)
        return;
    // With nothing in flight no record points into the pools, so they can go at once. Otherwise
    // the last FreeEventCopy deletes them.
    if (pools_->inFlight == 0) {
        delete pools_;
    } else {
        // Freeing them now would leave the object module delivering from freed memory.
        pools_->retired = true;
        RetiredPools().push_back(pools_);
    }
    // Cleared in both cases: from here on FireInputEvent posts nothing, and a later Init does not
    // pick up retired pools.
    pools_ = nullptr;
}

int32_t CLmInputModule::PendingRecords() const
{
    return pools_ != nullptr ? pools_->inFlight : 0;
}

int CLmInputModule::OnMessage(int32_t message, intptr_t p1, intptr_t)
{
    switch (message) {
    case kLmMsgFreeInputEvent:
        // Works even for a record posted before a Shutdown, since the record and not this module
        // says which pools it came from.
        FreeEventCopy(reinterpret_cast<LmEvent*>(p1));
        break;
    case kLmMsgInputEnable:
        inputEnabled_ = 1;
        break;
    case kLmMsgInputDisable:
        inputEnabled_ = 0;
        break;
    default:
        break;
    }
    return 1;
}

void CLmInputModule::Run()
{
    // Messages come first, so an enable or disable and any returned records take effect before the
    // hover work below.
    DrainMessages();
    const uint32_t now = GetLastRunTime();
    // A stamp of 0 means no earlier run, so the first run only records the time and adds nothing
    // to the rest time.
    if (runStamp_ != 0) {
        restMs_ += now - runStamp_;
        // The rested bit limits this to one event per rest. With a delay of 500 and runs 100 ms
        // apart, the fifth addition after the last SetMousePos fires it. The bit is set after
        // firing, so the state copies sent with kLmEvRest do not yet show it.
        if (restMs_ >= hoverDelay_ && (state_.bits & kLmInputRested) == 0) {
            FireBoth(kLmEvRest, listener_, state_.hover);
            state_.bits |= kLmInputRested;
        }
    }
    runStamp_ = now;

    if (CLmObjectModule* objects = Objects()) {
        // While the left button is held the hover object stays fixed, so that a drag keeps its
        // receiver; see also UpdateHover.
        if ((state_.bits & kLmInputLeftDown) == 0) {
            CLmObject* o = objects->HitTest(state_.x, state_.y);
            bool refresh;
            if (state_.hover != 0) {
                // Objects can move, hide or be disabled under a pointer that stays still, and no
                // mouse message reports that. The current hover object is checked again on each
                // run for this reason.
                refresh = o == nullptr || !o->IsShown() || !o->IsNotHidden() || !o->IsEnabled() ||
                          o->GetId() != state_.hover;
            } else {
                // With no hover object, only a visible and enabled object under the pointer is
                // worth a refresh.
                refresh = o != nullptr && o->IsShown() && o->IsNotHidden() && o->IsEnabled();
            }
            if (refresh)
                RefreshHover();
        }
        if (state_.focus != 0) {
            CLmObject* f = objects->FindById(state_.focus);
            // A focus object that was removed or hidden must not go on receiving keys.
            if (f == nullptr || !f->IsShown() || !f->IsNotHidden())
                SetFocusObject(0);
        }
    }

    GameCore* core = GetCore();
    if (core == nullptr)
        return;
    host::POINT cursor;
    host::RECT window;
    if (!host::GetCursorPos(&cursor) || !host::GetWindowRect(core->GetWindowHandle(), &window))
        return;
    // Both values are in screen coordinates, and the rectangle is that of the whole window, frame
    // included. pointerInside_ turns the test into one event per crossing.
    const bool inside = host::PtInRect(window, cursor);
    if (inside && pointerInside_ == 0) {
        // Outside the window other programs set their own cursor shape, so it is set again on
        // entry.
        if (cursorShown_)
            UpdateCursor();
        FireInputEvent(kLmEvCursorEnter, listener_);
        pointerInside_ = 1;
    } else if (!inside && pointerInside_ == 1) {
        FireBoth(kLmEvCursorLeave, listener_, state_.hover);
        pointerInside_ = 0;
    }
}

// ---- helpers ---------------------------------------------------------------------------------
CLmObjectModule* CLmInputModule::Objects() const
{
    return static_cast<CLmObjectModule*>(GetModule(kLmObjectModuleId));
}

CLmObject* CLmInputModule::Find(int32_t id) const
{
    CLmObjectModule* objects = Objects();
    // Id 0 stands for "no object" in listener_, hover and focus. Answering null here lets callers
    // fire to any of them without testing first.
    return objects != nullptr && id != 0 ? objects->FindById(id) : nullptr;
}

void CLmInputModule::FireBoth(int32_t eventId, int32_t first, int32_t second)
{
    // Each call looks up its own target, so a missing listener does not keep the event from the
    // second object. If both ids are the same, that object gets the event twice.
    FireInputEvent(eventId, first);
    FireInputEvent(eventId, second);
}

bool CLmInputModule::HasBinding(int32_t objectId, int32_t eventId) const
{
    CLmObject* o = Find(objectId);
    if (o == nullptr)
        return false;
    for (const LmBinding& b : o->GetBindings()) {
        if (b.trigger == eventId)
            return true;
    }
    return false;
}

// ---- firing ----------------------------------------------------------------------------------
int CLmInputModule::FireInputEvent(int32_t eventId, int32_t objectId)
{
    CLmObject* o = Find(objectId);
    // Covers id 0, an object that no longer exists and a module that is not initialised: the event
    // is dropped and the answer is 0.
    if (o == nullptr || pools_ == nullptr)
        return 0;
    // Events outside the trigger range need no binding: the object itself gets one plain record
    // without a state copy, and p1 and p2 are 0.
    if (!IsInputTrigger(eventId)) {
        auto* r = static_cast<PooledRecord*>(pools_->records.Alloc(sizeof(PooledRecord)));
        if (r == nullptr)
            return 0;
        MakeEvent(r->event, objectId, eventId, 0, 0);
        r->copy = nullptr;
        r->pools = pools_;
        // Counted before posting. The count is what tells Shutdown that the object module still
        // holds addresses inside these pools.
        ++pools_->inFlight;
        PostModuleMessage(kLmObjectModuleId, kLmMsgInputEvent, reinterpret_cast<intptr_t>(&r->event), 0);
        return 1;
    }
    // Walk a snapshot count: a binding added while posting is not visited in this round.
    const std::vector<LmBinding>& bindings = o->GetBindings();
    int fired = 0;
    for (size_t i = 0; i < bindings.size(); ++i) {
        if (bindings[i].trigger != eventId)
            continue;
        auto* r = static_cast<PooledRecord*>(pools_->records.Alloc(sizeof(PooledRecord)));
        auto* copy = static_cast<LmInputState*>(pools_->states.Alloc(sizeof(LmInputState)));
        // If either pool is exhausted, whatever was obtained goes back and this binding misses the
        // event; the loop still tries the others.
        if (r == nullptr || copy == nullptr) {
            pools_->records.Free(r);
            pools_->states.Free(copy);
            continue;
        }
        *copy = state_;
        // The binding's record is copied first and p2 is filled in on the copy, so the binding
        // keeps its 0 and gets fresh state the next time it fires.
        r->event = bindings[i].record;
        if (r->event.p2 == 0) {
            r->event.p2 = reinterpret_cast<intptr_t>(copy);
            r->copy = copy;
        } else {
            // The binding brings its own p2, which must reach the handler unchanged. The state
            // copy is not needed, and r->copy stays null so that the hand-back leaves that p2
            // alone.
            pools_->states.Free(copy);
            r->copy = nullptr;
        }
        r->pools = pools_;
        ++pools_->inFlight;
        ++fired;
        PostModuleMessage(kLmObjectModuleId, kLmMsgInputEvent, reinterpret_cast<intptr_t>(&r->event), 0);
    }
    // Answers 1 if at least one binding was posted. This says nothing about delivery, which
    // happens later in the object module.
    return fired > 0 ? 1 : 0;
}

void CLmInputModule::FreeEventCopy(LmEvent* record)
{
    if (record == nullptr)
        return;
    // Valid only for records made by FireInputEvent, where the event sits at the start of a
    // PooledRecord.
    auto* r = reinterpret_cast<PooledRecord*>(record);
    // Taken from the record and not from pools_, which may be null or belong to a later Init by
    // now.
    Pools* pools = r->pools;
    if (pools == nullptr)
        return;
    // Only the state copy this module attached goes back to the state pool.
    if (r->copy != nullptr)
        pools->states.Free(r->copy);
    r->copy = nullptr;
    r->pools = nullptr;
    pools->records.Free(r);
    if (pools->inFlight > 0)
        --pools->inFlight;
    // Last record of a module that has shut down: the list entry is removed and the pools are
    // deleted. For live pools a count of 0 is the normal idle state and nothing is deleted.
    if (pools->retired && pools->inFlight == 0) {
        std::vector<void*>& retired = RetiredPools();
        retired.erase(std::remove(retired.begin(), retired.end(), pools), retired.end());
        delete pools;
    }
}

// ---- hover and focus -------------------------------------------------------------------------
int CLmInputModule::IsPointInObject(int x, int y, int32_t id)
{
    CLmObject* o = Find(id);
    return o != nullptr && o->ContainsPoint(x, y) ? 1 : 0;
}

int CLmInputModule::AllowsHover(int32_t id)
{
    CLmObjectModule* objects = Objects();
    if (objects == nullptr)
        return 0;
    // Without a modal object every object may be hovered.
    if (modal_ == 0)
        return 1;
    CLmObject* modal = objects->FindById(modal_);
    // A visible modal object limits hover to itself and its descendants.
    if (modal != nullptr && modal->IsShown() && modal->IsNotHidden())
        return modal->IsSelfOrDescendant(id) ? 1 : 0;
    // The modal object is gone or hidden, so the restriction is lifted here, at the first question
    // asked after that, and does not return if the object is shown again.
    modal_ = 0;
    return 1;
}

void CLmInputModule::UpdateHover(int x, int y)
{
    CLmObjectModule* objects = Objects();
    if (objects == nullptr)
        return;
    CLmObject* o = objects->HitTest(x, y);
    if (o == nullptr) {
        // Leaving for empty space fires once, because hover is 0 afterwards.
        if (state_.hover != 0) {
            FireInputEvent(kLmEvMouseLeave, state_.hover);
            state_.hover = 0;
        }
        return;
    }
    const int32_t id = o->GetId();
    if (id == state_.hover) {
        FireInputEvent(kLmEvMouseMove, state_.hover);
        return;
    }
    // A held button keeps the object it was pressed on as the hover object, so the release is sent
    // there even when the pointer is over another one.
    if (state_.bits & (kLmInputLeftDown | kLmInputRightDown))
        return;
    // Forgets the recorded press, so that presses on two different objects are never paired into a
    // double click.
    havePress_ = false;
    lastPressTime_ = 0;
    FireInputEvent(kLmEvMouseLeave, state_.hover);
    if (AllowsHover(id)) {
        // Set before firing, so the state copies sent with the enter and move events already name
        // the new object.
        state_.hover = id;
        FireInputEvent(kLmEvMouseEnter, id);
        FireInputEvent(kLmEvMouseMove, id);
    }
}

void CLmInputModule::SetMousePos(host::POINT* point)
{
    if (CLmObjectModule* objects = Objects()) {
        const host::RECT view = objects->GetViewRect();
        // Changes the caller's point in place; handlers that go on using it afterwards work in
        // view coordinates. With view.left 10, an x of 100 becomes 90, and if the last x was 85,
        // dx is 5.
        point->x -= view.left;
        point->y -= view.top;
    }
    // Any call restarts the rest time, even one with an unchanged position.
    restMs_ = 0;
    state_.dx = point->x - state_.x;
    state_.dy = point->y - state_.y;
    state_.x = point->x;
    state_.y = point->y;
    if ((state_.dx != 0 || state_.dy != 0) && (state_.bits & kLmInputRested)) {
        // Fired before the bit is cleared, so the copies sent with kLmEvRestEnd still show the
        // rested bit.
        FireBoth(kLmEvRestEnd, listener_, state_.hover);
        state_.bits &= ~kLmInputRested;
    }
}

void CLmInputModule::RefreshHover()
{
    OnMouseMove(state_.x, state_.y, 0);
}

void CLmInputModule::ClearHover()
{
    FireInputEvent(kLmEvMouseLeave, state_.hover);
    state_.hover = 0;
}

int32_t CLmInputModule::SetListener(int32_t id)
{
    const int32_t old = listener_;
    // Bindings are held by the object, not by this module, so those made through BindListenerEvent
    // stay with the old listener.
    listener_ = id;
    return old;
}

int32_t CLmInputModule::SetFocusObject(int32_t id)
{
    CLmObjectModule* objects = Objects();
    if (objects == nullptr)
        return 0;
    // The object that takes the focus may differ from the one asked for, as FindInputTarget
    // decides. Id 0 removes the focus.
    const int32_t next = id != 0 ? objects->FindInputTarget(id) : 0;
    // An answer of 0 can mean that nothing changed, that there was no focus before or that there
    // is no object module.
    if (next == state_.focus)
        return 0;
    const int32_t old = state_.focus;
    // The old object loses its flag and is told before the new one gains it, so the two never hold
    // LM_OBJ_FOCUS together through this method.
    if (CLmObject* o = objects->FindById(old)) {
        o->RemoveFlags(LM_OBJ_FOCUS);
        FireInputEvent(kLmEvLostFocus, old);
    }
    if (CLmObject* n = objects->FindById(next)) {
        n->AddFlags(LM_OBJ_FOCUS);
        FireInputEvent(kLmEvGotFocus, next);
    }
    // Assigned after both events, so the state copies sent with them still carry the old focus id.
    state_.focus = next;
    return old;
}

// ---- cursor ----------------------------------------------------------------------------------
int CLmInputModule::UpdateCursor()
{
    if (!cursorShown_)
        return 0;
    if (CLmObjectModule* objects = Objects()) {
        // Looked up by name on each call, so the object may come and go at run time. It is called
        // directly instead of through the queue because its answer is returned to the caller.
        if (CLmObject* c = objects->FindByName(kCursorObjectName)) {
            LmEvent e;
            MakeEvent(e, c->GetId(), kLmEvCursorRefresh, 0, 0);
            return c->OnEvent(&e);
        }
    }
    host::SetCursor(cursor_);
    return 0;
}

void CLmInputModule::SetCursorHandle(host::HCURSOR cursor)
{
    if (cursor == cursor_)
        return;
    // A skin that changes its cursor again and again must not keep every cursor it loaded.
    const host::HCURSOR dropped = ownedCursor_;
    // Ownership is given up before the new handle is stored: a cursor set through this method
    // belongs to the caller unless AdoptCursorHandle claims it afterwards.
    ownedCursor_ = 0;
    cursor_ = cursor;
    // Must come before UpdateCursor, which does nothing while the cursor is hidden.
    ShowCursor(1);
    UpdateCursor();
    // Destroyed last, once cursor_ holds the new handle and UpdateCursor has run.
    if (dropped != 0)
        host::DestroyCursor(dropped);
}

void CLmInputModule::AdoptCursorHandle(host::HCURSOR cursor)
{
    SetCursorHandle(cursor);
    // Also takes ownership when the handle was already the current one and SetCursorHandle
    // returned early.
    if (cursor != 0 && cursor_ == cursor)
        ownedCursor_ = cursor;
}

void CLmInputModule::ShowCursor(int show)
{
    // Reduced to 0 or 1 so that the comparison with cursorShown_ holds for any non-zero argument.
    show = show ? 1 : 0;
    if (show == cursorShown_)
        return;
    cursorShown_ = show;
    if (show) {
        // The system keeps a display counter and shows the cursor while it is 0 or more; each call
        // moves it by one and returns the new value. From -3 the calls return -2, -1 and 0, and
        // the loop ends.
        while (host::ShowCursor(host::TRUE) < 0) {
        }
    } else {
        // The reverse: from 2 the calls return 1, 0 and -1, and the cursor is hidden.
        while (host::ShowCursor(host::FALSE) >= 0) {
        }
    }
}

void CLmInputModule::ResetSystemCursorCount()
{
    while (host::ShowCursor(host::TRUE) < 0) {
    }
}

// ---- bindings --------------------------------------------------------------------------------
void CLmInputModule::BindListenerEvent(int32_t trigger, const LmEvent* event)
{
    // Applies to whichever object is the listener now; without one the call has no effect.
    if (CLmObject* l = Find(listener_))
        l->BindEventRecord(trigger, event);
}

void CLmInputModule::UnbindListenerEvent(int32_t trigger)
{
    if (CLmObject* l = Find(listener_))
        l->UnbindEvent(trigger);
}

// ---- window input ----------------------------------------------------------------------------
void CLmInputModule::OnMouseMove(int x, int y, uint32_t)
{
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    if (state_.bits & kLmInputLeftDown) {
        // A move message without a real change of position fires no drag event.
        if (state_.dx != 0 || state_.dy != 0)
            FireBoth(kLmEvLeftDrag, listener_, state_.hover);
        return;
    }
    if (state_.bits & kLmInputRightDown) {
        if (state_.dx != 0 || state_.dy != 0)
            FireBoth(kLmEvRightDrag, listener_, state_.hover);
        return;
    }
    // The listener hears of every move that is not a drag; UpdateHover then tells the object under
    // the pointer.
    FireInputEvent(kLmEvMouseMove, listener_);
    UpdateHover(p.x, p.y);
}

int CLmInputModule::OnMouseWheel(int x, int y, int delta, uint32_t)
{
    if (!inputEnabled_)
        return 1;
    host::POINT p{x, y};
    // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
    // converted before SetMousePos.
    if (GameCore* core = GetCore())
        host::ScreenToClient(core->GetWindowHandle(), &p);
    SetMousePos(&p);
    // The low 16 bits hold a signed amount: 0xFF88 becomes -120 and 0x0078 becomes 120. An amount
    // of 0 fires nothing.
    const int16_t d = static_cast<int16_t>(delta & 0xFFFF);
    if (d < 0)
        FireBoth(kLmEvWheelTowards, listener_, state_.focus);
    else if (d > 0)
        FireBoth(kLmEvWheelAway, listener_, state_.focus);
    return 1;
}

void CLmInputModule::OnLButtonDown(int x, int y, uint32_t)
{
    // Comes before the enabled test, so it fires even while input is disabled. OnKillFocus resets
    // the flag, which gives one such event per period of window focus.
    if (!firstPressSeen_) {
        FireBoth(kLmEvFirstPress, listener_, state_.hover);
        firstPressSeen_ = 1;
    }
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    state_.bits &= ~kLmInputRested;
    state_.bits |= kLmInputLeftDown;
    const uint32_t now = GetLastRunTime();
    // A second press counts as a double click only at exactly the same point and in less than
    // kDoubleClickMs. After a press at 1000, one at 1499 pairs with it and one at 1500 starts
    // anew. The unsigned difference stays right when the clock wraps.
    if (havePress_ && now - lastPressTime_ < kDoubleClickMs && p.x == lastPress_.x && p.y == lastPress_.y) {
        // Cleared so that a third quick press starts a new pair instead of making another double
        // click.
        havePress_ = false;
        lastPressTime_ = 0;
        const int32_t receivers[2] = {listener_, state_.hover};
        for (int32_t r : receivers) {
            FireInputEvent(kLmEvDoubleClick, r);
            // A receiver without a double-click binding gets a plain press instead, so fast
            // clicking on an ordinary button loses no press. This is decided separately for the
            // listener and the hover object.
            if (!HasBinding(r, kLmEvDoubleClick))
                FireInputEvent(kLmEvLeftDown, r);
        }
    } else {
        havePress_ = true;
        lastPressTime_ = now;
        lastPress_ = p;
        FireBoth(kLmEvLeftDown, listener_, state_.hover);
    }
    // Runs after the press events were posted. A press on empty space passes 0 and removes the
    // focus.
    SetFocusObject(state_.hover);
}

void CLmInputModule::OnLButtonUp(int x, int y, uint32_t)
{
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    state_.bits &= ~(kLmInputLeftDown | kLmInputRested);
    FireInputEvent(kLmEvLeftUp, listener_);
    FireInputEvent(kLmEvButtonUp, listener_);
    FireInputEvent(kLmEvLeftUp, state_.hover);
    // A click needs the release inside the object that was pressed. Press object 5, drag off it
    // and release over 7: object 5 gets kLmEvLeftUp but no kLmEvClick, and 7 gets neither.
    if (IsPointInObject(state_.x, state_.y, state_.hover)) {
        FireInputEvent(kLmEvClick, state_.hover);
        FireInputEvent(kLmEvButtonUp, state_.hover);
    }
    // Hover was fixed during the press. With the button bit cleared above, it can now move to the
    // object under the pointer.
    UpdateHover(p.x, p.y);
}

void CLmInputModule::OnLButtonDblClk(int x, int y, uint32_t)
{
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    state_.bits &= ~(kLmInputLeftDown | kLmInputRested);
    // Unlike OnLButtonDown, this fires both events to each receiver without looking at its
    // bindings.
    FireInputEvent(kLmEvDoubleClick, listener_);
    FireInputEvent(kLmEvLeftDown, listener_);
    FireInputEvent(kLmEvDoubleClick, state_.hover);
    FireInputEvent(kLmEvLeftDown, state_.hover);
}

void CLmInputModule::OnRButtonDown(int x, int y, uint32_t)
{
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    state_.bits &= ~kLmInputRested;
    state_.bits |= kLmInputRightDown;
    FireBoth(kLmEvRightDown, listener_, state_.hover);
}

void CLmInputModule::OnRButtonUp(int x, int y, uint32_t)
{
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    state_.bits &= ~(kLmInputRightDown | kLmInputRested);
    FireInputEvent(kLmEvRightUp, listener_);
    FireInputEvent(kLmEvButtonUp, listener_);
    FireInputEvent(kLmEvRightUp, state_.hover);
    // The same rule as for the left button: the right click counts only if the release falls
    // inside the hover object.
    if (IsPointInObject(state_.x, state_.y, state_.hover)) {
        FireInputEvent(kLmEvRightClick, state_.hover);
        FireInputEvent(kLmEvButtonUp, state_.hover);
    }
}

void CLmInputModule::OnMButtonDown(int x, int y, uint32_t)
{
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    state_.bits &= ~kLmInputRested;
    state_.bits |= kLmInputMiddleDown;
    FireBoth(kLmEvMiddle, listener_, state_.hover);
}

void CLmInputModule::OnMButtonUp(int x, int y, uint32_t)
{
    if (!inputEnabled_)
        return;
    host::POINT p{x, y};
    SetMousePos(&p);
    state_.bits &= ~(kLmInputMiddleDown | kLmInputRested);
    FireBoth(kLmEvMiddle, listener_, state_.hover);
}

void CLmInputModule::OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags)
{
    if (!inputEnabled_)
        return;
    state_.keyFlags = flags;
    state_.bits |= kLmInputKeyDown;
    state_.keyDown = key;
    // keyDown and keyUp do not name the same key: pressing a key removes it from keyUp, and
    // OnKeyUp does the reverse.
    if (state_.keyUp == key)
        state_.keyUp = 0;
    state_.repeat = repeat;
    FireBoth(kLmEvKeyDown, listener_, state_.focus);
}

void CLmInputModule::OnKeyUp(uint32_t key, uint32_t repeat, uint32_t flags)
{
    if (!inputEnabled_)
        return;
    state_.keyFlags = flags;
    state_.bits &= ~kLmInputKeyDown;
    state_.keyUp = key;
    if (state_.keyDown == key)
        state_.keyDown = 0;
    state_.repeat = repeat;
    FireBoth(kLmEvKeyUp, listener_, state_.focus);
}

void CLmInputModule::OnChar(uint32_t character, uint32_t, uint32_t)
{
    if (!inputEnabled_)
        return;
    // Only the low byte is used; a two-byte GBK character arrives as two calls.
    const uint8_t c = static_cast<uint8_t>(character);
    if (pendingLead_ != 0) {
        // Whatever byte follows a lead is taken as its trail, before any other test. For 0xB0 and
        // then 0xA1, the first call fires nothing and the second fires one kLmEvChar with both
        // bytes.
        state_.character[0] = pendingLead_;
        state_.character[1] = c;
        pendingLead_ = 0;
    } else if (host::IsGbkLead(c)) {
        pendingLead_ = c;  // GBK lead byte: the trail follows in the next WM_CHAR
        return;
    } else if (c <= 31) {
        return;
    } else {
        state_.character[0] = c;
        // A zero second byte marks a one-byte character and removes the trail of an earlier one.
        state_.character[1] = 0;
    }
    FireBoth(kLmEvChar, listener_, state_.focus);
}

void CLmInputModule::OnKillFocus()
{
    // Not subject to inputEnabled_, so the state is reset even while input is disabled. Everything
    // is fired before the memset, because the receivers' ids and the state copies come from
    // state_.
    FireBoth(kLmEvFocusLost, listener_, state_.hover);
    // The release will go to another window, so an object still being pressed is given it here. No
    // kLmEvClick is fired.
    if (state_.bits & kLmInputLeftDown)
        FireInputEvent(kLmEvLeftUp, state_.hover);
    if (state_.bits & kLmInputRightDown)
        FireInputEvent(kLmEvRightUp, state_.hover);
    FireInputEvent(kLmEvMouseLeave, state_.hover);
    ClearHover();
    // Must precede the memset: it needs the old focus id to take LM_OBJ_FOCUS off the object and
    // send it kLmEvLostFocus.
    SetFocusObject(0);
    ResetSystemCursorCount();
    std::memset(&state_, 0, sizeof state_);
    // A lead byte left from before must not join up with the first character typed after the
    // window is active again.
    pendingLead_ = 0;
    firstPressSeen_ = 0;
}
