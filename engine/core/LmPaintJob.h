#pragma once
// The paint job the object module sends the paint module (kLmPaintRenderJob) once per run: the view
// centre, the dirty rectangles in window coordinates and the objects that meet them, back to
// front, each with a copy of its render state. The paint module consumes the job: it returns
// the items to their pool and frees the rectangles and the job (FreePaintJob).
//
// Allocation: NewPaintJob makes the job and its rectangle array; NewDrawItem takes a zero-filled
// item from the pool the job names. Sender and receiver use these, so the two sides agree.

#include <cstdint>

#include "engine/core/LmRenderState.h"
#include "host/Win32Types.h"

class CLmBlockPool;
class CLmPictureFrames;

struct LmDrawItem {
    LmRenderState state;        // x and y window-relative; everything else as the object holds it
    CLmPictureFrames* surface;  // the object's GetSurface()
    LmDrawItem* next;
};

struct LmPaintJob {
    int32_t viewX;  // view centre
    int32_t viewY;
    CLmBlockPool* itemPool;  // where the items come from
    host::RECT* rects;       // window client coordinates
    int32_t rectCount;
    LmDrawItem* items;  // first item, back to front
};

// A job with rectCount zeroed rectangles (null for a negative count or no memory).
LmPaintJob* NewPaintJob(int32_t viewX, int32_t viewY, CLmBlockPool* itemPool, int32_t rectCount);
// A zero-filled item from pool; null when the pool is out of memory.
LmDrawItem* NewDrawItem(CLmBlockPool* pool);
// Returns every item to the job's pool, frees the rectangles and the job. Nothing for null.
void FreePaintJob(LmPaintJob* job);
