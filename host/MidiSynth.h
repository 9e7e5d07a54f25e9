#pragma once
// The General MIDI synthesiser behind the MIDI streams: FluidSynth with a soundfont, fed channel
// messages and rendered on demand. Internal to host/ (host/MidiStream.cpp); not thread-safe, the
// caller serialises every call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Win32Types.h"

namespace host {

class MidiSynth {
public:
    // Null when the soundfont cannot be loaded (the streams then play silently).
    static std::unique_ptr<MidiSynth> Create(const std::string& soundFontPath, int sampleRate);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // status | data1 << 8 | data2 << 16; system messages are ignored.
    void ShortMessage(DWORD message);
    // Releases every note and the sustain pedal on all 16 channels (the notes fade out).
    void AllNotesOff();
    // Adds frames of interleaved stereo float samples into mix.
    void MixInto(float* mix, int frames);
    int GetSampleRate() const { return rate_; }
    const std::string& GetSoundFontPath() const { return path_; }

private:
    MidiSynth() = default;

    struct Fluid;
    std::unique_ptr<Fluid> fluid_;
    std::vector<float> scratch_;
    int rate_ = 0;
    std::string path_;
};

}  // namespace host
