/*
 * Builds a recursive lock with an owner test from a host critical section, an owner mark and an
 * entry count.
 */
#include "engine/core/LmLock.h"

namespace {

// Its address tells the threads apart without asking the host for thread ids.
thread_local char t_threadMark;

const void* CallerMark()
{
    return &t_threadMark;
}

}  // namespace

CLmLock::~CLmLock()
{
    if (IsHeldByCaller()) {
        while (count_ > 0) {
            --count_;
            section_.Leave();
        }
        owner_.store(nullptr, std::memory_order_relaxed);
    }
}

bool CLmLock::IsHeldByCaller() const
{
    // Relaxed order is enough: a thread finds its own mark here only if it stored it itself.
    return owner_.load(std::memory_order_relaxed) == CallerMark();
}

void CLmLock::Lock()
{
    section_.Enter();
    if (count_++ == 0)
        owner_.store(CallerMark(), std::memory_order_relaxed);
}

void CLmLock::Unlock()
{
    if (!IsHeldByCaller())
        return;
    // The mark is cleared before the section is left; later it could wipe out the next owner's.
    if (--count_ == 0)
        owner_.store(nullptr, std::memory_order_relaxed);
    section_.Leave();
}
