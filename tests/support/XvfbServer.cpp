/*
 * Runs Xvfb as a child process on a free display number and redirects DISPLAY to it, with helpers
 * to pump the display and run xdotool. Start saves the old DISPLAY only once the server's socket
 * exists, and the destructor stops the child before putting that value back.
 */
#include "tests/support/XvfbServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "host/Clock.h"
#include "host/Display.h"

namespace lmtest {

XvfbServer::~XvfbServer()
{
    process_.Stop();
    // display_ is set only by a successful Start, so a failed one leaves DISPLAY untouched.
    if (!display_.empty()) {
        if (hadDisplay_)
            setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
}

bool XvfbServer::Start(int width, int height)
{
    const std::string xvfb = FindTool("Xvfb");
    if (xvfb.empty())
        return false;
    std::random_device rd;
    // Parallel tests each look for a free number; Xvfb's own lock file settles a race.
    int base = 200 + static_cast<int>(rd() % 3000);
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Candidates lie 7 apart: a base of 200 tries 200, 207 and so on up to 333.
        const int n = base + attempt * 7;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0)
            continue;
        const std::string name = ":" + std::to_string(n);
        if (!process_.Start(
                {xvfb, name, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                 "-nolisten", "tcp", "-noreset"},
                TestDataFolder() + "xvfb" + std::to_string(n) + ".log")) {
            return false;
        }
        // Waits up to 100 x 50 ms, about five seconds, for the socket; a server that exits early,
        // as when another took its number, ends the wait and the next number is tried.
        for (int i = 0; i < 100 && process_.Running(); ++i) {
            if (access(socket.c_str(), F_OK) == 0) {
                const char* old = std::getenv("DISPLAY");
                // An unset DISPLAY is told apart from an empty one, so the destructor can unset it
                // again.
                hadDisplay_ = old != nullptr;
                if (old)
                    oldDisplay_ = old;
                display_ = name;
                setenv("DISPLAY", name.c_str(), 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        process_.Stop();
    }
    return false;
}

bool PumpDisplayUntil(unsigned ms, const std::function<bool()>& done)
{
    const host::DWORD start = host::GetTickCount();
    // done is asked only after a pump, so with ms of 0 it is not asked at all.
    while (host::GetTickCount() - start < ms) {
        host::PumpDisplay(5);
        if (done && done())
            return true;
    }
    return false;
}

int RunXdotool(const std::string& xdotool, std::vector<std::string> args)
{
    args.insert(args.begin(), xdotool);
    return RunTool(args);
}

}  // namespace lmtest
