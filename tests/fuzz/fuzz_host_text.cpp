// Fuzzes the host's readers of outside text: GBK and UTF-8 conversion (round trips of valid
// text, bounded output), paths from outside (never outside their folder) and profile files
// (every lookup ends inside the caller's buffer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "tests/fuzz/FuzzScratchFile.h"

namespace {

// Round trips run in both directions, but only for text the first conversion accepts; the length
// bounds must hold for refused text too.
void CheckConversions(std::string_view text)
{
    std::string utf8;
    const bool validGbk = host::GbkToUtf8(text, &utf8);
    if (utf8.size() > text.size() * 3) {
        std::abort();
    }
    if (validGbk) {
        std::string back;
        if (!host::Utf8ToGbk(utf8, &back) || back != text) {
            std::abort();
        }
    }
    std::string gbk;
    const bool validUtf8 = host::Utf8ToGbk(text, &gbk);
    if (gbk.size() > text.size()) {
        std::abort();
    }
    if (validUtf8) {
        std::string back;
        if (!host::GbkToUtf8(gbk, &back) || back != text) {
            std::abort();
        }
    }
    // Half the length can fall inside a two-byte character, so the cut may be shorter than the
    // limit but not longer: at most 3 for 7 bytes.
    if (host::GbkCutLength(text, text.size() / 2) > text.size() / 2) {
        std::abort();
    }
}

void CheckPaths(std::string_view text)
{
    if (auto resolved = host::ResolveInside("/base", text)) {
        const std::string& r = *resolved;
        // The prefix alone would let /basement through, so a longer result needs a slash as its
        // sixth character.
        if (r.compare(0, 5, "/base") != 0 || (r.size() > 5 && r[5] != '/')) {
            std::abort();
        }
        // No component of the result climbs.
        const std::string mapped = host::MapSeparators(r);
        std::size_t start = 0;
        // With <=, the empty component after a trailing slash is looked at too; the last component
        // sets start to size + 1, which ends the loop.
        while (start <= mapped.size()) {
            std::size_t end = mapped.find('/', start);
            if (end == std::string::npos) {
                end = mapped.size();
            }
            if (mapped.compare(start, end - start, "..") == 0) {
                std::abort();
            }
            start = end + 1;
        }
    }
    const std::size_t half = text.size() / 2;
    // The results of these two calls are dropped; they run only to expose crashes and hangs.
    host::MatchWildcard(text.substr(0, half), text.substr(half));
    host::ToNativePath(text);
}

void CheckProfile(std::string_view text)
{
    static fuzzsupport::FuzzScratchFile scratch;
    const std::string& path = scratch.Path();
    if (!scratch.Write(text.data(), text.size())) {
        return;
    }
    for (const std::string& section : host::GetProfileSectionNames(path)) {
        for (const std::string& key : host::GetProfileKeys(path, section)) {
            // Size 1 leaves room for the terminator alone, so n must be 0; 258 is the whole
            // buffer.
            for (unsigned size : {1u, 2u, 5u, 258u}) {
                char buffer[258];
                // The non-zero fill means a terminator found at buffer[n] was written by the call.
                std::memset(buffer, 0x7F, sizeof buffer);
                const auto n = host::GetPrivateProfileString(section.c_str(), key.c_str(), "d", buffer, size,
                                                             path.c_str());
                if (n >= size || buffer[n] != '\0') {
                    std::abort();
                }
            }
            host::GetPrivateProfileInt(section.c_str(), key.c_str(), 0, path.c_str());
        }
        char list[16];
        // A null key asks for the section's key names, and 16 bytes are few enough that lists
        // often get cut. After a cut name n can be 14 at most, as list[n + 1] must still lie in
        // the array.
        const auto n =
            host::GetPrivateProfileString(section.c_str(), nullptr, "", list, sizeof list, path.c_str());
        // Two 0s end the list: the last name's and the final one (after a cut name: two more).
        if (n >= sizeof list || list[n] != '\0' || (n == 0 && list[1] != '\0') ||
            (n > 0 && list[n - 1] != '\0' && (n + 1 >= sizeof list || list[n + 1] != '\0'))) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The cap of 16384 bytes bounds the work, as CheckProfile makes four string lookups and one
    // integer lookup for each key.
    if (size > (1u << 14)) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckConversions(text);
    CheckPaths(text);
    CheckProfile(text);
    return 0;
}
