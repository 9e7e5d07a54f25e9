#pragma once
// The cipher stage of the message codec: AES-ECB of a whole buffer with a zero-filled last
// block. Also used on its own by the frame for the records it exchanges with the hall.

#include <cstdint>
#include <memory>

class CKvxAes;

constexpr int32_t kKvxStageAes = 0x100;
constexpr int32_t kKvxStageEncode = 0x1;
constexpr int32_t kKvxStageDecode = 0x2;

class CKvxCipherStage {
public:
    virtual ~CKvxCipherStage() = default;

    // 0 unless flags hold 0x100. With bit 1 enciphers, with bit 2 deciphers the whole input
    // with the key (keyBits as CKvxAes::SetKey reads it). *outLength is always set to
    // length - length % 16 + 16 first (0 on failure); with out null nothing else happens.
    // Callers call once for the length and once into a buffer of that length. An ECB output
    // of a 16-byte multiple n keeps its meaning in its first n bytes (blocks are independent).
    int Cipher(const void* key, int keyBits, const void* data, int length, uint8_t* out, int* outLength,
               int flags);
    // A key schedule already expanded from the key the caller passes: Cipher then uses it
    // instead of expanding the key again (null: expand per call). Shared read-only.
    void SetSchedule(std::shared_ptr<const CKvxAes> schedule) { schedule_ = std::move(schedule); }

private:
    std::shared_ptr<const CKvxAes> schedule_;
};
