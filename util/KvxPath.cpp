/*
 * Splits paths into parts, tests whether a file or folder exists and returns the data folder with
 * a closing slash.
 */
#include "util/KvxPath.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "host/Gbk.h"
#include "host/Paths.h"

void KvxSplitPath(const char* path, int flags, std::string& out)
{
    // The output is cleared before path is read, so path must not point into out.
    out.clear();
    if (!path)
        return;
    const std::string_view text(path);
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':' && !host::IsGbkLead(static_cast<uint8_t>(text[0])))
        start = 2;
    // The last separator and the last dot, walking whole characters.
    size_t lastSeparator = std::string_view::npos;
    size_t lastDot = std::string_view::npos;
    for (size_t i = start; i < text.size();) {
        const size_t n = host::GbkCharLength(text, i);
        if (n == 1 && (text[i] == '\\' || text[i] == '/'))
            lastSeparator = i;
        else if (n == 1 && text[i] == '.')
            lastDot = i;
        i += n;
    }
    // For "C:\dir\a.b.txt" start is 2, nameStart 7 and the last dot 10, giving "C:", "\dir\",
    // "a.b" and ".txt". A dot before nameStart belongs to a folder, so "/v1.2/file" has no
    // extension.
    const size_t nameStart = lastSeparator == std::string_view::npos ? start : lastSeparator + 1;
    const size_t extensionStart =
        lastDot != std::string_view::npos && lastDot >= nameStart ? lastDot : text.size();
    if (flags & kKvxPathDrive)
        out.append(text.substr(0, start));
    if (flags & kKvxPathDirectory)
        out.append(text.substr(start, nameStart - start));
    if (flags & kKvxPathName)
        out.append(text.substr(nameStart, extensionStart - nameStart));
    if (flags & kKvxPathExtension)
        out.append(text.substr(extensionStart));
}

int KvxFileExists(const char* path, int kind)
{
    if (!path || !*path)
        return 0;
    const std::optional<host::FolderEntry> match = host::FindFirstMatch(path);
    // Just the first match is judged: if a pattern meets a folder first, kind 0 gives 0 even when
    // a file would match later.
    return match && (kind == 0) != match->isFolder ? 1 : 0;
}

int KvxGetExeDir(std::string& out)
{
    out = host::GetDataFolder();
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return 1;
}
