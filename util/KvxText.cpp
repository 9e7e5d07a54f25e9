/*
 * Copies, hex-encodes and shortens byte strings held in caller-owned buffers. The shortening walks
 * the text from its start by GBK character widths, because a byte in the middle cannot be told
 * apart as a lead or a trail byte.
 */
#include "util/KvxText.h"

#include <cstring>
#include <string_view>

#include "host/Gbk.h"

void KvxCopyString(char* destination, const char* source, int length)
{
    if (!destination || !source)
        return;
    // memmove lets the two buffers overlap; the strncpy branch does not, and it pads a shorter
    // text with NULs up to length. Zero and other negative lengths copy nothing.
    if (length == -1)
        std::memmove(destination, source, std::strlen(source) + 1);
    else if (length > 0)
        std::strncpy(destination, source, static_cast<size_t>(length));
}

void KvxBytesToHex(const void* bytes, int count, std::string& text)
{
    if (!bytes || count <= 0)
        return;
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    text.reserve(text.size() + 2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        text.push_back(kDigits[p[i] >> 4]);
        text.push_back(kDigits[p[i] & 0xF]);
    }
}

void TruncateDbcs(const char* source, char* destination, int size)
{
    if (!source || !destination || size <= 0)
        return;
    const size_t len = std::strlen(source);
    const size_t limit = static_cast<size_t>(size);
    // A text of exactly size bytes is cut too, since its NUL would not fit.
    if (len < limit) {
        std::memmove(destination, source, len + 1);
        return;
    }
    const std::string_view text(source, len);
    auto width = [&text](size_t i) { return host::GbkCharLength(text, i); };
    if (size < 5) {
        // Too small for dots: the whole characters that fit before the NUL.
        size_t n = 0;
        while (n < limit - 1) {
            const size_t step = width(n);
            if (n + step > limit - 1)
                break;
            n += step;
        }
        std::memmove(destination, source, n);
        destination[n] = '\0';
        return;
    }
    // Two dots, the NUL and one byte of slack. With size 10 room is 6, and the walk stops at n 6,
    // or at 7 when a double-byte character straddles that offset.
    const size_t room = limit - 4;
    size_t n = 0;
    while (n < room)
        n += width(n);
    // With size 10 this keeps bytes 0 to 7, then puts the dot at 8 and the NUL at 9.
    if (n == room && width(room) == 2) {
        // A double-byte character fills the space: it stays, followed by one dot.
        std::memmove(destination, source, room + 2);
        destination[limit - 2] = '.';
        destination[limit - 1] = '\0';
        return;
    }
    if (n == room)
        ++n;  // the single-byte character at size - 4
    std::memmove(destination, source, n);
    destination[limit - 3] = '.';
    destination[limit - 2] = '.';
    destination[limit - 1] = '\0';
}
