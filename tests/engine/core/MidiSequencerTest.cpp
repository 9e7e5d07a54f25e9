// The MIDI sequencer on files built here, played through the MIDI stream in manual time: the
// (sample time, message) list a recording sink receives is exact. 44100 Hz; at 96 ticks a
// quarter and 500000 us a tick is 229.6875 samples, at 320000 us exactly 147.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/LmMidiSequencer.h"
#include "host/Clock.h"
#include "host/Sync.h"
#include "host/Window.h"
#include "tests/engine/core/MidiFileBuilder.h"
#include "tests/host/MidiTestSink.h"

namespace {

using lmtest::MallocCopy;
using lmtest::MidiFileBuilder;
using lmtest::TimedMidi;

// Records its parse errors; stops itself before its overrides go.
class TestSequencer : public CLmMidiSequencer {
public:
    ~TestSequencer() override { Stop(0); }
    std::vector<std::string> parseErrors;
    std::vector<host::MMRESULT> errors;

protected:
    void OnParseError(int, const char* text) override { parseErrors.push_back(text); }
    void OnError(host::MMRESULT code) override { errors.push_back(code); }
};

class MidiSequencer : public testing::Test {
protected:
    lmtest::RecordingMidiSink sink;
    lmtest::ManualMidiTime manual{&sink};

    // Loads a copy of the file; the sequencer owns it on success.
    static bool LoadFile(CLmMidiSequencer& seq, const std::vector<uint8_t>& file,
                         host::Window* window = nullptr)
    {
        uint8_t* data = MallocCopy(file);
        if (seq.Load(data, static_cast<uint32_t>(file.size()), window))
            return true;
        std::free(data);
        return false;
    }
    static void Advance(uint32_t samples, uint32_t step = 256)
    {
        for (uint32_t done = 0; done < samples; done += step)
            host::AdvanceManualMidiStreams(step);
    }
};

// Two tracks with tempo changes, running status, a system exclusive and a text event that must
// not reach the stream (nor shift the events after them), and events of both tracks on the
// same tick (the lower track first).
std::vector<uint8_t> TwoTrackFile()
{
    MidiFileBuilder f(96);
    f.AddTrack()
        .Tempo(0, 500000)
        .Event(0, {0x90, 0x3C, 0x64})
        .Event(48, {0x40, 0x64})  // running status
        .Tempo(48, 250000)
        .Event(96, {0x80, 0x3C, 0x00})
        .End();
    f.AddTrack()
        .Event(0, {0x91, 0x40, 0x50})
        .SysEx(10, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .Text(0, "marker")
        .Event(86, {0xC1, 0x05})
        .Event(96, {0xB1, 0x07, 0x40})  // volume 64 -> 50
        .End();
    return f.Build();
}

const std::vector<TimedMidi> kTwoTrackMessages = {{0, 0x643C90},   {0, 0x504091},   {11025, 0x644090},
                                                  {22050, 0x05C1}, {33075, 0x3C80}, {33075, 0x4007B1}};

TEST_F(MidiSequencer, TwoTracksPlayMergedAtExactSamples)
{
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, TwoTrackFile()));
    EXPECT_EQ(seq.GetTrackCount(), 2);
    EXPECT_EQ(seq.GetTimeDivision(), 96);
    ASSERT_EQ(seq.Play(0), 1);
    EXPECT_EQ(seq.IsPlaying(), 1);
    Advance(44100);
    EXPECT_EQ(sink.Messages(), kTwoTrackMessages);
    EXPECT_EQ(seq.GetChannelVolume(1), 50);
    EXPECT_EQ(seq.GetChannelVolume(0), 100);
    // The end of the data stops and re-arms the player on this thread.
    EXPECT_EQ(seq.IsPlaying(), 0);
    EXPECT_TRUE(seq.errors.empty());
    EXPECT_TRUE(seq.parseErrors.empty());
}

TEST_F(MidiSequencer, PlayingAgainAfterTheEndStartsFromTheFirstEvent)
{
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, TwoTrackFile()));
    ASSERT_EQ(seq.Play(0), 1);
    Advance(44100);
    ASSERT_EQ(seq.IsPlaying(), 0);
    sink.Clear();
    ASSERT_EQ(seq.Play(0), 1);  // a new stream: its timeline starts at 0 again
    Advance(44100);
    EXPECT_EQ(sink.Messages(), kTwoTrackMessages);
    EXPECT_EQ(seq.IsPlaying(), 0);
}

TEST_F(MidiSequencer, LoopingRunsThreePassesWithoutAGap)
{
    // Eight events 24 ticks apart; the end of track's own delta is not kept, so a pass is 168
    // ticks and the next pass's first event shares the sample of this pass's last.
    MidiFileBuilder f(96);
    auto& t = f.AddTrack().Tempo(0, 320000);
    for (int i = 0; i < 8; ++i)
        t.Event(i == 0 ? 0 : 24,
                {uint8_t(i % 2 ? 0x80 : 0x90), uint8_t(60 + i / 2), uint8_t(i % 2 ? 0 : 100)});
    t.End(24);
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, f.Build()));
    ASSERT_EQ(seq.Play(1), 1);
    Advance(3 * 168 * 147 + 2000);
    std::vector<TimedMidi> expected;
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 8; ++i)
            expected.push_back(
                {uint64_t(pass * 168 + 24 * i) * 147,
                 host::DWORD((i % 2 ? 0x80 : 0x90) | ((60 + i / 2) << 8) | ((i % 2 ? 0 : 100) << 16))});
    std::vector<TimedMidi> got = sink.Messages();
    ASSERT_GE(got.size(), expected.size());
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(seq.IsPlaying(), 1) << "a looping player never ends by itself";
    ASSERT_EQ(seq.Stop(1), 1);
    EXPECT_EQ(seq.IsPlaying(), 0);
}

// A file that fits in the first buffer leaves the second unqueued at Load; looping it must
// still go on pass after pass through the one buffer in flight.
TEST_F(MidiSequencer, LoopingAOneBufferFileKeepsPlaying)
{
    MidiFileBuilder f(96);
    f.AddTrack().Event(0, {0x90, 0x3C, 0x64}).Event(4, {0x80, 0x3C, 0x00}).End(4);
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, f.Build()));
    ASSERT_EQ(seq.Play(1), 1);
    Advance(44100);
    // A pass is 4 ticks of 229.6875 samples: every pass starts where the last one ended.
    const std::vector<TimedMidi> got = sink.Messages();
    ASSERT_GE(got.size(), 8u) << "at least four passes in a second";
    for (size_t i = 0; i < 8; ++i) {
        const double expected = double((i + 1) / 2 * 4) * 229.6875;
        EXPECT_NEAR(double(got[i].sample), expected, 2.0) << "event " << i;  // Play's tempo event rounds once
        EXPECT_EQ(got[i].message, i % 2 ? 0x3C80u : 0x643C90u) << "event " << i;
    }
    EXPECT_EQ(seq.IsPlaying(), 1);
    EXPECT_TRUE(seq.errors.empty());
    ASSERT_EQ(seq.Stop(1), 1);
}

// A looping file without a single playable event has nothing to repeat: it ends as it would
// without the loop instead of cycling empty buffers through the stream for ever.
TEST_F(MidiSequencer, LoopingAFileWithoutEventsEnds)
{
    MidiFileBuilder f(96);
    f.AddTrack().Text(0, "title").End(10);
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, f.Build()));
    ASSERT_EQ(seq.Play(1), 1);
    Advance(4096);
    EXPECT_EQ(seq.IsPlaying(), 0);
    EXPECT_TRUE(sink.Messages().empty());
    ASSERT_EQ(seq.Stop(0), 1);
}

// A file that starts at the default tempo and changes it later: every new pass starts at the
// default again, whether it follows a rewind on the playing stream (loop) or a re-armed one.
// 75 ticks a quarter: 294 samples a tick at 500000 us, 147 at 250000.
TEST_F(MidiSequencer, EveryPassStartsAtTheDefaultTempo)
{
    MidiFileBuilder f(75);
    auto& track = f.AddTrack();
    std::vector<uint64_t> pass;
    for (int i = 0; i < 12; ++i) {
        track.Event(i ? 10 : 0, {uint8_t(i % 2 ? 0x80 : 0x90), 0x3C, uint8_t(i % 2 ? 0 : 0x64)});
        pass.push_back(uint64_t(i) * 2940);
    }
    track.Tempo(10, 250000).Event(10, {0x90, 0x40, 0x64}).End();
    pass.push_back(120 * 294 + 10 * 147);
    for (int loop = 0; loop < 2; ++loop) {
        SCOPED_TRACE(loop ? "looping" : "played twice");
        sink.Clear();
        TestSequencer seq;
        ASSERT_TRUE(LoadFile(seq, f.Build()));
        ASSERT_EQ(seq.Play(loop), 1);
        Advance(80000);
        uint64_t offset = 0;
        if (!loop) {
            ASSERT_EQ(seq.IsPlaying(), 0);
            sink.Clear();
            ASSERT_EQ(seq.Play(0), 1);  // a new stream: times start at 0 again
            Advance(80000);
        } else {
            offset = pass.back();  // the second pass follows the first's last event at once
        }
        std::vector<uint64_t> got;
        for (const TimedMidi& m : sink.Messages())
            got.push_back(m.sample);
        std::vector<uint64_t> expected;
        for (uint64_t t : pass)
            expected.push_back(t + offset);
        if (loop)
            got.erase(got.begin(), got.begin() + std::min<size_t>(got.size(), pass.size()));
        got.resize(std::min(got.size(), expected.size()));
        EXPECT_EQ(got, expected);
        seq.Stop(0);
    }
}

TEST_F(MidiSequencer, PauseFreezesTheTimelineAndSilences)
{
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, TwoTrackFile()));
    ASSERT_EQ(seq.Play(0), 1);
    Advance(15000);
    seq.Pause();
    EXPECT_EQ(seq.IsPaused(), 1);
    EXPECT_EQ(seq.IsPlaying(), 1) << "a paused player counts as playing";
    Advance(50000);
    const std::vector<TimedMidi> events = sink.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().message, lmtest::kNotesOff);
    EXPECT_EQ(sink.Messages().size(), 3u);
    EXPECT_EQ(seq.Play(0), 1);  // Play resumes a paused player
    EXPECT_EQ(seq.IsPaused(), 0);
    Advance(44100);
    EXPECT_EQ(sink.Messages(), kTwoTrackMessages) << "no time passed while paused";
}

TEST_F(MidiSequencer, StopReArmsFromTheStart)
{
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, TwoTrackFile()));
    ASSERT_EQ(seq.Play(0), 1);
    Advance(25000);
    const uint64_t start = host::RealMilliseconds();
    ASSERT_EQ(seq.Stop(1), 1);
    EXPECT_LT(host::RealMilliseconds() - start, 1000u) << "Stop waited for buffers that were not queued";
    EXPECT_EQ(seq.IsPlaying(), 0);
    sink.Clear();
    ASSERT_EQ(seq.Play(0), 1);
    Advance(44100);
    EXPECT_EQ(sink.Messages(), kTwoTrackMessages);
}

TEST_F(MidiSequencer, ShortFileWithOneBufferEndsAndStopsAtOnce)
{
    MidiFileBuilder f(96);
    f.AddTrack().Event(0, {0x90, 0x3C, 0x64}).Event(1, {0x80, 0x3C, 0x00}).End();
    for (int round = 0; round < 2; ++round) {
        TestSequencer seq;
        ASSERT_TRUE(LoadFile(seq, f.Build()));
        const uint64_t start = host::RealMilliseconds();
        if (round == 0) {
            ASSERT_EQ(seq.Play(0), 1);
            Advance(4096);
            EXPECT_EQ(seq.IsPlaying(), 0) << "the end of a one-buffer file is seen";
        }
        ASSERT_EQ(seq.Stop(0), 1);
        EXPECT_LT(host::RealMilliseconds() - start, 1000u);
    }
}

TEST_F(MidiSequencer, EmptyTrackCountsAsEnded)
{
    MidiFileBuilder f(96);
    f.AddTrack();  // length 0
    f.AddTrack().Event(0, {0x92, 0x30, 0x7F}).End();
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, f.Build()));
    ASSERT_EQ(seq.Play(0), 1);
    Advance(4096);
    const std::vector<TimedMidi> expected = {{0, 0x7F3092}};
    EXPECT_EQ(sink.Messages(), expected);
}

TEST_F(MidiSequencer, MalformedFilesAreRefused)
{
    auto base = [] {
        MidiFileBuilder f(96);
        f.AddTrack().Event(0, {0x90, 0x3C, 0x64}).End();
        return f.Build();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    {
        auto f = base();
        f[7] = 7;  // header length 7
        cases.push_back({"header length", f});
    }
    {
        auto f = base();
        f[17] = 'X';  // "MTrX"
        cases.push_back({"chunk name", f});
    }
    {
        auto f = base();
        f[21] += 1;  // track longer than the file
        cases.push_back({"track length", f});
    }
    {
        auto f = base();
        f[11] = 200;  // 200 tracks in a file of one
        cases.push_back({"track count", f});
    }
    {
        auto f = base();
        f[12] = 0;
        f[13] = 0;
        cases.push_back({"division 0", f});
    }
    {
        auto f = base();
        f[12] = 0xE7;  // SMPTE: -25 frames a second
        f[13] = 40;
        cases.push_back({"SMPTE division", f});
    }
    {
        MidiFileBuilder f(96);
        f.AddTrack().Raw({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}).End();
        cases.push_back({"five-byte delta", f.Build()});
    }
    {
        MidiFileBuilder f(96);
        f.AddTrack().Tempo(0, 0).End();
        cases.push_back({"tempo 0", f.Build()});
    }
    {
        MidiFileBuilder f(96);
        f.AddTrack().Event(0, {0xFF, 0x51, 0x01, 0x07}).End();
        cases.push_back({"short tempo", f.Build()});
    }
    {
        MidiFileBuilder f(96);
        f.AddTrack().Event(0, {0x3C, 0x64}).End();
        cases.push_back({"missing running status", f.Build()});
    }
    {
        MidiFileBuilder f(96);
        f.AddTrack().Raw({0x00, 0xF0, 0x20, 0x01, 0x02});
        cases.push_back({"truncated sysex", f.Build()});
    }
    {
        MidiFileBuilder f(96);
        f.AddTrack().Raw({0x00, 0xFF, 0x01});
        cases.push_back({"truncated meta", f.Build()});
    }
    {
        MidiFileBuilder f(96);
        f.AddTrack().Raw({0x00, 0xF4, 0x00});
        cases.push_back({"unknown status", f.Build()});
    }
    {
        std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0};
        cases.push_back({"short header", f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSequencer seq;
        EXPECT_FALSE(LoadFile(seq, c.file));
        EXPECT_EQ(seq.IsLoaded(), 0);
        EXPECT_EQ(seq.Play(0), 0);
    }
    TestSequencer ok;
    EXPECT_TRUE(LoadFile(ok, base()));
    EXPECT_FALSE(LoadFile(ok, base())) << "a second file is refused";
}

TEST_F(MidiSequencer, VolumeControllersReachTheNotifyWindow)
{
    class VolumeWindow : public host::Window {};
    static bool registered = [] {
        host::WNDCLASS wc;
        wc.lpszClassName = "LmMidiVolumeTest";
        return host::RegisterClass(wc) != 0;
    }();
    ASSERT_TRUE(registered);
    VolumeWindow window;
    ASSERT_TRUE(window.CreateEx(0, "LmMidiVolumeTest", "", 0, 0, 0, 10, 10, 0));
    MidiFileBuilder f(96);
    f.AddTrack().Event(0, {0xB3, 0x07, 0x7F}).Event(10, {0xB5, 0x07, 0x40}).End();
    TestSequencer seq;
    ASSERT_TRUE(LoadFile(seq, f.Build(), &window));
    ASSERT_EQ(seq.Play(0), 1);
    Advance(8192);
    EXPECT_EQ(seq.GetChannelVolume(3), 100);
    EXPECT_EQ(seq.GetChannelVolume(5), 50);
    std::vector<std::pair<int, int>> reports;
    host::MSG msg;
    while (host::PeekMessage(&msg, window.GetSafeHwnd(), 0, 0, host::PM_REMOVE)) {
        if (msg.message == kLmMidiVolumeMessage) {
            EXPECT_EQ(msg.wParam, reinterpret_cast<host::WPARAM>(&seq));
            reports.push_back({host::LOWORD(static_cast<host::DWORD>(msg.lParam)),
                               host::HIWORD(static_cast<host::DWORD>(msg.lParam))});
        }
    }
    const std::vector<std::pair<int, int>> expected = {{3, 100}, {5, 50}};
    EXPECT_EQ(reports, expected);
    window.DestroyWindow();
}

// The stream keeps time by itself (no audio device, no manual time): the callbacks run on the
// stream's own thread while this thread plays, pauses and stops.
TEST(MidiSequencerTsan, StopAndPlayWhileTheStreamCallsBack)
{
    MidiFileBuilder f(96);
    auto& t = f.AddTrack().Tempo(0, 100000);
    for (int i = 0; i < 400; ++i)
        t.Event(2, {0xB0, 0x07, uint8_t(i % 128)}).Event(1, {0x90, 0x3C, 0x40});
    t.End();
    const std::vector<uint8_t> file = f.Build();
    for (int round = 0; round < 3; ++round) {
        CLmMidiSequencer seq;
        uint8_t* data = MallocCopy(file);
        ASSERT_EQ(seq.Load(data, static_cast<uint32_t>(file.size()), nullptr), 1);
        ASSERT_EQ(seq.Play(round == 2), 1);
        host::Sleep(60);
        seq.Pause();
        host::Sleep(20);
        seq.Resume();
        host::Sleep(60);
        (void)seq.GetChannelVolume(0);
        const uint64_t start = host::RealMilliseconds();
        ASSERT_EQ(seq.Stop(1), 1);
        EXPECT_LT(host::RealMilliseconds() - start, 1500u);
        EXPECT_EQ(seq.IsPlaying(), 0);
        ASSERT_EQ(seq.Play(0), 1);
        host::Sleep(30);
    }
}

}  // namespace
