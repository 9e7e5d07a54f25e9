#pragma once
// CLmMusicModule: engine module kLmMusicModuleId, "MusicModule". It plays the game's sounds, which are
// resources found under their file title followed by ".sound": sampled sounds through the audio
// library (host/AudioLibrary.h), MIDI files through the one CLmMidiSequencer it owns, which
// stands as channel 0. Every playing sound is a channel record with a repeat count and an
// optional completion event; Run (every 100 ms) replays a channel that has ended while repeats
// remain and posts its completion event (kLmMsgHeapEvent to the object module) when they are used
// up. Without an audio device Init fails, so the engine then has no music module.
//
// Index: records - the module (module operations, sounds, channels, helpers) - fields.
//
// Everything runs on the engine thread; the MIDI player calls back on its stream's thread, and
// the module only reads its playing flag.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/core/LmBlockPool.h"
#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"
#include "engine/core/LmModule.h"
#include "engine/core/LmResKey.h"

namespace host {
class AudioLibrary;
}
class CLmMidiSequencer;
class CLmResourceModule;

// The object module's message that delivers a heap event and frees it (made with new LmEvent).

// ---- records -------------------------------------------------------------------------------------
// One playing sound. Channel 0 stands for the MIDI player.
struct LmSoundChannel {
    uint32_t channel = 0;
    int32_t repeat = 0;  // 1 plays once; 0 or less replays for ever
    LmEvent event;       // completion event; event id 0: none
    LmSoundChannel* next = nullptr;
};

// ---- the module ----------------------------------------------------------------------------------
class CLmMusicModule : public CLmModule {
public:
    static constexpr uint32_t kRunInterval = 100;
    static constexpr uint32_t kSampleRate = 44100;

    CLmMusicModule();
    // Deletes the MIDI player and the channel records; sounds still held are freed.
    ~CLmMusicModule() override;

    // ---- module operations ----------------------------------------------------------------------
    // 0 without the resource module or an audio device.
    int Init() override;
    // Stops and frees every sound; the library is released.
    void Shutdown() override;
    // Replays ended channels while repeats remain; completes the others.
    void Run() override;
    int32_t GetID() const override { return kLmMusicModuleId; }
    const char* GetName() const override { return "MusicModule"; }
    // Handles nothing: 1 for every message.
    int OnMessage(int32_t, intptr_t, intptr_t) override { return 1; }
    int GetQueueLimit() const override { return 8096; }

    // ---- sounds -----------------------------------------------------------------------------------
    virtual void SetMuted(int muted) { muted_ = muted; }
    int IsMuted() const { return muted_; }
    // Plays the sound of the key (loaded on first use): its channel, or 0 when it cannot be
    // played, and 0 for a MIDI file (which plays as channel 0).
    virtual uint32_t PlaySound(LmResKey key, int repeat, const LmEvent* event);
    // PlaySound of the key of the path's file title followed by ".sound"; 0 while muted or
    // without the library. With the play log on, each sampled sound that starts is a run-log line.
    virtual uint32_t PlaySoundFile(const char* path, int repeat, const LmEvent* event);
    // Process-wide, for unattended runs that must show what was heard.
    static void SetPlayLog(bool on);
    virtual void SetVolume(float volume);
    virtual float GetVolume();
    // Frees the loaded sound of the path's file title; when no sampled sound has that name, the
    // MIDI player is deleted. Nothing while muted or without the library.
    virtual void ReleaseSound(const char* path);

    // ---- channels ---------------------------------------------------------------------------------
    // Channel 0 is the MIDI player (nothing happens without one).
    virtual void PauseChannel(uint32_t channel);
    // Completes the channel's record at once (its event is posted); channel 0 stops the MIDI
    // player and keeps its record.
    virtual void StopChannel(uint32_t channel);
    virtual void ResumeChannel(uint32_t channel, int restart);
    // Stops every channel and posts every completion event, in start order.
    virtual void StopAllChannels();
    // 0 once the channel has ended; paused counts as active.
    virtual int IsChannelActive(uint32_t channel);
    // Makes the stream of the key (or the MIDI player for a MIDI file, leaving *stream
    // untouched): 1, or 0 when the resource is missing or not a playable sound.
    virtual int LoadSound(LmResKey key, uint32_t* stream);
    virtual uint32_t PlayStream(uint32_t stream, int repeat, const LmEvent* event);
    // 0 without a MIDI player.
    virtual int PlayMidi(int repeat, const LmEvent* event);
    // Posts a heap copy of the event to the object module (kLmMsgHeapEvent) when its id is not 0.
    virtual void OnChannelDone(const LmEvent* event);

    CLmMidiSequencer* GetMidiPlayer() const { return midiPlayer_; }
    size_t GetChannelCount() const;
    size_t GetSoundCount() const { return sounds_.size(); }
    bool HasLibrary() const { return library_ != nullptr; }

private:
    struct SoundEntry {
        uint32_t stream = 0;
        uint8_t* data = nullptr;  // std::malloc block, owned from the moment the stream is made
    };
    using SoundMap = std::map<LmResKey, SoundEntry, LmResKeyCompare>;

    LmSoundChannel* NewChannel(uint32_t channel, int repeat, const LmEvent* event);
    void AppendChannel(LmSoundChannel* record);
    void FreeChannel(LmSoundChannel* record);
    void FreeSounds(bool freeStreams);
    static LmResKey SoundKeyOfPath(const char* path);

    // ---- fields -----------------------------------------------------------------------------------
    int32_t muted_ = 0;
    float volume_ = 1.0f;
    host::AudioLibrary* library_ = nullptr;
    LmSoundChannel* channels_ = nullptr;
    CLmBlockPool channelPool_;
    CLmResourceModule* resourceModule_ = nullptr;
    SoundMap sounds_;
    // Names of missing clips already in the run log (bounded: a flood of names stops there).
    static constexpr size_t kMaxReported = 256;
    std::set<std::string> reportedMissing_;
    SoundMap::iterator lastFound_;
    CLmMidiSequencer* midiPlayer_ = nullptr;
};
