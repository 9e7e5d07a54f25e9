/*
 * Starts and supervises other programs for tests through posix_spawn, and gives them ports, files
 * and random names. Spawn is the shared launcher: RunTool waits for its child at once, while
 * ChildProcess keeps the pid and gives the child its own process group, so that Stop can signal
 * the whole group. TestAccount drives the system account tools through RunTool. In ChildProcess a
 * pid_ of -1 means there is no child to signal or reap.
 */
#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lmtest {
namespace {

bool Executable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Returns the child's pid, or -1 when nothing was started; the caller must reap the pid.
// posix_spawn does not search PATH, so argv[0] has to be a path already, such as FindTool returns.
int Spawn(const std::vector<std::string>& argv, const std::string& input, const std::string& output,
          bool ownGroup)
{
    if (argv.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without an input file the child reads end of file at once instead of sharing the test's own
    // stdin.
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // File actions run in the order they were added, so stderr copies descriptor 1 after it
        // points at the output file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group numbered by the child's own pid, which is what lets Stop
        // address it as -pid_.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, with 0 for success.
    return rc == 0 ? pid : -1;
}

}  // namespace

std::string TestDataFolder()
{
    const char* dir = std::getenv("LM_DATA_DIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string PeerScript(const std::string& file)
{
    return std::string(LM_TEST_PEERS_DIR) + "/" + file;
}

std::string FindTool(const std::string& name)
{
    // A name with a slash is taken as a path and never looked up in PATH.
    if (name.find('/') != std::string::npos)
        return Executable(name) ? name : "";
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The system folders come last, so PATH wins, yet administration tools are still found when an
    // ordinary user's PATH leaves out sbin.
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string full = dir + "/" + name;
        if (Executable(full))
            return full;
    }
    return "";
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// result is 0 when either call fails.
int PickFreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool WaitForPort(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt uses a new socket, because a socket whose connect failed cannot be relied
        // on for another try.
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string RandomHex(int bytes)
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < bytes; ++i) {
        // One byte gives two digits, high half first: 0x3F becomes "3f".
        const int c = random.get();
        out += digits[(c >> 4) & 0xF];
        out += digits[c & 0xF];
    }
    return out;
}

bool WriteTextFile(const std::string& path, const std::string& text, int mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // open applies the umask to the mode and ignores it for a file that already exists; fchmod
    // sets the exact bits in both cases.
    fchmod(fd, static_cast<mode_t>(mode));
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunTool(const std::vector<std::string>& argv, const std::string& inputFile, const std::string& outputFile)
{
    const int pid = Spawn(argv, inputFile, outputFile, false);
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IsRoot()
{
    return geteuid() == 0;
}

// ---- ChildProcess --------------------------------------------------------------------------
bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile)
{
    // An earlier child is ended first, since its pid would be lost when pid_ is overwritten.
    Stop();
    pid_ = Spawn(argv, "", logFile, true);
    return pid_ > 0;
}

bool ChildProcess::Running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // waitpid has reaped the child, so its number may be reused by another process and must be
        // forgotten.
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop()
{
    // Without this check a pid_ of -1 would turn into kill(1, ...), a signal to process 1.
    if (pid_ <= 0)
        return;
    // The whole group: daemons that fork workers (sshd, sockd, vsftpd) take them along.
    kill(-pid_, SIGTERM);
    // 100 polls of 20 ms give the child about two seconds to end after SIGTERM.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The leader has gone, but workers in its group may still be running.
            kill(-pid_, SIGKILL);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// ---- TestAccount ---------------------------------------------------------------------------
bool TestAccount::Create(const std::string& home)
{
    if (!IsRoot())
        return false;
    const std::string useradd = FindTool("useradd");
    const std::string chpasswd = FindTool("chpasswd");
    if (useradd.empty() || chpasswd.empty())
        return false;
    // The name is "lmt" plus 8 hexadecimal digits and the password is 24 digits, so neither can
    // contain the colon that separates them in the chpasswd line.
    user_ = "lmt" + RandomHex(4);
    password_ = RandomHex(12);
    std::vector<std::string> args = {useradd, "-M", "-N", "-s", "/bin/sh"};
    if (!home.empty()) {
        args.push_back("-d");
        args.push_back(home);
    }
    args.push_back(user_);
    if (RunTool(args) != 0)
        return false;
    // Set before the password step, so the destructor removes the account even when chpasswd
    // fails.
    created_ = true;
    // The password reaches chpasswd on stdin from a file only its owner can read, not as an
    // argument that process listings would show.
    const std::string secret = TestDataFolder() + "account-" + RandomHex(4);
    WriteTextFile(secret, user_ + ":" + password_ + "\n", 0600);
    const int rc = RunTool({chpasswd}, secret);
    unlink(secret.c_str());
    return rc == 0;
}

TestAccount::~TestAccount()
{
    if (created_) {
        const std::string userdel = FindTool("userdel");
        if (!userdel.empty())
            RunTool({userdel, "-f", user_});
    }
}

}  // namespace lmtest
