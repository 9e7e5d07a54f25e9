#pragma once
// Sound that is not a mixer chunk (the MIDI synthesiser) joins the audio device here: the
// device's post-mix hook asks every attached source to add its frames, then applies the global
// volume to the whole mix. Internal to host/.
//
// Locks: the hook runs on the audio thread under the device's lock and takes the source list's
// mutex; a source must never call back into the audio library from MixInto, and must not hold
// a lock of its own while it calls AttachAudioMixSource or DetachAudioMixSource.

namespace host {

class AudioMixSource {
public:
    virtual ~AudioMixSource() = default;
    // Adds frames of interleaved stereo float samples (full scale 1.0) at sampleRate into mix.
    virtual void MixInto(float* mix, int frames, int sampleRate) = 0;
    // The device closed: the source is no longer called (it may keep time by itself).
    virtual void OnAudioDeviceClosed() = 0;
};

// True when the device is open and the source is now called by the hook (until detached or
// the device closes); the device's sample rate in *sampleRate.
bool AttachAudioMixSource(AudioMixSource* source, int* sampleRate);
// After this returns the hook no longer calls the source.
void DetachAudioMixSource(AudioMixSource* source);

}  // namespace host
