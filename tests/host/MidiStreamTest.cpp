// The MIDI stream functions: callbacks on the stream's own thread in order, buffers handed back
// when played or stopped, the refusals Windows makes, refills from the callback in manual time,
// and a stream that keeps time by itself without an audio device.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/Clock.h"
#include "host/MidiStream.h"
#include "tests/host/AudioTestSignals.h"
#include "tests/host/MidiTestSink.h"

namespace {

using namespace host;
using lmtest::StreamBufferWriter;
using lmtest::TimedMidi;

// What a callback saw: the message, the header and whether it ran on the test's thread.
struct Seen {
    UINT message;
    MIDIHDR* header;
    bool onTestThread;
    // Copied while the callback runs, since the header may be refilled and sent again afterwards.
    DWORD offset;
};

// The address of this log is the instance value given to midiStreamOpen, so it must live until the
// stream is closed. Proc writes on the stream's thread while the test reads, which is why the list
// is guarded by the mutex.
struct CallbackLog {
    std::mutex mutex;
    std::vector<Seen> seen;
    // Taken when the log is constructed, so a log has to be created on the thread that runs the
    // test.
    std::thread::id testThread = std::this_thread::get_id();
    // Optional: run inside MOM_DONE (refills).
    std::function<void(MIDIHDR*)> onDone;

    // Returns a copy, so the caller can walk the list while further callbacks append to the
    // original.
    std::vector<Seen> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    size_t Count(UINT message)
    {
        size_t n = 0;
        for (const Seen& s : Get())
            n += s.message == message;
        return n;
    }
    // Static because the stream takes a plain function address; the log is recovered from the
    // instance value.
    static void Proc(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        auto* log = reinterpret_cast<CallbackLog*>(instance);
        auto* header = reinterpret_cast<MIDIHDR*>(p1);
        {
            // The lock is held only for the append. Running onDone under it would block a test
            // thread that reads the log, and would deadlock if onDone read the log itself.
            std::lock_guard<std::mutex> lock(log->mutex);
            log->seen.push_back({message, header, std::this_thread::get_id() == log->testThread,
                                 header ? header->dwOffset : 0});
        }
        // onDone is read without the lock, so a test must set it before it sends the first buffer.
        // MOM_OPEN may arrive earlier, but the message is compared first and onDone is then not
        // touched.
        if (message == MOM_DONE && log->onDone)
            log->onDone(header);
    }
};

// Opens a stream on the mapper with Proc as its callback. A failed open is recorded by EXPECT and
// does not end the test here.
HMIDISTRM Open(CallbackLog* log)
{
    HMIDISTRM stream = nullptr;
    UINT device = MIDI_MAPPER;
    EXPECT_EQ(midiStreamOpen(&stream, &device, 1, reinterpret_cast<DWORD_PTR>(&CallbackLog::Proc),
                             reinterpret_cast<DWORD_PTR>(log), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return stream;
}

// Prepares and then queues a header, returning the first error. The order matters, because
// midiStreamOut refuses an unprepared header with MIDIERR_UNPREPARED.
MMRESULT Send(HMIDISTRM s, MIDIHDR* h)
{
    if (MMRESULT r = midiOutPrepareHeader(s, h, sizeof(MIDIHDR)))
        return r;
    return midiStreamOut(s, h, sizeof(MIDIHDR));
}

// Streams opened in these tests do not follow a real clock; their time moves only when the test
// calls AdvanceManualMidiStreams.
class MidiStream : public testing::Test {
protected:
    lmtest::RecordingMidiSink sink;
    // Declared after the sink because members are destroyed in reverse order: manual time ends
    // first, and no stream is left with a sink that is gone.
    lmtest::ManualMidiTime manual{&sink};
};

TEST_F(MidiStream, CallbacksRunInOrderOnTheStreamsThread)
{
    CallbackLog log;
    HMIDISTRM s = Open(&log);
    // The first member carries the size of the structure, as the Windows property structures
    // require.
    MIDIPROPTIMEDIV div{sizeof(div), 480};
    ASSERT_EQ(midiStreamProperty(s, &div, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_NOERROR);
    StreamBufferWriter w;
    w.Short(0, 0x403C90);
    w.Short(480, 0x6407B0, true);
    w.Short(480, 0x003C80);
    MIDIHDR* h = w.Header();
    ASSERT_EQ(Send(s, h), MMSYSERR_NOERROR);
    EXPECT_EQ(h->dwFlags & (MHDR_INQUEUE | MHDR_PREPARED), MHDR_INQUEUE | MHDR_PREPARED);
    AdvanceManualMidiStreams(100000);
    EXPECT_TRUE(sink.Messages().empty()) << "a stream starts paused";
    ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
    // 50 steps of 1000 samples reach 50000, past the last event at 44100.
    for (int i = 0; i < 50; ++i)
        AdvanceManualMidiStreams(1000);
    // At 480 ticks a quarter and the default tempo, 480 ticks are 22050 samples. The first event
    // is at 0 although 100000 samples were advanced before the restart, so paused time does not
    // count.
    const std::vector<TimedMidi> expected = {{0, 0x403C90}, {22050, 0x6407B0}, {44100, 0x003C80}};
    EXPECT_EQ(sink.Messages(), expected);
    EXPECT_EQ(h->dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    ASSERT_EQ(midiOutUnprepareHeader(s, h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
    // Read without waiting, so this relies on the close callback having run before midiStreamClose
    // returns.
    const std::vector<Seen> seen = log.Get();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, MOM_OPEN);
    EXPECT_EQ(seen[1].message, MOM_POSITIONCB);
    EXPECT_EQ(seen[1].header, h);
    // The event with the callback flag is the second one, and the first takes 12 bytes.
    EXPECT_EQ(seen[1].offset, 12u);
    EXPECT_EQ(seen[2].message, MOM_DONE);
    EXPECT_EQ(seen[3].message, MOM_CLOSE);
    for (const Seen& x : seen)
        EXPECT_FALSE(x.onTestThread);
}

TEST_F(MidiStream, StopReturnsQueuedBuffersAndSilences)
{
    CallbackLog log;
    HMIDISTRM s = Open(&log);
    StreamBufferWriter a, b;
    a.Short(0, 0x90);
    // 5000 ticks are over a million samples, so this buffer is still playing when the stream is
    // stopped.
    a.Short(5000, 0x80);
    b.Short(0, 0x91);
    MIDIHDR* ha = a.Header();
    MIDIHDR* hb = b.Header();
    ASSERT_EQ(Send(s, ha), MMSYSERR_NOERROR);
    ASSERT_EQ(Send(s, hb), MMSYSERR_NOERROR);
    // While a buffer is queued it can be neither unprepared nor sent again, and the stream cannot
    // be closed.
    EXPECT_EQ(midiOutUnprepareHeader(s, ha, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midiStreamOut(s, ha, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midiStreamClose(s), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
    AdvanceManualMidiStreams(100);
    ASSERT_EQ(midiStreamStop(s), MMSYSERR_NOERROR);
    AdvanceManualMidiStreams(100);
    // The callbacks run on the stream's thread, so the test polls for both instead of reading the
    // count once.
    ASSERT_TRUE(lmtest::WaitFor([&] { return log.Count(MOM_DONE) == 2; }));
    EXPECT_EQ(ha->dwFlags & MHDR_DONE, MHDR_DONE);
    EXPECT_EQ(hb->dwFlags & MHDR_DONE, MHDR_DONE);
    const std::vector<TimedMidi> events = sink.Events();
    // One played note and the notes-off mark of the stop. The 0x91 of the second buffer is
    // returned unplayed.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (TimedMidi{0, 0x90}));
    EXPECT_EQ(events[1].message, lmtest::kNotesOff);
    // Stopped: a new buffer waits for a restart, from tick 0.
    StreamBufferWriter c;
    c.Short(0, 0x92);
    ASSERT_EQ(Send(s, c.Header()), MMSYSERR_NOERROR);
    AdvanceManualMidiStreams(100);
    EXPECT_EQ(sink.Messages().size(), 1u);
    ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
    AdvanceManualMidiStreams(100);
    // 100 samples ran before the stop, and the advances made while stopped add nothing, so tick 0
    // of the new buffer falls on sample 100.
    EXPECT_EQ(sink.Messages().back(), (TimedMidi{100, 0x92})) << "the timeline stands while stopped";
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
}

TEST_F(MidiStream, RefusesWhatWindowsRefuses)
{
    HMIDISTRM s = nullptr;
    UINT device = 3;
    EXPECT_EQ(midiStreamOpen(&s, &device, 1, 0, 0, 0), MMSYSERR_BADDEVICEID);
    device = MIDI_MAPPER;
    // The device count has to be 1, even with a valid device.
    EXPECT_EQ(midiStreamOpen(&s, &device, 2, 0, 0, 0), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiStreamOpen(&s, &device, 1, 0, 0, 0), MMSYSERR_NOERROR);
    // The top bit of the 16-bit division marks SMPTE frames instead of ticks a quarter, and that
    // form is refused.
    MIDIPROPTIMEDIV smpte{sizeof(smpte), 0xE728};
    EXPECT_EQ(midiStreamProperty(s, &smpte, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_INVALPARAM);
    MIDIPROPTIMEDIV zero{sizeof(zero), 0};
    EXPECT_EQ(midiStreamProperty(s, &zero, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_INVALPARAM);
    MIDIPROPTEMPO tempo{sizeof(tempo), 0};
    EXPECT_EQ(midiStreamProperty(s, &tempo, MIDIPROP_GET | MIDIPROP_TEMPO), MMSYSERR_NOERROR);
    EXPECT_EQ(tempo.dwTempo, kMidiDefaultTempo);
    MIDIPROPTIMEDIV div{sizeof(div), 0};
    // The two refused settings above must have left the default division in place.
    EXPECT_EQ(midiStreamProperty(s, &div, MIDIPROP_GET | MIDIPROP_TIMEDIV), MMSYSERR_NOERROR);
    EXPECT_EQ(div.dwTimeDiv, kMidiDefaultTimeDiv);
    StreamBufferWriter w;
    w.Short(0, 0x90);
    MIDIHDR* h = w.Header();
    EXPECT_EQ(midiStreamOut(s, h, sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    ASSERT_EQ(midiOutPrepareHeader(s, h, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // One byte more than the buffer can hold, so the events would run past its end.
    h->dwBytesRecorded = h->dwBufferLength + 1;
    EXPECT_EQ(midiStreamOut(s, h, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
    // The handle is no longer valid once closed, and using it gives an error code like the null
    // handle below.
    EXPECT_EQ(midiStreamRestart(s), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiStreamClose(nullptr), MMSYSERR_INVALHANDLE);
}

// A player refills each buffer from MOM_DONE; the music runs on without a gap.
TEST_F(MidiStream, RefillsFromTheCallbackPlayWithoutAGap)
{
    CallbackLog log;
    HMIDISTRM s = Open(&log);
    // Each header points into its writer, so both writers must outlive the playing of their
    // buffers.
    StreamBufferWriter writers[2];
    // Atomic because the first two buffers are filled on the test's thread and the rest inside the
    // callback.
    std::atomic<int> next{0};
    std::atomic<MMRESULT> refillError{MMSYSERR_NOERROR};
    // Builds a buffer in one of the two slots. Header() is called on the stored copy, not on the
    // local writer, because the pointers must refer to storage that stays.
    auto fill = [&](int index) {
        StreamBufferWriter w;
        const int n = next++;
        // Only the very first event has delta 0; each later one comes 10 ticks after the event
        // before it, even across buffers. The shift binds tighter than the or, so n % 16 lands in
        // the key byte.
        w.Short(n == 0 ? 0 : 10, 0x90 | (n % 16) << 8);
        w.Short(10, 0x80 | (n % 16) << 8);
        writers[index] = w;
        return writers[index].Header();
    };
    MIDIHDR* h0 = fill(0);
    MIDIHDR* h1 = fill(1);
    log.onDone = [&](MIDIHDR* h) {
        // Buffers 0 to 19 are filled, and after that the finished ones are not replaced, so the
        // stream runs empty.
        if (next.load() >= 20)
            return;
        // MOM_DONE means the stream has finished with this slot, so its bytes and header may be
        // overwritten now.
        MIDIHDR* again = fill(h == h0 ? 0 : 1);
        (h == h0 ? h0 : h1) = again;
        if (MMRESULT r = Send(s, again))
            refillError = r;
    };
    ASSERT_EQ(Send(s, h0), MMSYSERR_NOERROR);
    ASSERT_EQ(Send(s, h1), MMSYSERR_NOERROR);
    ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
    // 200 * 512 = 102400 samples, enough for the last event at 39 * 2296.875, about 89578.
    for (int i = 0; i < 200; ++i)
        AdvanceManualMidiStreams(512);
    EXPECT_EQ(refillError.load(), MMSYSERR_NOERROR);
    const std::vector<TimedMidi> got = sink.Messages();
    // 20 buffers of two events each.
    ASSERT_EQ(got.size(), 40u);
    // 10 ticks at 96 a quarter and 500000 us: 2296.875 samples.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].sample, i * 22968750 / 10000) << i;
    ASSERT_TRUE(lmtest::WaitFor([&] { return log.Count(MOM_DONE) == 20; }));
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
}

TEST_F(MidiStream, StopAndCloseAreRefusedInsideTheCallback)
{
    CallbackLog log;
    HMIDISTRM s = Open(&log);
    // 99 is not the code expected below, so a callback that never ran would fail the checks.
    std::atomic<MMRESULT> stop{99}, reset{99}, close{99};
    log.onDone = [&](MIDIHDR*) {
        stop = midiStreamStop(s);
        reset = midiOutReset(s);
        close = midiStreamClose(s);
    };
    StreamBufferWriter w;
    w.Short(0, 0x90);
    ASSERT_EQ(Send(s, w.Header()), MMSYSERR_NOERROR);
    ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
    AdvanceManualMidiStreams(10);
    EXPECT_EQ(stop.load(), MMSYSERR_HANDLEBUSY);
    EXPECT_EQ(reset.load(), MMSYSERR_HANDLEBUSY);
    EXPECT_EQ(close.load(), MMSYSERR_HANDLEBUSY);
    // The same close succeeds from the test's thread once the callback has returned.
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
}

// Without manual time and without an audio device the stream keeps time on the real clock.
TEST(MidiStreamTsan, KeepsTimeByItselfWithoutAnAudioDevice)
{
    CallbackLog log;
    HMIDISTRM s = Open(&log);
    StreamBufferWriter w;
    for (int i = 0; i < 5; ++i)
        w.Short(i == 0 ? 0 : 10, 0x90);  // 10 ticks: about 52 ms
    MIDIHDR* h = w.Header();
    ASSERT_EQ(Send(s, h), MMSYSERR_NOERROR);
    const uint64_t start = RealMilliseconds();
    ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
    ASSERT_TRUE(lmtest::WaitFor([&] { return log.Count(MOM_DONE) == 1; }, 3000));
    const uint64_t took = RealMilliseconds() - start;
    // Four gaps of about 52 ms make 208 ms. The lower bound allows a little timer slack, and the
    // upper one is wide for a busy machine.
    EXPECT_GE(took, 190u);
    EXPECT_LT(took, 2000u);
    // Paused, it does not hand the next buffer back.
    StreamBufferWriter w2;
    w2.Short(0, 0x91);
    // Paused before sending, because an event with delta 0 would otherwise play and finish at
    // once.
    ASSERT_EQ(midiStreamPause(s), MMSYSERR_NOERROR);
    ASSERT_EQ(Send(s, w2.Header()), MMSYSERR_NOERROR);
    Sleep(100);
    EXPECT_EQ(log.Count(MOM_DONE), 1u);
    ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
    ASSERT_TRUE(lmtest::WaitFor([&] { return log.Count(MOM_DONE) == 2; }, 3000));
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
}

// Threads sending, stopping and refilling at once.
TEST(MidiStreamTsan, StopWhileTheCallbackRefills)
{
    // Repeated because the order in which the two threads meet differs from round to round.
    for (int round = 0; round < 5; ++round) {
        CallbackLog log;
        HMIDISTRM s = Open(&log);
        StreamBufferWriter writers[2];
        // Written by the test's thread and read in the callback on the stream's thread.
        std::atomic<bool> stopping{false};
        // The header stays prepared after playing, so it can be queued again directly. The result
        // is ignored because a send that races the stop may be refused.
        log.onDone = [&](MIDIHDR* h) {
            if (!stopping.load())
                midiStreamOut(s, h, sizeof(MIDIHDR));
        };
        for (auto& w : writers) {
            // A tick is about 5 ms at the default settings, so a buffer lasts about 10 ms and
            // several refills fit into the 30 ms below.
            w.Short(1, 0x90);
            w.Short(1, 0x80);
            ASSERT_EQ(Send(s, w.Header()), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(midiStreamRestart(s), MMSYSERR_NOERROR);
        Sleep(30);
        // A callback that read the flag just before this can still queue its buffer after the
        // stop, which is why closing is retried below.
        stopping = true;
        ASSERT_EQ(midiStreamStop(s), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutReset(s), MMSYSERR_NOERROR);
        // Every buffer comes back; a refill that raced the stop is refused or returned too.
        ASSERT_TRUE(lmtest::WaitFor(
            [&] {
                // Each try first hands back whatever a late refill has queued, since close is
                // refused while a buffer is still in the stream. The log may only go out of scope
                // after the close has succeeded.
                midiOutReset(s);
                return midiStreamClose(s) == MMSYSERR_NOERROR;
            },
            3000));
    }
}

}  // namespace
