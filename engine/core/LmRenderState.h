#pragma once
// The render state: the part of an engine object that the object module caches per object and
// that the paint module draws from, with the object flags. (The engine object itself lives in
// engine/objects; the record is here because the paint module reads it.)

#include <cstdint>

#include "host/Win32Types.h"

// Object flags.
constexpr uint32_t LM_OBJ_ENABLED = 0x1;             // can be hit by the pointer
constexpr uint32_t LM_OBJ_CLIP = 0x2;                // drawing and hit testing use the clip rectangle
constexpr uint32_t LM_OBJ_PIXEL_HIT = 0x4;           // hit testing asks the surface for the pixel
constexpr uint32_t LM_OBJ_TOP = 0x40;                // on the top layer
constexpr uint32_t LM_OBJ_MOUSE_TRANSPARENT = 0x80;  // the pointer passes through
constexpr uint32_t LM_OBJ_INPUT_TARGET = 0x100;      // takes keyboard focus for itself and descendants
constexpr uint32_t LM_OBJ_FOCUS = 0x200;             // the input target holding the focus
constexpr uint32_t LM_OBJ_CLIP_FOLLOWS = 0x400;      // with LM_OBJ_CLIP, MoveBy moves the clip along
constexpr uint32_t LM_OBJ_HIDDEN = 0x1000;           // not drawn (SetVisible(0))
constexpr uint32_t LM_OBJ_DRAG_CONFINE = 0x8000;     // cursor confined to the clip while dragging

constexpr uint32_t kLmTopLayer = 1000100;
constexpr uint32_t kLmMaxLayer = 1000000;

struct LmRenderState {
    double x;  // centre
    double y;
    double depth;  // order within a layer; greater is nearer
    double angle;  // degrees
    double alpha;  // 1.0 opaque
    double width;
    double height;
    uint32_t flags;   // LM_OBJ_*
    uint32_t layer;   // 0 .. 1000000, or kLmTopLayer
    int32_t shown;    // 1 after Show, 0 after Hide
    host::RECT clip;  // engine coordinates
};
