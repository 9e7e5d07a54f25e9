#pragma once
// CKvxCodec: turns a serialised message into the bytes that are split into segments, and back.
//
// Two optional stages, each wrapping its input in a 16-byte stage header and an int32 payload
// length: compression (zlib, 0x400) runs first when encoding, the cipher (AES-ECB, 0x100) over
// its result. Decoding runs the cipher stage first and follows the flags in each stage header,
// not the codec's own flags. Every length read from the input is checked against the bytes
// present before it is used.

#include <cstdint>
#include <memory>

#include "util/KvxBuffer.h"
#include "util/KvxCipherStage.h"
#include "util/KvxZlibStage.h"

// On the wire, little-endian, followed by an int32 payload length and the payload.
struct KvxStageHeader {
    int32_t flags;        // 0 = stage off (payload = the stage's input), 0x400 zlib, 0x100 AES
    int32_t inputLength;  // length of the stage's input
    int32_t reserved0;
    int32_t reserved1;
};
static_assert(sizeof(KvxStageHeader) == 16, "stage header is 16 bytes on the wire");

constexpr int kKvxStagePrefix = 20;  // stage header + payload length
constexpr int kKvxCodecEncode = 1;
constexpr int kKvxCodecDecode = 2;

class CKvxCodec {
public:
    // The key block is not owned and must outlive the codec; only read.
    CKvxCodec(const void* key, int keyBits, int cipherFlags, int compressionFlags);
    virtual ~CKvxCodec();

    // Mode 1 encodes (compression, then cipher), mode 2 decodes (cipher, then compression);
    // any other mode gives 0. The first failing stage stops the run; a failed decode leaves the
    // buffer part-consumed.
    virtual int Process(CKvxBuffer* buffer, int mode);
    virtual int SetParams(const void* key, int keyBits, int cipherFlags, int compressionFlags);
    // flags: 1 encode, 2 decode. Encoding compression never fails (a failed or empty deflate
    // writes the stage as off); encoding with cipher flags that cannot encipher fails rather
    // than send the message in the clear.
    virtual int CompressStage(CKvxBuffer* buffer, int flags);
    virtual int CipherStage(CKvxBuffer* buffer, int flags);
    // Enciphers (flags 1) the source file in chunks of chunkSize bytes, each written as one
    // whole cipher stage unit, or deciphers (flags 2) such a file back. 1 on success. The paths
    // are system paths; the destination is replaced whole or, on failure, left as it was, and
    // may be the source.
    virtual int ProcessFile(const char* source, const char* destination, int chunkSize, int flags);
    // The largest body the compression stage inflates to (a declared or real body past it fails).
    void SetInflateLimit(size_t limit) { inflateLimit_ = limit; }
    size_t GetInflateLimit() const { return inflateLimit_; }
    // The schedule expanded from this codec's key (see CKvxCipherStage::SetSchedule).
    void SetKeySchedule(std::shared_ptr<const CKvxAes> schedule)
    {
        cipherStage_.SetSchedule(std::move(schedule));
    }

private:
    const uint8_t* key_;
    int keyBits_;
    int cipherFlags_;
    int compressionFlags_;
    size_t inflateLimit_ = kKvxMessageInflateLimit;
    CKvxZlibStage zlibStage_;
    CKvxCipherStage cipherStage_;
};
