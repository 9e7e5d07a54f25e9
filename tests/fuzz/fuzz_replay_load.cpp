// Fuzz target for the replay loader's checks: any file image, and any decompressed rest behind a
// well-formed header, must be refused or accepted with every record inside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/LmCompress.h"
#include "frame/core/ReplayFile.h"

namespace {

void Check(const ReplayFormat& f, const uint8_t* image, size_t size)
{
    const ReplayImage r = CheckReplayImage(f, image, size, "pxjt", 3, 2);
    if (r.result != ReplayCheck::kOk)
        return;
    // An accepted image: the buffer the panel would build walks cleanly and holds its count.
    std::vector<uint8_t> buffer(image, image + f.headerSize);
    buffer.insert(buffer.end(), r.remainder.get(), r.remainder.get() + r.remainderLength);
    const int32_t chairs = ReplayWordAt(buffer.data(), f.TableBlockAt() + f.chairCountAt);
    int32_t records = 0;
    bool marked = false;
    std::string reason;
    if (chairs < 0 || chairs > kReplayMaxChairs ||
        !WalkReplayRecords(buffer.data(), int32_t(buffer.size()), f.FirstRecordAt(chairs),
                           ReplayWordAt(buffer.data(), f.markedAt), &records, &marked, &reason) ||
        ReplayWordAt(buffer.data(), f.countAt) > records)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Check(kReplayFormat172, data, size);
    Check(kReplayFormat108, data, size);
    // The input as the rest of a file: count and marked offset from its first 8 bytes.
    if (size < 8)
        return 0;
    for (const ReplayFormat* f : {&kReplayFormat172, &kReplayFormat108}) {
        std::vector<uint8_t> file(static_cast<size_t>(f->headerSize), 0);
        std::memcpy(file.data(), "QzRep", 5);
        std::memcpy(file.data() + f->codeAt, "pxjt", 4);
        std::memcpy(file.data() + f->countAt, data, 4);
        std::memcpy(file.data() + f->markedAt, data + 4, 4);
        ReplaySetWord(file.data(), f->remainderAt, static_cast<int32_t>(size - 8));
        uint32_t packed = 0;
        auto z = CompressBuffer(packed, data + 8, static_cast<uint32_t>(size - 8));
        if (!z)
            continue;
        file.insert(file.end(), z.get(), z.get() + packed);
        Check(*f, file.data(), file.size());
    }
    return 0;
}
