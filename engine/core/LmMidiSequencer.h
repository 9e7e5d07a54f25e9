#pragma once
// CLmMidiSequencer: plays one standard MIDI file held in memory through the MIDI stream
// functions. The tracks' events are merged in time order into two stream buffers of 1024 bytes
// (about 60 ms of music each), converted on demand: each buffer is refilled when the stream
// hands it back. It keeps the volume of each of the 16 channels from the volume controllers and
// can report them to a window (kLmMidiVolumeMessage). The music module owns at most one, as channel 0.
//
// Index: records - the sequencer (loading, playing, the callbacks) - private helpers.
//
// Threads: Load, Play, Pause, Resume, Stop and IsPlaying run on the engine thread; the stream
// calls back (OnBufferDone, OnPositionEvent) on its own thread. The sequencer's lock keeps a
// refill and a stop apart; the stop state, the playing flag and the end mark are atomic. The end
// of the data is only marked by the callback: the stop and re-arm it calls for run on the engine
// thread, in IsPlaying, Play, Pause or Resume, never inside a callback.
//
// A subclass that overrides the callbacks stops the sequencer (Stop(0)) in its own destructor.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/LmIds.h"
#include "host/MidiStream.h"
#include "host/Sync.h"
#include "host/Win32Types.h"

namespace host {
class Window;
}

// The window message of a channel volume change: wParam the sequencer, lParam the channel in the
// low word and the volume (0-100) in the high word.

// ---- records -------------------------------------------------------------------------------------
struct MidiTrack {
    uint32_t flags = 0;   // kTrackEnded
    uint32_t length = 0;  // bytes of track data
    const uint8_t* start = nullptr;
    const uint8_t* position = nullptr;
    uint32_t nextTick = 0;  // absolute tick of the next event
    uint8_t runningStatus = 0;
};

// One event read from a track. Meta events carry their type in data1; system exclusive and meta
// data point into the file.
struct MidiTrackEvent {
    uint32_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

struct MidiStreamBuffer {
    host::MIDIHDR header;
    uint32_t startOffset = 0;
    uint32_t capacity = 0;
    uint32_t used = 0;
    uint32_t firstTick = 0;
    int32_t spanFlag = 0;
    std::unique_ptr<uint8_t[]> data;
};

// ---- the sequencer -------------------------------------------------------------------------------
class CLmMidiSequencer {
public:
    static constexpr uint32_t kBufferSize = 1024;
    static constexpr uint32_t kTrackEnded = 0x2;
    static constexpr int32_t kTempoPercent = 100;
    // Stop states.
    static constexpr int32_t kRunning = 0;
    static constexpr int32_t kStopping = 100;
    static constexpr int32_t kStopped = 200;
    static constexpr int32_t kEndOfData = 300;
    // ConvertToBuffer and AddEventToBuffer answers.
    static constexpr int kReadError = -101;
    static constexpr int kConversionFailed = -102;
    static constexpr int kEndOfFile = -103;
    static constexpr int kBufferFull = -104;
    static constexpr int kSkipped = -105;
    static constexpr uint32_t kStopWaitMs = 2000;

    CLmMidiSequencer();
    // Stop(0), then frees the file.
    virtual ~CLmMidiSequencer();
    CLmMidiSequencer(const CLmMidiSequencer&) = delete;
    CLmMidiSequencer& operator=(const CLmMidiSequencer&) = delete;

    // Parses the file and opens the stream with its buffers queued, not started. 1: the
    // sequencer owns data from now on (a std::malloc block, freed with std::free). 0: refused
    // (already loaded, not a MIDI file, a malformed track, a stream error); data stays the
    // caller's. notifyWindow's handle is read now; it receives kLmMidiVolumeMessage.
    int Load(uint8_t* data, uint32_t size, host::Window* notifyWindow);
    // Resumes when paused; otherwise starts from where the buffers stand (restarting a playing
    // one). loop: at the end the tracks rewind instead of ending.
    int Play(int loop);
    // Stops and closes the stream; with requeue the tracks rewind and the buffers are queued again
    // for the next Play.
    int Stop(int requeue);
    void Pause();
    void Resume();

    // The playing flag the music module reads as channel 0's activity; an end of the data that
    // the stream reported is dealt with first (stop and re-arm), so the answer is then 0.
    int IsPlaying();
    int IsPaused() const { return paused_; }
    int IsLoaded() const { return fileData_ != nullptr; }
    int32_t GetStopState() const { return stopState_.load(); }
    // 0-100, 100 after Load.
    int32_t GetChannelVolume(int channel) const;
    int32_t GetFormat() const { return format_; }
    int32_t GetTrackCount() const { return trackCount_; }
    int32_t GetTimeDivision() const { return timeDivision_; }

    // The stream's callback; instance is the sequencer.
    static void MidiStreamCallback(host::HMIDIOUT stream, host::UINT message, host::DWORD_PTR instance,
                                   host::DWORD_PTR param1, host::DWORD_PTR param2);

protected:
    virtual void OnError(host::MMRESULT code) { (void)code; }
    virtual void OnParseError(int track, const char* text)
    {
        (void)track;
        (void)text;
    }
    virtual void OnOpen() {}
    virtual void OnClose() {}
    // On the stream's thread: refills the returned buffer and sends it again.
    virtual void OnBufferDone(host::MIDIHDR* header);
    // On the stream's thread: a volume controller has played.
    virtual void OnPositionEvent(host::MIDIHDR* header, host::MIDIEVENT* event);

private:
    bool ReadVarLen(MidiTrack& track, uint32_t* value);
    bool ReadTrackEvent(int trackIndex, MidiTrack& track, MidiTrackEvent* event, bool report);
    bool ValidateTrack(int trackIndex, MidiTrack track);
    int ConvertToBuffer(bool first, MidiStreamBuffer& buffer);
    int AddEventToBuffer(const MidiTrackEvent& event, MidiStreamBuffer& buffer);
    void RewindTracks();
    int SetupBuffers();
    void UnprepareBuffers();
    void FreeBufferData();
    void CloseStream();
    void MarkEndReached();
    void QueueIdleBuffers();
    void ServiceEnd();
    void WriteStreamEvent(MidiStreamBuffer& buffer, uint32_t delta, uint32_t word);

    uint32_t fileSize_ = 0;
    uint8_t* fileData_ = nullptr;
    int32_t format_ = 0;
    int32_t trackCount_ = 0;
    int32_t timeDivision_ = 0;
    std::atomic<int32_t> playing_{0};
    host::HMIDISTRM stream_ = nullptr;
    std::atomic<int32_t> loop_{0};
    uint32_t lastTick_ = 0;
    uint32_t ticksPerBuffer_ = 0;
    uint32_t tempo_ = host::kMidiDefaultTempo;
    int32_t tempoPercent_ = kTempoPercent;
    std::atomic<int32_t> insertTempo_{0};
    int32_t buffersPrepared_ = 0;
    int32_t currentBuffer_ = 0;
    int32_t device_ = -1;
    int32_t returnedBuffers_ = 0;
    std::atomic<int32_t> paused_{0};
    std::atomic<int32_t> stopState_{kRunning};
    std::atomic<int32_t> endPending_{0};
    host::Event bufferReturn_{false};  // "Wait For Buffer Return"
    host::HWND notifyWindow_ = 0;
    std::vector<MidiTrack> tracks_;
    std::atomic<int32_t> channelVolumes_[16];
    MidiStreamBuffer buffers_[2];

    // Conversion state.
    uint32_t convFlags_ = 0;  // kConvEnd, kConvError, kConvPending
    MidiTrackEvent pending_;
    uint32_t passEvents_ = 0;  // stream events written since the tracks last started

    host::CriticalSection lock_;  // a refill against a stop, and the conversion state
};
