// The proxy socket: the exact bytes of each negotiation against a scripted proxy, and a full
// hand-over to the game-server peer through real proxies from Debian (microsocks, Dante,
// OpenSSH's dynamic forwarding, tinyproxy).
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "host/AsyncSelect.h"
#include "host/Clock.h"
#include "host/Socket.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "tests/support/ProxyLauncher.h"
#include "tests/util/SocketTestUtil.h"
#include "util/KvxNetUtil.h"
#include "util/KvxProxySocket.h"
#include "util/KvxSocket.h"

using namespace nettest;

namespace {

std::vector<uint8_t> B(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> out;
    for (int b : bytes)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

std::vector<uint8_t> S(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

int PortOf(const host::Ipv4SocketAddress& a)
{
    const uint16_t p = a.PortNetworkOrder();
    return (p >> 8) | ((p & 0xFF) << 8);
}

// A proxy that plays a script: for each step it reads a fixed count (or up to an empty line),
// then sends its bytes. What it received is kept for the test.
class ScriptedProxy {
public:
    struct Step {
        size_t read = 0;
        bool readHead = false;  // read up to "\r\n\r\n" instead
        std::vector<uint8_t> send;
    };
    explicit ScriptedProxy(std::vector<Step> steps) : steps_(std::move(steps))
    {
        listener_ = host::CreateTcpSocket();
        host::Ipv4SocketAddress any;
        KvxResolveAddress("127.0.0.1", 0, any.get());
        host::bind(listener_, any);
        host::listen(listener_, 4);
        host::Ipv4SocketAddress bound;
        host::getsockname(listener_, &bound);
        port_ = PortOf(bound);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedProxy()
    {
        host::ShutdownSocket(listener_);
        if (client_ != host::INVALID_SOCKET)
            host::ShutdownSocket(client_);
        thread_.join();
        host::closesocket(listener_);
        if (client_ != host::INVALID_SOCKET)
            host::closesocket(client_);
    }
    int Port() const { return port_; }
    std::vector<uint8_t> Received()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

private:
    void Run()
    {
        const host::SOCKET c = host::accept(listener_, nullptr);
        if (c == host::INVALID_SOCKET)
            return;
        client_ = c;
        for (const Step& step : steps_) {
            std::vector<uint8_t> got;
            while (step.readHead ? !(got.size() >= 4 && std::memcmp(&got[got.size() - 4], "\r\n\r\n", 4) == 0)
                                 : got.size() < step.read) {
                uint8_t byte;
                if (host::recv(c, &byte, 1) != 1)
                    return;
                got.push_back(byte);
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                received_.insert(received_.end(), got.begin(), got.end());
            }
            if (!step.send.empty())
                host::send(c, step.send.data(), static_cast<int>(step.send.size()));
        }
        uint8_t byte;
        while (host::recv(c, &byte, 1) == 1) {
        }
    }

    std::vector<Step> steps_;
    host::SOCKET listener_ = host::INVALID_SOCKET;
    host::SOCKET client_ = host::INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<uint8_t> received_;
};

bool FailingResolver(const char*, uint32_t*)
{
    return false;
}

// Replaces the local resolver for one scope.
class ResolverOverride {
public:
    explicit ResolverOverride(KvxProxyResolver r) : previous_(KvxSetProxyResolver(r)) {}
    ~ResolverOverride() { KvxSetProxyResolver(previous_); }

private:
    KvxProxyResolver previous_;
};

std::vector<uint8_t> ReadAvailable(host::SOCKET s, size_t want, host::DWORD timeoutMs)
{
    std::vector<uint8_t> out;
    const std::uint64_t start = host::RealMilliseconds();
    while (out.size() < want && host::RealMilliseconds() - start < timeoutMs) {
        uint8_t buffer[256];
        const int n = host::recv(s, buffer, sizeof buffer);
        if (n > 0)
            out.insert(out.end(), buffer, buffer + n);
        else if (n == 0)
            break;
        else
            host::WaitSocket(s, host::kSocketReadable, 50);
    }
    return out;
}

}  // namespace

// ---- the bytes of each negotiation ---------------------------------------------------------
struct FormatCase {
    const char* name;
    int type;
    const char* target;
    bool resolveLocally;
    const char* user;
    const char* password;
    std::vector<ScriptedProxy::Step> script;
    std::vector<uint8_t> expected;  // what the proxy must have received
    bool connected;
    int error;
};

TEST(ProxyFormatNet, EachNegotiationSendsTheExactBytesAndKeepsWhatFollowsTheReply)
{
    const std::vector<uint8_t> extra = S("EXTRA");
    auto with = [&](std::vector<uint8_t> reply) {
        reply.insert(reply.end(), extra.begin(), extra.end());
        return reply;
    };
    const std::string longName(20, 'n');
    const FormatCase cases[] = {
        {"SOCKS4 by address",
         kProxySocks4,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{9, false, with(B({0, 90, 0, 0, 0, 0, 0, 0}))}},
         B({4, 1, 0x1F, 0x90, 127, 0, 0, 1, 0}),
         true,
         0},
        {"SOCKS4 refused",
         kProxySocks4,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{9, false, B({0, 91, 0, 0, 0, 0, 0, 0})}},
         B({4, 1, 0x1F, 0x90, 127, 0, 0, 1, 0}),
         false,
         2},
        {"SOCKS4a by name",
         kProxySocks4a,
         "game.example",
         false,
         nullptr,
         nullptr,
         {{22, false, with(B({0, 90, 0, 0, 0, 0, 0, 0}))}},
         [] {
             auto v = B({4, 1, 0x1F, 0x90, 0, 0, 0, 1, 0});
             const std::string n = "game.example";
             v.insert(v.end(), n.begin(), n.end());
             v.push_back(0);
             return v;
         }(),
         true,
         0},
        {"SOCKS5 without credentials, IPv6 reply",
         kProxySocks5,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{3, false, B({5, 0})}, {10, false, with([] {
                                      auto v = B({5, 0, 0, 4});
                                      v.resize(22, 0xAA);
                                      return v;
                                  }())}},
         B({5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}),
         true,
         0},
        {"SOCKS5 credentials offered, proxy picks none, name reply of 20",
         kProxySocks5,
         "game.example",
         false,
         "u",
         "p",
         {{4, false, B({5, 0})}, {19, false, with([&] {
                                      auto v = B({5, 0, 0, 3, 20});
                                      v.insert(v.end(), longName.begin(), longName.end());
                                      v.push_back(0);
                                      v.push_back(80);
                                      return v;
                                  }())}},
         [] {
             auto v = B({5, 2, 2, 0, 5, 1, 0, 3, 12});
             const std::string n = "game.example";
             v.insert(v.end(), n.begin(), n.end());
             v.push_back(0x1F);
             v.push_back(0x90);
             return v;
         }(),
         true,
         0},
        {"SOCKS5 empty user and password",
         kProxySocks5,
         "127.0.0.1",
         true,
         "",
         "",
         {{4, false, B({5, 2})},
          {3, false, B({1, 0})},
          {10, false, with(B({5, 0, 0, 1, 127, 0, 0, 1, 0, 1}))}},
         B({5, 2, 2, 0, 1, 0, 0, 5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}),
         true,
         0},
        {"SOCKS5 authentication refused",
         kProxySocks5,
         "127.0.0.1",
         true,
         "u",
         "bad",
         {{4, false, B({5, 2})}, {7, false, B({1, 1})}},
         B({5, 2, 2, 0, 1, 1, 'u', 3, 'b', 'a', 'd'}),
         false,
         5},
        {"SOCKS5 asks for credentials, none given",
         kProxySocks5,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{3, false, B({5, 2})}},
         B({5, 1, 0}),
         false,
         6},
        {"SOCKS5 no acceptable method",
         kProxySocks5,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{3, false, B({5, 0xFF})}},
         B({5, 1, 0}),
         false,
         3},
        {"SOCKS5 odd method",
         kProxySocks5,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{3, false, B({5, 1})}},
         B({5, 1, 0}),
         false,
         4},
        {"HTTP with Basic credentials",
         kProxyHttp,
         "game.example",
         false,
         "Aladdin",
         "open sesame",
         {{0, true, with(S("HTTP/1.1 200 Connection established\r\nProxy-agent: x\r\n\r\n"))}},
         S("CONNECT game.example:8080 HTTP/1.1\r\nHost: game.example:8080\r\n"
           "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
           "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"),
         true,
         0},
        {"HTTP 403",
         kProxyHttp,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{0, true, S("HTTP/1.1 403 Forbidden\r\n\r\n")}},
         S("CONNECT 127.0.0.1:8080 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n"),
         false,
         2},
        {"HTTP not HTTP",
         kProxyHttp,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{0, true, S("SSH-2.0-x\r\n\r\n")}},
         S("CONNECT 127.0.0.1:8080 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n"),
         false,
         2},
        {"HTTP head past 16 KiB",
         kProxyHttp,
         "127.0.0.1",
         true,
         nullptr,
         nullptr,
         {{0, true, S("HTTP/1.1 200 OK\r\nX: " + std::string(17000, 'a') + "\r\n\r\n")}},
         S("CONNECT 127.0.0.1:8080 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n"),
         false,
         2},
    };
    host::EnsureMessageQueue();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.script);
        std::unique_ptr<ResolverOverride> resolver;
        if (!c.resolveLocally)
            resolver = std::make_unique<ResolverOverride>(FailingResolver);
        CProxyConnectSocket socket;
        const std::uint64_t start = host::RealMilliseconds();
        const host::BOOL ok = socket.ConnectThroughProxy(c.target, 8080, c.type, "127.0.0.1", proxy.Port(),
                                                         c.user, c.password, 5, 1);
        EXPECT_EQ(c.connected ? 1 : 0, ok);
        EXPECT_LT(host::RealMilliseconds() - start, 3000u) << "failures are reported at once";
        EXPECT_EQ(c.error, socket.GetLastProxyError());
        EXPECT_EQ(c.expected, proxy.Received());
        if (c.connected) {
            const host::SOCKET s = socket.Detach();
            EXPECT_EQ(extra, ReadAvailable(s, extra.size(), 2000)) << "the bytes after the reply stay";
            host::closesocket(s);
        } else {
            EXPECT_EQ(host::INVALID_SOCKET, socket.m_hSocket);
        }
    }
}

TEST(ProxyFormatNet, RefusedTextsAndUnresolvableSocks4Targets)
{
    host::EnsureMessageQueue();
    ScriptedProxy proxy({});
    CProxyConnectSocket socket;
    const std::string tooLong(256, 'x');
    EXPECT_FALSE(socket.ConnectThroughProxy("bad\r\nhost", 80, kProxyHttp, "127.0.0.1", proxy.Port(), nullptr,
                                            nullptr, 2, 1));
    EXPECT_FALSE(socket.ConnectThroughProxy(tooLong.c_str(), 80, kProxySocks5, "127.0.0.1", proxy.Port(),
                                            nullptr, nullptr, 2, 1));
    EXPECT_FALSE(socket.ConnectThroughProxy("h", 80, kProxySocks5, "127.0.0.1", proxy.Port(), tooLong.c_str(),
                                            "p", 2, 1));
    EXPECT_FALSE(
        socket.ConnectThroughProxy("h", 80, kProxyHttp, "127.0.0.1", proxy.Port(), "u", "p\n", 2, 1));
    EXPECT_FALSE(socket.ConnectThroughProxy("h", 80, 9, "127.0.0.1", proxy.Port(), nullptr, nullptr, 2, 1));
    ResolverOverride fail(FailingResolver);
    const std::uint64_t start = host::RealMilliseconds();
    EXPECT_FALSE(socket.ConnectThroughProxy("game.example", 80, kProxySocks4, "127.0.0.1", proxy.Port(),
                                            nullptr, nullptr, 5, 1));
    EXPECT_EQ(kProxyErrorResolve, socket.GetLastProxyError());
    EXPECT_LT(host::RealMilliseconds() - start, 1000u);
    EXPECT_TRUE(KvxProxyTextAcceptable(std::string(255, 'a'), false));
    EXPECT_FALSE(KvxProxyTextAcceptable("", false));
    EXPECT_TRUE(KvxProxyTextAcceptable("", true));
}

TEST(ProxyFormatNet, ASilentProxyTimesOutAndWmQuitEndsTheWaitAndIsPostedAgain)
{
    host::EnsureMessageQueue();
    ScriptedProxy silent({{9, false, {}}, {1000, false, {}}});
    CProxyConnectSocket socket;
    std::uint64_t start = host::RealMilliseconds();
    EXPECT_FALSE(socket.ConnectThroughProxy("127.0.0.1", 80, kProxySocks4, "127.0.0.1", silent.Port(),
                                            nullptr, nullptr, 1, 1));
    const std::uint64_t elapsed = host::RealMilliseconds() - start;
    EXPECT_GE(elapsed, 950u);
    EXPECT_LT(elapsed, 2500u);
    EXPECT_EQ(host::INVALID_SOCKET, socket.m_hSocket);

    ScriptedProxy silent2({{9, false, {}}, {1000, false, {}}});
    host::PostQuitMessage(7);
    start = host::RealMilliseconds();
    EXPECT_FALSE(socket.ConnectThroughProxy("127.0.0.1", 80, kProxySocks4, "127.0.0.1", silent2.Port(),
                                            nullptr, nullptr, 10, 1));
    EXPECT_LT(host::RealMilliseconds() - start, 1000u);
    host::MSG msg;
    ASSERT_TRUE(host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE));
    EXPECT_EQ(host::WM_QUIT, msg.message);
    EXPECT_EQ(7, static_cast<int>(msg.wParam));
}

TEST(ProxyFormatNet, AnUnreachableProxyFailsAtOnce)
{
    host::EnsureMessageQueue();
    CProxyConnectSocket socket;
    const std::uint64_t start = host::RealMilliseconds();
    EXPECT_FALSE(socket.ConnectThroughProxy("127.0.0.1", 80, kProxySocks5, "127.0.0.1",
                                            lmtest::PickFreePort(), nullptr, nullptr, 5, 1));
    EXPECT_LT(host::RealMilliseconds() - start, 2000u);
    EXPECT_EQ(kProxyErrorConnect, socket.GetLastProxyError());
}

// ---- real proxies: a full hand-over to the game-server peer --------------------------------
class ProxyNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        bool missing = false;
        if (!peer_.Start({}, &why, &missing)) {
            if (missing)
                GTEST_SKIP() << why;
            FAIL() << "the game-server peer did not start: " << why;
        }
        host::EnsureMessageQueue();
    }
    // Connects through the proxy, hands the socket to a CKvxSocket and talks to the peer.
    void HandOver(int type, int proxyPort, const char* target, const char* user, const char* password)
    {
        CProxyConnectSocket proxy;
        ASSERT_EQ(1, proxy.ConnectThroughProxy(target, peer_.Port(), type, "127.0.0.1", proxyPort, user,
                                               password, 10, 1))
            << "proxy error " << proxy.GetLastProxyError();
        CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
        // As the frame does: attach the proxy's handle, later close the proxy socket first.
        ASSERT_EQ(1, socket.Attach(proxy.m_hSocket, 0, host::GetCurrentThreadId(), 0, kGreeting,
                                   sizeof kGreeting, 1000, nullptr, 0, 5));
        proxy.Close();  // the handle was handed over: the connection stays
        const Reply greeting = Send(socket, lmtest::kPeerGreeting, {});
        ASSERT_EQ(1, greeting.ok);
        EXPECT_EQ(std::vector<uint8_t>(kGreeting, kGreeting + sizeof kGreeting), greeting.body);
        const Reply echo = Send(socket, lmtest::kPeerEcho, Pattern(30000, 6));
        ASSERT_EQ(1, echo.ok);
        EXPECT_EQ(Pattern(30000, 6), echo.body);
        ASSERT_EQ(1, Send(socket, lmtest::kPeerPush, Int32Body({5, 40, 600})).ok);
        EXPECT_EQ(5u, Collect(5, 3000).size());
        socket.Close();
    }
    lmtest::PeerProcess peer_;
};

TEST_F(ProxyNet, MicrosocksSocks5WithAndWithoutCredentials)
{
    lmtest::Microsocks open;
    if (open.Missing())
        GTEST_SKIP() << open.Why();
    ASSERT_TRUE(open.Ok()) << open.Why();
    HandOver(kProxySocks5, open.Port(), "127.0.0.1", nullptr, nullptr);
    const std::string user = "u" + lmtest::RandomHex(3), password = lmtest::RandomHex(8);
    lmtest::Microsocks guarded(user, password);
    ASSERT_TRUE(guarded.Ok()) << guarded.Why();
    HandOver(kProxySocks5, guarded.Port(), "127.0.0.1", user.c_str(), password.c_str());
    CProxyConnectSocket wrong;
    EXPECT_FALSE(wrong.ConnectThroughProxy("127.0.0.1", peer_.Port(), kProxySocks5, "127.0.0.1",
                                           guarded.Port(), user.c_str(), "wrong", 5, 1));
    EXPECT_NE(0, wrong.GetLastProxyError());
}

TEST_F(ProxyNet, DanteSocks4AndSocks5WithASystemAccount)
{
    lmtest::DanteServer open(false);
    if (open.Missing())
        GTEST_SKIP() << open.Why();
    ASSERT_TRUE(open.Ok()) << open.Why();
    HandOver(kProxySocks4, open.Port(), "127.0.0.1", nullptr, nullptr);
    lmtest::TestAccount account;
    ASSERT_TRUE(account.Create()) << "cannot make a throw-away account";
    lmtest::DanteServer guarded(true);
    ASSERT_TRUE(guarded.Ok()) << guarded.Why();
    HandOver(kProxySocks5, guarded.Port(), "127.0.0.1", account.User().c_str(), account.Password().c_str());
}

TEST_F(ProxyNet, OpenSshDynamicForwardingSocks4aAndSocks5ByName)
{
    lmtest::SshDynamicForward ssh;
    if (ssh.Missing())
        GTEST_SKIP() << ssh.Why();
    ASSERT_TRUE(ssh.Ok()) << ssh.Why();
    ResolverOverride byName(FailingResolver);  // the name goes to the proxy
    HandOver(kProxySocks4a, ssh.Port(), "localhost", nullptr, nullptr);
    HandOver(kProxySocks5, ssh.Port(), "localhost", nullptr, nullptr);
}

TEST_F(ProxyNet, TinyproxyHttpConnectWithBasicAuth)
{
    const std::string user = "u" + lmtest::RandomHex(3), password = lmtest::RandomHex(8);
    lmtest::Tinyproxy proxy(user, password, peer_.Port());
    if (proxy.Missing())
        GTEST_SKIP() << proxy.Why();
    ASSERT_TRUE(proxy.Ok()) << proxy.Why();
    HandOver(kProxyHttp, proxy.Port(), "127.0.0.1", user.c_str(), password.c_str());
    CProxyConnectSocket wrong;
    EXPECT_FALSE(wrong.ConnectThroughProxy("127.0.0.1", peer_.Port(), kProxyHttp, "127.0.0.1", proxy.Port(),
                                           user.c_str(), "wrong", 5, 1));
    EXPECT_EQ(kProxyErrorRequest, wrong.GetLastProxyError());
}

// ---- BIND ----------------------------------------------------------------------------------
namespace {

class BindProbe : public CProxySocket {
public:
    void OnProxyError(int mode) override { errorMode = mode; }
    void OnProxyBound(uint32_t* address, uint16_t* port) override
    {
        boundAddress = *address;
        boundPort = *port;
        ++bound;
    }
    void OnAccept(int error) override
    {
        CProxySocket::OnAccept(error);
        ++accepted;
    }
    int errorMode = -1;
    uint32_t boundAddress = 0;
    uint16_t boundPort = 0;
    int bound = 0;
    int accepted = 0;
};

}  // namespace

TEST(ProxyFormatNet, BindThroughSocks4AndSocks5ReportsTheAddressThenTheConnection)
{
    host::EnsureMessageQueue();
    struct Case {
        const char* name;
        int type;
        std::vector<ScriptedProxy::Step> script;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"SOCKS4",
         kProxySocks4,
         {{9, false, B({0, 90, 0x12, 0x34, 10, 0, 0, 5})},
          {0, false,
           [] {
               auto v = B({0, 90, 0, 0, 0, 0, 0, 0});
               v.insert(v.end(), {'D', 'A', 'T', 'A'});
               return v;
           }()}},
         B({4, 2, 0, 0, 127, 0, 0, 1, 0})},
        {"SOCKS5",
         kProxySocks5,
         {{3, false, B({5, 0})},
          {10, false, B({5, 0, 0, 1, 10, 0, 0, 5, 0x12, 0x34})},
          {0, false,
           [] {
               auto v = B({5, 0, 0, 1, 127, 0, 0, 9, 0, 80});
               v.insert(v.end(), {'D', 'A', 'T', 'A'});
               return v;
           }()}},
         B({5, 1, 0, 5, 2, 0, 1, 127, 0, 0, 1, 0, 0})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.script);
        BindProbe probe;
        ASSERT_TRUE(probe.Create());
        probe.SetProxy(c.type, "127.0.0.1", proxy.Port());
        host::Ipv4SocketAddress peer;
        peer.Set(0x0100007F, 0);
        ASSERT_TRUE(probe.ListenThroughProxy(peer.AddressNetworkOrder()));
        const std::uint64_t start = host::RealMilliseconds();
        while (probe.accepted == 0 && probe.errorMode < 0 && host::RealMilliseconds() - start < 3000) {
            host::MSG msg;
            while (host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE))
                host::DispatchMessage(&msg);
            host::PumpSocketEvents(50);
        }
        EXPECT_EQ(-1, probe.errorMode) << probe.GetLastProxyError();
        EXPECT_EQ(1, probe.bound);
        EXPECT_EQ(1, probe.accepted);
        host::Ipv4SocketAddress expected;
        expected.Set(0x0500000A, 0x3412);  // 10.0.0.5:0x1234 in network order
        EXPECT_EQ(expected.AddressNetworkOrder(), probe.boundAddress);
        EXPECT_EQ(expected.PortNetworkOrder(), probe.boundPort);
        EXPECT_EQ(c.expected, proxy.Received());
        CKvxAsyncSocket other;
        ASSERT_TRUE(probe.Accept(other));
        EXPECT_EQ(host::INVALID_SOCKET, probe.m_hSocket);
        EXPECT_EQ(S("DATA"), ReadAvailable(other.m_hSocket, 4, 2000));
    }
}
