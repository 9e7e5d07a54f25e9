/*
 * Codes a plane as alternating runs and literals and decodes it again. PackRuns walks the groups
 * twice with the same rule, once to add up the bytes and once to write them, so both passes must
 * cut the groups identically. UnpackRuns checks each item against the input left and the room left
 * before it copies.
 */
#include "engine/core/LmPpsRuns.h"

#include <cstring>

namespace {

// Walks the groups of the encoding rule and hands each (first, length, isRun) to the sink.
template <class Sink>
void ForEachGroup(const uint8_t* elements, size_t count, size_t size, Sink&& sink)
{
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(elements + a * size, elements + b * size, size) == 0;
    };
    // An element is marked when it equals a neighbour on either side. A A B C C gives marks 1 1 0
    // 1 1, hence a run of 2, a literal of 1 and a run of 2.
    auto marked = [&](size_t i) { return (i > 0 && same(i, i - 1)) || (i + 1 < count && same(i, i + 1)); };
    size_t i = 0;
    bool markedI = count > 0 && marked(0);
    while (i < count) {
        size_t j = i + 1;
        bool markedJ = j < count && marked(j);
        if (markedI) {
            // The comparison with element i ends the run where the value changes: in A A B B all
            // four are marked, yet they form two runs.
            while (j < count && j - i < kPpsMaxRunCount && markedJ && same(j, i)) {
                ++j;
                markedJ = j < count && marked(j);
            }
        } else {
            while (j < count && j - i < kPpsMaxRunCount && !markedJ) {
                ++j;
                markedJ = j < count && marked(j);
            }
        }
        sink(i, j - i, markedI);
        i = j;
        markedI = markedJ;
    }
}

size_t ItemBytes(size_t length, bool isRun, size_t size)
{
    const size_t head = length < 64 ? 1 : 2;
    return head + (isRun ? size : length * size);
}

}  // namespace

std::vector<uint8_t> PackRuns(const uint8_t* elements, size_t count, size_t size)
{
    size_t total = 0;
    ForEachGroup(elements, count, size,
                 [&](size_t, size_t length, bool isRun) { total += ItemBytes(length, isRun, size); });
    std::vector<uint8_t> out(total);
    uint8_t* w = out.data();
    ForEachGroup(elements, count, size, [&](size_t first, size_t length, bool isRun) {
        const uint8_t op = isRun ? 0 : 1;
        // Six bits of count fit beside the op. A literal of 200 has 200 & 63 = 8, so it writes 8
        // << 2 | 3 = 35, then 200 >> 6 = 3; decoding gives 8 + 3 * 64 = 200.
        if (length < 64) {
            *w++ = static_cast<uint8_t>(length << 2 | op);
        } else {
            *w++ = static_cast<uint8_t>((length & 63) << 2 | (op + 2));
            *w++ = static_cast<uint8_t>(length >> 6);
        }
        const size_t bytes = isRun ? size : length * size;
        std::memcpy(w, elements + first * size, bytes);
        w += bytes;
    });
    return out;
}

bool UnpackRuns(const uint8_t* stream, size_t streamLength, uint8_t* out, size_t count, size_t size)
{
    size_t r = 0;
    size_t written = 0;
    while (r < streamLength) {
        const uint8_t c = stream[r++];
        const uint8_t op = c & 3;
        size_t n = c >> 2;
        if (op >= 2) {
            if (r >= streamLength)
                return false;
            n += size_t(stream[r++]) * 64;
        }
        // written never exceeds count, so the subtraction cannot wrap, whereas a sum could.
        if (n > count - written)
            return false;
        const bool isRun = (op == 0 || op == 2);
        const size_t bytes = isRun ? size : n * size;
        if (bytes > streamLength - r)
            return false;
        if (isRun) {
            for (size_t k = 0; k < n; ++k)
                std::memcpy(out + (written + k) * size, stream + r, size);
        } else {
            std::memcpy(out + written * size, stream + r, bytes);
        }
        r += bytes;
        written += n;
    }
    return written == count;
}
