// Blocking waits of the display thread that keep the screen alive: while the UI thread sleeps
// or waits for an event (a synchronous request, the hall's sign reply), the notices of other
// threads (host/Notice.h) are repainted at least every 50 ms and the display's event queue is
// drained, so the desktop never sees a hung window. No application message is dispatched: input
// that arrives meanwhile is queued and handled after the wait.
//
// Time is real time, also under a time scale (host/Clock.h); a test that replaces the steady
// clock drives the waits with it instead: they look at it every millisecond of real time, so a
// test that moves the clock never waits for the real one.
#pragma once

#include "host/Win32Types.h"

namespace host {

class Event;

// The repaint period of notices inside the waits.
constexpr DWORD kNoticeRepaintMs = 50;

// Sleeps ms milliseconds (real, or of a test's clock). Off the display thread (or without a
// display) it is a plain sleep on the same clock.
void SleepPumping(DWORD ms);
// Waits until the event is set (consuming an auto-reset one) or timeoutMs passed (real, or of
// a test's clock; INFINITE: no limit). WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a null or
// invalid event.
DWORD WaitForEventPumping(Event* event, DWORD timeoutMs);

// For waits of their own (a socket request's): true on the display thread with a display
// running, where a wait must come back at least every kNoticeRepaintMs and call
// KeepDisplayAlive; off it both do nothing.
bool WaitsKeepDisplayAlive();
// Between the slices of such a wait: notices repainted (every one when force) and the display's
// events queued, none dispatched.
void KeepDisplayAlive(bool force);

}  // namespace host
