/*
 * Stands in for the audio device without playing anything: a map from handle to stream state is
 * all there is, and play, pause and stop only change an entry in it. Calls that change something
 * are journaled even when they are refused, while GetVolume and ChannelIsActive leave no line. A
 * test puts the object in place through Installed, then reads the journal and the counters.
 */
#pragma once
// A recording stand-in for the audio library: it writes every call to a journal and keeps each
// stream's state, which the test moves on (a sound "ends" when the test says so).

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/AudioLibrary.h"

namespace lmtest {

class RecordingAudioLibrary : public host::AudioLibrary {
public:
    std::vector<std::string> calls;
    bool initAnswer = true;
    float volume = 1.0f;
    // Successful Init calls minus Free calls; zero after a test means the two were balanced.
    int opened = 0;

    struct Stream {
        // Only the pointer is kept, so the caller's bytes must outlive any later read through it.
        const void* data;
        uint64_t length;
        host::DWORD state = host::kAudioStopped;
    };
    std::map<host::HSTREAM, Stream> streams;

    host::BOOL Init(int device, host::DWORD freq, host::DWORD, host::HWND) override
    {
        Note("Init " + std::to_string(device) + " " + std::to_string(freq));
        if (initAnswer)
            ++opened;
        return initAnswer;
    }
    host::BOOL Start() override { return Note("Start"); }
    host::BOOL Stop() override { return Note("Stop"); }
    host::BOOL Free() override
    {
        --opened;
        // Handles become unknown here, but next_ and plays carry on, so a later stream never
        // shares a handle with an earlier one.
        streams.clear();
        return Note("Free");
    }
    host::BOOL SetVolume(float v) override
    {
        volume = v;
        return Note("SetVolume " + std::to_string(v));
    }
    float GetVolume() override { return volume; }
    // Takes bytes that begin with "RIFF" (anything else is refused, as a decoder would).
    host::HSTREAM StreamCreateFile(host::BOOL fromMemory, const void* data, uint64_t offset, uint64_t length,
                                   host::DWORD) override
    {
        Note("StreamCreateFile " + std::to_string(length));
        // The length test comes before memcmp, which would otherwise read past a buffer shorter
        // than four bytes.
        if (!fromMemory || offset != 0 || length < 4 || std::memcmp(data, "RIFF", 4) != 0)
            return 0;
        const host::HSTREAM h = next_++;
        streams[h] = Stream{data, length};
        return h;
    }
    host::BOOL StreamFree(host::HSTREAM h) override
    {
        Note("StreamFree " + std::to_string(h));
        return streams.erase(h) != 0;
    }
    host::BOOL ChannelPlay(host::DWORD h, host::BOOL restart) override
    {
        Note("ChannelPlay " + std::to_string(h) + " " + std::to_string(restart));
        auto it = streams.find(h);
        if (it == streams.end())
            return 0;
        it->second.state = host::kAudioPlaying;
        ++plays[h];
        return 1;
    }
    host::BOOL ChannelPause(host::DWORD h) override
    {
        Note("ChannelPause " + std::to_string(h));
        auto it = streams.find(h);
        if (it == streams.end())
            return 0;
        // Pausing a stopped stream still succeeds but leaves it stopped.
        if (it->second.state == host::kAudioPlaying)
            it->second.state = host::kAudioPaused;
        return 1;
    }
    host::BOOL ChannelStop(host::DWORD h) override
    {
        Note("ChannelStop " + std::to_string(h));
        auto it = streams.find(h);
        if (it == streams.end())
            return 0;
        it->second.state = host::kAudioStopped;
        return 1;
    }
    host::DWORD ChannelIsActive(host::DWORD h) override
    {
        auto it = streams.find(h);
        return it == streams.end() ? host::kAudioStopped : it->second.state;
    }

    // The sound reaches its end.
    void End(host::HSTREAM h) { streams[h].state = host::kAudioStopped; }
    // Counts successful plays per handle, restarts included; entries outlive StreamFree.
    std::map<host::HSTREAM, int> plays;

    // Installed for the scope of a test.
    struct Installed {
        explicit Installed(RecordingAudioLibrary* lib) { host::SetAudioLibrary(lib); }
        // Resets to null, not to the library installed before, so scopes must not be nested.
        ~Installed() { host::SetAudioLibrary(nullptr); }
    };

private:
    host::BOOL Note(const std::string& call)
    {
        calls.push_back(call);
        return 1;
    }
    host::HSTREAM next_ = 1;
};

}  // namespace lmtest
