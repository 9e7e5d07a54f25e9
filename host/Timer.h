#pragma once
// Window timers with the Windows semantics the engine's 5 ms tick relies on.
//
// A timer belongs to the thread that owns its window (or, for hwnd 0, to the calling thread).
// Its WM_TIMER is never queued: GetMessage/PeekMessage generate it when nothing else is waiting
// (sent, posted, quit and paint come first) and the timer is due. So each timer has at most one
// WM_TIMER pending, and a thread that was blocked for 5 s gets one tick, not a thousand. The next
// due time is counted from the moment the WM_TIMER is generated. Due timers are generated in the
// order of their due times. Time is host::GetTickCount's clock (injectable, host/Clock.h).

#include "host/Win32Types.h"

namespace host {

// The timer procedure: (window, WM_TIMER, timer id, GetTickCount() at generation).
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Starts the timer or, when the window already has one of this id, restarts it with the new
// interval and procedure. With a procedure, the WM_TIMER carries it in lParam and
// DispatchMessage calls it instead of the window procedure. The interval is kept as asked (the
// engine's 5 ms timer runs every 5 ms; Windows would raise it to 10 ms and round it to its
// 15.6 ms clock); 0 becomes 1 ms. Returns the id (nonzero), or 0 for an invalid window. With hwnd 0 the id
// argument is ignored and a new id is made for a thread timer (its WM_TIMER has hwnd 0).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// Stops the timer; FALSE when there is no such timer. A WM_TIMER already retrieved is still
// dispatched, but no longer calls the procedure.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;  // longer intervals are cut to this

}  // namespace host
