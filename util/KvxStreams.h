#pragma once
// Sequential-stream adapters that feed the zlib functions: a reader over a memory block and a
// writer into a byte array. Both live on the stack of one compression call.

#include <cstddef>
#include <cstdint>
#include <vector>

// Results of Read and Write, with the values of the COM codes they stand for.
enum KvxStreamResult : int32_t {
    kKvxStreamOk = 0,                                           // S_OK
    kKvxStreamFalse = 1,                                        // S_FALSE
    kKvxStreamAccessDenied = static_cast<int32_t>(0x80070005),  // E_ACCESSDENIED
};

class CKvxSequentialStream {
public:
    virtual ~CKvxSequentialStream() = default;
    virtual int32_t Read(void* destination, unsigned n, unsigned* got) = 0;
    virtual int32_t Write(const void* source, unsigned n, unsigned* written) = 0;
};

class CKvxMemReader : public CKvxSequentialStream {
public:
    CKvxMemReader(const void* data, unsigned length)
        : data_(static_cast<const uint8_t*>(data)), length_(length)
    {
    }

    // Copies min(n, remaining) bytes and advances; S_FALSE (nothing read) when got is null.
    int32_t Read(void* destination, unsigned n, unsigned* got) override;
    int32_t Write(const void*, unsigned, unsigned*) override { return kKvxStreamAccessDenied; }

    unsigned GetPosition() const { return position_; }

private:
    const uint8_t* data_;
    unsigned length_;
    unsigned position_ = 0;
};

class CKvxByteArrayWriter : public CKvxSequentialStream {
public:
    explicit CKvxByteArrayWriter(std::vector<uint8_t>* array) : array_(array) {}

    int32_t Read(void*, unsigned, unsigned*) override { return kKvxStreamAccessDenied; }
    // Grows the array to position + n when it is shorter, copies and advances.
    int32_t Write(const void* source, unsigned n, unsigned* written) override;

private:
    std::vector<uint8_t>* array_;
    size_t position_ = 0;
};
