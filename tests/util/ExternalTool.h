#pragma once
// Runs a real peer program (openssl, python3) for the tests: an argument vector, never a shell,
// with files for its input and output.

#include <cstdint>
#include <string>
#include <vector>

namespace utiltest {

// The full path of a program found in PATH (or the path itself when it has a slash), or "".
std::string FindProgram(const std::string& name);

// Runs argv[0] with the arguments; stdin from inputFile (or /dev/null when empty), stdout into
// outputFile (or /dev/null when empty). Returns the exit status, -1 when it could not start.
int RunProgram(const std::vector<std::string>& argv, const std::string& inputFile = "",
               const std::string& outputFile = "");

// The test's own temporary folder (LM_DATA_DIR), with a trailing slash.
std::string TestFolder();

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// Deterministic pseudo-random bytes for a test case.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

std::string ToHex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHex(const std::string& hex);

}  // namespace utiltest
