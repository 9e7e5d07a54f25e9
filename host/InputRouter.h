#pragma once
// Internal to host/: turns the user's raw input (pointer at a screen point, button, wheel, key,
// committed text, focus) into the window messages Windows would post, for every display
// backend alike. See host/Display.h for the messages and their rules.

#include <array>
#include <cstdint>
#include <string>

#include "host/Win32Types.h"

namespace host {
namespace detail {

enum class RawButton { kLeft, kRight, kMiddle };

class InputRouter {
public:
    // The window a mouse message goes to: the capture window, else the hint when it is shown,
    // else the shown window under the point. 0 when none.
    HWND MouseTarget(HWND hint, POINT screen) const;

    void MouseMove(HWND hint, POINT screen);
    void Button(HWND hint, RawButton button, bool down, POINT screen, DWORD timeMs);
    void Wheel(HWND hint, int delta, POINT screen);
    // scanCode: the PC/AT set-1 scan code (0 when unknown); extended: the E0 prefix keys.
    void Key(HWND hint, UINT virtualKey, UINT scanCode, bool extended, bool down, bool repeat);
    void Text(HWND hint, const std::string& utf8);
    // The application's keyboard focus goes to hwnd, or away from it (0).
    void Focus(HWND hwnd);
    // Shift, Ctrl and Alt as the system reports them (they may have changed while another
    // application had the keyboard).
    void SyncModifiers(bool shift, bool control, bool alt);
    // Lock-key toggles as the system reports them.
    void SetToggled(UINT virtualKey, bool on);

    SHORT KeyState(int virtualKey) const;
    void Reset();

private:
    WPARAM MouseFlags() const;
    HWND KeyTarget(HWND hint) const;
    void SetDown(UINT virtualKey, bool down);

    std::array<std::uint8_t, 256> keys_{};  // 0x80 down, 0x01 toggled
    // The double-click rule's memory: the last press that was not a double click.
    HWND lastHwnd_ = 0;
    int lastButton_ = -1;
    DWORD lastTime_ = 0;
    POINT lastPoint_;
    bool leftTakenByView_ = false;  // the left button's press went to a web view
};

// The client coordinates of a screen point in the window (0,0 for an invalid window).
POINT ScreenToClientPoint(HWND hwnd, POINT screen);

}  // namespace detail
}  // namespace host
