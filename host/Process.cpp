#include "host/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/Clock.h"
#include "host/Paths.h"

extern char** environ;

namespace host {
namespace {

// Reaps a detached child when it ends, so that none stays a zombie.
void ReapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

int StartProcess(std::string_view program, const std::vector<std::string>& args, const ProcessOptions& options)
{
    if (program.empty()) {
        return -1;
    }
    const std::string programPath = ToNativePath(program);
    std::vector<std::string> native;
    native.reserve(args.size() + 1);
    native.push_back(programPath);
    for (const std::string& arg : args) {
        native.push_back(ToNativeText(arg));
    }
    std::vector<char*> argv;
    for (std::string& a : native) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.workingFolder.empty()) {
        const std::string folder = ToNativePath(options.workingFolder);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling and an empty signal mask.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const bool bare = programPath.find('/') == std::string::npos;
    const int rc = bare ? posix_spawnp(&pid, programPath.c_str(), &actions, &attributes, argv.data(), environ)
                        : posix_spawn(&pid, programPath.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    if (options.detached) {
        ReapInBackground(pid);
    }
    return static_cast<int>(pid);
}

DWORD WaitProcess(int pid, DWORD timeoutMs, int* exitCode)
{
    if (pid <= 0) {
        return WAIT_FAILED;
    }
    const std::uint64_t start = RealMilliseconds();
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (exitCode) {
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return WAIT_OBJECT_0;
        }
        if (r < 0 && errno != EINTR) {
            return WAIT_FAILED;
        }
        if (timeoutMs != INFINITE && RealMilliseconds() - start >= timeoutMs) {
            return WAIT_TIMEOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool OpenWithDefaultApplication(std::string_view fileOrUrl)
{
    if (fileOrUrl.empty() || fileOrUrl.front() == '-') {
        return false;
    }
    return StartProcess("xdg-open", {std::string(fileOrUrl)}) > 0;
}

}  // namespace host
