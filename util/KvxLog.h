#pragma once
// The library's log: dated, time-stamped lines appended to "<name>YYYYMMDD.log" in the data
// folder (the folder that stands for "beside the executable").
//
// Never pass text from outside as the format: write KvxLog("%s", text). Keys, passwords and
// message bodies are never logged.

#include <cstdint>
#include <string>

// Flag bits of KvxLogInit; no other bit has a meaning.
constexpr uint32_t kKvxLogCrLf = 0x8;        // end each line with "\r\n"
constexpr uint32_t kKvxLogToFile = 0x80000;  // write lines to the file
constexpr uint32_t kKvxLogDefaultFlags = 0x80008;
constexpr int kKvxLogMaxMessage = 3999;  // longer messages are cut
constexpr int kKvxLogMaxName = 259;

// A non-null name replaces the log name ("KVXLog" at start, cut to 259 characters); nonzero
// flags replace the flags. The lock is valid for the whole process life, so logging before
// KvxLogInit or after KvxLogTerm is safe.
void KvxLogInit(const char* name, uint32_t flags);
void KvxLogTerm();

// Formats at most 3999 characters and writes one line, under the process-wide log lock.
void KvxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one already formatted line (prefix added here); takes the log lock itself.
void KvxLogWrite(const char* text);

// The file that a line written now would go to (for tests and tools).
std::string KvxLogFilePath();
