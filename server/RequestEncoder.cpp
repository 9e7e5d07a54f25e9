/*
 * Appends bytes to a vector the caller owns, so the greeting and then request after request can be
 * collected in stream order.
 */
#include "server/RequestEncoder.h"

#include "server/ServerStream.h"
#include "util/KvxMessage.h"

void CRequestEncoder::AppendGreeting(std::vector<uint8_t>* out)
{
    static const char kGreeting[] = "Hello! Game Channel.";
    uint8_t n[4];
    KvxWriteInt32(n, static_cast<int32_t>(sizeof kGreeting));
    out->insert(out->end(), n, n + 4);
    out->insert(out->end(), kGreeting, kGreeting + sizeof kGreeting);
}

bool CRequestEncoder::AppendRequest(int32_t id, int32_t wanted, const void* body, int length,
                                    std::vector<uint8_t>* out, int maxPiece)
{
    // The request serial rises before the call, so the first request carries 1 and a refused one
    // still uses up its number.
    return AppendMessageFrames(m_key, 0x100, kKvxSegmentMessage, ++m_requestSerial, wanted, id, body, length,
                               &m_segmentSerial, out, maxPiece);
}
