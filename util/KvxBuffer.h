#pragma once
// CKvxBuffer: the growable byte queue under every step of the protocol (receive, reassembly and
// pieces buffers, the codec's work buffer).
//
// Capacity grows in whole KiB and never shrinks. The held bytes start at a read position inside
// the storage, so taking bytes off the front (Read, Discard) does not move the rest every time;
// the bytes are moved down only when the free room at the end is needed.

#include <cstdint>

class CKvxBuffer {
public:
    CKvxBuffer() = default;
    virtual ~CKvxBuffer();

    CKvxBuffer(const CKvxBuffer&) = delete;
    CKvxBuffer& operator=(const CKvxBuffer&) = delete;

    // Size 0, then Reserve(1024): the capacity is at least 1 KiB afterwards.
    void Clear();
    unsigned GetSize() const { return static_cast<unsigned>(end_ - begin_); }
    int GetCapacity() const { return capacity_; }

    // Capacity >= n afterwards (the smallest multiple of 1024 that is at least n when it grows).
    void Reserve(unsigned n);

    // Copy n bytes to the end / the front. Both return n.
    unsigned Append(const void* source, unsigned n);
    unsigned Prepend(const void* source, unsigned n);

    // n > capacity: 0 and nothing happens. Else min(n, size) bytes are copied out from the front
    // (Read) or only dropped (Discard), and that count is returned.
    unsigned Read(void* destination, unsigned n);
    unsigned Discard(unsigned n);
    // Exchanges the held bytes (and the storage) of the two buffers: a hand-over without a copy.
    void Swap(CKvxBuffer& other);

    // Pointer to the held byte at offset (the first held byte for 0); null without storage.
    uint8_t* GetAt(unsigned offset) { return data_ ? data_ + begin_ + offset : nullptr; }
    const uint8_t* GetAt(unsigned offset) const { return data_ ? data_ + begin_ + offset : nullptr; }

private:
    // Makes room for n more bytes at the end, moving the held bytes to the front or growing.
    void MakeRoomAtEnd(unsigned n);

    uint8_t* data_ = nullptr;
    unsigned begin_ = 0;  // read position: offset of the first held byte
    unsigned end_ = 0;    // offset one past the last held byte
    int capacity_ = 0;
};
