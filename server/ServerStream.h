#pragma once
// CServerStream: the server's side of one client connection's byte stream. It checks the
// greeting, cuts frames, checks each frame's length, CRC and segment fields, reassembles the
// segments of a request and decodes it; and it encodes responses and notifications into frames
// (CRC always on, pieces of at most 4000 bytes, the codec's cipher stage, no compression).
//
// Any fault in the stream (a wrong greeting, a bad frame length, a bad CRC, segments out of
// order, an undecodable message) ends the stream: Feed returns false with the reason, and the
// owner closes that connection only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/KvxBuffer.h"

struct ServerRequest {
    int32_t id = 0;
    int32_t serial = 0;  // the client's request serial, echoed by the response
    int32_t wanted = 0;  // the response-wanted flag of the request's segments
    std::vector<uint8_t> body;
};

// The frames of one message appended to out: serialised, encoded (cipher stage with the flags
// given, no compression), cut into pieces of at most maxPiece bytes, each in a frame with its
// CRC. *segmentSerial counts the frames of the sender. False when the codec refuses.
bool AppendMessageFrames(const void* key, int cipherFlags, int32_t segmentType, int32_t requestSerial,
                         int32_t wanted, int32_t id, const void* body, int length, int32_t* segmentSerial,
                         std::vector<uint8_t>* out, int maxPiece);

class CServerStream {
public:
    static constexpr int kGreetingLength = 21;           // "Hello! Game Channel." and its NUL
    static constexpr unsigned kRequestCap = 256u << 10;  // no request of the game is near this

    // key: 16 bytes or more (only the first 16 are used), not owned; null with cipherFlags 0.
    CServerStream(const void* key, int cipherFlags);
    CServerStream(const CServerStream&) = delete;
    CServerStream& operator=(const CServerStream&) = delete;

    // Takes received bytes; complete requests are appended to out. False on a stream fault.
    bool Feed(const uint8_t* data, std::size_t size, std::vector<ServerRequest>* out);
    const std::string& Fault() const { return m_fault; }
    bool GreetingSeen() const { return m_greetingSeen; }

    // The frames of one message, appended to out. False when the codec refuses it.
    bool EncodeResponse(int32_t serial, int32_t code, const void* body, int length,
                        std::vector<uint8_t>* out);
    bool EncodeNotification(int32_t id, const void* body, int length, std::vector<uint8_t>* out);

private:
    bool Fail(const std::string& why);
    bool TakeGreeting();
    bool TakeFrame(const uint8_t* unit, int32_t length, std::vector<ServerRequest>* out);
    bool Encode(int32_t segmentType, int32_t serial, int32_t id, const void* body, int length,
                std::vector<uint8_t>* out);

    const void* m_key;
    int m_cipherFlags;
    CKvxBuffer m_receive;
    bool m_greetingSeen = false;
    bool m_failed = false;
    std::string m_fault;
    // Reassembly of the request under way (serial 0: none).
    int32_t m_serial = 0;
    int32_t m_segment = 0;
    int32_t m_wanted = 0;
    CKvxBuffer m_message;
    // The server's own counters.
    int32_t m_segmentSerial = 0;
    int32_t m_notifySerial = 0;
};
