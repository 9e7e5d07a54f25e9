/*
 * Diverts xdg-open calls to a logging script by changing this process's environment, which child
 * processes started later inherit. The constructor writes the script, empties the log and sets
 * PATH and the log variable; Calls parses the log, and WaitForCalls polls it because the script
 * runs in another process. The destructor puts the environment back.
 */
#include "tests/support/FakeXdgOpen.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/Paths.h"

namespace lmtest {
namespace {

// Appends one line per call; the line is written in one go, so parallel calls never mix.
const char kScript[] =
    "#!/bin/sh\n"
    "line=\"\"\n"
    "sep=\"\"\n"
    "for a in \"$@\"; do line=\"$line$sep$a\"; sep=$(printf '\\037'); done\n"
    "printf '%s\\n' \"$line\" >> \"$LM_FAKE_XDG_OPEN_LOG\"\n";

}  // namespace

FakeXdgOpen::FakeXdgOpen()
{
    namespace fs = std::filesystem;
    folder_ = host::ToNativePath(host::JoinPath(host::GetDataFolder(), "fake-xdg-open"));
    fs::create_directories(folder_);
    log_ = folder_ + "/calls.log";
    const std::string script = folder_ + "/xdg-open";
    {
        // The inner scope closes the stream, so the script is completely written before anything
        // can run it.
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out << kScript;
    }
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::ofstream(log_, std::ios::trunc).close();
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    oldPath_ = path ? path : "";
    // With PATH unset no colon is added, as an empty PATH entry would mean the current folder.
    const std::string newPath = folder_ + (hadPath_ ? ":" + oldPath_ : "");
    setenv("PATH", newPath.c_str(), 1);
    setenv("LM_FAKE_XDG_OPEN_LOG", log_.c_str(), 1);
}

FakeXdgOpen::~FakeXdgOpen()
{
    if (hadPath_)
        setenv("PATH", oldPath_.c_str(), 1);
    else
        unsetenv("PATH");
    unsetenv("LM_FAKE_XDG_OPEN_LOG");
}

// Each log line is one call, split at the 0x1F bytes: "a", 0x1F, "b" gives {"a", "b"}.
std::vector<std::vector<std::string>> FakeXdgOpen::Calls() const
{
    std::vector<std::vector<std::string>> calls;
    std::ifstream in(log_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> args;
        std::string arg;
        std::istringstream fields(line);
        while (std::getline(fields, arg, '\x1f'))
            args.push_back(arg);
        // Splitting an empty line yields no fields, so such a call is listed with one empty
        // argument.
        if (line.empty())
            args.push_back("");
        calls.push_back(args);
    }
    return calls;
}

// The log is read at least once, even with a timeout of 0; after a timeout the result may hold
// fewer than n calls.
std::vector<std::vector<std::string>> FakeXdgOpen::WaitForCalls(size_t n, int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::vector<std::string>> calls = Calls();
    while (calls.size() < n && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        calls = Calls();
    }
    return calls;
}

}  // namespace lmtest
