#pragma once
// hallsim with the stand-in client, run by the tests that play the client in their own process:
// a window folder of its own, the scenario written there, and the JSON lines hallsim logs of
// what it receives. The including test target defines LM_HALLSIM and LM_HALL_CLIENT_STUB (the
// two programs' paths).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/Clock.h"
#include "host/Window.h"
#include "host/WindowBridge.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HallPeer.h"

namespace lmtest {

// A post to the hall that hallsim logs and the test waits for, to see what came before it.
constexpr host::UINT kHallSimMarker = host::WM_USER + 77;

// Handles messages of the calling thread (the bridge delivers to it) for ms of real time: the
// test's own clock may stand still.
inline void HallSimPump(int ms)
{
    const uint64_t until = host::RealMilliseconds() + static_cast<uint64_t>(ms);
    do {
        host::MSG msg;
        while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
            host::DispatchMessage(&msg);
        host::Sleep(5);
    } while (host::RealMilliseconds() < until);
}

// hallsim with the stand-in client, in a window folder of its own; the test process uses the
// same folder.
class HallSim {
public:
    ~HallSim() { Stop(); }

    // A base folder given is used again (its window folder with what a killed run left there).
    bool Start(const std::string& scenario, const std::string& base = "")
    {
        base_ = base.empty() ? lmtest::TestDataFolder() + "hall-" + lmtest::RandomHex(4) + "/" : base;
        ::mkdir(base_.c_str(), 0700);
        folder_ = base_ + "windows";
        std::string why;
        if (!host::CheckWindowFolder(folder_, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        host::SetWindowFolder(folder_);
        stop_ = base_ + "stop";
        ::unlink(stop_.c_str());  // an earlier run's
        ::setenv("HALL_STUB_STOP", stop_.c_str(), 1);
        log_ = base_ + "hall.jsonl";
        ::unlink(log_.c_str());  // so the start line read is this run's
        lmtest::WriteTextFile(base_ + "s.txt", scenario);
        if (!process_.Start({LM_HALLSIM, "--client", LM_HALL_CLIENT_STUB, "--scenario", base_ + "s.txt",
                             "--log", log_, "--window-dir", folder_},
                            base_ + "hallsim.out"))
            return false;
        const std::string start =
            WaitFor([](const std::string& l) { return JsonText(l, "event") == "start"; });
        hall = static_cast<host::HWND>(JsonInt(start, "hall", 0));
        frame = static_cast<host::HWND>(JsonInt(start, "frame", 0));
        line = start;
        return hall != 0 && frame != 0;
    }

    // The next logged line that matches, pumping the calling thread meanwhile; "" after ms.
    std::string WaitFor(const std::function<bool(const std::string&)>& match, int ms = 5000)
    {
        const uint64_t until = host::RealMilliseconds() + static_cast<uint64_t>(ms);
        for (;;) {
            while (read_ < Lines().size()) {
                const std::string& l = lines_[read_++];
                if (match(l))
                    return l;
            }
            if (host::RealMilliseconds() >= until)
                return "";
            HallSimPump(10);
        }
    }

    // What the client sent (posts and records) up to a marker post: so "nothing" is seen at once.
    std::vector<std::string> SentUntilMarker()
    {
        static long long serial = 0;
        ++serial;
        EXPECT_TRUE(host::PostMessage(hall, kHallSimMarker, 0, serial));
        std::vector<std::string> sent;
        WaitFor([&](const std::string& l) {
            if (JsonInt(l, "message") == kHallSimMarker && JsonInt(l, "lParam") == serial)
                return true;
            if (!JsonText(l, "kind").empty())
                sent.push_back(l);
            return false;
        });
        return sent;
    }

    const std::vector<std::string>& Lines()
    {
        std::ifstream in(log_);
        std::vector<std::string> all;
        for (std::string l; std::getline(in, l);)
            all.push_back(l);
        // A line still being written has no newline yet and is read next time.
        if (all.size() > lines_.size())
            lines_.assign(all.begin(), all.end());
        return lines_;
    }

    void Stop()
    {
        if (stop_.empty())
            return;
        lmtest::WriteTextFile(stop_, "");
        for (int i = 0; i < 150 && process_.Running(); ++i)
            HallSimPump(20);
        process_.Stop();
        host::SetWindowFolder("");
        stop_.clear();
    }
    void Kill() { ::kill(process_.Pid(), SIGKILL); }
    const std::string& Base() const { return base_; }
    std::string Folder() const { return folder_; }
    bool Running() { return process_.Running(); }

    host::HWND hall = 0;
    host::HWND frame = 0;
    std::string line;

private:
    lmtest::ChildProcess process_;
    std::string base_;
    std::string folder_;
    std::string stop_;
    std::string log_;
    std::vector<std::string> lines_;
    std::size_t read_ = 0;
};

}  // namespace lmtest
