// Index: the log - the runtime folder - records - endpoints (claim, link, release) - the bridge
// thread - sending to other processes - FindWindow across processes.
#include "host/WindowBridge.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "host/Window.h"
#include "host/WindowSystem.h"

namespace host {
namespace {

// A post waits this long for room in a stalled receiver's socket before it fails.
constexpr int kPostStallMs = 2000;
// The receiver never waits longer than this for its window procedure, whatever the sender says.
constexpr UINT kMaxDeliveryMs = 60000;
// Connections served at once; more are refused (a peer that opens and never closes).
constexpr std::size_t kMaxConnections = 256;
// Handles tried before a claim gives up (each live or foreign file costs one probe).
constexpr HWND kMaxClaimTries = 4096;
// Cached outgoing connections; the cache is emptied when it grows past this.
constexpr std::size_t kMaxOutLinks = 64;
// Socket buffers large enough for one whole record (the kernel caps them at its maximum).
constexpr int kSocketBuffer = static_cast<int>(2 * kBridgeMaxRecord);

// Steady clock, so a change of the system time neither stretches nor cuts a time-out. The value
// means something only as a difference between two calls.
std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Milliseconds left of a time-out begun at start; -1 for INFINITE.
int LeftMs(UINT timeoutMs, std::uint64_t start)
{
    // poll takes a negative wait as no limit, so -1 can go straight to it, while 0 tells callers
    // that the time is up. With a time-out of 500, 120 ms spent leaves 380, and 500 or more spent
    // leaves 0.
    if (timeoutMs == INFINITE) {
        return -1;
    }
    const std::uint64_t spent = NowMs() - start;
    return spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
}

// ---- the log -------------------------------------------------------------------------------
std::mutex g_logMutex;
// Guarded by g_logMutex. While it is empty, lines go to stderr.
BridgeLogSink g_logSink;

// The sink runs with g_logMutex held, which keeps lines from different threads apart. A sink must
// therefore not log through the bridge or call SetBridgeLogSink, because the mutex is not
// recursive.
void Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_logSink) {
        g_logSink(line);
    } else {
        std::fprintf(stderr, "window bridge: %s\n", line.c_str());
    }
}

// ---- the runtime folder --------------------------------------------------------------------
std::mutex g_folderMutex;
// Guarded by g_folderMutex. Empty means that the environment decides the folder.
std::string g_folderOverride;

std::string TrimSlashes(std::string path)
{
    // The size test keeps a lone "/" intact: "/run/x//" becomes "/run/x", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string HandleFileName(HWND hwnd)
{
    return std::to_string(hwnd) + ".sock";
}

// False when the path does not fit. The size must stay below that of sun_path, so that the zeroed
// tail leaves a terminating NUL; an empty path is turned down because a leading NUL would name an
// abstract socket rather than a file.
bool FillAddress(const std::string& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(addr->sun_path)) {
        return false;
    }
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. Both directions use it: ConnectPath on the listener and the bridge thread on each
// accepted peer. A failed query counts as another user.
bool SameUser(int fd)
{
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred)) {
        return false;
    }
    return cred.uid == geteuid();
}

// A SOCK_SEQPACKET record goes out whole or not at all, so one larger than the send buffer could
// not be sent however long the sender waited. Failures are ignored and leave the socket at its
// previous size.
void SetBuffers(int fd)
{
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof(kSocketBuffer));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof(kSocketBuffer));
}

// The claim tells these apart: kRefused means a socket file without a listener, the one result
// after which it removes the file. kForeign also covers a listener that is alive but has a full
// backlog.
enum class ConnectResult { kConnected, kRefused, kMissing, kForeign, kFailed };

// A non-blocking connect to an endpoint file. A listener whose backlog is full (EAGAIN) is
// alive but gives no connection.
ConnectResult ConnectPath(const std::string& path, int* outFd)
{
    *outFd = -1;
    sockaddr_un addr;
    if (!FillAddress(path, &addr)) {
        return ConnectResult::kFailed;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return ConnectResult::kFailed;
    }
    SetBuffers(fd);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        close(fd);
        if (err == ECONNREFUSED) {
            return ConnectResult::kRefused;
        }
        if (err == ENOENT || err == ENOTDIR) {
            return ConnectResult::kMissing;
        }
        return err == EAGAIN ? ConnectResult::kForeign : ConnectResult::kFailed;
    }
    // Checked before the descriptor is handed out, so no record is written to a listener of
    // another user.
    if (!SameUser(fd)) {
        close(fd);
        Log("refused an endpoint of another user: " + path);
        return ConnectResult::kForeign;
    }
    *outFd = fd;
    return ConnectResult::kConnected;
}

// Holds an flock on the folder for the claim and release of its files.
class FolderLock {
public:
    // Blocks until the lock is free. flock belongs to the open file description and each object
    // opens its own, so this also shuts out other threads of this process, and a thread that takes
    // a second lock on the same folder while holding one waits for itself. Where the bridge mutex
    // is needed too, the folder lock comes first.
    explicit FolderLock(const std::string& folder)
    {
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0) {
            close(fd_);  // drops the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A class name as a file name: no separators, no NUL, nothing hidden, bounded.
bool ClassFileNameOk(const std::string& name)
{
    // The name becomes part of a path in the window folder, so a slash would let it point
    // elsewhere and a NUL would cut the path short. 64 bytes pass, 65 do not.
    return !name.empty() && name.size() <= 64 && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name != "." && name != "..";
}

// Works on bytes without a locale: "Editor" becomes "editor", and bytes outside A to Z, UTF-8
// sequences included, stay as they are.
std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The handle a link or endpoint file name stands for ("1073741825.sock"), or 0.
HWND HandleFromFileName(const std::string& name)
{
    const std::string suffix = ".sock";
    // At least one and at most ten characters may stand before the suffix. Ten digits give
    // 9999999999 at most, which fits the 64-bit value below, so the sum cannot overflow.
    if (name.size() <= suffix.size() || name.size() > 10 + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i + suffix.size() < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return 0;
        }
        value = value * 10 + static_cast<unsigned>(name[i] - '0');
    }
    // The range is tested on the 64-bit value before the cast, so a number too large for a handle
    // cannot wrap round into a valid one.
    const HWND hwnd = value <= kExportedLast ? static_cast<HWND>(value) : 0;
    return IsExportedHandle(hwnd) ? hwnd : 0;
}

// ---- endpoints -----------------------------------------------------------------------------
struct Endpoint {
    // Owned by this record until release. Once the bridge thread has been started, that thread
    // does the closing.
    int listenFd = -1;
    // Fixed at the claim. Later steps take the folder from here, so a change through
    // SetWindowFolder does not send them to the wrong place.
    std::string path;
    // Empty when the window holds no class link.
    std::string linkPath;
    // False between claim and activation. The socket already listens then, but the thread does not
    // poll it, so early peers wait in the backlog.
    bool active = false;
};

// An accepted incoming connection, owned by the bridge thread. The handle comes from the listener
// that accepted it, not from a record, so a peer cannot redirect its messages to another window.
// An fd of -1 marks an entry for the next sweep.
struct Connection {
    int fd = -1;
    HWND hwnd = 0;
};

// A cached outgoing connection for posts (and IsWindow), one per remote handle.
struct OutLink {
    // Held for the whole of a check, connect or send, so posts from several threads to one window
    // go out one after another.
    std::mutex mutex;
    int fd = -1;
    ~OutLink()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Two separate locks: mutex guards the endpoints, the two release lists and threadStarted, while
// outMutex guards the map of outgoing links and not the links themselves, which have their own
// mutex.
struct Bridge {
    std::mutex mutex;
    std::unordered_map<HWND, Endpoint> endpoints;
    std::vector<int> closing;    // listen fds released since the thread last looked
    std::vector<HWND> released;  // their connections go too
    int wakeFd = -1;
    bool threadStarted = false;

    std::mutex outMutex;
    std::unordered_map<HWND, std::shared_ptr<OutLink>> out;
    std::atomic<std::uint32_t> serial{1};
};

// The static initialiser runs once even when several threads arrive together, so there is a single
// eventfd for all.
Bridge& TheBridge()
{
    static Bridge* bridge = [] {
        auto* b = new Bridge;  // never destroyed: the bridge thread runs until the process ends
        b->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        return b;
    }();
    return *bridge;
}

// Change the shared state before calling this. The counter stays readable until the thread reads
// it, so a wake that comes while the thread is busy is kept for its next poll, and several wakes
// merge into one.
void WakeBridge(Bridge& b)
{
    const std::uint64_t one = 1;
    if (write(b.wakeFd, &one, sizeof(one)) < 0) {
        // Already readable (counter full): the thread wakes anyway.
    }
}

// Sends one whole record, waiting up to waitMs for room: 0 means a single try, a negative value no
// limit. With 2000 allowed and 1500 spent, the next poll waits 500. False means that the record
// was not queued, which is why RemotePostMessage may send it again without making a duplicate.
bool SendRecord(int fd, const std::vector<unsigned char>& bytes, int waitMs)
{
    const std::uint64_t start = NowMs();
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; without it SIGPIPE could end the
        // process.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(bytes.size())) {
            return true;
        }
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        const int left = waitMs < 0 ? -1 : std::max(0, waitMs - static_cast<int>(NowMs() - start));
        if (left == 0) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, left) < 0 && errno != EINTR) {
            return false;
        }
        if (p.revents & (POLLERR | POLLHUP)) {
            return false;
        }
    }
}

// ---- the bridge thread ---------------------------------------------------------------------
// Set on the bridge thread: what it delivers goes to windows of this process only, so a record
// for a window destroyed meanwhile is never relayed to a process that took its handle since.
thread_local bool t_onBridgeThread = false;

// The filter sits on the receiving side, so a sender gets TRUE for a post that is dropped here.
// WM_COPYDATA lies below WM_USER and is dropped as a post: its lParam is a pointer, which means
// nothing in another process, and it has its own record kind.
bool DeliverablePost(UINT message)
{
    return message >= WM_USER || message == WM_NULL || message == WM_CLOSE;
}

// Handles one record from a connection; false closes the connection.
bool HandleRecord(int fd, HWND hwnd, const unsigned char* data, std::size_t size)
{
    BridgeRecord record;
    std::string why;
    if (!DecodeBridgeRecord(data, size, &record, &why)) {
        Log("closed a connection to window " + std::to_string(hwnd) + ": " + why);
        return false;
    }
    const BridgeRecordHeader& h = record.header;
    switch (static_cast<BridgeKind>(h.kind)) {
    case BridgeKind::kPost:
        if (!DeliverablePost(h.message)) {
            Log("dropped a post of system message " + std::to_string(h.message) + " to window " +
                std::to_string(hwnd));
            // A dropped post is not a protocol error, so the connection stays open for later ones.
            return true;
        }
        PostMessage(hwnd, h.message, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam));
        return true;
    // The COPYDATASTRUCT is rebuilt here, with lpData pointing into the thread's receive buffer.
    // The next record overwrites that buffer, so a window procedure that needs the data later has
    // to copy it.
    case BridgeKind::kCopyData: {
        COPYDATASTRUCT cds;
        cds.dwData = static_cast<ULONG_PTR>(h.dwData);
        cds.cbData = h.payloadLength;
        cds.lpData = h.payloadLength ? const_cast<unsigned char*>(record.payload) : nullptr;
        DWORD_PTR answer = 0;
        // INFINITE is cut to 60000 and a wait of 500 stays 500. The bridge thread is blocked
        // during this call, so records for the other windows wait as well.
        const UINT wait = std::min<UINT>(h.timeoutMs, kMaxDeliveryMs);
        const LRESULT ran = SendMessageTimeout(hwnd, WM_COPYDATA, static_cast<WPARAM>(h.wParam),
                                               reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, wait, &answer);
        BridgeRecordHeader ack{};
        ack.magic = kBridgeMagic;
        ack.kind = static_cast<std::uint32_t>(BridgeKind::kAck);
        ack.serial = h.serial;
        // wParam says whether the window procedure answered in time and lParam carries its answer.
        // Both are needed, since 0 is a valid answer.
        ack.wParam = ran ? 1 : 0;
        ack.lParam = ran ? static_cast<std::int64_t>(static_cast<LRESULT>(answer)) : 0;
        // A sender that gave up has closed its end: the ack is simply lost.
        SendRecord(fd, EncodeBridgeRecord(ack, nullptr), 0);
        return true;
    }
    case BridgeKind::kAck:
        break;
    }
    Log("closed a connection to window " + std::to_string(hwnd) + ": an ack nobody waits for");
    return false;
}

// One thread serves all exported windows of the process. Each round applies releases, builds the
// poll set, sleeps in poll, accepts peers, then takes at most one record from each ready
// connection, so a busy sender cannot keep the others from their turn.
void BridgeThreadMain()
{
    t_onBridgeThread = true;
    Bridge& b = TheBridge();
    std::vector<Connection> connections;
    std::vector<unsigned char> buffer(kBridgeMaxRecord);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<HWND> listenHandles;
        {
            // Held while the lists are read and let go before poll and delivery. Holding it longer
            // would block threads that create or destroy exported windows.
            std::lock_guard<std::mutex> lock(b.mutex);
            for (int fd : b.closing) {
                close(fd);
            }
            b.closing.clear();
            // Old connections are dropped before the new poll set is built. If the same handle was
            // claimed again meanwhile, its new window does not inherit peers of the old one.
            for (HWND gone : b.released) {
                for (Connection& c : connections) {
                    if (c.hwnd == gone && c.fd >= 0) {
                        close(c.fd);
                        c.fd = -1;
                    }
                }
            }
            b.released.clear();
            connections.erase(std::remove_if(connections.begin(), connections.end(),
                                             [](const Connection& c) { return c.fd < 0; }),
                              connections.end());
            // The set has a fixed layout: the wake descriptor at 0, then the active listeners in
            // the order of listenHandles, then the connections. With two listeners and three
            // connections, firstConnection is 3 and fds[4] belongs to connections[1].
            fds.push_back(pollfd{b.wakeFd, POLLIN, 0});
            for (const auto& [hwnd, endpoint] : b.endpoints) {
                if (endpoint.active) {
                    fds.push_back(pollfd{endpoint.listenFd, POLLIN, 0});
                    listenHandles.push_back(hwnd);
                }
            }
        }
        const std::size_t firstConnection = fds.size();
        for (const Connection& c : connections) {
            fds.push_back(pollfd{c.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;  // EINTR
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the counter to zero; otherwise poll would return at once on every
            // round.
            if (read(b.wakeFd, &count, sizeof(count)) < 0) {
                // Another wake drained it first.
            }
        }
        for (std::size_t i = 0; i < listenHandles.size(); ++i) {
            if (!(fds[1 + i].revents & POLLIN)) {
                continue;
            }
            // Takes one peer per listener and round. Any others stay in the backlog and make the
            // next poll return immediately.
            const int fd = accept4(fds[1 + i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            if (!SameUser(fd)) {
                Log("refused a peer of another user on window " + std::to_string(listenHandles[i]));
                close(fd);
            } else if (connections.size() >= kMaxConnections) {
                Log("refused a connection to window " + std::to_string(listenHandles[i]) +
                    ": too many connections");
                close(fd);
            } else {
                SetBuffers(fd);
                // Appended behind the polled entries, so the index arithmetic of the next loop
                // still holds. For the same reason nothing is erased until that loop has ended.
                connections.push_back(Connection{fd, listenHandles[i]});
            }
        }
        for (std::size_t i = firstConnection; i < fds.size(); ++i) {
            if (!fds[i].revents) {
                continue;
            }
            Connection& c = connections[i - firstConnection];
            // MSG_TRUNC makes recv return the real length of the record even when it exceeds the
            // buffer, which is how an oversized record is noticed instead of being handled cut
            // short.
            const ssize_t n = recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // Zero means that the peer closed. This is also how the probes of other processes end,
            // so it is not logged.
            bool keep = n > 0;
            if (n > static_cast<ssize_t>(buffer.size())) {
                Log("closed a connection to window " + std::to_string(c.hwnd) + ": a record of " +
                    std::to_string(n) + " bytes is oversized");
                keep = false;
            } else if (n > 0) {
                keep = HandleRecord(c.fd, c.hwnd, buffer.data(), static_cast<std::size_t>(n));
            }
            if (!keep) {
                close(c.fd);
                c.fd = -1;
            }
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const Connection& c) { return c.fd < 0; }),
                          connections.end());
    }
}

// ---- sending to other processes ------------------------------------------------------------
std::string FolderNow()
{
    return TrimSlashes(GetWindowFolder());
}

// The cached connection to a remote handle, connecting when there is none or it broke. -1 when
// the endpoint does not answer.
int LinkFd(OutLink& link, HWND hwnd)
{
    // The caller holds link.mutex. A poll with no wait tests the cached connection: when a window
    // goes away its process closes the connections to it, which shows here as a hang-up. Posts get
    // no reply, so readable data also counts as broken.
    if (link.fd >= 0) {
        pollfd p{link.fd, POLLOUT, 0};
        if (poll(&p, 1, 0) >= 0 && !(p.revents & (POLLHUP | POLLERR | POLLIN))) {
            return link.fd;
        }
        close(link.fd);  // the peer closed (or sent something it must not): start again
        link.fd = -1;
    }
    int fd = -1;
    if (ConnectPath(FolderNow() + "/" + HandleFileName(hwnd), &fd) == ConnectResult::kConnected) {
        link.fd = fd;
    }
    return link.fd;
}

// Only finds or adds the entry; connecting is left to LinkFd under the link's own mutex. A stalled
// peer therefore does not hold outMutex and delay sends to other windows.
std::shared_ptr<OutLink> GetLink(HWND hwnd)
{
    Bridge& b = TheBridge();
    std::lock_guard<std::mutex> lock(b.outMutex);
    auto it = b.out.find(hwnd);
    if (it != b.out.end()) {
        return it->second;
    }
    if (b.out.size() >= kMaxOutLinks) {
        b.out.clear();  // links in use stay alive through their holders
    }
    auto link = std::make_shared<OutLink>();
    b.out.emplace(hwnd, link);
    return link;
}

// Connects and closes again without sending anything; the other side sees a connection that ends
// at once.
bool EndpointAnswers(const std::string& path)
{
    int fd = -1;
    const ConnectResult r = ConnectPath(path, &fd);
    if (fd >= 0) {
        close(fd);
    }
    return r == ConnectResult::kConnected;
}

}  // namespace

// ---- public: folder, records, log ----------------------------------------------------------
std::string GetWindowFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        // The override wins, then LM_WINDOW_DIR as given, then a subfolder of XDG_RUNTIME_DIR,
        // then a folder in /tmp named after the user id. An empty variable counts as unset. With
        // XDG_RUNTIME_DIR set to "/run/user/1000/" the result is "/run/user/1000/pxjt-windows".
        // Processes find each other's windows only if they arrive at the same folder.
        if (!g_folderOverride.empty()) {
            return g_folderOverride;
        }
    }
    const char* env = std::getenv("LM_WINDOW_DIR");
    if (env && *env) {
        return TrimSlashes(env);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        return TrimSlashes(runtime) + "/pxjt-windows";
    }
    return "/tmp/pxjt-windows-" + std::to_string(geteuid());
}

// An empty folder removes the override. Windows already claimed stay in the folder where they were
// created, while later claims, sends and searches use the new one.
void SetWindowFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folderOverride = folder.empty() ? std::string() : TrimSlashes(folder);
}

bool CheckWindowFolder(const std::string& folder, std::string* why)
{
    auto fail = [&](const std::string& reason) {
        if (why) {
            *why = reason;
        }
        return false;
    };
    if (folder.empty()) {
        return fail("no window folder");
    }
    // Creates the last path component only, so the parent must exist. An existing entry is no
    // error yet; the checks below decide whether it will do.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("cannot create " + folder + ": " + std::strerror(errno));
    }
    struct stat st;
    // lstat does not follow a symbolic link, so a link in place of the folder fails the directory
    // test even when it points to a directory.
    if (lstat(folder.c_str(), &st) != 0) {
        return fail("cannot read " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail(folder + " is not a directory");
    }
    if (st.st_uid != geteuid()) {
        return fail(folder + " belongs to another user");
    }
    // Any permission bit for group or others refuses the folder: 0700 leaves 0, while 0750 leaves
    // 050 and fails.
    if (st.st_mode & 077) {
        return fail(folder + " is open to group or others");
    }
    return true;
}

std::string WindowEndpointPath(HWND hwnd)
{
    return FolderNow() + "/" + HandleFileName(hwnd);
}

// Checks a record completely before out is written, so a failure leaves out untouched and sets
// only why. The header is copied but the payload is borrowed: out->payload points into data and is
// valid no longer than data is.
bool DecodeBridgeRecord(const unsigned char* data, std::size_t size, BridgeRecord* out, std::string* why)
{
    auto fail = [why](const std::string& reason) {
        if (why) {
            *why = reason;
        }
        return false;
    };
    if (!data || size < sizeof(BridgeRecordHeader)) {
        return fail("a short record of " + std::to_string(size) + " bytes");
    }
    if (size > kBridgeMaxRecord) {
        return fail("a record of " + std::to_string(size) + " bytes is oversized");
    }
    BridgeRecordHeader h;
    // Copied rather than cast, because the bytes need not be aligned for the header type.
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != kBridgeMagic) {
        return fail("not a bridge record");
    }
    // The size was checked against the header above, so the subtraction cannot wrap. The length
    // must match exactly, which turns down both cut and padded records.
    if (h.payloadLength != size - sizeof(h)) {
        return fail("a payload length of " + std::to_string(h.payloadLength) + " in a record of " +
                    std::to_string(size) + " bytes");
    }
    switch (static_cast<BridgeKind>(h.kind)) {
    case BridgeKind::kPost:
    case BridgeKind::kAck:
        if (h.payloadLength != 0) {
            return fail("a payload in a record of kind " + std::to_string(h.kind));
        }
        break;
    case BridgeKind::kCopyData:
        if (h.message != WM_COPYDATA) {
            return fail("a copydata record of message " + std::to_string(h.message));
        }
        break;
    default:
        return fail("a record of unknown kind " + std::to_string(h.kind));
    }
    if (out) {
        out->header = h;
        out->payload = h.payloadLength ? data + sizeof(h) : nullptr;
    }
    return true;
}

// The header's payloadLength sets the size, so it must be filled in beforehand and payload must
// hold that many bytes. A null payload with a non-zero length leaves zeros in its place.
std::vector<unsigned char> EncodeBridgeRecord(const BridgeRecordHeader& header, const void* payload)
{
    std::vector<unsigned char> bytes(sizeof(header) + header.payloadLength);
    std::memcpy(bytes.data(), &header, sizeof(header));
    if (header.payloadLength && payload) {
        std::memcpy(bytes.data() + sizeof(header), payload, header.payloadLength);
    }
    return bytes;
}

void SetBridgeLogSink(BridgeLogSink sink)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logSink = std::move(sink);
}

// ---- detail: the hooks of Window.cpp and MessageQueue.cpp ----------------------------------
namespace detail {

// Reserves a handle by binding a socket to the file named after it; the file system is the
// register shared by all processes. Numbers are tried upwards from kExportedBase + 1, so if the
// first two are live the third is returned. 0 means failure, with the reason in the log. A claimed
// handle must later go to ReleaseExportedWindow, whether or not it was activated.
HWND ClaimExportedHandle()
{
    const std::string folder = FolderNow();
    std::string why;
    if (!CheckWindowFolder(folder, &why)) {
        Log("no exported window: " + why);
        return 0;
    }
    // Held until the function returns. Between bind and listen a socket refuses connections just
    // like one left by a dead process, so without the lock another claim could remove a file that
    // is just being set up.
    FolderLock folderLock(folder);
    if (!folderLock.Held()) {
        Log("no exported window: cannot lock " + folder);
        return 0;
    }
    for (HWND n = 1; n <= kMaxClaimTries; ++n) {
        const HWND hwnd = kExportedBase + n;
        {
            // Our own live endpoints are known without a probe.
            std::lock_guard<std::mutex> lock(TheBridge().mutex);
            if (TheBridge().endpoints.count(hwnd)) {
                continue;
            }
        }
        const std::string path = folder + "/" + HandleFileName(hwnd);
        sockaddr_un addr;
        if (!FillAddress(path, &addr)) {
            Log("no exported window: the folder's path is too long: " + folder);
            return 0;
        }
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            Log(std::string("no exported window: ") + std::strerror(errno));
            return 0;
        }
        // A socket file outlives the process that bound it, so bind fails with EADDRINUSE for dead
        // owners as well as live ones. The probe below tells them apart.
        bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
        if (!bound && errno == EADDRINUSE) {
            int probe = -1;
            if (ConnectPath(path, &probe) == ConnectResult::kRefused) {
                // Left by a process that ended: nobody listens, and the lock keeps others out.
                unlink(path.c_str());
                bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
            }
            if (probe >= 0) {
                close(probe);
            }
        }
        // A handle that is in use or cannot be probed is passed over and the next number is tried.
        if (!bound || listen(fd, 64) != 0) {
            close(fd);
            continue;
        }
        // Recorded as inactive, so the bridge thread leaves the listener alone until
        // ActivateExportedWindow. Taking this mutex inside the folder lock sets the order that
        // other code has to follow.
        std::lock_guard<std::mutex> lock(TheBridge().mutex);
        Endpoint& e = TheBridge().endpoints[hwnd];
        e.listenFd = fd;
        e.path = path;
        return hwnd;
    }
    Log("no exported window: no free handle in " + folder);
    return 0;
}

// Second step after the claim: publishes the class link if asked, then lets the bridge thread
// serve the window. Failing to make the link is logged but does not stop activation; the window
// can still be reached by its handle.
void ActivateExportedWindow(HWND hwnd, const std::string& className, bool linkClass)
{
    Bridge& b = TheBridge();
    std::string path;
    {
        // The path is copied and the mutex released before the file work. Waiting for the folder
        // lock with the mutex held would reverse the order used by the claim and could deadlock
        // with it.
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = b.endpoints.find(hwnd);
        if (it == b.endpoints.end()) {
            return;
        }
        path = it->second.path;
    }
    std::string linkPath;
    if (linkClass && ClassFileNameOk(className)) {
        const std::string folder = path.substr(0, path.rfind('/'));
        linkPath = folder + "/class." + className;
        FolderLock folderLock(folder);
        char target[64];
        // readlink adds no terminator, so one byte of target is kept free for it.
        const ssize_t n = readlink(linkPath.c_str(), target, sizeof(target) - 1);
        bool taken = false;
        if (n > 0) {
            target[n] = '\0';
            // The first live window of the class keeps the link, as FindWindow finds the oldest.
            // A link left by a dead process to the handle just reclaimed is this window's now.
            taken = HandleFromFileName(target) != 0 && HandleFileName(hwnd) != target &&
                    EndpointAnswers(folder + "/" + target);
        }
        if (taken) {
            linkPath.clear();
        } else {
            // The link is made under a temporary name and renamed into place. rename replaces the
            // old link in one step, so a search sees either the old or the new one and no gap
            // between. The first unlink clears a leftover, which would make symlink fail. The
            // target is the bare file name, as HandleFromFileName expects.
            const std::string temp = linkPath + ".new";
            unlink(temp.c_str());
            if (symlink(HandleFileName(hwnd).c_str(), temp.c_str()) != 0 ||
                rename(temp.c_str(), linkPath.c_str()) != 0) {
                Log("no class link for window " + std::to_string(hwnd) + ": " + std::strerror(errno));
                unlink(temp.c_str());
                linkPath.clear();
            }
        }
    } else if (linkClass) {
        Log("no class link for window " + std::to_string(hwnd) + ": the class name is no file name");
    }
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // Looked up again, because the window may have been released while the mutex was free.
        auto it = b.endpoints.find(hwnd);
        if (it == b.endpoints.end()) {
            return;
        }
        it->second.linkPath = linkPath;
        it->second.active = true;
        // Tested and set under the mutex, so two activations at once start one thread between
        // them. A new thread reads the endpoints itself on its first round and needs no wake.
        start = !b.threadStarted;
        b.threadStarted = true;
    }
    if (start) {
        std::thread(BridgeThreadMain).detach();
    } else {
        WakeBridge(b);
    }
}

// Undoes claim and activation. Removing the entry under the mutex makes the first caller the sole
// owner of what is left to clean up, so a repeated call or an unknown handle does nothing.
void ReleaseExportedWindow(HWND hwnd)
{
    if (!IsExportedHandle(hwnd)) {
        return;
    }
    Bridge& b = TheBridge();
    Endpoint e;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = b.endpoints.find(hwnd);
        if (it == b.endpoints.end()) {
            return;
        }
        e = it->second;
        b.endpoints.erase(it);
    }
    const std::string folder = e.path.substr(0, e.path.rfind('/'));
    {
        FolderLock folderLock(folder);
        if (!e.linkPath.empty()) {
            char target[64];
            const ssize_t n = readlink(e.linkPath.c_str(), target, sizeof(target) - 1);
            if (n > 0) {
                target[n] = '\0';
                // The link goes only if it still names this window; one that now names another
                // window is left in place.
                if (HandleFileName(hwnd) == target) {
                    unlink(e.linkPath.c_str());
                }
            }
        }
        // The file is still ours: the handle was claimed under the lock and never given up.
        unlink(e.path.c_str());
    }
    // The socket is closed only after its file is gone. In the reverse order another process could
    // find the file refusing connections, claim the handle, and then lose its new file to the
    // unlink above.
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.threadStarted) {
        b.closing.push_back(e.listenFd);  // the thread may be polling it: it closes it
        b.released.push_back(hwnd);
        WakeBridge(b);
    } else {
        close(e.listenFd);
    }
}

// TRUE means that the record reached the receiver's socket, not that the window has handled it or
// accepted its message number. On the bridge thread it fails at once, which keeps a late record
// from being passed on to another process.
BOOL RemotePostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsExportedHandle(hwnd) || t_onBridgeThread) {
        return FALSE;
    }
    BridgeRecordHeader h{};
    h.magic = kBridgeMagic;
    h.kind = static_cast<std::uint32_t>(BridgeKind::kPost);
    h.message = message;
    h.wParam = wParam;
    h.lParam = lParam;
    const std::vector<unsigned char> bytes = EncodeBridgeRecord(h, nullptr);
    std::shared_ptr<OutLink> link = GetLink(hwnd);
    std::lock_guard<std::mutex> lock(link->mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = LinkFd(*link, hwnd);
        if (fd < 0) {
            return FALSE;
        }
        if (SendRecord(fd, bytes, kPostStallMs)) {
            return TRUE;
        }
        close(link->fd);  // broken since the check: one fresh connection
        link->fd = -1;
    }
    return FALSE;
}

// A window counts as existing when its endpoint accepts a connection or the cached one is still
// up. The connection stays cached, so a post that follows can reuse it.
BOOL RemoteIsWindow(HWND hwnd)
{
    if (!IsExportedHandle(hwnd)) {
        return FALSE;
    }
    std::shared_ptr<OutLink> link = GetLink(hwnd);
    std::lock_guard<std::mutex> lock(link->mutex);
    return LinkFd(*link, hwnd) >= 0 ? TRUE : FALSE;
}

// Carries WM_COPYDATA alone. Each call opens its own connection instead of using the cached link,
// so its ack cannot mix with posts, and closing the connection is enough to give up. Returns 1
// only when the receiver reports delivery; result is written only then.
LRESULT RemoteSendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                 UINT timeoutMs, DWORD_PTR* result)
{
    if (!IsExportedHandle(hwnd) || t_onBridgeThread || message != WM_COPYDATA || lParam == 0) {
        return 0;
    }
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Checked before connecting. An empty copydata with a null pointer is allowed; a length
    // without data is not.
    if (cds->cbData > kBridgeMaxPayload || (cds->cbData > 0 && !cds->lpData)) {
        Log("refused a copydata of " + std::to_string(cds->cbData) + " bytes to window " +
            std::to_string(hwnd));
        return 0;
    }
    // Taken before the connect, so connecting, sending and waiting share one budget: of 1000 ms,
    // 300 spent on sending leaves 700 for the ack.
    const std::uint64_t start = NowMs();
    int fd = -1;
    if (ConnectPath(FolderNow() + "/" + HandleFileName(hwnd), &fd) != ConnectResult::kConnected) {
        return 0;
    }
    BridgeRecordHeader h{};
    h.magic = kBridgeMagic;
    h.kind = static_cast<std::uint32_t>(BridgeKind::kCopyData);
    h.message = WM_COPYDATA;
    // lParam stays zero in the header, since the sender's pointer is useless to the receiver. The
    // length, dwData and the payload bytes travel instead.
    h.payloadLength = cds->cbData;
    h.serial = TheBridge().serial.fetch_add(1);
    h.timeoutMs = timeoutMs;
    h.wParam = wParam;
    h.dwData = cds->dwData;
    LRESULT ok = 0;
    if (SendRecord(fd, EncodeBridgeRecord(h, cds->lpData), LeftMs(timeoutMs, start))) {
        // An ack is a bare header. The spare byte exposes a longer record: it arrives cut to
        // header plus one byte and fails the length or kind checks, where a buffer of exact size
        // could hide the excess.
        std::vector<unsigned char> buffer(sizeof(BridgeRecordHeader) + 1);
        for (;;) {
            const int left = LeftMs(timeoutMs, start);
            if (left == 0) {
                break;
            }
            const int revents = WaitForDescriptor(fd, POLLIN, left, (flags & SMTO_BLOCK) == 0);
            if (revents < 0) {
                break;
            }
            if (revents == 0) {
                continue;  // woken without data (time-out checked above)
            }
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            BridgeRecord ack;
            std::string why;
            if (n <= 0) {
                break;  // the receiver went away: fail now rather than at the time-out
            }
            if (!DecodeBridgeRecord(buffer.data(), static_cast<std::size_t>(n), &ack, &why) ||
                ack.header.kind != static_cast<std::uint32_t>(BridgeKind::kAck) ||
                ack.header.serial != h.serial) {
                Log("window " + std::to_string(hwnd) +
                    " answered a copydata wrongly: " + (why.empty() ? std::string("not its ack") : why));
                break;
            }
            // Zero means that the receiver's own SendMessageTimeout failed, so the call fails here
            // too and result is left alone.
            if (ack.header.wParam != 0) {
                if (result) {
                    *result = static_cast<DWORD_PTR>(ack.header.lParam);
                }
                ok = 1;
            }
            break;
        }
    }
    close(fd);  // a late ack finds the connection gone
    return ok;
}

// Finds a window of another process through the class link in the folder. A link can outlive its
// process, so the handle is returned only after its endpoint has answered.
HWND RemoteFindWindow(const char* className)
{
    if (!className || !ClassFileNameOk(className)) {
        return 0;
    }
    const std::string folder = FolderNow();
    char target[64];
    // The exact spelling costs a single readlink; the folder is scanned only when that fails. A
    // search for "Editor" with a link "class.editor" misses here and matches in the scan, where
    // both sides are lowered.
    ssize_t n = readlink((folder + "/class." + className).c_str(), target, sizeof(target) - 1);
    if (n <= 0) {
        // Class names ignore ASCII case, as in this process.
        const std::string wanted = LowerAscii(std::string("class.") + className);
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (LowerAscii(entry->d_name) == wanted) {
                    n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
                    // The first name that matches ends the scan, whether or not its link could be
                    // read; n then carries the outcome to the check below.
                    break;
                }
            }
            closedir(dir);
        }
    }
    if (n <= 0) {
        return 0;
    }
    target[n] = '\0';
    // The link's text is not used as a path. It must parse as a handle file name in the exported
    // range, and anything else gives 0.
    const HWND hwnd = HandleFromFileName(target);
    if (hwnd == 0 || !RemoteIsWindow(hwnd)) {
        return 0;
    }
    return hwnd;
}

}  // namespace detail
}  // namespace host
