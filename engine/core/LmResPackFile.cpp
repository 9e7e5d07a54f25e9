// The file reader of resource packages: header and directory at construction, each entry read
// by opening the file again.
#include "engine/core/LmResPack.h"

#include <cstring>
#include <new>

#include "engine/core/LmResFile.h"

namespace {

std::string WithBackslashes(std::string path)
{
    // '/' (0x2F) is never a GBK trail byte, so a byte-wise replacement is safe.
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

}  // namespace

// Leaves path_ empty on each early return, which is what IsOpen reports as not open. The local
// file closes itself on every way out.
CLmResPackFile::CLmResPackFile(const std::string& path)
{
    const std::string systemPath = WithBackslashes(path);
    CLmResFile file;
    if (!file.Open(systemPath) || file.Length() < kLmPackHeaderBytes)
        return;
    uint8_t header[kLmPackHeaderBytes];
    if (!file.ReadAt(0, header, sizeof(header)))
        return;
    uint32_t count = 0;
    std::memcpy(&count, header + kLmPackCountOffset, sizeof(count));
    const uint64_t directoryEnd = kLmPackHeaderBytes + uint64_t(count) * sizeof(LmPackEntry);
    // Checked before the allocation below, so a damaged count cannot request far more memory than
    // the file has bytes.
    if (directoryEnd > file.Length())
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(directoryEnd));
    if (!file.ReadAt(0, bytes.data(), bytes.size()))
        return;
    // The total is the file's full length, not the bytes read, because entries lie beyond the
    // directory.
    if (LoadDirectory(bytes.data(), bytes.size(), file.Length()))
        path_ = systemPath;
}

int CLmResPackFile::IsOpen()
{
    return !path_.empty();
}

int CLmResPackFile::ReadEntry(int index, uint8_t* buffer, uint32_t bufferLength)
{
    const LmPackEntry* entry = EntryAt(index);
    if (!IsOpen() || !entry || bufferLength < entry->size)
        return 0;
    // Opened afresh for each read, so ReadAt checks the range against the file's present length
    // and fails if it has since been cut short.
    CLmResFile file;
    if (!file.Open(path_))
        return 0;
    return file.ReadAt(entry->offset, buffer, entry->size) ? 1 : 0;
}

std::unique_ptr<uint8_t[]> CLmResPackFile::ReadEntryAlloc(int index)
{
    const LmPackEntry* entry = EntryAt(index);
    if (!IsOpen() || !entry)
        return nullptr;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[entry->size ? entry->size : 1]);
    // Passing the entry's own size as the buffer length meets ReadEntry's size check exactly.
    if (!block || !ReadEntry(index, block.get(), entry->size))
        return nullptr;
    return block;
}
