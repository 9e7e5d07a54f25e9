// The socket's request round trip against an echoing peer, next to a plain TCP ping-pong of the
// same bytes (the reference: the ratio is the figure), and bursts of small notifications in one
// read (time per notification must stay flat as the burst grows).
//
// Both peers run in this process on loopback and do the least a peer can do: the raw one sends
// the bytes back, the framed one turns each request unit into a response unit (type 2, new CRC)
// without decoding it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/Socket.h"
#include "host/Thread.h"
#include "host/Window.h"
#include "util/KvxCodec.h"
#include "util/KvxFraming.h"
#include "util/KvxMessage.h"
#include "util/KvxNetUtil.h"
#include "util/KvxSocket.h"

namespace {

// FramedEcho accepts 1 to 4000 payload bytes, so the body plus the 68 bytes that RequestUnitSize
// adds inside the payload must stay within that.
constexpr int kBody = 100;
constexpr char kGreeting[] = "Hello! Game Channel.";

// Owns the loopback listening socket of one run. Peer threads borrow its handle, so every exit
// path of the benchmarks joins them before the listener goes out of scope.
struct Listener {
    host::SOCKET s = host::INVALID_SOCKET;
    int port = 0;
    Listener()
    {
        s = host::CreateTcpSocket();
        host::Ipv4SocketAddress a;
        // Port 0 lets the system pick a free port; getsockname below tells which one it was.
        KvxResolveAddress("127.0.0.1", 0, a.get());
        host::bind(s, a);
        host::listen(s, 4);
        host::getsockname(s, &a);
        // The port comes in network byte order and is swapped by hand: 8080 is 0x1F90, reads as
        // 0x901F on a little-endian machine, and becomes 0x90 | 0x1F00 = 0x1F90.
        const uint16_t p = a.PortNetworkOrder();
        port = (p >> 8) | ((p & 0xFF) << 8);
    }
    ~Listener() { host::closesocket(s); }
};

// A TCP read may return fewer bytes than asked, so the loop goes on until n have arrived. Zero
// (the peer closed) or a negative result gives false, which is how the echo loops learn that the
// client is gone.
bool ReadExactly(host::SOCKET s, uint8_t* out, int n)
{
    int got = 0;
    while (got < n) {
        const int r = host::recv(s, out + got, n - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

bool WriteAll(host::SOCKET s, const uint8_t* data, int n)
{
    int sent = 0;
    while (sent < n) {
        const int r = host::send(s, data + sent, n - sent);
        if (r <= 0)
            return false;
        sent += r;
    }
    return true;
}

// The framed echo: greeting first, then every request unit comes back as a response unit.
void FramedEcho(host::SOCKET listener)
{
    const host::SOCKET c = host::accept(listener, nullptr);
    if (c == host::INVALID_SOCKET)
        return;
    uint8_t word[4];
    std::vector<uint8_t> unit(4 + 4096);
    if (!ReadExactly(c, word, 4))
        return;
    const int32_t g = KvxReadInt32(word);
    std::vector<uint8_t> greeting(static_cast<size_t>(g));
    if (g > 0 && !ReadExactly(c, greeting.data(), g))
        return;
    for (;;) {
        if (!ReadExactly(c, unit.data(), 4))
            break;
        const int32_t length = KvxReadInt32(unit.data());
        // The length counts what follows its own 4 bytes: a 56-byte header and the payload. So 57
        // means one payload byte and 4056 means 4000; a benchmark request has 56 + 168 = 224. Any
        // other length ends the echo before it could overrun the buffer.
        if (length < 57 || length > 4056 || !ReadExactly(c, unit.data() + 4, length))
            break;
        KvxSegmentHeader h;
        // Copied out rather than cast in place, so alignment does not matter. Only the type
        // changes; requestSerial and the other fields go back as they came.
        std::memcpy(&h, unit.data() + 4, sizeof h);
        h.type = kKvxSegmentResponse;
        CKvxBuffer out;
        KvxAppendFrame(&out, h, unit.data() + 60, length - 56, true);
        if (!WriteAll(c, out.GetAt(0), static_cast<int>(out.GetSize())))
            break;
    }
    host::closesocket(c);
}

// Echoes whole blocks of size bytes, so the client must send exactly that many or both sides wait
// for each other.
void RawEcho(host::SOCKET listener, int size)
{
    const host::SOCKET c = host::accept(listener, nullptr);
    if (c == host::INVALID_SOCKET)
        return;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    while (ReadExactly(c, buffer.data(), size) && WriteAll(c, buffer.data(), size)) {
    }
    host::closesocket(c);
}

// Sorts the samples in place and picks by index: of 1000 samples, p50 is element 500 and p99
// element 990. An empty list leaves the counters unset, which ReportRuns turns into 0.
void Percentiles(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Bytes on the wire for one request of kBody bytes, both stages off, with CRC.
int RequestUnitSize()
{
    // The sum is 228. Its 60 is the 4-byte length plus the 56-byte header; the other 68 travel
    // inside the payload. It is kept by hand and must follow the format, or the raw ping-pong
    // would carry a different number of bytes.
    return kBody + 28 + 40 + 60;
}

}  // namespace

static void BM_RequestRoundTrip(benchmark::State& state)
{
    Listener listener;
    std::thread peer(FramedEcho, listener.s);
    host::EnsureMessageQueue();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    if (!socket.Connect("127.0.0.1", listener.port, 5, 0, host::GetCurrentThreadId(), 0, kGreeting,
                        sizeof kGreeting, 1000, 0)) {
        state.SkipWithError("cannot connect");
        // The peer may still be blocked in accept; shutting the listener down lets it return, so
        // that join can finish.
        host::ShutdownSocket(listener.s);
        peer.join();
        return;
    }
    std::vector<uint8_t> body(kBody, 0x5A);
    KvxMessage request{};
    request.header.messageId = 1001;
    request.bodyLength = kBody;
    request.body = body.data();
    KvxRequestInfo info{socket.GetSocket(), 0, 1};
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        KvxMessage response{};
        int timedOut = 0;
        if (!socket.Request(&info, &request, &response, &timedOut, 5000, 0, 0, 1, nullptr, 0)) {
            state.SkipWithError("request failed");
            break;
        }
        // Freed before the clock is read again, so each sample includes the release of the
        // response.
        KvxFreeMessage(&response);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Percentiles(state, us);
    state.counters["wire_bytes"] = RequestUnitSize();
    // Closing comes before the join: the peer waits in ReadExactly for the next unit and leaves
    // its loop only when the connection ends.
    socket.Close();
    peer.join();
}
// Real time, because the peer's share of the work runs on another thread, which this thread's CPU
// time would miss. It also adds /real_time to the run name that Finalize looks up.
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

static void BM_RawTcpPingPong(benchmark::State& state)
{
    const int size = RequestUnitSize();
    Listener listener;
    std::thread peer(RawEcho, listener.s, size);
    const host::SOCKET s = host::CreateTcpSocket();
    host::Ipv4SocketAddress a;
    KvxResolveAddress("127.0.0.1", listener.port, a.get());
    if (!host::ConnectWithTimeout(s, a, 5000)) {
        state.SkipWithError("cannot connect");
        host::ShutdownSocket(listener.s);
        peer.join();
        return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0x5A);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!WriteAll(s, buffer.data(), size) || !ReadExactly(s, buffer.data(), size)) {
            state.SkipWithError("ping-pong failed");
            break;
        }
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Percentiles(state, us);
    state.counters["wire_bytes"] = size;
    host::closesocket(s);
    peer.join();
}
BENCHMARK(BM_RawTcpPingPong)->UseRealTime();

static void BM_NotificationBurst(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Listener listener;
    host::EnsureMessageQueue();
    CKvxSocket socket(nullptr, 0, 0, 0, 1, 4000);
    std::atomic<host::SOCKET> server{host::INVALID_SOCKET};
    // accept blocks, so it waits on its own thread while this one connects; after the join the
    // handle can be read.
    std::thread acceptor([&] { server = host::accept(listener.s, nullptr); });
    if (!socket.Connect("127.0.0.1", listener.port, 5, 0, host::GetCurrentThreadId(), 0, kGreeting,
                        sizeof kGreeting, 1000, 0)) {
        state.SkipWithError("cannot connect");
        host::ShutdownSocket(listener.s);
        acceptor.join();
        return;
    }
    acceptor.join();
    const host::SOCKET peer = server.load();
    uint8_t greeting[4 + sizeof kGreeting];
    // Takes the greeting off the stream before the burst: a 4-byte length and 21 bytes, the
    // terminating zero included.
    ReadExactly(peer, greeting, sizeof greeting);

    // The burst: count notifications of 32 bytes, each one segment.
    CKvxBuffer burst;
    // Built once, outside the timing. Ids and serials step with i, so the third notification has
    // messageId 5002 and serial 3. Each iteration sends the same bytes, so the serials repeat.
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> body(32, static_cast<uint8_t>(i));
        KvxMessage m{};
        m.header.messageId = 5000 + i;
        m.bodyLength = 32;
        m.body = body.data();
        CKvxBuffer work;
        KvxSerializeMessage(m, &work);
        CKvxCodec codec(nullptr, 0, 0, 0);
        codec.Process(&work, kKvxCodecEncode);
        KvxSegmentHeader h{};
        h.type = kKvxSegmentMessage;
        h.requestSerial = i + 1;
        h.segmentIndex = 1;
        h.lastFlag = 1;
        h.segmentSerial = i + 1;
        KvxAppendFrame(&burst, h, work.GetAt(0), static_cast<int>(work.GetSize()), true);
    }
    for (auto _ : state) {
        if (!WriteAll(peer, burst.GetAt(0), static_cast<int>(burst.GetSize()))) {
            state.SkipWithError("write failed");
            break;
        }
        int got = 0;
        while (got < count) {
            host::MSG msg;
            // Posts are taken without blocking; only an empty queue leads to a wait, of at most
            // 1000 ms, before the next look. Messages of other kinds are removed but not counted.
            if (!host::PeekMessage(&msg, 0, 0, 0, host::PM_REMOVE)) {
                host::MsgWaitForMultipleObjects(0, nullptr, host::FALSE, 1000, host::QS_ALLINPUT);
                continue;
            }
            if (msg.message == WM_KVX_NOTIFY) {
                KvxFreeNotifyPost(msg.message, msg.wParam, msg.lParam);
                ++got;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    // An inverted rate is time per item: 10 bursts of 100 in 1 ms give 1 µs each.
    state.counters["ns_per_notification"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    socket.Close();
    host::closesocket(peer);
}
BENCHMARK(BM_NotificationBurst)->Arg(100)->Arg(500)->UseRealTime();

namespace {

// Prints the usual table, then the round trip's time against the raw ping-pong with its goal.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the medians stand for the pair.
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (run.iterations <= 0 || (aggregate && run.aggregate_name != "median"))
                continue;
            // The key has no aggregate suffix, so with repetitions the median overwrites what the
            // single runs stored under the same name.
            Figures& f = figures_[run.run_name.str()];
            f.seconds = run.GetAdjustedRealTime();
            auto p50 = run.counters.find("p50_us");
            f.p50 = p50 == run.counters.end() ? 0 : static_cast<double>(p50->second);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        PrintRatio("BM_RequestRoundTrip/real_time", "BM_RawTcpPingPong/real_time", 1.5);
    }

private:
    struct Figures {
        // Holds the time per iteration in the run's own unit, nanoseconds by default. Both runs of
        // the pair use the same unit, so it cancels out in the ratio.
        double seconds = 0;
        double p50 = 0;
    };

    // Prints nothing if either run is absent, for instance filtered out on the command line. Only
    // the time ratio is judged: 60 µs against 50 µs gives 1.20, "ok" for a goal of 1.50; the p50
    // ratio is shown for information.
    void PrintRatio(const std::string& ours, const std::string& reference, double goal)
    {
        auto a = figures_.find(ours);
        auto b = figures_.find(reference);
        if (a == figures_.end() || b == figures_.end() || b->second.seconds <= 0)
            return;
        const double ratio = a->second.seconds / b->second.seconds;
        const double p50 = b->second.p50 > 0 ? a->second.p50 / b->second.p50 : 0;
        std::printf("time %s / %s = %.2f (p50 %.2f) (goal <= %.2f) %s\n", ours.c_str(), reference.c_str(),
                    ratio, p50, goal, ratio <= goal ? "ok" : "ABOVE GOAL");
    }

    std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
