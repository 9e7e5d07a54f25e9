// The map with CMap's iteration order, against a model of that order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/OrderedMap.h"

namespace {

using host::OrderedMap;

// CMap's order: ascending bucket ((key >> 4) % 17), newest entry first within a bucket.
std::vector<int> ModelOrder(const std::vector<std::pair<int, long>>& insertions)
{
    std::vector<std::pair<int, long>> entries = insertions;  // key, insertion serial
    // The key is made unsigned before the shift, which gives negative keys a bucket too: -50
    // becomes 4294967246, shifted 268435452, modulo 17 bucket 12. Signed arithmetic would give -4.
    // Within a bucket the higher serial, the later insertion, comes first.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const unsigned ba = (static_cast<unsigned>(a.first) >> 4) % 17;
        const unsigned bb = (static_cast<unsigned>(b.first) >> 4) % 17;
        return ba != bb ? ba < bb : a.second > b.second;
    });
    std::vector<int> keys;
    for (const auto& e : entries) {
        keys.push_back(e.first);
    }
    return keys;
}

TEST(OrderedMap, IterationFollowsBucketsThenNewestFirst)
{
    OrderedMap<int, int> map;
    // 1000001 >> 4 is 62500, and 62500 % 17 is 8, so this key comes last.
    for (int key : {0, 7, 14, 16, 272, 1000001}) {
        map[key] = key * 2;
    }
    // 0, 7, 14 -> bucket 0 (newest first); 16 -> 1; 272 = 17 * 16 -> bucket 0 too.
    std::vector<int> order;
    for (auto& e : map) {
        order.push_back(e.key);
        EXPECT_EQ(e.value, e.key * 2);
    }
    EXPECT_EQ(order, (std::vector<int>{272, 14, 7, 0, 16, 1000001}));
    map[7] = 99;  // replacing a value keeps its place
    EXPECT_EQ(map.begin()->key, 272);
    EXPECT_EQ(*map.Find(7), 99);
}

TEST(OrderedMap, RandomOperationsMatchTheModel)
{
    // The fixed seed repeats the same operations on each run, so a reported step can be reached
    // again.
    std::mt19937 random(20261221);
    OrderedMap<int, long> map;
    std::vector<std::pair<int, long>> model;
    long serial = 0;
    for (int step = 0; step < 5000; ++step) {
        // Keys run from -50 to 349. So small a range makes repeated keys, and removals that hit,
        // frequent.
        const int key = static_cast<int>(random() % 400) - 50;  // negative ids too
        auto it = std::find_if(model.begin(), model.end(), [key](const auto& e) { return e.first == key; });
        if (random() % 3 == 0) {
            EXPECT_EQ(map.RemoveKey(key), it != model.end());
            if (it != model.end()) {
                model.erase(it);
            }
        } else {
            map.SetAt(key, serial);
            // A key already present keeps its old serial, because setting its value must not move
            // it. After a removal the key is added with a new serial and counts as the newest of
            // its bucket.
            if (it == model.end()) {
                model.emplace_back(key, serial);
            }
            ++serial;
        }
        // The whole order is compared every 97 steps; the result of RemoveKey is checked on each
        // removal.
        if (step % 97 == 0) {
            std::vector<int> order;
            for (auto& e : map) {
                order.push_back(e.key);
            }
            ASSERT_EQ(order, ModelOrder(model)) << "step " << step;
        }
    }
    EXPECT_EQ(map.GetCount(), model.size());
}

TEST(OrderedMap, EraseWhileIteratingAndRemoveAll)
{
    OrderedMap<int, int> map;
    for (int i = 0; i < 100; ++i) {
        map[i * 3] = i;
    }
    for (auto it = map.begin(); it != map.end();) {
        // erase returns the iterator after the removed entry, so the loop header has no increment
        // of its own. The values 0 to 99 lose their 50 odd ones.
        it = it->value % 2 ? map.erase(it) : ++it;
    }
    EXPECT_EQ(map.GetCount(), 50u);
    for (auto& e : map) {
        EXPECT_EQ(e.value % 2, 0);
    }
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_TRUE(map.InitHashTable(31)) << "an empty map may change its table size";
    map[1] = 1;
    // With one entry in the map the table size is fixed and the call is refused.
    EXPECT_FALSE(map.InitHashTable(17));
    int value = 0;
    EXPECT_TRUE(map.Lookup(1, value));
    EXPECT_FALSE(map.Lookup(2, value));
}

TEST(OrderedMap, TextKeysHashLikeTheCompiledProgram)
{
    // The hash starts from 0, so ":0" gives 58 * 33 + 48 = 1962.
    host::CMapHashKey hash;
    // h = h * 33 + c with each byte as a signed char.
    EXPECT_EQ(hash(std::string(":0")), static_cast<std::uint32_t>(':' * 33 + '0'));
    const std::string gbk = "\xB0\xA1";
    // As signed chars the bytes are -80 and -95, so the sum is -80 * 33 - 95 = -2735, or
    // 4294964561 unsigned. Unsigned bytes would give 5969 and another place in the iteration
    // order.
    const std::uint32_t expected = static_cast<std::uint32_t>(
        static_cast<int>(static_cast<signed char>('\xB0')) * 33 + static_cast<signed char>('\xA1'));
    EXPECT_EQ(hash(gbk), expected);
    OrderedMap<std::string, int> peers;
    peers["127.0.0.1:5000"] = 1;
    peers[":0"] = 2;
    EXPECT_EQ(peers.GetCount(), 2u);
    EXPECT_EQ(*peers.Find(":0"), 2);
}

}  // namespace
