// One wait over many sockets: the stand-in for select() with several descriptors, for a program
// that serves many connections on one thread (the local game server).
#pragma once

#include <cstddef>

#include "host/Socket.h"
#include "host/Win32Types.h"

namespace host {

struct SocketPollEntry {
    SOCKET socket = INVALID_SOCKET;
    int wanted = 0;  // kSocketReadable | kSocketWritable
    int ready = 0;   // filled: the kinds ready, kSocketError for an error or hang-up
};

// Waits at most timeoutMs (INFINITE for no limit) until one of the entries is ready. Returns the
// number of ready entries, 0 on time-out, -1 on failure. Entries with INVALID_SOCKET are skipped.
int PollSockets(SocketPollEntry* entries, std::size_t count, DWORD timeoutMs);

}  // namespace host
