/*
 * Turns names into paths inside the data folder, splits file names, and reads, writes and creates
 * files through the host helpers. Splitting works on the last path component once the separators
 * are mapped. Failures come back as an empty string, null or false, and an empty path is accepted
 * by the read, write and existence functions as one that names no file.
 */
#include "engine/core/LmFiles.h"

#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/LmLog.h"
#include "host/Gbk.h"
#include "host/MessageBox.h"
#include "host/Paths.h"

namespace {

// The part of the file name from its last '.' ('.' is never a GBK trail byte).
size_t ExtensionStart(const std::string& fileName)
{
    // The last dot counts: "a.tar.gz" splits into "a.tar" and ".gz". Without a dot the answer is
    // the full length, so the extension is empty and the title is the whole name.
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName.size() : dot;
}

}  // namespace

std::string GetExeDir()
{
    return host::GetDataFolder() + "/";
}

std::string MakeExePath(const std::string& name)
{
    std::optional<std::string> path = host::ResolveInside(host::GetDataFolder(), name);
    return path ? *path : std::string();
}

bool FileExists(const std::string& path)
{
    return !path.empty() && host::FindFirstMatch(path).has_value();
}

bool ExeFileExists(const std::string& name)
{
    const std::string path = MakeExePath(name);
    return !path.empty() && FileExists(path);
}

std::string GetFileExtLower(const std::string& path)
{
    // The folder goes first, so a dot in it is not taken for an extension: "a.b\\c" gives "".
    const std::string name = host::FileNameOf(host::MapSeparators(path));
    return host::FoldAsciiCase(name.substr(ExtensionStart(name)));
}

std::string GetFileTitle(const std::string& path)
{
    const std::string name = host::FileNameOf(host::MapSeparators(path));
    return name.substr(0, ExtensionStart(name));
}

std::string GetFileNameLowerExt(const std::string& path)
{
    return GetFileTitle(path) + GetFileExtLower(path);
}

std::unique_ptr<uint8_t[]> ReadWholeFile(const std::string& path, uint32_t& length)
{
    // Set before the first exit, so every failure leaves 0 here.
    length = 0;
    if (path.empty())
        return nullptr;
    std::vector<uint8_t> bytes;
    // The limit keeps the length within 32 bits with room for the NUL.
    if (!host::ReadWholeFile(path, &bytes, host::kMaxWholeFile)) {
        WriteGameLog("文件%s 打开失败!", path.c_str());
        return nullptr;
    }
    // The extra byte also makes an empty file a non-null block holding just the NUL, which tells
    // it from a failed read.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty())
        std::memcpy(block.get(), bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    length = static_cast<uint32_t>(bytes.size());
    return block;
}

bool WriteWholeFile(const std::string& path, const void* data, uint32_t length)
{
    if (path.empty() || (!data && length > 0))
        return false;
    return host::WriteWholeFile(path, data, length);
}

void MakeLowerDbcs(std::string& text)
{
    text = host::FoldAsciiCase(text);
}

void MakeLowerDbcs(char* text)
{
    if (!text)
        return;
    const std::string folded = host::FoldAsciiCase(text);
    // Folding keeps the byte count, so the text is overwritten in place and its own NUL stays
    // where it was.
    std::memcpy(text, folded.data(), folded.size());
}

bool CreateDirectoryChain(const std::string& path, bool create)
{
    std::string mapped = host::MapSeparators(path);
    // Doubled separators count as one ('/' is never a GBK trail byte).
    std::string clean;
    for (char c : mapped) {
        if (c == '/' && !clean.empty() && clean.back() == '/')
            continue;
        clean += c;
    }
    std::vector<size_t> ends;  // where each component ends
    for (size_t i = 0; i < clean.size(); ++i) {
        if (clean[i] == '/')
            ends.push_back(i);
    }
    // After a trailing '/' the last component's end is already in the list. "C:/a/b" gives the
    // ends 2, 4 and 6, hence the prefixes "C:", "C:/a" and "C:/a/b".
    if (!clean.empty() && clean.back() != '/')
        ends.push_back(clean.size());
    // The first component is the drive ("C:") or, for an absolute path, the empty root: it is
    // never made. A relative path's first folder is.
    size_t first = 0;
    if (!ends.empty()) {
        const std::string head = clean.substr(0, ends[0]);
        if (head.empty() || head.back() == ':')
            first = 1;
    }
    // Parents come before their children, since each prefix extends the one before. Folders made
    // before a failure are left in place.
    for (size_t k = first; k < ends.size(); ++k) {
        const std::string prefix = clean.substr(0, ends[k]);
        if (host::FindExisting(prefix))
            continue;
        if (!create)
            return false;
        if (!host::CreateFolders(prefix)) {
            const std::string text = "Build   Directory" + prefix + "   Fail!";
            host::MessageBox(host::HWND_NONE, text.c_str(), GetEngineAppTitle().c_str(), host::MB_OK);
            return false;
        }
    }
    return true;
}
