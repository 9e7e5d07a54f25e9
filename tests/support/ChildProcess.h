#pragma once
// Programs that tests start and stop themselves (peers, proxies, servers): an argument vector,
// never a shell; output into files of the test folder; stopped with SIGTERM (then SIGKILL) when
// the object goes.

#include <string>
#include <vector>

namespace lmtest {

// The test's own temporary folder (LM_DATA_DIR, or /tmp), with a trailing slash.
std::string TestDataFolder();
// The full path of a peer script of tests/peers (by absolute path: tests run from their own
// folders, and __FILE__ is relative in trees built through ccache with a base directory).
std::string PeerScript(const std::string& file);
// The full path of a program found in PATH, /usr/sbin or /sbin (or the path itself when it has
// a slash and exists), or "".
std::string FindTool(const std::string& name);
// A port on 127.0.0.1 that was free a moment ago.
int PickFreePort();
// Whether something accepts connections on 127.0.0.1:port within timeoutMs.
bool WaitForPort(int port, int timeoutMs);
// 2 * bytes random lower-case hexadecimal digits from the system's random source.
std::string RandomHex(int bytes);
bool WriteTextFile(const std::string& path, const std::string& text, int mode = 0644);
std::string ReadTextFile(const std::string& path);
// Runs a program to its end; stdin from inputFile when given. Returns its exit status, -1 when
// it could not start.
int RunTool(const std::vector<std::string>& argv, const std::string& inputFile = "",
            const std::string& outputFile = "");
bool IsRoot();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is a full path. Output (stdout and stderr) goes to logFile when given.
    bool Start(const std::vector<std::string>& argv, const std::string& logFile = "");
    bool Running();
    void Stop();
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
};

// A system account for the length of a test (proxies and FTP servers check system accounts):
// a random name and password, no home folder, removed by the destructor. Needs root.
class TestAccount {
public:
    TestAccount() = default;
    ~TestAccount();
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    bool Create(const std::string& home = "");
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }

private:
    std::string user_;
    std::string password_;
    bool created_ = false;
};

}  // namespace lmtest
