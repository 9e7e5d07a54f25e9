/*
 * Copies text one GBK character at a time, so running out of room never splits a pair.
 */
#include "server/ServerText.h"

#include "host/Gbk.h"

void CopyTextField(char* dst, size_t dstSize, const uint8_t* src, size_t srcMax)
{
    if (dstSize == 0)
        return;
    size_t i = 0;
    size_t n = 0;
    while (i < srcMax && src[i] != 0) {
        const bool pair = host::IsGbkLead(src[i]) && i + 1 < srcMax && src[i + 1] != 0;
        const size_t width = pair ? 2 : 1;
        // One byte stays reserved for the NUL: dstSize 4 holds one pair, and a second is dropped.
        if (n + width > dstSize - 1)
            break;
        for (size_t k = 0; k < width; ++k)
            dst[n++] = static_cast<char>(src[i + k]);
        i += width;
    }
    dst[n] = '\0';
}
