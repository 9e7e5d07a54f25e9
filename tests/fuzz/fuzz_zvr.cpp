// Fuzz target for the .zvr directory reader: any bytes must be refused or walked, entry by
// entry, without reading outside the image.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/LmResPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CLmResPackMemory pack(data, size);
    if (!pack.IsOpen())
        return 0;
    pack.Rewind();
    LmPackEntry entry;
    uint64_t sum = 0;
    for (bool more = pack.GetEntry(&entry); more; more = pack.NextEntry(0) && pack.GetEntry(&entry)) {
        if (uint64_t(entry.offset) + entry.size > size)
            __builtin_trap();
        std::unique_ptr<uint8_t[]> bytes = pack.ReadEntryAlloc(pack.GetCurrentIndex());
        if (!bytes)
            __builtin_trap();
        if (entry.size)
            sum += bytes[entry.size - 1];
    }
    pack.Rewind();
    pack.NextEntry(entry.extensionHash ^ 1);
    return static_cast<int>(sum & 0);
}
