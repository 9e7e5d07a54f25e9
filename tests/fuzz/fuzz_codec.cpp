// Fuzzes the message codec's decoder with arbitrary bytes (it must fail cleanly, never read past
// the input or grow without bound), and checks that whatever is encoded decodes back.
// Input: byte 0 chooses the stages of the round trip (bit 0 AES, bit 1 zlib); the rest is both
// the bytes to decode and the message to encode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/KvxCodec.h"

namespace {

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* body = data + 1;
    const unsigned n = static_cast<unsigned>(size - 1);

    {
        CKvxCodec decoder(kKey, 128, 0, 0);
        CKvxBuffer buffer;
        buffer.Append(body, n);
        if (decoder.Process(&buffer, kKvxCodecDecode) && buffer.GetSize() > decoder.GetInflateLimit())
            std::abort();
    }

    const int cipher = (selector & 1) ? kKvxStageAes : 0;
    const int compression = (selector & 2) ? kKvxStageZlib : 0;
    CKvxCodec encoder(kKey, 128, cipher, compression);
    CKvxBuffer buffer;
    buffer.Append(body, n);
    if (!encoder.Process(&buffer, kKvxCodecEncode))
        std::abort();
    CKvxCodec decoder(kKey, 128, 0, 0);
    if (!decoder.Process(&buffer, kKvxCodecDecode))
        std::abort();
    if (buffer.GetSize() != n || (n && std::memcmp(buffer.GetAt(0), body, n) != 0))
        std::abort();
    return 0;
}
