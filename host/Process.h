#pragma once
// Starting programs: the stand-in for CreateProcess and ShellExecute. Always an argument
// vector through posix_spawn, never a shell, so no text from outside can change the command.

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

}  // namespace host
