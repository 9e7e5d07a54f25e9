// Fuzzes the proxy socket's negotiation with what a proxy answers: SOCKS4, SOCKS4a, SOCKS5
// (method choice, user and password, CONNECT and BIND replies with every address type) and
// HTTP CONNECT heads. The replies come from the other end of a local socket pair, closed after
// them, so every input ends in an open tunnel, a bound report or a failure, never a hang.
//
// Input: byte 0 picks the proxy type (bits 0-1), BIND instead of CONNECT for SOCKS (bit 2),
// credentials (bit 3) and a target by name (bit 4); the rest is the proxy's reply bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "host/Socket.h"
#include "util/KvxProxySocket.h"

namespace {

bool FixedResolver(const char*, uint32_t* address)
{
    *address = 0x0100007Fu;  // 127.0.0.1: no name lookup leaves the process
    return true;
}

class FuzzProxy : public CProxySocket {
public:
    void Start(int type, int mode, bool credentials, bool byName)
    {
        if (credentials)
            SetProxy(type, "127.0.0.1", 1080, "user", "secret");
        else
            SetProxy(type, "127.0.0.1", 1080);
        targetHost_ = byName ? "game.example" : "";
        targetAddress_ = byName ? 0 : 0x0200000Au;
        targetPort_ = 0x5454;
        mode_ = mode;
        step_ = 0;
        OnConnect(0);
    }
    void OnSend(int) override { ++tunnels; }
    void OnAccept(int) override { ++accepted; }
    void OnProxyError(int) override { ++errors; }
    void OnProxyBound(uint32_t*, uint16_t*) override { ++bound; }

    int tunnels = 0, accepted = 0, errors = 0, bound = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 32 * 1024)
        return 0;
    static const int kTypes[] = {kProxySocks4, kProxySocks4a, kProxySocks5, kProxyHttp};
    const int type = kTypes[data[0] & 3];
    const int mode = (data[0] & 4) && type != kProxyHttp ? 2 : 1;
    KvxSetProxyResolver(&FixedResolver);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    // The replies fit the pair's buffer; the far end then closes, so reading past them ends.
    const int bufferBytes = 256 * 1024;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    size_t sent = 0;
    while (sent + 1 < size) {
        const ssize_t n = write(pair[1], data + 1 + sent, size - 1 - sent);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    shutdown(pair[1], SHUT_WR);
    host::SetSocketNonBlocking(pair[0], true);
    {
        FuzzProxy proxy;
        proxy.m_hSocket = pair[0];
        proxy.Start(type, mode, (data[0] & 8) != 0, (data[0] & 16) != 0);
        // Each notification takes one step; a reply read whole ends the negotiation or moves
        // it on, and the closed far end fails whatever is left.
        for (int i = 0; i < 64 && proxy.IsNegotiating(); ++i)
            proxy.OnReceive(0);
        if (proxy.IsNegotiating() || proxy.tunnels + proxy.errors + proxy.accepted > 1)
            __builtin_trap();
        proxy.m_hSocket = host::INVALID_SOCKET;  // the pair is closed here
    }
    close(pair[0]);
    close(pair[1]);
    KvxSetProxyResolver(nullptr);
    return 0;
}
