#pragma once
// Panels make their parts with new and keep them as owned children, so that a panel's parts
// die with it (registering alone does not own).

#include <cstdint>

#include "engine/objects/LmObject.h"

// Registers child with owner as its creator and attaches it owned (with the further mask bits
// given); null, and the child deleted, when it could not be registered.
template <class T>
T* AddOwnedChild(CLmObject* owner, T* child, uint32_t mask = 0)
{
    owner->AddObject(child);
    if (!child->IsRegistered()) {
        delete child;
        return nullptr;
    }
    owner->AttachChild(child, LM_CHILD_OWNED | mask);
    return child;
}
