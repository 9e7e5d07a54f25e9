// The engine's memory tools under hostile input: a length and a zlib stream read from a file
// (UncompressBuffer), a byte buffer walked by Seek, Skip and Read, and a block pool driven by
// allocation and free orders. Any overrun is the sanitizers' to find; broken invariants abort.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/LmBlockPool.h"
#include "engine/core/LmByteBuffer.h"
#include "engine/core/LmCompress.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

uint32_t Word(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Uncompress(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    uint32_t length = Word(data) % (1u << 20);
    const uint32_t expected = length;
    auto block = UncompressBuffer(length, data + 4, static_cast<uint32_t>(size - 4));
    Check(block ? length == expected : length == 0);
    if (block && length > 0) {
        volatile uint8_t last = block[length - 1];  // the whole block is readable
        (void)last;
    }
}

void WalkByteBuffer(const uint8_t* data, size_t size)
{
    CLmByteBuffer buffer;
    Check(buffer.Append(data, size) == static_cast<int32_t>(size));
    uint8_t out[64];
    for (size_t i = 0; i + 2 <= size && i < 512; i += 2) {
        const int32_t arg = static_cast<int8_t>(data[i + 1]) * 37;
        switch (data[i] % 4) {
        case 0:
            buffer.Seek(arg);
            break;
        case 1:
            buffer.Skip(arg);
            break;
        case 2:
            buffer.Read(out, static_cast<size_t>(data[i + 1]) % sizeof out);
            break;
        default:
            Check(buffer.At(arg) == nullptr || (arg >= 0 && arg <= buffer.GetSize()));
            break;
        }
        Check(buffer.GetOffset() >= 0 && buffer.GetOffset() <= buffer.GetSize());
        Check(buffer.GetSize() < buffer.GetCapacity());
    }
}

void DrivePool(const uint8_t* data, size_t size)
{
    CLmBlockPool pool(24, 4);
    struct Live {
        uint8_t* p;
        size_t n;
        uint8_t tag;
    };
    std::vector<Live> live;
    for (size_t i = 0; i + 2 <= size && i < 2048; i += 2) {
        if (data[i] & 1 || live.empty()) {
            const size_t n = data[i + 1] * 3u + (data[i] >> 1);
            auto* p = static_cast<uint8_t*>(pool.Alloc(n));
            Check(p != nullptr);
            std::memset(p, data[i], n);
            live.push_back({p, n, data[i]});
        } else {
            const size_t k = data[i + 1] % live.size();
            for (size_t b = 0; b < live[k].n; ++b)
                Check(live[k].p[b] == live[k].tag);
            pool.Free(live[k].p);
            pool.Free(live[k].p);  // a second free is ignored
            live[k] = live.back();
            live.pop_back();
        }
    }
    for (const Live& block : live)
        pool.Free(block.p);
    Check(pool.GetFreeBytes() == pool.GetTotalBytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Uncompress(data, size);
    WalkByteBuffer(data, size);
    DrivePool(data, size);
    return 0;
}
