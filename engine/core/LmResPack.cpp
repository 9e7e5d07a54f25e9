/*
 * Validates a package directory, steps through its entries and serves entry bytes from an image in
 * memory. LoadDirectory is the common gate: both readers pass their bytes through it, and
 * afterwards each offset and size lies within the package. The cursor used by NextEntry and
 * GetEntry is separate from the index given to the read methods.
 */
#include "engine/core/LmResPack.h"

#include <cstring>
#include <new>

CLmResPackFile::CLmResPackFile() = default;

CLmResPackFile::~CLmResPackFile() = default;

bool CLmResPackFile::LoadDirectory(const uint8_t* data, size_t available, uint64_t totalLength)
{
    directory_.clear();
    if (available < kLmPackHeaderBytes || totalLength < available)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, data + kLmPackCountOffset, sizeof(count));
    // 64-bit arithmetic keeps a huge count from wrapping past the check. Three entries end at 176
    // + 3 * 32 = 272.
    const uint64_t directoryEnd = kLmPackHeaderBytes + uint64_t(count) * sizeof(LmPackEntry);
    if (directoryEnd > available)
        return false;
    std::vector<LmPackEntry> entries(count);
    if (count)
        std::memcpy(entries.data(), data + kLmPackHeaderBytes, size_t(count) * sizeof(LmPackEntry));
    for (const LmPackEntry& entry : entries) {
        if (uint64_t(entry.offset) + entry.size > totalLength)
            return false;
    }
    // The header and directory are stored once every entry has passed, so a refused package leaves
    // the directory empty.
    std::memcpy(header_, data, kLmPackHeaderBytes);
    directory_ = std::move(entries);
    current_ = 0;
    return true;
}

const LmPackEntry* CLmResPackFile::EntryAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= directory_.size())
        return nullptr;
    return &directory_[index];
}

// The search starts after the current entry, so after Rewind entry 0 must be taken with GetEntry
// first. With three entries and no filter, calls from entry 0 answer 1, 1, then 0.
int CLmResPackFile::NextEntry(uint32_t extensionHash)
{
    const int count = static_cast<int>(directory_.size());
    int i = current_;
    while (i + 1 < count) {
        ++i;
        if (extensionHash == 0 || directory_[i].extensionHash == extensionHash) {
            current_ = i;
            return 1;
        }
    }
    if (count > 0)
        current_ = count - 1;
    return 0;
}

bool CLmResPackFile::GetEntry(LmPackEntry* entry) const
{
    const LmPackEntry* at = EntryAt(current_);
    if (!at)
        return false;
    *entry = *at;
    return true;
}

CLmResPackMemory::CLmResPackMemory(const uint8_t* image, size_t length)
{
    // image_ is set after the directory is accepted, which lets IsOpen test the pointer alone.
    if (image && LoadDirectory(image, length, length))
        image_ = image;
}

CLmResPackMemory::~CLmResPackMemory() = default;

int CLmResPackMemory::IsOpen()
{
    return image_ != nullptr;
}

int CLmResPackMemory::ReadEntry(int index, uint8_t* buffer, uint32_t bufferLength)
{
    const LmPackEntry* entry = EntryAt(index);
    if (!image_ || !entry || bufferLength < entry->size)
        return 0;
    if (entry->size)
        std::memcpy(buffer, image_ + entry->offset, entry->size);
    return 1;
}

std::unique_ptr<uint8_t[]> CLmResPackMemory::ReadEntryAlloc(int index)
{
    const LmPackEntry* entry = EntryAt(index);
    if (!image_ || !entry)
        return nullptr;
    // An empty entry still gets a one-byte block, so a null result means failure.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[entry->size ? entry->size : 1]);
    if (block && entry->size)
        std::memcpy(block.get(), image_ + entry->offset, entry->size);
    return block;
}
