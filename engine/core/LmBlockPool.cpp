#include "engine/core/LmBlockPool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(CLmBlockPool::BlockHeader) % alignof(std::max_align_t) == 0,
              "block data must start aligned");

namespace {

// Plain counters would do on the UI thread; atomics keep a pool used by a test thread honest.
std::atomic<int64_t> g_allocatedBytes{0};
std::atomic<int64_t> g_usedBytes{0};

// The largest chunk the doubling goes to; a bigger request still gets a chunk of its own size.
constexpr uint32_t kMaxChunkGrowth = 0x40000000u;

}  // namespace

uint32_t CLmBlockPool::RoundSize(size_t n)
{
    if (n == 0)
        n = 1;
    return static_cast<uint32_t>((n + kAlign - 1) / kAlign * kAlign);
}

int64_t CLmBlockPool::GetAllocatedBytes()
{
    return g_allocatedBytes.load(std::memory_order_relaxed);
}
int64_t CLmBlockPool::GetUsedBytes()
{
    return g_usedBytes.load(std::memory_order_relaxed);
}

CLmBlockPool::CLmBlockPool(uint32_t itemSize, uint32_t itemsPerChunk)
{
    const uint64_t item = RoundSize(std::min<uint32_t>(itemSize, kMaxBlock));
    uint64_t size = static_cast<uint64_t>(itemsPerChunk) * (item + kHeaderSize);
    size = std::max<uint64_t>(size, kHeaderSize + kAlign);
    nextChunkSize_ = static_cast<uint32_t>(std::min<uint64_t>(size, kMaxChunkGrowth));
    AddChunk(nextChunkSize_);
}

CLmBlockPool::~CLmBlockPool()
{
    g_usedBytes.fetch_sub(static_cast<int64_t>(totalBytes_) - freeBytes_, std::memory_order_relaxed);
    g_allocatedBytes.fetch_sub(totalBytes_, std::memory_order_relaxed);
    for (Chunk* chunk = firstChunk_; chunk;) {
        Chunk* next = chunk->next;
        chunk->~Chunk();
        std::free(chunk);
        chunk = next;
    }
}

void CLmBlockPool::MakeOneFreeBlock(Chunk* chunk)
{
    auto* block = reinterpret_cast<BlockHeader*>(chunk->Data());
    block->size = chunk->dataSize - kHeaderSize;
    block->inUse = 0;
    block->next = nullptr;
    chunk->freeList = block;
}

CLmBlockPool::Chunk* CLmBlockPool::AddChunk(uint32_t dataSize)
{
    if (dataSize < kHeaderSize + kAlign || totalBytes_ > UINT32_MAX - dataSize)
        return nullptr;
    // calloc: the chunk's data starts zero-filled, and the memory is aligned for any record.
    void* memory = std::calloc(1, sizeof(Chunk) + dataSize);
    if (!memory)
        return nullptr;
    Chunk* chunk = new (memory) Chunk;
    chunk->dataSize = dataSize;
    MakeOneFreeBlock(chunk);
    if (lastChunk_)
        lastChunk_->next = chunk;
    else
        firstChunk_ = chunk;
    lastChunk_ = chunk;
    ++chunkCount_;
    totalBytes_ += dataSize;
    freeBytes_ += dataSize;
    g_allocatedBytes.fetch_add(dataSize, std::memory_order_relaxed);
    return chunk;
}

CLmBlockPool::BlockHeader* CLmBlockPool::TakeFirstFit(Chunk* chunk, uint32_t n)
{
    BlockHeader** link = &chunk->freeList;
    for (BlockHeader* block = *link; block; link = &block->next, block = *link) {
        if (block->size < n)
            continue;
        if (block->size >= n + kHeaderSize) {
            // Split: the rest becomes a free block and takes this one's place in the list.
            auto* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(block + 1) + n);
            rest->size = block->size - n - kHeaderSize;
            rest->inUse = 0;
            rest->next = block->next;
            *link = rest;
        } else {
            // Exact fit, or too small a rest for a header: the spare bytes stay idle until Reset.
            *link = block->next;
        }
        block->size = n;
        block->inUse = 1;
        block->next = nullptr;
        return block;
    }
    return nullptr;
}

void* CLmBlockPool::Alloc(size_t request)
{
    if (request > kMaxBlock)
        return nullptr;
    const uint32_t n = RoundSize(request);
    if (!firstChunk_ && !AddChunk(std::max(n + kHeaderSize, nextChunkSize_)))
        return nullptr;
    for (Chunk* chunk = firstChunk_; chunk; chunk = chunk->next) {
        if (BlockHeader* block = TakeFirstFit(chunk, n)) {
            freeBytes_ -= n;
            g_usedBytes.fetch_add(n, std::memory_order_relaxed);
            return block + 1;
        }
        if (!chunk->next) {
            if (!AddChunk(std::max(n + kHeaderSize, nextChunkSize_)))
                return nullptr;
            if (nextChunkSize_ <= kMaxChunkGrowth / 2)
                nextChunkSize_ *= 2;
        }
    }
    return nullptr;
}

void CLmBlockPool::Free(void* pointer)
{
    if (!pointer)
        return;
    auto* address = static_cast<uint8_t*>(pointer);
    for (Chunk* chunk = firstChunk_; chunk; chunk = chunk->next) {
        uint8_t* data = chunk->Data();
        if (address < data + kHeaderSize || address >= data + chunk->dataSize)
            continue;
        auto* block = static_cast<BlockHeader*>(pointer) - 1;
        if (!block->inUse)
            return;
        block->inUse = 0;
        block->next = chunk->freeList;
        chunk->freeList = block;
        freeBytes_ += block->size;
        g_usedBytes.fetch_sub(block->size, std::memory_order_relaxed);
        return;
    }
}

void CLmBlockPool::Reset()
{
    g_usedBytes.fetch_sub(static_cast<int64_t>(totalBytes_) - freeBytes_, std::memory_order_relaxed);
    // Zero-filled again, so that a stale block freed after the reset finds no live header.
    for (Chunk* chunk = firstChunk_; chunk; chunk = chunk->next) {
        std::memset(chunk->Data(), 0, chunk->dataSize);
        MakeOneFreeBlock(chunk);
    }
    freeBytes_ = totalBytes_;
}
