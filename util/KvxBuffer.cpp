/*
 * Keeps the held bytes as one run from begin_ up to end_ inside a single heap block. Append needs
 * free room after the run and Prepend before it; each shifts the run or reallocates through
 * Reserve when that room is missing, so a pointer from GetAt must not be kept across such calls.
 */
#include "util/KvxBuffer.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr unsigned kGrain = 1024;
// Capacity is an int32: the largest whole-KiB size it can hold.
constexpr unsigned kMaxCapacity = 0x7FFFFC00u;

}  // namespace

CKvxBuffer::~CKvxBuffer()
{
    delete[] data_;
}

void CKvxBuffer::Clear()
{
    begin_ = 0;
    end_ = 0;
    Reserve(kGrain);
}

void CKvxBuffer::Reserve(unsigned n)
{
    if (n <= static_cast<unsigned>(capacity_))
        return;
    if (n > kMaxCapacity)
        throw std::bad_alloc();
    // Rounds up to whole grains: 1025 gives 2048. The new block is allocated before any member
    // changes, so a throwing new leaves the buffer intact.
    const unsigned capacity = (n + kGrain - 1) / kGrain * kGrain;
    uint8_t* storage = new uint8_t[capacity];
    const unsigned size = GetSize();
    if (size)
        std::memcpy(storage, data_ + begin_, size);
    delete[] data_;
    data_ = storage;
    begin_ = 0;
    end_ = size;
    capacity_ = static_cast<int>(capacity);
}

void CKvxBuffer::MakeRoomAtEnd(unsigned n)
{
    const unsigned size = GetSize();
    // Compared by subtraction, since size + n could wrap around.
    if (n > kMaxCapacity - size)
        throw std::bad_alloc();
    if (size + n > static_cast<unsigned>(capacity_)) {
        Reserve(size + n);
        return;
    }
    // The total fits but the tail does not: with capacity 1024, begin_ 1000 and end_ 1020, adding
    // 100 bytes first moves the 20 held ones to offset 0.
    if (end_ + n > static_cast<unsigned>(capacity_)) {
        std::memmove(data_, data_ + begin_, size);
        begin_ = 0;
        end_ = size;
    }
}

unsigned CKvxBuffer::Append(const void* source, unsigned n)
{
    if (n == 0)
        return 0;
    MakeRoomAtEnd(n);
    std::memcpy(data_ + end_, source, n);
    end_ += n;
    return n;
}

unsigned CKvxBuffer::Prepend(const void* source, unsigned n)
{
    if (n == 0)
        return 0;
    if (begin_ < n) {
        const unsigned size = GetSize();
        if (n > kMaxCapacity - size)
            throw std::bad_alloc();
        Reserve(size + n);
        // Leave the room in front; whatever free room is left stays at the end.
        std::memmove(data_ + n, data_ + begin_, size);
        begin_ = n;
        end_ = n + size;
    }
    begin_ -= n;
    std::memcpy(data_ + begin_, source, n);
    return n;
}

unsigned CKvxBuffer::Read(void* destination, unsigned n)
{
    if (n > static_cast<unsigned>(capacity_))
        return 0;
    const unsigned size = GetSize();
    const unsigned count = n < size ? n : size;
    if (count)
        std::memcpy(destination, data_ + begin_, count);
    return Discard(count);
}

unsigned CKvxBuffer::Discard(unsigned n)
{
    if (n > static_cast<unsigned>(capacity_))
        return 0;
    const unsigned size = GetSize();
    const unsigned count = n < size ? n : size;
    begin_ += count;
    // An emptied buffer restarts at 0, which gives Append the whole block without a move.
    if (begin_ == end_)
        begin_ = end_ = 0;
    return count;
}

void CKvxBuffer::Swap(CKvxBuffer& other)
{
    std::swap(data_, other.data_);
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacity_, other.capacity_);
}
