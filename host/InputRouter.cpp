/*
 * Keeps one table of key and button states and turns each raw input event into queued window
 * messages. Every event first picks a target window; mouse events prefer the capture window, while
 * keys, text and the wheel prefer the focus window. Presses and releases update the table before a
 * message is built, because the flags in wParam and lParam are read back from it. Key supplies key
 * messages and control characters, Text supplies printable characters, and the two do not overlap.
 * Focus, SyncModifiers, SetToggled and Reset correct the table without posting any input message.
 */
#include "host/InputRouter.h"

#include <cstdlib>

#include "host/DisplayBackend.h"
#include "host/Gbk.h"
#include "host/Keys.h"
#include "host/Window.h"

namespace host {
namespace detail {
namespace {

constexpr UINT HTCLIENT = 1;

// Windows' double-click box is SM_CXDOUBLECLK x SM_CYDOUBLECLK (4 x 4) centred on the first press.
constexpr int kDoubleClickHalfBox = 2;

// These four arrays are indexed by the value of RawButton, so their order must match left, right,
// middle.
constexpr UINT kDownMessage[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr UINT kUpMessage[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
constexpr UINT kDblMessage[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
constexpr UINT kButtonKey[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

// Each coordinate is cut to 16 bits, so a negative one, as a captured drag can give, survives as
// two's complement: -3 becomes 0xFFFD and reads back as -3 when taken as a signed short.
LPARAM PointParam(POINT p)
{
    return MAKELPARAM(static_cast<unsigned>(p.x) & 0xFFFF, static_cast<unsigned>(p.y) & 0xFFFF);
}

// Decodes one UTF-8 sequence at text[i]; advances i; U+FFFD for a broken one.
char32_t NextCodePoint(const std::string& text, std::size_t& i)
{
    unsigned char b = static_cast<unsigned char>(text[i++]);
    if (b < 0x80)
        return b;
    // Counts the continuation bytes from the lead byte; a stray continuation byte (0x80 to 0xBF)
    // gives -1. Leads above 0xF4 would pass U+10FFFF.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || b > 0xF4)
        return 0xFFFD;
    // Keeps the payload bits of the lead. E4 B8 AD has extra = 2 and mask 0x0F: 4, then 0x138,
    // then 0x4E2D.
    char32_t cp = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size())
            return 0xFFFD;
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The offending byte is not consumed, so the next call decodes it as the start of a new
        // sequence.
        if ((c & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

UINT OtherSide(UINT vk)
{
    switch (vk) {
    case VK_LSHIFT:
        return VK_RSHIFT;
    case VK_RSHIFT:
        return VK_LSHIFT;
    case VK_LCONTROL:
        return VK_RCONTROL;
    case VK_RCONTROL:
        return VK_LCONTROL;
    case VK_LMENU:
        return VK_RMENU;
    case VK_RMENU:
        return VK_LMENU;
    default:
        return vk;
    }
}

}  // namespace

POINT ScreenToClientPoint(HWND hwnd, POINT screen)
{
    RECT r;
    POINT p;
    if (!GetWindowRect(hwnd, &r))
        return p;
    // Client coordinates are measured from the window rectangle's own corner; no frame or caption
    // is subtracted.
    p.x = screen.x - r.left;
    p.y = screen.y - r.top;
    return p;
}

// A capture window need only exist, not be shown, and wins even when the point lies outside it.
HWND InputRouter::MouseTarget(HWND hint, POINT screen) const
{
    HWND capture = GetCapture();
    if (capture != 0 && IsWindow(capture))
        return capture;
    if (hint != 0 && IsShownWindow(hint))
        return hint;
    return ShownWindowAt(screen);
}

WPARAM InputRouter::MouseFlags() const
{
    WPARAM f = 0;
    if (keys_[VK_LBUTTON] & 0x80)
        f |= MK_LBUTTON;
    if (keys_[VK_RBUTTON] & 0x80)
        f |= MK_RBUTTON;
    if (keys_[VK_MBUTTON] & 0x80)
        f |= MK_MBUTTON;
    if (keys_[VK_SHIFT] & 0x80)
        f |= MK_SHIFT;
    if (keys_[VK_CONTROL] & 0x80)
        f |= MK_CONTROL;
    return f;
}

// WM_SETCURSOR is sent, so it is handled before the move is queued; while a window has the capture
// it is skipped.
void InputRouter::MouseMove(HWND hint, POINT screen)
{
    HWND target = MouseTarget(hint, screen);
    if (target == 0)
        return;
    if (GetCapture() == 0) {
        SendMessage(target, WM_SETCURSOR, static_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
    PostMessage(target, WM_MOUSEMOVE, MouseFlags(), PointParam(ScreenToClientPoint(target, screen)));
}

// The double-click test subtracts unsigned times, so it still holds when the millisecond clock
// wraps to 0.
void InputRouter::Button(HWND hint, RawButton button, bool down, POINT screen, DWORD timeMs)
{
    int b = static_cast<int>(button);
    HWND target = MouseTarget(hint, screen);
    // Recorded before the target check, so the state stays right with no window there, and before
    // MouseFlags: a press carries its own button's flag and a release does not.
    SetDown(kButtonKey[b], down);
    if (target == 0)
        return;
    const POINT client = ScreenToClientPoint(target, screen);
    if (!down) {
        // The release of a press a web view took is the view's too.
        if (button == RawButton::kLeft && leftTakenByView_) {
            leftTakenByView_ = false;
            return;
        }
        PostMessage(target, kUpMessage[b], MouseFlags(), PointParam(client));
        return;
    }
    // A web view over the window hears its presses first, as a child window would.
    if (button == RawButton::kLeft) {
        leftTakenByView_ = OfferPressToWebView(target, client);
        if (leftTakenByView_) {
            // Forgets the earlier press, so that one before and one after the view's press cannot
            // pair up.
            lastButton_ = -1;
            return;
        }
    }
    if (GetCapture() == 0) {
        SendMessage(target, WM_SETCURSOR, static_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, kDownMessage[b]));
    }
    // Windows' rule: same window and button, within the double-click time, inside the box.
    bool dbl = lastButton_ == b && lastHwnd_ == target && timeMs - lastTime_ <= GetDoubleClickTime() &&
               std::abs(screen.x - lastPoint_.x) <= kDoubleClickHalfBox &&
               std::abs(screen.y - lastPoint_.y) <= kDoubleClickHalfBox;
    UINT message = kDownMessage[b];
    // The pair ends here even for a class without CS_DBLCLKS, which just gets a second plain
    // press. Three quick presses give down, double, down.
    if (dbl) {
        lastButton_ = -1;  // a third press starts a new pair
        if (GetClassStyle(target) & CS_DBLCLKS)
            message = kDblMessage[b];
    } else {
        lastButton_ = b;
        lastHwnd_ = target;
        lastTime_ = timeMs;
        lastPoint_ = screen;
    }
    PostMessage(target, message, MouseFlags(), PointParam(client));
}

void InputRouter::Wheel(HWND hint, int delta, POINT screen)
{
    // The wheel goes to the focus window, as on Windows before 10.
    HWND target = GetFocus();
    if (target == 0 || !IsWindow(target))
        target = MouseTarget(hint, screen);
    if (target == 0 || delta == 0)
        return;
    // The delta goes in the high word as 16-bit two's complement: -120 becomes 0xFF88. Unlike the
    // other mouse messages, this one carries screen coordinates.
    WPARAM w = MAKEWPARAM(static_cast<unsigned>(MouseFlags()), static_cast<unsigned>(delta) & 0xFFFF);
    PostMessage(target, WM_MOUSEWHEEL, w, PointParam(screen));
}

HWND InputRouter::KeyTarget(HWND hint) const
{
    HWND focus = GetFocus();
    if (focus != 0 && IsWindow(focus))
        return focus;
    if (hint != 0 && IsShownWindow(hint))
        return hint;
    return 0;
}

// Updates the state table even when no window can take the message. The message carries the
// generic key, while the table tracks both the sided and the generic one.
void InputRouter::Key(HWND hint, UINT virtualKey, UINT scanCode, bool extended, bool down, bool repeat)
{
    if (virtualKey == 0 || virtualKey > 0xFF)
        return;
    UINT generic = GenericKey(virtualKey);
    // Must be read before SetDown changes the entry; it becomes bit 30, the previous key state.
    bool wasDown = (keys_[generic] & 0x80) != 0;
    // Lock keys flip their toggle on the first press only; auto-repeat would otherwise make it
    // flicker.
    if (down && !repeat &&
        (virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL)) {
        keys_[virtualKey] ^= 0x01;
    }
    SetDown(virtualKey, down);
    // With both Shift keys held, releasing the left one leaves VK_SHIFT down because VK_RSHIFT
    // still is.
    if (generic != virtualKey) {
        // Either side holds the generic key down.
        SetDown(generic, (keys_[virtualKey] & 0x80) || (keys_[OtherSide(virtualKey)] & 0x80));
    }
    HWND target = KeyTarget(hint);
    if (target == 0)
        return;
    bool alt = (keys_[VK_MENU] & 0x80) != 0;
    // When Alt itself is released its bit is already clear, so the test on VK_MENU is what keeps
    // that message a WM_SYSKEYUP.
    bool sys = alt || generic == VK_F10 || (generic == VK_MENU);
    // Repeat count 1 in the low word and scan code in bits 16 to 23. Releasing A (scan 0x1E) ends
    // up as 0xC01E0001.
    LPARAM l = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
    if (extended)
        l |= LPARAM(1) << 24;
    if (alt)
        l |= LPARAM(1) << 29;
    if (!down || wasDown)
        l |= LPARAM(1) << 30;
    if (!down)
        l |= LPARAM(1) << 31;
    l = static_cast<LPARAM>(static_cast<DWORD>(l));
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    PostMessage(target, message, static_cast<WPARAM>(generic), l);
    if (!down || alt)
        return;
    // The control characters TranslateMessage would make; typed text comes through Text.
    int ch = 0;
    if (generic == VK_RETURN)
        ch = '\r';
    else if (generic == VK_BACK)
        ch = 0x08;
    else if (generic == VK_TAB)
        ch = '\t';
    else if (generic == VK_ESCAPE)
        ch = 0x1B;
    else if ((keys_[VK_CONTROL] & 0x80) && generic >= 'A' && generic <= 'Z')
        ch = generic - 'A' + 1;
    // The character keeps the repeat count and scan code but loses the flag bits from 24 up.
    // Ctrl+C arrives as 3.
    if (ch != 0)
        PostMessage(target, WM_CHAR, ch, l & 0x00FFFFFF);
}

void InputRouter::Text(HWND hint, const std::string& utf8)
{
    HWND target = KeyTarget(hint);
    if (target == 0)
        return;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = NextCodePoint(utf8, i);
        if (cp < 0x20 || cp == 0x7F)
            continue;  // control codes come from Key
        std::uint16_t code = UnicodeToGbk(cp);
        if (code == 0)
            continue;  // GBK has no such character: nothing a GBK program could show
        // A two-byte character goes out as two WM_CHAR messages, lead byte first: U+4E2D is 0xD6D0
        // in GBK, so 0xD6 then 0xD0.
        if (code > 0xFF) {
            PostMessage(target, WM_CHAR, code >> 8, 1);
            PostMessage(target, WM_CHAR, code & 0xFF, 1);
        } else {
            PostMessage(target, WM_CHAR, code, 1);
        }
    }
}

void InputRouter::Focus(HWND hwnd)
{
    if (hwnd == 0) {
        // Keys and buttons held when the focus goes are released silently, as on Windows.
        for (std::size_t k = 0; k < keys_.size(); ++k)
            keys_[k] &= 0x01;
        lastButton_ = -1;
    }
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
}

// A modifier found down sets only the generic key, since the side is unknown. A later release of
// either side through Key still clears it, as neither side is marked down.
void InputRouter::SyncModifiers(bool shift, bool control, bool alt)
{
    const UINT keys[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
    const bool down[3] = {shift, control, alt};
    for (int i = 0; i < 3; ++i) {
        if (((keys_[keys[i]] & 0x80) != 0) == down[i])
            continue;
        SetDown(keys[i], down[i]);
        if (!down[i]) {
            // Released elsewhere: both sides are up now.
            const UINT side = keys[i] == VK_SHIFT     ? VK_LSHIFT
                              : keys[i] == VK_CONTROL ? VK_LCONTROL
                                                      : VK_LMENU;
            SetDown(side, false);
            SetDown(OtherSide(side), false);
        }
    }
}

void InputRouter::SetToggled(UINT virtualKey, bool on)
{
    if (virtualKey > 0xFF)
        return;
    keys_[virtualKey] = static_cast<std::uint8_t>((keys_[virtualKey] & 0x80) | (on ? 1 : 0));
}

void InputRouter::SetDown(UINT virtualKey, bool down)
{
    if (virtualKey > 0xFF)
        return;
    if (down)
        keys_[virtualKey] |= 0x80;
    else
        keys_[virtualKey] &= 0x7F;
}

SHORT InputRouter::KeyState(int virtualKey) const
{
    if (virtualKey < 0 || virtualKey > 0xFF)
        return 0;
    std::uint8_t k = keys_[virtualKey];
    // Bit 15 makes the SHORT negative while the key is down, so callers can test for < 0 as with
    // GetKeyState.
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

void InputRouter::Reset()
{
    keys_.fill(0);
    // With no last button no press can match, so the old time and point may stay.
    lastButton_ = -1;
    lastHwnd_ = 0;
    leftTakenByView_ = false;
}

}  // namespace detail
}  // namespace host
