// The protection password on the safe box: the query hands out a fresh number, a take must
// carry the digest of the password and that number, each number serves one take, and three
// wrong digests lock the take.
#include <gtest/gtest.h>

#include <string>

#include "server/ServerIds.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxMessage.h"
#include "util/KvxProtectionDigest.h"

namespace {

using namespace serverids;
using lmtest::SendServerRequest;

constexpr char kPassword[] = "0012345678909";
constexpr int32_t kUser = 11;

class ServerProtectionNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServerConfig config = lmtest::TestServerConfig();
        config.protectionAnswer = kPassword;
        config.roomMaxSilver = 1000000;
        server = std::make_unique<lmtest::InProcessServer>(config);
        client = lmtest::MakeTestClientSocket();
        ASSERT_TRUE(lmtest::ConnectTestClient(*client, server->Port()));
        std::vector<uint8_t> enter(108, 0);
        KvxWriteInt32(enter.data(), kUser);
        KvxWriteInt32(enter.data() + 12, 1);
        ASSERT_EQ(SendServerRequest(*client, kEnterGame, enter.data(), 108, true).code, kCodeEntered);
        lmtest::CollectNotices(0, 200);
    }
    void TearDown() override
    {
        if (client)
            client->Close();
    }
    // The number of a fresh query.
    int32_t Query()
    {
        std::vector<uint8_t> body(76, 0);
        KvxWriteInt32(body.data(), kUser);
        const auto r = SendServerRequest(*client, kQuerySafeBoxProtection, body.data(), 76, true);
        EXPECT_EQ(r.code, kCodeDone);
        EXPECT_EQ(r.body.size(), 24u);
        if (r.body.size() < 8)
            return 0;
        EXPECT_EQ(KvxReadInt32(r.body.data()), 1);
        return KvxReadInt32(r.body.data() + 4);
    }
    // The digest goes as a word at +24; text, when given, is written over it as another client might.
    int32_t Take(int32_t amount, int32_t digest, const std::string& text = "")
    {
        std::vector<uint8_t> body(112, 0);
        KvxWriteInt32(body.data(), kUser);
        KvxWriteInt32(body.data() + 20, amount);
        KvxWriteInt32(body.data() + 24, digest);
        text.copy(reinterpret_cast<char*>(body.data() + 24), 23);
        KvxWriteInt32(body.data() + 84, 2);
        return SendServerRequest(*client, kTransferFromSafeBox, body.data(), 112, true).code;
    }
    int32_t Box()
    {
        std::vector<uint8_t> body(76, 0);
        KvxWriteInt32(body.data(), kUser);
        const auto r = SendServerRequest(*client, kQuerySafeBox, body.data(), 76, true);
        return r.body.size() >= 4 ? KvxReadInt32(r.body.data()) : -1;
    }
    static int32_t Digest(int32_t number) { return ComputeProtectionDigest(kPassword, number); }

    std::unique_ptr<lmtest::InProcessServer> server;
    std::unique_ptr<CKvxSocket> client;
};

TEST_F(ServerProtectionNet, EachNumberServesOneTakeAndThreeFailuresLock)
{
    const int32_t box = Box();
    EXPECT_EQ(Take(100, Digest(0)), kCodeBadArgument) << "no number asked for yet";

    const int32_t n = Query();
    EXPECT_EQ(Take(100, Digest(n)), kCodeDone);
    EXPECT_EQ(Box(), box - 100);
    EXPECT_EQ(Take(100, Digest(n)), kCodeBadArgument) << "the number was used";

    const struct {
        const char* name;
        int32_t (*digest)(int32_t n);
        bool asText;
    } wrong[] = {{"the digest plus one", [](int32_t v) { return Digest(v) + 1; }, false},
                 {"the digest as decimal text", [](int32_t v) { return Digest(v); }, true}};
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.name);
        const int32_t d = w.digest(Query());
        EXPECT_EQ(Take(100, d, w.asText ? std::to_string(d) : ""), kCodeBadArgument);
    }
    // Three failures since the last success: even the right digest is refused now.
    EXPECT_EQ(Take(100, Digest(Query())), kCodeProtectionLocked);
    EXPECT_EQ(Box(), box - 100);
}

}  // namespace
