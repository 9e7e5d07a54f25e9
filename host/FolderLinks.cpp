/*
 * Hands out numbered tokens for folders and opens a folder only when its token is found in the
 * list. The list is guarded by one mutex and only grows, so a token keeps its meaning for the life
 * of the process.
 */
#include "host/FolderLinks.h"

#include <mutex>
#include <vector>

#include "host/Process.h"

namespace host {
namespace {

constexpr std::string_view kPrefix = "folder:";

std::mutex g_mutex;
std::vector<std::string> g_folders;  // token N is entry N - 1

// N of a well-formed token, 0 otherwise.
std::size_t IndexOf(std::string_view token)
{
    // At most six digits pass, so n stays at or below 999999 and cannot overflow; the bare prefix
    // is rejected too.
    if (token.size() <= kPrefix.size() || token.size() > kPrefix.size() + 6 ||
        token.substr(0, kPrefix.size()) != kPrefix)
        return 0;
    std::size_t n = 0;
    for (char c : token.substr(kPrefix.size())) {
        if (c < '0' || c > '9')
            return 0;
        // "folder:12" gives 1, then 1 * 10 + 2 = 12; "folder:0" gives 0 and so counts as
        // malformed.
        n = n * 10 + std::size_t(c - '0');
    }
    return n;
}

}  // namespace

std::string RegisterFolderLink(std::string_view folder)
{
    if (folder.empty())
        return "";
    std::lock_guard<std::mutex> lock(g_mutex);
    std::size_t i = 0;
    while (i < g_folders.size() && g_folders[i] != folder)
        ++i;
    if (i == g_folders.size())
        g_folders.emplace_back(folder);
    return std::string(kPrefix) + std::to_string(i + 1);
}

bool IsFolderLink(std::string_view text)
{
    return IndexOf(text) != 0;
}

std::string FolderOfLink(std::string_view token)
{
    const std::size_t n = IndexOf(token);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied out under the lock, because a later registration may move the stored strings.
    return n >= 1 && n <= g_folders.size() ? g_folders[n - 1] : std::string();
}

bool OpenFolderLink(std::string_view token)
{
    const std::string folder = FolderOfLink(token);
    return !folder.empty() && OpenWithDefaultApplication(folder);
}

}  // namespace host
