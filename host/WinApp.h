// The stand-in for MFC's CWinApp: one application object per process, reached through
// AfxGetApp. AfxWinMain drives it as WinMain does: the command line, InitInstance, the message
// loop (Run) and ExitInstance. The main window is the UI thread's (SetThreadMainWindow).
#pragma once

#include <string>
#include <string_view>

#include "host/Win32Types.h"

namespace host {

class CWinApp {
public:
    // Becomes the process's application object (the last one built wins; the destructor of the
    // current one clears it).
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the program before the message loop.
    virtual BOOL InitInstance() { return TRUE; }
    // The UI thread's message loop (RunMessageLoop) until WM_QUIT; its exit code.
    virtual int Run();
    // The program's exit code; the base answers what Run returned.
    virtual int ExitInstance() { return exitCode_; }

    // The command line without the program path (Windows' lpCmdLine).
    const std::string& GetCommandLineText() const { return commandLine_; }
    void SetCommandLineText(std::string_view text) { commandLine_.assign(text); }
    // The name settings are kept under (SetRegistryKey); empty until set.
    const std::string& GetRegistryKey() const { return registryKey_; }
    void SetRegistryKey(std::string_view key) { registryKey_.assign(key); }
    // MFC's m_pMainWnd: the calling thread's main window.
    HWND GetMainWindowHandle() const;
    void SetMainWindowHandle(HWND hwnd);

protected:
    int exitCode_ = 0;

private:
    std::string commandLine_;
    std::string registryKey_;
};

// The application object, null when none exists.
CWinApp* AfxGetApp();

// The command line made of argv[1..] joined with one blank (as Windows passes it).
std::string JoinCommandLine(int argc, char** argv);
// WinMain's course for the application object: command line, InitInstance, and when it
// succeeded Run; then ExitInstance, whose answer is returned. -1 without an application.
int AfxWinMain(int argc, char** argv);

}  // namespace host
