/*
 * Runs a Python peer script as a child process and talks to it over two pipes: command lines go to
 * its stdin, JSON lines come back from its stdout. A reader thread sorts the replies into events_
 * and answers_, from which WaitEvent and Command take them under mutex_. Start launches the peer
 * and checks it with a ping; Kill ends the process, closes the command pipe and joins the thread.
 */
#include "tests/support/HallPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "tests/support/ChildProcess.h"

extern char** environ;

namespace lmtest {

std::string HallPeer::ScriptPath()
{
#ifdef LM_TEST_SUPPORT_DIR
    const std::string here = LM_TEST_SUPPORT_DIR;
#else
    std::string here = __FILE__;
    const size_t slash = here.rfind('/');
    here = slash == std::string::npos ? std::string(".") : here.substr(0, slash);
#endif
    return here + "/../peers/hall_peer.py";
}

HallPeer::~HallPeer()
{
    Kill();
}

bool HallPeer::Start(const std::string& folder, std::string* why, bool* missing, const std::string& keyHex)
{
    // The reason is stored only when the caller passed a place for it; the false result lets each
    // failure return in one statement.
    auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (missing)
        *missing = false;
    const std::string python = FindTool("python3");
    if (python.empty()) {
        if (missing)
            *missing = true;
        return fail("python3 is not installed");
    }
    // Only a run with a key needs the cryptography package, so it is probed by importing it in a
    // short Python run.
    if (!keyHex.empty() && RunTool({python, "-c", "import cryptography"}) != 0) {
        if (missing)
            *missing = true;
        return fail("python3-cryptography is not installed");
    }
    int in[2];
    int out[2];
    // Close-on-exec keeps the original pipe ends out of child processes. The peer gets just the
    // copies made at 0 and 1, which do not carry the flag; if it inherited the write end of its
    // own stdin, it would never see end of file there.
    if (pipe2(in, O_CLOEXEC) != 0)
        return fail("no pipe");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return fail("no pipe");
    }
    // Words in launcher_ go before python, so when there are any the first one is the program
    // started, and it must be a path.
    std::vector<std::string> argv = launcher_;
    for (const std::string& a : {python, ScriptPath(), std::string("--folder"), folder})
        argv.push_back(a);
    if (!keyHex.empty()) {
        argv.push_back("--key");
        argv.push_back(keyHex);
    }
    argv.insert(argv.end(), extraArgs_.begin(), extraArgs_.end());
    std::vector<char*> args;
    // These pointers refer to the strings in argv, which must not change until the spawn is done.
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The peer's ends are closed here; if out[1] stayed open in this process, the reader would
    // never see end of file.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return fail("cannot start python3");
    }
    pid_ = pid;
    toPeer_ = in[1];
    const int fromPeer = out[0];
    reader_ = std::thread([this, fromPeer] { ReadLoop(fromPeer); });
    // The reader must already be running, because the answer to the ping arrives through it.
    if (JsonText(Command("ping"), "ev") != "pong") {
        Kill();
        return fail("the peer did not answer");
    }
    return true;
}

// A read may end in the middle of a line, so the unfinished rest stays in pending until its
// newline comes. The loop owns fd and closes it at end of file or on an error.
void HallPeer::ReadLoop(int fd)
{
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(chunk, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            // Lines with "recv" or "bad" are events; everything else counts as the answer to a
            // command.
            const std::string ev = JsonText(line, "ev");
            std::lock_guard<std::mutex> lock(mutex_);
            (ev == "recv" || ev == "bad" ? events_ : answers_).push_back(line);
            // Waiters on both queues share cv_, so all are woken and each checks its own queue.
            cv_.notify_all();
        }
    }
    close(fd);
}

std::string HallPeer::Take(std::deque<std::string>& from, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !from.empty(); }))
        return "";
    std::string line = from.front();
    from.pop_front();
    return line;
}

// Returns the next line in answers_, whatever command caused it, so commands must go one at a
// time. The result is "" without a pipe, on an incomplete write or after the timeout.
std::string HallPeer::Command(const std::string& line, int timeoutMs)
{
    if (toPeer_ < 0)
        return "";
    const std::string text = line + "\n";
    if (write(toPeer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return "";
    return Take(answers_, timeoutMs);
}

std::string HallPeer::WaitEvent(int timeoutMs)
{
    return Take(events_, timeoutMs);
}

bool HallPeer::Running()
{
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void HallPeer::Exit()
{
    if (pid_ > 0 && toPeer_ >= 0) {
        const std::string text = "exit\n";
        if (write(toPeer_, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
            // Up to 300 waits of 10 ms, about three seconds, before Kill takes over.
            for (int i = 0; i < 300 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                usleep(10000);
        }
    }
    Kill();
}

// The order matters: the peer's death closes its end of the output pipe, which ends ReadLoop, and
// only then can join return. Every step checks its state, so a repeated call does nothing.
void HallPeer::Kill()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (toPeer_ >= 0) {
        close(toPeer_);
        toPeer_ = -1;
    }
    if (reader_.joinable())
        reader_.join();
}

namespace {

// Finds the key by plain text search, with no space allowed before the colon, and returns the
// index just after it. In {"ev":"pong"} the key ev gives 6, where the opening quote of the value
// stands.
size_t ValueAt(const std::string& line, const std::string& key)
{
    const std::string quoted = "\"" + key + "\":";
    const size_t at = line.find(quoted);
    return at == std::string::npos ? std::string::npos : at + quoted.size();
}

}  // namespace

long long JsonInt(const std::string& line, const std::string& key, long long fallback)
{
    const size_t at = ValueAt(line, key);
    if (at == std::string::npos)
        return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(line.c_str() + at, &end, 10);
    // When strtoll consumed nothing, the value is not a number and the fallback is returned.
    return end == line.c_str() + at ? fallback : value;
}

bool JsonBool(const std::string& line, const std::string& key)
{
    const size_t at = ValueAt(line, key);
    return at != std::string::npos && line.compare(at, 4, "true") == 0;
}

std::string JsonText(const std::string& line, const std::string& key)
{
    const size_t at = ValueAt(line, key);
    if (at == std::string::npos || at >= line.size() || line[at] != '"')
        return "";
    // The text runs to the next quote: with at = 6 and end = 11 the four characters of pong are
    // returned.
    const size_t end = line.find('"', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

}  // namespace lmtest
