/*
 * Runs a TCP connection through a SOCKS4, SOCKS4a, SOCKS5 or HTTP proxy on top of a non-blocking
 * socket. Starting a connection records the target and sets mode_ (1 to connect, 2 to bind);
 * OnConnect then sends the first request, and OnReceive feeds the replies to the handler for the
 * proxy type, which advances step_. Success clears both fields and ends in OnSend or OnAccept,
 * failure closes the socket and ends in OnProxyError. While mode_ is not 0 the public Send and
 * Receive refuse data. CProxyConnectSocket wraps this in a call that pumps messages until the
 * tunnel opens or time runs out.
 */
#include "util/KvxProxySocket.h"

#include <atomic>
#include <cstring>

#include "host/AsyncSelect.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "util/Base64Codec.h"
#include "util/KvxNetUtil.h"

// Index: resolution and texts - settings - requests - notifications - replies per kind -
// connect, listen, accept - the blocking connect.

namespace {

bool StandardResolver(const char* host, uint32_t* address)
{
    host::Ipv4SocketAddress a;
    // The empty name is refused here because KvxResolveAddress would accept it as INADDR_ANY. Port
    // 0 is a filler, since just the address is used.
    if (!host || !*host || !KvxResolveAddress(host, 0, a.get()))
        return false;
    *address = a.AddressNetworkOrder();
    return true;
}

std::atomic<KvxProxyResolver> g_resolver{StandardResolver};

void PutPort(std::vector<uint8_t>& out, uint16_t portNetworkOrder)
{
    // The value is already in network order, so its bytes are copied as they lie in memory;
    // shifting them out would swap them on a little-endian machine.
    const auto* p = reinterpret_cast<const uint8_t*>(&portNetworkOrder);
    out.push_back(p[0]);
    out.push_back(p[1]);
}

void PutAddress(std::vector<uint8_t>& out, uint32_t addressNetworkOrder)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&addressNetworkOrder);
    out.insert(out.end(), p, p + 4);
}

uint16_t PortToNetwork(int port)
{
    // Port 8080 is 0x1F90, so the bytes in memory are 1F 90 whatever the machine's byte order.
    const uint8_t bytes[2] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    return v;
}

int PortFromNetwork(uint16_t v)
{
    uint8_t bytes[2];
    std::memcpy(bytes, &v, 2);
    return (bytes[0] << 8) | bytes[1];
}

std::string DottedAddress(uint32_t addressNetworkOrder)
{
    uint8_t b[4];
    std::memcpy(b, &addressNetworkOrder, 4);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

}  // namespace

// ---- resolution and texts ------------------------------------------------------------------
KvxProxyResolver KvxSetProxyResolver(KvxProxyResolver resolver)
{
    // Null restores the standard resolver. The previous one is returned so that a caller can put
    // it back, and the atomic exchange allows this while another thread is connecting.
    return g_resolver.exchange(resolver ? resolver : StandardResolver);
}

bool KvxProxyTextAcceptable(const std::string& text, bool allowEmpty)
{
    // 255 is the largest length that the one-byte length fields of SOCKS5 can carry.
    if (text.size() > 255 || (!allowEmpty && text.empty()))
        return false;
    // Control characters are refused because a CR or LF in a host name would start a new line in
    // the HTTP request. The unsigned type matters: with a signed char, bytes from 0x80 up would be
    // negative and fail the first test.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// ---- settings ------------------------------------------------------------------------------
CProxySocket::CProxySocket() = default;
CProxySocket::~CProxySocket()
{
    ResetReply();
}

void CProxySocket::SetProxy(int type)
{
    proxyType_ = type;
}

void CProxySocket::SetProxy(int type, const char* proxyHost, int proxyPort)
{
    proxyType_ = type;
    proxyHost_ = proxyHost ? proxyHost : "";
    proxyPort_ = proxyPort;
    credentials_ = 0;
}

void CProxySocket::SetProxy(int type, const char* proxyHost, int proxyPort, const char* user,
                            const char* password)
{
    // This overload sets credentials_ to 0, so the 1 must be stored after the call.
    SetProxy(type, proxyHost, proxyPort);
    user_ = user ? user : "";
    password_ = password ? password : "";
    credentials_ = 1;
}

void CProxySocket::ResetReply()
{
    reply_.clear();
    replyLength_ = 0;
    httpResponse_.clear();
}

void CProxySocket::EndNegotiation()
{
    step_ = 0;
    mode_ = 0;
}

void CProxySocket::Close()
{
    ResetReply();
    EndNegotiation();
    CKvxAsyncSocket::Close();
}

int CProxySocket::Receive(void* buffer, int size)
{
    lastError_ = 0;
    // During the negotiation the caller's data would mix with the proxy's replies, so the call
    // answers as if no data were ready. The handshake code calls CKvxAsyncSocket directly to get
    // past this check.
    if (mode_ != 0) {
        host::WSASetLastError(host::WSAEWOULDBLOCK);
        return -1;
    }
    return CKvxAsyncSocket::Receive(buffer, size);
}

int CProxySocket::Send(const void* data, int size)
{
    lastError_ = 0;
    if (mode_ != 0) {
        host::WSASetLastError(host::WSAEWOULDBLOCK);
        return -1;
    }
    return CKvxAsyncSocket::Send(data, size);
}

// ---- requests ------------------------------------------------------------------------------
std::vector<uint8_t> CProxySocket::FirstRequest() const
{
    // Builds the opening bytes for the proxy type. An unknown type gives an empty request, which
    // SendRequest accepts; OnReceive later fails for such a type.
    std::vector<uint8_t> out;
    if (proxyType_ == kProxySocks4 || proxyType_ == kProxySocks4a) {
        out.push_back(0x04);
        // The command is 1 to connect and 2 to bind. A connect to port 80 starts with 04 01 00 50,
        // followed by the four address bytes and a 0 that ends an empty user id.
        out.push_back(mode_ == 2 ? 0x02 : 0x01);
        PutPort(out, targetPort_);
        if (targetAddress_ == 0) {
            out.insert(out.end(), {0, 0, 0, 1});  // the SOCKS4a form: the name follows
            out.push_back(0);
            out.insert(out.end(), targetHost_.begin(), targetHost_.end());
            out.push_back(0);
        } else {
            PutAddress(out, targetAddress_);
            out.push_back(0);
        }
    } else if (proxyType_ == kProxySocks5) {
        out.push_back(0x05);
        // With credentials two methods are offered, user name with password (2) and none (0);
        // without them just the latter. The proxy picks one, and step 1 of ReceiveSocks5 reads its
        // choice.
        if (credentials_)
            out.insert(out.end(), {2, 0x02, 0x00});
        else
            out.insert(out.end(), {1, 0x00});
    } else if (proxyType_ == kProxyHttp) {
        // The name is preferred to the address here. Connect keeps the name even when it resolved
        // locally, so the proxy receives what the caller asked for.
        const std::string target = (targetHost_.empty() ? DottedAddress(targetAddress_) : targetHost_) + ":" +
                                   std::to_string(PortFromNetwork(targetPort_));
        std::string text = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        if (credentials_) {
            const std::string pair = user_ + ":" + password_;
            std::vector<uint8_t> b64;
            CBase64Codec codec;
            codec.EncodeBytes(std::vector<uint8_t>(pair.begin(), pair.end()), b64);
            const std::string b(b64.begin(), b64.end());
            text += "Authorization: Basic " + b + "\r\n";
            text += "Proxy-Authorization: Basic " + b + "\r\n";
        }
        text += "\r\n";
        out.assign(text.begin(), text.end());
    }
    return out;
}

std::vector<uint8_t> CProxySocket::Socks5Request() const
{
    std::vector<uint8_t> out = {0x05, static_cast<uint8_t>(mode_ == 2 ? 0x02 : 0x01), 0x00};
    // Unlike the HTTP request, this one prefers the address and sends the name when there is no
    // address. A name of 11 bytes makes a request of 4 + 1 + 11 + 2 = 18 bytes.
    if (targetAddress_ != 0 || targetHost_.empty()) {
        out.push_back(0x01);
        PutAddress(out, targetAddress_);
    } else {
        out.push_back(0x03);
        out.push_back(static_cast<uint8_t>(targetHost_.size()));
        out.insert(out.end(), targetHost_.begin(), targetHost_.end());
    }
    PutPort(out, targetPort_);
    return out;
}

bool CProxySocket::SendRequest(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return true;
    // A partial send counts as failure, because nothing keeps the remainder for a later
    // notification.
    return CKvxAsyncSocket::Send(bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
}

// Fills reply_ up to want bytes and keeps what has arrived between notifications. False with
// failed unset means wait for the next OnReceive; false with failed set means the connection is
// lost.
bool CProxySocket::Collect(size_t want, bool* failed)
{
    *failed = false;
    uint8_t buffer[512];
    while (reply_.size() < want) {
        // No more than the missing bytes are requested: with 3 of 8 present it asks for 5.
        // Anything the proxy sends after the reply stays in the socket for the next reader.
        const size_t ask = want - reply_.size() < sizeof buffer ? want - reply_.size() : sizeof buffer;
        const int n = CKvxAsyncSocket::Receive(buffer, static_cast<int>(ask));
        if (n > 0) {
            reply_.insert(reply_.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && host::WSAGetLastError() == host::WSAEWOULDBLOCK)
            return false;
        *failed = true;  // closed by the proxy, or a receive error
        return false;
    }
    return true;
}

void CProxySocket::Fail(int code)
{
    // The mode is saved because Close sets it to 0, and OnProxyError needs to know what was
    // attempted. Close also empties reply_, so callers must not read it after Fail.
    const int mode = mode_;
    lastError_ = code;
    Close();
    OnProxyError(mode);
}

void CProxySocket::OpenTunnel()
{
    ResetReply();
    // The mode must be 0 before OnSend runs, or a Send from within that handler would be refused.
    EndNegotiation();
    OnSend(0);
}

// ---- notifications -------------------------------------------------------------------------
void CProxySocket::OnConnect(int error)
{
    lastError_ = 0;
    CKvxAsyncSocket::OnConnect(error);
    // A direct connection has mode_ 0 and needs no handshake. A step other than 0 means that the
    // request has already gone out.
    if (mode_ == 0 || step_ != 0)
        return;
    if (error != 0) {
        // The proxy cannot be reached: say so now rather than let the caller wait it out.
        Fail(kProxyErrorConnect);
        return;
    }
    ResetReply();
    if (!SendRequest(FirstRequest())) {
        Fail(kProxyErrorRequest);
        return;
    }
    // OnReceive treats step 0 as an error, so the step advances as soon as the request is sent.
    step_ = 1;
}

void CProxySocket::OnReceive(int error)
{
    CKvxAsyncSocket::OnReceive(error);
    if (mode_ == 0)
        return;
    if (step_ == 0 || error != 0) {
        Fail(kProxyErrorRequest);
        return;
    }
    switch (proxyType_) {
    case kProxySocks4:
    case kProxySocks4a:
        ReceiveSocks4();
        break;
    case kProxySocks5:
        ReceiveSocks5();
        break;
    case kProxyHttp:
        ReceiveHttp();
        break;
    default:
        Fail(kProxyErrorRequest);
        break;
    }
}

void CProxySocket::OnClose(int error)
{
    CKvxAsyncSocket::OnClose(error);
    // A close during the negotiation is a failure; once the tunnel is open mode_ is 0 and it is an
    // ordinary close.
    if (mode_ != 0)
        Fail(kProxyErrorRequest);
}

// ---- replies per kind ----------------------------------------------------------------------
// A connect's reply opens the tunnel. A bind's first reply names where the proxy listens (its
// own address when the reply gives none); its second one is the remote side's connection.
void CProxySocket::ReplyComplete(int secondStep, uint32_t address, uint16_t port)
{
    // The second step is 2 for SOCKS4 and 4 for SOCKS5. A connect does not reach it, since its
    // first reply takes the mode_ 1 branch below; for a bind it marks the second reply.
    if (step_ == secondStep) {
        ResetReply();
        EndNegotiation();
        OnAccept(0);
        return;
    }
    if (mode_ == 1) {
        OpenTunnel();
        return;
    }
    if (address == 0) {
        host::Ipv4SocketAddress peer;
        if (host::getpeername(m_hSocket, &peer) != 0) {
            Fail(kProxyErrorRequest);
            return;
        }
        address = peer.AddressNetworkOrder();
    }
    // Step and buffer are set before the callback, so the second reply is collected from its first
    // byte, and a handler that closes the socket does not have its reset undone afterwards.
    step_ = secondStep;
    ResetReply();
    OnProxyBound(&address, &port);
}

void CProxySocket::ReceiveSocks4()
{
    bool failed = false;
    if (!Collect(8, &failed)) {
        if (failed)
            Fail(kProxyErrorRequest);
        return;
    }
    // The reply is 8 bytes: a 0, the status, the port and the address. Status 90 means the request
    // was granted.
    if (reply_[0] != 0 || reply_[1] != 90) {
        Fail(kProxyErrorRequest);
        return;
    }
    uint32_t address;
    uint16_t port;
    std::memcpy(&address, &reply_[4], 4);
    std::memcpy(&port, &reply_[2], 2);
    ReplyComplete(2, address, port);
}

void CProxySocket::ReceiveSocks5()
{
    bool failed = false;
    if (step_ == 1) {
        if (!Collect(2, &failed)) {
            if (failed)
                Fail(kProxyErrorRequest);
            return;
        }
        // Both bytes are copied out before ResetReply empties the buffer they are in. Method 0xFF
        // is the proxy's answer that it accepts none of those offered.
        const uint8_t version = reply_[0], method = reply_[1];
        ResetReply();
        if (version != 5 || method == 0xFF) {
            Fail(kProxyErrorMethod);
        } else if (method == 0x00) {
            if (!SendRequest(Socks5Request()))
                Fail(kProxyErrorRequest);
            else
                step_ = 3;
        } else if (method == 0x02) {
            // A proxy can name this method even though it was not offered, so the credentials are
            // checked again.
            if (!credentials_) {
                Fail(kProxyErrorNoCredentials);
                return;
            }
            // The layout is a version byte, then each text behind a one-byte length, so neither
            // may exceed 255 bytes. A user of 3 and a password of 4 characters make 3 + 3 + 4 = 10
            // bytes.
            std::vector<uint8_t> auth;
            auth.reserve(3 + user_.size() + password_.size());
            auth.push_back(0x01);
            auth.push_back(static_cast<uint8_t>(user_.size()));
            for (char c : user_)
                auth.push_back(static_cast<uint8_t>(c));
            auth.push_back(static_cast<uint8_t>(password_.size()));
            for (char c : password_)
                auth.push_back(static_cast<uint8_t>(c));
            if (!SendRequest(auth))
                Fail(kProxyErrorRequest);
            else
                step_ = 2;
        } else {
            Fail(kProxyErrorMethodKind);
        }
        return;
    }
    if (step_ == 2) {
        if (!Collect(2, &failed)) {
            if (failed)
                Fail(kProxyErrorAuth);
            return;
        }
        const uint8_t status = reply_[1];
        ResetReply();
        if (status != 0) {
            Fail(kProxyErrorAuth);
            return;
        }
        if (!SendRequest(Socks5Request())) {
            Fail(kProxyErrorRequest);
            return;
        }
        step_ = 3;
        return;
    }
    // Steps 3 and 4: a reply whose length follows from its address type, read exactly.
    if (!Collect(5, &failed)) {
        if (failed)
            Fail(kProxyErrorRequest);
        return;
    }
    if (reply_[0] != 5 || reply_[1] != 0) {
        Fail(kProxyErrorRequest);
        return;
    }
    // Four fixed bytes come first and two port bytes last. An IPv4 address makes 4 + 4 + 2 = 10
    // and an IPv6 address 4 + 16 + 2 = 22. For a name the fifth byte is its length, so a name of
    // 11 bytes gives 7 + 11 = 18.
    size_t total = 0;
    switch (reply_[3]) {
    case 1:
        total = 10;
        break;
    case 3:
        total = 7 + reply_[4];
        break;
    case 4:
        total = 22;
        break;
    default:
        Fail(kProxyErrorRequest);
        return;
    }
    // If bytes are still missing, the next notification enters from the top; the five bytes are
    // then already in reply_, and the same total is worked out again.
    if (!Collect(total, &failed)) {
        if (failed)
            Fail(kProxyErrorRequest);
        return;
    }
    // A name or an IPv6 address leaves address at 0, and for a bind ReplyComplete then uses the
    // proxy's own address.
    uint32_t address = 0;
    uint16_t port = 0;
    std::memcpy(&port, &reply_[total - 2], 2);
    if (reply_[3] == 1)
        std::memcpy(&address, &reply_[4], 4);
    ReplyComplete(4, address, port);
}

void CProxySocket::ReceiveHttp()
{
    static const char kPrefix[] = "HTTP/";
    for (;;) {
        char c = 0;
        // One byte is read at a time so that nothing beyond the blank line is taken: those bytes
        // already belong to the tunnel. httpResponse_ keeps the partial head between
        // notifications.
        const int n = CKvxAsyncSocket::Receive(&c, 1);
        if (n < 0 && host::WSAGetLastError() == host::WSAEWOULDBLOCK)
            return;
        if (n <= 0) {
            Fail(kProxyErrorRequest);
            return;
        }
        httpResponse_ += c;
        const size_t size = httpResponse_.size();
        // The first five bytes are compared as they arrive, so a reply starting "HTX" fails at its
        // third byte.
        if (size <= 5 && httpResponse_.compare(0, size, kPrefix, size) != 0) {
            Fail(kProxyErrorRequest);
            return;
        }
        if (size > static_cast<size_t>(kProxyMaxHttpHead)) {
            Fail(kProxyErrorRequest);
            return;
        }
        // This holds just once, when the first line break is also the end of the text. "HTTP/1.1
        // 200 OK" with its line break is 17 bytes; the space is at 8, and the character at 9 must
        // be '2'.
        if (size >= 2 && httpResponse_.compare(size - 2, 2, "\r\n") == 0 &&
            httpResponse_.find("\r\n") == size - 2) {
            // The status line is complete: its code must begin with 2.
            const size_t space = httpResponse_.find(' ');
            if (space == std::string::npos || space + 1 >= size - 2 || httpResponse_[space + 1] != '2') {
                Fail(kProxyErrorRequest);
                return;
            }
        }
        if (size >= 4 && httpResponse_.compare(size - 4, 4, "\r\n\r\n") == 0) {
            OpenTunnel();
            return;
        }
    }
}

// ---- connect, listen, accept ---------------------------------------------------------------
bool CProxySocket::StartProxyConnection()
{
    host::Ipv4SocketAddress proxy;
    // The empty host needs its own test because KvxResolveAddress accepts it as INADDR_ANY.
    if (!KvxResolveAddress(proxyHost_.c_str(), proxyPort_, proxy.get()) || proxyHost_.empty()) {
        lastError_ = kProxyErrorConnect;
        return false;
    }
    if (!CKvxAsyncSocket::ConnectAddress(proxy) && host::WSAGetLastError() != host::WSAEWOULDBLOCK) {
        lastError_ = kProxyErrorConnect;
        return false;
    }
    return true;
}

host::BOOL CProxySocket::ConnectAddress(const host::Ipv4SocketAddress& address)
{
    lastError_ = 0;
    if (proxyType_ == kProxyDirect)
        return CKvxAsyncSocket::ConnectAddress(address);
    if (!StartProxyConnection())
        return host::FALSE;
    targetAddress_ = address.AddressNetworkOrder();
    targetPort_ = address.PortNetworkOrder();
    targetHost_.clear();
    mode_ = 1;
    step_ = 0;
    // FALSE with WSAEWOULDBLOCK means that the proxy connection is under way; other errors are
    // real failures, so callers must read the error.
    host::WSASetLastError(host::WSAEWOULDBLOCK);
    return host::FALSE;  // under way, as a non-blocking connect answers
}

host::BOOL CProxySocket::Connect(const char* host, int port)
{
    lastError_ = 0;
    if (proxyType_ == kProxyDirect)
        return CKvxAsyncSocket::Connect(host, port);
    const std::string name = host ? host : "";
    if (!KvxProxyTextAcceptable(name, false) || port < 0 || port > 65535) {
        host::WSASetLastError(host::WSAEINVAL);
        return host::FALSE;
    }
    uint32_t address = 0;
    // The name is resolved locally first, whatever the proxy type; the paths below are for names
    // that this machine cannot resolve.
    if (g_resolver.load()(name.c_str(), &address)) {
        host::Ipv4SocketAddress target;
        target.Set(address, PortToNetwork(port));
        const host::BOOL result = ConnectAddress(target);
        // ConnectAddress clears targetHost_, so the name is stored after it returns.
        if (result || host::WSAGetLastError() == host::WSAEWOULDBLOCK)
            targetHost_ = name;
        return result;
    }
    // A plain SOCKS4 request carries just an address, so an unresolved name ends here. The other
    // types pass the name on for the proxy to resolve.
    if (proxyType_ == kProxySocks4) {
        lastError_ = kProxyErrorResolve;
        host::WSASetLastError(host::WSAEINVAL);
        return host::FALSE;
    }
    if (!StartProxyConnection())
        return host::FALSE;
    targetAddress_ = 0;
    targetHost_ = name;
    targetPort_ = PortToNetwork(port);
    mode_ = 1;
    step_ = 0;
    // This path answers TRUE where the resolved one answers FALSE with WSAEWOULDBLOCK; both mean
    // that the negotiation has started.
    return host::TRUE;
}

host::BOOL CProxySocket::Accept(CKvxAsyncSocket& other)
{
    if (proxyType_ == kProxyDirect)
        return CKvxAsyncSocket::Accept(other);
    // Through a proxy the listening socket itself carries the accepted connection.
    const host::SOCKET s = Detach();
    if (s == host::INVALID_SOCKET)
        return host::FALSE;
    // After Detach this function is the sole owner of the handle, so it must close it when the
    // other socket does not take it.
    if (!other.Attach(s)) {
        host::closesocket(s);
        return host::FALSE;
    }
    return host::TRUE;
}

// Asks the proxy to listen for a connection from the given peer. TRUE means that the attempt has
// started; OnProxyBound later reports the address to give to the peer, and OnAccept its arrival.
host::BOOL CProxySocket::ListenThroughProxy(uint32_t peerAddressNetworkOrder)
{
    lastError_ = 0;
    if (!StartProxyConnection())
        return host::FALSE;
    targetPort_ = 0;
    targetAddress_ = peerAddressNetworkOrder;
    targetHost_.clear();
    mode_ = 2;
    step_ = 0;
    return host::TRUE;
}

host::BOOL CProxySocket::Listen(int)
{
    return CKvxAsyncSocket::Listen(5);
}

// ---- the blocking connect ------------------------------------------------------------------
CProxyConnectSocket::CProxyConnectSocket() = default;
CProxyConnectSocket::~CProxyConnectSocket() = default;

void CProxyConnectSocket::OnSend(int error)
{
    CProxySocket::OnSend(error);
    // The first notification is the proxy connection, the second the open tunnel.
    if (sendCount_++ == 1)
        connectEvent_.Set();
}

// Nothing is needed here: Fail has closed the socket by then, and the waiting loop sees the
// invalid handle.
void CProxyConnectSocket::OnProxyError(int) {}
void CProxyConnectSocket::OnProxyBound(uint32_t*, uint16_t*) {}

// Blocks the calling thread but keeps dispatching its messages, because the handshake is driven by
// notifications. The proxy type and texts are checked before Close, so a refusal there leaves an
// open connection in place, though SetProxy may already have changed the settings.
host::BOOL CProxyConnectSocket::ConnectThroughProxy(const char* host, int port, int proxyType,
                                                    const char* proxyHost, int proxyPort, const char* user,
                                                    const char* password, int timeoutS, int)
{
    switch (proxyType) {
    case kProxyDirect:
        SetProxy(kProxyDirect);
        break;
    case kProxySocks4:
    case kProxySocks4a:
        SetProxy(proxyType, proxyHost, proxyPort);
        break;
    case kProxySocks5:
    case kProxyHttp:
        // A null user means no credentials; a null password with a user counts as empty.
        if (user) {
            const std::string u = user, p = password ? password : "";
            if (!KvxProxyTextAcceptable(u, true) || !KvxProxyTextAcceptable(p, true))
                return host::FALSE;
            SetProxy(proxyType, proxyHost, proxyPort, user, password);
        } else {
            SetProxy(proxyType, proxyHost, proxyPort);
        }
        break;
    default:
        return host::FALSE;
    }
    if (proxyType != kProxyDirect && !KvxProxyTextAcceptable(proxyHost ? proxyHost : "", false))
        return host::FALSE;
    Close();
    if (!Create())
        return host::FALSE;
    // Both are reset before Connect, or a signal or count left from an earlier call would distort
    // this one.
    connectEvent_.Reset();
    sendCount_ = 0;
    if (!Connect(host, port) && host::WSAGetLastError() != host::WSAEWOULDBLOCK) {
        Close();
        return host::FALSE;  // refused before anything went out (a bad name, no proxy)
    }
    // A timeout of 5 gives 5000 ms, widened before the multiplication so that it cannot overflow.
    // With 0 or less the loop dispatches what is waiting, checks once and gives up.
    const std::uint64_t deadline =
        host::RealMilliseconds() + static_cast<std::uint64_t>(timeoutS > 0 ? timeoutS : 0) * 1000u;
    for (;;) {
        host::MSG msg;
        // Window 0 takes messages for the whole thread, so the caller's other handlers can run
        // during this call.
        while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
            if (msg.message == host::WM_QUIT) {
                Close();
                host::PostQuitMessage(static_cast<int>(msg.wParam));  // for the caller's loop
                return host::FALSE;
            }
            host::DispatchMessage(&msg);
        }
        // Success is tested before the socket and the deadline, so a tunnel that opened in the
        // last batch of messages counts even if time has run out.
        if (connectEvent_.TryAcquire())
            return host::TRUE;
        if (m_hSocket == host::INVALID_SOCKET)
            return host::FALSE;  // the negotiation failed and closed the socket
        const std::uint64_t now = host::RealMilliseconds();
        if (now >= deadline) {
            Close();
            return host::FALSE;
        }
        // The wait is limited to the time left, and the check above keeps the difference above 0.
        host::PumpSocketEvents(static_cast<host::DWORD>(deadline - now));
    }
}
