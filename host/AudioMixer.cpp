// The audio library on SDL2_mixer: every stream is a chunk decoded from memory with a mixer
// channel of its own; the post-mix hook adds the attached sources (the MIDI synthesiser) and
// applies the global volume to the whole mix, since SDL_mixer's own volumes reach only its
// chunks.
//
// Index: device state - the post-mix hook - the device - the library - selection and format.
//
// Locks: tableMutex guards streams and channels (engine thread); sourceMutex guards the mix
// sources and is the only lock the hook takes (under SDL's device lock). tableMutex may be held
// while calling SDL_mixer (which takes the device lock), sourceMutex never is.

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/AudioLibrary.h"
#include "host/AudioMixSource.h"

namespace host {

namespace {

// ---- device state ----------------------------------------------------------------------------
constexpr int kMixChunkFrames = 1024;
// The count Init asks for at the start; StreamCreateFile raises it when more streams are alive at
// once.
constexpr int kMinMixerChannels = 8;  // what SDL_mixer starts with

// Owns its chunk and holds its channel exclusively from StreamCreateFile until StreamFree or the
// last Free.
struct Stream {
    Mix_Chunk* chunk = nullptr;
    int channel = -1;
};

struct DeviceState {
    std::mutex tableMutex;
    // Users of the device, one for each successful Init not yet undone by Free. 0 means closed,
    // and then frequency and channels do not describe a device.
    int openCount = 0;
    int frequency = 0;
    int channels = 0;
    std::map<HSTREAM, Stream> streams;
    // Channels given back by StreamFree. They are handed out again before nextChannel moves on,
    // which keeps the mixer's channel count near the peak of live streams.
    std::vector<int> freeChannels;
    int nextChannel = 0;
    int allocatedChannels = 0;
    // Free leaves this counter alone, so a handle from before a close does not match a stream made
    // after the next Init.
    HSTREAM nextHandle = 1;

    std::mutex sourceMutex;
    std::vector<AudioMixSource*> sources;
    std::vector<float> scratch;  // the hook's mix of the sources; grows only when a block is larger
    // A copy of frequency for the hook, which must not wait for tableMutex: a thread holding that
    // mutex may itself be waiting for the device lock the hook runs under.
    std::atomic<int> hookRate{0};
    // Independent of the device: it can be set before Init and keeps its value across Free.
    std::atomic<float> volume{1.0f};
};

DeviceState& State()
{
    static DeviceState* state = new DeviceState();  // outlives every static user at exit
    return *state;
}

// ---- the post-mix hook -------------------------------------------------------------------------
void PostMix(void*, Uint8* stream, int len)
{
    DeviceState& s = State();
    auto* samples = reinterpret_cast<int16_t*>(stream);
    // len is in bytes: a block of 4096 bytes is 2048 samples, or 1024 stereo frames.
    const int count = len / static_cast<int>(sizeof(int16_t));
    const float volume = s.volume.load(std::memory_order_relaxed);
    // Held for the whole pass over the sources, so DetachAudioMixSource waits until a running
    // MixInto is over.
    std::lock_guard<std::mutex> lock(s.sourceMutex);
    if (s.sources.empty()) {
        // At full volume with no sources the block is already right and stays untouched.
        if (volume >= 1.0f)
            return;
        for (int i = 0; i < count; ++i)
            samples[i] = static_cast<int16_t>(samples[i] * volume);
        return;
    }
    const int frames = count / 2;
    if (s.scratch.size() < static_cast<size_t>(count))
        s.scratch.resize(count);
    // Sources add to what is there, so the part in use must start from silence; scratch may be
    // longer than this block.
    std::fill(s.scratch.begin(), s.scratch.begin() + count, 0.0f);
    for (AudioMixSource* source : s.sources)
        source->MixInto(s.scratch.data(), frames, s.hookRate.load(std::memory_order_relaxed));
    for (int i = 0; i < count; ++i) {
        // The sum is scaled before it is clamped, so a lower volume can bring an overfull mix back
        // into range. Sample 20000 with a source at 0.5 gives 36383.5: at volume 1 it is cut to
        // 32767, at volume 0.5 it becomes 18191 without clipping.
        float v = (samples[i] + s.scratch[i] * 32767.0f) * volume;
        v = std::min(32767.0f, std::max(-32768.0f, v));
        samples[i] = static_cast<int16_t>(v);
    }
}

// ---- the device --------------------------------------------------------------------------------
bool SoundServerPresent()
{
    // A non-empty setting is taken as proof; no connection is tried.
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != 0)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == 0)
        return false;
    // Only the existence of the socket's path is tested, not whether a server answers on it.
    struct stat st {};
    for (const char* name : {"/pulse/native", "/pipewire-0"}) {
        if (stat((std::string(runtime) + name).c_str(), &st) == 0)
            return true;
    }
    return false;
}

// Only the first line of the list is read. A file that is absent or empty counts as no card.
bool SoundCardPresent()
{
    std::FILE* cards = std::fopen("/proc/asound/cards", "r");
    if (cards == nullptr)
        return false;
    char line[128] = {};
    const bool listed =
        std::fgets(line, sizeof line, cards) != nullptr && std::strstr(line, "no soundcards") == nullptr;
    std::fclose(cards);
    return listed;
}

// Without a card or a sound server, ALSA writes a screen of its own errors on every open. Then
// the mix runs on SDL's timed null device instead (streams still end on time), with one line.
void ChooseAudioDriver()
{
    // Needs no lock of its own, as Init calls this under tableMutex. It is set before the checks,
    // so a later Init neither repeats the probe nor prints the line again.
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if ((asked != nullptr && *asked != 0) || SoundServerPresent() || SoundCardPresent())
        return;
    // Has to come before SDL_InitSubSystem, which picks the driver.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    std::fprintf(stderr, "sound: no sound card or sound server found; sounds and music play silently\n");
}

// ---- the library -------------------------------------------------------------------------------
class SdlMixerAudioLibrary : public AudioLibrary {
public:
    BOOL Init(int device, DWORD freq, DWORD, HWND) override
    {
        if (device != kAudioDefaultDevice && device != 1)
            return FALSE;
        DeviceState& s = State();
        std::lock_guard<std::mutex> lock(s.tableMutex);
        // A further user shares the device as it is: its freq is neither checked nor applied, and
        // it owes one Free of its own.
        if (s.openCount > 0) {
            ++s.openCount;
            return TRUE;
        }
        if (freq == 0 || freq > 192000)
            return FALSE;
        ChooseAudioDriver();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return FALSE;
        // No format changes allowed: SDL converts, so the hook always sees 16-bit stereo.
        if (Mix_OpenAudioDevice(static_cast<int>(freq), AUDIO_S16SYS, 2, kMixChunkFrames, nullptr, 0) != 0) {
            // Undoes the SDL_InitSubSystem above, since SDL counts these calls and Free will not
            // run for a failed Init.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return FALSE;
        }
        // The result is not checked: a format without a decoder shows up later, when
        // StreamCreateFile fails to load the sound.
        Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
        Uint16 format = 0;
        Mix_QuerySpec(&s.frequency, &format, &s.channels);
        s.allocatedChannels = Mix_AllocateChannels(kMinMixerChannels);
        s.nextChannel = 0;
        s.freeChannels.clear();
        // Stored before the hook is installed, so its first block already sees the rate.
        s.hookRate.store(s.frequency);
        s.openCount = 1;
        Mix_SetPostMix(PostMix, nullptr);
        return TRUE;
    }

    BOOL Start() override
    {
        std::lock_guard<std::mutex> lock(State().tableMutex);
        // Stop leaves the device running and records no stopped state, so there is nothing to
        // restart here; the answer is just whether the device is open.
        return State().openCount > 0;
    }

    BOOL Stop() override
    {
        std::lock_guard<std::mutex> lock(State().tableMutex);
        if (State().openCount == 0)
            return FALSE;
        // Channel -1 means all of them. The streams and their handles remain and can be played
        // again.
        Mix_HaltChannel(-1);
        return TRUE;
    }

    BOOL Free() override
    {
        DeviceState& s = State();
        // Filled under the locks but called after both are released: tableMutex is not recursive,
        // so a source that called the audio library from OnAudioDeviceClosed would otherwise block
        // on it.
        std::vector<AudioMixSource*> detached;
        {
            std::lock_guard<std::mutex> lock(s.tableMutex);
            if (s.openCount == 0)
                return FALSE;
            if (--s.openCount > 0)
                return TRUE;
            // The order matters: channels fall silent and the hook is gone before the chunks are
            // freed, and the chunks go before the mixer closes.
            Mix_HaltChannel(-1);
            Mix_SetPostMix(nullptr, nullptr);  // returns once the hook has finished
            {
                std::lock_guard<std::mutex> sources(s.sourceMutex);
                detached.swap(s.sources);
            }
            for (auto& entry : s.streams)
                Mix_FreeChunk(entry.second.chunk);
            s.streams.clear();
            s.freeChannels.clear();
            s.nextChannel = 0;
            Mix_CloseAudio();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            s.frequency = 0;
            s.channels = 0;
        }
        for (AudioMixSource* source : detached)
            source->OnAudioDeviceClosed();
        return TRUE;
    }

    BOOL SetVolume(float volume) override
    {
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(volume >= 0.0f && volume <= 1.0f))
            return FALSE;
        State().volume.store(volume);
        return TRUE;
    }

    float GetVolume() override { return State().volume.load(); }

    HSTREAM StreamCreateFile(BOOL fromMemory, const void* data, uint64_t offset, uint64_t length,
                             DWORD) override
    {
        DeviceState& s = State();
        // SDL_RWFromConstMem takes the length as an int, hence the upper limit.
        if (!fromMemory || !data || length == 0 || length > static_cast<uint64_t>(INT_MAX))
            return 0;
        std::lock_guard<std::mutex> lock(s.tableMutex);
        if (s.openCount == 0)
            return 0;
        SDL_RWops* rw =
            SDL_RWFromConstMem(static_cast<const uint8_t*>(data) + offset, static_cast<int>(length));
        if (!rw)
            return 0;
        // The 1 passes rw to SDL_mixer, which closes it even when decoding fails. The sound is
        // converted to the device's format here, which is why the device must be open.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
        if (!chunk)
            return 0;
        int channel;
        if (!s.freeChannels.empty()) {
            channel = s.freeChannels.back();
            s.freeChannels.pop_back();
        } else {
            channel = s.nextChannel++;
        }
        // Doubling keeps reallocations rare: with 8 allocated, channel 8 asks for max(9, 16) = 16.
        if (channel >= s.allocatedChannels)
            s.allocatedChannels = Mix_AllocateChannels(std::max(channel + 1, s.allocatedChannels * 2));
        if (channel >= s.allocatedChannels) {
            Mix_FreeChunk(chunk);
            // nextChannel has already moved past this number, so it goes to the free list, where
            // the next StreamCreateFile picks it up and tries to grow again.
            s.freeChannels.push_back(channel);
            return 0;
        }
        HSTREAM handle = s.nextHandle++;
        s.streams[handle] = Stream{chunk, channel};
        return handle;
    }

    BOOL StreamFree(HSTREAM stream) override
    {
        DeviceState& s = State();
        std::lock_guard<std::mutex> lock(s.tableMutex);
        auto it = s.streams.find(stream);
        if (it == s.streams.end())
            return FALSE;
        // Halted before the chunk is freed and before the channel goes back for reuse, so the next
        // owner starts on a silent channel.
        Mix_HaltChannel(it->second.channel);
        Mix_FreeChunk(it->second.chunk);
        s.freeChannels.push_back(it->second.channel);
        s.streams.erase(it);
        return TRUE;
    }

    BOOL ChannelPlay(DWORD channel, BOOL restart) override
    {
        std::lock_guard<std::mutex> lock(State().tableMutex);
        const Stream* stream = Find(channel);
        if (!stream)
            return FALSE;
        // Mix_Playing also reports paused channels as playing, so without restart only an ended,
        // stopped or never started channel begins anew. The 0 means no repeats.
        if (restart || !Mix_Playing(stream->channel))
            return Mix_PlayChannel(stream->channel, stream->chunk, 0) >= 0;
        if (Mix_Paused(stream->channel))
            Mix_Resume(stream->channel);
        return TRUE;
    }

    BOOL ChannelPause(DWORD channel) override
    {
        std::lock_guard<std::mutex> lock(State().tableMutex);
        const Stream* stream = Find(channel);
        // A channel already paused still counts as playing, so pausing it again succeeds; an ended
        // one gives FALSE.
        if (!stream || !Mix_Playing(stream->channel))
            return FALSE;
        Mix_Pause(stream->channel);
        return TRUE;
    }

    BOOL ChannelStop(DWORD channel) override
    {
        std::lock_guard<std::mutex> lock(State().tableMutex);
        const Stream* stream = Find(channel);
        if (!stream)
            return FALSE;
        Mix_HaltChannel(stream->channel);
        return TRUE;
    }

    DWORD ChannelIsActive(DWORD channel) override
    {
        std::lock_guard<std::mutex> lock(State().tableMutex);
        const Stream* stream = Find(channel);
        if (!stream || !Mix_Playing(stream->channel))
            return kAudioStopped;
        // Reached only for a channel that is playing or paused, so the pause test decides.
        // kAudioStalled is not reported by this library.
        return Mix_Paused(stream->channel) ? kAudioPaused : kAudioPlaying;
    }

private:
    // Call with tableMutex held, and use the result only under that same lock: StreamFree and Free
    // destroy the entry it points to.
    static const Stream* Find(DWORD handle)
    {
        auto it = State().streams.find(handle);
        return it == State().streams.end() ? nullptr : &it->second;
    }
};

// Null selects the SDL2_mixer library. The pointer is not owned, so the caller keeps its object
// alive while it is set.
std::atomic<AudioLibrary*> g_override{nullptr};

}  // namespace

// ---- selection and format ----------------------------------------------------------------------
AudioLibrary& GetAudioLibrary()
{
    // Never deleted, so it can still be called during exit. Creating it opens no device; that
    // waits for Init.
    static SdlMixerAudioLibrary* real = new SdlMixerAudioLibrary();
    AudioLibrary* library = g_override.load();
    return library ? *library : *real;
}

void SetAudioLibrary(AudioLibrary* library)
{
    g_override.store(library);
}

BOOL AudioQueryFormat(int* frequency, int* channels, int* bitsPerSample)
{
    DeviceState& s = State();
    std::lock_guard<std::mutex> lock(s.tableMutex);
    if (s.openCount == 0)
        return FALSE;
    // Each output is optional; a null pointer is skipped.
    if (frequency)
        *frequency = s.frequency;
    if (channels)
        *channels = s.channels;
    if (bitsPerSample)
        *bitsPerSample = 16;
    return TRUE;
}

bool AttachAudioMixSource(AudioMixSource* source, int* sampleRate)
{
    DeviceState& s = State();
    // Keeps the device from closing between the open check and the insertion. The order,
    // tableMutex then sourceMutex, is the same as in Free; reversing it could deadlock.
    std::lock_guard<std::mutex> lock(s.tableMutex);
    if (s.openCount == 0 || !source)
        return false;
    std::lock_guard<std::mutex> sources(s.sourceMutex);
    // A source attached twice is listed once; otherwise each block would add its sound twice.
    if (std::find(s.sources.begin(), s.sources.end(), source) == s.sources.end())
        s.sources.push_back(source);
    if (sampleRate)
        *sampleRate = s.frequency;
    return true;
}

void DetachAudioMixSource(AudioMixSource* source)
{
    DeviceState& s = State();
    // A source calling this from its own MixInto would block for good, since the hook already
    // holds this mutex. A source that is not listed is no error.
    std::lock_guard<std::mutex> sources(s.sourceMutex);
    s.sources.erase(std::remove(s.sources.begin(), s.sources.end(), source), s.sources.end());
}

}  // namespace host
