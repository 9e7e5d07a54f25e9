/*
 * Plays a MIDI file by merging its tracks into two buffers that take turns on a host MIDI stream.
 * Load checks the whole file, converts the first events and queues them; Play starts the stream,
 * and a buffer that comes back is refilled inside the stream's callback. At the end of the music
 * the callback only sets flags, and the next Play, Pause, Resume or IsPlaying does the real stop
 * and queues the music again from its start. lock_ guards the buffer state between callers and
 * callback; Stop waits without holding it, because the callback needs it.
 */
#include "engine/core/LmMidiSequencer.h"

#include <cstdlib>
#include <cstring>

#include "host/Clock.h"
#include "host/Window.h"

// Index: constants and helpers - loading and reading tracks - conversion into buffers - buffers
// and the stream - playing - the callbacks.

namespace {

// ---- constants and helpers -----------------------------------------------------------------------
constexpr uint32_t kConvEnd = 1;
// Stays set between calls, so later conversions fail too until the flags are cleared for a new
// start.
constexpr uint32_t kConvError = 2;
// An event that found the buffer full waits in pending_ for the next call.
constexpr uint32_t kConvPending = 4;
constexpr uint32_t kStreamEventSize = sizeof(host::MIDIEVENT);
// Sits in the high byte of a stream word, above the 24 bits of the tempo.
constexpr uint32_t kTempoEventFlag = 0x01000000;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint32_t kMaxVarLenBytes = 4;

uint32_t Be32(const uint8_t* p)
{
    // The casts come before the shifts, as a byte of 0x80 or more shifted by 24 would overflow a
    // signed int. The bytes 00 00 00 06 give 6.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool IsVolumeController(uint8_t status, uint8_t data1)
{
    // The low four bits are the channel, so 0xB3 with controller 7 is the volume of channel 3.
    return (status & 0xF0) == 0xB0 && data1 == 7;
}

}  // namespace

CLmMidiSequencer::CLmMidiSequencer()
{
    for (auto& v : channelVolumes_)
        v.store(100);
}

CLmMidiSequencer::~CLmMidiSequencer()
{
    // Closes the stream before the file data goes, since events read from the tracks point into
    // that data.
    Stop(0);
    std::free(fileData_);
}

int32_t CLmMidiSequencer::GetChannelVolume(int channel) const
{
    return channel >= 0 && channel < 16 ? channelVolumes_[channel].load() : 0;
}

// ---- loading and reading tracks ------------------------------------------------------------------
int CLmMidiSequencer::Load(uint8_t* data, uint32_t size, host::Window* notifyWindow)
{
    // One file per object. The data changes hands only when Load answers 1, and must then come
    // from malloc, as the destructor frees it; after a 0 it is still the caller's.
    if (fileData_ || !data)
        return 0;
    // The fixed header is 14 bytes: the tag, a length that must be 6, and three 16-bit fields.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || Be32(data + 4) != 6) {
        OnParseError(-1, "Not a MIDI file");
        return 0;
    }
    const int32_t format = Be16(data + 8);
    const uint32_t trackCount = Be16(data + 10);
    const uint32_t division = Be16(data + 12);
    // SMPTE divisions (bit 15) and a division of 0 have no tick length to play by.
    if (division == 0 || (division & 0x8000) || trackCount * 8u > size - 14) {
        OnParseError(-1, "Unsupported MIDI header");
        return 0;
    }
    // The file size bounds the count by now, at 8 bytes per track header: a file of 30 bytes can
    // name two tracks at most.
    std::vector<MidiTrack> tracks(trackCount);
    uint32_t pos = 14;
    for (uint32_t i = 0; i < trackCount; ++i) {
        // pos never passes size, because each length is checked before it is added, so the
        // subtraction cannot wrap.
        if (size - pos < 8 || std::memcmp(data + pos, "MTrk", 4) != 0) {
            OnParseError(static_cast<int>(i), "Missing track chunk");
            return 0;
        }
        const uint32_t length = Be32(data + pos + 4);
        if (length > size - pos - 8) {
            OnParseError(static_cast<int>(i), "Track chunk truncated");
            return 0;
        }
        MidiTrack& t = tracks[i];
        t.length = length;
        t.start = t.position = data + pos + 8;
        if (length == 0) {
            // An empty track has no first delta to read, so it starts out as ended.
            t.flags = kTrackEnded;
        } else if (!ReadVarLen(t, &t.nextTick)) {
            OnParseError(static_cast<int>(i), "Track delta truncated");
            return 0;
        }
        pos += 8 + length;
    }
    // Every event is read once now, so that a malformed track is refused here rather than
    // ending the music half-way.
    tracks_ = tracks;
    for (uint32_t i = 0; i < trackCount; ++i) {
        if (!ValidateTrack(static_cast<int>(i), tracks_[i])) {
            tracks_.clear();
            return 0;
        }
    }

    host::CriticalSectionLock guard(lock_);
    fileData_ = data;
    fileSize_ = size;
    format_ = format;
    trackCount_ = static_cast<int32_t>(trackCount);
    timeDivision_ = static_cast<int32_t>(division);
    notifyWindow_ = notifyWindow ? notifyWindow->GetSafeHwnd() : 0;
    for (auto& v : channelVolumes_)
        v.store(100);
    tempo_ = host::kMidiDefaultTempo;
    // Ticks in 60 ms. The tempo is in microseconds per quarter note and the division in ticks per
    // quarter note, so 480 x 60000 / 500000 gives 57. The division is at most 32767 here, which
    // keeps the product inside 32 bits.
    ticksPerBuffer_ = static_cast<uint32_t>(timeDivision_) * 60000u / tempo_;
    lastTick_ = 0;
    if (!SetupBuffers()) {
        UnprepareBuffers();
        CloseStream();
        FreeBufferData();
        // Dropped without a free, because the caller keeps the data when Load fails.
        fileData_ = nullptr;
        fileSize_ = 0;
        tracks_.clear();
        trackCount_ = 0;
        return 0;
    }
    return 1;
}

// Reads a MIDI variable-length number: seven bits per byte, highest first, with bit 7 set on all
// but the last. 0x81 0x48 gives 1 x 128 + 72 = 200. On failure value is untouched, but the
// position may have moved.
bool CLmMidiSequencer::ReadVarLen(MidiTrack& track, uint32_t* value)
{
    const uint8_t* end = track.start + track.length;
    if ((track.flags & kTrackEnded) || track.position >= end)
        return false;
    uint32_t v = 0;
    for (uint32_t n = 0; n < kMaxVarLenBytes; ++n) {
        if (track.position >= end)
            return false;
        const uint8_t b = *track.position++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;  // longer than four bytes
}

// Reads the event at the track's position and then the delta behind it, so nextTick already names
// the time of the following event and ConvertToBuffer can compare tracks without reading ahead.
// event is written only on success; after a failure the track may stand in the middle of an event.
bool CLmMidiSequencer::ReadTrackEvent(int trackIndex, MidiTrack& track, MidiTrackEvent* event, bool report)
{
    auto fail = [&](const char* text) {
        if (report && text)
            OnParseError(trackIndex, text);
        return false;
    };
    const uint8_t* end = track.start + track.length;
    if ((track.flags & kTrackEnded) || track.position >= end)
        return false;
    MidiTrackEvent e;
    e.tick = track.nextTick;
    uint8_t status = *track.position;
    // A first byte below 0x80 is already data and reuses the last channel status: after 90 3C 40,
    // an event of just 3E 40 is a 0x90 message again.
    if (status & 0x80) {
        ++track.position;
    } else {
        if (!track.runningStatus)
            return fail("Reference to missing running status.");
        status = track.runningStatus;
    }
    e.status = status;
    if (status < 0xF0) {
        // Only channel messages set the running status; SysEx and meta events leave it alone.
        if (status != track.runningStatus)
            track.runningStatus = status;
        const uint32_t count = (status & 0xE0) == 0xC0 ? 1 : 2;  // 0xC0..0xDF take one byte
        if (static_cast<uint32_t>(end - track.position) < count)
            return fail("Channel message truncated");
        e.data1 = track.position[0];
        e.data2 = count == 2 ? track.position[1] : 0;
        track.position += count;
    } else if (status == 0xF0 || status == 0xF7) {
        uint32_t length;
        if (!ReadVarLen(track, &length))
            return fail("SysEx event truncated (length)");
        if (length > static_cast<uint32_t>(end - track.position))
            return fail("SysEx event truncated");
        e.length = length;
        // Points into the file data, which has to outlive the event, also one parked in pending_.
        e.data = track.position;
        track.position += length;
    } else if (status == 0xFF) {
        if (track.position >= end)
            return fail("Meta event truncated (length)");
        e.data1 = *track.position++;
        uint32_t length;
        if (!ReadVarLen(track, &length))
            return fail("Meta event truncated (length)");
        if (length > static_cast<uint32_t>(end - track.position))
            return fail("Meta event truncated");
        e.length = length;
        e.data = track.position;
        track.position += length;
        // The tempo is later used as a divisor, so zero is refused. The length is tested first, so
        // that the three bytes exist.
        if (e.data1 == kMetaTempo && (length < 3 || (e.data[0] | e.data[1] | e.data[2]) == 0))
            return fail("Tempo event invalid");
        // Nothing behind the end event is read, not even a delta.
        if (e.data1 == kMetaEndOfTrack)
            track.flags |= kTrackEnded;
    } else {
        return fail("Unknown status byte");
    }
    if (!(track.flags & kTrackEnded)) {
        if (track.position >= end) {
            track.flags |= kTrackEnded;  // no end-of-track event: the data ends the track
        } else {
            uint32_t delta;
            if (!ReadVarLen(track, &delta))
                return fail("Track delta truncated");
            // nextTick counts from the start of the track: deltas of 96 and 48 give ticks 96 and
            // 144.
            track.nextTick += delta;
        }
    }
    *event = e;
    return true;
}

// Takes the track by value, so only the copy moves and the track in tracks_ still stands at its
// first event.
bool CLmMidiSequencer::ValidateTrack(int trackIndex, MidiTrack track)
{
    MidiTrackEvent event;
    while (!(track.flags & kTrackEnded)) {
        if (!ReadTrackEvent(trackIndex, track, &event, true))
            return false;
    }
    return true;
}

void CLmMidiSequencer::RewindTracks()
{
    for (MidiTrack& t : tracks_) {
        t.position = t.start;
        t.nextTick = 0;
        t.runningStatus = 0;
        // Cleared before the read below, since ReadVarLen refuses a track that is marked as ended.
        t.flags = 0;
        if (t.length == 0 || !ReadVarLen(t, &t.nextTick))
            t.flags = kTrackEnded;
    }
    lastTick_ = 0;
    passEvents_ = 0;
    // The music starts again at the tempo it started at.
    tempo_ = host::kMidiDefaultTempo;
    ticksPerBuffer_ = static_cast<uint32_t>(timeDivision_) * 60000u / tempo_;
}

// ---- conversion into buffers ---------------------------------------------------------------------
int CLmMidiSequencer::ConvertToBuffer(bool first, MidiStreamBuffer& buffer)
{
    // Fills one buffer with events of all tracks in time order. 0 means the buffer can be sent,
    // even if the music ended in it; the conversion state stays in the members, so the next call
    // goes on where this one stopped.
    buffer.used = 0;
    if (first) {
        convFlags_ = 0;
        pending_ = MidiTrackEvent();
        passEvents_ = 0;
    }
    // The end was found by an earlier call, which still answered 0 so that its last events went
    // out.
    if (convFlags_ & kConvEnd) {
        // A pass that wrote nothing has nothing to repeat either.
        if (!loop_.load() || passEvents_ == 0)
            return kEndOfFile;
        // Kept because RewindTracks puts tempo_ back to the default.
        const uint32_t lastTempo = tempo_;
        RewindTracks();
        convFlags_ = 0;
        if (lastTempo != tempo_)
            insertTempo_.store(1);  // the stream still runs at the last pass's final tempo
    }
    if (convFlags_ & kConvError)
        return kConversionFailed;
    // The parked event goes out before anything new is read, or it would land behind later ones.
    if (convFlags_ & kConvPending) {
        convFlags_ &= ~kConvPending;
        if (AddEventToBuffer(pending_, buffer) == kBufferFull) {
            convFlags_ |= kConvPending;
            return 0;
        }
    }
    for (;;) {
        // Picks the track whose next event is earliest; on a tie the lower index wins. With next
        // ticks 96, 48 and 48 it is track 1.
        int chosen = -1;
        for (size_t i = 0; i < tracks_.size(); ++i) {
            const MidiTrack& t = tracks_[i];
            if (!(t.flags & kTrackEnded) && (chosen < 0 || t.nextTick < tracks_[chosen].nextTick))
                chosen = static_cast<int>(i);
        }
        if (chosen < 0) {
            convFlags_ |= kConvEnd;
            return 0;
        }
        MidiTrackEvent event;
        if (!ReadTrackEvent(chosen, tracks_[chosen], &event, true)) {
            convFlags_ |= kConvError;
            return kReadError;
        }
        // Ends only its own track, which ReadTrackEvent has already marked; the others play on.
        if (event.status == 0xFF && event.data1 == kMetaEndOfTrack)
            continue;
        if (AddEventToBuffer(event, buffer) == kBufferFull) {
            // The track has moved past this event, so without the copy it would be lost.
            pending_ = event;
            convFlags_ |= kConvPending;
            return 0;
        }
    }
}

void CLmMidiSequencer::WriteStreamEvent(MidiStreamBuffer& buffer, uint32_t delta, uint32_t word)
{
    // The middle word is the stream id, which is 0. Callers check the room first; nothing is
    // checked here.
    const host::MIDIEVENT e{delta, 0, word};
    std::memcpy(buffer.data.get() + buffer.startOffset + buffer.used, &e, kStreamEventSize);
    buffer.used += kStreamEventSize;
    ++passEvents_;
}

// kBufferFull leaves lastTick_ and the tempo as they were, so the same event can be offered again
// with the next buffer. 0 and kSkipped both mean that the event is dealt with.
int CLmMidiSequencer::AddEventToBuffer(const MidiTrackEvent& event, MidiStreamBuffer& buffer)
{
    if (buffer.used == 0)
        buffer.firstTick = lastTick_;
    // Signed: after a rewind the last tick lies before the buffer's first.
    if (static_cast<int64_t>(lastTick_) - static_cast<int64_t>(buffer.firstTick) >
        static_cast<int64_t>(ticksPerBuffer_)) {
        // The first event after the time limit is passed still goes in, and the second closes the
        // buffer. With a limit of 57 and a last tick of 60, one more event is taken. The next
        // buffer starts at lastTick_, so the refused event fits there.
        if (!buffer.spanFlag) {
            buffer.spanFlag = 1;
        } else {
            buffer.spanFlag = 0;
            return kBufferFull;
        }
    }
    const bool channel = event.status < 0xF0;
    const bool tempo = event.status == 0xFF && event.data1 == kMetaTempo;
    // Dropped events leave the last tick alone, so the next event keeps their time.
    if (event.status == 0xF0 || event.status == 0xF7)
        return 0;
    if (!channel && !tempo)
        return kSkipped;
    const bool insert = insertTempo_.load() != 0;
    const uint32_t needed = kStreamEventSize * (insert ? 2 : 1);
    // An inserted tempo and its event need room together, so the pair is never split over two
    // buffers.
    if (buffer.capacity - buffer.used < needed)
        return kBufferFull;
    // Counted from the last written event: one written at 100, one dropped at 120 and the next at
    // 150 give a delta of 50.
    const uint32_t delta = event.tick - lastTick_;
    lastTick_ = event.tick;
    if (insert) {
        insertTempo_.store(0);
        // Delta 0 puts the tempo ahead of the event at the same moment. The percentage scales the
        // speed: a tempo of 500000 at 200 percent is sent as 250000, twice as fast.
        WriteStreamEvent(buffer, 0, (tempo_ * 100 / tempoPercent_) | kTempoEventFlag);
    }
    if (channel) {
        // Status in the low byte, then the two data bytes: 0x90, 0x3C, 0x64 become 0x00643C90.
        uint32_t word = event.status | (uint32_t(event.data1) << 8) | (uint32_t(event.data2) << 16);
        // Makes the stream report the moment this event is played, which is how OnPositionEvent
        // learns of volume changes.
        if (IsVolumeController(event.status, event.data1))
            word |= host::MEVT_F_CALLBACK;
        WriteStreamEvent(buffer, delta, word);
    } else {
        // Three bytes, highest first: 07 A1 20 is 500000. tempo_ keeps the file's own value; the
        // percentage goes only into the stream word.
        tempo_ = (uint32_t(event.data[0]) << 16) | (uint32_t(event.data[1]) << 8) | event.data[2];
        WriteStreamEvent(buffer, delta, (tempo_ * 100 / tempoPercent_) | kTempoEventFlag);
        ticksPerBuffer_ = static_cast<uint32_t>(timeDivision_) * 60000u / tempo_;
    }
    return 0;
}

// ---- buffers and the stream ----------------------------------------------------------------------
int CLmMidiSequencer::SetupBuffers()
{
    // An open stream is kept. The buffers queued below stay silent until Play restarts the stream,
    // which opens paused.
    if (!stream_) {
        host::UINT device = static_cast<host::UINT>(device_);
        const host::MMRESULT r =
            host::midiStreamOpen(&stream_, &device, 1, reinterpret_cast<host::DWORD_PTR>(&MidiStreamCallback),
                                 reinterpret_cast<host::DWORD_PTR>(this), host::CALLBACK_FUNCTION);
        if (r != host::MMSYSERR_NOERROR) {
            stream_ = nullptr;
            OnError(r);
            return 0;
        }
    }
    // Drops a signal left over from an earlier stop.
    bufferReturn_.Reset();
    host::MIDIPROPTIMEDIV property{sizeof(host::MIDIPROPTIMEDIV), static_cast<host::DWORD>(timeDivision_)};
    if (const host::MMRESULT r =
            host::midiStreamProperty(stream_, &property, host::MIDIPROP_SET | host::MIDIPROP_TIMEDIV)) {
        OnError(r);
        return 0;
    }
    returnedBuffers_ = 0;
    currentBuffer_ = 0;
    int queued = 0;
    for (int i = 0; i < 2; ++i) {
        MidiStreamBuffer& b = buffers_[i];
        b.data.reset(new uint8_t[kBufferSize]());
        b.startOffset = 0;
        b.capacity = kBufferSize;
        b.firstTick = 0;
        b.spanFlag = 0;
        b.header = host::MIDIHDR();
        b.header.lpData = reinterpret_cast<char*>(b.data.get());
        b.header.dwBufferLength = kBufferSize;
        // Prepared even when the music ends before it: a looping play sends it later.
        if (const host::MMRESULT p = host::midiOutPrepareHeader(stream_, &b.header, sizeof(b.header))) {
            // A null lpData marks a header that is not prepared; UnprepareBuffers and
            // QueueIdleBuffers pass over it.
            b.header.lpData = nullptr;
            OnError(p);
            return 0;
        }
        // Only the first buffer starts the conversion anew; the second carries on behind it.
        const int r = ConvertToBuffer(i == 0, b);
        if (r == kEndOfFile)
            break;
        if (r != 0)
            return 0;
        b.header.dwBytesRecorded = b.used;
        // A refused buffer is not counted in queued, so it is taken as already back.
        if (const host::MMRESULT s = host::midiStreamOut(stream_, &b.header, sizeof(b.header))) {
            OnError(s);
            break;
        }
        ++queued;
    }
    // Buffers that were never queued count as back, so a stop never waits for them.
    returnedBuffers_ = 2 - queued;
    currentBuffer_ = 0;
    buffersPrepared_ = 1;
    return 1;
}

void CLmMidiSequencer::UnprepareBuffers()
{
    // Needs the stream still open, because the headers were prepared for that handle.
    if (buffersPrepared_ && stream_) {
        for (MidiStreamBuffer& b : buffers_) {
            if (b.header.lpData)
                host::midiOutUnprepareHeader(stream_, &b.header, sizeof(b.header));
        }
    }
    buffersPrepared_ = 0;
}

void CLmMidiSequencer::FreeBufferData()
{
    // Called after CloseStream, when the stream no longer uses the memory behind the headers.
    for (MidiStreamBuffer& b : buffers_) {
        b.header = host::MIDIHDR();
        b.data.reset();
    }
}

void CLmMidiSequencer::CloseStream()
{
    if (!stream_)
        return;
    // The handle is given up even when closing fails; the error is only reported.
    if (const host::MMRESULT r = host::midiStreamClose(stream_))
        OnError(r);
    stream_ = nullptr;
}

// ---- playing -------------------------------------------------------------------------------------
void CLmMidiSequencer::ServiceEnd()
{
    // The exchange lets just one caller act on a reached end. The stop runs here and not in the
    // callback, since it closes the stream the callback belongs to.
    if (endPending_.exchange(0))
        Stop(1);
}

int CLmMidiSequencer::IsPlaying()
{
    ServiceEnd();
    return playing_.load();
}

int CLmMidiSequencer::Play(int loop)
{
    ServiceEnd();
    // A paused play only goes on; the loop argument is not taken over.
    if (paused_.load()) {
        Resume();
        return 1;
    }
    // Starting during a play rewinds and queues the music from its beginning.
    if (playing_.load())
        Stop(1);
    if (!stream_)
        return 0;
    {
        host::CriticalSectionLock guard(lock_);
        stopState_.store(kRunning);
        // loop_ still holds the value of the previous play here, as the new one is stored just
        // below.
        if (loop_.load() == 0)
            insertTempo_.store(1);
        loop_.store(loop);
        playing_.store(1);
        // A file that ended within the first buffer left the second idle; a loop fills it now.
        if (loop && buffersPrepared_ && returnedBuffers_ > 0 && returnedBuffers_ < 2) {
            currentBuffer_ = 1;
            QueueIdleBuffers();
        }
    }
    // Called after the lock is released, since OnBufferDone takes the same lock when buffers come
    // back.
    if (const host::MMRESULT r = host::midiStreamRestart(stream_)) {
        playing_.store(0);
        OnError(r);
        return 0;
    }
    return 1;
}

void CLmMidiSequencer::Pause()
{
    ServiceEnd();
    if (!paused_.load() && playing_.load() && fileData_ && stream_) {
        if (const host::MMRESULT r = host::midiStreamPause(stream_)) {
            OnError(r);
            return;
        }
        // Set only once the stream has really paused. playing_ stays 1, and Resume relies on both.
        paused_.store(1);
    }
}

void CLmMidiSequencer::Resume()
{
    ServiceEnd();
    if (paused_.load() && playing_.load() && fileData_ && stream_) {
        if (const host::MMRESULT r = host::midiStreamRestart(stream_)) {
            OnError(r);
            return;
        }
        paused_.store(0);
    }
}

// Stops the stream, waits for its buffers, then closes it and frees them. With requeue the music
// is rewound and queued again on a new stream, ready for Play; without it the stream stays closed.
int CLmMidiSequencer::Stop(int requeue)
{
    if (!stream_) {
        playing_.store(0);
        paused_.store(0);
        return 1;
    }
    if (playing_.load() || stopState_.load() != kStopped) {
        {
            host::CriticalSectionLock guard(lock_);
            paused_.store(0);
            playing_.store(0);
            // kEndOfData is kept, because OnBufferDone finishes that state by itself once both
            // buffers are back.
            const int32_t state = stopState_.load();
            if (state != kStopped && state != kEndOfData)
                stopState_.store(kStopping);
            if (const host::MMRESULT r = host::midiStreamStop(stream_)) {
                OnError(r);
                return 0;
            }
            if (const host::MMRESULT r = host::midiOutReset(stream_)) {
                OnError(r);
                return 0;
            }
        }
        // The lock is released by now: OnBufferDone needs it to count the buffers and set the
        // state this loop waits for.
        const uint64_t start = host::RealMilliseconds();
        while (stopState_.load() != kStopped) {
            // Each wait gets only the time that is left, so early wake-ups cannot stretch the
            // total beyond kStopWaitMs.
            const uint64_t waited = host::RealMilliseconds() - start;
            if (waited >= kStopWaitMs ||
                bufferReturn_.Wait(static_cast<host::DWORD>(kStopWaitMs - waited)) == host::WAIT_TIMEOUT) {
                // Time is up. The state is forced to stopped and the clean-up goes on without the
                // missing buffers.
                if (stopState_.load() != kStopped)
                    stopState_.store(kStopped);
                break;
            }
        }
    }
    // playing_ is 0 here, so a buffer that comes back late is counted but not refilled.
    stopState_.store(kRunning);
    endPending_.store(0);
    // The order matters: headers are unprepared while the stream is open, and their memory is
    // freed only after it is closed.
    UnprepareBuffers();
    CloseStream();  // every callback has returned once it is closed
    FreeBufferData();
    if (!requeue)
        return 1;
    host::CriticalSectionLock guard(lock_);
    // Rewound before the set-up, so the queued buffers hold the music from its start.
    RewindTracks();
    convFlags_ = 0;
    return SetupBuffers() ? 1 : 0;
}

void CLmMidiSequencer::MarkEndReached()
{
    // Stored before the signal, so that a waiting Stop finds the state already changed when it
    // wakes.
    stopState_.store(kStopped);
    endPending_.store(1);
    bufferReturn_.Set();
}

// ---- the callbacks -------------------------------------------------------------------------------
void CLmMidiSequencer::MidiStreamCallback(host::HMIDIOUT, host::UINT message, host::DWORD_PTR instance,
                                          host::DWORD_PTR param1, host::DWORD_PTR)
{
    // The instance value is the this pointer that SetupBuffers gave to midiStreamOpen.
    auto* self = reinterpret_cast<CLmMidiSequencer*>(instance);
    auto* header = reinterpret_cast<host::MIDIHDR*>(param1);
    switch (message) {
    case host::MOM_OPEN:
        self->OnOpen();
        break;
    case host::MOM_CLOSE:
        self->OnClose();
        break;
    case host::MOM_DONE:
        self->OnBufferDone(header);
        break;
    case host::MOM_POSITIONCB:
        // The whole event has to lie inside the recorded bytes before it is read.
        if (header && header->dwOffset + kStreamEventSize <= header->dwBytesRecorded)
            self->OnPositionEvent(header,
                                  reinterpret_cast<host::MIDIEVENT*>(header->lpData + header->dwOffset));
        break;
    default:
        break;
    }
}

void CLmMidiSequencer::OnBufferDone(host::MIDIHDR* header)
{
    host::CriticalSectionLock guard(lock_);
    const int32_t state = stopState_.load();
    // After a finished or timed-out stop, late buffers are no longer counted.
    if (state == kStopped)
        return;
    ++returnedBuffers_;
    if (state == kEndOfData) {
        // Two buffers exist, so a count of 2 means that the stream holds none and the last notes
        // have been played.
        if (returnedBuffers_ >= 2)
            MarkEndReached();
        return;
    }
    if (state == kStopping) {
        if (returnedBuffers_ >= 2) {
            // No endPending_ here: a caller is already inside Stop and does the clean-up itself.
            stopState_.store(kStopped);
            bufferReturn_.Set();
        }
        return;
    }
    if (!playing_.load())
        return;
    // The buffer that came back is the one to refill: when Load queued only one, the current
    // index alone could pick the other.
    if (header == &buffers_[0].header || header == &buffers_[1].header)
        currentBuffer_ = header == &buffers_[0].header ? 0 : 1;
    QueueIdleBuffers();
}

// Under the lock: refills and sends the buffers that are back, starting at the current one. A
// buffer Load never queued (the music ended within the first) goes out too once a loop carries
// the music on, so two stay in flight and the passes join without a gap.
void CLmMidiSequencer::QueueIdleBuffers()
{
    // In steady play one buffer is back and the loop runs once; the count drops only after a
    // buffer was sent.
    while (returnedBuffers_ > 0) {
        MidiStreamBuffer& b = buffers_[currentBuffer_];
        b.startOffset = 0;
        b.capacity = kBufferSize;
        b.firstTick = 0;
        b.used = 0;
        b.spanFlag = 0;
        const int r = ConvertToBuffer(false, b);
        // Starts as an error, so that the end of the file and a failed conversion take the same
        // way out as a failed send.
        host::MMRESULT sent = host::MMSYSERR_ERROR;
        if (r == 0 && b.header.lpData) {
            b.header.dwBytesRecorded = b.used;
            sent = host::midiStreamOut(stream_, &b.header, sizeof(b.header));
            if (sent != host::MMSYSERR_NOERROR)
                OnError(sent);
        }
        if (sent != host::MMSYSERR_NOERROR) {
            // The end of the data (or a buffer that cannot go out) ends the music once every
            // queued buffer is back; a player that only ever had one buffer queued ends at once.
            stopState_.store(kEndOfData);
            if (returnedBuffers_ >= 2)
                MarkEndReached();
            return;
        }
        // Switches between 0 and 1, so the buffers are sent in turn.
        currentBuffer_ ^= 1;
        --returnedBuffers_;
    }
}

void CLmMidiSequencer::OnPositionEvent(host::MIDIHDR*, host::MIDIEVENT* event)
{
    // Takes apart the word that AddEventToBuffer packed.
    const uint32_t word = event->dwEvent;
    const auto status = static_cast<uint8_t>(word & 0xFF);
    const auto data1 = static_cast<uint8_t>((word >> 8) & 0xFF);
    const auto data2 = static_cast<uint8_t>((word >> 16) & 0xFF);
    if (!IsVolumeController(status, data1))
        return;
    const int channel = status & 0x0F;
    // Turns 0..127 into percent, rounded down: 127 gives 100 and 64 gives 50.
    const int32_t v = data2 * 100 / 127;
    channelVolumes_[channel].store(v);
    // Posted, so the callback does not wait for the window. The low word is the channel and the
    // high word the volume: channel 3 at 50 is 0x00320003.
    if (notifyWindow_ && host::IsWindow(notifyWindow_))
        host::PostMessage(notifyWindow_, kLmMidiVolumeMessage, reinterpret_cast<host::WPARAM>(this),
                          host::MAKELONG(static_cast<host::WORD>(channel), static_cast<host::WORD>(v)));
}
