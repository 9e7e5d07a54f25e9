#include <cstring>

#include "engine/core/LmFiles.h"
#include "engine/core/LmPps.h"

int SavePps(const uint8_t* file, size_t length, const std::string& path)
{
    if (!file || length < sizeof(LmPpsHeader) || std::memcmp(file, "pps", 3) != 0)
        return 0;
    uint32_t stated = 0;
    std::memcpy(&stated, file + offsetof(LmPpsHeader, fileLength), sizeof(stated));
    // Shorter than its own header, the stated length names no picture.
    if (stated > length || stated < sizeof(LmPpsHeader))
        return 0;
    return WriteWholeFile(path, file, stated) ? 1 : 0;
}
