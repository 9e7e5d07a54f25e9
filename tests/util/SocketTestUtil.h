#pragma once
// Shared by the socket, framing and proxy tests: collecting WM_KVX_NOTIFY posts on the test's
// thread, building messages, and a socket connected to the Python peer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Win32Types.h"
#include "tests/support/PeerProcess.h"
#include "util/KvxMessage.h"
#include "util/KvxSocket.h"

namespace nettest {

struct Posted {
    KvxEnvelope envelope{};
    int32_t id = 0;
    std::vector<uint8_t> body;
};

// Takes WM_KVX_NOTIFY posts of the calling thread (freeing them) until count have come or
// timeoutMs passed.
std::vector<Posted> Collect(size_t count, host::DWORD timeoutMs);
// Everything posted within the time.
inline std::vector<Posted> CollectFor(host::DWORD timeoutMs)
{
    return Collect(SIZE_MAX, timeoutMs);
}

std::vector<uint8_t> Int32Body(std::initializer_list<int32_t> values);
std::vector<uint8_t> Pattern(size_t n, uint32_t seed);

// A request; the body is copied into the returned holder.
struct OwnedMessage {
    KvxMessage message{};
    std::vector<uint8_t> body;
    OwnedMessage(int32_t id, const std::vector<uint8_t>& b);
};

// Sends a request and, when wanted, returns the response (code and body). ok = Request's result.
struct Reply {
    int ok = 0;
    int timedOut = 0;
    int32_t code = 0;
    std::vector<uint8_t> body;
};
Reply Send(CKvxSocket& socket, int32_t id, const std::vector<uint8_t>& body, bool wantResponse = true,
           int timeoutMs = 5000);

constexpr char kGreeting[] = "Hello! Game Channel.";  // 20 characters; 21 bytes are sent

// A listening socket on 127.0.0.1 and a free port (*port), or INVALID_SOCKET.
host::SOCKET ListenOnLoopback(int* port, int backlog = 4);

// Connects the socket to 127.0.0.1:port with the greeting, notifications to this thread.
int ConnectToPeer(CKvxSocket& socket, int port);

}  // namespace nettest
