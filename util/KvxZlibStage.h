#pragma once
// The compression stage of the message codec (zlib in the codec's stream form).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/KvxZlib.h"

constexpr int32_t kKvxStageZlib = 0x400;

class CKvxZlibStage {
public:
    virtual ~CKvxZlibStage() = default;

    // 0 unless flags hold 0x400. Bit 1 deflates, bit 2 inflates (at most limit bytes; an
    // inflate error or a larger output fails). 1 only when the output is not empty.
    int Process(const void* data, int length, std::vector<uint8_t>* out, int flags,
                size_t limit = kKvxInflateLimit);
};
