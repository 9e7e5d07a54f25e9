#include "engine/core/LmCompress.h"

#include <zlib.h>

#include <cstring>
#include <new>

std::unique_ptr<uint8_t[]> CompressBuffer(uint32_t& outLength, const void* source, uint32_t sourceLength)
{
    outLength = 0;
    if (!source && sourceLength > 0)
        return nullptr;
    // compressBound always has room, so there is no retry with a larger block (and an empty
    // source cannot make the growth loop stand still).
    uLongf capacity = compressBound(sourceLength);
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[capacity]);
    if (!work)
        return nullptr;
    static const Bytef kNothing = 0;
    const Bytef* input = sourceLength > 0 ? static_cast<const Bytef*>(source) : &kNothing;
    if (compress(work.get(), &capacity, input, sourceLength) != Z_OK)
        return nullptr;
    std::unique_ptr<uint8_t[]> result(new (std::nothrow) uint8_t[capacity]);
    if (!result)
        return nullptr;
    std::memcpy(result.get(), work.get(), capacity);
    outLength = static_cast<uint32_t>(capacity);
    return result;
}

std::unique_ptr<uint8_t[]> UncompressBuffer(uint32_t& length, const void* source, uint32_t sourceLength)
{
    const uint32_t expected = length;
    length = 0;
    if (!source || sourceLength == 0 || expected > kLmMaxUncompressedLength)
        return nullptr;
    // One spare byte: a stream longer than expected then shows as more output, not as a tie.
    std::unique_ptr<uint8_t[]> result(new (std::nothrow) uint8_t[expected + 1]);
    if (!result)
        return nullptr;
    uLongf produced = expected + 1;
    if (uncompress(result.get(), &produced, static_cast<const Bytef*>(source), sourceLength) != Z_OK ||
        produced != expected)
        return nullptr;
    length = expected;
    return result;
}
