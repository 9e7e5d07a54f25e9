// The MIDI stream functions. Each stream has a scheduler (its timeline and queue), a callback
// thread that delivers its notices in order, and one of three clocks:
//   device - the audio device's post-mix hook advances it by the samples it plays and renders
//            the synthesiser (the port below is the device's mix source);
//   self   - without an audio device, the callback thread advances it by the real clock;
//   manual - tests advance it with AdvanceManualMidiStreams.
//
// Index: the stream object - the port (device clock and synthesiser) - registry - the callback
// thread - the stream functions - settings and test hooks.
//
// Locks, in the order they may be taken: the audio device's (hook only) -> port.mutex ->
// stream.mutex. The registry mutex is never held with another. No lock is held while a callback
// runs or while the port attaches to the device.

#include "host/MidiStream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/AudioMixSource.h"
#include "host/Clock.h"
#include "host/MidiScheduler.h"
#include "host/MidiSynth.h"
#include "host/Paths.h"

namespace host {

// ---- the stream object -------------------------------------------------------------------------
enum class MidiClock { Device, Self, Manual };

// Callers of the stream functions, the callback thread and whichever clock drives the stream all
// share this state. The callback, instance and manualSink fields are set before the worker starts
// and are just read after that.
struct MidiStreamObject {
    explicit MidiStreamObject(int rate) : scheduler(rate) {}

    std::mutex mutex;
    std::condition_variable wake;  // notices queued, state changed, delivered
    MidiScheduler scheduler;
    MidiClock clock = MidiClock::Self;
    // Not owned and fixed at open: a later SetManualMidiSink does not redirect this stream, so the
    // sink must outlive it.
    MidiEventSink* manualSink = nullptr;
    // Starts false, so an opened stream keeps its position until midiStreamRestart.
    bool running = false;
    // A request, not an action: the stream functions hold stream.mutex and may not take port.mutex
    // after it, so they cannot reach the synthesiser. The clock that next serves the stream clears
    // the flag and does the silencing.
    bool silencePending = false;
    bool closing = false;
    // True while a callback runs with the mutex released. The notice has already left the queue by
    // then, so an empty queue alone does not mean delivery is finished.
    bool delivering = false;
    std::deque<MidiScheduler::Notice> notices;
    std::vector<MidiScheduler::Notice> scratch;  // reused by every advance
    // This and selfStartSample form one anchor, a real time paired with a timeline position. They
    // must be set together or the self clock jumps.
    uint64_t selfStartMs = 0;                    // self clock: real time when it last started
    uint64_t selfStartSample = 0;
    MidiOutProc callback = nullptr;
    DWORD_PTR instance = 0;
    std::thread worker;
    std::thread::id workerId;

    // Under mutex: moves the scratch notices to the queue and wakes the callback thread.
    void PublishNotices()
    {
        // Most blocks complete nothing, and returning here spares the callback thread a wake-up
        // for each of them.
        if (scratch.empty())
            return;
        notices.insert(notices.end(), scratch.begin(), scratch.end());
        scratch.clear();
        wake.notify_all();
    }
    // Under mutex: returns every queued buffer.
    void ReturnBuffers()
    {
        scheduler.ReturnAll(&scratch);
        PublishNotices();
    }
};

namespace {

// ---- the port (device clock and synthesiser) ---------------------------------------------------
// Messages of one hook block, with their sample offset in it.
struct TimedMessage {
    uint32_t offset;
    // Channel messages carry a status byte of 0x80 or more, so 0 is free to act as the marker.
    DWORD message;  // 0: all notes off
};

// Turns a stream's own timeline into offsets within the current block, so that streams at
// different positions can be merged. Begin must run before each stream's turn. With a block start
// of 44100, an event at sample 44228 gets offset 128.
class BlockCollector : public MidiEventSink {
public:
    void Begin(uint64_t blockStart, std::vector<TimedMessage>* out)
    {
        start_ = blockStart;
        out_ = out;
    }
    void ShortMessage(uint64_t sampleTime, DWORD message) override
    {
        out_->push_back({static_cast<uint32_t>(sampleTime - start_), message});
    }
    void AllNotesOff(uint64_t sampleTime) override
    {
        out_->push_back({static_cast<uint32_t>(sampleTime - start_), 0});
    }

private:
    uint64_t start_ = 0;
    std::vector<TimedMessage>* out_ = nullptr;
};

// Joins all device-clocked streams to one shared synthesiser. Its mutex guards the stream list,
// the synthesiser and the closing count, and is held for a whole mix block.
class MidiPort : public AudioMixSource {
public:
    std::mutex mutex;
    // Not owned. midiStreamClose removes its stream under mutex before deleting it, so a block in
    // progress never holds a dead pointer.
    std::vector<MidiStreamObject*> streams;  // device-clocked streams
    // May be null, in which case the streams still advance and call back without sound.
    std::unique_ptr<MidiSynth> synth;
    uint64_t closedCount = 0;  // device closings seen

    // Works in two passes: first each stream advances by the block and leaves its messages in
    // messages_, then the synthesiser renders the block in pieces cut at the message offsets, so
    // each message takes effect at its own sample.
    void MixInto(float* mix, int frames, int sampleRate) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages_.clear();
        for (MidiStreamObject* stream : streams) {
            std::lock_guard<std::mutex> streamLock(stream->mutex);
            stream->scheduler.SetSampleRate(sampleRate);
            collector_.Begin(stream->scheduler.Now(), &messages_);
            // Silencing comes before the advance. After a quick stop and restart, the old notes
            // are released at offset 0 and notes due in this same block still sound.
            if (stream->silencePending) {
                stream->silencePending = false;
                collector_.AllNotesOff(stream->scheduler.Now());
            }
            if (stream->running)
                stream->scheduler.Advance(static_cast<uint32_t>(frames), &collector_, &stream->scratch);
            stream->PublishNotices();
        }
        // Checked after the streams have advanced, so buffers complete on time even when there is
        // nothing to render with.
        if (!synth)
            return;
        // The sort must be stable: messages at the same offset keep their order, so a program
        // change stays ahead of the note that needs it and the silencing at offset 0 stays ahead
        // of new notes.
        std::stable_sort(messages_.begin(), messages_.end(),
                         [](const TimedMessage& a, const TimedMessage& b) { return a.offset < b.offset; });
        int done = 0;
        for (const TimedMessage& m : messages_) {
            // Renders up to the message, then applies it. With 512 frames and messages at 100, 100
            // and 300, the pieces are 100, 0 and 200 frames, and the call after the loop adds the
            // last 212. Offsets are clamped to the block, and mix advances by two floats a frame
            // for stereo.
            const int at = std::min<int>(static_cast<int>(m.offset), frames);
            synth->MixInto(mix + done * 2, at - done);
            done = at;
            if (m.message)
                synth->ShortMessage(m.message);
            else
                synth->AllNotesOff();
        }
        synth->MixInto(mix + done * 2, frames - done);
    }

    // Moves every device-clocked stream to the self clock, anchored at its present position so
    // that the timeline goes on without a jump. Nothing moves a stream back to the device clock
    // afterwards.
    void OnAudioDeviceClosed() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted even when no stream is listed, because an open that is still attaching compares
        // this number to learn of the closing.
        ++closedCount;
        const uint64_t nowMs = RealMilliseconds();
        for (MidiStreamObject* stream : streams) {
            std::lock_guard<std::mutex> streamLock(stream->mutex);
            stream->clock = MidiClock::Self;
            stream->selfStartMs = nowMs;
            stream->selfStartSample = stream->scheduler.Now();
            // On the device clock the callback thread sleeps without a timeout, so it has to be
            // woken to start timing the stream itself.
            stream->wake.notify_all();
        }
        streams.clear();
    }

private:
    std::vector<TimedMessage> messages_;
    BlockCollector collector_;
};

MidiPort& Port()
{
    static MidiPort* port = new MidiPort();  // the device may call it during exit
    return *port;
}

// ---- registry ----------------------------------------------------------------------------------
std::mutex g_registryMutex;
std::set<MidiStreamObject*> g_streams;
std::vector<MidiStreamObject*> g_manualStreams;
MidiEventSink* g_manualSink = nullptr;
std::string g_soundFontPath;
// False for an empty path, which brings back the default search.
bool g_soundFontPathSet = false;

// Looks the pointer up without dereferencing it, so null and already closed handles are refused
// before their memory is touched.
bool IsLive(HMIDISTRM stream)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return stream && g_streams.count(stream) != 0;
}

bool OnCallbackThread(MidiStreamObject* stream)
{
    return std::this_thread::get_id() == stream->workerId;
}

// ---- the callback thread -----------------------------------------------------------------------
constexpr uint64_t kSelfClockStepMs = 10;

// The caller holds s.mutex. The target is worked out from the anchor each time instead of adding
// up steps, so rounding does not build up: at 44100 Hz, 25 ms gives 1102 samples (1102.5 cut
// down), and 50 ms gives exactly 2205.
void AdvanceSelfClock(MidiStreamObject& s)
{
    if (s.silencePending)
        s.silencePending = false;  // nothing sounds on the self clock
    if (!s.running)
        return;
    const uint64_t elapsedMs = RealMilliseconds() - s.selfStartMs;
    const uint64_t target = s.selfStartSample + elapsedMs * s.scheduler.GetSampleRate() / 1000;
    // The test also protects the unsigned subtraction, which would wrap if the target lay behind
    // the present position.
    if (target > s.scheduler.Now())
        s.scheduler.Advance(static_cast<uint32_t>(target - s.scheduler.Now()), nullptr, &s.scratch);
    s.PublishNotices();
}

// Delivers waiting notices first, then advances the self clock if the stream is on it, then
// sleeps. The loop ends after MOM_CLOSE, which midiStreamClose queues last.
void CallbackThread(MidiStreamObject* s)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
        if (!s->notices.empty()) {
            // Copied and removed before unlocking, because other threads may append to the queue
            // while the callback runs.
            const MidiScheduler::Notice notice = s->notices.front();
            s->notices.pop_front();
            s->delivering = true;
            lock.unlock();
            // Written just before the call rather than when the notice was queued: one buffer can
            // have several position notices waiting, and each callback must find its own offset in
            // the shared header.
            if (notice.message == MOM_POSITIONCB)
                notice.header->dwOffset = notice.offset;
            // Without a callback the notices are still consumed, so waiting and closing work the
            // same way.
            if (s->callback)
                s->callback(s, notice.message, s->instance, reinterpret_cast<DWORD_PTR>(notice.header), 0);
            lock.lock();
            s->delivering = false;
            s->wake.notify_all();
            if (notice.message == MOM_CLOSE)
                return;
            continue;
        }
        // Read again on every round, since a device closing can change the clock while this thread
        // sleeps.
        if (s->clock == MidiClock::Self) {
            AdvanceSelfClock(*s);
            // If the advance has just produced notices, they go out at once instead of after a
            // sleep. While running, the thread wakes every 10 ms (441 samples at 44100 Hz); while
            // paused it can sleep a second, because a restart wakes it.
            if (s->notices.empty())
                s->wake.wait_for(lock, std::chrono::milliseconds(s->running ? kSelfClockStepMs : 1000));
        } else {
            // The queue was found empty under this same lock, so a notice cannot slip in unnoticed
            // before the wait begins.
            s->wake.wait(lock);
        }
    }
}

// Waits until the callbacks queued so far have returned (never from the callback thread).
void WaitDelivered(MidiStreamObject* s)
{
    // The caller must not hold s->mutex, which the callback thread needs in order to finish its
    // delivery.
    std::unique_lock<std::mutex> lock(s->mutex);
    s->wake.wait(lock, [s] { return s->notices.empty() && !s->delivering; });
}

MMRESULT CheckHeader(const MIDIHDR* header, UINT size)
{
    // The size is a lower bound, so a caller with a larger record is accepted.
    if (!header || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

std::string DefaultSoundFontPath()
{
    if (const char* env = std::getenv("LM_SOUNDFONT"); env && *env)
        return env;
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        if (FileExists(path))
            return path;
    }
    return "";
}

// The port's synthesiser for the device's rate, made outside every lock (a soundfont takes a
// moment to load) and kept for later streams.
void EnsureSynth(int rate)
{
    MidiPort& port = Port();
    // Fetched before port.mutex is taken, since this call locks the registry mutex.
    const std::string path = GetMidiSoundFontPath();
    {
        std::lock_guard<std::mutex> lock(port.mutex);
        if (port.synth && port.synth->GetSampleRate() == rate && port.synth->GetSoundFontPath() == path)
            return;
    }
    // Null when the soundfont cannot be loaded. The null is stored too, and the port then runs
    // silently.
    std::unique_ptr<MidiSynth> synth = MidiSynth::Create(path, rate);
    std::lock_guard<std::mutex> lock(port.mutex);
    // Checked again because another open may have installed a matching synthesiser during the
    // load. That one is kept, as it may already be playing, and this one is dropped.
    if (!port.synth || port.synth->GetSampleRate() != rate || port.synth->GetSoundFontPath() != path)
        port.synth = std::move(synth);
}

}  // namespace

// ---- the stream functions ----------------------------------------------------------------------
MMRESULT midiStreamOpen(HMIDISTRM* stream, UINT* deviceId, DWORD count, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD flags)
{
    if (!stream || count != 1)
        return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    // A null deviceId counts as device 0.
    const UINT device = deviceId ? *deviceId : 0;
    if (device != MIDI_MAPPER && device != 0)
        return MMSYSERR_BADDEVICEID;
    if (flags != CALLBACK_FUNCTION && flags != 0)
        return MMSYSERR_INVALFLAG;

    MidiEventSink* manualSink;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        manualSink = g_manualSink;
    }
    // The unique_ptr owns the object until the handle is handed out. The manual and self clocks
    // keep this rate, while a device-clocked stream takes the device's.
    auto object = std::make_unique<MidiStreamObject>(kMidiManualSampleRate);
    MidiStreamObject* s = object.get();
    s->callback = flags == CALLBACK_FUNCTION ? reinterpret_cast<MidiOutProc>(callback) : nullptr;
    s->instance = instance;

    MidiPort& port = Port();
    if (manualSink) {
        s->clock = MidiClock::Manual;
        s->manualSink = manualSink;
    } else {
        uint64_t closedBefore;
        {
            std::lock_guard<std::mutex> lock(port.mutex);
            // Read before attaching. If it was 3 here and is 4 at the comparison below, the device
            // closed in between and the stream stays on the self clock instead of joining a list
            // that no device serves.
            closedBefore = port.closedCount;
        }
        int rate = 0;
        if (AttachAudioMixSource(&port, &rate)) {
            EnsureSynth(rate);
            // Comparing and joining the list under one lock leaves no gap: a closing either shows
            // in the count or finds the stream listed.
            std::lock_guard<std::mutex> lock(port.mutex);
            if (port.closedCount == closedBefore) {  // the device did not close meanwhile
                s->clock = MidiClock::Device;
                s->scheduler.SetSampleRate(rate);
                port.streams.push_back(s);
            }
        }
    }
    s->selfStartMs = RealMilliseconds();
    // Queued before the thread exists, so MOM_OPEN is the first notice. Its callback may run
    // before midiStreamOpen returns and gets the handle as its first argument.
    s->notices.push_back({MOM_OPEN, nullptr, 0});
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_streams.insert(s);
        if (s->clock == MidiClock::Manual)
            g_manualStreams.push_back(s);
    }
    {
        // The new thread begins by taking this mutex, so it cannot run a callback until workerId
        // is set. Otherwise a midiStreamStop made from the MOM_OPEN callback would not be
        // recognised as coming from the callback thread.
        std::lock_guard<std::mutex> lock(s->mutex);
        s->worker = std::thread(CallbackThread, s);
        s->workerId = s->worker.get_id();
    }
    *stream = object.release();
    return MMSYSERR_NOERROR;
}

MMRESULT midiStreamClose(HMIDISTRM stream)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    MidiStreamObject* s = stream;
    // The callback thread would otherwise wait here for its own end.
    if (OnCallbackThread(s))
        return MMSYSERR_HANDLEBUSY;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Nothing has been changed yet, so the stream stays usable; stop or reset it first to get
        // the buffers back.
        if (s->scheduler.HasQueued())
            return MIDIERR_STILLPLAYING;
    }
    {
        // From here on, other calls with this handle are refused.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_streams.erase(s);
        g_manualStreams.erase(std::remove(g_manualStreams.begin(), g_manualStreams.end(), s),
                              g_manualStreams.end());
    }
    {
        MidiPort& port = Port();
        // Waits for a mix block in progress. Once the stream is off the list, the device no longer
        // reaches it.
        std::lock_guard<std::mutex> lock(port.mutex);
        port.streams.erase(std::remove(port.streams.begin(), port.streams.end(), s), port.streams.end());
    }
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->closing = true;
        s->running = false;
        s->notices.push_back({MOM_CLOSE, nullptr, 0});
        s->wake.notify_all();
    }
    // Returns after the callbacks for all earlier notices and for MOM_CLOSE have returned, and
    // only then may the object be deleted.
    s->worker.join();
    delete s;
    return MMSYSERR_NOERROR;
}

MMRESULT midiStreamProperty(HMIDISTRM stream, void* property, DWORD flags)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (!property)
        return MMSYSERR_INVALPARAM;
    const bool set = (flags & MIDIPROP_SET) != 0;
    const bool get = (flags & MIDIPROP_GET) != 0;
    const DWORD which = flags & ~(MIDIPROP_SET | MIDIPROP_GET);
    // Equal flags mean that both or neither of set and get were asked for; exactly one is
    // required.
    if (set == get || (which != MIDIPROP_TIMEDIV && which != MIDIPROP_TEMPO))
        return MMSYSERR_INVALFLAG;
    // Both records are {cbStruct, value}.
    auto* record = static_cast<MIDIPROPTIMEDIV*>(property);
    if (record->cbStruct < sizeof(MIDIPROPTIMEDIV))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(stream->mutex);
    MidiScheduler& scheduler = stream->scheduler;
    if (get) {
        // dwTimeDiv stands for the value field of either record, so for MIDIPROP_TEMPO it carries
        // the tempo.
        record->dwTimeDiv = which == MIDIPROP_TIMEDIV ? scheduler.GetTimeDiv() : scheduler.GetTempo();
        return MMSYSERR_NOERROR;
    }
    const DWORD value = record->dwTimeDiv;
    if (which == MIDIPROP_TIMEDIV) {
        if (value == 0 || value > 0x7FFF)  // SMPTE divisions are not played
            return MMSYSERR_INVALPARAM;
        scheduler.SetTimeDiv(value);
    } else {
        // The upper limit is the 24 bits that a tempo event's parameter can hold, about 16.8
        // seconds per quarter note.
        if (value == 0 || value > 0xFFFFFF)
            return MMSYSERR_INVALPARAM;
        scheduler.SetTempo(value);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT stream, MIDIHDR* header, UINT size)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(header, size))
        return r;
    if (!header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(stream->mutex);
    // Preparing just marks the header and copies nothing, so doing it twice changes nothing.
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT stream, MIDIHDR* header, UINT size)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(header, size))
        return r;
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiStreamOut(HMIDISTRM stream, MIDIHDR* header, UINT size)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT r = CheckHeader(header, size))
        return r;
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (!(header->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    if (!header->lpData || header->dwBytesRecorded > header->dwBufferLength)
        return MMSYSERR_INVALPARAM;
    // Clears the done mark of an earlier play, so a returned buffer can be sent again without
    // preparing it anew. Prepared and done, 0x3, becomes 0xE: prepared, queued and stream.
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM;
    stream->scheduler.Queue(header);
    stream->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT midiStreamRestart(HMIDISTRM stream)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(stream->mutex);
    // A running stream is left alone, because moving its anchor would lose the time since its last
    // advance.
    if (!stream->running) {
        stream->running = true;
        stream->selfStartMs = RealMilliseconds();
        // Anchoring at the present position leaves the pause out: a stream paused at sample 88200
        // for five seconds resumes at 88200.
        stream->selfStartSample = stream->scheduler.Now();
        stream->wake.notify_all();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiStreamPause(HMIDISTRM stream)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(stream->mutex);
    // Queued buffers stay where they are, and pausing again does not ask for silence a second
    // time.
    if (stream->running) {
        stream->running = false;
        stream->silencePending = true;
    }
    return MMSYSERR_NOERROR;
}

namespace {

// Stop and reset: silence and hand every queued buffer back; a stop also halts the timeline and
// takes the position back to tick 0.
MMRESULT ReturnAndSilence(HMIDISTRM stream, bool stop)
{
    if (!IsLive(stream))
        return MMSYSERR_INVALHANDLE;
    if (OnCallbackThread(stream))
        return MMSYSERR_HANDLEBUSY;
    std::lock_guard<std::mutex> lock(stream->mutex);
    if (stop)
        stream->running = false;
    stream->silencePending = true;
    // Queues the notices and does not wait for them, so the callbacks may still be running after
    // this function has returned. After a reset, running is unchanged and the timeline goes on.
    stream->ReturnBuffers();
    if (stop)
        stream->scheduler.ResetPosition();
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT midiStreamStop(HMIDISTRM stream)
{
    return ReturnAndSilence(stream, true);
}

MMRESULT midiOutReset(HMIDIOUT stream)
{
    return ReturnAndSilence(stream, false);
}

// ---- settings and test hooks -------------------------------------------------------------------
void SetMidiSoundFontPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // Takes effect at the next open that attaches to the device; a synthesiser already loaded is
    // not touched here.
    g_soundFontPath = path;
    g_soundFontPathSet = !path.empty();
}

std::string GetMidiSoundFontPath()
{
    {
        // The inner scope releases the lock before the default search goes to the file system.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        if (g_soundFontPathSet)
            return g_soundFontPath;
    }
    return DefaultSoundFontPath();
}

void SetManualMidiSink(MidiEventSink* sink)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_manualSink = sink;
}

void AdvanceManualMidiStreams(uint32_t frames)
{
    std::vector<MidiStreamObject*> streams;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        // Working on a copy keeps the registry mutex free: it may not be held with a stream's, and
        // callbacks need it to check their handle.
        streams = g_manualStreams;
    }
    for (MidiStreamObject* s : streams) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->silencePending) {
            s->silencePending = false;
            s->manualSink->AllNotesOff(s->scheduler.Now());
        }
        if (s->running)
            s->scheduler.Advance(frames, s->manualSink, &s->scratch);
        s->PublishNotices();
    }
    // A separate pass without locks, so every stream has advanced before the first wait. Paused
    // streams are waited for as well.
    for (MidiStreamObject* s : streams)
        WaitDelivered(s);
}

}  // namespace host
