// Fuzzes the display's readers of outside data: cursor files (.cur from a skin) and committed
// text from the input method, which becomes WM_CHAR bytes: every character a lead byte arrives
// with its trail, and every pair is a character of GBK.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/Display.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Window.h"
#include "tests/fuzz/FuzzScratchFile.h"

namespace {

host::HWND Window()
{
    static host::HWND hwnd = [] {
        host::InitDisplay(host::DisplayKind::kHeadless);
        host::HWND h =
            host::CreateWindowEx(0, host::AfxRegisterWndClass(0), "", host::WS_VISIBLE, 0, 0, 100, 100, 0);
        host::SetFocus(h);
        return h;
    }();
    return hwnd;
}

void CheckText(const std::string& utf8)
{
    const host::HWND hwnd = Window();
    host::InjectText(utf8);
    host::MSG msg;
    int lead = -1;
    while (host::PeekMessage(&msg, hwnd, host::WM_CHAR, host::WM_CHAR, host::PM_REMOVE)) {
        const auto b = static_cast<std::uint8_t>(msg.wParam);
        if (msg.wParam < 0 || msg.wParam > 0xFF)
            std::abort();
        if (lead >= 0) {
            if (host::GbkCharToUnicode(static_cast<std::uint8_t>(lead), b) == 0)
                std::abort();
            lead = -1;
        } else if (host::IsGbkLead(b)) {
            lead = b;
        } else if (b < 0x20 || b == 0xFF) {
            std::abort();  // control codes come from keys, never from text
        }
    }
    if (lead >= 0)
        std::abort();  // a lead byte without its trail
    // Everything else (WM_PAINT stays until a window procedure validates) is dispatched.
    while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
        host::DispatchMessage(&msg);
}

void CheckCursor(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::FuzzScratchFile scratch;
    if (!scratch.Write(data, size))
        return;
    // Freed at once: a run loads many thousands of cursors.
    if (const host::HCURSOR cursor = host::LoadCursorFromFile(scratch.Path().c_str())) {
        host::SetCursor(cursor);
        if (!host::DestroyCursor(cursor))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        CheckCursor(data + 1, size - 1);
    else
        CheckText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
