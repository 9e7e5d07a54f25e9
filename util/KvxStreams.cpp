/*
 * Moves bytes through a position that each call advances, so repeated calls continue where the
 * last one stopped.
 */
#include "util/KvxStreams.h"

#include <cstring>

int32_t CKvxMemReader::Read(void* destination, unsigned n, unsigned* got)
{
    if (!got)
        return kKvxStreamFalse;
    const unsigned remaining = length_ - position_;
    // At the end of the block count is 0 and the result is still kKvxStreamOk, so callers detect
    // the end by *got being 0.
    const unsigned count = n < remaining ? n : remaining;
    if (count)
        std::memcpy(destination, data_ + position_, count);
    position_ += count;
    *got = count;
    return kKvxStreamOk;
}

int32_t CKvxByteArrayWriter::Write(const void* source, unsigned n, unsigned* written)
{
    if (array_->size() < position_ + n)
        array_->resize(position_ + n);
    if (n)
        std::memcpy(array_->data() + position_, source, n);
    position_ += n;
    if (written)
        *written = n;
    return kKvxStreamOk;
}
