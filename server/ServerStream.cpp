/*
 * Turns a client's raw bytes into whole requests and turns answers into framed bytes. Feed buffers
 * whatever arrives, has TakeGreeting consume the opening once, then passes one complete frame at a
 * time to TakeFrame, which gathers pieces until a last flag and decodes them into a ServerRequest.
 * Faults go through Fail, after which Feed refuses further input. The sending side uses no receive
 * state: both encoders end in AppendMessageFrames and share one segment counter.
 */
#include "server/ServerStream.h"

#include <cstring>

#include "util/KvxCodec.h"
#include "util/KvxFraming.h"
#include "util/KvxMessage.h"

namespace {

constexpr char kGreeting[CServerStream::kGreetingLength] = "Hello! Game Channel.";
constexpr int kKeyBits = 128;

}  // namespace

// The key is kept by pointer, so it must outlive the stream; without a key the cipher flags are
// forced to 0.
CServerStream::CServerStream(const void* key, int cipherFlags)
    : m_key(key), m_cipherFlags(key ? cipherFlags : 0)
{
}

// Makes the fault permanent and returns false so that callers can return its result directly.
// Clearing m_receive invalidates pointers into it, so nothing may touch the current frame
// afterwards.
bool CServerStream::Fail(const std::string& why)
{
    m_failed = true;
    m_fault = why;
    m_receive.Clear();
    m_message.Clear();
    return false;
}

bool CServerStream::Feed(const uint8_t* data, std::size_t size, std::vector<ServerRequest>* out)
{
    if (m_failed)
        return false;
    if (size > 0)
        m_receive.Append(data, static_cast<unsigned>(size));
    // An incomplete greeting is no fault: Feed then returns true and waits for more bytes, and
    // returns false here only when TakeGreeting called Fail.
    if (!m_greetingSeen && !TakeGreeting())
        return !m_failed;
    while (m_receive.GetSize() >= 4) {
        const int32_t length = KvxReadInt32(m_receive.GetAt(0));
        // The length is checked before its cast to unsigned and before waiting for that many
        // bytes.
        if (!KvxFrameLengthValid(length, kKvxMaxPiece))
            return Fail("frame length " + std::to_string(length));
        if (m_receive.GetSize() < static_cast<unsigned>(length) + 4)
            break;
        if (length != kKvxTinyFrame && !TakeFrame(m_receive.GetAt(0), length, out))
            return false;
        // Discarded only after TakeFrame, which reads the frame in place; the 4 covers the length
        // word, which length itself leaves out.
        m_receive.Discard(static_cast<unsigned>(length) + 4);
    }
    return true;
}

// False with no fault while the greeting is incomplete.
bool CServerStream::TakeGreeting()
{
    if (m_receive.GetSize() < 4)
        return false;
    const int32_t n = KvxReadInt32(m_receive.GetAt(0));
    if (n != kGreetingLength)
        return Fail("greeting of " + std::to_string(n) + " bytes");
    if (m_receive.GetSize() < 4u + kGreetingLength)
        return false;
    if (std::memcmp(m_receive.GetAt(4), kGreeting, kGreetingLength) != 0)
        return Fail("wrong greeting");
    m_receive.Discard(4 + kGreetingLength);
    m_greetingSeen = true;
    return true;
}

// unit points at the frame's length word. Returns true both for a segment stored and for a request
// completed; only the latter adds to out.
bool CServerStream::TakeFrame(const uint8_t* unit, int32_t length, std::vector<ServerRequest>* out)
{
    if (!KvxFrameCrcValid(unit, length))
        return Fail("bad CRC");
    const uint8_t* frame = unit + 4;
    KvxSegmentHeader header;
    std::memcpy(&header, frame, sizeof header);
    const int32_t n = KvxReadInt32(frame + kKvxSegmentHeaderSize);
    if (n != length - kKvxFrameOverhead)
        return Fail("piece length " + std::to_string(n) + " in a frame of " + std::to_string(length));
    if (header.type != kKvxSegmentMessage)
        return Fail("segment type " + std::to_string(header.type));
    if (header.requestSerial <= 0 || header.segmentIndex <= 0 ||
        (header.lastFlag != 0 && header.lastFlag != 1) ||
        (header.responseWanted != 0 && header.responseWanted != 1))
        return Fail("bad segment fields");
    // Serials were just checked to be positive, so 0 can stand for no request under way. With
    // m_segment at 0, the shared order check below accepts segment 1 as the next.
    if (m_serial == 0) {
        if (header.segmentIndex != 1)
            return Fail("a request starting at segment " + std::to_string(header.segmentIndex));
        m_serial = header.requestSerial;
        m_segment = 0;
        m_wanted = header.responseWanted;
        m_message.Clear();
        // KvxDecodeMessage is given one block, so an envelope built from the first segment goes
        // ahead of the pieces.
        const KvxEnvelope envelope{0, header.requestSerial, header.responseWanted, 0, 0, 0};
        m_message.Append(&envelope, sizeof envelope);
    }
    if (header.requestSerial != m_serial || header.segmentIndex != m_segment + 1 ||
        header.responseWanted != m_wanted)
        return Fail("segment out of order");
    // The cap also counts the envelope and each piece's 4-byte length: 66 pieces of 4000 bytes
    // would need 264,264, over 262,144.
    if (m_message.GetSize() + static_cast<unsigned>(n) + 4 > kRequestCap)
        return Fail("request too long");
    m_segment = header.segmentIndex;
    m_message.Append(frame + kKvxSegmentHeaderSize, static_cast<unsigned>(n) + 4);
    if (!header.lastFlag)
        return true;

    KvxEnvelope* envelope = nullptr;
    KvxMessage* message = nullptr;
    const bool decoded = KvxDecodeMessage(m_message.GetAt(0), m_message.GetSize(), &envelope, &message, m_key,
                                          kKeyBits, m_cipherFlags, 0, kKvxMaxPiece) != 0;
    // Reset before the result is looked at, so the next frame starts a new request.
    m_serial = 0;
    m_segment = 0;
    m_message.Clear();
    if (!decoded)
        return Fail("undecodable request");
    ServerRequest request;
    request.id = message->header.messageId;
    request.serial = envelope->requestSerial;
    request.wanted = envelope->responseWanted;
    if (message->body && message->bodyLength > 0)
        request.body.assign(message->body, message->body + message->bodyLength);
    KvxFreePosted(envelope, message);
    out->push_back(std::move(request));
    return true;
}

bool CServerStream::EncodeResponse(int32_t serial, int32_t code, const void* body, int length,
                                   std::vector<uint8_t>* out)
{
    return Encode(kKvxSegmentResponse, serial, code, body, length, out);
}

bool CServerStream::EncodeNotification(int32_t id, const void* body, int length, std::vector<uint8_t>* out)
{
    return Encode(kKvxSegmentMessage, ++m_notifySerial, id, body, length, out);
}

bool CServerStream::Encode(int32_t segmentType, int32_t serial, int32_t id, const void* body, int length,
                           std::vector<uint8_t>* out)
{
    return AppendMessageFrames(m_key, m_cipherFlags, segmentType, serial, 0, id, body, length,
                               &m_segmentSerial, out, kKvxMaxPiece);
}

bool AppendMessageFrames(const void* key, int cipherFlags, int32_t segmentType, int32_t requestSerial,
                         int32_t wanted, int32_t id, const void* body, int length, int32_t* segmentSerial,
                         std::vector<uint8_t>* out, int maxPiece)
{
    if (length < 0 || (length > 0 && !body))
        return false;
    KvxMessage message{};
    message.header.messageId = id;
    message.bodyLength = length;
    message.body = const_cast<uint8_t*>(static_cast<const uint8_t*>(body));
    CKvxBuffer work;
    KvxSerializeMessage(message, &work);
    CKvxCodec codec(key, kKeyBits, key ? cipherFlags : 0, 0);
    if (!codec.Process(&work, kKvxCodecEncode))
        return false;
    CKvxBuffer pieces;
    if (KvxSplitPacket(&work, &pieces, maxPiece) <= 0)
        return false;
    KvxSegmentHeader header;
    std::memset(&header, 0, sizeof header);
    header.type = segmentType;
    header.requestSerial = requestSerial;
    header.responseWanted = wanted;
    CKvxBuffer frames;
    unsigned offset = 0;
    const unsigned size = pieces.GetSize();
    while (size - offset > 4) {
        const int32_t n = KvxReadInt32(pieces.GetAt(offset));
        if (n <= 0 || static_cast<unsigned>(n) > size - offset - 4)
            return false;
        header.segmentSerial = ++*segmentSerial;
        header.segmentIndex += 1;
        // Last when at most 4 bytes would follow. Pieces of 4000 and 500 make 4508 bytes: the
        // first leaves 504 and gets 0, the second leaves 0 and gets 1.
        header.lastFlag = size - offset - 4 - static_cast<unsigned>(n) <= 4 ? 1 : 0;
        KvxAppendFrame(&frames, header, pieces.GetAt(offset + 4), n, true);
        offset += 4 + static_cast<unsigned>(n);
    }
    const uint8_t* p = frames.GetAt(0);
    // Frames reach out only once all are built, so a failure leaves out unchanged, though
    // *segmentSerial may have advanced.
    out->insert(out->end(), p, p + frames.GetSize());
    return true;
}
