#pragma once
// A private X server (Xvfb) for the length of a test, on a display number nobody else holds;
// DISPLAY points at it while it runs. Tests of the real window start one and skip when Xvfb is
// not installed.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace lmtest {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with one screen of width x height x 24 and sets DISPLAY. False when Xvfb is
    // missing or no server came up.
    bool Start(int width = 1280, int height = 1024);
    // ":N" while running.
    const std::string& Display() const { return display_; }

private:
    ChildProcess process_;
    std::string display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};

// Pumps the display (the engine windows' timers and input) for up to ms milliseconds; true as
// soon as done answers true, false when the time ran out (or no done was given).
bool PumpDisplayUntil(unsigned ms, const std::function<bool()>& done = {});
// Runs xdotool (the path FindTool gave) with the arguments; its exit code.
int RunXdotool(const std::string& xdotool, std::vector<std::string> args);

}  // namespace lmtest
