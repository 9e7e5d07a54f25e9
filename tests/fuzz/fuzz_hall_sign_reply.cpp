// Fuzzes the hall's sign reply: any payload, as sent and deciphered; the text stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/core/HallRecords.h"

// Parses the input as it came, then its deciphered form, and last checks that enciphering that
// form and deciphering it again restores its first size bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    HallSignReplyView view;
    const bool parsed = ParseHallSignReply(data, size, &view);
    if (parsed != (size >= sizeof(HallSignReply)) || view.signText.size() > 255)
        std::abort();
    const std::vector<uint8_t> plain = HallDecipher(data, size);
    // The result is longer than the input, 15 bytes giving 16 and 16 giving 32, so size bytes of
    // plain can be read below.
    if (plain.size() != size - size % 16 + 16)
        std::abort();
    if (ParseHallSignReply(plain.data(), size, &view) && view.signText.size() > 255)
        std::abort();
    const std::vector<uint8_t> wire = HallEncipher(plain.data(), size);
    const std::vector<uint8_t> again = HallDecipher(wire.data(), wire.size());
    for (std::size_t i = 0; i < size; ++i) {
        if (again[i] != plain[i])
            std::abort();
    }
    return 0;
}
