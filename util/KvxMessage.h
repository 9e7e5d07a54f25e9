#pragma once
// The game-server protocol's records: the message (24-byte header, body length, body), the
// envelope posted beside it, the request info, the segment header of a frame, and the free
// functions that split an encoded message into pieces, join them and decode a reassembled one.
//
// Wire layout (little-endian int32 throughout):
//   greeting  [n][n bytes]                       once, right after connecting
//   frame     [L = n + 56][segment header 52][n][piece n bytes]
//   message   [header 24][body length][body]     encoded by CKvxCodec before it is split

#include <cstdint>

#include "host/Win32Types.h"
#include "util/KvxBuffer.h"
#include "util/KvxZlib.h"

// ---- messages posted to the owner ----------------------------------------------------------
constexpr host::UINT WM_KVX_NOTIFY = 2025;   // WM_USER + 1001: wParam KvxEnvelope*, lParam KvxMessage*
constexpr host::UINT WM_KVX_SOCKET = 11025;  // WM_USER + 10001: the network thread's select events
constexpr host::UINT WM_KVX_READY = 11026;   // WM_USER + 10002: the readiness probe

// Connection events carry these message ids.
constexpr int32_t kKvxEventClosed = 1;
constexpr int32_t kKvxEventError = 2;

// ---- sizes ---------------------------------------------------------------------------------
constexpr int kKvxMaxPiece = 4000;  // never above 4000
constexpr int kKvxSegmentHeaderSize = 52;
constexpr int kKvxFrameOverhead = 56;              // L = n + 56
constexpr int kKvxTinyFrame = 24;                  // L = 24 passes the length check and carries nothing
constexpr unsigned kKvxReassemblyCap = 16u << 20;  // one message may not grow past 16 MiB

// ---- records -------------------------------------------------------------------------------
struct KvxMessageHeader {
    int32_t value0;     // 0
    int32_t messageId;  // request id, result code, notification id, or connection event type
    int32_t value2;
    int32_t value3;
    int32_t value4;
    int32_t value5;
};
static_assert(sizeof(KvxMessageHeader) == 24, "message header is 24 bytes on the wire");

// In memory only: the header, the body length and the owned body (null when the length is 0).
struct KvxMessage {
    KvxMessageHeader header;
    int32_t bodyLength;
    uint8_t* body;
};

// wParam of every WM_KVX_NOTIFY; also the first 24 bytes of a reassembly buffer.
struct KvxEnvelope {
    int32_t socket;
    int32_t requestSerial;
    int32_t responseWanted;
    int32_t connectionId;
    int32_t reserved0;
    int32_t reserved1;
};
static_assert(sizeof(KvxEnvelope) == 24, "envelope is six int32");

struct KvxRequestInfo {
    int32_t socket;
    int32_t reserved;
    int32_t responseWanted;
};
static_assert(sizeof(KvxRequestInfo) == 12, "request info is three int32");

constexpr int32_t kKvxSegmentMessage = 1;  // request or notification
constexpr int32_t kKvxSegmentResponse = 2;

struct KvxSegmentHeader {
    int32_t type;
    int32_t segmentSerial;
    int32_t crcFlag;
    uint32_t crc;
    int32_t reserved0;
    int32_t reserved1;
    int32_t requestSerial;
    int32_t segmentIndex;
    int32_t lastFlag;
    int32_t reserved2;
    int32_t responseWanted;
    int32_t reserved3;
    int32_t reserved4;
};
static_assert(sizeof(KvxSegmentHeader) == kKvxSegmentHeaderSize, "segment header is 52 bytes");

// ---- message records -----------------------------------------------------------------------
// Frees the body and nulls the pointer (the length becomes 0). Null is allowed.
void KvxFreeMessage(KvxMessage* message);
// Copies the record with a new copy of the body; returns the body length.
int KvxCopyMessage(KvxMessage* destination, const KvxMessage* source);
// Frees a posted pair: the message's body, then both records (either may be null).
void KvxFreePosted(KvxEnvelope* envelope, KvxMessage* message);
// The PostDeleter of WM_KVX_NOTIFY posts: frees the pair of a post that was never delivered.
void KvxFreeNotifyPost(host::UINT message, host::WPARAM wParam, host::LPARAM lParam);

// Appends [header][body length][body] to the buffer.
void KvxSerializeMessage(const KvxMessage& message, CKvxBuffer* out);

// ---- pieces --------------------------------------------------------------------------------
// Moves the source into the pieces buffer as [int32 size][size bytes] elements of at most
// maxPiece bytes (1..4000; other values give 0 and leave both buffers); returns their number.
int KvxSplitPacket(CKvxBuffer* source, CKvxBuffer* pieces, int maxPiece);
// Joins the pieces into the destination; returns their number, 0 on failure (a piece above the
// limit: "packet length error! len = %ld"; a negative size or one that claims more bytes than
// remain: "packet decompose error! len = %ld"). Trailing 1 to 4 bytes are ignored.
int KvxJoinPacket(CKvxBuffer* pieces, CKvxBuffer* destination, int limit);

// Decodes a complete reassembly buffer (envelope, then the pieces). Both records are new on
// success and belong to the caller (free them with KvxFreePosted). 0 when the pieces do not
// join, the codec fails (a body inflating past inflateLimit), or the message's lengths do not
// fit the bytes received.
int KvxDecodeMessage(const uint8_t* data, unsigned size, KvxEnvelope** envelope, KvxMessage** message,
                     const void* key, int keyBits, int cipherFlags, int compressionFlags, int limit,
                     size_t inflateLimit = kKvxMessageInflateLimit);

class CKvxCodec;
// The same with a codec the caller set up (its flags, key, schedule and inflate limit).
int KvxDecodeMessage(const uint8_t* data, unsigned size, KvxEnvelope** envelope, KvxMessage** message,
                     CKvxCodec* codec, int limit);

// ---- little-endian access ------------------------------------------------------------------
inline int32_t KvxReadInt32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void KvxWriteInt32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
