#pragma once
// Path and file tests of the utility library: thin forwards to the host's path helpers, with
// the Windows rules the callers rely on (drive, directory, name and extension parts; wildcard
// patterns).

#include <string>

// Part bits of KvxSplitPath.
constexpr int kKvxPathDrive = 1;      // "C:"
constexpr int kKvxPathDirectory = 2;  // with its trailing separator
constexpr int kKvxPathName = 4;
constexpr int kKvxPathExtension = 8;  // with its dot

// Replaces out with the concatenation of the parts of path that flags select, in the order
// drive, directory, name, extension. Both '\' and '/' separate (walking GBK characters, so a
// trail byte 0x5C is not a separator). Paths of any length are handled.
void KvxSplitPath(const char* path, int flags, std::string& out);

// The first match of path (its last component may be a wildcard pattern with '*' and '?'):
// kind 0 asks for a match that is not a directory, any other kind for a directory. False when
// nothing matches.
int KvxFileExists(const char* path, int kind);

// The folder of what the system keeps beside the executable (the host's data folder), ending
// with a separator. Returns 1.
int KvxGetExeDir(std::string& out);
