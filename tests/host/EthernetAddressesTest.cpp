// The adapters' addresses from a folder laid out as /sys/class/net.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/NetInfo.h"
#include "host/Paths.h"

namespace {

// Builds a small imitation of /sys/class/net and checks which addresses are read from it and in
// what order. Adapter writes one adapter's type and address files, plus a device folder that marks
// it as physical. The addresses come back packed six bytes apiece, and FirstBytes reduces them to
// one telling number each, so the order can be compared as a short list.
void Adapter(const std::string& root, const std::string& name, const std::string& type,
             const std::string& address, bool device)
{
    const std::string dir = root + "/" + name;
    ASSERT_TRUE(host::CreateFolders(dir));
    ASSERT_TRUE(host::WriteWholeFile(dir + "/type", type + "\n"));
    ASSERT_TRUE(host::WriteWholeFile(dir + "/address", address + "\n"));
    if (device) {
        ASSERT_TRUE(host::CreateFolders(dir + "/device"));
    }
}

// Takes the last byte of each address, at offsets 5, 11, 17 and so on: aa:bb:cc:dd:ee:03 gives 3.
// The buffer must hold at least n addresses.
std::vector<int> FirstBytes(const uint8_t* a, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(a[i * 6 + 5]);
    return out;
}

TEST(EthernetAddresses, PhysicalFirstByNameThenTheRest)
{
    const std::string root = host::GetDataFolder() + "/net";
    Adapter(root, "lo", "772", "00:00:00:00:00:00", false);
    Adapter(root, "br-1", "1", "02:00:00:00:00:01", false);
    Adapter(root, "wlp2s0", "1", "aa:bb:cc:dd:ee:02", true);
    Adapter(root, "enp1s0", "1", "aa:bb:cc:dd:ee:03", true);
    Adapter(root, "veth9", "1", "02:00:00:00:00:04", false);
    Adapter(root, "ib0", "32", "80:00:00:00:00:05", true);  // not Ethernet
    Adapter(root, "broken", "1", "not an address", true);
    uint8_t buffer[128] = {};
    ASSERT_EQ(host::GetEthernetAddressesFrom(root.c_str(), buffer, sizeof(buffer)), 4);
    // enp1s0 and wlp2s0 have a device folder and give 3, 2; br-1 and veth9 follow with 1, 4. Types
    // 772 and 32 and the unreadable address drop out.
    EXPECT_EQ(FirstBytes(buffer, 4), (std::vector<int>{3, 2, 1, 4}));
    EXPECT_EQ(buffer[0], 0xAA);

    // A bridge that comes and goes leaves the physical adapters where they were.
    Adapter(root, "a-bridge", "1", "02:00:00:00:00:06", false);
    ASSERT_EQ(host::GetEthernetAddressesFrom(root.c_str(), buffer, sizeof(buffer)), 5);
    // a-bridge sorts first by name but has no device folder, so its 6 comes third.
    EXPECT_EQ(FirstBytes(buffer, 3), (std::vector<int>{3, 2, 6}));

    // Only whole addresses that fit are written.
    EXPECT_EQ(host::GetEthernetAddressesFrom(root.c_str(), buffer, 13), 2);
    // A missing folder gives -1, which keeps it apart from a folder without adapters.
    EXPECT_EQ(host::GetEthernetAddressesFrom((root + "/none").c_str(), buffer, sizeof(buffer)), -1);
    EXPECT_GE(host::GetEthernetAddresses(buffer, sizeof(buffer)), 0);
}

}  // namespace
