// The music module on a recording audio library, with the engine clock driven by the test:
// loading by name, repeats, the completion event (kLmMsgHeapEvent to the object module), stop,
// pause and resume, mute, MIDI as channel 0.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmLog.h"
#include "engine/core/LmMidiSequencer.h"
#include "engine/core/LmMusicModule.h"
#include "engine/core/LmResourceModule.h"
#include "host/Clock.h"
#include "tests/engine/core/MidiFileBuilder.h"
#include "tests/engine/core/MusicTestAudio.h"
#include "tests/host/MidiTestSink.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeModule.h"

namespace {

using lmtest::RecordingAudioLibrary;

// Engine time in nanoseconds, starting at one second. Only Pass moves it. It is not reset between
// tests, so a test may rely on elapsed time but not on an absolute value.
std::atomic<uint64_t> g_nanos{1000000000ull};
uint64_t TestClock()
{
    return g_nanos.load();
}

// Just the 12 bytes that open a WAV file: RIFF, a size of 4 that covers the word WAVE, and no
// samples. The recording library accepts this, and tests that want a refusal store other bytes.
const std::vector<uint8_t> kWav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};

// One note held for 96 ticks, a quarter. At the default tempo of 500000 us that is half a second,
// so the note-off falls on sample 22050 at 44100 Hz.
std::vector<uint8_t> SongFile()
{
    lmtest::MidiFileBuilder f(96);
    f.AddTrack().Event(0, {0x90, 0x3C, 0x64}).Event(96, {0x80, 0x3C, 0x00}).End();
    return f.Build();
}

class MusicModule : public testing::Test {
protected:
    // The recording library and the manual MIDI time are members, so they are in place before
    // SetUp creates the core and outlast the core that TearDown destroys.
    RecordingAudioLibrary audio;
    RecordingAudioLibrary::Installed installed{&audio};
    lmtest::RecordingMidiSink midiSink;
    lmtest::ManualMidiTime manualMidi{&midiSink};
    std::unique_ptr<GameCore> core;
    CLmResourceModule* resources = nullptr;
    lmtest::FakeModule* objects = nullptr;
    CLmMusicModule* music = nullptr;
    std::vector<LmEvent> done;  // completion events the object module received, in order

    void SetUp() override
    {
        // The clock is replaced before the core exists, so the core does not see a jump from real
        // time to test time.
        host::SetSteadyClockSource(&TestClock);
        core = std::make_unique<GameCore>();
        // The core takes over the modules it loads; these raw pointers are only for access and end
        // with the core or with UnloadModule.
        resources = new CLmResourceModule();
        ASSERT_EQ(core->LoadModule(resources, true, true), LUMETRA_RETURN_OK);
        objects = new lmtest::FakeModule(kLmObjectModuleId, "ObjectModule", nullptr);
        // With this set the fake moves its queued messages to received when it runs, which is
        // where CollectDone looks for them.
        objects->drainInRun = true;
        objects->answer = LUMETRA_RETURN_OK;
        ASSERT_EQ(core->LoadModule(objects, true, false), LUMETRA_RETURN_OK);
        music = new CLmMusicModule();
        ASSERT_EQ(core->LoadModule(music, true, false), LUMETRA_RETURN_OK);
    }
    void TearDown() override
    {
        // A last tick brings events still in the queue to the fake, and CollectDone deletes them.
        // The core is destroyed before the test clock is removed.
        Pass(20);
        CollectDone();
        core.reset();
        host::SetSteadyClockSource(nullptr);
    }

    // Lets ms pass on the engine clock and runs one tick.
    void Pass(uint32_t ms)
    {
        // Widened to 64 bits before the multiplication: 5000 ms is already 5000000000 ns, more
        // than 32 bits hold.
        g_nanos += uint64_t(ms) * 1000000u;
        core->Tick();
    }
    // One music run, then one object-module run to deliver what it posted.
    void RunMusic()
    {
        // The first step goes just past the module's interval so that it is due. The second gives
        // the object module a run after the events were posted, and at 11 ms is too short to make
        // the music module due again.
        Pass(CLmMusicModule::kRunInterval + 1);
        Pass(11);
        CollectDone();
    }
    void CollectDone()
    {
        // A completion message carries a pointer to a heap LmEvent in p1, and the receiver owns
        // it. The event is copied into done and then deleted; clearing received afterwards keeps a
        // second call from deleting the same event again.
        for (const LmModuleMessage& m : objects->received) {
            if (m.messageId == kLmMsgHeapEvent) {
                auto* event = reinterpret_cast<LmEvent*>(m.p1);
                EXPECT_EQ(m.p2, 0);
                done.push_back(*event);
                delete event;  // the object module frees it
            }
        }
        objects->received.clear();
    }
    void AddSound(const char* name, const std::vector<uint8_t>& bytes)
    {
        LmResKey key;
        resources->AddMemoryFile(&key, name, static_cast<uint32_t>(bytes.size()), bytes.data());
        // A zero key would mean that the file was not stored. The assertion leaves only this
        // helper, not the test that called it.
        ASSERT_FALSE(IsZeroResKey(key));
    }
    int CreateCount() const
    {
        int n = 0;
        // rfind with position 0 matches only at the start of the string, so this counts the calls
        // whose text begins with the name, whatever arguments follow.
        for (const std::string& c : audio.calls)
            n += c.rfind("StreamCreateFile", 0) == 0;
        return n;
    }
    static LmEvent Event(int32_t target, int32_t id, intptr_t p1 = 0)
    {
        LmEvent e;
        return MakeEvent(e, target, id, p1, 0);
    }
};

TEST_F(MusicModule, InitOpensTheDefaultDeviceAt44100)
{
    EXPECT_EQ(music->GetName(), std::string("MusicModule"));
    EXPECT_EQ(music->GetInterval(), 100u);
    EXPECT_EQ(music->GetQueueLimit(), 8096);
    ASSERT_GE(audio.calls.size(), 2u);
    EXPECT_EQ(audio.calls[0], "Init -1 44100");
    EXPECT_EQ(audio.calls[1], "Start");
}

TEST_F(MusicModule, WithoutAnAudioDeviceTheEngineHasNoMusicModule)
{
    // SetUp has already loaded a music module, so it has to go before another with the same id is
    // tried. The library then refuses to initialise, and the failed load must leave nothing
    // registered under the id.
    core->UnloadModule(kLmMusicModuleId);
    audio.initAnswer = false;
    EXPECT_EQ(core->LoadModule(new CLmMusicModule(), true, false), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
    EXPECT_EQ(core->GetModule(kLmMusicModuleId), nullptr);
}

TEST_F(MusicModule, PlaySoundFileFindsTheTitleAndReusesTheStream)
{
    AddSound("click.wav", kWav);
    // Folder and extension are ignored in the lookup: this path and the .ogg one below both come
    // down to the title "click", so the second play gets the same stream.
    const uint32_t first = music->PlaySoundFile("skins\\sounds\\click.wav", 1, nullptr);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(music->PlaySoundFile("other/folder/click.ogg", 1, nullptr), first);
    EXPECT_EQ(CreateCount(), 1);
    EXPECT_EQ(audio.plays[first], 2);
    // Each play keeps a record of its own, so two plays of one stream count as two channels.
    EXPECT_EQ(music->GetChannelCount(), 2u);
    EXPECT_EQ(music->PlaySoundFile("missing.wav", 1, nullptr), 0u);
}

TEST_F(MusicModule, RepeatThreePlaysThreeTimesThenPostsItsEvent)
{
    AddSound("hit.wav", kWav);
    const LmEvent record = Event(7, 19840400, 55);
    const uint32_t ch = music->PlaySoundFile("hit.wav", 3, &record);
    ASSERT_NE(ch, 0u);
    RunMusic();
    EXPECT_TRUE(done.empty()) << "still playing";
    for (int end = 1; end <= 3; ++end) {
        SCOPED_TRACE(end);
        // End only changes the state in the library; the module notices on its next run. With a
        // repeat of 3, the first two ends start a replay and the third posts the event and drops
        // the record.
        audio.End(ch);
        RunMusic();
        EXPECT_EQ(done.size(), end == 3 ? 1u : 0u);
    }
    EXPECT_EQ(audio.plays[ch], 3);
    // The replays start from the beginning.
    int restarts = 0;
    for (const std::string& c : audio.calls)
        restarts += c == "ChannelPlay " + std::to_string(ch) + " 1";
    // Three plays are one start and two replays, and only the replays carry the restart flag 1.
    EXPECT_EQ(restarts, 2);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], record);
    EXPECT_EQ(music->GetChannelCount(), 0u);
}

TEST_F(MusicModule, RepeatZeroReplaysForEver)
{
    AddSound("loop.wav", kWav);
    const LmEvent record = Event(7, 1);
    const uint32_t ch = music->PlaySoundFile("loop.wav", 0, &record);
    // The first play and five replays make 6. The record stays and its event is never posted,
    // because a repeat of 0 has no last pass.
    for (int i = 0; i < 5; ++i) {
        audio.End(ch);
        RunMusic();
    }
    EXPECT_EQ(audio.plays[ch], 6);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(music->GetChannelCount(), 1u);
}

TEST_F(MusicModule, StopChannelPostsItsEventAtOnce)
{
    AddSound("a.wav", kWav);
    AddSound("b.wav", kWav);
    const LmEvent ea = Event(1, 11), eb = Event(2, 12);
    const uint32_t a = music->PlaySoundFile("a.wav", 2, &ea);
    const uint32_t b = music->PlaySoundFile("b.wav", 1, &eb);
    // Stopping drops the repeat that was still due, so a is played once only. Its event is posted
    // by this call, and the run below merely delivers it.
    music->StopChannel(a);
    EXPECT_EQ(audio.ChannelIsActive(a), host::kAudioStopped);
    RunMusic();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], ea);
    EXPECT_EQ(music->GetChannelCount(), 1u) << "the run found no record for the stopped channel";
    EXPECT_EQ(audio.plays[a], 1);
    music->StopChannel(b);
    RunMusic();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1], eb);
}

TEST_F(MusicModule, StopAllChannelsPostsEveryEventInStartOrder)
{
    AddSound("a.wav", kWav);
    AddSound("b.wav", kWav);
    const LmEvent e1 = Event(1, 21), e2 = Event(2, 22), e3 = Event(3, 23);
    // Both plays of a file share one channel number, so the separate records are what keep the
    // events apart. Four plays with three events must give three completions in play order, and
    // the repeats still due are dropped.
    music->PlaySoundFile("a.wav", 1, &e1);
    music->PlaySoundFile("b.wav", 1, &e2);
    music->PlaySoundFile("a.wav", 0, nullptr);  // no event: nothing posted for it
    music->PlaySoundFile("b.wav", 5, &e3);
    music->StopAllChannels();
    EXPECT_EQ(music->GetChannelCount(), 0u);
    RunMusic();
    const std::vector<LmEvent> expected = {e1, e2, e3};
    EXPECT_EQ(done, expected);
}

TEST_F(MusicModule, PausedChannelsCountAsActive)
{
    AddSound("a.wav", kWav);
    const uint32_t ch = music->PlaySoundFile("a.wav", 1, nullptr);
    music->PauseChannel(ch);
    EXPECT_EQ(music->IsChannelActive(ch), static_cast<int>(host::kAudioPaused));
    // A run must not take a paused channel for an ended one. With a repeat of 1 that mistake would
    // drop the record, and the count would be 0.
    RunMusic();
    EXPECT_EQ(music->GetChannelCount(), 1u);
    EXPECT_EQ(audio.plays[ch], 1);
    // The second argument is handed on as the restart flag of ChannelPlay; 0 continues from where
    // the channel was paused.
    music->ResumeChannel(ch, 0);
    EXPECT_EQ(audio.calls.back(), "ChannelPlay " + std::to_string(ch) + " 0");
    EXPECT_EQ(music->IsChannelActive(ch), static_cast<int>(host::kAudioPlaying));
}

TEST_F(MusicModule, MutedRefusesFilesButPlaysKeys)
{
    AddSound("a.wav", kWav);
    const uint32_t ch = music->PlaySoundFile("a.wav", 1, nullptr);
    music->SetMuted(1);
    EXPECT_EQ(music->PlaySoundFile("a.wav", 1, nullptr), 0u);
    music->ReleaseSound("a.wav");
    EXPECT_EQ(music->GetSoundCount(), 1u) << "ReleaseSound does nothing while muted";
    // Playing by key is not blocked by muting. The sound from "a.wav" is stored under the key of
    // its title plus ".sound", so this finds the stream made above and answers the same channel.
    EXPECT_EQ(music->PlaySound(MakeResKey("a.sound"), 1, nullptr), ch);
    music->SetMuted(0);
    // Release goes by title too, so another folder and extension still reach the sound stored from
    // "a.wav".
    music->ReleaseSound("folder\\a.mp3");
    EXPECT_EQ(music->GetSoundCount(), 0u);
    EXPECT_EQ(audio.calls.back(), "StreamFree " + std::to_string(ch));
    // Released: the next play makes a new stream from the resource.
    EXPECT_NE(music->PlaySoundFile("a.wav", 1, nullptr), 0u);
    EXPECT_EQ(CreateCount(), 2);
}

TEST_F(MusicModule, ThePlayLogNamesEachSoundThatStartsAndNoneThatDoesNot)
{
    AddSound("a.wav", kWav);
    AddSound("bad.wav", {'n', 'o', 'p', 'e'});
    CLmMusicModule::SetPlayLog(true);
    // The log shows the path as the caller passed it. The different folders here all lead to the
    // same sound and serve to tell the plays apart in the log.
    music->PlaySoundFile("skins/a.wav", 1, nullptr);
    music->PlaySoundFile("bad.wav", 1, nullptr);
    music->PlaySoundFile("missing.wav", 1, nullptr);
    music->SetMuted(1);
    music->PlaySoundFile("muted/a.wav", 1, nullptr);
    music->SetMuted(0);
    // The switch is static and outlives the module, so it is turned off again; the play after it
    // must leave no line.
    CLmMusicModule::SetPlayLog(false);
    music->PlaySoundFile("after/a.wav", 1, nullptr);
    const std::string log = lmtest::ReadTextFile(GetRunLogPath());
    EXPECT_NE(log.find("sound \"skins/a.wav\" plays"), std::string::npos) << log;
    for (const char* quiet : {"bad.wav", "missing.wav", "muted/a.wav", "after/a.wav"})
        EXPECT_EQ(log.find("sound \"" + std::string(quiet) + "\" plays"), std::string::npos) << quiet;
}

TEST_F(MusicModule, AMissingClipIsNamedOnceInTheRunLog)
{
    AddSound("here.wav", kWav);
    EXPECT_EQ(music->PlaySoundFile("voices/absent.ogg", 1, nullptr), 0u);
    // The second failed play of the same name must add no further line to the log.
    EXPECT_EQ(music->PlaySoundFile("voices/absent.ogg", 1, nullptr), 0u);
    music->PlaySoundFile("here.wav", 1, nullptr);
    music->SetMuted(1);
    music->PlaySoundFile("muted_absent.ogg", 1, nullptr);
    music->SetMuted(0);
    const std::string log = lmtest::ReadTextFile(GetRunLogPath());
    size_t lines = 0;
    // Counts the matches by searching on from one character past each hit.
    for (size_t at = log.find("res \"voices/absent.ogg\" does not exists!"); at != std::string::npos;
         at = log.find("res \"voices/absent.ogg\" does not exists!", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_EQ(log.find("here.wav"), std::string::npos) << "a clip that is there is not named";
    EXPECT_EQ(log.find("muted_absent"), std::string::npos) << "nothing is looked up while muted";
}

TEST_F(MusicModule, SoundThatCannotBeDecodedIsNotStored)
{
    AddSound("bad.wav", {'n', 'o', 'p', 'e'});
    EXPECT_EQ(music->PlaySoundFile("bad.wav", 1, nullptr), 0u);
    EXPECT_EQ(music->GetSoundCount(), 0u);
    EXPECT_EQ(music->GetChannelCount(), 0u);
    EXPECT_EQ(music->GetMidiPlayer(), nullptr) << "a refused stream does not start the MIDI player";
    // A failure is not remembered, so the second try creates a stream again, which makes two
    // create calls.
    EXPECT_EQ(music->PlaySoundFile("bad.wav", 1, nullptr), 0u);
    EXPECT_EQ(CreateCount(), 2) << "nothing stored: tried again";
}

TEST_F(MusicModule, ChannelZeroWithoutAMidiPlayerDoesNothing)
{
    // Channel 0 stands for the MIDI player. While there is none, these calls must neither crash
    // nor add a record.
    music->PauseChannel(0);
    music->ResumeChannel(0, 1);
    music->StopChannel(0);
    EXPECT_EQ(music->IsChannelActive(0), 0);
    EXPECT_EQ(music->PlayMidi(1, nullptr), 0);
    EXPECT_EQ(music->GetChannelCount(), 0u);
}

TEST_F(MusicModule, MidiPlaysAsChannelZeroAndCompletes)
{
    AddSound("song.mid", SongFile());
    const LmEvent record = Event(9, 31);
    EXPECT_EQ(music->PlaySoundFile("song.mid", 1, &record), 0u) << "MIDI answers 0, not a channel";
    ASSERT_NE(music->GetMidiPlayer(), nullptr);
    EXPECT_EQ(music->GetChannelCount(), 1u);
    EXPECT_EQ(music->IsChannelActive(0), 1);
    EXPECT_EQ(CreateCount(), 0);
    music->PauseChannel(0);
    EXPECT_EQ(music->GetMidiPlayer()->IsPaused(), 1);
    music->ResumeChannel(0, 0);
    EXPECT_EQ(music->GetMidiPlayer()->IsPaused(), 0);
    // The song's last event is at sample 22050, so this goes well past its end. No stream time
    // passed between the pause and the resume, which is why the note-off is still expected at
    // exactly 22050.
    host::AdvanceManualMidiStreams(44100);
    host::AdvanceManualMidiStreams(1024);
    RunMusic();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], record);
    const std::vector<lmtest::TimedMidi> expected = {{0, 0x643C90}, {22050, 0x3C80}};
    EXPECT_EQ(midiSink.Messages(), expected);
}

TEST_F(MusicModule, MidiRepeatReplaysFromTheStart)
{
    AddSound("song.mid", SongFile());
    music->PlaySoundFile("song.mid", 2, nullptr);
    // 30000 samples exceed the 22050 of one pass, so the song has ended by the next run. Two
    // passes of two messages give the 4 checked below.
    host::AdvanceManualMidiStreams(30000);
    RunMusic();  // ended: replayed
    EXPECT_EQ(music->IsChannelActive(0), 1);
    host::AdvanceManualMidiStreams(30000);
    RunMusic();
    EXPECT_EQ(music->GetChannelCount(), 0u);
    EXPECT_EQ(midiSink.Messages().size(), 4u);
}

TEST_F(MusicModule, StopChannelZeroKeepsItsRecordAndReleaseDeletesThePlayer)
{
    AddSound("song.mid", SongFile());
    const LmEvent record = Event(9, 32);
    music->PlaySoundFile("song.mid", 1, &record);
    // Unlike a sampled channel, channel 0 keeps its record when stopped, and its event is posted
    // by the next run. Here the player is deleted in between, so that run has to complete the
    // record without a player.
    music->StopChannel(0);
    EXPECT_EQ(music->GetChannelCount(), 1u);
    EXPECT_EQ(music->IsChannelActive(0), 0);
    music->ReleaseSound("song.mid");  // no sampled sound of that name: the player goes
    EXPECT_EQ(music->GetMidiPlayer(), nullptr);
    RunMusic();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], record);
}

TEST_F(MusicModule, MalformedMidiIsRefusedAndFreed)
{
    std::vector<uint8_t> bad = SongFile();
    // Byte 7 is the low byte of the header length, which must be 6, so the loader refuses the file
    // and no player or record may remain.
    bad[7] = 9;
    AddSound("bad.mid", bad);
    EXPECT_EQ(music->PlaySoundFile("bad.mid", 1, nullptr), 0u);
    EXPECT_EQ(music->GetMidiPlayer(), nullptr);
    EXPECT_EQ(music->GetChannelCount(), 0u);
}

TEST_F(MusicModule, VolumeGoesToTheLibrary)
{
    music->SetVolume(0.25f);
    EXPECT_EQ(audio.calls.back(), "SetVolume 0.250000");
    EXPECT_FLOAT_EQ(music->GetVolume(), 0.25f);
}

TEST_F(MusicModule, ShutdownStopsAndFreesTheLibrary)
{
    AddSound("a.wav", kWav);
    music->PlaySoundFile("a.wav", 1, nullptr);
    core->UnloadModule(kLmMusicModuleId);
    ASSERT_GE(audio.calls.size(), 2u);
    // The last two calls are read from the end because the number of calls before them depends on
    // what was played. Stop has to come before Free.
    EXPECT_EQ(audio.calls[audio.calls.size() - 2], "Stop");
    EXPECT_EQ(audio.calls.back(), "Free");
    EXPECT_EQ(audio.opened, 0);
}

}  // namespace
