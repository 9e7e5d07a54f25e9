// A second program for the cross-process window tests: it exports a window of class
// "ChildHallFrame" in the folder given, writes its handle to the ready file, and serves until
// the window is closed. A WM_COPYDATA it receives is answered by sending a copydata to the
// parent's window (argv[3]) in turn and adding 2 to that answer; a kEcho post is posted back to
// the parent with the same words.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/Window.h"
#include "host/WindowBridge.h"

namespace {

using namespace host;

constexpr UINT kEcho = WM_USER + 7;
HWND g_parent = 0;

class ChildWindow : public Window {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_COPYDATA: {
            const char text[] = "pong";
            COPYDATASTRUCT back;
            back.dwData = 15;
            back.cbData = sizeof(text) - 1;
            back.lpData = const_cast<char*>(text);
            DWORD_PTR answer = 0;
            if (!host::SendMessageTimeout(g_parent, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&back),
                                          SMTO_NORMAL, 5000, &answer)) {
                return -1;
            }
            return static_cast<LRESULT>(answer) + 2;
        }
        case kEcho:
            host::PostMessage(g_parent, kEcho, wParam, lParam);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return Window::WindowProc(message, wParam, lParam);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bridge_child FOLDER READY_FILE PARENT_HANDLE\n");
        return 2;
    }
    SetWindowFolder(argv[1]);
    g_parent = static_cast<HWND>(std::strtoul(argv[3], nullptr, 10));
    WNDCLASS wc;
    wc.lpszClassName = "ChildHallFrame";
    RegisterClass(wc);
    ChildWindow window;
    if (!window.CreateEx(WS_EX_EXPORTED | WS_EX_EXPORTCLASS, "ChildHallFrame", "", 0, 0, 0, 10, 10, 0)) {
        return 1;
    }
    // Written whole under a temporary name, so the parent never reads half a number.
    const std::string ready = argv[2];
    const std::string temp = ready + ".new";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        return 1;
    }
    std::fprintf(f, "%u\n", static_cast<unsigned>(window.m_hWnd));
    std::fclose(f);
    std::rename(temp.c_str(), ready.c_str());
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0) {
        DispatchMessage(&msg);
    }
    return 0;
}
