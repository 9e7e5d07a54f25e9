#pragma once
// Paths and whole-file helpers. The system's own paths ("system paths") are GBK text and may use
// '\' or '/'; the host turns them into native paths (UTF-8, '/') at the boundary and back.
// util/ and engine/core/ forward their path and file functions here.
//
// Index: mapping - folders - resolving paths from outside - file helpers - listing.
//
// Letter case: a path that does not exist as written is looked up again component by component
// ignoring ASCII letter case (Windows file names are case-insensitive and the system's data
// names its files freely), on reading and on writing; a file that exists in another case is the
// one read and written. Case is folded on ASCII letters only, walking GBK characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Win32Types.h"

namespace host {

// ---- mapping -------------------------------------------------------------------------------
// '\' to '/', walking GBK characters: a 0x5C that is the trail byte of a double-byte character
// (such as the second byte of "\x95\x5C") stays.
std::string MapSeparators(std::string_view systemPath);
// A system path as the file system names it: separators mapped, GBK converted to UTF-8 (bytes
// that are not valid GBK are kept as they are, so nothing is lost).
std::string ToNativePath(std::string_view systemPath);
// GBK text for the system (file names, program arguments): UTF-8, bytes that are not valid GBK
// kept as they are. No separator is touched.
std::string ToNativeText(std::string_view gbk);
// A native path as the system writes it: UTF-8 converted to GBK ('?' for characters that GBK
// lacks), '/' separators.
std::string FromNativePath(std::string_view nativePath);

// ---- folders (system paths, no trailing '/') -----------------------------------------------
std::string GetExecutablePath();
std::string GetExecutableFolder();
// The folder of what the system puts "beside the executable": logs, ini files, skins. Chosen by
// SetDataFolder, else the environment variable LM_DATA_DIR, else the executable's folder when
// it is writable, else the user's data folder (see detail::DefaultDataFolder).
std::string GetDataFolder();
// Empty text restores the default. Any thread; takes effect for later calls.
void SetDataFolder(std::string_view folder);
// The user's temporary folder (TMPDIR, else /tmp).
std::string GetTempFolder();
// a + '/' + b, with exactly one separator between them.
std::string JoinPath(std::string_view a, std::string_view b);
// The part after the last separator; the part before it ("" when none).
std::string FileNameOf(std::string_view path);
std::string FolderOf(std::string_view path);

// ---- resolving paths from outside ----------------------------------------------------------
// A relative path from outside (an ini file, a package, the command line, the hall) resolved
// inside folder: separators mapped, "." and empty components dropped, ".." taken back within
// the relative path. Refused (nullopt) when it is absolute, names a drive ("C:..."), or would
// climb out of folder. The result is folder joined with the cleaned relative path ("" relative
// gives the folder).
std::optional<std::string> ResolveInside(std::string_view folder, std::string_view relative);
// The existing file or folder that path names, letter case ignored where it must be (a system
// path); nullopt when there is none.
std::optional<std::string> FindExisting(std::string_view path);

// ---- file helpers (system paths) -----------------------------------------------------------
bool FileExists(std::string_view path);    // a regular file
bool FolderExists(std::string_view path);  // a directory
// The size of a regular file; false when there is none.
bool GetFileSize(std::string_view path, std::uint64_t* size);
// The whole file; false when it cannot be read or holds more than maxBytes. After a failure of
// these and of WriteWholeFile, errno says why (EISDIR for a folder, EFBIG past maxBytes).
constexpr std::size_t kMaxWholeFile = 256u << 20;
bool ReadWholeFile(std::string_view path, std::string* out, std::size_t maxBytes = kMaxWholeFile);
bool ReadWholeFile(std::string_view path, std::vector<std::uint8_t>* out,
                   std::size_t maxBytes = kMaxWholeFile);
// Replaces the file through a temporary file and a rename (readers see the old or the new file,
// never a part). The folder must exist.
bool WriteWholeFile(std::string_view path, const void* data, std::size_t size);
bool WriteWholeFile(std::string_view path, std::string_view data);
bool WriteWholeFile(std::string_view path, const std::vector<std::uint8_t>& data);
// Appends, creating the file; one write call, opened and closed each time (the logs rely on it).
bool AppendToFile(std::string_view path, const void* data, std::size_t size);
// Creates the folder and any missing parents (with mode, less the umask); true when it exists
// afterwards.
bool CreateFolders(std::string_view path, unsigned mode = 0755);
// An exclusive lock for a read-modify-write of the file, shared by every process and thread that
// takes it. It is held on a sibling "<name>.lock" file that stays: the file itself is replaced by
// a rename, which would leave a lock on it behind. Locked() is false when the lock file cannot
// be made; the lock is released when the object goes.
class FileUpdateLock {
public:
    explicit FileUpdateLock(std::string_view path);
    ~FileUpdateLock();
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;
    bool Locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
bool RemoveFile(std::string_view path);
bool RenameFile(std::string_view from, std::string_view to);

// ---- listing -------------------------------------------------------------------------------
struct FolderEntry {
    std::string name;  // GBK
    bool isFolder = false;
    std::uint64_t size = 0;
};
// The entries of folder whose names match the wildcard ('*' any run, '?' one character,
// ASCII case ignored; "*" or "*.*" every entry), sorted by name; "." and ".." never listed.
// Empty when the folder does not exist.
std::vector<FolderEntry> ListFolder(std::string_view folder, std::string_view wildcard);
// The wildcard rule of ListFolder on one name (GBK characters walked whole).
bool MatchWildcard(std::string_view pattern, std::string_view name);
// What path names: when its last component holds '*' or '?', the first entry of its folder
// (in ListFolder's order) that matches; otherwise the existing file or folder, letter case
// ignored as FindExisting does. nullopt when nothing matches.
std::optional<FolderEntry> FindFirstMatch(std::string_view path);

namespace detail {
// The data folder when none is set: the executable's folder when this process may create files
// there, else $XDG_DATA_HOME/pxjt ($HOME/.local/share/pxjt when that is unset or relative),
// created 0700, with one line on stderr saying where the data goes.
std::string DefaultDataFolder(std::string_view executableFolder);
}  // namespace detail

// ASCII letter-case folding and comparison that walk GBK characters (a trail byte in 'A'..'Z'
// is never folded). Shared by the profile files, the paths and the window class names.
std::string FoldAsciiCase(std::string_view gbk);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace host
