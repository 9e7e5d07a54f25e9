#pragma once
// A file of the resource code opened for binary reading by its system path (GBK, '\' or '/'):
// the package readers and the resource module read headers, directories and entries at
// offsets through it. Closed by Close or the destructor.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class CLmResFile {
public:
    CLmResFile() = default;
    ~CLmResFile() { Close(); }
    CLmResFile(const CLmResFile&) = delete;
    CLmResFile& operator=(const CLmResFile&) = delete;

    // Opens the file (letter case ignored where the name does not exist as written); false
    // when it is not a readable regular file.
    bool Open(const std::string& systemPath);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // The file's length at the time it was opened.
    uint64_t Length() const { return length_; }
    // Reads exactly size bytes at offset; false when they are not all there.
    bool ReadAt(uint64_t offset, void* buffer, size_t size);

private:
    std::FILE* file_ = nullptr;
    uint64_t length_ = 0;
};
