#pragma once
// Resource packages (.zvr): a 176-byte header whose entry count sits at offset 104, then a
// directory of 32-byte entries, then the entries' bytes anywhere in the file. Packages store no
// names: an entry is found by the resource key of its name with the kind suffix.
//
// Two readers share one interface: CLmResPackFile reads header and directory from a file and
// reopens it for each entry read; CLmResPackMemory reads them from a package image in memory.
// Both check the directory against the length of what they read: a count that runs past it, or
// an entry whose offset + size does, makes the whole package unreadable (IsOpen answers 0).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LmPackEntry {
    uint32_t rsHash;
    uint32_t jsHash;
    uint32_t hash31;
    uint32_t offset;  // from the start of the file
    uint32_t size;
    uint32_t extensionHash;  // HashExtension of the lower-case extension with its dot
    uint8_t unused[8];
};
static_assert(sizeof(LmPackEntry) == 32, "package entry is 32 bytes");

constexpr size_t kLmPackHeaderBytes = 176;
constexpr size_t kLmPackCountOffset = 104;

class CLmResPackFile {
public:
    // Reads the header and directory of the package at path ('/' and '\' both accepted); the
    // file is closed again. Not open when it cannot be read or is malformed.
    explicit CLmResPackFile(const std::string& path);
    virtual ~CLmResPackFile();

    CLmResPackFile(const CLmResPackFile&) = delete;
    CLmResPackFile& operator=(const CLmResPackFile&) = delete;

    // 0 when the index is not below the count or the buffer is smaller than the entry (or the
    // read fails); otherwise the entry's bytes are copied into buffer and 1 is answered.
    virtual int ReadEntry(int index, uint8_t* buffer, uint32_t bufferLength);
    // A new block of the entry's size holding its bytes; null when not open, the index is not
    // below the count, or the read fails.
    virtual std::unique_ptr<uint8_t[]> ReadEntryAlloc(int index);
    virtual int IsOpen();

    void Rewind() { current_ = 0; }
    // Moves to the next entry (with a nonzero filter, to the next whose extension hash equals
    // it). 1 when it stopped on such an entry; 0 when none was left (the index stays on the
    // last entry).
    int NextEntry(uint32_t extensionHash);
    // Copies the entry at the current index; false for an empty package.
    bool GetEntry(LmPackEntry* entry) const;

    uint32_t GetCount() const { return static_cast<uint32_t>(directory_.size()); }
    int GetCurrentIndex() const { return current_; }
    const std::string& GetPath() const { return path_; }
    const uint8_t* GetHeader() const { return header_; }

protected:
    CLmResPackFile();
    // Takes header and directory from the first bytes of a package of totalLength bytes
    // (available of them at data). false, with nothing kept, when they do not fit or an entry
    // reaches past totalLength.
    bool LoadDirectory(const uint8_t* data, size_t available, uint64_t totalLength);
    const LmPackEntry* EntryAt(int index) const;

    std::string path_;
    uint8_t header_[kLmPackHeaderBytes] = {};
    std::vector<LmPackEntry> directory_;
    int current_ = 0;
};

class CLmResPackMemory : public CLmResPackFile {
public:
    // image is a whole package of length bytes; it is not copied and must outlive the reader.
    CLmResPackMemory(const uint8_t* image, size_t length);
    ~CLmResPackMemory() override;

    int ReadEntry(int index, uint8_t* buffer, uint32_t bufferLength) override;
    std::unique_ptr<uint8_t[]> ReadEntryAlloc(int index) override;
    int IsOpen() override;

    const uint8_t* GetImage() const { return image_; }

private:
    const uint8_t* image_ = nullptr;
};
