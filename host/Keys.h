#pragma once
// Virtual keys of the keyboard: SDL's scan codes (USB usage ids, layout independent) to the
// Windows virtual-key codes a US layout gives, and the PC/AT set-1 scan code that Windows puts
// in the lParam of key messages.

#include "host/Win32Types.h"

namespace host {

// Punctuation keys of the US layout.
constexpr UINT VK_OEM_1 = 0xBA;       // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
constexpr UINT VK_OEM_2 = 0xBF;       // /?
constexpr UINT VK_OEM_3 = 0xC0;       // `~
constexpr UINT VK_OEM_4 = 0xDB;       // [{
constexpr UINT VK_OEM_5 = 0xDC;       // \|
constexpr UINT VK_OEM_6 = 0xDD;       // ]}
constexpr UINT VK_OEM_7 = 0xDE;       // '"

struct KeyInfo {
    UINT virtualKey = 0;  // 0: no Windows key
    UINT scanCode = 0;    // set-1 make code
    bool extended = false;
};

// The key of an SDL scan code (SDL_Scancode value). Left and right Shift, Ctrl and Alt answer
// VK_LSHIFT, VK_RSHIFT ... (messages carry VK_SHIFT, VK_CONTROL, VK_MENU; see GenericKey).
KeyInfo KeyFromSdlScancode(int scancode);
// Scan code and extended bit of a virtual key (the first key that gives it).
KeyInfo KeyFromVirtualKey(UINT virtualKey);
// VK_LSHIFT/VK_RSHIFT -> VK_SHIFT, the Ctrl and Alt pairs likewise; other keys as they are.
UINT GenericKey(UINT virtualKey);

}  // namespace host
