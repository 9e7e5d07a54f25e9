/*
 * Append writes at the end of one owned block and leaves the cursor there; Seek, Skip and Read
 * move the cursor between 0 and the size. Growth replaces the block, so pointers taken before an
 * Append may dangle after it, while offsets stay valid.
 */
#include "engine/core/LmByteBuffer.h"

#include <cstring>
#include <new>

CLmByteBuffer::CLmByteBuffer() : data_(new uint8_t[kInitialCapacity]()), capacity_(kInitialCapacity) {}

uint8_t* CLmByteBuffer::At(int32_t offset)
{
    return offset < 0 || offset > size_ ? nullptr : data_.get() + offset;
}

const uint8_t* CLmByteBuffer::At(int32_t offset) const
{
    return offset < 0 || offset > size_ ? nullptr : data_.get() + offset;
}

int32_t CLmByteBuffer::Append(const void* source, size_t n)
{
    if (n == 0)
        return size_;
    // Keeps size + n below kMaxCapacity, so the doubling ends there at the latest and the sizes
    // fit int32_t.
    if (!source || n >= static_cast<size_t>(kMaxCapacity - size_))
        return -1;
    const int64_t needed = static_cast<int64_t>(size_) + static_cast<int64_t>(n);
    int64_t capacity = capacity_;
    // Equality grows too: 30 bytes plus 2 need 32, which takes a 32-byte block to 64.
    while (needed >= capacity)
        capacity *= 2;
    if (capacity != capacity_) {
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]());
        if (!grown)
            return -1;
        std::memcpy(grown.get(), data_.get(), static_cast<size_t>(size_));
        data_ = std::move(grown);
        capacity_ = static_cast<int32_t>(capacity);
    }
    std::memcpy(data_.get() + size_, source, n);
    size_ = static_cast<int32_t>(needed);
    cursor_ = size_;
    return size_;
}

void CLmByteBuffer::Clear()
{
    std::memset(data_.get(), 0, static_cast<size_t>(capacity_));
    size_ = 0;
    cursor_ = 0;
}

void CLmByteBuffer::Seek(int32_t offset)
{
    cursor_ = offset < 0 ? 0 : (offset < size_ ? offset : size_);
}

void CLmByteBuffer::Skip(int32_t n)
{
    // Summed in 64 bits, since cursor plus n could overflow int32_t before the clamp.
    const int64_t target = static_cast<int64_t>(cursor_) + n;
    cursor_ = target < 0 ? 0 : (target < size_ ? static_cast<int32_t>(target) : size_);
}

bool CLmByteBuffer::Read(void* out, size_t n)
{
    if (n > static_cast<size_t>(size_ - cursor_) || (n > 0 && !out))
        return false;
    if (n > 0)
        std::memcpy(out, data_.get() + cursor_, n);
    cursor_ += static_cast<int32_t>(n);
    return true;
}
