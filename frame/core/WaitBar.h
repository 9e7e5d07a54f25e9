// The wait notice's animated bar: six segments whose colours fade from the foreground colour
// towards the background on both sides and rotate one place per tick.
#pragma once

#include <cstdint>

#include "host/Win32Types.h"

class CWaitBar {
public:
    static constexpr int kSegments = 6;
    static constexpr host::UINT_PTR kTimerId = 1;
    static constexpr host::UINT kTickMs = 200;

    CWaitBar();

    // The foreground colour goes to segment m_foregroundPos; the others fade towards the
    // background in steps of a third of the difference.
    void SetColors(host::COLORREF foreground, host::COLORREF background);
    // One tick: forward, each colour moves one segment to the right and the rightmost becomes
    // the leftmost; backward the other way.
    void OnTimer();

    const host::COLORREF* Colours() const { return m_colours; }
    host::COLORREF GetForeground() const { return m_foreground; }
    host::COLORREF GetBackground() const { return m_background; }
    int GetStep(int channel) const { return m_steps[channel]; }

private:
    host::COLORREF m_colours[kSegments] = {};
    host::COLORREF m_foreground = 0;
    host::COLORREF m_background = 0xFFFFFF;
    int m_horizontal = 1;
    int m_forward = 1;
    int m_foregroundPos = 3;
    int m_steps[3] = {};  // red, green, blue
};
