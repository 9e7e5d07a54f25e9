#pragma once
// The audio library the music module plays its sampled sounds through: memory streams, one
// channel per stream, play with or without restart, pause, stop, an activity test and a global
// volume. The real library stands on SDL2_mixer (host/AudioMixer.cpp); tests put a recording
// double in its place with SetAudioLibrary.
//
// A stream handle is also its channel handle. Handles are never reused, so a stale handle is
// refused rather than reaching another sound.

#include <cstddef>
#include <cstdint>

#include "host/Win32Types.h"

namespace host {

using HSTREAM = DWORD;  // 0: none

// Answers of ChannelIsActive. Paused counts as active: only kAudioStopped means "ended".
constexpr DWORD kAudioStopped = 0;
constexpr DWORD kAudioPlaying = 1;
constexpr DWORD kAudioStalled = 2;
constexpr DWORD kAudioPaused = 3;

// The default output device.
constexpr int kAudioDefaultDevice = -1;

class AudioLibrary {
public:
    virtual ~AudioLibrary() = default;

    // Opens the output device at freq Hz. FALSE when no audio device can be opened, which the
    // music module takes as "the library is missing". Opening again counts one more user.
    virtual BOOL Init(int device, DWORD freq, DWORD flags, HWND window) = 0;
    // Output runs from Init on; Start resumes after Stop.
    virtual BOOL Start() = 0;
    // Halts every channel.
    virtual BOOL Stop() = 0;
    // The last user closes the device and frees every stream; handles are dead afterwards.
    virtual BOOL Free() = 0;
    // The global volume, 0.0 to 1.0; it reaches every sound, sampled and MIDI alike.
    virtual BOOL SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;

    // A stream over length bytes of memory (WAV, OGG or MP3) at offset. The bytes must stay
    // valid until StreamFree (the caller owns them). 0 when refused: not open, not a sound, or
    // fromMemory false (files are not read here).
    virtual HSTREAM StreamCreateFile(BOOL fromMemory, const void* data, uint64_t offset, uint64_t length,
                                     DWORD flags) = 0;
    virtual BOOL StreamFree(HSTREAM stream) = 0;

    // restart: from the beginning. Without restart: a paused channel resumes, a playing one goes
    // on, an ended or stopped one starts from the beginning.
    virtual BOOL ChannelPlay(DWORD channel, BOOL restart) = 0;
    virtual BOOL ChannelPause(DWORD channel) = 0;
    virtual BOOL ChannelStop(DWORD channel) = 0;
    // kAudioStopped once the channel has ended or was stopped (or the handle is dead).
    virtual DWORD ChannelIsActive(DWORD channel) = 0;
};

// The process-wide library: the one set by SetAudioLibrary, else the SDL2_mixer one.
AudioLibrary& GetAudioLibrary();
// Replaces the library for tests; nullptr restores the real one. Not while sounds play.
void SetAudioLibrary(AudioLibrary* library);

// The format the device opened with (the real library only): FALSE while it is closed.
// bitsPerSample is 16 with signed little-endian samples, channels interleaved.
BOOL AudioQueryFormat(int* frequency, int* channels, int* bitsPerSample);

}  // namespace host
