#pragma once
// Builds resource packages (.zvr) in memory: the project's own writer, used by the packaging
// tool and the tests (the engine itself only reads packages).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/LmResKey.h"

struct LmPackSource {
    LmResKey key;            // of the resource name with its kind suffix
    uint32_t extensionHash;  // HashExtension of the lower-case extension with its dot
    std::vector<uint8_t> bytes;
};

// A source for a resource called title (GBK, no extension) with the extension as the file has
// it (".PNG" or ".png"): the key of title + kind suffix of the lower-cased extension, the hash
// of the lower-cased extension, as the resource module registers loose files.
LmPackSource MakePackSource(const std::string& title, const std::string& extension,
                            std::vector<uint8_t> bytes);

// The package bytes: a 176-byte header (zeros but the entry count at offset 104), the
// directory in the order given, then each entry's bytes. Empty when the package would not fit
// the format's 32-bit offsets.
std::vector<uint8_t> BuildResPackage(const std::vector<LmPackSource>& sources);
