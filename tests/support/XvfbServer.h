#pragma once
// A private X server (Xvfb) for the length of a test, on a display number nobody else holds;
// DISPLAY points at it while it runs. Tests of the real window start one and skip when Xvfb is
// not installed.

#include <functional>
#include <string>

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

// Pumps the display (host::PumpDisplay, 5 ms at a time) for up to ms milliseconds of the tick
// clock, until done (when given) answers true; whether it did.
bool PumpDisplayUntil(unsigned ms, const std::function<bool()>& done = nullptr);

}  // namespace lmtest
