// CLmObjectModule: the action scheduler and action groups.
//
// Index: taking actions and groups - adding - groups (begin, next, end, done) - stops - the run.
//
// Objects and groups that go away while an action runs are the normal case: actions hold their
// target by id and look it up on every run, so an action whose target was deleted ends without
// its done record; a finished action's record is copied and its block returned before the
// record is delivered, so a handler may stop, add or delete anything. Groups that are still
// open (current, or above the current one) are never freed under their builder: a step that
// runs out while it is being filled waits for EndGroup or NextGroup.

#include <cstring>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/objects/LmObject.h"
#include "engine/objects/LmObjectModule.h"

// ---- taking actions and groups -------------------------------------------------------------------
LmAction* CLmObjectModule::NewAction()
{
    if (!actionPool_)
        return nullptr;
    void* block = actionPool_->Alloc(sizeof(LmAction));
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(LmAction));
    LmAction* action = static_cast<LmAction*>(block);
    action->serial = ++serial_;
    created_[action->serial] = action;
    return action;
}

void CLmObjectModule::DiscardAction(LmAction* action)
{
    if (!action || !actionPool_)
        return;
    if (created_.erase(action->serial))
        actionPool_->Free(action);
}

LmActionGroup* CLmObjectModule::NewGroup()
{
    if (!groupPool_)
        return nullptr;
    void* block = groupPool_->Alloc(sizeof(LmActionGroup));
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(LmActionGroup));
    LmActionGroup* group = static_cast<LmActionGroup*>(block);
    group->serial = ++serial_;
    newGroups_[group->serial] = group;
    return group;
}

LmActionGroup* CLmObjectModule::TakeNewGroup(uint64_t handle)
{
    auto it = newGroups_.find(handle);
    if (it == newGroups_.end())
        return nullptr;
    LmActionGroup* group = it->second;
    newGroups_.erase(it);
    groups_[handle] = group;
    return group;
}

int32_t CLmObjectModule::ActionCount()
{
    int32_t count = 0;
    for (LmAction* a = actionsHead_; a; a = a->next) {
        if (!a->stopped && (a->targetId == 0 || FindById(a->targetId)))
            ++count;
    }
    return count;
}

// ---- adding ------------------------------------------------------------------------------------
bool CLmObjectModule::IsActive(const LmActionGroup* group)
{
    for (; group; group = group->parent) {
        if (group->previous)
            return false;
    }
    return true;
}

bool CLmObjectModule::IsOpen(const LmActionGroup* group) const
{
    for (const LmActionGroup* g = currentGroup_; g; g = g->parent) {
        if (g == group)
            return true;
    }
    return false;
}

void CLmObjectModule::AddAction(uint64_t handle)
{
    auto it = created_.find(handle);
    if (it == created_.end())
        return;
    LmAction* action = it->second;
    created_.erase(it);
    action->next = nullptr;
    if (actionsTail_)
        actionsTail_->next = action;
    else
        actionsHead_ = action;
    actionsTail_ = action;
    action->group = currentGroup_;
    if (currentGroup_) {
        ++currentGroup_->pending;
        currentGroup_->finished = 0;
        // A step whose previous step has ended has no previous link left: it starts at once.
        if (!IsActive(currentGroup_))
            action->waiting = 1;
    }
}

// ---- groups ------------------------------------------------------------------------------------
void CLmObjectModule::BeginGroup(uint64_t handle)
{
    LmActionGroup* group = TakeNewGroup(handle);
    if (!group)
        return;
    if (currentGroup_) {
        group->parent = currentGroup_;
        ++currentGroup_->pending;
        currentGroup_->finished = 0;
        LmActionGroup** link = &currentGroup_->firstChild;
        while (*link)
            link = &(*link)->nextSibling;
        *link = group;
    }
    currentGroup_ = group;
    group->previous = nullptr;
    group->pending = 0;
}

void CLmObjectModule::UnlinkFromParent(LmActionGroup* group, LmActionGroup* replacement)
{
    LmActionGroup* parent = group->parent;
    if (!parent)
        return;
    for (LmActionGroup** link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
        if (*link == group) {
            if (replacement) {
                replacement->nextSibling = group->nextSibling;
                *link = replacement;
            } else {
                *link = group->nextSibling;
            }
            return;
        }
    }
}

void CLmObjectModule::FreeGroup(LmActionGroup* group)
{
    // Its handles (and those it took over) die with it.
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (it->second == group)
            it = groups_.erase(it);
        else
            ++it;
    }
    if (currentGroup_ == group)
        currentGroup_ = group->parent;
    groupPool_->Free(group);
}

void CLmObjectModule::NextGroup(uint64_t handle)
{
    LmActionGroup* group = TakeNewGroup(handle);
    if (!currentGroup_) {
        PostErrorNotice(kLmNoticeModuleFault, "can't NextGroup without BeginGroup!");
        if (group)
            FreeGroup(group);
        return;
    }
    if (!group)
        return;
    LmActionGroup* current = currentGroup_;
    if (current->pending > 0) {
        current->nextStep = group;
        group->previous = current;
        group->parent = current->parent;
        currentGroup_ = group;
        group->pending = 0;
        return;
    }
    // The current step is empty (or ran out while open): the new step takes its place.
    if (current->previous)
        current->previous->nextStep = group;
    group->parent = current->parent;
    group->previous = current->previous;
    group->nextStep = current->nextStep;
    group->firstChild = current->firstChild;
    for (LmActionGroup* c = group->firstChild; c; c = c->nextSibling)
        c->parent = group;
    UnlinkFromParent(current, group);
    for (auto& entry : groups_) {
        if (entry.second == current)
            entry.second = group;
    }
    currentGroup_ = nullptr;  // so that FreeGroup leaves currentGroup_ alone
    groupPool_->Free(current);
    currentGroup_ = group;
    group->pending = 0;
    group->finished = 0;
}

void CLmObjectModule::EndGroup()
{
    LmActionGroup* current = currentGroup_;
    if (!current) {
        PostErrorNotice(kLmNoticeModuleFault, "can't EndGroup without BeginGroup!");
        return;
    }
    LmActionGroup* parent = current->parent;
    currentGroup_ = parent;
    if (current->pending > 0)
        return;  // lives on until its items end
    if (current->previous) {
        // An empty last step: dropped, its sequence ends with the previous one.
        current->previous->nextStep = nullptr;
        FreeGroup(current);
        return;
    }
    // Empty (or run out) without a previous step: the whole sequence is over.
    UnlinkFromParent(current, nullptr);
    FreeGroup(current);
    if (parent && --parent->pending == 0)
        GroupDone(parent);
}

void CLmObjectModule::WakeActions()
{
    for (LmAction* a = actionsHead_; a; a = a->next) {
        if (a->waiting && IsActive(a->group))
            a->waiting = 0;
    }
}

void CLmObjectModule::GroupDone(LmActionGroup* group)
{
    if (IsOpen(group)) {
        group->finished = 1;
        return;
    }
    LmActionGroup* parent = group->parent;
    LmActionGroup* next = group->nextStep;
    if (next)
        next->previous = nullptr;
    UnlinkFromParent(group, next);
    // The handles of a finished step now name the rest of its sequence.
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (it->second != group) {
            ++it;
        } else if (next) {
            it->second = next;
            ++it;
        } else {
            it = groups_.erase(it);
        }
    }
    groupPool_->Free(group);
    if (next) {
        WakeActions();
        if (next->pending == 0 && !IsOpen(next))
            GroupDone(next);
    } else if (parent && --parent->pending == 0) {
        GroupDone(parent);
    }
}

// ---- stops -------------------------------------------------------------------------------------
void CLmObjectModule::StopAction(uint64_t handle)
{
    for (LmAction* a = actionsHead_; a; a = a->next) {
        if (a->serial == handle) {
            a->stopped = 1;
            return;
        }
    }
}

void CLmObjectModule::StopGroupTree(uint64_t handle)
{
    auto it = groups_.find(handle);
    if (it == groups_.end())
        return;
    std::vector<LmActionGroup*> tree;
    std::vector<LmActionGroup*> todo{it->second};
    while (!todo.empty()) {
        LmActionGroup* first = todo.back();
        todo.pop_back();
        for (LmActionGroup* step = first; step; step = step->nextStep) {
            tree.push_back(step);
            for (LmActionGroup* c = step->firstChild; c; c = c->nextSibling)
                todo.push_back(c);
        }
    }
    for (LmAction* a = actionsHead_; a; a = a->next) {
        for (LmActionGroup* g : tree) {
            if (a->group == g) {
                a->stopped = 1;
                break;
            }
        }
    }
}

void CLmObjectModule::StopObjectActions(int32_t id)
{
    for (LmAction* a = actionsHead_; a; a = a->next) {
        if (!a->stopped && a->targetId != 0 && a->targetId == id)
            a->stopped = 1;
    }
}

// ---- the run -----------------------------------------------------------------------------------
void CLmObjectModule::Finish(LmAction* action, bool fired)
{
    LmEvent done = action->done;
    LmActionGroup* group = action->group;
    actionPool_->Free(action);
    if (done.eventId != 0) {
        if (fired)
            DeliverEvent(&done);
        if (!actionPool_)
            return;  // a handler shut the module down
        QueryEvent(&done);
    }
    if (!actionPool_ || !group)
        return;
    if (--group->pending == 0)
        GroupDone(group);
}

void CLmObjectModule::RunActions()
{
    if (runningActions_ || !actionPool_)
        return;
    runningActions_ = true;
    const uint32_t now = GetLastRunTime();
    LmAction* prev = nullptr;
    LmAction* a = actionsHead_;
    while (a && actionPool_) {
        bool end = false;
        bool fired = false;
        if (!a->waiting) {
            CLmObject* target = a->targetId ? FindById(a->targetId) : nullptr;
            if (a->targetId && !target)
                a->stopped = 1;
            if (a->stopped) {
                end = true;
            } else if (!a->started || now - a->last >= a->interval) {
                if (!a->started) {
                    a->started = 1;
                    a->start = now;
                }
                a->last = now;
                const int answer = a->callback ? a->callback(target, &a->params, this, now - a->start) : 1;
                if (!actionPool_)
                    break;
                if (a->targetId && !FindById(a->targetId)) {
                    end = true;  // the step deleted its own target: no done record
                } else if (a->stopped) {
                    end = true;
                } else if (answer != 0) {
                    end = fired = true;
                }
            }
        }
        if (!end) {
            prev = a;
            a = a->next;
            continue;
        }
        LmAction* next = a->next;
        if (prev)
            prev->next = next;
        else
            actionsHead_ = next;
        if (actionsTail_ == a)
            actionsTail_ = prev;
        Finish(a, fired);
        if (!actionPool_)
            break;  // a done handler shut the module down: prev died with the pool
        // Anything added meanwhile went to the tail, after prev.
        a = prev ? prev->next : actionsHead_;
    }
    runningActions_ = false;
}
