#pragma once
// The engine's two logs, both in the data folder (what stands for "beside the executable"), both
// opened, written and closed for every line:
//   "GameRun.log"            the run log: emptied at each engine start, then appended to;
//   "Game" YYYYMMDD ".log"   the daily error log, the file the utility library's log writes too.
// Each line starts with the local date and time: "2016/03/05     09:04:07" followed by five
// spaces (run log) or six (error log), then the text and "\r\n". A formatted text keeps at most
// 1023 bytes, cut before a GBK character that would not fit whole.
//
// The engine logs only rare events (start, module failures, missing packages and files). A line
// whose file cannot be opened is lost, and nothing else happens. Never pass text from outside
// as the format: write WriteGameLog("%s", text).

#include <string>

constexpr size_t kLmLogMaxText = 1023;

// Starts "GameRun.log" afresh with the line "GameCore Start"; the previous one becomes
// "GameRun.old.log" (replacing the one before it).
void StartRunLog();
void WriteRunLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteGameLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The files a line written now would go to (for tests and tools).
std::string GetRunLogPath();
std::string GetGameLogPath();

// The caption of the engine's own message boxes: the application's name. The frame sets it at
// start; until then it is the executable's file title.
void SetEngineAppTitle(const std::string& title);
std::string GetEngineAppTitle();

// Shows a box without owner, caption "错误", error icon: "<operation> 由于以下错误而失败: <the
// system's text for the calling thread's last error>".
void ShowSystemErrorBox(const char* operation);
