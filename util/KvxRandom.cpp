#include "util/KvxRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/KvxText.h"

int KvxRandomBytes(void* destination, int n)
{
    if (n < 0 || (!destination && n > 0))
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
        const ssize_t got = getrandom(out + done, static_cast<size_t>(n) - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        done += static_cast<size_t>(got);
    }
    return 1;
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
