// The local game server: whole games played by four robot clients on loopback (games per
// second) next to the same games on the rules engine alone (the same robots' play and seed;
// the ratio is the figure), and the round trip of one request (201130) next to a plain TCP
// ping-pong of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/Socket.h"
#include "host/SocketPoll.h"
#include "rules/GameLogic.h"
#include "rules/ThrowRequest.h"
#include "server/RequestEncoder.h"
#include "server/RobotPolicy.h"
#include "server/ServerIds.h"
#include "server/ServerStream.h"
#include "tests/support/ServerFixture.h"
#include "util/KvxLog.h"
#include "util/KvxMessage.h"
#include "util/KvxNetUtil.h"

namespace {

using namespace serverids;
// Both the server run and the in-process run play this many games per call, so their rates cover
// the same amount of play.
constexpr int kGames = 20;
constexpr uint32_t kSeed = 7;  // the test server's table 0 draws from this seed

// Reads the steady clock, so a change of the system time cannot distort a sample. Callers that
// want microseconds multiply by 1e6.
double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Games on CGameLogic alone, played as the server plays its robots; returns the games played.
int PlayInProcess(int games)
{
    CGameLogic logic;
    // The engine is new and seeded afresh on each call, so repeated calls start from the same
    // generator state instead of going on from the last game.
    logic.SeedTableGenerator(kSeed);
    // User ids are 101 plus the seat, which is also how the requests below and the robot clients
    // of the server run are numbered.
    for (int seat = 0; seat < 4; ++seat)
        logic.AddSeatedUser(new TableUser(101 + seat, seat));
    int played = 0;
    for (int game = 0; game < games; ++game) {
        int outSeat = -1;
        // A refused start ends the run early. The function then returns fewer games than asked,
        // which is why callers divide by the returned count.
        if (logic.CheckStartConditions(&outSeat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, INT32_MIN, INT32_MAX,
                                       INT32_MAX, INT32_MAX, 0, 0, 0) != kStartOk)
            break;
        for (int seat = 0; seat < 4; ++seat)
            logic.SetSeatTurnSeconds(seat, logic.ThrowSeconds());
        // The cap bounds a game in which AfterThrow never reports the end. Such a game is still
        // settled, reset and counted below.
        for (int action = 0; action < 4000; ++action) {
            const int seat = logic.GetCurrentSeat();
            int32_t hand[kRecordHandCards];
            // The whole fixed-size buffer goes to ChooseRobotThrow without a card count, so it is
            // filled with -1 before the hand is listed.
            FillMinusOne(hand, kRecordHandCards);
            logic.ListHand(seat, hand, kRecordHandCards);
            const CardCombination onTable = logic.GetStatus()->tableCombination;
            CardCombination chosen;
            // There are two ways to reach the pass below: the robot finds no throw, or
            // ValidateThrow refuses the one it chose. An accepted throw leaves through break or
            // continue.
            if (ChooseRobotThrow(logic, hand, kRecordHandCards, onTable, &chosen)) {
                ThrowRequest request;
                std::memset(&request, 0, sizeof request);
                request.userId = 101 + seat;
                request.seat = seat;
                // The seat to act after this one is the one GetPrevSeat gives, not seat + 1.
                request.nextSeat = logic.GetPrevSeat(seat);
                request.combination = chosen;
                if (logic.ValidateThrow(&request)) {
                    logic.ApplyThrow(&request);
                    logic.OnThrowBonus(&request);
                    if (logic.AfterThrow(&request))
                        break;
                    continue;
                }
            }
            PassRequest pass;
            std::memset(&pass, 0, sizeof pass);
            pass.userId = 101 + seat;
            pass.chair = seat;
            pass.leadSeat = logic.GetStatus()->tableSeat;
            logic.AfterPass(&pass, sizeof pass);
        }
        GameResult result;
        std::memset(&result, 0, sizeof result);
        // The pointer is to the base part, but the size passed is that of the whole GameResult.
        logic.FinishGame(&result.base, sizeof result, 0, 0, nullptr);
        // The reset comes after the settlement and before the next start check, so each game is
        // settled on its own state.
        logic.ResetRound(0);
        ++played;
    }
    return played;
}

// Four robot clients on one table of a server in this process.
double ServerGamesPerSecond(int games)
{
    ServerConfig config = lmtest::TestServerConfig();
    config.seed = kSeed;
    lmtest::InProcessServer server(config);
    // Declared after the server, so the clients are destroyed first on every return path,
    // including the early one for a failed client.
    std::vector<std::unique_ptr<lmtest::RobotClient>> clients;
    for (int chair = 0; chair < 4; ++chair)
        clients.push_back(std::make_unique<lmtest::RobotClient>(101 + chair, 0, chair, games));
    // Building the server and the client objects is not timed; starting the clients and playing
    // the games is.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& c : clients)
        c->Start(server.Port());
    // One client that times out or reports an error voids the whole run. The 0 returned here is
    // what BM_ServerGame takes as failure.
    for (auto& c : clients)
        if (!c->Wait(600000) || !c->Error().empty())
            return 0;
    return games / Seconds(t0);
}

// Sorts the caller's samples in place, so their time order is lost. With 200 samples p50 is
// element 100 and p99 is element 198 (200 * 99 / 100). An empty vector sets no counters, so
// callers must not read them in that case.
void Percentiles(benchmark::State& state, std::vector<double>& us, const char* prefix)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters[std::string(prefix) + "p50_us"] = us[us.size() / 2];
    state.counters[std::string(prefix) + "p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// The wire bytes of one 201130 request and its reply.
void RoundTripSizes(int* requestBytes, int* replyBytes)
{
    const std::vector<uint8_t> keys = lmtest::TestKeyTable();
    // Encoder and stream both take the third block of the test key table;
    // BM_ServerRoundTripBareClient uses the same block for its live requests.
    CRequestEncoder encoder(keys.data() + 2 * kKeyBlockSize);
    std::vector<uint8_t> request;
    // The 32 zero bytes have the same length as the head sent by the round-trip benchmarks, so the
    // sizes found here fit their traffic.
    uint8_t head[32] = {};
    encoder.AppendRequest(kQueryGameInProgress, 1, head, sizeof head, &request);
    CServerStream stream(keys.data() + 2 * kKeyBlockSize, 0x100);
    std::vector<uint8_t> reply;
    const uint8_t word[4] = {};
    stream.EncodeResponse(1, kCodeDone, word, 4, &reply);
    *requestBytes = static_cast<int>(request.size());
    *replyBytes = static_cast<int>(reply.size());
}

// send may take only part of the bytes, so the loop goes on from where it stopped until all n are
// handed over.
bool WriteAll(host::SOCKET s, const uint8_t* p, int n)
{
    while (n > 0) {
        const int k = host::send(s, p, n);
        if (k <= 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

// TCP keeps no message borders, so a reply can arrive in pieces. A result of 0 from recv means the
// other side has closed, and counts as failure like an error does.
bool ReadExactly(host::SOCKET s, uint8_t* p, int n)
{
    while (n > 0) {
        const int k = host::recv(s, p, n);
        if (k <= 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

// A plain TCP ping-pong: requestBytes out, replyBytes back, count times.
std::vector<double> RawPingPong(int count, int requestBytes, int replyBytes)
{
    int port = 0;
    const host::SOCKET listener = host::CreateTcpSocket();
    host::Ipv4SocketAddress any;
    any.Set(0x0100007F, 0);
    host::Ipv4SocketAddress bound;
    host::bind(listener, any);
    host::listen(listener, 1);
    host::getsockname(listener, &bound);
    // Swaps the two bytes into host order: port 8080 (0x1F90) is read as 0x901F, giving 0x90 |
    // 0x1F00 = 0x1F90.
    port = (bound.PortNetworkOrder() >> 8) | ((bound.PortNetworkOrder() & 0xFF) << 8);
    // The thread uses this function's locals by reference, so it must be joined before they go
    // away. The socket is already listening, so a connect that comes before accept waits in the
    // backlog.
    std::thread peer([&] {
        const host::SOCKET s = host::accept(listener, nullptr);
        // Both ends turn off Nagle's delay, so small messages go out at once and the samples do
        // not include waiting for more data.
        host::SetSocketNoDelay(s, true);
        std::vector<uint8_t> in(static_cast<size_t>(requestBytes));
        std::vector<uint8_t> out(static_cast<size_t>(replyBytes), 0x33);
        // Answers only after a complete request and runs until the client closes its socket, which
        // makes ReadExactly return false.
        while (ReadExactly(s, in.data(), requestBytes) && WriteAll(s, out.data(), replyBytes)) {
        }
        host::closesocket(s);
    });
    const host::SOCKET s = host::CreateTcpSocket();
    host::Ipv4SocketAddress a;
    KvxResolveAddress("127.0.0.1", port, a.get());
    std::vector<double> us;
    if (host::ConnectWithTimeout(s, a, 5000)) {
        host::SetSocketNoDelay(s, true);
        std::vector<uint8_t> out(static_cast<size_t>(requestBytes), 0x5A);
        std::vector<uint8_t> in(static_cast<size_t>(replyBytes));
        for (int i = 0; i < count; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            // A failed exchange ends the series; the samples taken so far are still returned.
            if (!WriteAll(s, out.data(), requestBytes) || !ReadExactly(s, in.data(), replyBytes))
                break;
            us.push_back(Seconds(t0) * 1e6);
        }
    }
    // Must come before the join: the peer sits in recv and leaves its loop only when this end
    // closes.
    host::closesocket(s);
    peer.join();
    host::closesocket(listener);
    return us;
}

}  // namespace

static void BM_InProcessGame(benchmark::State& state)
{
    double seconds = 0;
    int games = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        games += PlayInProcess(kGames);
        seconds += Seconds(t0);
    }
    // Computed by hand because one iteration plays a whole batch of games, so a rate over
    // iterations would not be games per second.
    state.counters["games_per_s"] = games / seconds;
}
BENCHMARK(BM_InProcessGame)->Iterations(3)->UseRealTime();

static void BM_ServerGame(benchmark::State& state)
{
    double rate = 0;
    for (auto _ : state)
        rate = ServerGamesPerSecond(kGames);
    if (rate == 0) {
        state.SkipWithError("the robot clients failed");
        return;
    }
    // The reference is played after the measured loop, so it does not add to the benchmark's own
    // time.
    const auto t0 = std::chrono::steady_clock::now();
    const int games = PlayInProcess(kGames);
    const double reference = games / Seconds(t0);
    state.counters["games_per_s"] = rate;
    state.counters["in_process_games_per_s"] = reference;
    // How many times faster the bare engine is: 2000 games/s in process against 500 through the
    // server gives 4.
    state.counters["ratio"] = reference / rate;
}
BENCHMARK(BM_ServerGame)->Iterations(1)->UseRealTime();

static void BM_ServerRoundTrip(benchmark::State& state)
{
    lmtest::InProcessServer server(lmtest::TestServerConfig());
    auto client = lmtest::MakeTestClientSocket();
    if (!lmtest::ConnectTestClient(*client, server.Port())) {
        state.SkipWithError("cannot connect");
        return;
    }
    uint8_t head[32] = {};
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = lmtest::SendServerRequest(*client, kQueryGameInProgress, head, sizeof head, true);
        if (!r.ok) {
            state.SkipWithError("request failed");
            break;
        }
        us.push_back(Seconds(t0) * 1e6);
    }
    client->Close();
    int requestBytes = 0;
    int replyBytes = 0;
    RoundTripSizes(&requestBytes, &replyBytes);
    // Takes at least 200 plain exchanges, so a short run still gets a usable p99: 50 requests are
    // set against 200 exchanges, 3000 against 3000.
    std::vector<double> raw =
        RawPingPong(static_cast<int>(std::max<size_t>(us.size(), 200)), requestBytes, replyBytes);
    Percentiles(state, us, "");
    Percentiles(state, raw, "raw_");
    // Percentiles sets no counter for an empty vector, so the ratio is formed only when both sides
    // have samples.
    if (!us.empty() && !raw.empty())
        state.counters["ratio_p50"] = state.counters["p50_us"] / state.counters["raw_p50_us"];
    state.counters["wire_bytes"] = requestBytes + replyBytes;
}
BENCHMARK(BM_ServerRoundTrip)->UseRealTime();

// The same request from a client without the socket class (encoder and blocking reads): what
// the server's side of the round trip costs.
static void BM_ServerRoundTripBareClient(benchmark::State& state)
{
    lmtest::InProcessServer server(lmtest::TestServerConfig());
    const host::SOCKET s = host::CreateTcpSocket();
    host::Ipv4SocketAddress a;
    KvxResolveAddress("127.0.0.1", server.Port(), a.get());
    if (!host::ConnectWithTimeout(s, a, 5000)) {
        state.SkipWithError("cannot connect");
        return;
    }
    host::SetSocketNoDelay(s, true);
    const std::vector<uint8_t> keys = lmtest::TestKeyTable();
    CRequestEncoder encoder(keys.data() + 2 * kKeyBlockSize);
    std::vector<uint8_t> greeting;
    CRequestEncoder::AppendGreeting(&greeting);
    // The greeting is sent once per connection, ahead of the first request.
    WriteAll(s, greeting.data(), static_cast<int>(greeting.size()));
    int requestBytes = 0;
    int replyBytes = 0;
    RoundTripSizes(&requestBytes, &replyBytes);
    // Each read takes exactly the size worked out by RoundTripSizes, so that size must equal the
    // server's real reply. Otherwise the next read would start inside the wrong message.
    std::vector<uint8_t> in(static_cast<size_t>(replyBytes));
    uint8_t head[32] = {};
    std::vector<double> us;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        encoder.AppendRequest(kQueryGameInProgress, 1, head, sizeof head, &out);
        // The request is encoded before this clock starts, so the percentiles leave the encoding
        // out, although the benchmark's own time per iteration includes it.
        const auto t0 = std::chrono::steady_clock::now();
        if (!WriteAll(s, out.data(), static_cast<int>(out.size())) ||
            !ReadExactly(s, in.data(), replyBytes)) {
            state.SkipWithError("round trip failed");
            break;
        }
        us.push_back(Seconds(t0) * 1e6);
    }
    Percentiles(state, us, "");
    host::closesocket(s);
}
BENCHMARK(BM_ServerRoundTripBareClient)->UseRealTime();

static void BM_RawTcpPingPong(benchmark::State& state)
{
    int requestBytes = 0;
    int replyBytes = 0;
    RoundTripSizes(&requestBytes, &replyBytes);
    std::vector<double> us;
    for (auto _ : state) {
        // Each call opens a new connection; its set-up is not part of the samples, which time
        // single exchanges.
        std::vector<double> one = RawPingPong(1000, requestBytes, replyBytes);
        us.insert(us.end(), one.begin(), one.end());
    }
    Percentiles(state, us, "");
    state.counters["wire_bytes"] = requestBytes + replyBytes;
}
BENCHMARK(BM_RawTcpPingPong)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    KvxLogInit(nullptr, kKvxLogCrLf);  // no log file: the server's lines would be measured too
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
