// The stream timeline: delta ticks to exact samples by tempo and time division, tempo events,
// late buffers, long events, position callbacks and when a buffer counts as done.
#include <gtest/gtest.h>

#include <vector>

#include "host/MidiScheduler.h"
#include "tests/host/MidiTestSink.h"

namespace {

using host::MidiScheduler;
using lmtest::RecordingMidiSink;
using lmtest::StreamBufferWriter;
using lmtest::TimedMidi;

// Advances in steps of `step` samples until `total` have passed.
void AdvanceInSteps(MidiScheduler& s, uint32_t total, uint32_t step, RecordingMidiSink* sink,
                    std::vector<MidiScheduler::Notice>* notices)
{
    // The last step is not shortened, so the total can be overshot: 50000 in steps of 4096 takes
    // 13 steps and ends at 53248.
    for (uint32_t done = 0; done < total; done += step)
        s.Advance(step, sink, notices);
}

TEST(MidiScheduler, TicksBecomeExactSamplesAcrossTempoChanges)
{
    // 480 ticks a quarter at 44100 Hz: 500000 us is 22050 samples a quarter, 250000 us 11025.
    StreamBufferWriter w;
    // The status byte is the lowest one: 0x403C90 is status 0x90, key 0x3C and velocity 0x40.
    w.Short(0, 0x403C90);
    w.Short(480, 0x003C80);
    w.Tempo(0, 250000);
    // At the new tempo 480 ticks last 11025 samples, so this event falls on 22050 + 11025 = 33075.
    w.Short(480, 0x404090);
    w.Short(1, 0x004080);  // 1 tick at 250000 us: 22.96875 samples, truncated
    // 1 + 479 ticks make a full quarter, so this lands on 33075 + 11025 = 44100 exactly. Had the
    // truncated 33097 been taken as the new base, the lost fraction would shift it.
    w.Short(479, 0x404390);
    // Event times must not depend on how the advance is cut up, from single samples to blocks of
    // 4096.
    for (uint32_t step : {1u, 7u, 1000u, 4096u}) {
        SCOPED_TRACE(step);
        MidiScheduler t(44100);
        t.SetTimeDiv(480);
        // Each round works on its own copy, because the header and the bytes it points to live
        // inside the writer.
        StreamBufferWriter copy = w;
        t.Queue(copy.Header());
        RecordingMidiSink r;
        std::vector<MidiScheduler::Notice> n;
        AdvanceInSteps(t, 50000, step, &r, &n);
        const std::vector<TimedMidi> expected = {
            {0, 0x403C90}, {22050, 0x003C80}, {33075, 0x404090}, {33097, 0x004080}, {44100, 0x404390}};
        EXPECT_EQ(r.Messages(), expected);
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].message, host::MOM_DONE);
    }
}

TEST(MidiScheduler, BufferIsDoneWhenItsLastEventPlays)
{
    StreamBufferWriter a, b;
    a.Short(0, 0x90);
    a.Short(96, 0x80);  // default 96 ticks, 500000 us: 22050 samples
    b.Short(96, 0x91);
    MidiScheduler s(44100);
    s.Queue(a.Header());
    s.Queue(b.Header());
    RecordingMidiSink sink;
    std::vector<MidiScheduler::Notice> notices;
    // This covers samples 0 to 22049, so the event at 22050 is still one sample away and the
    // buffer is not done.
    s.Advance(22050, &sink, &notices);
    EXPECT_TRUE(notices.empty());
    s.Advance(1, &sink, &notices);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].header->dwFlags & host::MHDR_DONE, host::MHDR_DONE);
    // The next buffer's delta counts from the last event of the previous one.
    s.Advance(22050, &sink, &notices);
    const std::vector<TimedMidi> expected = {{0, 0x90}, {22050, 0x80}, {44100, 0x91}};
    EXPECT_EQ(sink.Messages(), expected);
    EXPECT_EQ(notices.size(), 2u);
}

TEST(MidiScheduler, LateBufferPlaysAtOnceAndKeepsTimeFromThere)
{
    MidiScheduler s(44100);
    RecordingMidiSink sink;
    std::vector<MidiScheduler::Notice> notices;
    // Time passes although nothing is queued, so the clock stands at 5000 when the buffer arrives.
    s.Advance(5000, &sink, &notices);  // running dry
    StreamBufferWriter w;
    w.Short(10, 0x90);
    w.Short(96, 0x80);
    s.Queue(w.Header());
    s.Advance(30000, &sink, &notices);
    // Ten ticks from the start would be about sample 2297, which is already past, so the event
    // plays at 5000. The next one counts its 96 ticks from there: 5000 + 22050 = 27050.
    const std::vector<TimedMidi> expected = {{5000, 0x90}, {27050, 0x80}};
    EXPECT_EQ(sink.Messages(), expected);
}

TEST(MidiScheduler, LongEventsPlayNothingAndCallbacksCarryTheirOffset)
{
    StreamBufferWriter w;
    w.Long(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // 12 + 8 bytes
    w.Short(0, 0x7F07B0, true);                       // at offset 20
    w.Nop(0, true);                                   // at offset 32
    w.Short(0, 0x90);
    MidiScheduler s(44100);
    s.Queue(w.Header());
    RecordingMidiSink sink;
    std::vector<MidiScheduler::Notice> notices;
    s.Advance(10, &sink, &notices);
    const std::vector<TimedMidi> expected = {{0, 0x7F07B0}, {0, 0x90}};
    EXPECT_EQ(sink.Messages(), expected);
    // The long event gives no notice of its own. Both position notices belong to the same header,
    // so only the offset tells them apart.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].message, host::MOM_POSITIONCB);
    EXPECT_EQ(notices[0].offset, 20u);
    EXPECT_EQ(notices[1].offset, 32u);
    EXPECT_EQ(notices[2].message, host::MOM_DONE);
}

TEST(MidiScheduler, MalformedBufferEndsAtTheBadEvent)
{
    StreamBufferWriter w;
    w.Short(0, 0x90);
    w.Long(0, {1, 2, 3, 4}, 4000);  // claims far more than the buffer holds
    w.Short(0, 0x91);
    MidiScheduler s(44100);
    s.Queue(w.Header());
    RecordingMidiSink sink;
    std::vector<MidiScheduler::Notice> notices;
    s.Advance(100, &sink, &notices);
    const std::vector<TimedMidi> expected = {{0, 0x90}};
    EXPECT_EQ(sink.Messages(), expected);
    // The buffer is still handed back although its remaining events are dropped, so its owner does
    // not wait for it in vain.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, host::MOM_DONE);
}

TEST(MidiScheduler, ReturnAllHandsBackInQueueOrderAndResetRestartsTicks)
{
    StreamBufferWriter a, b;
    // 1000 ticks are about 229687 samples, so after 100 samples both buffers are still queued; the
    // second waits behind the first even with a delta of 0.
    a.Short(1000, 0x90);
    b.Short(0, 0x91);
    MidiScheduler s(44100);
    host::MIDIHDR* ha = a.Header();
    host::MIDIHDR* hb = b.Header();
    s.Queue(ha);
    s.Queue(hb);
    std::vector<MidiScheduler::Notice> notices;
    // No event is due within these 100 samples, so there is nothing to play into a sink.
    s.Advance(100, nullptr, &notices);
    s.ReturnAll(&notices);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].header, ha);
    EXPECT_EQ(notices[1].header, hb);
    EXPECT_FALSE(s.HasQueued());
    s.ResetPosition();
    EXPECT_EQ(s.GetTick(), 0u);
}

}  // namespace
