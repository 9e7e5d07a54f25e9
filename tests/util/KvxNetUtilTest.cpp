#include "util/KvxNetUtil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/Socket.h"

namespace {

std::string Dotted(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

TEST(KvxNetUtil, ResolveAddressForms)
{
    sockaddr_in a;
    ASSERT_EQ(KvxResolveAddress("", 8080, &a), 1);
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(Dotted(a), "0.0.0.0");
    EXPECT_EQ(ntohs(a.sin_port), 8080);
    ASSERT_EQ(KvxResolveAddress("192.168.10.20", 21, &a), 1);
    EXPECT_EQ(Dotted(a), "192.168.10.20");
    EXPECT_EQ(ntohs(a.sin_port), 21);
    // From the hosts file, no name server asked.
    ASSERT_EQ(KvxResolveAddress("localhost", 1, &a), 1);
    EXPECT_EQ(Dotted(a), "127.0.0.1");

    errno = 0;
    EXPECT_EQ(KvxResolveAddress(std::string(300, 'a').c_str(), 80, &a), 0);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(KvxResolveAddress("127.0.0.1", 70000, &a), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(KvxResolveAddress("127.0.0.1", -1, &a), 0);
}

// A failure sets the sockets' error, so a stale WSAEWOULDBLOCK never reads as "in progress".
TEST(KvxNetUtil, ResolveFailureSetsTheSocketError)
{
    sockaddr_in a;
    const std::string tooLong(300, 'a');
    for (const std::pair<const char*, int>& c :
         {std::pair<const char*, int>{tooLong.c_str(), 80}, {"127.0.0.1", 70000}}) {
        host::WSASetLastError(host::WSAEWOULDBLOCK);
        EXPECT_EQ(KvxResolveAddress(c.first, c.second, &a), 0);
        EXPECT_EQ(host::WSAGetLastError(), host::WSAEINVAL);
    }
}

// The kernel's own list: Ethernet interfaces (type 1) that are not loopback, those with a device
// (physical adapters) first, each group by name.
std::vector<std::string> SysfsEthernetAddresses()
{
    std::map<std::pair<int, std::string>, std::string> ordered;
    DIR* dir = opendir("/sys/class/net");
    if (!dir)
        return {};
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string base = "/sys/class/net/" + name + "/";
        std::ifstream type(base + "type"), address(base + "address"), flags(base + "flags");
        int t = 0;
        std::string mac, f;
        type >> t;
        address >> mac;
        flags >> f;
        const bool physical = access((base + "device").c_str(), F_OK) == 0;
        if (t == 1 && !(std::stoul(f, nullptr, 16) & 0x8))  // IFF_LOOPBACK
            ordered[{physical ? 0 : 1, name}] = mac;
    }
    closedir(dir);
    std::vector<std::string> result;
    for (const auto& kv : ordered)
        result.push_back(kv.second);
    return result;
}

std::string MacText(const uint8_t* p)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
    return text;
}

TEST(KvxNetUtil, MacAddressesMatchTheKernelsList)
{
    const std::vector<std::string> expected = SysfsEthernetAddresses();
    uint8_t buffer[128 + 6];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    const int count = GetMacAddresses(buffer, 128);
    ASSERT_GE(count, 0);
    const size_t fits = std::min<size_t>(expected.size(), 128 / 6);
    ASSERT_EQ(static_cast<size_t>(count), fits);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(MacText(buffer + 6 * i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(buffer[128], 0xEE);
    // The capacity bounds what is written.
    if (!expected.empty()) {
        uint8_t one[8];
        std::fill(std::begin(one), std::end(one), 0xEE);
        EXPECT_EQ(GetMacAddresses(one, 7), 1);
        EXPECT_EQ(one[6], 0xEE);
        EXPECT_EQ(GetMacAddresses(one, 5), 0);
    }
}

class KvxNetUtilNet : public testing::Test {
protected:
    void SetUp() override
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener_, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener_, 4), 0);
        socklen_t length = sizeof address_;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length);
    }
    void TearDown() override
    {
        if (listener_ >= 0)
            close(listener_);
    }

    int Connect()
    {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0);
        return s;
    }

    int listener_ = -1;
    sockaddr_in address_{};
};

TEST_F(KvxNetUtilNet, ConnectTimeProbesTheTcpState)
{
    EXPECT_EQ(KvxGetConnectTime(-1), -1);
    const int client = Connect();
    const int server = accept(listener_, nullptr, nullptr);
    ASSERT_GE(server, 0);
    KvxNoteConnected(client);
    EXPECT_EQ(KvxGetConnectTime(client), 0);
    EXPECT_TRUE(KvxIsSocketConnected(client));
    EXPECT_TRUE(KvxIsSocketConnected(server));  // first seen now

    // Peer closed: still connected until closed here.
    close(server);
    usleep(20000);
    EXPECT_TRUE(KvxIsSocketConnected(client));

    // Descriptor 0 is an ordinary socket.
    const int savedStdin = dup(0);
    ASSERT_EQ(dup2(client, 0), 0);
    EXPECT_EQ(KvxGetConnectTime(0), 0);
    dup2(savedStdin, 0);
    close(savedStdin);

    close(client);
    EXPECT_EQ(KvxGetConnectTime(client), -1);  // closed descriptor
    EXPECT_FALSE(KvxIsSocketConnected(client));

    const int fresh = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(KvxGetConnectTime(fresh), -1);  // never connected
    close(fresh);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(KvxGetConnectTime(pair[0]), -1);  // not TCP
    close(pair[0]);
    close(pair[1]);
    EXPECT_EQ(KvxGetConnectTime(listener_), -1);  // listening, not connected
}

TEST_F(KvxNetUtilNet, ReusedDescriptorDoesNotInheritTheOldTime)
{
    const int first = Connect();
    const int accepted1 = accept(listener_, nullptr, nullptr);
    KvxNoteConnected(first);
    const int number = first;
    close(first);
    close(accepted1);
    const int second = Connect();
    const int accepted2 = accept(listener_, nullptr, nullptr);
    if (second != number)
        dup2(second, number);
    EXPECT_EQ(KvxGetConnectTime(number), 0);
    close(number);
    if (second != number)
        close(second);
    close(accepted2);
}

}  // namespace
