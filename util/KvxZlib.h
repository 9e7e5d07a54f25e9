#pragma once
// zlib over memory buffers, in the stream form of the message codec's compression stage:
// a zlib stream (RFC 1950 header, default level) sync-flushed after every 32768 bytes of input
// and never finished (no final block, no Adler-32 trailer). The inflater accepts that form and
// finished streams alike.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/KvxStreams.h"

// No inflate here grows past this many bytes (a small input must not become a huge output).
constexpr size_t kKvxInflateLimit = 16u << 20;
// No game message inflates past 64 KiB: a connection's codec refuses bodies past this default.
constexpr size_t kKvxMessageInflateLimit = 1u << 20;

// Deflates everything the reader gives into the writer. 1 when the reader was drained without
// a zlib or writer error; on an error the bytes written so far stay written and 0 is returned.
int KvxDeflateStream(CKvxSequentialStream* writer, CKvxSequentialStream* reader);

// Inflates everything the reader gives (up to a stream end) into the writer. 1 when no zlib
// or writer error occurred; 0 on such an error; kKvxInflateTooLarge when the output would grow
// past limit. What was written before a failure stays written.
constexpr int kKvxInflateTooLarge = -1;
int KvxInflateStream(CKvxSequentialStream* writer, CKvxSequentialStream* reader,
                     size_t limit = kKvxInflateLimit);

// Whole-buffer forms: true when the array is not empty afterwards. The uncompressor keeps what
// an erroneous stream produced before the error, but gives nothing for an output above the
// limit.
int KvxCompressToArray(std::vector<uint8_t>* out, const void* data, unsigned length);
int KvxUncompressToArray(std::vector<uint8_t>* out, const void* data, unsigned length,
                         size_t limit = kKvxInflateLimit);

// The same into new memory that the caller owns; *outLength is the produced length, 0 (with
// a null block) on failure.
int KvxCompress(const void* data, int length, std::unique_ptr<uint8_t[]>* out, int* outLength);
int KvxUncompress(const void* data, int length, std::unique_ptr<uint8_t[]>* out, int* outLength);
