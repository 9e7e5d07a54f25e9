// CLmObject: state, geometry, hit test, default event handler and lifecycle. The tree is in
// LmObjectTree.cpp, the bindings and event sending in LmObjectBindings.cpp.

#include "engine/objects/LmObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/GameCore.h"
#include "engine/core/LmGeometry.h"
#include "engine/core/LmShapeGeometry.h"
#include "engine/objects/LmObjectModule.h"
#include "host/Display.h"

namespace {

// Rounds half away from zero, then truncates: n(t) of the rotated hit test.
int32_t RoundAway(double t)
{
    // 2.5 gives 3 and -2.5 gives -3; 0 becomes -0.5, which truncates back to 0.
    return t > 0 ? LmTruncToInt32(t + 0.5) : LmTruncToInt32(t - 0.5);
}

bool PointIn(const host::RECT& r, int x, int y)
{
    host::POINT p;
    p.x = x;
    p.y = y;
    return host::PtInRect(r, p);
}

}  // namespace

void* LmAllocEventBlock(std::size_t bytes)
{
    // malloc(0) may answer null, so one byte is asked for and null can only mean failure.
    return std::malloc(bytes ? bytes : 1);
}
void LmFreeEventBlock(void* block)
{
    std::free(block);
}

// ---- lifecycle ---------------------------------------------------------------------------------
CLmObject::CLmObject()
{
    // Far off any screen until placed. The first SetPos(100, 50) is therefore a MoveBy(100100,
    // 100050), which children already attached with LM_CHILD_MOVE receive as well.
    state_.x = -100000.0;
    state_.y = -100000.0;
    state_.alpha = 1.0;
}

CLmObject::~CLmObject()
{
    bindings_.clear();
    name_.clear();
    // Leaves the parent's list first, so the parent holds no pointer to an object being destroyed.
    SetParent(nullptr);
    // One child at a time off the front: a child's destructor may delete a sibling, which then
    // leaves this list by itself.
    while (!children_.empty()) {
        const LmChildEntry entry = children_.front();
        children_.erase(children_.begin());
        // Cuts the link back before the deletion, because the child's destructor calls
        // SetParent(nullptr) and must not reach into this half-destroyed object.
        entry.child->ClearParent();
        if ((entry.mask & LM_CHILD_OWNED) && IsRegistered())
            objectModule_->DeleteObject(entry.child->GetId());
    }
}

void CLmObject::Attach(GameCore* core, int32_t id)
{
    core_ = core;
    objectModule_ = CLmObjectModule::Of(core);
    id_ = id;
}

void CLmObject::AddObject(CLmObject* object)
{
    if (objectModule_)
        objectModule_->AddObject(object, this);
}

// ---- geometry ----------------------------------------------------------------------------------
void CLmObject::SetPos(double x, double y)
{
    // Goes through MoveBy so that following children get the same delta and keep their offset from
    // this object.
    MoveBy(x - state_.x, y - state_.y);
}

void CLmObject::MoveBy(double dx, double dy)
{
    state_.x += dx;
    state_.y += dy;
    // The clip moves only when it is both in force and set to follow. Each edge is truncated to a
    // whole pixel: 10 moved by 2.7 becomes 12.
    if ((state_.flags & LM_OBJ_CLIP_FOLLOWS) && (state_.flags & LM_OBJ_CLIP)) {
        state_.clip.left = LmTruncToInt32(state_.clip.left + dx);
        state_.clip.right = LmTruncToInt32(state_.clip.right + dx);
        state_.clip.top = LmTruncToInt32(state_.clip.top + dy);
        state_.clip.bottom = LmTruncToInt32(state_.clip.bottom + dy);
    }
    ForChildren(LM_CHILD_MOVE, [dx, dy](CLmObject* c, uint32_t) { c->MoveBy(dx, dy); });
}

void CLmObject::SetSize(double w, double h)
{
    state_.width = w;
    state_.height = h;
    ForChildren(LM_CHILD_SIZE, [w, h](CLmObject* c, uint32_t) { c->SetSize(w, h); });
}

void CLmObject::SetDepth(double z)
{
    // As a difference, so children with LM_CHILD_DEPTH keep their distance in front of or behind
    // this object.
    DepthBy(z - state_.depth);
}

void CLmObject::DepthBy(double dz)
{
    state_.depth += dz;
    if (state_.depth > kLmMaxDepth)
        state_.depth = kLmMaxDepth;
    ForChildren(LM_CHILD_DEPTH, [dz](CLmObject* c, uint32_t) { c->DepthBy(dz); });
}

void CLmObject::BringToFront()
{
    // In front of its own layer only; DepthBy still caps the result at kLmMaxDepth.
    if (IsRegistered())
        SetDepth(objectModule_->MaxDepthOfLayer(GetLayer()) + 1.0);
}

void CLmObject::Show()
{
    state_.shown = 1;
    // Through ForChildren: a child's Show may make children leave this list.
    ForChildren(0, [this](CLmObject* child, uint32_t mask) {
        if (mask & LM_CHILD_SHOW) {
            child->Show();
        } else if ((mask & LM_CHILD_FOLLOW_VISIBILITY) && (mask & LM_CHILD_REMEMBERED)) {
            // The mark is used up before the child is shown, so a later Show does not bring back a
            // child that was hidden on its own since.
            SetOwnChildMaskBits(child, 0, LM_CHILD_REMEMBERED);
            child->Show();
        }
    });
}

void CLmObject::Hide()
{
    state_.shown = 0;
    ForChildren(0, [this](CLmObject* child, uint32_t mask) {
        if (mask & LM_CHILD_HIDE) {
            child->Hide();
        } else if ((mask & LM_CHILD_FOLLOW_VISIBILITY) && child->IsShown() == 1) {
            SetOwnChildMaskBits(child, LM_CHILD_REMEMBERED, 0);
            child->Hide();
        }
    });
}

void CLmObject::SetOwnChildMaskBits(const CLmObject* child, uint32_t set, uint32_t clear)
{
    // ForChildren hands out copies of the entries, so the stored one has to be found again. A bit
    // in both set and clear ends up cleared.
    for (LmChildEntry& entry : children_) {
        if (entry.child == child) {
            entry.mask = (entry.mask | set) & ~clear;
            return;
        }
    }
}

void CLmObject::SetAlpha(double a)
{
    state_.alpha = a;
    ForChildren(LM_CHILD_ALPHA, [a](CLmObject* c, uint32_t) { c->SetAlpha(a); });
}

void CLmObject::SetAngle(double deg)
{
    RotateBy(deg - state_.angle);
}

void CLmObject::RotateBy(double deg)
{
    // The angle is not wrapped: 350 turned by 20 is 370. Children circle this object's centre and
    // turn by the same amount.
    state_.angle += deg;
    const double cx = state_.x, cy = state_.y;
    ForChildren(LM_CHILD_ROTATE, [cx, cy, deg](CLmObject* c, uint32_t) { c->RotateAbout(cx, cy, deg); });
}

void CLmObject::RotateAbout(double cx, double cy, double deg)
{
    double nx = state_.x, ny = state_.y;
    if (deg != 0) {
        // Screen y grows downwards, so u is measured upwards. A positive angle turns
        // counter-clockwise: a point 10 to the right of the centre goes, at 90 degrees, to 10
        // above it.
        const double dx = state_.x - cx;
        const double u = cy - state_.y;
        const double r = deg * kLmDegreesToRadians;
        nx = cx + dx * std::cos(r) - u * std::sin(r);
        ny = cy - (dx * std::sin(r) + u * std::cos(r));
    }
    // Children that move with this object follow the SetPos, then the turned ones turn about
    // the new centre.
    SetPos(nx, ny);
    RotateBy(deg);
}

void CLmObject::ScaleBy(double sx, double sy)
{
    // Only sizes change, here and in the children; positions stay as they are.
    state_.width *= sx;
    state_.height *= sy;
    ForChildren(LM_CHILD_SCALE, [sx, sy](CLmObject* c, uint32_t) { c->ScaleBy(sx, sy); });
}

void CLmObject::Resize(double w, double h)
{
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    const double oldW = state_.width, oldH = state_.height;
    // A zero side gives no ratio to scale by, so the children take the new size itself. Otherwise
    // they scale in proportion: 100 x 50 to 200 x 50 is ScaleBy(2, 1).
    if (oldW == 0 || oldH == 0)
        ForChildren(LM_CHILD_SCALE, [w, h](CLmObject* c, uint32_t) { c->Resize(w, h); });
    else
        ForChildren(LM_CHILD_SCALE, [=](CLmObject* c, uint32_t) { c->ScaleBy(w / oldW, h / oldH); });
    state_.width = w;
    state_.height = h;
}

void CLmObject::SetClipRect(int left, int top, int right, int bottom)
{
    state_.clip.left = left;
    state_.clip.top = top;
    state_.clip.right = right;
    state_.clip.bottom = bottom;
    AddFlags(LM_OBJ_CLIP);
    ForChildren(LM_CHILD_CLIP, [=](CLmObject* c, uint32_t) { c->SetClipRect(left, top, right, bottom); });
}

void CLmObject::SetVisible(int visible)
{
    // A flag separate from shown: Show and Hide do not touch it, and it is not passed on to
    // children.
    if (visible)
        state_.flags &= ~LM_OBJ_HIDDEN;
    else
        state_.flags |= LM_OBJ_HIDDEN;
    Update();
}

void CLmObject::SetRenderState(const LmRenderState* state)
{
    // Replaces position, size, flags and all the rest at once without going through the setters,
    // so children do not follow.
    if (state)
        state_ = *state;
}

void CLmObject::SetHost(CLmObject* object)
{
    host_ = object;
    // An object may be its own host; it is then stored without the notification.
    if (object && object != this)
        object->OnHostAssigned(this);
}

void CLmObject::SetName(const char* name)
{
    // A null or empty name keeps the old one, so a name cannot be removed this way.
    if (!name || !*name)
        return;
    name_ = name;
}

void CLmObject::Enable(int enable)
{
    if (enable)
        state_.flags |= LM_OBJ_ENABLED;
    else
        state_.flags &= ~LM_OBJ_ENABLED;
    ForChildren(LM_CHILD_ENABLE, [enable](CLmObject* c, uint32_t) { c->Enable(enable); });
}

void CLmObject::SetInputTarget(int flag)
{
    if (flag)
        state_.flags |= LM_OBJ_INPUT_TARGET;
    else
        state_.flags &= ~LM_OBJ_INPUT_TARGET;
}

void CLmObject::SetLayer(uint32_t layer)
{
    state_.layer = layer < kLmMaxLayer ? layer : kLmMaxLayer;
}

void CLmObject::SetTopLayer()
{
    // Written directly, not through SetLayer and its limit, and passed to every child whatever its
    // mask.
    state_.layer = kLmTopLayer;
    state_.flags |= LM_OBJ_TOP;
    ForChildren(0, [](CLmObject* c, uint32_t) { c->SetTopLayer(); });
}

void CLmObject::Update()
{
    // MoveBy, Show, Hide and the like only change the state; the module learns of it here, at
    // once, so callers finish their changes first and then call Update.
    if (IsRegistered())
        objectModule_->OnMessage(kLmMsgObjectChanged, reinterpret_cast<intptr_t>(this), 0);
    ForChildren(LM_CHILD_UPDATE, [](CLmObject* c, uint32_t) { c->Update(); });
}

// ---- queries -----------------------------------------------------------------------------------
LmRenderState* CLmObject::GetRenderState(LmRenderState* out)
{
    if (out)
        *out = state_;
    return out;
}

host::RECT* CLmObject::GetClipRect(host::RECT* out)
{
    if (out)
        *out = state_.clip;
    return out;
}

bool CLmObject::HasFocus()
{
    if (state_.flags & LM_OBJ_FOCUS)
        return true;
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].child->HasFocus())
            return true;
    }
    return false;
}

bool CLmObject::ContainsPoint(int px, int py)
{
    const LmRenderState& s = state_;
    // The clip is tested with the untouched point, as it does not turn with the object.
    if (s.flags & LM_OBJ_CLIP) {
        if (!PointIn(s.clip, px, py))
            return false;
    }
    CLmPictureFrames* surface = nullptr;
    if (s.flags & LM_OBJ_PIXEL_HIT) {
        surface = GetSurface();
        if (!surface)
            return false;
        // A cheap rejection before the pixel test; the bounds are those of the unrotated shape, so
        // it holds only at angle 0.
        if (s.angle == 0 && !PointIn(GetShapeBounds(s), px, py))
            return false;
    } else if (s.angle == 0) {
        return PointIn(GetShapeBounds(s), px, py);
    }
    // The point in the unrotated frame of the shape.
    double X = px, Y = py;
    if (s.angle != 0) {
        // Turns the point back by the object's angle, the reverse of RotateAbout. With the centre
        // at (0, 0) and 90 degrees, the point (0, -10) gives dx 0 and u 10, hence rx 10 and ry 0:
        // it is tested as (10, 0).
        const int32_t ix = LmTruncToInt32(s.x), iy = LmTruncToInt32(s.y);
        const double r = s.angle * kLmDegreesToRadians;
        const double dx = double(px) - ix;
        const double u = double(iy) - py;
        const double rx = dx * std::cos(r) + u * std::sin(r);
        const double ry = u * std::cos(r) - dx * std::sin(r);
        X = double(ix) + RoundAway(rx);
        Y = double(iy) - RoundAway(ry);
    }
    // Offsets from the left and top edges, taken at the pixel's middle: with width 10 and x 100,
    // column 95 gives 0.5 and column 104 gives 9.5.
    const double u = (s.width + 1) * 0.5 + (X - s.x);
    const double v = (s.height + 1) * 0.5 + (Y - s.y);
    if (!surface)
        return 0 <= u && u < s.width && 0 <= v && v <= s.height;
    const int32_t fw = surface->GetWidth(), fh = surface->GetHeight();
    if (fw == 0 || fh == 0)
        return false;
    // Scales back from the shown size to the frame: shown 200 wide from a frame of 100, sx is 2
    // and u 50.5 reads column 25. A zero size would divide by zero below, so it counts as a miss.
    const double sx = s.width / fw, sy = s.height / fh;
    if (sx == 0 || sy == 0)
        return false;
    return surface->HitTestPixel(LmTruncToInt32(u / sx), LmTruncToInt32(v / sy));
}

// ---- events ------------------------------------------------------------------------------------
int CLmObject::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    switch (event->eventId) {
    case kLmEvLeftDown:
        if ((state_.flags & LM_OBJ_CLIP) && (state_.flags & LM_OBJ_DRAG_CONFINE)) {
            // The cursor stays inside the clip rectangle while the button is held.
            host::GetClipCursor(&savedCursorClip_);
            host::RECT confine = state_.clip;
            host::POINT origin;
            // The clip is in client coordinates but ClipCursor wants screen ones: edges 10 and 110
            // in a client area starting at 300 become 310 and 410.
            host::ClientToScreen(core_ ? core_->GetWindowHandle() : host::HWND_NONE, &origin);
            confine.left += origin.x;
            confine.right += origin.x;
            confine.top += origin.y;
            confine.bottom += origin.y;
            host::ClipCursor(&confine);
        }
        break;
    case kLmEvLeftUp:
        // Gives back the cursor clip saved on the button press.
        if ((state_.flags & LM_OBJ_CLIP) && (state_.flags & LM_OBJ_DRAG_CONFINE))
            host::ClipCursor(&savedCursorClip_);
        break;
    case kLmEvLeftDrag:
    case kLmEvDragStep:
        if (event->p2) {
            // The first four int32 of the input state: pointer x, y, then the last change.
            int32_t words[4];
            // p2 holds the address of the input state; a zero p2 moves nothing. Copying the bytes
            // avoids reading the block through a pointer of another type.
            std::memcpy(words, reinterpret_cast<const void*>(event->p2), sizeof(words));
            MoveBy(words[2], words[3]);
            Update();
        }
        break;
    case kLmEvShow:
        Show();
        Update();
        break;
    case kLmEvHide:
        Hide();
        Update();
        break;
    case kLmEvFreeBlock:
    case kLmEvFreeBlock2:
        LmFreeEventBlock(reinterpret_cast<void*>(event->p1));
        // Cleared so that handling the same event again frees null, which does nothing.
        event->p1 = 0;
        break;
    default:
        break;
    }
    return 1;
}

void CLmObject::LockCore()
{
    // Before Attach there is no core, and the call does nothing.
    if (core_)
        core_->Lock();
}

void CLmObject::UnlockCore()
{
    if (core_)
        core_->Unlock();
}
