#pragma once
// CKvxAes: the AES block cipher of FIPS-197 (128-, 192- and 256-bit keys) with four 256-entry
// lookup tables per direction, and ECB processing of a whole buffer with a zero-filled last
// block. Built on the stack for one operation; instances are not shared between threads.

#include <cstdint>

class CKvxAes {
public:
    CKvxAes() = default;
    virtual ~CKvxAes();

    // Key sizes in bits: (96, 128] select AES-128, (160, 192] AES-192, (224, 256] AES-256;
    // (bits + 31) / 32 key words are read. Any other size leaves the key unset and returns 0.
    virtual int SetKey(const void* key, int keyBits);
    // One block each. Without a key the output is 16 zero bytes (never the plain text).
    virtual void EncryptBlock(const uint8_t* input, uint8_t* output);
    virtual void DecryptBlock(const uint8_t* input, uint8_t* output);

    // *outputLength = length - length % 16 + 16 (always one block more than the whole blocks);
    // with output null nothing else happens. Otherwise encrypts every whole block, then one
    // last block of the remaining length % 16 bytes followed by zeros. 1 on success; 0 for a
    // negative length or, with an output, no key. Input and output may be the same buffer.
    int EncryptEcb(const void* input, int length, void* output, int* outputLength) const;
    // Same length rule; deciphers length / 16 whole blocks (trailing bytes are not read) into
    // the first bytes of output.
    int DecryptEcb(const void* input, int length, void* output, int* outputLength) const;

    bool HasKey() const { return rounds_ != 0; }

private:
    void Encrypt(const uint8_t* input, uint8_t* output) const;
    void Decrypt(const uint8_t* input, uint8_t* output) const;

    int keyWords_ = 0;
    int rounds_ = 0;
    uint32_t encryptKeys_[60] = {};
    uint32_t decryptKeys_[60] = {};  // equivalent inverse cipher form
};

// Builds the process-wide S-boxes, round constants and round tables from the GF(2^8)
// arithmetic. Safe to call from any thread, any number of times; SetKey calls it.
void KvxAesBuildTables();
