// Fuzzes the MIDI sequencer with arbitrary files: Load must refuse or accept cleanly (never read
// past the file), and an accepted file plays, loops and stops through the stream in manual time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/LmMidiSequencer.h"
#include "host/MidiStream.h"

namespace {

class NullSink : public host::MidiEventSink {
public:
    void ShortMessage(uint64_t, host::DWORD) override {}
    void AllNotesOff(uint64_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static NullSink sink;
    host::SetManualMidiSink(&sink);
    auto* file = static_cast<uint8_t*>(std::malloc(size + 1));
    if (size)
        std::memcpy(file, data, size);
    CLmMidiSequencer seq;
    if (!seq.Load(file, static_cast<uint32_t>(size), nullptr)) {
        std::free(file);
        return 0;
    }
    seq.Play(size % 2);
    for (int i = 0; i < 8; ++i)
        host::AdvanceManualMidiStreams(4096);
    seq.IsPlaying();
    seq.Stop(1);
    return 0;
}
