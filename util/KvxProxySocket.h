#pragma once
// CProxySocket: a socket that connects directly or through a SOCKS4, SOCKS4a, SOCKS5 (with or
// without user and password) or HTTP CONNECT proxy (with or without Basic credentials), and can
// ask a SOCKS proxy to listen for it (BIND). The negotiation runs inside the socket's
// notifications; once the tunnel stands the socket behaves as a connected one.
// CProxyConnectSocket adds a blocking connect that pumps the thread's messages until the
// tunnel stands, the negotiation fails, WM_QUIT arrives or an absolute deadline passes.
//
// Replies are read exactly (the HTTP head byte by byte, at most 16 KiB), so bytes the server
// sends right after the reply stay in the socket for its next owner.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Sync.h"
#include "util/KvxAsyncSocket.h"

constexpr int kProxyDirect = 0;
constexpr int kProxySocks4 = 1;
constexpr int kProxySocks4a = 2;
constexpr int kProxySocks5 = 3;
constexpr int kProxyHttp = 4;

// Proxy error codes (GetLastProxyError).
constexpr int kProxyErrorConnect = 1;        // the connection to the proxy cannot be started
constexpr int kProxyErrorRequest = 2;        // a request or reply failed, or was refused
constexpr int kProxyErrorMethod = 3;         // SOCKS5: bad method reply, or no acceptable method
constexpr int kProxyErrorMethodKind = 4;     // SOCKS5: a method other than 0 and 2
constexpr int kProxyErrorAuth = 5;           // SOCKS5: user/password refused or unreadable
constexpr int kProxyErrorNoCredentials = 6;  // SOCKS5: credentials asked, none given
constexpr int kProxyErrorResolve = 7;        // SOCKS4: the target name cannot be resolved locally

constexpr int kProxyMaxHttpHead = 16 * 1024;

// Local resolution of a target host (dotted address, then name lookup), network byte order.
// Tests replace it to reach the forms that carry the name to the proxy.
using KvxProxyResolver = bool (*)(const char* host, uint32_t* addressNetworkOrder);
// Installs a resolver (null: the standard one) and returns the previous one.
KvxProxyResolver KvxSetProxyResolver(KvxProxyResolver resolver);

// Whether a host, user or password text may travel in a proxy request: at most 255 bytes, no
// control characters (hosts also non-empty).
bool KvxProxyTextAcceptable(const std::string& text, bool allowEmpty);

class CProxySocket : public CKvxAsyncSocket {
public:
    CProxySocket();
    ~CProxySocket() override;

    void SetProxy(int type);
    void SetProxy(int type, const char* proxyHost, int proxyPort);
    void SetProxy(int type, const char* proxyHost, int proxyPort, const char* user, const char* password);

    void Close() override;
    int Receive(void* buffer, int size) override;
    int Send(const void* data, int size) override;
    void OnReceive(int error) override;
    void OnConnect(int error) override;
    // A proxy that hangs up during the negotiation fails it at once.
    void OnClose(int error) override;

    virtual host::BOOL ConnectAddress(const host::Ipv4SocketAddress& address) override;
    host::BOOL Connect(const char* host, int port) override;
    host::BOOL Accept(CKvxAsyncSocket& other) override;
    virtual host::BOOL ListenThroughProxy(uint32_t peerAddressNetworkOrder);
    host::BOOL Listen(int backlog = 5) override;
    virtual void OnProxyError(int mode) = 0;
    virtual void OnProxyBound(uint32_t* addressNetworkOrder, uint16_t* portNetworkOrder) = 0;

    int GetLastProxyError() const { return lastError_; }
    int GetProxyType() const { return proxyType_; }
    bool IsNegotiating() const { return mode_ != 0; }

protected:
    // The first request of the proxy type, for the current mode and target.
    std::vector<uint8_t> FirstRequest() const;
    std::vector<uint8_t> Socks5Request() const;
    // Sends the whole request in one send; false when it did not go out whole.
    bool SendRequest(const std::vector<uint8_t>& bytes);
    // Collects the reply up to want bytes; true when it holds them, false when the notification
    // ends first (would block). *failed on a receive error or a closed connection.
    bool Collect(size_t want, bool* failed);
    void Fail(int code);
    void OpenTunnel();
    void ResetReply();
    void EndNegotiation();
    // Starts the connection to the proxy (mode set by the caller); false: error 1.
    bool StartProxyConnection();

    void ReplyComplete(int secondStep, uint32_t addressNetworkOrder, uint16_t portNetworkOrder);
    void ReceiveSocks4();
    void ReceiveSocks5();
    void ReceiveHttp();

    std::string targetHost_;
    std::vector<uint8_t> reply_;
    size_t replyLength_ = 0;
    std::string httpResponse_;
    int step_ = 0;
    int mode_ = 0;
    uint16_t targetPort_ = 0;     // network byte order
    uint32_t targetAddress_ = 0;  // network byte order; 0 = by name
    int lastError_ = 0;
    int proxyType_ = kProxyDirect;
    std::string proxyHost_;
    int proxyPort_ = 0;
    std::string user_;
    std::string password_;
    int credentials_ = 0;
};

class CProxyConnectSocket : public CProxySocket {
public:
    CProxyConnectSocket();
    ~CProxyConnectSocket() override;

    void OnSend(int error) override;
    void OnProxyError(int mode) override;
    void OnProxyBound(uint32_t* addressNetworkOrder, uint16_t* portNetworkOrder) override;

    // 1 once the proxy reports the tunnel open within timeoutS seconds; 0 on failure (reported as
    // soon as the negotiation failed), time-out or WM_QUIT (posted again for the caller's loop).
    // The socket is closed on every failure.
    virtual host::BOOL ConnectThroughProxy(const char* host, int port, int proxyType, const char* proxyHost,
                                           int proxyPort, const char* user, const char* password,
                                           int timeoutS, int reserved);

protected:
    host::Event connectEvent_{false};
    int sendCount_ = 0;
};
