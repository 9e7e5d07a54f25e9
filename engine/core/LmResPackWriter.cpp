/*
 * Lays out a package that the readers accept. MakePackSource derives an entry's key and extension
 * hash from its title and extension, and BuildResPackage places the header, directory and data in
 * one zero-filled buffer. Entries keep the order of the sources, and duplicate keys are not
 * merged.
 */
#include "engine/core/LmResPackWriter.h"

#include <cstring>

#include "engine/core/LmResPack.h"
#include "host/Paths.h"

LmPackSource MakePackSource(const std::string& title, const std::string& extension,
                            std::vector<uint8_t> bytes)
{
    const std::string lower = host::FoldAsciiCase(extension);
    std::string name = title;
    ResKindSuffix(&name, lower.c_str());
    // The title keeps its letter case: "Logo" with ".PNG" gets the key of "Logo.imge" and the hash
    // of ".png".
    return {MakeResKey(name), HashExtension(lower.c_str()), std::move(bytes)};
}

std::vector<uint8_t> BuildResPackage(const std::vector<LmPackSource>& sources)
{
    uint64_t total = kLmPackHeaderBytes + uint64_t(sources.size()) * sizeof(LmPackEntry);
    for (const LmPackSource& s : sources)
        total += s.bytes.size();
    // This bound also makes the 32-bit casts of count, offset and size below lossless.
    if (total > UINT32_MAX)
        return {};
    std::vector<uint8_t> out(static_cast<size_t>(total));
    const uint32_t count = static_cast<uint32_t>(sources.size());
    std::memcpy(out.data() + kLmPackCountOffset, &count, sizeof(count));
    // Two sources of 10 and 5 bytes start at 176 + 64 = 240 and get offsets 240 and 250.
    uint64_t data = kLmPackHeaderBytes + uint64_t(count) * sizeof(LmPackEntry);
    for (size_t i = 0; i < sources.size(); ++i) {
        const LmPackSource& s = sources[i];
        LmPackEntry entry{};
        entry.rsHash = s.key.rs;
        entry.jsHash = s.key.js;
        entry.hash31 = s.key.h31;
        entry.offset = static_cast<uint32_t>(data);
        entry.size = static_cast<uint32_t>(s.bytes.size());
        entry.extensionHash = s.extensionHash;
        std::memcpy(out.data() + kLmPackHeaderBytes + i * sizeof(LmPackEntry), &entry, sizeof(entry));
        if (!s.bytes.empty())
            std::memcpy(out.data() + data, s.bytes.data(), s.bytes.size());
        data += s.bytes.size();
    }
    return out;
}
