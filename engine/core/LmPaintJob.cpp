// Allocation of paint jobs and draw items, shared by the object module and the paint module.

#include "engine/core/LmPaintJob.h"

#include <cstring>
#include <new>

#include "engine/core/LmBlockPool.h"

// Builds and releases paint jobs and their items so that a caller gets a complete job or null:
// when the rectangle array fails, the job made before it is deleted. A new job has no items;
// FreePaintJob walks the list hung on it later and gives each block to the pool named in the job.
LmPaintJob* NewPaintJob(int32_t viewX, int32_t viewY, CLmBlockPool* itemPool, int32_t rectCount)
{
    if (rectCount < 0)
        return nullptr;
    LmPaintJob* job = new (std::nothrow) LmPaintJob{viewX, viewY, itemPool, nullptr, rectCount, nullptr};
    if (!job)
        return nullptr;
    if (rectCount > 0) {
        job->rects = new (std::nothrow) host::RECT[size_t(rectCount)]();
        if (!job->rects) {
            delete job;
            return nullptr;
        }
    }
    return job;
}

LmDrawItem* NewDrawItem(CLmBlockPool* pool)
{
    if (!pool)
        return nullptr;
    void* block = pool->Alloc(sizeof(LmDrawItem));
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(LmDrawItem));
    return new (block) LmDrawItem{};
}

void FreePaintJob(LmPaintJob* job)
{
    if (!job)
        return;
    for (LmDrawItem* item = job->items; item;) {
        // The link is read first because the item's block belongs to the pool again after Free.
        LmDrawItem* next = item->next;
        if (job->itemPool)
            job->itemPool->Free(item);
        item = next;
    }
    delete[] job->rects;
    delete job;
}
