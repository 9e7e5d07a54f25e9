/*
 * Launches programs through posix_spawn, waits for them, and hands files and web links to the
 * desktop. StartProcess is the one place that spawns; the two openers build on it with xdg-open
 * and its default detached option, so a background thread collects those children. A caller that
 * wants the exit code must start with detached off and then call WaitProcess. Web links pass
 * through IsWebLink and EncodeWebLink before they reach either the installed hook or xdg-open.
 */
#include "host/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/Clock.h"
#include "host/Gbk.h"
#include "host/Paths.h"

extern char** environ;

namespace host {
namespace {

// Reaps a detached child when it ends, so that none stays a zombie.
void ReapInBackground(pid_t pid)
{
    // Blocks in its own thread until the child ends; pid is captured by value because the caller
    // returns at once. A signal that interrupts waitpid just repeats the call.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

int StartProcess(std::string_view program, const std::vector<std::string>& args,
                 const ProcessOptions& options)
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
    // These pointers refer to the strings inside native, so native must be complete before this
    // loop and stay unchanged until the spawn.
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
    const std::string output = options.outputFile.empty() ? std::string() : ToNativePath(options.outputFile);
    // File actions run in the order added, so an output path that is still relative is resolved in
    // the child's new working folder. Only descriptor 1 is redirected; error output stays the
    // caller's.
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling and an empty signal mask.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    // The system does not let the handling of these two signals be changed, so they stay out of
    // the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the mask and the default set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // A converted name without a slash, such as xdg-open, is searched on PATH; one with a slash is
    // used as a path.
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
    // For waitpid, zero and negative ids mean groups of children or any child, so a -1 from
    // StartProcess must not get through.
    if (pid <= 0) {
        return WAIT_FAILED;
    }
    const std::uint64_t start = RealMilliseconds();
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // The child is now reaped, so its status can be fetched only this once. Exit code 3
            // gives 3; death by signal 9 gives 137.
            if (exitCode) {
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return WAIT_OBJECT_0;
        }
        if (r < 0 && errno != EINTR) {
            return WAIT_FAILED;
        }
        // Checked after the poll, so a timeout of 0 still notices a child that has already ended.
        if (timeoutMs != INFINITE && RealMilliseconds() - start >= timeoutMs) {
            return WAIT_TIMEOUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// True means only that xdg-open was started, not that it managed to open the target.
bool OpenWithDefaultApplication(std::string_view fileOrUrl)
{
    if (fileOrUrl.empty() || fileOrUrl.front() == '-') {
        return false;
    }
    return StartProcess("xdg-open", {std::string(fileOrUrl)}) > 0;
}

namespace {

WebLinkOpener g_webLinkOpener = nullptr;

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

bool IsWebLink(std::string_view url)
{
    if (url.empty() || url.size() > kMaxWebLinkBytes)
        return false;
    std::size_t rest = 0;
    if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else
        return false;
    for (std::size_t i = 0; i < url.size();) {
        const auto b = static_cast<unsigned char>(url[i]);
        if (b <= 0x20 || b == 0x7F)
            return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Only whole GBK characters: a lone lead or a stray byte could not be encoded.
        if (!IsGbkLead(b) || i + 1 >= url.size() || !IsGbkTrail(static_cast<unsigned char>(url[i + 1])))
            return false;
        i += 2;
    }
    // The host: what follows the scheme up to the path, query or fragment, not empty.
    const std::size_t end = url.find_first_of("/?#", rest);
    const std::string_view authority =
        url.substr(rest, end == std::string_view::npos ? url.size() - rest : end - rest);
    const std::size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

std::string EncodeWebLink(std::string_view url)
{
    if (!IsWebLink(url))
        return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t i = 0;
    while (i < url.size()) {
        const auto b = static_cast<unsigned char>(url[i]);
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        // IsWebLink has already proved that two bytes remain here. The pair D6 D0 becomes E4 B8 AD
        // in UTF-8 and is written as "%E4%B8%AD". A pair without a conversion rejects the whole
        // link. An existing '%' is ASCII and is copied, so escapes already in the link are not
        // encoded twice.
        std::string utf8;
        if (!GbkToUtf8(url.substr(i, 2), &utf8))
            return {};
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
        i += 2;
    }
    return out;
}

bool OpenWebLink(std::string_view url)
{
    const std::string encoded = EncodeWebLink(url);
    if (encoded.empty())
        return false;
    // The hook sees only accepted, encoded links, and its result becomes the caller's.
    if (g_webLinkOpener)
        return g_webLinkOpener(encoded);
    return StartProcess("xdg-open", {encoded}) > 0;
}

void SetWebLinkOpener(WebLinkOpener opener)
{
    g_webLinkOpener = opener;
}

}  // namespace host
