/*
 * Asks the user for a file to open, through an installed chooser function or, when none is set,
 * through the zenity program. The default path turns the dialog filter into zenity's form, runs
 * zenity with its output sent to a temporary file, then reads the path back and converts it from
 * UTF-8 to GBK.
 */
#include "host/FileChooser.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Process.h"

namespace host {

namespace {

std::atomic<FileChooser> g_chooser{nullptr};

std::string ZenityChooser(const std::string& filter, const std::string& initialFolder)
{
    const std::string output =
        JoinPath(GetTempFolder(), "lm-choose-" + std::to_string(static_cast<long>(getpid())) + ".txt");
    std::vector<std::string> args = {"--file-selection"};
    // The trailing slash makes zenity open inside the folder instead of preselecting it by name:
    // "/a/b" becomes "--filename=/a/b/".
    if (!initialFolder.empty())
        args.push_back("--filename=" + initialFolder + (initialFolder.back() == '/' ? "" : "/"));
    const std::string zenityFilter = ZenityFileFilter(filter);
    if (!zenityFilter.empty())
        args.push_back("--file-filter=" + zenityFilter);
    ProcessOptions options;
    options.detached = false;
    options.outputFile = output;
    const int pid = StartProcess("zenity", args, options);
    if (pid < 0) {
        std::fprintf(stderr, "host: no file chooser (zenity cannot be started)\n");
        return "";
    }
    // Blocks the caller until the dialog closes; the initial -1 counts as failure if no exit code
    // is filled in.
    int exitCode = -1;
    WaitProcess(pid, INFINITE, &exitCode);
    std::string chosen;
    const bool read = ReadWholeFile(output, &chosen, 4096);
    // Removed before the result is checked, so a cancelled dialog leaves no file behind.
    std::remove(ToNativePath(output).c_str());
    if (!read || exitCode != 0)
        return "";
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r'))
        chosen.pop_back();
    return Utf8ToGbk(chosen);
}

}  // namespace

// The next '|' at or after from that is a character of its own (a GBK trail byte may be '|').
static size_t FindBar(const std::string& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < text.size())
            ++i;
        else if (c == '|')
            return i;
    }
    return std::string::npos;
}

std::string ZenityFileFilter(const std::string& filter)
{
    // "Name|pattern|Name2|pattern2||": zenity takes one "Name | pattern" per option; the first
    // pair is the one shown.
    const size_t bar = FindBar(filter, 0);
    if (bar == std::string::npos)
        return "";
    const size_t end = FindBar(filter, bar + 1);
    const std::string name = filter.substr(0, bar);
    // For "Text|*.txt||" bar is 4 and end is 10, so the length is 10 - 4 - 1 = 5, "*.txt"; without
    // a second bar the pattern runs to the end.
    const std::string pattern =
        filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    if (pattern.empty())
        return "";
    return GbkToUtf8(name) + " | " + pattern;
}

std::string ChooseFileToOpen(const std::string& filter, const std::string& initialFolder)
{
    // Loaded once, so the null test and the call see the same pointer even if another thread swaps
    // it.
    const FileChooser chooser = g_chooser.load();
    return chooser ? chooser(filter, initialFolder) : ZenityChooser(filter, initialFolder);
}

void SetFileChooser(FileChooser chooser)
{
    g_chooser.store(chooser);
}

}  // namespace host
