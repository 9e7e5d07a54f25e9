#pragma once
// CLmByteBuffer: a growable byte array with a cursor. The replay recorder builds its records in
// one (appending to a cleared buffer); the replay player loads a file into one and reads it by
// seeking and skipping.
//
// The block starts at 32 bytes, zero-filled, and doubles while size + n would reach the
// capacity, so at least one spare byte always follows the data. The cursor never leaves the
// data: Seek and Skip stop at its end.

#include <cstddef>
#include <cstdint>
#include <memory>

class CLmByteBuffer {
public:
    static constexpr int32_t kInitialCapacity = 32;
    // The capacity doubles up to this; an Append that would need more is refused.
    static constexpr int32_t kMaxCapacity = 0x40000000;

    CLmByteBuffer();
    CLmByteBuffer(const CLmByteBuffer&) = delete;
    CLmByteBuffer& operator=(const CLmByteBuffer&) = delete;

    // The byte at offset, or null when offset is negative or greater than the size (offset = size
    // gives the end).
    uint8_t* At(int32_t offset);
    const uint8_t* At(int32_t offset) const;

    // Copies n bytes to the end of the data and puts the cursor after them; returns the new size.
    // Writers append to a cleared buffer, where the cursor is always at the end. -1, with nothing
    // changed, when the data would outgrow kMaxCapacity, memory runs out, or source is null with
    // n > 0.
    int32_t Append(const void* source, size_t n);

    int32_t GetSize() const { return size_; }
    int32_t GetCapacity() const { return capacity_; }
    // The data start and the cursor (the replay code reads its header at the one and the current
    // record at the other).
    uint8_t* GetData() { return data_.get(); }
    const uint8_t* GetData() const { return data_.get(); }
    uint8_t* GetCursor() { return data_.get() + cursor_; }
    const uint8_t* GetCursor() const { return data_.get() + cursor_; }
    int32_t GetOffset() const { return cursor_; }
    // Bytes between the cursor and the end of the data.
    int32_t GetRemaining() const { return size_ - cursor_; }

    // Size 0, cursor at the start, block zero-filled (the capacity stays).
    void Clear();
    // Cursor = start + the smaller of offset and the size (a negative offset means the start).
    void Seek(int32_t offset);
    // Moves the cursor n bytes on, stopping at the end of the data (and, for a negative n, at the
    // start).
    void Skip(int32_t n);
    // Copies n bytes at the cursor to out and moves past them; false, with nothing copied, when
    // fewer than n bytes remain.
    bool Read(void* out, size_t n);

private:
    std::unique_ptr<uint8_t[]> data_;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t cursor_ = 0;  // offset of the cursor
};
