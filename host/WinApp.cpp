/*
 * Keeps one process-wide pointer to the latest application object and drives that object from
 * command line to exit code, so it must be built before AfxWinMain runs.
 */
#include "host/WinApp.h"

#include <atomic>

#include "host/Display.h"
#include "host/Flash.h"

namespace host {

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}  // namespace

CWinApp::CWinApp()
{
    g_app.store(this);
}

CWinApp::~CWinApp()
{
    // A failed exchange writes the stored pointer into its first argument, so a local copy of this
    // is needed.
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

int CWinApp::Run()
{
    exitCode_ = RunMessageLoop();
    return exitCode_;
}

HWND CWinApp::GetMainWindowHandle() const
{
    return GetThreadMainWindow();
}

void CWinApp::SetMainWindowHandle(HWND hwnd)
{
    SetThreadMainWindow(hwnd);
}

CWinApp* AfxGetApp()
{
    return g_app.load();
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc && argv; ++i) {
        if (!argv[i])
            continue;
        if (!line.empty())
            line += ' ';
        // Nothing is quoted: the arguments "a b" and "c" give a b c.
        line += argv[i];
    }
    return line;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    app->SetCommandLineText(JoinCommandLine(argc, argv));
    if (app->InitInstance())
        app->Run();
    return app->ExitInstance();
}

}  // namespace host
