#pragma once
// CRequestEncoder: a client's side of the stream written without a socket: the greeting and
// the frames of requests, with the serials a client keeps. The fuzz target and the tests that
// play a hostile client build their bytes with it.

#include <cstdint>
#include <vector>

class CRequestEncoder {
public:
    // key: the 16-byte cipher key (not owned), null for no cipher stage.
    explicit CRequestEncoder(const void* key) : m_key(key) {}

    // [21]["Hello! Game Channel." NUL]
    static void AppendGreeting(std::vector<uint8_t>* out);
    // The frames of one request (pieces of at most maxPiece bytes, CRC on). False when the
    // codec refuses it.
    bool AppendRequest(int32_t id, int32_t wanted, const void* body, int length, std::vector<uint8_t>* out,
                       int maxPiece = 4000);

private:
    const void* m_key;
    int32_t m_requestSerial = 0;
    int32_t m_segmentSerial = 0;
};
