#include "util/KvxLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/Clock.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Sync.h"
#include "util/KvxPath.h"

namespace {

struct LogState {
    host::CriticalSection lock;
    std::string name = "KVXLog";
    uint32_t flags = kKvxLogDefaultFlags;
};

// Made once and never destroyed: logging stays safe before KvxLogInit, after KvxLogTerm and
// while static objects are torn down at exit.
LogState& State()
{
    static LogState* state = new LogState;
    return *state;
}

std::string FilePathFor(const LogState& state, const host::SYSTEMTIME& now)
{
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    std::string path;
    KvxGetExeDir(path);
    return path + state.name + date + ".log";
}

// Builds and writes one line; the caller holds the lock.
void WriteLine(LogState& state, const char* text)
{
    if (!(state.flags & kKvxLogToFile))
        return;
    host::SYSTEMTIME now;
    host::GetLocalTime(&now);  // once, for the prefix and the file name alike
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d  %02d:%02d:%02d  ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    std::string line = prefix;
    line += text ? text : "";
    if (state.flags & kKvxLogCrLf)
        line += "\r\n";
    // A line that cannot be written is lost; the log never stops the caller.
    host::AppendToFile(FilePathFor(state, now), line.data(), line.size());
}

}  // namespace

void KvxLogInit(const char* name, uint32_t flags)
{
    LogState& state = State();
    host::CriticalSectionLock hold(state.lock);
    if (name) {
        const std::string_view text(name);
        state.name.assign(text.substr(0, host::GbkCutLength(text, kKvxLogMaxName)));
    }
    if (flags)
        state.flags = flags;
}

void KvxLogTerm()
{
    // The lock lives for the whole process, so there is nothing to delete; lines written
    // after this still reach the file.
}

void KvxLog(const char* format, ...)
{
    if (!format)
        return;
    LogState& state = State();
    host::CriticalSectionLock hold(state.lock);
    char text[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > kKvxLogMaxMessage) {
        // Cut to 3999, but never inside a double-byte character: the byte after the cut is
        // still in the buffer to tell.
        const size_t held = std::min(static_cast<size_t>(n), sizeof text - 1);
        text[host::GbkCutLength(std::string_view(text, held), kKvxLogMaxMessage)] = '\0';
    }
    WriteLine(state, text);
}

void KvxLogWrite(const char* text)
{
    LogState& state = State();
    host::CriticalSectionLock hold(state.lock);
    WriteLine(state, text);
}

std::string KvxLogFilePath()
{
    LogState& state = State();
    host::CriticalSectionLock hold(state.lock);
    host::SYSTEMTIME now;
    host::GetLocalTime(&now);
    return FilePathFor(state, now);
}
