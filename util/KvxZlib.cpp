/*
 * Pumps bytes from a reader through zlib into a writer, one fixed-size chunk at a time. The array
 * forms wrap memory in stream adapters and run the pumps, and the heap-block forms run the array
 * forms and copy the result into a new block. No state outlives a call. The array and block forms
 * judge success by whether any output exists, while the stream forms return the pump's own result.
 */
#include "util/KvxZlib.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr unsigned kDeflateInput = 32768;
constexpr unsigned kDeflateWindow = 4096;
constexpr unsigned kInflateInput = 4096;
constexpr unsigned kInflateWindow = 32768;

bool WriteAll(CKvxSequentialStream* writer, const uint8_t* bytes, unsigned n)
{
    unsigned written = 0;
    // A short write counts as a failure, because the bytes not taken would leave a gap in the
    // stream.
    return writer->Write(bytes, n, &written) == kKvxStreamOk && written == n;
}

int ToHeapBlock(const std::vector<uint8_t>& bytes, std::unique_ptr<uint8_t[]>* out, int* outLength)
{
    // Cleared first, so each failure return leaves a null block and length 0. The size cap keeps
    // the length within an int.
    out->reset();
    *outLength = 0;
    if (bytes.empty() || bytes.size() > 0x7FFFFFFFu)
        return 0;
    out->reset(new uint8_t[bytes.size()]);
    std::memcpy(out->get(), bytes.data(), bytes.size());
    *outLength = static_cast<int>(bytes.size());
    return 1;
}

}  // namespace

int KvxDeflateStream(CKvxSequentialStream* writer, CKvxSequentialStream* reader)
{
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    std::unique_ptr<uint8_t[]> input(new uint8_t[kDeflateInput]);
    uint8_t window[kDeflateWindow];
    int ok = 1;
    // One round per input chunk: 70000 bytes from a memory reader arrive as 32768, 32768 and 4464,
    // so the stream gets three sync flushes.
    for (;;) {
        unsigned got = 0;
        if (reader->Read(input.get(), kDeflateInput, &got) != kKvxStreamOk || got == 0)
            break;
        zs.next_in = input.get();
        zs.avail_in = got;
        for (;;) {
            zs.next_out = window;
            zs.avail_out = kDeflateWindow;
            // Z_SYNC_FLUSH pushes out everything for the input so far and aligns it to a byte, so
            // the peer can inflate it without waiting for more.
            const int rc = deflate(&zs, Z_SYNC_FLUSH);
            // Z_BUF_ERROR here only says that a repeated flush had nothing left to give.
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                ok = 0;
                break;
            }
            const unsigned produced = kDeflateWindow - zs.avail_out;
            if (produced && !WriteAll(writer, window, produced)) {
                ok = 0;
                break;
            }
            // Space left in the window means the flush is complete. A full window may hide pending
            // output, so deflate runs again before next_in is replaced.
            if (rc == Z_BUF_ERROR || zs.avail_out != 0)
                break;
        }
        if (!ok)
            break;
    }
    // Ended without Z_FINISH on purpose: the peer's form has no final block.
    deflateEnd(&zs);
    return ok;
}

int KvxInflateStream(CKvxSequentialStream* writer, CKvxSequentialStream* reader, size_t limit)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return 0;
    uint8_t input[kInflateInput];
    std::unique_ptr<uint8_t[]> window(new uint8_t[kInflateWindow]);
    size_t total = 0;
    int ok = 1;
    bool finished = false;
    while (ok == 1 && !finished) {
        unsigned got = 0;
        // Running out of input without Z_STREAM_END still counts as success, because streams made
        // by KvxDeflateStream have no end marker.
        if (reader->Read(input, kInflateInput, &got) != kKvxStreamOk || got == 0)
            break;
        zs.next_in = input;
        zs.avail_in = got;
        for (;;) {
            zs.next_out = window.get();
            zs.avail_out = kInflateWindow;
            const int rc = inflate(&zs, Z_SYNC_FLUSH);
            // Z_BUF_ERROR only means no progress was possible, for instance when the previous call
            // used up the input and exactly filled the window.
            if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) {
                ok = 0;
                break;
            }
            const unsigned produced = kInflateWindow - zs.avail_out;
            // Checked before writing, so the writer never receives more than limit bytes. As total
            // never exceeds limit, the subtraction cannot wrap. With limit 40000, a first full
            // window of 32768 leaves 7232, and a second full window is refused.
            if (produced > limit - total) {
                ok = kKvxInflateTooLarge;
                break;
            }
            total += produced;
            if (produced && !WriteAll(writer, window.get(), produced)) {
                ok = 0;
                break;
            }
            if (rc == Z_STREAM_END) {
                finished = true;  // bytes after a finished stream are not ours
                break;
            }
            if (rc == Z_BUF_ERROR || zs.avail_out != 0)
                break;  // this input is used up; read more
        }
    }
    inflateEnd(&zs);
    return ok;
}

int KvxCompressToArray(std::vector<uint8_t>* out, const void* data, unsigned length)
{
    out->clear();
    if (!data || length == 0)
        return 0;
    CKvxMemReader reader(data, length);
    CKvxByteArrayWriter writer(out);
    KvxDeflateStream(&writer, &reader);
    return !out->empty();
}

int KvxUncompressToArray(std::vector<uint8_t>* out, const void* data, unsigned length, size_t limit)
{
    out->clear();
    if (!data || length == 0)
        return 0;
    CKvxMemReader reader(data, length);
    CKvxByteArrayWriter writer(out);
    // Only the too-large result discards the output; after a zlib error the bytes already written
    // stay and the call can still return true.
    if (KvxInflateStream(&writer, &reader, limit) == kKvxInflateTooLarge)
        out->clear();
    return !out->empty();
}

int KvxCompress(const void* data, int length, std::unique_ptr<uint8_t[]>* out, int* outLength)
{
    std::vector<uint8_t> bytes;
    // A length of 0 or less skips the call, which also keeps a negative value from becoming a huge
    // unsigned one; the empty array then makes ToHeapBlock fail.
    if (length > 0)
        KvxCompressToArray(&bytes, data, static_cast<unsigned>(length));
    return ToHeapBlock(bytes, out, outLength);
}

int KvxUncompress(const void* data, int length, std::unique_ptr<uint8_t[]>* out, int* outLength)
{
    std::vector<uint8_t> bytes;
    if (length > 0)
        KvxUncompressToArray(&bytes, data, static_cast<unsigned>(length));
    return ToHeapBlock(bytes, out, outLength);
}
