// skinmidi: plays a MIDI resource of a package through the engine's sequencer in manual time
// and reports what reached the synthesiser.
//
//   skinmidi PACKAGE.zvr NAME      exit 0 when NAME.sound loads, plays notes and ends
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/LmMidiSequencer.h"
#include "engine/core/LmResKey.h"
#include "engine/core/LmResPack.h"
#include "host/MidiStream.h"
#include "host/Paths.h"

namespace {

class CountingSink : public host::MidiEventSink {
public:
    void ShortMessage(uint64_t sampleTime, host::DWORD message) override
    {
        // A note-on with velocity 0 is a note-off by MIDI convention, so it must not count:
        // 0x00403C90 (velocity 0x40) counts, 0x00003C90 does not. The 0xF0 mask drops the channel,
        // so notes on all 16 channels are counted.
        if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0)
            ++noteOns;
        // Taken from every short message, not just notes, so the length main prints can run past
        // the last note-on.
        last = sampleTime;
    }
    void AllNotesOff(uint64_t) override {}
    int noteOns = 0;
    uint64_t last = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: skinmidi PACKAGE.zvr NAME\n");
        return 2;
    }
    CLmResPackFile pack(host::FromNativePath(argv[1]));
    if (!pack.IsOpen()) {
        std::fprintf(stderr, "skinmidi: %s is not a readable package\n", argv[1]);
        return 1;
    }
    const LmResKey key = MakeResKey(host::FromNativePath(argv[2]) + ".sound");
    LmPackEntry entry;
    int index = -1;
    pack.Rewind();
    // The first matching entry wins, and the break leaves entry holding it; the code below relies
    // on entry.size for the copy and for Load.
    for (bool more = pack.GetEntry(&entry); more; more = pack.NextEntry(0) && pack.GetEntry(&entry))
        if (entry.rsHash == key.rs && entry.jsHash == key.js && entry.hash31 == key.h31) {
            index = pack.GetCurrentIndex();
            break;
        }
    if (index < 0) {
        std::fprintf(stderr, "skinmidi: no %s in %s\n", argv[2], argv[1]);
        return 1;
    }
    std::unique_ptr<uint8_t[]> bytes = pack.ReadEntryAlloc(index);
    // malloc(0) may return null, which the next check would take for a failure, so an empty entry
    // still asks for one byte.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(entry.size ? entry.size : 1));
    if (!bytes || !data)
        return 1;
    std::memcpy(data, bytes.get(), entry.size);

    CountingSink sink;
    host::SetManualMidiSink(&sink);
    int status = 1;
    {
        // The inner scope destroys seq while sink is still alive and attached; the sink is
        // detached after that.
        CLmMidiSequencer seq;
        if (!seq.Load(data, entry.size, nullptr)) {
            // The buffer is freed here just when Load refuses it; after a successful Load main
            // does not touch it again.
            std::free(data);
            std::fprintf(stderr, "skinmidi: the sequencer refused %s\n", argv[2]);
        } else {
            seq.Play(0);
            // At most ten minutes of 44.1 kHz samples; a loop resource still ends when not looped.
            for (uint64_t done = 0; done < 44100ull * 600 && seq.IsPlaying(); done += 1024)
                host::AdvanceManualMidiStreams(1024);
            // Read before Stop, so that a run cut off at the time limit is not reported as ended.
            const bool ended = !seq.IsPlaying();
            std::printf("%s: format %d, %d tracks, %d notes, %.1f s, %s\n", argv[2], seq.GetFormat(),
                        seq.GetTrackCount(), sink.noteOns, sink.last / 44100.0,
                        ended ? "ended" : "still playing");
            status = ended && sink.noteOns >= 8 ? 0 : 1;
            seq.Stop(0);
        }
    }
    host::SetManualMidiSink(nullptr);
    return status;
}
