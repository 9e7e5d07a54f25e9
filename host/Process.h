#pragma once
// Starting programs: the stand-in for CreateProcess and ShellExecute. Always an argument
// vector through posix_spawn, never a shell, so no text from outside can change the command.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/Win32Types.h"

namespace host {

struct ProcessOptions {
    // Detached: the host reaps the child when it ends; the caller cannot wait for it.
    bool detached = true;
    // Working folder of the child (a system path); empty: the caller's.
    std::string workingFolder;
    // The child's standard output goes to this file (a system path, created or emptied); empty:
    // the caller's.
    std::string outputFile;
};

// Starts program (a system path, or a bare name looked up on PATH) with args as argv[1..]
// (GBK, converted to UTF-8 for the system). Returns the process id (> 0), or -1 when the program
// cannot be started.
int StartProcess(std::string_view program, const std::vector<std::string>& args,
                 const ProcessOptions& options = {});
// For a process started with detached = false: WAIT_OBJECT_0 with its exit code (128 + signal
// for a killed one) once it ended, WAIT_TIMEOUT, or WAIT_FAILED for an unknown id.
DWORD WaitProcess(int pid, DWORD timeoutMs, int* exitCode);

// ShellExecute's "open" of a file or an http(s) URL with the desktop's default application
// (xdg-open). Refuses (false) empty targets and targets starting with '-' (they would be read
// as options).
bool OpenWithDefaultApplication(std::string_view fileOrUrl);

// ---- web links ----------------------------------------------------------------------------------
// Links in text from outside (chat, server notices) may only name web pages: http or https
// (either case) with a host, no control bytes or blanks, at most kMaxWebLinkBytes bytes of valid
// GBK. Paths, options and other schemes are refused.
constexpr std::size_t kMaxWebLinkBytes = 1023;
bool IsWebLink(std::string_view url);
// The link as the browser gets it: GBK characters become percent-encoded UTF-8, the rest stays.
// "" when IsWebLink refuses it.
std::string EncodeWebLink(std::string_view url);
// Opens an accepted link in the desktop's browser: xdg-open with the encoded link as its one
// argument (never a shell). False when refused or when xdg-open cannot be started.
bool OpenWebLink(std::string_view url);
// Tests may take the opening over: the hook receives the encoded link; null restores xdg-open.
using WebLinkOpener = bool (*)(const std::string& encodedUrl);
void SetWebLinkOpener(WebLinkOpener opener);

}  // namespace host
