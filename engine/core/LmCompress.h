#pragma once
// One-shot zlib compression of whole blocks: replay bodies and the like. The blocks are new and
// belong to the caller.

#include <cstdint>
#include <memory>

// The largest decompressed length UncompressBuffer accepts; lengths come from files.
constexpr uint32_t kLmMaxUncompressedLength = 64u * 1024u * 1024u;

// zlib's compress() output in a block of exactly outLength bytes. An empty source gives the
// few bytes of an empty zlib stream. Null (outLength 0) when zlib fails or memory runs out.
std::unique_ptr<uint8_t[]> CompressBuffer(uint32_t& outLength, const void* source, uint32_t sourceLength);

// A block of length bytes decompressed by zlib's uncompress(). Succeeds only when the source is
// one whole zlib stream that decompresses to exactly length bytes; otherwise null and length 0.
// A length above kLmMaxUncompressedLength is refused.
std::unique_ptr<uint8_t[]> UncompressBuffer(uint32_t& length, const void* source, uint32_t sourceLength);
