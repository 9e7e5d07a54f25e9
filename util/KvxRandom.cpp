/*
 * Asks the system's generator for bytes and builds an id from them: 32 bytes give 64 hexadecimal
 * digits, and the 30 that are kept stand for 15 of those bytes.
 */
#include "util/KvxRandom.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/NetInfo.h"
#include "util/KvxText.h"

int KvxRandomBytes(void* destination, int n)
{
    if (n < 0 || (!destination && n > 0))
        return 0;
    return host::GetRandomBytes(destination, static_cast<size_t>(n)) ? 1 : 0;
}

int KvxMakeUniqueId(char* text)
{
    if (!text || text[0] != '\0')
        return 0;
    uint8_t bytes[32];
    if (!KvxRandomBytes(bytes, sizeof bytes))
        return 0;
    std::string hex;
    KvxBytesToHex(bytes, sizeof bytes, hex);
    std::memcpy(text, hex.data(), 30);
    text[30] = '\0';
    return 1;
}
