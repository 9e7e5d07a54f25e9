/*
 * Derives the bar's segment colours from one step per channel, then turns them as a ring without
 * computing them again. SetColors rebuilds the whole ring in its starting position, so calling it
 * during the animation restarts the pattern.
 */
#include "frame/core/WaitBar.h"

namespace {

int Channel(host::COLORREF c, int channel)
{
    return static_cast<int>((c >> (8 * channel)) & 0xFF);
}

// One fade towards the background; never past it.
host::COLORREF Fade(host::COLORREF c, const int* steps, host::COLORREF background)
{
    host::COLORREF out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const int bg = Channel(background, ch);
        // A step is negative where the background is brighter, so subtracting it raises the
        // channel. The check below stops at the background in either direction, which also keeps v
        // within 0..255.
        int v = Channel(c, ch) - steps[ch];
        if ((steps[ch] >= 0 && v < bg) || (steps[ch] < 0 && v > bg))
            v = bg;
        out |= static_cast<host::COLORREF>(v & 0xFF) << (8 * ch);
    }
    return out;
}

}  // namespace

CWaitBar::CWaitBar() = default;

void CWaitBar::SetColors(host::COLORREF foreground, host::COLORREF background)
{
    m_foreground = foreground;
    m_background = background;
    m_colours[m_foregroundPos] = foreground;
    // The division drops the remainder. From 26 to 66 the step is -40 / 3 = -13, giving 26, 39,
    // 52, 65, one short of the background.
    for (int ch = 0; ch < 3; ++ch)
        m_steps[ch] = (Channel(foreground, ch) - Channel(background, ch)) / 3;
    for (int i = m_foregroundPos - 1; i >= 0; --i)
        m_colours[i] = Fade(m_colours[i + 1], m_steps, background);
    // With the foreground at position 3, this side has two fade steps and the left side three.
    for (int i = m_foregroundPos + 1; i < kSegments; ++i)
        m_colours[i] = Fade(m_colours[i - 1], m_steps, background);
}

void CWaitBar::OnTimer()
{
    if (m_forward) {
        const host::COLORREF last = m_colours[kSegments - 1];
        for (int i = kSegments - 1; i > 0; --i)
            m_colours[i] = m_colours[i - 1];
        m_colours[0] = last;
    } else {
        const host::COLORREF first = m_colours[0];
        for (int i = 0; i + 1 < kSegments; ++i)
            m_colours[i] = m_colours[i + 1];
        m_colours[kSegments - 1] = first;
    }
}
