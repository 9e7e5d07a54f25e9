// Path mapping between the system's GBK paths and native ones, the data and temporary folders,
// resolving paths from outside inside their folder, whole-file helpers and folder listings.
//
// Index: native helpers - mapping - folders - resolving paths from outside - file helpers -
//        listing.
#include "host/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/Gbk.h"

namespace host {
namespace {

// ---- native helpers (UTF-8 paths, '/') -----------------------------------------------------

std::mutex g_dataFolderMutex;
// Read and written under g_dataFolderMutex; GetDataFolder hands out a copy.
std::string g_dataFolder;  // system path; empty: the default

// Native names are UTF-8, whose multi-byte sequences hold no ASCII bytes, so folding byte by
// byte is safe there (unlike GBK, whose trail bytes can be letters).
bool NativeEqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// stat follows symbolic links, so a link whose target is missing counts as not existing. Details
// go to st when the caller gives one.
bool NativeExists(const std::string& native, struct stat* st = nullptr)
{
    struct stat local {};
    return stat(native.c_str(), st ? st : &local) == 0;
}

// Empty parts are dropped: "/a//b/" gives "a" and "b". The leading slash is lost with them, so
// callers that need an absolute path start again from "/".
std::vector<std::string> SplitComponents(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The entry of folder whose name equals name ignoring ASCII case (the first in byte order when
// several do), or "".
std::string FindInFolderIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return {};
    }
    std::string best;
    while (dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..") {
            continue;
        }
        // readdir promises no order, so the smallest name in byte order is kept to make the choice
        // repeatable: of "Data" and "data", "Data" wins.
        if (NativeEqualsIgnoreCase(candidate, name) && (best.empty() || candidate < best)) {
            best = std::string(candidate);
        }
    }
    closedir(dir);
    return best;
}

// An empty folder means the current one, so the name stays relative; "/" does not get a second
// slash.
std::string JoinNative(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// The existing native path that native names, letter case ignored component by component.
std::optional<std::string> FindExistingNative(const std::string& native)
{
    if (native.empty()) {
        return std::nullopt;
    }
    // The exact spelling wins over other letter cases, and the folder scans below are spent only
    // on a miss.
    if (NativeExists(native)) {
        return native;
    }
    std::string current = native[0] == '/' ? "/" : "";
    for (const std::string& part : SplitComponents(native)) {
        std::string next = JoinNative(current, part);
        // Dot parts are taken as they stand, since the folder scan skips those entries. A part
        // that exists as spelt needs no scan either.
        if (part == "." || part == ".." || NativeExists(next)) {
            current = std::move(next);
            continue;
        }
        // With "/data/log.txt" on disk, "/Data/LOG.txt" reaches it in two scans: "data" in "/",
        // then "log.txt" in "/data". One part without a match ends the search.
        const std::string found = FindInFolderIgnoringCase(current, part);
        if (found.empty()) {
            return std::nullopt;
        }
        current = JoinNative(current, found);
    }
    return current;
}

std::string NativeForRead(std::string_view path)
{
    std::string native = ToNativePath(path);
    if (auto found = FindExistingNative(native)) {
        return *found;
    }
    // Nothing matched: the plain name is returned, so the caller's own system call fails and sets
    // errno.
    return native;
}

// The file to write: an existing one in any letter case, else the name inside the existing
// folder (found in any case).
std::string NativeForWrite(std::string_view path)
{
    std::string native = ToNativePath(path);
    if (auto found = FindExistingNative(native)) {
        return *found;
    }
    const std::size_t slash = native.rfind('/');
    // With no slash the folder is the current one, and with the only slash in front it is the
    // root; neither has a name to look up.
    if (slash == std::string::npos || slash == 0) {
        return native;
    }
    if (auto folder = FindExistingNative(native.substr(0, slash))) {
        // For "Logs/New.txt" with an existing folder "logs" this gives "logs/New.txt": the
        // folder's spelling from disk, the new file's from the caller.
        return *folder + native.substr(slash);
    }
    return native;
}

bool WriteAllTo(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated; any other error returns with errno left for the caller.
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file a chain of symbolic links ends at (the name itself when it is no link). A link to a
// missing file gives the missing file's name, so that writing creates it.
std::string FollowLinks(const std::string& native)
{
    std::string current = native;
    // The hop limit ends a chain of links that points back at itself.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // lstat looks at the link itself, where stat would already have followed it. A missing
        // name also stops here, which gives the result for a link to a missing file.
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        char buffer[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the returned length.
        const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0) {
            return current;
        }
        std::string next(buffer, static_cast<std::size_t>(n));
        // A relative target counts from the folder holding the link: "/a/link" pointing to "b/c"
        // leads to "/a/b/c".
        if (next[0] != '/') {
            const std::size_t slash = current.rfind('/');
            next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        }
        current = std::move(next);
    }
    return current;  // a loop: the rename then fails as the system's own lookup does
}

// Makes a rename in the folder durable; nothing to report when the folder cannot be opened.
void SyncFolderOf(const std::string& native)
{
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The result is ignored: the file is already in place by now, and the caller reports
        // success either way.
        fsync(fd);
        close(fd);
    }
}

template <typename Container>
bool ReadWholeNative(const std::string& native, Container* out, std::size_t maxBytes)
{
    out->clear();
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Only regular files up to maxBytes are read; the size is checked before the buffer is
    // allocated.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        // errno is worked out first and set after close, because close may change it.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : EFBIG;
        close(fd);
        errno = error;
        return false;
    }
    out->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // read may return less than asked, so it is repeated up to the size taken at the start. Bytes
    // added to the file after that are not read.
    while (got < out->size()) {
        const ssize_t n = read(fd, reinterpret_cast<char*>(out->data()) + got, out->size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // the file shrank meanwhile: keep what is there
        }
        got += static_cast<std::size_t>(n);
    }
    out->resize(got);
    close(fd);
    return true;
}

// Wildcard matching over characters (a GBK double-byte character is one), ASCII case folded.
std::vector<std::uint16_t> ToFoldedChars(std::string_view gbk)
{
    std::vector<std::uint16_t> chars;
    for (std::size_t pos = 0; pos < gbk.size();) {
        const std::size_t n = GbkCharLength(gbk, pos);
        auto c = static_cast<std::uint16_t>(static_cast<std::uint8_t>(gbk[pos]));
        if (n == 2) {
            // Lead and trail byte form one code, so '?' matches a whole Chinese character, and a
            // trail byte that equals a capital letter is not folded.
            c = static_cast<std::uint16_t>(c << 8 | static_cast<std::uint8_t>(gbk[pos + 1]));
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<std::uint16_t>(c - 'A' + 'a');
        }
        chars.push_back(c);
        pos += n;
    }
    return chars;
}

}  // namespace

// ---- mapping -------------------------------------------------------------------------------

std::string MapSeparators(std::string_view systemPath)
{
    std::string out(systemPath);
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t n = GbkCharLength(out, pos);
        // In GBK the byte 0x5C can be the second half of a character. Stepping by whole characters
        // leaves such bytes alone and changes real backslashes only.
        if (n == 1 && out[pos] == '\\') {
            out[pos] = '/';
        }
        pos += n;
    }
    return out;
}

std::string ToNativePath(std::string_view systemPath)
{
    // Separators are mapped while the text is still GBK, as MapSeparators steps by GBK characters
    // and would misread UTF-8.
    return ToNativeText(MapSeparators(systemPath));
}

std::string ToNativeText(std::string_view mapped)
{
    std::string out;
    // Room for the usual growth: a two-byte GBK character mostly becomes three bytes in UTF-8.
    out.reserve(mapped.size() + mapped.size() / 2);
    for (std::size_t pos = 0; pos < mapped.size();) {
        const std::size_t n = GbkCharLength(mapped, pos);
        const std::string_view one(mapped.data() + pos, n);
        std::string utf8;
        if (static_cast<std::uint8_t>(mapped[pos]) < 0x80) {
            out.push_back(mapped[pos]);
        } else if (GbkToUtf8(one, &utf8)) {
            out += utf8;
        } else {
            out.append(one);  // not GBK: the bytes name the file as they are
        }
        pos += n;
    }
    return out;
}

std::string FromNativePath(std::string_view nativePath)
{
    return Utf8ToGbk(nativePath);
}

// ---- folders -------------------------------------------------------------------------------

std::string GetExecutablePath()
{
    // The kernel's link names the running program, whatever the current folder or argv[0]. When it
    // cannot be read the path is empty, and so is GetExecutableFolder.
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    return FromNativePath(std::string_view(buffer, static_cast<std::size_t>(n)));
}

std::string GetExecutableFolder()
{
    return FolderOf(GetExecutablePath());
}

// The first of three that is set wins: the folder from SetDataFolder, the LM_DATA_DIR variable,
// then the default. The first two are looked at on every call, so a later SetDataFolder still
// takes effect.
std::string GetDataFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_dataFolderMutex);
        if (!g_dataFolder.empty()) {
            return g_dataFolder;
        }
    }
    if (const char* env = std::getenv("LM_DATA_DIR"); env && *env) {
        std::string folder = FromNativePath(env);
        // Trailing slashes go, but a lone "/" stays, as the root would otherwise become an empty
        // path.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder;
    }
    // Chosen once: the choice probes the file system and logs.
    static const std::string chosen = detail::DefaultDataFolder(GetExecutableFolder());
    return chosen;
}

namespace detail {
namespace {

// Gives XDG_DATA_HOME, else .local/share under HOME, or "" when neither holds an absolute path;
// DefaultDataFolder then has no fallback.
std::string UserDataHome()
{
    // Relative values are to be ignored: XDG base directory rules.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return FromNativePath(xdg);
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return JoinPath(FromNativePath(home), ".local/share");
    }
    return {};
}

}  // namespace

std::string DefaultDataFolder(std::string_view executableFolder)
{
    const std::string folder(executableFolder);
    // Creating files in a folder takes both write and search permission, so both are asked for.
    if (access(ToNativePath(folder).c_str(), W_OK | X_OK) == 0) {
        return folder;
    }
    const std::string home = UserDataHome();
    const std::string fallback = home.empty() ? std::string() : JoinPath(home, "pxjt");
    // 0700 makes newly created folders open to their owner only; folders that exist keep their
    // mode.
    if (fallback.empty() || !CreateFolders(fallback, 0700)) {
        std::fprintf(stderr, "host: the data folder %s is not writable and no user data folder can be made\n",
                     ToNativePath(folder).c_str());
        // The unwritable folder is still returned, so callers have a path and see the failure in
        // their own writes.
        return folder;
    }
    std::fprintf(stderr, "host: the data folder %s is not writable; logs and settings go to %s\n",
                 ToNativePath(folder).c_str(), ToNativePath(fallback).c_str());
    return fallback;
}

}  // namespace detail

// Stores the folder with '/' separators and no trailing slash: "/srv/data//" is kept as
// "/srv/data". An empty folder brings back the environment variable or the default.
void SetDataFolder(std::string_view folder)
{
    std::string mapped = MapSeparators(folder);
    while (mapped.size() > 1 && mapped.back() == '/') {
        mapped.pop_back();
    }
    std::lock_guard<std::mutex> lock(g_dataFolderMutex);
    g_dataFolder = std::move(mapped);
}

std::string GetTempFolder()
{
    // An empty TMPDIR counts as unset.
    const char* env = std::getenv("TMPDIR");
    std::string folder = FromNativePath(env && *env ? env : "/tmp");
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Joins with exactly one slash between the two: "a/" and "/b" give "a/b". A leading slash on b
// does not make it absolute, so JoinPath("", "/b") is "b". If one side is empty the other is
// returned.
std::string JoinPath(std::string_view a, std::string_view b)
{
    std::string left = MapSeparators(a);
    std::string right = MapSeparators(b);
    while (!left.empty() && left.back() == '/' && left.size() > 1) {
        left.pop_back();
    }
    std::size_t skip = 0;
    while (skip < right.size() && right[skip] == '/') {
        ++skip;
    }
    right.erase(0, skip);
    if (left.empty()) {
        return right;
    }
    if (right.empty()) {
        return left;
    }
    return left.back() == '/' ? left + right : left + "/" + right;
}

// A path that ends in a separator has an empty file name; FindFirstMatch relies on that to turn
// such paths down.
std::string FileNameOf(std::string_view path)
{
    const std::string mapped = MapSeparators(path);
    const std::size_t slash = mapped.rfind('/');
    return slash == std::string::npos ? mapped : mapped.substr(slash + 1);
}

// "a/b" gives "a", "/a" gives "/", and a bare "a" gives "", which stands for the current folder.
std::string FolderOf(std::string_view path)
{
    const std::string mapped = MapSeparators(path);
    const std::size_t slash = mapped.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : mapped.substr(0, slash);
}

// ---- resolving paths from outside ----------------------------------------------------------

std::optional<std::string> ResolveInside(std::string_view folder, std::string_view relative)
{
    // A zero byte would end the path early in the system calls, which take C strings, so the file
    // opened would not be the one checked here.
    if (relative.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string mapped = MapSeparators(relative);
    // Tested after the mapping, so paths starting with a backslash are refused as absolute too.
    if (!mapped.empty() && mapped[0] == '/') {
        return std::nullopt;
    }
    // Refuses drive prefixes such as "C:\x" and also "C:x", which has no slash after the colon.
    if (mapped.size() >= 2 && mapped[1] == ':' &&
        ((mapped[0] >= 'A' && mapped[0] <= 'Z') || (mapped[0] >= 'a' && mapped[0] <= 'z'))) {
        return std::nullopt;
    }
    std::vector<std::string> kept;
    for (std::string& part : SplitComponents(mapped)) {
        if (part == ".") {
            continue;
        }
        // Each ".." takes back one kept part. "a/../b" becomes "b", while "a/../../b" finds
        // nothing left to take back and is refused, since it would climb out of the folder.
        if (part == "..") {
            if (kept.empty()) {
                return std::nullopt;
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    // An empty relative path, or one that cancels out, gives the folder itself. Nothing is looked
    // up on disk, so the result need not exist.
    std::string result = MapSeparators(folder);
    for (const std::string& part : kept) {
        result = JoinPath(result, part);
    }
    return result;
}

// Returns the path with the letter case found on disk, in GBK again, or nothing when some part has
// no match.
std::optional<std::string> FindExisting(std::string_view path)
{
    if (auto found = FindExistingNative(ToNativePath(path))) {
        return FromNativePath(*found);
    }
    return std::nullopt;
}

// ---- file helpers --------------------------------------------------------------------------

bool FileExists(std::string_view path)
{
    struct stat st {};
    // Links are followed, so a link to a regular file counts as a file; folders and devices do
    // not.
    return NativeExists(NativeForRead(path), &st) && S_ISREG(st.st_mode);
}

bool FolderExists(std::string_view path)
{
    struct stat st {};
    return NativeExists(NativeForRead(path), &st) && S_ISDIR(st.st_mode);
}

bool GetFileSize(std::string_view path, std::uint64_t* size)
{
    struct stat st {};
    if (!NativeExists(NativeForRead(path), &st) || !S_ISREG(st.st_mode)) {
        return false;
    }
    // size may be null when the caller only asks whether a regular file is there.
    if (size) {
        *size = static_cast<std::uint64_t>(st.st_size);
    }
    return true;
}

bool ReadWholeFile(std::string_view path, std::string* out, std::size_t maxBytes)
{
    return ReadWholeNative(NativeForRead(path), out, maxBytes);
}

bool ReadWholeFile(std::string_view path, std::vector<std::uint8_t>* out, std::size_t maxBytes)
{
    return ReadWholeNative(NativeForRead(path), out, maxBytes);
}

bool WriteWholeFile(std::string_view path, const void* data, std::size_t size)
{
    // Through a symbolic link the link's target is replaced, never the link itself.
    const std::string target = FollowLinks(NativeForWrite(path));
    struct stat old {};
    // The old file's permission bits are needed later, because the rename puts a new file in its
    // place.
    const bool existed = stat(target.c_str(), &old) == 0;
    // The temporary file sits beside the target: rename can replace a file in one step only within
    // one file system.
    std::string temp = target + ".tmpXXXXXX";
    // mkostemp writes the chosen name into temp, so the later rename and unlink use the real one.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAllTo(fd, data, size);
    // errno is saved at the failing step, because close and unlink below may overwrite it before
    // the caller reads it.
    int error = ok ? 0 : errno;
    // mkostemp creates the file for its owner only, so the mode is set here: the old file's bits
    // when there was one, else 0644.
    ok = ok && fchmod(fd, existed ? (old.st_mode & 07777) : 0644) == 0;
    // On disk before the rename, so that a crash leaves the old file or the new one, not an
    // empty one.
    ok = ok && fsync(fd) == 0;
    if (!ok && error == 0)
        error = errno;
    // close runs whatever happened before, but its error counts only if no earlier step failed, so
    // the first cause is the one reported.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // The target has not been touched at this point; only the temporary file has to go.
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    SyncFolderOf(target);
    return true;
}

bool WriteWholeFile(std::string_view path, std::string_view data)
{
    return WriteWholeFile(path, data.data(), data.size());
}

bool WriteWholeFile(std::string_view path, const std::vector<std::uint8_t>& data)
{
    return WriteWholeFile(path, data.data(), data.size());
}

bool AppendToFile(std::string_view path, const void* data, std::size_t size)
{
    const std::string target = NativeForWrite(path);
    // O_APPEND puts each write at the current end of the file, even when another process has added
    // to it since the open.
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAllTo(fd, data, size);
    // close comes first in the condition so that it also runs after a failed write.
    return close(fd) == 0 && written;
}

// Makes the missing folders along the path and reuses existing ones in any letter case: with
// "Logs" on disk, "logs/new" creates "Logs/new". The process umask still narrows mode.
bool CreateFolders(std::string_view path, unsigned mode)
{
    const std::string native = ToNativePath(path);
    if (native.empty()) {
        return false;
    }
    std::string current = native[0] == '/' ? "/" : "";
    for (const std::string& part : SplitComponents(native)) {
        std::string next = JoinNative(current, part);
        if (!NativeExists(next)) {
            const std::string found =
                part == "." || part == ".." ? std::string() : FindInFolderIgnoringCase(current, part);
            if (!found.empty()) {
                next = JoinNative(current, found);
            } else if (mkdir(next.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
                return false;
            }
        }
        current = std::move(next);
    }
    // An existing part is not checked for its type above, so a path that ends at a plain file is
    // caught here.
    struct stat st {};
    return NativeExists(current, &st) && S_ISDIR(st.st_mode);
}

FileUpdateLock::FileUpdateLock(std::string_view path)
{
    // The lock is on a separate file because WriteWholeFile replaces the target by a rename, and a
    // lock on the old file would not hold off those who open the new one. Links are followed so
    // that all names of one target share one lock.
    const std::string lockPath = FollowLinks(NativeForWrite(path)) + ".lock";
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return;
    }
    // Waits as long as another holder has the lock; a signal only restarts the wait. On any other
    // error fd_ becomes -1 and the object exists without holding a lock.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileUpdateLock::~FileUpdateLock()
{
    if (fd_ >= 0) {
        close(fd_);  // releases the lock
    }
}

bool RemoveFile(std::string_view path)
{
    const std::string native = NativeForRead(path);
    // Links are not followed: removing a link leaves its target in place. Folders are not removed
    // by unlink.
    return unlink(native.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to)
{
    const std::string source = NativeForRead(from);
    // The target is looked up in any letter case, so an existing file spelt differently is
    // replaced instead of gaining a neighbour.
    const std::string target = NativeForWrite(to);
    return rename(source.c_str(), target.c_str()) == 0;
}

// ---- listing -------------------------------------------------------------------------------

std::vector<FolderEntry> ListFolder(std::string_view folder, std::string_view wildcard)
{
    std::vector<FolderEntry> entries;
    const std::string native = NativeForRead(folder);
    DIR* dir = opendir(native.empty() ? "." : native.c_str());
    if (!dir) {
        return entries;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        FolderEntry item;
        // The name is turned into GBK before matching, since the wildcard is GBK as well.
        item.name = FromNativePath(name);
        if (!MatchWildcard(wildcard, item.name)) {
            continue;
        }
        struct stat st {};
        // The lookup needs the native name, as the GBK one may not convert back to the same bytes.
        // Links are followed, so a link to a folder is listed as a folder.
        if (!NativeExists(JoinNative(native, std::string(name)), &st)) {
            continue;  // a dangling link
        }
        item.isFolder = S_ISDIR(st.st_mode);
        item.size = item.isFolder ? 0 : static_cast<std::uint64_t>(st.st_size);
        entries.push_back(std::move(item));
    }
    closedir(dir);
    // Sorted by the GBK bytes, as readdir gives no fixed order; FindFirstMatch takes the first
    // entry and depends on this.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

bool MatchWildcard(std::string_view pattern, std::string_view name)
{
    // "*.*" matches names without a dot too, as it does on Windows.
    if (pattern.empty() || pattern == "*" || pattern == "*.*") {
        return true;
    }
    const std::vector<std::uint16_t> p = ToFoldedChars(pattern);
    const std::vector<std::uint16_t> s = ToFoldedChars(name);
    // Greedy match with one backtrack point: the last '*'.
    std::size_t pi = 0, si = 0, starP = std::string::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi, ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            // Remembers the star and where its match began; at first it stands for no characters.
            starP = pi++;
            starS = si;
        } else if (starP != std::string::npos) {
            // On a mismatch the last star takes one character more and the rest is tried again.
            // For "*.txt" and "a.b.txt" the first dot matches, 't' fails against 'b', and the star
            // grows until it covers "a.b".
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a*" accepts "a"; any other character left in the pattern
    // means no match.
    while (pi < p.size() && p[pi] == '*') {
        ++pi;
    }
    return pi == p.size();
}

std::string FoldAsciiCase(std::string_view gbk)
{
    std::string out(gbk);
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t n = GbkCharLength(out, pos);
        // Only single-byte characters are folded; changing a trail byte that looks like a capital
        // would turn it into another character.
        if (n == 1 && out[pos] >= 'A' && out[pos] <= 'Z') {
            out[pos] = static_cast<char>(out[pos] - 'A' + 'a');
        }
        pos += n;
    }
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    // Folding keeps the length, so texts of different sizes are told apart without folding them.
    return a.size() == b.size() && FoldAsciiCase(a) == FoldAsciiCase(b);
}

// Wildcards work in the last part of the path only; those in the folder part are taken as plain
// characters. Nothing is returned when no entry matches.
std::optional<FolderEntry> FindFirstMatch(std::string_view path)
{
    const std::string mapped = MapSeparators(path);
    const std::string name = FileNameOf(mapped);
    if (name.empty())
        return std::nullopt;
    if (name.find_first_of("*?") != std::string::npos) {
        const std::string folder = FolderOf(mapped);
        // FolderOf gives "" for a bare pattern such as "*.ini", so the current folder is listed.
        std::vector<FolderEntry> matches = ListFolder(folder.empty() ? "." : folder, name);
        if (matches.empty())
            return std::nullopt;
        return std::move(matches.front());
    }
    const std::optional<std::string> found = FindExisting(mapped);
    if (!found)
        return std::nullopt;
    FolderEntry entry;
    // The name as it is on disk, which may differ in letter case from the one asked for.
    entry.name = FileNameOf(*found);
    entry.isFolder = FolderExists(*found);
    if (!entry.isFolder)
        GetFileSize(*found, &entry.size);
    return entry;
}

}  // namespace host
