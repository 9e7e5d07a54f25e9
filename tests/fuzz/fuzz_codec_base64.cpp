// Fuzzes the Base64 decoders with arbitrary text (they must fail cleanly and never read past the
// text) and checks that both encodings of the same bytes decode back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/Base64Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    CBase64Codec codec;
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint8_t> out;
    if (codec.DecodeBytes(bytes, out) && out.size() > size / 4 * 3 + 3)
        std::abort();
    std::vector<uint8_t> viaText;
    if (codec.Decode(std::string(bytes.begin(), bytes.end()), viaText) !=
            (codec.DecodeBytes(bytes, out) ? 1 : 0) ||
        viaText != out)
        std::abort();

    std::string text;
    std::vector<uint8_t> plain;
    codec.Encode(bytes, text);
    codec.EncodeBytes(bytes, plain);
    std::vector<uint8_t> back;
    if (!codec.Decode(text, back) || back != bytes)
        std::abort();
    if (!codec.DecodeBytes(plain, back) || back != bytes)
        std::abort();
    return 0;
}
