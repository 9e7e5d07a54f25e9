/*
 * Checks the game connection from its fixed tables and key file up to real requests against a test
 * server. The first group needs no server and covers timeouts, result texts, proxy settings and
 * the cutting of server text. The second runs requests through SendRequest, whose return value,
 * code, text, length and reply pointer together tell how a request ended. The last group writes
 * proxy settings, connects through real proxy programs and sends a version check across. A codec
 * must be initialised before connecting, and a connection has to read the proxy section before
 * ConnectServer can use it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/core/FrameIds.h"
#include "frame/core/GameConnection.h"
#include "host/Clock.h"
#include "host/Paths.h"
#include "tests/frame/core/ConnectionTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProxyLauncher.h"

namespace {

using frametest::Connected;

// ---- without a server ------------------------------------------------------------------------
TEST(GameConnection, RequestTimeoutsFollowTheTableAndDefaultToTenSeconds)
{
    CGameConnection c;
    // The last row is an id outside the table. 201140 is listed at 10 seconds, which the silent
    // request test further down relies on to show that its override works.
    const struct {
        int32_t id;
        int seconds;
    } rows[] = {{200110, 30}, {201220, 30}, {214000, 30}, {214001, 30}, {214010, 30},
                {201001, 15}, {201130, 5},  {201140, 10}, {201020, 10}, {999999, 10}};
    for (const auto& row : rows)
        EXPECT_EQ(c.GetRequestTimeout(row.id), row.seconds) << row.id;
}

TEST(GameConnection, ResultTextsSetForTheirCodesAndLeaveOthersAlone)
{
    CGameConnection c;
    const struct {
        int code;
        const char* text;  // null: unchanged
    } rows[] = {{1000, "对象不存在。"},
                {1010, "请求处理失败。"},
                {10000, "不支持的请求。"},
                {210010, "游戏还没有准备好,请稍候再旁观。"},
                {210078, "进入游戏失败，请重新开始。"},
                {210535, "进入游戏失败，请重新开始。"},
                {10, nullptr},
                {210030, nullptr},
                {1011, nullptr}};
    for (const auto& row : rows) {
        // The marker text tells "left alone" apart from "cleared": a code without a text must not
        // even empty the caller's string.
        std::string text = "before";
        c.GetResultText(text, row.code);
        EXPECT_EQ(text, row.text ? row.text : "before") << row.code;
    }
}

TEST(GameConnection, SendingWhileDisconnectedSendsNothingAndReports1031)
{
    frametest::ConnApp app;
    CGameConnection c;
    std::string text;
    // Length goes in as the number of bytes to send and comes back as the number received, so it
    // must drop from 4 to 0 when nothing was exchanged.
    int length = 4;
    const int32_t body = 7;
    int code = 0;
    uint8_t* reply = reinterpret_cast<uint8_t*>(&code);  // must come back null
    EXPECT_FALSE(c.SendRequest(text, 201130, length, &body, code, reply, 1));
    EXPECT_EQ(code, kResultDisconnected);
    EXPECT_EQ(text, "与服务器连接断开。");
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(length, 0);
    // A request that never left is not counted in the statistics.
    EXPECT_EQ(c.GetStatistics().count, 0u);
}

TEST(GameConnection, GreetingIsTwentyCharactersSentWithItsNul)
{
    EXPECT_STREQ(CGameChannelBase::GetChannelGreeting(), "Hello! Game Channel.");
    EXPECT_EQ(CGameChannelBase::GetChannelGreetingLength(), 20);
    // The block is one byte longer than the greeting's length of 20, because the terminating NUL
    // goes over the wire too.
    EXPECT_EQ(kGameChannelGreetingBlock, 21);
}

TEST(GameConnection, KeyTableMustBeExactly512BytesAndIsNeverLogged)
{
    const std::string path = host::JoinPath(host::GetDataFolder(), kGameKeyTableFile);
    CGameConnection c;
    EXPECT_FALSE(c.InitCodec()) << "no table yet";
    // Tries an empty file and one byte either side of the right size. A new connection is used for
    // each, so no result depends on a table loaded before.
    for (size_t size : {size_t{0}, size_t{511}, size_t{513}}) {
        std::vector<uint8_t> bytes(size, 0x5A);
        ASSERT_TRUE(host::WriteWholeFile(path, bytes));
        CGameConnection d;
        EXPECT_FALSE(d.InitCodec()) << size;
    }
    std::vector<uint8_t> table(512);
    // The bytes run from 0xA0 to 0xA6 and repeat, giving a start that is easy to search for in the
    // log as raw bytes or as hexadecimal text in either case.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(0xA0 + i % 7);
    ASSERT_TRUE(host::WriteWholeFile(path, table));
    CGameConnection ok;
    EXPECT_TRUE(ok.InitCodec());
    const std::string log = frametest::ReadTestLog();
    // The log must name the reason for a refusal. These two checks also prove that the log was
    // really written and read, without which the searches for absent text below would pass for
    // nothing.
    EXPECT_NE(log.find("is not 512 bytes"), std::string::npos);
    EXPECT_NE(log.find("cannot be read"), std::string::npos);
    // Neither the bytes nor their hexadecimal text reach the log.
    EXPECT_EQ(log.find("a0a1a2"), std::string::npos);
    EXPECT_EQ(log.find("A0A1A2"), std::string::npos);
    EXPECT_EQ(log.find(std::string(reinterpret_cast<const char*>(table.data()), 3)), std::string::npos);
}

TEST(GameConnection, KeyBlocksOutsideTheTableAreRefused)
{
    // Valid block numbers run from 0 to 3. InitCodec has not been called here, so the range check
    // does not depend on a loaded table.
    CGameConnection c;
    EXPECT_EQ(c.SelectKeyBlock(0, 0x100, 0), 1);
    EXPECT_EQ(c.SelectKeyBlock(3, 0x100, 0), 1);
    EXPECT_EQ(c.SelectKeyBlock(4, 0x100, 0), 0);
    EXPECT_EQ(c.SelectKeyBlock(-1, 0x100, 0), 0);
}

TEST(GameConnection, ProxySettingsComeFromTheProxySectionWithDefaults)
{
    const std::string ini = host::JoinPath(host::GetDataFolder(), "GameHall.ini");
    // The ini file does not exist yet, so what is read here are the defaults: no proxy, port 1080
    // and kind 3.
    CGameConnection defaults;
    defaults.LoadProxySettings(ini.c_str());
    EXPECT_EQ(defaults.GetProxySettings().Need, 0);
    EXPECT_EQ(defaults.GetProxySettings().Port, 1080);
    EXPECT_EQ(defaults.GetProxySettings().Sock, 3);
    EXPECT_STREQ(defaults.GetProxyHost(), "");

    ASSERT_TRUE(host::WriteWholeFile(ini,
                                     "[PROXY]\nNeed=1\nPort=3128\nSock=4\nHost=proxy.lan\n"
                                     "User=ann\npwd=0123456789012345678901234567890123456789\n"));
    CGameConnection c;
    c.LoadProxySettings(ini.c_str());
    EXPECT_EQ(c.GetProxySettings().Need, 1);
    EXPECT_EQ(c.GetProxySettings().Port, 3128);
    EXPECT_EQ(c.GetProxySettings().Sock, 4);
    EXPECT_STREQ(c.GetProxyHost(), "proxy.lan");
    EXPECT_STREQ(c.GetProxySettings().User, "ann");
    // The value in the file has 40 digits. 31 are kept, leaving room for the NUL, so a long
    // password is shortened and does not run into the fields behind it.
    EXPECT_EQ(std::strlen(c.GetProxySettings().pwd), 31u) << "cut to its buffer";
}

TEST(GameConnection, ServerTextsStopAtTheirLengthOnAWholeCharacter)
{
    const struct {
        std::vector<uint8_t> body;
        std::string text;
    } rows[] = {
        {{'a', 'b', 0, 'c'}, "ab"},
        {{'a', 'b', 'c'}, "abc"},                // no NUL: the length ends it
        {{'a', 0xD6, 0xD0, 0xB9}, "a\xD6\xD0"},  // a lead byte without its trail is dropped
        {{0xD6, 0x5C, 0xD6}, "\xD6\x5C"},        // '\' as a trail byte stays with its lead
        {{}, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ServerReplyText(row.body.data(), static_cast<int>(row.body.size())), row.text);
    // Three bytes would end in the middle of the second two-byte character, so the cut moves back
    // to 2 bytes.
    EXPECT_EQ(CutOnCharacter("\xB0\xA1\xB0\xA1x", 3), "\xB0\xA1");
    EXPECT_EQ(CutOnCharacter("abc", 0), "");
}

// ---- against the game server -----------------------------------------------------------------
class ShortTimeoutConnection : public CGameConnection {
public:
    // Replaces the whole timeout table with one second, so that waiting for an answer that never
    // comes stays short.
    int GetRequestTimeout(int32_t) override { return 1; }
};

TEST(GameConnectionNetTsan, ConnectsDirectlyAndStoresTheAddress)
{
    Connected<> s;
    ASSERT_TRUE(s.connected);
    EXPECT_TRUE(s.connection.IsConnected());
    EXPECT_EQ(s.connection.GetConnectedPort(), s.server->Port());
    EXPECT_STREQ(s.connection.GetConnectedHost(), "127.0.0.1");
    EXPECT_EQ(s.failureKind, 0);
    s.connection.Disconnect();
    EXPECT_FALSE(s.connection.IsConnected());
    s.connection.Disconnect();  // twice is harmless

    // A server that is not there: failure, the kind untouched.
    CGameConnection other;
    // 42 is a marker: a direct connection that fails must leave the kind as it was, whereas a
    // proxy's refusal sets it to 1.
    int kind = 42;
    ASSERT_TRUE(other.InitCodec());
    // The port has to be read before the server is destroyed. It is then a port where nothing
    // listens any more.
    const int port = s.server->Port();
    s.server.reset();
    EXPECT_EQ(other.ConnectServer("", "127.0.0.1", port, &kind), 0);
    EXPECT_EQ(kind, 42);
}

TEST(GameConnectionNetTsan, CodesWithoutTextKeepTheCallersTextAndStatisticsCountWaitedRequests)
{
    Connected<> s;
    ASSERT_TRUE(s.connected);
    // SendRequest returns true in all these rows, even for the error codes 10 and 10000, because
    // the exchange itself worked. Callers must look at the code as well as the return value.
    const struct {
        int32_t id;
        int wantReply;
        int code;
        const char* text;
    } rows[] = {
        {201130, 1, 10, "kept"},               // no table: code 10, no text
        {299999, 1, 10000, "不支持的请求。"},  // unknown id
        {201160, 0, 0, "kept"},                // sent only: code 0, nothing back
    };
    uint32_t waited = 0;
    for (const auto& row : rows) {
        std::string text = "kept";
        uint8_t body[32] = {};
        int length = sizeof(body);
        int code = 0;
        uint8_t* reply = nullptr;
        EXPECT_TRUE(s.connection.SendRequest(text, row.id, length, body, code, reply, row.wantReply))
            << row.id;
        EXPECT_EQ(code, row.code) << row.id;
        EXPECT_EQ(text, row.text) << row.id;
        if (!row.wantReply) {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(reply, nullptr);
        }
        // A reply buffer belongs to the caller and was allocated as an array. When no reply came
        // the pointer is null, which delete[] accepts.
        delete[] reply;
        // Only requests that wait for a reply are counted, so the total after the three rows is 2.
        waited += row.wantReply ? 1u : 0u;
        EXPECT_EQ(s.connection.GetStatistics().count, waited) << row.id;
    }
    EXPECT_LE(s.connection.GetStatistics().longestMs, 5000u);
}

TEST(GameConnectionNetTsan, ASilentIdTimesOutWith1030AfterTheSubclassTimeout)
{
    ServerConfig config = lmtest::TestServerConfig();
    // The server takes this request but never answers it, so the wait can only end by the timeout.
    config.silentIds = {201140};
    Connected<ShortTimeoutConnection> s(config);
    ASSERT_TRUE(s.connected);
    std::string text;
    uint8_t body[32] = {};
    int length = sizeof(body);
    int code = 0;
    uint8_t* reply = nullptr;
    const uint64_t before = host::GetTickCount64();
    EXPECT_FALSE(s.connection.SendRequest(text, 201140, length, body, code, reply, 1));
    const uint64_t took = host::GetTickCount64() - before;
    EXPECT_EQ(code, kResultTimeout);
    EXPECT_EQ(text, "请求处理超时。");
    EXPECT_EQ(reply, nullptr);
    // The lower limit sits a little under the one second timeout to allow for a coarse clock. The
    // upper one is well below the table's 10 seconds for this id, so it fails if the override is
    // not used.
    EXPECT_GE(took, 900u);
    EXPECT_LT(took, 5000u);
    // A request that timed out does not enter the statistics, although it was sent.
    EXPECT_EQ(s.connection.GetStatistics().count, 0u);
}

TEST(GameConnectionNetTsan, ServerTextComesBackAsTheTextAndTheCallFails)
{
    Connected<> s;
    ASSERT_TRUE(s.connected);
    // Another client takes the own chair first.
    auto rival = lmtest::MakeTestClientSocket();
    ASSERT_TRUE(lmtest::ConnectTestClient(*rival, s.server->Port()));
    // The rival's request is built by hand, with the table at offset 16 and the chair at 20. It
    // must be let in, or the refusal expected below would have another cause.
    uint8_t enter[108] = {};
    KvxWriteInt32(enter + 0, 2002);
    KvxWriteInt32(enter + 16, frametest::kOwnTable);
    KvxWriteInt32(enter + 20, frametest::kOwnChair);
    ASSERT_EQ(lmtest::SendServerRequest(*rival, kReqEnterGame, enter, sizeof(enter), true).code,
              kReplyEntered);

    std::string text;
    EnterRequestHead head{};
    ASSERT_EQ(s.connection.FillEnterHead(&head), 1);
    int length = sizeof(head);
    int code = 0;
    uint8_t* reply = nullptr;
    // The server's refusal arrives as text, so it is moved into the caller's string: the reply
    // pointer stays null, the length becomes 0 and the call fails even though an answer came.
    EXPECT_FALSE(s.connection.SendRequest(text, kReqEnterGame, length, &head, code, reply, 1));
    EXPECT_EQ(code, kResultServerText);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(length, 0);
    // The frame's own operation fails with the same text.
    std::string enterText;
    EXPECT_FALSE(s.connection.EnterGame(enterText));
    EXPECT_EQ(enterText, text);
    // Closed only after both attempts, so that the rival keeps its connection, and with it the
    // chair, while they run.
    rival->Close();
}

TEST(GameConnectionNetTsan, VersionCheckAgainstOlderEqualNewerAndShortReplies)
{
    // The program is 3.2.
    const struct {
        int major, minor, replyBytes;
        bool ok;
        const char* text;
        int requiredMajor, requiredMinor;
    } rows[] = {
        {3, 2, 8, true, "", 0, 0},
        {3, 3, 8, false, "您的游戏程序需要更新。", 0, 3},
        {3, 1, 8, false, "服务正在更新中，请稍候再试。", 0, 0},
        {4, 0, 8, false, "您的游戏程序太旧了,必须下载新的程序才能玩游戏。", 4, 0},
        {2, 9, 8, false, "服务正在更新中，请稍候再试。", 0, 0},
        {3, 2, 4, false, "服务器繁忙，请稍候再试。", 0, 0},
        {3, 2, 0, false, "服务器繁忙，请稍候再试。", 0, 0},
    };
    for (const auto& row : rows) {
        // Each row gets its own server and connection, because the version and the reply size are
        // part of the server's configuration.
        ServerConfig config = lmtest::TestServerConfig();
        config.versionMajor = row.major;
        config.versionMinor = row.minor;
        config.versionReplyBytes = row.replyBytes;
        Connected<> s(config);
        ASSERT_TRUE(s.connected);
        std::string text;
        int major = 0, minor = 0;
        EXPECT_EQ(s.connection.CheckVersion(text, &major, &minor), row.ok) << row.major << row.minor;
        EXPECT_EQ(text, row.text) << row.major << "." << row.minor << " " << row.replyBytes;
        EXPECT_EQ(major, row.requiredMajor);
        EXPECT_EQ(minor, row.requiredMinor);
    }
}

// ---- proxies -------------------------------------------------------------------------------------
// Sees the proxy socket's handle: it must be handed over, so that only the connection closes it.
class ProxyWatchingConnection : public CGameConnection {
public:
    // After a connect through a proxy this must be INVALID_SOCKET. If both objects kept the
    // handle, it would be closed twice, perhaps after the system had given the number to another
    // socket.
    host::SOCKET ProxyHandle() const { return proxySocket_.m_hSocket; }
};

// Runs one full round through a proxy: write the settings, load them, connect, check the version,
// disconnect. It expects a disconnected connection and leaves it so, which lets callers run
// several kinds in a row on one object. The ASSERT macros need a void function and leave only this
// helper, not the calling test.
void ConnectThrough(int kind, int proxyPort, const std::string& user, const std::string& password,
                    Connected<ProxyWatchingConnection>& s)
{
    const std::string ini = host::JoinPath(host::GetDataFolder(), "GameHall.ini");
    const std::string text = "[PROXY]\nNeed=1\nPort=" + std::to_string(proxyPort) +
                             "\nSock=" + std::to_string(kind) + "\nHost=127.0.0.1\nUser=" + user +
                             "\npwd=" + password + "\n";
    ASSERT_TRUE(host::WriteWholeFile(ini, text));
    s.connection.LoadProxySettings(ini.c_str());
    int failure = 0;
    ASSERT_NE(s.connection.ConnectServer("", "127.0.0.1", s.server->Port(), &failure), 0) << kind;
    EXPECT_EQ(failure, 0);
    EXPECT_EQ(s.connection.ProxyHandle(), host::INVALID_SOCKET) << "the handle went to the connection";
    EXPECT_NE(s.connection.GetSocket(), host::INVALID_SOCKET);
    std::string reply;
    // A version check is a full request and reply, so it shows that data passes through the proxy
    // both ways and not just that the handshake succeeded. Null is accepted for the version
    // outputs.
    EXPECT_TRUE(s.connection.CheckVersion(reply, nullptr, nullptr)) << kind << " " << reply;
    s.connection.Disconnect();
    EXPECT_FALSE(s.connection.IsConnected());
    // The password never reaches the log.
    if (!password.empty()) {
        EXPECT_EQ(frametest::ReadTestLog().find(password), std::string::npos);
    }
}

TEST(GameConnectionNetTsan, EachProxyKindReachesTheServer)
{
    Connected<ProxyWatchingConnection> s;
    ASSERT_TRUE(s.connected);
    s.connection.Disconnect();
    // Random values make the log search meaningful, since the password is unlikely to appear in
    // the log by chance.
    const std::string user = "u" + lmtest::RandomHex(3), password = lmtest::RandomHex(8);

    lmtest::Microsocks socks5(user, password);
    // When the proxy program is not installed the test ends here as skipped, and the kinds after
    // this one are not tried. A program that is present but does not start is a failure.
    if (socks5.Missing())
        GTEST_SKIP() << socks5.Why();
    ASSERT_TRUE(socks5.Ok()) << socks5.Why();
    ConnectThrough(kProxySocks5, socks5.Port(), user, password, s);

    lmtest::DanteServer dante(false);
    if (dante.Missing())
        GTEST_SKIP() << dante.Why();
    ASSERT_TRUE(dante.Ok()) << dante.Why();
    // One proxy serves both SOCKS versions without a login, so SOCKS5 is covered with a user and
    // password above and without them here.
    ConnectThrough(kProxySocks4, dante.Port(), "", "", s);
    ConnectThrough(kProxySocks5, dante.Port(), "", "", s);

    lmtest::Tinyproxy http(user, password, s.server->Port());
    if (http.Missing())
        GTEST_SKIP() << http.Why();
    ASSERT_TRUE(http.Ok()) << http.Why();
    ConnectThrough(kProxyHttp, http.Port(), user, password, s);
}

TEST(GameConnectionNetTsan, Socks4aThroughOpenSshReachesTheServer)
{
    Connected<ProxyWatchingConnection> s;
    ASSERT_TRUE(s.connected);
    s.connection.Disconnect();
    lmtest::SshDynamicForward ssh;
    if (ssh.Missing())
        GTEST_SKIP() << ssh.Why();
    ASSERT_TRUE(ssh.Ok()) << ssh.Why();
    // SOCKS4a has its own kind because it can pass a host name on for the proxy to resolve, which
    // plain SOCKS4 cannot. No user or password is set for this one.
    ConnectThrough(kProxySocks4a, ssh.Port(), "", "", s);
}

TEST(GameConnectionNetTsan, ARefusingProxyGivesKindOneAndOpensNothing)
{
    Connected<> s;
    ASSERT_TRUE(s.connected);
    const std::string user = "u" + lmtest::RandomHex(3), password = lmtest::RandomHex(8);
    lmtest::Microsocks socks5(user, password);
    if (socks5.Missing())
        GTEST_SKIP() << socks5.Why();
    ASSERT_TRUE(socks5.Ok()) << socks5.Why();
    const std::string ini = host::JoinPath(host::GetDataFolder(), "GameHall.ini");
    ASSERT_TRUE(host::WriteWholeFile(ini, "[PROXY]\nNeed=1\nPort=" + std::to_string(socks5.Port()) +
                                              "\nSock=3\nHost=127.0.0.1\nUser=" + user + "\npwd=wrong\n"));
    // The connection is still open at this point, unlike in the other proxy tests, so the failed
    // attempt also shows what becomes of an existing connection.
    s.connection.LoadProxySettings(ini.c_str());
    int failure = 0;
    EXPECT_EQ(s.connection.ConnectServer("", "127.0.0.1", s.server->Port(), &failure), 0);
    // Kind 1 tells the caller that the proxy turned the connection down, here over the wrong
    // password, while the game server itself is still running.
    EXPECT_EQ(failure, 1);
    EXPECT_FALSE(s.connection.IsConnected()) << "the old connection was closed, no new one opened";
}

}  // namespace
