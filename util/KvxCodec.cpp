/*
 * Wraps a buffer in two nested stage units and unwraps them in reverse order. Each stage replaces
 * the buffer's content in place: encoding puts a 20-byte prefix before the payload, decoding takes
 * it off through TakeStage and restores the stage's input. Stage output is built in a separate
 * vector first, because the input is read straight from the buffer. ProcessFile uses the cipher
 * stage alone, as a sequence of independent units.
 */
#include "util/KvxCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/Paths.h"

namespace {

// The largest chunk ProcessFile handles at once and the largest unit it accepts back.
constexpr int kMaxFileChunk = 16 << 20;

// The direction bits of a stage call come from the stage, never from the flags in a header
// (a header claiming 0x101 must not make the decoder encipher).
int WithDirection(int flags, int direction)
{
    // Header flags 0x101 with the decode direction become 0x102.
    return (flags & ~(kKvxStageEncode | kKvxStageDecode)) | direction;
}

void PutPrefix(uint8_t* prefix, int32_t flags, int32_t inputLength, int32_t payloadLength)
{
    // The payload length goes at offset 16, right behind the header; ProcessFile reads it from
    // there.
    const KvxStageHeader header{flags, inputLength, 0, 0};
    std::memcpy(prefix, &header, sizeof header);
    std::memcpy(prefix + sizeof header, &payloadLength, 4);
}

// Callers turn Broken into a failure and Off into success with the prefix already removed; only On
// leads to further work.
enum class Stage { Broken, Off, On };

// Takes the stage header and payload length off the front. Off: the stage was not run and the
// rest is its input. On: its flags are set and the payload length is exactly what remains.
Stage TakeStage(CKvxBuffer* buffer, KvxStageHeader* header)
{
    if (buffer->GetSize() < static_cast<unsigned>(kKvxStagePrefix))
        return Stage::Broken;
    uint8_t prefix[kKvxStagePrefix];
    buffer->Read(prefix, kKvxStagePrefix);
    int32_t payloadLength;
    std::memcpy(header, prefix, sizeof *header);
    std::memcpy(&payloadLength, prefix + sizeof *header, 4);
    if (header->flags == 0)
        return Stage::Off;
    if (payloadLength < 0 || buffer->GetSize() != static_cast<unsigned>(payloadLength))
        return Stage::Broken;
    return Stage::On;
}

// Asks the cipher stage for the output length, then runs it into a buffer of that length.
bool RunCipher(CKvxCipherStage& stage, const uint8_t* key, int keyBits, const CKvxBuffer& input, int flags,
               std::vector<uint8_t>* out)
{
    // The first call, with a null output, yields only the length: 20 input bytes give 32, and an
    // empty input still gives 16, so a length of 0 or less means failure.
    const int n = static_cast<int>(input.GetSize());
    int length = 0;
    if (!stage.Cipher(key, keyBits, input.GetAt(0), n, nullptr, &length, flags) || length <= 0)
        return false;
    out->assign(static_cast<size_t>(length), 0);
    return stage.Cipher(key, keyBits, input.GetAt(0), n, out->data(), &length, flags) != 0;
}

void WriteStageOff(CKvxBuffer* buffer)
{
    // With the stage off, payload and input are the same bytes, so both lengths are n.
    const int32_t n = static_cast<int32_t>(buffer->GetSize());
    uint8_t prefix[kKvxStagePrefix];
    PutPrefix(prefix, 0, n, n);
    buffer->Prepend(prefix, kKvxStagePrefix);
}

// payload must not point into the buffer, whose storage is overwritten here. Callers keep
// payloadLength at or below INT32_MAX - kKvxStagePrefix, so the sum does not overflow.
void ReplaceWithStage(CKvxBuffer* buffer, int32_t flags, int32_t inputLength, const uint8_t* payload,
                      int32_t payloadLength)
{
    uint8_t prefix[kKvxStagePrefix];
    PutPrefix(prefix, flags, inputLength, payloadLength);
    buffer->Clear();
    buffer->Reserve(static_cast<unsigned>(kKvxStagePrefix + payloadLength));
    buffer->Append(prefix, kKvxStagePrefix);
    buffer->Append(payload, static_cast<unsigned>(payloadLength));
}

}  // namespace

CKvxCodec::CKvxCodec(const void* key, int keyBits, int cipherFlags, int compressionFlags)
    : key_(static_cast<const uint8_t*>(key)),
      keyBits_(keyBits),
      cipherFlags_(cipherFlags),
      compressionFlags_(compressionFlags)
{
}

CKvxCodec::~CKvxCodec() = default;

// Leaves the key schedule and inflate limit alone. A schedule set earlier still takes precedence
// over the new key, so the two have to be changed together.
int CKvxCodec::SetParams(const void* key, int keyBits, int cipherFlags, int compressionFlags)
{
    key_ = static_cast<const uint8_t*>(key);
    keyBits_ = keyBits;
    cipherFlags_ = cipherFlags;
    compressionFlags_ = compressionFlags;
    return 1;
}

int CKvxCodec::Process(CKvxBuffer* buffer, int mode)
{
    if (!buffer)
        return 0;
    // With both stages off, a 100-byte message grows to 120 bytes and then to 140; decoding peels
    // the same prefixes from the outside in.
    if (mode == kKvxCodecEncode)
        return CompressStage(buffer, kKvxStageEncode) && CipherStage(buffer, kKvxStageEncode);
    if (mode == kKvxCodecDecode)
        return CipherStage(buffer, kKvxStageDecode) && CompressStage(buffer, kKvxStageDecode);
    return 0;
}

int CKvxCodec::CompressStage(CKvxBuffer* buffer, int flags)
{
    if (flags & kKvxStageEncode) {
        const unsigned n = buffer->GetSize();
        if (n > static_cast<unsigned>(INT32_MAX - kKvxStagePrefix))
            return 0;
        std::vector<uint8_t> packed;
        const int stageFlags = WithDirection(compressionFlags_, kKvxStageEncode);
        // Any failed condition falls through to the off form. The buffer still holds the original
        // bytes then, as packed is separate.
        if (compressionFlags_ != 0 &&
            zlibStage_.Process(buffer->GetAt(0), static_cast<int>(n), &packed, stageFlags) &&
            packed.size() <= static_cast<size_t>(INT32_MAX - kKvxStagePrefix)) {
            ReplaceWithStage(buffer, compressionFlags_, static_cast<int32_t>(n), packed.data(),
                             static_cast<int32_t>(packed.size()));
        } else {
            WriteStageOff(buffer);
        }
        return 1;
    }
    if (flags & kKvxStageDecode) {
        KvxStageHeader header;
        const Stage stage = TakeStage(buffer, &header);
        if (stage != Stage::On)
            return stage == Stage::Off;
        if (!(header.flags & kKvxStageZlib))
            return 0;
        // A body declared past the limit is refused before any inflating.
        if (header.inputLength < 0 || static_cast<size_t>(header.inputLength) > inflateLimit_)
            return 0;
        std::vector<uint8_t> plain;
        // The limit is passed again because the declared length is only a claim; this bounds what
        // inflating really produces.
        if (!zlibStage_.Process(buffer->GetAt(0), static_cast<int>(buffer->GetSize()), &plain,
                                WithDirection(header.flags, kKvxStageDecode), inflateLimit_))
            return 0;
        buffer->Clear();
        buffer->Append(plain.data(), static_cast<unsigned>(plain.size()));
        return 1;
    }
    return 0;
}

int CKvxCodec::CipherStage(CKvxBuffer* buffer, int flags)
{
    if (flags & kKvxStageEncode) {
        const unsigned n = buffer->GetSize();
        // The extra 16 covers the block the cipher adds: n + 16 plus the prefix must still fit an
        // int32.
        if (n > static_cast<unsigned>(INT32_MAX - kKvxStagePrefix - 16))
            return 0;
        if (cipherFlags_ == 0) {
            WriteStageOff(buffer);
            return 1;
        }
        std::vector<uint8_t> cipher;
        if (!RunCipher(cipherStage_, key_, keyBits_, *buffer, WithDirection(cipherFlags_, kKvxStageEncode),
                       &cipher))
            return 0;
        // n is recorded because the padded payload hides the true length: 20 bytes become 32, and
        // decoding cuts back to 20.
        ReplaceWithStage(buffer, cipherFlags_, static_cast<int32_t>(n), cipher.data(),
                         static_cast<int32_t>(cipher.size()));
        return 1;
    }
    if (flags & kKvxStageDecode) {
        KvxStageHeader header;
        const Stage stage = TakeStage(buffer, &header);
        if (stage != Stage::On)
            return stage == Stage::Off;
        // Only whole deciphered blocks hold bytes that were received.
        const int32_t payloadLength = static_cast<int32_t>(buffer->GetSize());
        // A 40-byte payload has 32 bytes in whole blocks, so an inputLength of 33 is refused.
        // RunCipher's output is longer than that, but its tail is filler.
        if (header.inputLength < 0 || header.inputLength > payloadLength - payloadLength % 16)
            return 0;
        std::vector<uint8_t> plain;
        if (!RunCipher(cipherStage_, key_, keyBits_, *buffer, WithDirection(header.flags, kKvxStageDecode),
                       &plain))
            return 0;
        buffer->Clear();
        // Keeps the original length and drops the zero padding.
        buffer->Append(plain.data(), static_cast<unsigned>(header.inputLength));
        return 1;
    }
    return 0;
}

// Builds the result in memory one unit per pass. With chunkSize 1000, a 2500-byte source gives
// payloads of 1008, 1008 and 512 bytes, each behind its own prefix. Encoding wins if both flags
// are set, and an empty source gives an empty destination.
int CKvxCodec::ProcessFile(const char* source, const char* destination, int chunkSize, int flags)
{
    if (!source || !destination || chunkSize <= 0 || !(flags & (kKvxStageEncode | kKvxStageDecode)))
        return 0;
    // The cap keeps an enciphered payload within kMaxFileChunk + 16, the most that decoding
    // accepts.
    if (chunkSize > kMaxFileChunk)
        chunkSize = kMaxFileChunk;
    // The whole result is made before the destination is touched, then written through a
    // temporary file and a rename: a failure leaves the destination as it was, and the source
    // may be the destination.
    std::vector<uint8_t> input;
    if (!host::ReadWholeFile(source, &input))
        return 0;
    std::vector<uint8_t> output;
    CKvxBuffer buffer;
    size_t at = 0;
    while (at < input.size()) {
        buffer.Clear();
        const size_t left = input.size() - at;
        if (flags & kKvxStageEncode) {
            const size_t take = std::min(left, static_cast<size_t>(chunkSize));
            buffer.Append(input.data() + at, static_cast<unsigned>(take));
            at += take;
            if (!CipherStage(&buffer, kKvxStageEncode))
                return 0;
        } else {
            // Checked first so that left - kKvxStagePrefix below cannot wrap around.
            if (left < size_t(kKvxStagePrefix))
                return 0;
            int32_t payloadLength;
            std::memcpy(&payloadLength, input.data() + at + 16, 4);
            if (payloadLength < 0 || payloadLength > kMaxFileChunk + 16 ||
                left - kKvxStagePrefix < static_cast<size_t>(payloadLength))
                return 0;
            // The unit's size comes from its own prefix, so decoding ignores chunkSize beyond
            // requiring it to be positive.
            const size_t unit = kKvxStagePrefix + static_cast<size_t>(payloadLength);
            buffer.Append(input.data() + at, static_cast<unsigned>(unit));
            at += unit;
            if (!CipherStage(&buffer, kKvxStageDecode))
                return 0;
        }
        // Clear reserved storage at the top of the pass, so GetAt is non-null even when the unit
        // decodes to nothing.
        const auto* bytes = static_cast<const uint8_t*>(buffer.GetAt(0));
        output.insert(output.end(), bytes, bytes + buffer.GetSize());
    }
    return host::WriteWholeFile(destination, output) ? 1 : 0;
}
