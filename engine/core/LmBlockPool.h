#pragma once
// CLmBlockPool: small blocks carved from large zero-filled chunks, so that the modules' many
// short-lived records of one size (events, draw items, actions, image records, input and sound
// records, rich-text runs) do not each go to the heap.
//
// Allocation is first fit over the chunks in order; a freed block goes to the front of its
// chunk's free list and is never merged with its neighbours, so a pool serves best for records
// of one size (the last block freed is the next one handed out). Chunks grow geometrically.
//
// Every block starts with a header {size, next free block}; the caller's pointer is the address
// after it. Sizes are rounded up to the alignment of std::max_align_t, so a block holds any
// record; the header is padded to the same alignment (16 bytes here).
//
// Two process-wide counters (shared by all pools) give what the system-details overlay shows:
// the data bytes of every live chunk and the bytes of every block handed out. Pools are not
// thread-safe: every user runs on the UI thread.

#include <cstddef>
#include <cstdint>

class CLmBlockPool {
public:
    struct alignas(std::max_align_t) BlockHeader {
        uint32_t size = 0;            // bytes the block holds
        uint32_t inUse = 0;           // 1 while handed out; a second Free of the block is ignored
        BlockHeader* next = nullptr;  // next free block of the chunk; null while handed out
    };
    static constexpr uint32_t kHeaderSize = sizeof(BlockHeader);
    static constexpr uint32_t kAlign = alignof(std::max_align_t);
    // Alloc refuses larger blocks (the counters are 32-bit).
    static constexpr uint32_t kMaxBlock = 0x40000000u;

    // Counters 0, next chunk size = items × (rounded item size + header), then one chunk of it.
    CLmBlockPool(uint32_t itemSize, uint32_t itemsPerChunk);
    ~CLmBlockPool();
    CLmBlockPool(const CLmBlockPool&) = delete;
    CLmBlockPool& operator=(const CLmBlockPool&) = delete;

    // A block of at least n bytes (n rounded up to kAlign; 0 counts as 1), or null when memory
    // runs out or n is above kMaxBlock. Contents are whatever the last user left (zero in a new
    // chunk).
    void* Alloc(size_t n);
    // Returns the block to its chunk. Null, a pointer that lies in no chunk and a block that is
    // not handed out are ignored.
    void Free(void* block);
    // Every chunk becomes one free block again: every block handed out becomes invalid.
    void Reset();

    uint32_t GetTotalBytes() const { return totalBytes_; }
    uint32_t GetFreeBytes() const { return freeBytes_; }
    uint32_t GetNextChunkSize() const { return nextChunkSize_; }
    uint32_t GetChunkCount() const { return chunkCount_; }

    // The size a request of n bytes is given (n rounded up to kAlign, at least kAlign).
    static uint32_t RoundSize(size_t n);

    // Process-wide: data bytes of all live chunks, and bytes of all blocks handed out.
    static int64_t GetAllocatedBytes();
    static int64_t GetUsedBytes();

private:
    struct alignas(std::max_align_t) Chunk {
        uint32_t dataSize = 0;
        BlockHeader* freeList = nullptr;
        Chunk* next = nullptr;
        uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    };

    // Appends a zero-filled chunk of dataSize bytes holding one free block; null when memory runs
    // out.
    Chunk* AddChunk(uint32_t dataSize);
    static BlockHeader* TakeFirstFit(Chunk* chunk, uint32_t n);
    static void MakeOneFreeBlock(Chunk* chunk);

    uint32_t totalBytes_ = 0;
    uint32_t freeBytes_ = 0;
    uint32_t nextChunkSize_ = 0;
    uint32_t chunkCount_ = 0;
    Chunk* firstChunk_ = nullptr;
    Chunk* lastChunk_ = nullptr;
};
