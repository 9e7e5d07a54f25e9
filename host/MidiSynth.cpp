/*
 * Turns MIDI channel messages into sound through FluidSynth and adds the result to a caller's
 * stereo mix. Create builds the settings, the synthesiser and the soundfont in that order, and
 * gives back an object only if all three succeed. After that, messages change the synthesiser's
 * state at once and are heard in the next MixInto, so the caller places a message in time by
 * rendering up to it first.
 */
#include "host/MidiSynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <mutex>

#include "host/Paths.h"

namespace host {

namespace {

constexpr double kSynthGain = 0.6;  // FluidSynth's 0.2 is faint beside the sampled sounds

void PrepareFluid()
{
    using SetThreads = void (*)(int);
    static SetThreads setThreads = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        // Looked up at run time, so there is no link dependency on OpenMP; the pointer stays null
        // when no such library is loaded.
        setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    });
    // Debian's FluidSynth loads soundfont samples in OpenMP threads. One thread (a setting of
    // the calling thread) keeps the load on the caller: no idle pool stays behind, and
    // ThreadSanitizer, which cannot see OpenMP's barriers, sees a plain single-threaded load.
    if (setThreads)
        setThreads(1);
}

}  // namespace

struct MidiSynth::Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // The synthesiser goes first because it was built on the settings. Either may be null after a
    // failed Create.
    ~Fluid()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

std::unique_ptr<MidiSynth> MidiSynth::Create(const std::string& soundFontPath, int sampleRate)
{
    if (soundFontPath.empty() || sampleRate <= 0 || !host::FileExists(soundFontPath))
        return nullptr;
    PrepareFluid();
    std::unique_ptr<MidiSynth> synth(new MidiSynth());
    synth->fluid_.reset(new Fluid());
    Fluid& f = *synth->fluid_;
    f.settings = new_fluid_settings();
    if (!f.settings)
        return nullptr;
    // The settings must be in place before new_fluid_synth, which reads them as it builds the
    // synthesiser.
    fluid_settings_setnum(f.settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(f.settings, "synth.gain", kSynthGain);
    fluid_settings_setint(f.settings, "synth.cpu-cores", 1);
    f.synth = new_fluid_synth(f.settings);
    if (!f.synth)
        return nullptr;
    if (fluid_synth_sfload(f.synth, host::ToNativePath(soundFontPath).c_str(), 1) == FLUID_FAILED)
        return nullptr;
    synth->rate_ = sampleRate;
    synth->path_ = soundFontPath;
    return synth;
}

MidiSynth::~MidiSynth() = default;

void MidiSynth::ShortMessage(DWORD message)
{
    fluid_synth_t* s = fluid_->synth;
    const int status = message & 0xFF;
    const int channel = status & 0x0F;
    const int data1 = (message >> 8) & 0x7F;
    const int data2 = (message >> 16) & 0x7F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(s, channel, data1);
        break;
    case 0x90:
        fluid_synth_noteon(s, channel, data1, data2);
        break;  // velocity 0 is a note-off
    case 0xA0:
        fluid_synth_key_pressure(s, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(s, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(s, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(s, channel, data1);
        break;
    case 0xE0:
        // Joins two 7-bit halves, low half first: data bytes 0x00 and 0x40 give 8192, the centre
        // position.
        fluid_synth_pitch_bend(s, channel, data1 | (data2 << 7));
        break;
    default:
        break;
    }
}

void MidiSynth::AllNotesOff()
{
    // Controller 64 is the sustain pedal. It is lifted as well, since a held pedal would keep the
    // released notes sounding. Channel -1 in the call below means all channels.
    for (int channel = 0; channel < 16; ++channel)
        fluid_synth_cc(fluid_->synth, channel, 64, 0);
    fluid_synth_all_notes_off(fluid_->synth, -1);
}

void MidiSynth::MixInto(float* mix, int frames)
{
    if (frames <= 0)
        return;
    const size_t samples = static_cast<size_t>(frames) * 2;
    // The buffer grows to the largest block seen and is then reused, so later blocks do not
    // allocate.
    if (scratch_.size() < samples)
        scratch_.resize(samples);
    // Left starts at index 0 and right at 1, both in steps of 2, which makes the output
    // interleaved. It goes to scratch_ because this call overwrites its target while mix must be
    // added to.
    fluid_synth_write_float(fluid_->synth, frames, scratch_.data(), 0, 2, scratch_.data(), 1, 2);
    for (size_t i = 0; i < samples; ++i)
        mix[i] += scratch_[i];
}

}  // namespace host
