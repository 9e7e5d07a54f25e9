// CLmObjectModule: the draw list, the view, dirty rectangles, the paint job and the hit test.
//
// The draw list is ordered by the cached (layer, depth, id): an object moves in it only when
// the module sees it change (Update, registration, relayout), so painting and hit testing walk
// it once without sorting.

#include <cmath>
#include <limits>
#include <new>

#include "engine/core/GameCore.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmShapeGeometry.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Window.h"

namespace {

// A NaN depth fails d == d and becomes infinity, so it sorts last within its layer. NaN itself
// would compare false both ways and break the strict ordering that the draw list needs.
double SortDepth(double d)
{
    return d == d ? d : std::numeric_limits<double>::infinity();
}

bool SameRect(const host::RECT& a, const host::RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// The id breaks ties, so two objects with equal layer and depth still have distinct keys and a
// stable paint order. As (layer, depth, id), (1, 0.5, 7) comes before (1, 0.5, 9), and both come
// before (2, 0.1, 3).
bool CLmObjectModule::DrawKeyLess::operator()(const DrawKey& a, const DrawKey& b) const
{
    if (a.layer != b.layer)
        return a.layer < b.layer;
    if (a.depth != b.depth)
        return a.depth < b.depth;
    return a.id < b.id;
}

// Uses the key cached in the record, not its state, so the result matches the node as it was
// inserted. keyLayer and keyDepth must therefore not change while that node is in the list.
CLmObjectModule::DrawKey CLmObjectModule::KeyOf(LmObjectRecord* record)
{
    return DrawKey{record->keyLayer, record->keyDepth, static_cast<uint32_t>(record->id), record,
                   record->object};
}

bool CLmObjectModule::IsDrawable(const LmRenderState& s)
{
    return s.shown == 1 && !(s.flags & LM_OBJ_HIDDEN);
}

// Bounds of the shape, cut down to the clip rectangle when LM_OBJ_CLIP is set.
host::RECT CLmObjectModule::VisibleRect(const LmRenderState& s) const
{
    host::RECT r = GetShapeBounds(s);
    if (s.flags & LM_OBJ_CLIP) {
        host::RECT out;
        host::IntersectRect(&out, r, s.clip);
        r = out;
    }
    return r;
}

bool CLmObjectModule::MeetsView(const host::RECT& r) const
{
    host::RECT out;
    return host::IntersectRect(&out, r, viewRect_);
}

// Takes the key from record->state, so the state must be up to date before the call. A record
// already listed is first removed under its old key.
void CLmObjectModule::InsertIntoDrawList(LmObjectRecord* record)
{
    if (record->inDrawList)
        RemoveFromDrawList(record);
    record->inDrawList = 1;
    record->keyLayer = record->state.layer;
    record->keyDepth = SortDepth(record->state.depth);
    drawList_.insert(KeyOf(record));
}

void CLmObjectModule::RemoveFromDrawList(LmObjectRecord* record)
{
    if (!record->inDrawList)
        return;
    record->inDrawList = 0;
    drawList_.erase(KeyOf(record));
}

// Compares the state last seen with the present one, queues the areas to repaint, then brings the
// record's place in the draw list up to date.
void CLmObjectModule::ObjectChanged(CLmObject* object)
{
    if (!object)
        return;
    auto it = idMap_.find(object->GetId());
    // The id must lead back to this very object; an unregistered object, or one whose id now
    // belongs to another, is ignored.
    if (it == idMap_.end() || it->second->object != object)
        return;
    LmObjectRecord* record = it->second;
    // AddDirtyRect takes drawLock_ again while this guard holds it, so the lock must be re-entrant
    // for one thread.
    CLmLockGuard guard(drawLock_);
    LmRenderState now;
    object->GetRenderState(&now);
    const host::RECT newRect = VisibleRect(now);
    const host::RECT oldRect = VisibleRect(record->state);
    // A clip-only change keeps the shape but not the visible rectangle: both are repainted.
    if (!IsSameShape(record->state, now) || !SameRect(oldRect, newRect))
        AddDirtyRect(oldRect);
    // Queued even when shape and rectangle are unchanged, so a change of the pixels alone is
    // repainted too.
    AddDirtyRect(newRect);
    if (IsDrawable(now) && MeetsView(newRect)) {
        // Both sides go through SortDepth, so an object whose depth stays NaN compares equal and
        // is not re-keyed at each update.
        const bool keyChanged =
            !record->inDrawList || record->keyLayer != now.layer || record->keyDepth != SortDepth(now.depth);
        record->state = now;
        if (keyChanged) {
            if (record->inDrawList) {
                // Re-key the node in place: no allocation per update.
                auto node = drawList_.extract(KeyOf(record));
                // The cached key may change only here, between extract and insert: extract needs
                // the old key to find the node, and insert needs the new one to place it.
                record->keyLayer = now.layer;
                record->keyDepth = SortDepth(now.depth);
                node.value() = KeyOf(record);
                drawList_.insert(std::move(node));
            } else {
                InsertIntoDrawList(record);
            }
        }
    } else {
        // The state is stored for a hidden or off-view object as well, because the next change
        // takes its old rectangle from it.
        record->state = now;
        RemoveFromDrawList(record);
    }
}

// Queues an area in view coordinates of the world, merging it with the first entry that allows it.
// Entries may still overlap afterwards.
void CLmObjectModule::AddDirtyRect(const host::RECT& r)
{
    host::RECT inside;
    if (!host::IntersectRect(&inside, r, viewRect_))
        return;
    CLmLockGuard guard(drawLock_);
    if (dirtyRects_.empty()) {
        dirtyRects_.push_back(inside);
        return;
    }
    for (host::RECT& e : dirtyRects_) {
        const host::RECT u = host::UnionRect(r, e);
        if (host::IsRectEmpty(u))
            continue;
        // The union equals one of the two when that one contains the other: the larger is kept and
        // the list does not grow.
        if (SameRect(u, r)) {
            e = r;
            return;
        }
        if (SameRect(u, e))
            return;
        // With equal columns or equal rows the union is one strip. {0,0,10,10} and {10,0,20,10}
        // become {0,0,20,10}; a gap between the two would be covered as well.
        if ((r.left == e.left && r.right == e.right) || (r.top == e.top && r.bottom == e.bottom)) {
            e = u;
            return;
        }
    }
    dirtyRects_.push_back(r);
    // Too many entries collapse into a single bounding rectangle, which repaints more but keeps
    // the list bounded.
    if (dirtyRects_.size() > kMaxDirtyRects) {
        host::RECT all = dirtyRects_.front();
        for (const host::RECT& e : dirtyRects_)
            all = host::UnionRect(all, e);
        host::IntersectRect(&all, all, viewRect_);
        dirtyRects_.clear();
        dirtyRects_.push_back(all);
    }
}

// Turns the queued rectangles into a job holding view-relative areas and a chain of items in draw
// order, then hands it to the paint module.
void CLmObjectModule::BuildPaintJob()
{
    // fullRepaint_ only changes how a job is filled; with no queued rectangle there is no job at
    // all.
    if (dirtyRects_.empty() || !itemPool_)
        return;
    GameCore* core = GetCore();
    if (!core)
        return;
    // Minimised: the rectangles wait (merged, bounded) for the window to come back.
    if (host::IsIconic(core->GetWindowHandle()))
        return;
    // Without a paint module nobody would free the job; the rectangles wait for one.
    if (!core->GetModule(kLmPaintModuleId))
        return;
    LmPaintJob* job = nullptr;
    {
        CLmLockGuard guard(drawLock_);
        const bool full = fullRepaint_ != 0;
        job = NewPaintJob(viewX_, viewY_, itemPool_, full ? 1 : static_cast<int32_t>(dirtyRects_.size()));
        // The rectangles stay queued here, so a later call can try again.
        if (!job)
            return;
        if (full) {
            job->rects[0].left = 0;
            job->rects[0].top = 0;
            job->rects[0].right = viewRect_.right - viewRect_.left;
            job->rects[0].bottom = viewRect_.bottom - viewRect_.top;
        } else {
            for (size_t i = 0; i < dirtyRects_.size(); ++i) {
                // World to view coordinates: with viewRect_.left at 100, a left edge of 110
                // becomes 10.
                job->rects[i].left = dirtyRects_[i].left - viewRect_.left;
                job->rects[i].top = dirtyRects_[i].top - viewRect_.top;
                job->rects[i].right = dirtyRects_[i].right - viewRect_.left;
                job->rects[i].bottom = dirtyRects_[i].bottom - viewRect_.top;
            }
        }
        // tail points at the link to fill next, so items are appended in draw order and later ones
        // paint over earlier ones.
        LmDrawItem** tail = &job->items;
        for (const DrawKey& key : drawList_) {
            CLmObject* object = key.object;
            CLmPictureFrames* surface = object->GetSurface();
            if (!surface)
                continue;
            LmRenderState state;
            object->GetRenderState(&state);
            if (!full) {
                bool meets = false;
                for (const host::RECT& r : dirtyRects_) {
                    // Tests the object's current state, rotation included, and one dirty rectangle
                    // that meets it is enough.
                    if (IntersectRotatedRect(r, state)) {
                        meets = true;
                        break;
                    }
                }
                if (!meets)
                    continue;
            }
            LmDrawItem* item = NewDrawItem(itemPool_);
            if (!item)
                break;
            item->state = state;
            // Only the item's own copy of the state is shifted; the object keeps its world
            // position.
            item->state.x -= viewRect_.left;
            item->state.y -= viewRect_.top;
            item->surface = surface;
            *tail = item;
            tail = &item->next;
        }
        dirtyRects_.clear();
    }
    // Sent after the guard's scope has ended, so the receiver does not run under this drawLock_
    // guard. The receiver must free the job.
    core->SendModuleMessage(kLmPaintModuleId, kLmPaintRenderJob, reinterpret_cast<intptr_t>(job), 0);
}

void CLmObjectModule::RedrawAll()
{
    AddDirtyRect(viewRect_);
    BuildPaintJob();
}

// Takes view coordinates and returns the topmost enabled object under the point, or null. The
// whole list is walked, comparing live layers and depths with the best so far.
CLmObject* CLmObjectModule::HitTest(int x, int y)
{
    CLmLockGuard guard(drawLock_);
    const int px = x + viewRect_.left, py = y + viewRect_.top;
    CLmObject* best = nullptr;
    uint32_t bestLayer = 0;
    double bestDepth = minHitDepth_;
    for (const DrawKey& key : drawList_) {
        CLmObject* o = key.object;
        if (!o->IsEnabled() || o->IsMouseTransparent() || !o->ContainsPoint(px, py))
            continue;
        const uint32_t layer = o->GetLayer();
        const double depth = o->GetDepth();
        // On layer 0 a candidate must lie above minHitDepth_; a higher layer wins whatever its
        // depth. On a full tie the object found first is kept.
        if (layer > bestLayer || (layer == bestLayer && depth > bestDepth)) {
            best = o;
            bestLayer = layer;
            bestDepth = depth;
        }
    }
    return best;
}

// ---- view ---------------------------------------------------------------------------------------
void CLmObjectModule::SetViewSize(int w, int h)
{
    // The odd pixel goes to the left and top: with viewX_ 0 and w 801, left is -401 and right is
    // 400.
    viewRect_.left = viewX_ - (w + 1) / 2;
    viewRect_.right = viewRect_.left + w;
    viewRect_.top = viewY_ - (h + 1) / 2;
    viewRect_.bottom = viewRect_.top + h;
    Relayout();
}

void CLmObjectModule::SetViewCentre(int x, int y)
{
    // The shift is taken before viewX_ and viewY_ are overwritten; moving all four edges by it
    // keeps the view size exact.
    const int dx = x - viewX_, dy = y - viewY_;
    viewRect_.left += dx;
    viewRect_.right += dx;
    viewRect_.top += dy;
    viewRect_.bottom += dy;
    viewX_ = x;
    viewY_ = y;
    Relayout();
}

// Rebuilds the draw list from the record chain after the view has changed, and queues the visible
// part of each listed object.
void CLmObjectModule::Relayout()
{
    CLmLockGuard guard(drawLock_);
    drawList_.clear();
    for (LmObjectRecord* r = firstRecord_; r; r = r->next) {
        // The list was just emptied, so the flag must go too, or InsertIntoDrawList would try to
        // erase a node that is gone.
        r->inDrawList = 0;
        r->object->GetRenderState(&r->state);
        if (!IsDrawable(r->state))
            continue;
        host::RECT inside;
        if (host::IntersectRect(&inside, VisibleRect(r->state), viewRect_)) {
            InsertIntoDrawList(r);
            AddDirtyRect(inside);
        }
    }
}

// Position in paint order, 0 being painted first; -1 when the id is not listed.
int CLmObjectModule::DrawIndexOf(int32_t id)
{
    int index = 0;
    for (const DrawKey& key : drawList_) {
        if (key.record->id == id)
            return index;
        ++index;
    }
    return -1;
}

// Checks the records' states rather than the keys, so it also shows a state that changed without a
// re-key. An empty list counts as sorted.
bool CLmObjectModule::IsDrawListSorted()
{
    const LmObjectRecord* prev = nullptr;
    for (const DrawKey& key : drawList_) {
        const LmObjectRecord* r = key.record;
        if (prev) {
            if (r->state.layer < prev->state.layer)
                return false;
            if (r->state.layer == prev->state.layer &&
                SortDepth(r->state.depth) < SortDepth(prev->state.depth))
                return false;
        }
        prev = r;
    }
    return true;
}
