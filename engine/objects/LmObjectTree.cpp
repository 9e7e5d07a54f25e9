// CLmObject: the child list. Parent links always use the parent's own list (DetachOwnChild),
// never a virtual that a widget forwards, so a child that goes is always forgotten.

#include "engine/objects/LmObject.h"

#include "engine/objects/LmObjectModule.h"

// Returns the new number of children when a link is made. A refused object gives 0, and so does
// one already attached, whose mask is merely replaced.
int CLmObject::AttachChild(CLmObject* object, uint32_t mask)
{
    if (!object || object == this)
        return 0;
    for (LmChildEntry& entry : children_) {
        if (entry.child == object) {
            entry.mask = mask;
            return 0;
        }
    }
    // Refuse a cycle: object must not be this object's ancestor.
    for (CLmObject* p = parent_; p; p = p->parent_) {
        if (p == object)
            return 0;
    }
    // SetParent takes the object off its former parent's list first, so it is never listed under
    // two parents by this call.
    object->SetParent(this);
    // A child joining a parent on the top layer must move there too, or it would be drawn beneath
    // it.
    if ((state_.flags & LM_OBJ_TOP) && state_.layer == kLmTopLayer)
        object->SetTopLayer();
    children_.push_back({object, mask});
    return static_cast<int>(children_.size());
}

// 0 stands both for an unknown child and for a child whose mask is 0.
uint32_t CLmObject::GetChildMask(int id)
{
    for (const LmChildEntry& entry : children_) {
        if (entry.child->GetId() == id)
            return entry.mask;
    }
    return 0;
}

void CLmObject::SetChildMask(int id, uint32_t mask)
{
    for (LmChildEntry& entry : children_) {
        if (entry.child->GetId() == id) {
            entry.mask = mask;
            return;
        }
    }
}

void CLmObject::DetachChild(int id)
{
    DetachOwnChild(id);
}

bool CLmObject::HasChild(int id)
{
    for (const LmChildEntry& entry : children_) {
        if (entry.child->GetId() == id)
            return true;
    }
    return false;
}

// Searches depth first. The recursion ends because AttachChild refuses cycles.
bool CLmObject::IsSelfOrDescendant(int id)
{
    if (GetId() == id)
        return true;
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].child->IsSelfOrDescendant(id))
            return true;
    }
    return false;
}

void CLmObject::DetachAllChildren()
{
    DetachAllOwnChildren();
}

// Unlinks from the old parent but does not enter the new parent's list; AttachChild does that.
// parent_ is cleared before OnChildDetached, so the hook sees the object without a parent.
void CLmObject::SetParent(CLmObject* object)
{
    if (parent_) {
        CLmObject* old = parent_;
        parent_ = nullptr;
        // By pointer, on the old parent's own list: ids may be 0 before registration.
        for (size_t i = 0; i < old->children_.size(); ++i) {
            if (old->children_[i].child == this) {
                old->children_.erase(old->children_.begin() + static_cast<std::ptrdiff_t>(i));
                old->OnChildDetached(this);
                break;
            }
        }
    }
    parent_ = object;
}

// The child is unlinked, not deleted. Its pointer is copied out first, since the entry is gone
// once erased, and the hook runs last.
void CLmObject::DetachOwnChild(int id)
{
    for (size_t i = 0; i < children_.size(); ++i) {
        CLmObject* child = children_[i].child;
        if (child->GetId() == id) {
            children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
            child->ClearParent();
            OnChildDetached(child);
            return;
        }
    }
}

void CLmObject::DetachAllOwnChildren()
{
    // Starting again from the front each time holds no index or iterator across the hook, which
    // may itself change the list.
    while (!children_.empty()) {
        CLmObject* child = children_.front().child;
        children_.erase(children_.begin());
        child->ClearParent();
        OnChildDetached(child);
    }
}

// Compares pointers, so it also works for children that have no id yet.
bool CLmObject::HasOwnChild(const CLmObject* object) const
{
    for (const LmChildEntry& entry : children_) {
        if (entry.child == object)
            return true;
    }
    return false;
}

uint32_t CLmObject::GetOwnChildMask(const CLmObject* object) const
{
    for (const LmChildEntry& entry : children_) {
        if (entry.child == object)
            return entry.mask;
    }
    return 0;
}

void CLmObject::ForwardEvent(LmEvent* event)
{
    if (!event)
        return;
    // Without registration there are no ids to look up, so the children are called directly.
    if (!IsRegistered()) {
        ForChildren(LM_CHILD_EVENTS, [event](CLmObject* c, uint32_t) { c->OnEvent(event); });
        return;
    }
    // A handler may delete this object or its children: walk by ids, looked up each time.
    CLmObjectModule* module = objectModule_;
    // Copied to locals because members cannot be read once a handler has deleted this object.
    const int32_t self = id_;
    std::vector<int32_t> ids;
    ids.reserve(children_.size());
    for (const LmChildEntry& entry : children_) {
        if (entry.mask & LM_CHILD_EVENTS)
            ids.push_back(entry.child->GetId());
    }
    for (int32_t id : ids) {
        // When the object is gone, this is only compared as a pointer and never dereferenced.
        if (module->FindById(self) != this)
            return;
        CLmObject* child = module->FindById(id);
        // An earlier handler may have deleted the child, moved it to another parent or changed its
        // mask. Children added meanwhile do not get this event.
        if (child && child->parent_ == this && (GetOwnChildMask(child) & LM_CHILD_EVENTS))
            child->OnEvent(event);
    }
}
