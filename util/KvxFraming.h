#pragma once
// Frame units of the game-server protocol: building one unit around a piece, the length rule
// and the CRC rule (CRC-32 over the whole unit with the CRC flag and field both 0).

#include <cstdint>

#include "util/KvxBuffer.h"
#include "util/KvxMessage.h"

// Whether L is an acceptable frame length: 24, or 57 to maxPiece + 56.
bool KvxFrameLengthValid(int32_t length, int maxPiece);

// Appends [L = n + 56][header][n][piece] to out; with crc the header's CRC flag and field are
// set by the CRC rule in the unit (the caller's header is not changed).
void KvxAppendFrame(CKvxBuffer* out, const KvxSegmentHeader& header, const uint8_t* piece, int n, bool crc);

// The CRC of a unit (length word, then L bytes) computed with its CRC flag and field taken as 0.
uint32_t KvxFrameCrc(const uint8_t* unit, int32_t length);

// The CRC check of a received unit: true when its CRC flag is 0 or its CRC field matches.
// L = 24 units carry no header and pass.
bool KvxFrameCrcValid(const uint8_t* unit, int32_t length);
