/*
 * Copies, frees, serializes and decodes message records, and cuts encoded bytes into
 * length-prefixed pieces and joins them again. Going out, KvxSerializeMessage produces the plain
 * bytes and KvxSplitPacket cuts them up once they are encoded. Coming in, KvxDecodeMessage takes
 * the envelope off the front, joins the pieces, runs the codec over the result and checks the
 * lengths before it builds a record. Bodies are held by raw pointer, so each record needs one
 * owner who frees it here.
 */
#include "util/KvxMessage.h"

#include <cstring>
#include <new>

#include "util/KvxCodec.h"
#include "util/KvxLog.h"

// ---- message records -----------------------------------------------------------------------
void KvxFreeMessage(KvxMessage* message)
{
    if (!message)
        return;
    delete[] message->body;
    message->body = nullptr;
    message->bodyLength = 0;
}

// The old contents of destination are overwritten without being freed, so a body it owns must be
// released first, and it must not be the source record itself. A result of 0 means either a null
// argument or an empty body; in the second case the header is still copied.
int KvxCopyMessage(KvxMessage* destination, const KvxMessage* source)
{
    if (!destination || !source)
        return 0;
    destination->header = source->header;
    // The record is made empty before the allocation, so a throwing new leaves no pointer shared
    // with the source.
    destination->bodyLength = 0;
    destination->body = nullptr;
    if (source->bodyLength > 0 && source->body) {
        destination->body = new uint8_t[static_cast<size_t>(source->bodyLength)];
        std::memcpy(destination->body, source->body, static_cast<size_t>(source->bodyLength));
        destination->bodyLength = source->bodyLength;
    }
    return destination->bodyLength;
}

void KvxFreePosted(KvxEnvelope* envelope, KvxMessage* message)
{
    // The body goes first because the record has no destructor and holds the sole pointer to it.
    KvxFreeMessage(message);
    delete message;
    delete envelope;
}

void KvxFreeNotifyPost(host::UINT, host::WPARAM wParam, host::LPARAM lParam)
{
    KvxFreePosted(reinterpret_cast<KvxEnvelope*>(wParam), reinterpret_cast<KvxMessage*>(lParam));
}

void KvxSerializeMessage(const KvxMessage& message, CKvxBuffer* out)
{
    // A null body or a negative length is written as length 0, so the length word matches the
    // bytes that follow. A 10-byte body gives 24 + 4 + 10 = 38 bytes.
    const int32_t length = message.body && message.bodyLength > 0 ? message.bodyLength : 0;
    uint8_t head[sizeof(KvxMessageHeader) + 4];
    std::memcpy(head, &message.header, sizeof(KvxMessageHeader));
    KvxWriteInt32(head + sizeof(KvxMessageHeader), length);
    out->Append(head, sizeof head);
    if (length > 0)
        out->Append(message.body, static_cast<unsigned>(length));
}

// ---- pieces --------------------------------------------------------------------------------
int KvxSplitPacket(CKvxBuffer* source, CKvxBuffer* pieces, int maxPiece)
{
    if (!source || !pieces || maxPiece <= 0 || maxPiece > kKvxMaxPiece)
        return 0;
    pieces->Clear();
    uint8_t work[4 + kKvxMaxPiece];
    int count = 0;
    while (source->GetSize() > 0) {
        // With maxPiece 4000, 9000 bytes become pieces of 4000, 4000 and 1000, so the result is 3
        // and pieces holds 9012 bytes. The range check above keeps take within the work array.
        const unsigned take = source->GetSize() > static_cast<unsigned>(maxPiece)
                                  ? static_cast<unsigned>(maxPiece)
                                  : source->GetSize();
        KvxWriteInt32(work, static_cast<int32_t>(take));
        source->Read(work + 4, take);
        pieces->Append(work, take + 4);
        ++count;
    }
    return count;
}

int KvxJoinPacket(CKvxBuffer* pieces, CKvxBuffer* destination, int limit)
{
    if (!pieces || !destination)
        return 0;
    destination->Clear();
    int count = 0;
    // Five bytes are a size word and at least one byte of content, which also keeps GetSize() - 4
    // below from wrapping.
    while (pieces->GetSize() >= 5) {
        const int32_t n = KvxReadInt32(pieces->GetAt(0));
        if (n > limit) {
            KvxLog("packet length error! len = %ld", static_cast<long>(n));
            return 0;
        }
        // The sign is tested before the cast, which would turn a negative size into a huge one.
        // With 10 bytes left, a size of 7 fails because 6 follow the size word.
        if (n < 0 || static_cast<unsigned>(n) > pieces->GetSize() - 4) {
            KvxLog("packet decompose error! len = %ld", static_cast<long>(n));
            return 0;
        }
        // The bytes are copied out before Discard removes them. On a later failure destination
        // keeps the pieces joined so far, so its content counts only when the result is not 0.
        destination->Append(pieces->GetAt(4), static_cast<unsigned>(n));
        pieces->Discard(4);
        if (n > 0)
            pieces->Discard(static_cast<unsigned>(n));
        ++count;
    }
    return count;
}

int KvxDecodeMessage(const uint8_t* data, unsigned size, KvxEnvelope** envelope, KvxMessage** message,
                     const void* key, int keyBits, int cipherFlags, int compressionFlags, int limit,
                     size_t inflateLimit)
{
    CKvxCodec codec(key, keyBits, cipherFlags, compressionFlags);
    codec.SetInflateLimit(inflateLimit);
    return KvxDecodeMessage(data, size, envelope, message, &codec, limit);
}

int KvxDecodeMessage(const uint8_t* data, unsigned size, KvxEnvelope** envelope, KvxMessage** message,
                     CKvxCodec* codec, int limit)
{
    // A refusal here leaves both output pointers untouched; failures further down leave them null.
    if (!data || !envelope || !message || !codec || size < sizeof(KvxEnvelope))
        return 0;
    *envelope = nullptr;
    *message = nullptr;
    auto* env = new KvxEnvelope;
    std::memcpy(env, data, sizeof(KvxEnvelope));

    CKvxBuffer pieces;
    pieces.Append(data + sizeof(KvxEnvelope), size - static_cast<unsigned>(sizeof(KvxEnvelope)));
    CKvxBuffer joined;
    // Zero also covers an envelope with no piece behind it.
    if (KvxJoinPacket(&pieces, &joined, limit) == 0) {
        delete env;
        return 0;
    }
    if (!codec || !codec->Process(&joined, kKvxCodecDecode)) {
        delete env;
        return 0;
    }
    // The message must hold its header and length word, and the body the length claims.
    const unsigned have = joined.GetSize();
    const unsigned head = sizeof(KvxMessageHeader) + 4;
    if (have < head) {
        delete env;
        return 0;
    }
    const int32_t length = KvxReadInt32(joined.GetAt(sizeof(KvxMessageHeader)));
    // With 40 decoded bytes and a 28-byte head, a length up to 12 is accepted; surplus bytes are
    // ignored.
    if (length < 0 || static_cast<unsigned>(length) > have - head) {
        delete env;
        return 0;
    }
    auto* msg = new KvxMessage;
    std::memcpy(&msg->header, joined.GetAt(0), sizeof(KvxMessageHeader));
    msg->bodyLength = length;
    msg->body = nullptr;
    if (length > 0) {
        msg->body = new uint8_t[static_cast<size_t>(length)];
        std::memcpy(msg->body, joined.GetAt(head), static_cast<size_t>(length));
    }
    *envelope = env;
    *message = msg;
    return 1;
}
