#pragma once
// The Python peer of the cross-process window transport (tests/peers/hall_peer.py), driven
// through its standard input and output: one command a line in, one JSON line per answer or
// event out. Stopped (SIGKILL, leaving its endpoint files behind) when asked or when the object
// goes.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lmtest {

class HallPeer {
public:
    HallPeer() = default;
    ~HallPeer();
    HallPeer(const HallPeer&) = delete;
    HallPeer& operator=(const HallPeer&) = delete;

    // Starts the peer on a window folder. False (with a reason) when it cannot; *missing is set
    // when python3 (or, with a key, python3-cryptography) is absent: the only case to skip.
    bool Start(const std::string& folder, std::string* why = nullptr, bool* missing = nullptr,
               const std::string& keyHex = "");
    // Sends one command and returns the next answer line (events are kept for WaitEvent), or ""
    // when none came within timeoutMs.
    std::string Command(const std::string& line, int timeoutMs = 5000);
    // The next event line ("recv" or "bad") in arrival order, or "" after timeoutMs.
    std::string WaitEvent(int timeoutMs = 5000);
    // Sends "exit" and waits for the end (endpoints removed by the peer itself).
    void Exit();
    // SIGKILL: the peer dies without removing anything.
    void Kill();
    bool Running();
    int Pid() const { return pid_; }

    static std::string ScriptPath();
    // Runs the peer through a launcher (e.g. setpriv to another user) with extra peer arguments;
    // set before Start.
    void SetLauncher(std::vector<std::string> launcher, std::vector<std::string> extraArgs = {})
    {
        launcher_ = std::move(launcher);
        extraArgs_ = std::move(extraArgs);
    }

private:
    void ReadLoop(int fd);
    std::string Take(std::deque<std::string>& from, int timeoutMs);

    int pid_ = -1;
    int toPeer_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> answers_;
    std::deque<std::string> events_;
    std::vector<std::string> launcher_;
    std::vector<std::string> extraArgs_;
};

// Minimal readers of the peer's flat JSON lines: the value of "key" as a number, a boolean or a
// string; fallback when absent.
long long JsonInt(const std::string& line, const std::string& key, long long fallback = -1);
bool JsonBool(const std::string& line, const std::string& key);
std::string JsonText(const std::string& line, const std::string& key);

}  // namespace lmtest
