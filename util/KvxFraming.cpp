/*
 * Builds outgoing units and checks received ones by the same CRC rule. KvxAppendFrame assembles
 * everything before the piece in a local block and runs the CRC over that block, then over the
 * piece. KvxFrameCrc repeats the sum on a finished unit and reads length + 4 bytes, so the whole
 * unit must be in memory first.
 */
#include "util/KvxFraming.h"

#include <cstddef>
#include <cstring>

#include "util/KvxCrc32.h"

namespace {

// Offsets in the unit (the length word first).
constexpr unsigned kCrcFlagAt = 4 + offsetof(KvxSegmentHeader, crcFlag);
constexpr unsigned kCrcAt = 4 + offsetof(KvxSegmentHeader, crc);

}  // namespace

bool KvxFrameLengthValid(int32_t length, int maxPiece)
{
    // A length of 56, an empty piece, is refused.
    return length == kKvxTinyFrame ||
           (length >= kKvxFrameOverhead + 1 && length <= maxPiece + kKvxFrameOverhead);
}

void KvxAppendFrame(CKvxBuffer* out, const KvxSegmentHeader& header, const uint8_t* piece, int n, bool crc)
{
    uint8_t head[4 + kKvxSegmentHeaderSize + 4];
    KvxWriteInt32(head, n + kKvxFrameOverhead);
    KvxSegmentHeader h = header;
    h.crcFlag = 0;
    h.crc = 0;
    std::memcpy(head + 4, &h, sizeof h);
    KvxWriteInt32(head + 4 + kKvxSegmentHeaderSize, n);
    if (crc) {
        uint32_t value = 0xFFFFFFFFu;
        const uint32_t* table = KvxCrcStandardTable();
        KvxCrcUpdate(table, head, sizeof head, &value);
        if (n > 0)
            KvxCrcUpdate(table, piece, static_cast<unsigned>(n), &value);
        value = ~value;
        // Written only after the sum is taken, since the sum covers both fields as 0.
        KvxWriteInt32(head + kCrcFlagAt, 1);
        KvxWriteInt32(head + kCrcAt, static_cast<int32_t>(value));
    }
    out->Append(head, sizeof head);
    if (n > 0)
        out->Append(piece, static_cast<unsigned>(n));
}

uint32_t KvxFrameCrc(const uint8_t* unit, int32_t length)
{
    // The header part with the two fields zeroed, then the rest as it stands.
    uint8_t head[4 + kKvxSegmentHeaderSize];
    std::memcpy(head, unit, sizeof head);
    // The 8 bytes span the flag and the CRC, which relies on crc directly following crcFlag.
    std::memset(head + kCrcFlagAt, 0, 8);
    const uint32_t* table = KvxCrcStandardTable();
    uint32_t value = 0xFFFFFFFFu;
    KvxCrcUpdate(table, head, sizeof head, &value);
    // The + 4 is the length word, which length does not count: L = 57 leaves 5 bytes, the piece
    // count and one piece byte.
    KvxCrcUpdate(table, unit + sizeof head,
                 static_cast<unsigned>(length + 4 - static_cast<int32_t>(sizeof head)), &value);
    return ~value;
}

bool KvxFrameCrcValid(const uint8_t* unit, int32_t length)
{
    // Also keeps the remainder in KvxFrameCrc from going negative and wrapping to a huge unsigned
    // size.
    if (length < kKvxSegmentHeaderSize)
        return true;
    if (KvxReadInt32(unit + kCrcFlagAt) == 0)
        return true;
    return KvxFrameCrc(unit, length) == static_cast<uint32_t>(KvxReadInt32(unit + kCrcAt));
}
