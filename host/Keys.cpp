/*
 * Translates keys in two directions: from an SDL scan code to a Windows virtual key with its set-1
 * scan code, and from a virtual key back to the scan code. Letters, digits and F1 to F10 are
 * computed from their position in a consecutive range, and the rest is found by a linear search of
 * one table that both directions share. GenericKey folds the left and right modifiers into the one
 * code that messages carry. All of it is stateless, working on constant data.
 */
#include "host/Keys.h"

#include <SDL_scancode.h>

#include <cstddef>

namespace host {
namespace {

// Several keys share a scan code and differ only in ext: 0x47 is Home when extended and keypad 7
// when not, and 0x1C is the keypad or the main Enter. In kKeys the order of rows matters where two
// have the same vk.
struct KeyRow {
    int scancode;
    UINT vk;
    UINT scan;
    bool ext;
};

// Letters and digits are worked out below; this table holds the rest.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false},
    {SDL_SCANCODE_F12, VK_F12, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0x4F, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0x51, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0x4B, false},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0x4D, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0x47, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0x49, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, VK_RMENU, 0x38, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
};

// Set-1 make codes of the letters A..Z.
constexpr unsigned char kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

}  // namespace

// An unknown scan code gives the default KeyInfo with virtualKey 0, which InputRouter::Key
// ignores.
KeyInfo KeyFromSdlScancode(int scancode)
{
    KeyInfo k;
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        int i = scancode - SDL_SCANCODE_A;
        k.virtualKey = 'A' + i;
        // Set-1 codes follow the rows of the keyboard, not the alphabet, so letters need their own
        // table.
        k.scanCode = kLetterScan[i];
        return k;
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        int i = scancode - SDL_SCANCODE_1;  // 1..9 then 0
        // SDL puts 0 after 9, as on the keyboard, while the character codes put it before 1. Key 7
        // has i = 6 and gives '7' and 0x08; key 0 has i = 9 and gives '0' and 0x0B.
        k.virtualKey = i == 9 ? '0' : '1' + i;
        k.scanCode = 0x02 + i;
        return k;
    }
    // Stops at F10 because the set-1 codes run on only from 0x3B to 0x44; F11 and F12 jump to 0x57
    // and 0x58 and are table rows.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        int i = scancode - SDL_SCANCODE_F1;
        k.virtualKey = VK_F1 + i;
        k.scanCode = 0x3B + i;
        return k;
    }
    for (const KeyRow& row : kKeys) {
        if (row.scancode == scancode) {
            k.virtualKey = row.vk;
            k.scanCode = row.scan;
            k.extended = row.ext;
            return k;
        }
    }
    return k;
}

// The virtual key is returned as given, even a generic one such as VK_SHIFT; only the scan code
// and extended bit are looked up.
KeyInfo KeyFromVirtualKey(UINT virtualKey)
{
    KeyInfo k;
    k.virtualKey = virtualKey;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        k.scanCode = kLetterScan[virtualKey - 'A'];
        return k;
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        // The digit 0 comes last in scan order, so it cannot use the formula: '5' gives 0x02 + 4 =
        // 0x06, but '0' is 0x0B.
        k.scanCode = virtualKey == '0' ? 0x0B : 0x02 + (virtualKey - '1');
        return k;
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F10) {
        k.scanCode = 0x3B + (virtualKey - VK_F1);
        return k;
    }
    // The table has only sided modifiers, so a generic one takes the scan code of its left key:
    // VK_CONTROL gives 0x1D, not extended.
    UINT side = virtualKey == VK_SHIFT     ? VK_LSHIFT
                : virtualKey == VK_CONTROL ? VK_LCONTROL
                : virtualKey == VK_MENU    ? VK_LMENU
                                           : virtualKey;
    // The first match wins. VK_RETURN therefore gives the main Enter, because its row stands
    // before the keypad's; moving the rows would change the extended bit.
    for (const KeyRow& row : kKeys) {
        if (row.vk == side) {
            k.scanCode = row.scan;
            k.extended = row.ext;
            return k;
        }
    }
    // A key without a row keeps its virtual key, with scan code 0, the value InputRouter takes as
    // unknown.
    return k;
}

// InputRouter compares the result with its argument to tell whether a key is one of a left and
// right pair, so unpaired keys must come back unchanged.
UINT GenericKey(UINT virtualKey)
{
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey;
    }
}

}  // namespace host
