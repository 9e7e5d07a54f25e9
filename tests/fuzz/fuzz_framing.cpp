// Fuzzes the socket's receive path: arbitrary bytes arrive in chunks (byte 0 sets the chunk
// size, byte 1 the serial a requester waits for) and are cut into frames, checked, reassembled
// and decoded. Nothing may be read past a buffer, and nothing may grow without bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/KvxSocket.h"

namespace {

// A socket whose "network" is the fuzzer's input; it posts to nobody, so every decoded message
// is freed at once.
class FuzzSocket : public CKvxSocket {
public:
    FuzzSocket() : CKvxSocket(nullptr, 0, 0, 0, 1, 4000) {}
    int RecvRaw(host::SOCKET, void* buffer, int size, std::string* host, int* port) override
    {
        if (host)
            host->clear();
        if (port)
            *port = 0;
        if (at_ >= size_)
            return -1;
        size_t n = chunk_ < static_cast<size_t>(size) ? chunk_ : static_cast<size_t>(size);
        if (n > size_ - at_)
            n = size_ - at_;
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return static_cast<int>(n);
    }
    void Feed(const uint8_t* data, size_t size, size_t chunk)
    {
        data_ = data;
        size_ = size;
        at_ = 0;
        chunk_ = chunk;
    }
    bool Drained() const { return at_ >= size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t at_ = 0;
    size_t chunk_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const size_t chunk = 1 + data[0] * 37u;
    FuzzSocket socket;
    socket.AddPeer(nullptr, 0);
    KvxPeerPtr peer = socket.FirstPeer(nullptr);
    if (data[1] != 0)
        socket.SetExpectedResponse(data[1], peer.get());
    socket.Feed(data + 2, size - 2, chunk);
    // One readable event takes all that is there; each event here takes a few chunks.
    for (int events = 0; events < 100000 && !socket.Drained(); ++events)
        socket.OnReadable();
    return 0;
}
