// Benchmarks of the utility library's hot paths, each next to its reference in the same run:
//   BM_Crc32/4000, /320  vs BM_ZlibCrc32/4000, /320 (zlib's crc32() on the same frames);
//   BM_Crc32Portable     the same with the carry-less multiply hidden (the braided lanes)
//   BM_AesEcb/4096       vs BM_OpenSslAesEcb/4096  (OpenSSL EVP AES-128-ECB, table code)
//   BM_CodecRoundTrip/320                          (encode + decode of a throw record, AES on)
// OpenSSL is made to run its own table code (no AES-NI, no SSSE3 vector-permute code): the
// process re-starts itself with OPENSSL_ia32cap set when it was not started with it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchGoals.h"
#include "host/CpuFeatures.h"
#include "util/KvxAes.h"
#include "util/KvxCodec.h"
#include "util/KvxCrc32.h"

namespace {

// main compares the environment with this text character by character to tell the restarted
// process from the first one, so the value set and the value tested must stay the same constant.
const char kIa32Cap[] = "~0x200020200000000";

// The seed is fixed, so equal sizes give equal bytes: BM_Crc32/4000 and BM_ZlibCrc32/4000 hash
// identical data.
std::vector<uint8_t> Random(size_t n)
{
    std::mt19937 rng(2026);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// Shared by CKvxAes, the OpenSSL reference and the codec. It has 16 bytes, matching the 128 bits
// passed along with it.
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

void BM_Crc32(benchmark::State& state)
{
    const std::vector<uint8_t> data = Random(static_cast<size_t>(state.range(0)));
    const uint32_t* table = KvxCrcStandardTable();
    for (auto _ : state) {
        uint32_t crc = KvxCrc32Compute(table, data.data(), static_cast<unsigned>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(4000)->Arg(320);

// Runs the whole body of BM_Crc32, loop included, while the feature is hidden. The earlier mask is
// put back afterwards, or the benchmarks that run later would lose the feature too.
void BM_Crc32Portable(benchmark::State& state)
{
    const uint32_t previous = host::HideCpuFeatures(host::kCpuPclmul);
    BM_Crc32(state);
    host::HideCpuFeatures(previous);
}
BENCHMARK(BM_Crc32Portable)->Arg(4000)->Arg(320);

void BM_ZlibCrc32(benchmark::State& state)
{
    const std::vector<uint8_t> data = Random(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(4000)->Arg(320);

void BM_AesEcb(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint8_t> plain = Random(static_cast<size_t>(n));
    // Leaves room for one 16-byte block beyond the input.
    std::vector<uint8_t> out(static_cast<size_t>(n) + 16);
    CKvxAes aes;
    // The key is set once outside the loop, as in the OpenSSL reference, so both sides time
    // encryption without key setup.
    aes.SetKey(kKey, 128);
    for (auto _ : state) {
        int length = 0;
        aes.EncryptEcb(plain.data(), n, out.data(), &length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_AesEcb)->Arg(4096);

void BM_OpenSslAesEcb(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<uint8_t> plain = Random(static_cast<size_t>(n));
    std::vector<uint8_t> out(static_cast<size_t>(n) + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
    // With padding off and 4096 bytes, which is 256 whole blocks, each update writes all its
    // output and no final call is needed. ECB carries nothing from block to block, so one context
    // can be reused. A size that is not a multiple of 16 would leave bytes pending in the context.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int length = 0;
        EVP_EncryptUpdate(ctx, out.data(), &length, plain.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_OpenSslAesEcb)->Arg(4096);

void BM_CodecRoundTrip(benchmark::State& state)
{
    const std::vector<uint8_t> message = Random(static_cast<size_t>(state.range(0)));
    CKvxBuffer buffer;
    for (auto _ : state) {
        // Both codecs work in place on this one buffer, so every iteration empties it and loads
        // the plain message again. That copy is part of the measured time.
        buffer.Clear();
        buffer.Append(message.data(), static_cast<unsigned>(message.size()));
        // Encoder and decoder are built anew in each iteration, so their construction is measured
        // as well. AES is requested only on the encoder; the decoder gets the key but no stage
        // flag.
        CKvxCodec encoder(kKey, 128, kKvxStageAes, 0);
        encoder.Process(&buffer, kKvxCodecEncode);
        CKvxCodec decoder(kKey, 128, 0, 0);
        if (!decoder.Process(&buffer, kKvxCodecDecode))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(buffer.GetAt(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CodecRoundTrip)->Arg(320);

class UtilGoals : public BenchGoalReporter {
    void PrintGoals() override
    {
        // Without the carry-less multiply, BM_Crc32 has no faster path to show, so only the
        // portable line is printed for each size.
        const bool carryless = host::CpuHas(host::kCpuPclmul);
        // The suffixes must match the sizes registered with Arg above, since results are looked up
        // by full name, such as BM_Crc32Portable/4000.
        for (const char* size : {"/4000", "/320"}) {
            PrintSpeed(std::string("BM_Crc32Portable") + size, std::string("BM_ZlibCrc32") + size, 1.0);
            if (carryless)
                PrintSpeed(std::string("BM_Crc32") + size, std::string("BM_ZlibCrc32") + size, 2.0);
        }
        PrintSpeed("BM_AesEcb/4096", "BM_OpenSslAesEcb/4096", 0.8);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const char* cap = std::getenv("OPENSSL_ia32cap");
    // On the first start the variable is missing or different, so the process sets it and
    // restarts. The second start finds an exact match and goes on, which prevents an endless loop.
    if (!cap || std::strcmp(cap, kIa32Cap) != 0) {
        setenv("OPENSSL_ia32cap", kIa32Cap, 1);
        // OpenSSL reads the variable when the library is loaded, so setting it in the running
        // process would be too late. The restart passes argv on, which keeps the benchmark flags.
        // execv returns only on failure, so the lines after it are the error path.
        execv("/proc/self/exe", argv);
        std::perror("re-exec with OPENSSL_ia32cap");
        return 1;
    }
    std::printf("reference: zlib %s crc32(); %s EVP aes-128-ecb with OPENSSL_ia32cap=%s\n", zlibVersion(),
                OpenSSL_version(OPENSSL_VERSION), kIa32Cap);
    UtilGoals reporter;
    return RunBenchmarks(argc, argv, reporter);
}
