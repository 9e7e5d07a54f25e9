#pragma once
// Reading the frame's notification bodies (the sink's zero-padded copies): words at fixed
// offsets, texts that end at the end of their field, and the engine events the handlers send
// to the side bar and the table area.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmObject.h"
#include "frame/core/GameFrameApp.h"
#include "host/Gbk.h"

namespace notifybody {

// The width of a text field whose size the body does not give.
constexpr std::size_t kTextField = 256;

inline int32_t Word(const uint8_t* body, std::size_t at)
{
    int32_t v;
    std::memcpy(&v, body + at, sizeof(v));
    return v;
}

// The text at +at: up to its NUL, and at most field - 1 bytes cut on a whole character when the
// field is full to its end.
inline std::string Text(const uint8_t* body, std::size_t at, std::size_t field = kTextField)
{
    const char* start = reinterpret_cast<const char*>(body + at);
    const std::string_view text(start, strnlen(start, field));
    return std::string(text.substr(0, host::GbkCutLength(text, field - 1)));
}

// Event {target none, id, p1, 0} handed at once to the object; nothing without one.
inline void SendEvent(CLmObject* target, int32_t eventId, intptr_t p1)
{
    if (!target)
        return;
    LmEvent event;
    target->OnEvent(&MakeEvent(event, 0, eventId, p1, 0));
}

inline intptr_t AsP1(const uint8_t* body)
{
    return reinterpret_cast<intptr_t>(body);
}

// A table notice for that many seconds, only while the UI thread has a main window; no icon is
// the empty picture name.
inline void ShowNotice(CGameFrameApp* app, const char* text, int seconds, int style = 1,
                       const char* picture = "")
{
    if (app->GetMainWindow())
        app->ShowTableNotice(text, seconds, style, picture);
}

}  // namespace notifybody
