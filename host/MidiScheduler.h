#pragma once
// The timeline of one MIDI stream: it walks the queued buffers' events and turns their delta
// ticks into sample times by the tempo and time division, so that every event lands on an exact
// sample (no drift: times are computed from the last tempo change, not added up). Internal to
// host/ (host/MidiStream.cpp); the caller holds the stream's lock.

#include <cstdint>
#include <deque>
#include <vector>

#include "host/MidiStream.h"

namespace host {

class MidiScheduler {
public:
    // A callback the stream owes its owner once the lock is released.
    struct Notice {
        UINT message;  // MOM_OPEN, MOM_DONE, MOM_POSITIONCB, MOM_CLOSE
        MIDIHDR* header;
        DWORD offset;  // MOM_POSITIONCB: the event's offset in the buffer
    };

    explicit MidiScheduler(int sampleRate);

    // Each change keeps the time of the current position and goes on from there.
    void SetSampleRate(int sampleRate);
    int GetSampleRate() const { return rate_; }
    void SetTimeDiv(DWORD ticksPerQuarter);
    DWORD GetTimeDiv() const { return division_; }
    void SetTempo(DWORD microsPerQuarter);
    DWORD GetTempo() const { return tempo_; }

    void Queue(MIDIHDR* header) { queue_.push_back(header); }
    bool HasQueued() const { return !queue_.empty(); }
    // Every queued buffer marked done, in queue order, as MOM_DONE notices.
    void ReturnAll(std::vector<Notice>* notices);
    // Tick 0 at the current sample time.
    void ResetPosition();

    // Plays the events due in the next frames samples into sink (null: nowhere), appending the
    // callbacks they cause. A buffer is done (MHDR_DONE, MOM_DONE) once its last event has played.
    void Advance(uint32_t frames, MidiEventSink* sink, std::vector<Notice>* notices);
    // Samples played since the stream opened (its own timeline).
    uint64_t Now() const { return now_; }
    uint64_t GetTick() const { return tick_; }

private:
    uint64_t SampleAt(uint64_t tick) const;
    void Rebase(uint64_t tick, uint64_t sample);
    void FinishHead(std::vector<Notice>* notices);

    int rate_;
    DWORD division_ = kMidiDefaultTimeDiv;
    DWORD tempo_ = kMidiDefaultTempo;
    uint64_t now_ = 0;
    uint64_t tick_ = 0;        // the position: tick of the last event played
    uint64_t baseTick_ = 0;    // the last tempo change (or rebase)
    uint64_t baseSample_ = 0;  // and its sample time
    std::deque<MIDIHDR*> queue_;
    DWORD headOffset_ = 0;  // read position in the head buffer
};

}  // namespace host
