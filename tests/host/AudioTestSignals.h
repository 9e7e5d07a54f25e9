#pragma once
// Signals for the sound tests: a WAV writer, loudness of captured 16-bit PCM, and SDL's disk
// audio driver pointed at the test's data folder (SDL writes what it plays there, headerless,
// in the format the device opened, in real time: keep clips short).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Clock.h"
#include "host/Paths.h"
#include "host/Sync.h"

namespace lmtest {

// A mono or stereo 16-bit PCM WAVE file of a sine tone.
inline std::vector<uint8_t> MakeSineWav(double frequency, int milliseconds, int rate = 44100,
                                        int channels = 1, double amplitude = 0.5)
{
    const uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(rate) * milliseconds / 1000);
    const uint32_t dataBytes = frames * channels * 2;
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&out](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    tag("data");
    put32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * 3.14159265358979 * frequency * i / rate);
        const auto s = static_cast<int16_t>(v * 32767);
        for (int c = 0; c < channels; ++c)
            put16(static_cast<uint16_t>(s));
    }
    return out;
}

// The largest absolute sample of little-endian 16-bit PCM.
inline int PeakS16(const std::vector<uint8_t>& pcm, size_t from = 0, size_t to = SIZE_MAX)
{
    int peak = 0;
    to = std::min(to, pcm.size() / 2);
    for (size_t i = from; i < to; ++i) {
        const auto s = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

inline double RmsFloat(const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, samples.size());
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

// Points SDL's disk audio driver at a file in the test's data folder; call before the device
// opens. Each test runs in a process of its own, so the environment is the test's.
inline std::string UseDiskAudio(const char* name = "audio-out.raw")
{
    const std::string path = host::JoinPath(host::GetDataFolder(), name);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", host::ToNativePath(path).c_str(), 1);
    return path;
}

// Polls until done() or the real-time limit passes; done()'s last answer.
template <typename F>
bool WaitFor(F done, int limitMs = 5000)
{
    const uint64_t start = host::RealMilliseconds();
    while (!done()) {
        if (host::RealMilliseconds() - start > static_cast<uint64_t>(limitMs))
            return done();
        host::Sleep(5);
    }
    return true;
}

}  // namespace lmtest
