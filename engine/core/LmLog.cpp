/*
 * Formats log texts, stamps them with the local time and appends them to one of two files. Both
 * writers take the same path: format and cut the text, build the line, append it to the file of
 * that log, whose path is worked out anew for each line. The application title is the only state
 * shared between calls and has its own mutex.
 */
#include "engine/core/LmLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/LmFiles.h"
#include "host/Clock.h"
#include "host/Gbk.h"
#include "host/MessageBox.h"
#include "host/Paths.h"

namespace {

std::mutex g_titleMutex;
std::string g_appTitle;

std::string FormatText(const char* format, va_list args)
{
    // One byte for the terminator and one more, so that a text of 1024 bytes is still held whole
    // before it is cut to 1023.
    char stack[kLmLogMaxText + 2];
    va_list copy;
    va_copy(copy, args);
    // Works on a copy, since vsnprintf uses up its va_list and a long text needs args for a second
    // run.
    const int needed = std::vsnprintf(stack, sizeof stack, format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    std::string text;
    if (static_cast<size_t>(needed) < sizeof stack) {
        text.assign(stack, static_cast<size_t>(needed));
    } else {
        // Formatted whole first, so that the cut sees which character the limit falls in.
        text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        // Drops the byte that was added for the terminator.
        text.resize(static_cast<size_t>(needed));
    }
    if (text.size() > kLmLogMaxText)
        text.resize(host::GbkCutLength(text, kLmLogMaxText));
    return text;
}

std::string MakeLine(const host::SYSTEMTIME& now, const std::string& text, const char* gap)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d     %02d:%02d:%02d%s", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, gap);
    std::string line = stamp;
    line += text;
    line += "\r\n";
    return line;
}

void AppendLine(const std::string& path, const std::string& line)
{
    if (!path.empty())
        host::AppendToFile(path, line.data(), line.size());
}

std::string GameLogPathFor(const host::SYSTEMTIME& now)
{
    char name[32];
    // Zero padding keeps the names the same length: 5 March 2016 gives "Game20160305.log".
    std::snprintf(name, sizeof name, "Game%d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
    return MakeExePath(name);
}

host::SYSTEMTIME LocalTimeNow()
{
    host::SYSTEMTIME now;
    host::GetLocalTime(&now);
    return now;
}

}  // namespace

std::string GetRunLogPath()
{
    return MakeExePath("GameRun.log");
}

std::string GetGameLogPath()
{
    return GameLogPathFor(LocalTimeNow());
}

void StartRunLog()
{
    const std::string path = GetRunLogPath();
    if (path.empty())
        return;
    // The previous session's log stays one start longer: it tells why a crashed session ended.
    if (host::FileExists(path))
        host::RenameFile(path, MakeExePath("GameRun.old.log"));
    host::WriteWholeFile(path, MakeLine(LocalTimeNow(), "GameCore Start", "     "));
}

void WriteRunLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    AppendLine(GetRunLogPath(), MakeLine(LocalTimeNow(), text, "     "));
}

void WriteGameLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    // One reading: the line's date is the date in the file's name, also at midnight.
    const host::SYSTEMTIME now = LocalTimeNow();
    AppendLine(GameLogPathFor(now), MakeLine(now, text, "      "));
}

void SetEngineAppTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(g_titleMutex);
    g_appTitle = title;
}

std::string GetEngineAppTitle()
{
    {
        std::lock_guard<std::mutex> lock(g_titleMutex);
        // The copy is made while the lock is held, so SetEngineAppTitle cannot change the string
        // under it.
        if (!g_appTitle.empty())
            return g_appTitle;
    }
    return GetFileTitle(host::GetExecutablePath());
}

void ShowSystemErrorBox(const char* operation)
{
    // errno stands for the thread's last error code; the C library's text is ASCII, so GBK too.
    const int error = errno;
    // The error number is saved before this, because building the string may allocate and change
    // errno. A null operation shows as an empty one.
    std::string text = operation ? operation : "";
    text += " 由于以下错误而失败: ";
    text += std::strerror(error);
    host::MessageBox(host::HWND_NONE, text.c_str(), "错误", host::MB_OK | host::MB_ICONERROR);
}
