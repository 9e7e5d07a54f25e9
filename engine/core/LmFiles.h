#pragma once
// The engine's path and file functions, shared by the engine, the frame and the game. Paths are
// GBK system paths; '\' and '/' are both accepted (the host maps them, walking GBK characters).
// These are thin forwards to the host's path and file helpers (host/Paths.h).
//
// "Beside the executable" means the data folder (host::GetDataFolder): logs, ini files, skins.
// TextToInt, the decimal value of a text, is in engine/core/LmTextValues.h.

#include <cstdint>
#include <memory>
#include <string>

// The data folder with a trailing '/'. Not cached: the folder can be set after start.
std::string GetExeDir();
// GetExeDir() followed by name. The name is resolved inside the data folder: an absolute name
// or one that climbs out of the folder ("..\\x") gives "" (which names no file).
std::string MakeExePath(const std::string& name);

// 1 when a file or folder matches the path, letter case ignored as the host does; a '*' or '?'
// in the last component matches as a wildcard.
bool FileExists(const std::string& path);
// FileExists(MakeExePath(name)).
bool ExeFileExists(const std::string& name);

// The extension with its dot, lower-cased ("" when none): "a\\B.PPS" -> ".pps".
std::string GetFileExtLower(const std::string& path);
// The file name without folder and extension: "a\\B.PPS" -> "B".
std::string GetFileTitle(const std::string& path);
// The title followed by the lower-cased extension: "a\\B.PPS" -> "B.pps".
std::string GetFileNameLowerExt(const std::string& path);

// The whole file followed by one NUL byte, its length (without the NUL) in length. Null, with
// length 0, for an empty path; null and the error-log line "文件%s 打开失败!" when the file
// cannot be read (or is larger than the host's whole-file limit).
std::unique_ptr<uint8_t[]> ReadWholeFile(const std::string& path, uint32_t& length);
// Creates or replaces the file with the bytes; false when it could not be written.
bool WriteWholeFile(const std::string& path, const void* data, uint32_t length);

// A-Z to a-z, walking GBK characters: the second byte of a double-byte character stays even
// when it lies in A-Z.
void MakeLowerDbcs(std::string& text);
void MakeLowerDbcs(char* text);

// Makes sure that every folder of the path exists. Doubled separators count as one and a
// trailing one adds nothing; a drive ("C:") or the root is never created. With create false:
// false at the first folder that is missing. With create true: each missing folder is made;
// when that fails the box "Build   Directory<folder>   Fail!" is shown and the answer is false.
bool CreateDirectoryChain(const std::string& path, bool create = true);
