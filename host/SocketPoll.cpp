/*
 * Turns an array of entries into a single poll call: wanted kinds become poll flags, and the
 * returned flags become ready kinds at the same index.
 */
#include "host/SocketPoll.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace host {

int PollSockets(SocketPollEntry* entries, std::size_t count, DWORD timeoutMs)
{
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        short events = 0;
        if (entries[i].wanted & kSocketReadable)
            events |= POLLIN;
        if (entries[i].wanted & kSocketWritable)
            events |= POLLOUT;
        // A negative descriptor is ignored by poll().
        fds[i] = pollfd{entries[i].socket, events, 0};
        // Cleared before the wait, so a failed call leaves no kinds from an earlier one.
        entries[i].ready = 0;
    }
    const int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(timeoutMs);
    int n;
    do {
        n = ::poll(fds.data(), static_cast<nfds_t>(count), timeout);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        int ready = 0;
        if (fds[i].revents & POLLIN)
            ready |= kSocketReadable;
        if (fds[i].revents & POLLOUT)
            ready |= kSocketWritable;
        // Reported even for an entry whose wanted is 0, so an idle connection still shows a
        // hang-up.
        if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
            ready |= kSocketError;
        entries[i].ready = ready;
    }
    // Counts entries, not kinds: one that is both readable and writable adds 1.
    return n;
}

}  // namespace host
