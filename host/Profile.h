#pragma once
// Profile (ini) files with the lookup rules of the Windows profile functions that the system's
// settings rely on:
// - section and key names compare case-insensitively (ASCII letters; GBK characters as they are);
// - blanks around names and values are trimmed; a value wrapped in one pair of matching quotes
//   ('...' or "...") loses them on reading;
// - a missing file, section or key gives the default (null default: ""; trailing blanks of the
//   default are trimmed);
// - the result is cut to the caller's buffer: at most size - 1 bytes and a terminating 0, never
//   splitting a GBK character;
// - writing creates the file and the section when missing, replaces the first matching key in
//   place and keeps every other line (comments, blank lines, unknown lines) as it was;
// - lines starting with ';' are comments; the first section of a name is the one read.
// File paths are system paths (GBK, '\' or '/', host/Paths.h); a file found only with another
// letter case is used as found.
//
// The files are read on every call (the system reads settings rarely); writes go through a
// temporary file and a rename, under one process-wide lock and a lock on a sibling "<file>.lock"
// shared with other processes, so readers never see half a file and no update is lost.

#include <string>
#include <string_view>
#include <vector>

#include "host/Win32Types.h"

namespace host {

// The value copied into out (size bytes including the terminating 0). Returns the number of
// bytes copied, without the 0. section null: the names of all sections; key null: the keys of
// the section; both lists as 0-separated names ending with two 0s, cut to fit with size - 2.
// out null or size 0 returns 0.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                              DWORD size, const char* file);
// The value read as a decimal integer: optional blanks, an optional '-' or '+', digits; reading
// stops at the first other character ("12abc" is 12, "abc" is 0). A missing key or an empty
// value gives the default. Values that overflow 32 bits wrap, as Windows' do.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// value null deletes the key; key null deletes the whole section. FALSE when the file cannot be
// written, exists but cannot be read (it is then left untouched), or section is null. Names and values that
// could not be read back as written are refused (FALSE, the file untouched): a line break anywhere, a section
// name with ']', a key that is empty, holds '=' or starts with '[' or ';'. So text from outside never adds
// lines.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Convenience forms for host callers: the whole value without a buffer limit.
std::string GetProfileText(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultValue);
std::vector<std::string> GetProfileSectionNames(std::string_view file);
std::vector<std::string> GetProfileKeys(std::string_view file, std::string_view section);

}  // namespace host
