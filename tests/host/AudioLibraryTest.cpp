// The audio library on SDL2_mixer, captured through SDL's disk audio driver (what the device
// plays is written to a file in the test's folder), and the MIDI synthesiser: FluidSynth with the
// General MIDI soundfont, alone and mixed into the same device.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/AudioLibrary.h"
#include "host/Clock.h"
#include "host/MidiStream.h"
#include "host/MidiSynth.h"
#include "host/Paths.h"
#include "tests/host/AudioTestSignals.h"
#include "tests/host/MidiTestSink.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace host;

// Plays sounds and MIDI through the audio library with SDL writing the output to a file, then
// judges the recorded samples. The usual path is to open the device, create and start a stream,
// wait until it stops, free the library and read the capture; freeing comes first so that the file
// is complete. The MIDI tests send buffers to a stream whose callback counts finished ones, and
// that count tells them when to close. Library and volume are shared by the whole process, so each
// fixture test closes the device and the fixture resets the volume. A capture that cannot be read
// fails the test and yields no bytes.
std::vector<uint8_t> ReadCapture(const std::string& path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
    return bytes;
}

class AudioLibraryTest : public testing::Test {
protected:
    // Members are initialised in the order they are declared, so the disk driver is chosen before
    // the library is fetched and well before a test calls Init. Chosen later, it would not affect
    // a device that is already open.
    std::string capture = lmtest::UseDiskAudio();
    AudioLibrary& lib = GetAudioLibrary();
    // The library object outlives the test, so a volume of 0 left behind would silence the tests
    // that follow.
    void TearDown() override { lib.SetVolume(1.0f); }
};

TEST_F(AudioLibraryTest, PlaysAWavFromMemoryAndTracksItsChannel)
{
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    int rate = 0, channels = 0, bits = 0;
    ASSERT_TRUE(AudioQueryFormat(&rate, &channels, &bits));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    const std::vector<uint8_t> wav = lmtest::MakeSineWav(440, 120);
    // The first argument says that the second is memory and not a file name, so the length has to
    // be given as well.
    const HSTREAM h = lib.StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioStopped) << "made, not started";
    ASSERT_TRUE(lib.ChannelPlay(h, FALSE));
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioPlaying);
    // The tone lasts 120 ms; the limit of 3 seconds leaves room for a slow machine and is not a
    // length that is expected.
    ASSERT_TRUE(lmtest::WaitFor([&] { return lib.ChannelIsActive(h) == kAudioStopped; }, 3000));
    // Without restart, an ended channel starts again from the beginning.
    ASSERT_TRUE(lib.ChannelPlay(h, FALSE));
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioPlaying);
    ASSERT_TRUE(lib.ChannelPause(h));
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioPaused);
    // The pause outlasts the whole 120 ms tone, so a channel that went on running would have
    // stopped by now.
    Sleep(200);
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioPaused) << "a paused channel does not end";
    ASSERT_TRUE(lib.ChannelPlay(h, FALSE));  // resumes
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioPlaying);
    ASSERT_TRUE(lib.ChannelStop(h));
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioStopped);
    ASSERT_TRUE(lib.StreamFree(h));
    // Asking for a restart does not revive the handle either, and its state reads as stopped, not
    // as an error.
    EXPECT_FALSE(lib.ChannelPlay(h, TRUE)) << "a freed handle is dead";
    EXPECT_EQ(lib.ChannelIsActive(h), kAudioStopped);
    ASSERT_TRUE(lib.Free());
    EXPECT_FALSE(AudioQueryFormat(&rate, &channels, &bits));
    const std::vector<uint8_t> out = ReadCapture(capture);
    // At 44100 frames a second and 4 bytes per stereo 16-bit frame, 17640 bytes are a tenth of a
    // second, less than one pass of the tone.
    EXPECT_GT(out.size(), 44100u * 4 / 10);
    EXPECT_GT(lmtest::PeakS16(out), 12000) << "the tone reached the device";
}

TEST_F(AudioLibraryTest, RefusesWhatIsNotASound)
{
    const std::vector<uint8_t> wav = lmtest::MakeSineWav(440, 20);
    // A valid sound is refused before Init; the same bytes therefore show that the missing device
    // is the reason.
    EXPECT_EQ(lib.StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0), 0u) << "not open";
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    const std::vector<uint8_t> junk(500, 0x55);
    EXPECT_EQ(lib.StreamCreateFile(TRUE, junk.data(), 0, junk.size(), 0), 0u);
    // Memory passed with the flag for a file is refused, and so is a length of zero below; both
    // return handle 0, the mark of failure.
    EXPECT_EQ(lib.StreamCreateFile(FALSE, wav.data(), 0, wav.size(), 0), 0u);
    EXPECT_EQ(lib.StreamCreateFile(TRUE, wav.data(), 0, 0, 0), 0u);
    EXPECT_FALSE(lib.ChannelPlay(12345, TRUE));
    // Values outside 0 to 1 are rejected and not clamped, so the volume stays at the 1.0 it had
    // before.
    EXPECT_FALSE(lib.SetVolume(-0.5f));
    EXPECT_FALSE(lib.SetVolume(1.5f));
    EXPECT_FLOAT_EQ(lib.GetVolume(), 1.0f);
    ASSERT_TRUE(lib.Free());
    // A second Free reports failure, since nothing is open any more.
    EXPECT_FALSE(lib.Free());
}

TEST_F(AudioLibraryTest, ChannelsGrowWithTheStreams)
{
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    const std::vector<uint8_t> wav = lmtest::MakeSineWav(220, 400, 44100, 1, 0.05);
    std::vector<HSTREAM> handles;
    // SDL_mixer starts with 8 channels, so twelve streams at once force the library to allocate
    // more.
    for (int i = 0; i < 12; ++i) {
        handles.push_back(lib.StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0));
        ASSERT_NE(handles.back(), 0u);
    }
    for (HSTREAM h : handles)
        ASSERT_TRUE(lib.ChannelPlay(h, FALSE));
    // The tones last 400 ms and were all started just before, so none has had time to end when its
    // state is read.
    for (HSTREAM h : handles)
        EXPECT_EQ(lib.ChannelIsActive(h), kAudioPlaying) << "every stream has a channel of its own";
    ASSERT_TRUE(lib.Stop());
    for (HSTREAM h : handles)
        EXPECT_EQ(lib.ChannelIsActive(h), kAudioStopped);
    ASSERT_TRUE(lib.Free());
}

TEST_F(AudioLibraryTest, GlobalVolumeZeroSilencesTheMix)
{
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    // The volume is set before the stream exists, so it has to apply to sounds created later as
    // well.
    ASSERT_TRUE(lib.SetVolume(0.0f));
    const std::vector<uint8_t> wav = lmtest::MakeSineWav(440, 100);
    const HSTREAM h = lib.StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0);
    ASSERT_TRUE(lib.ChannelPlay(h, TRUE));
    ASSERT_TRUE(lmtest::WaitFor([&] { return lib.ChannelIsActive(h) == kAudioStopped; }, 3000));
    Sleep(100);
    ASSERT_TRUE(lib.Free());
    // The peak must be exactly 0; a faint remainder would mean that the volume is not applied to
    // the whole mix.
    EXPECT_EQ(lmtest::PeakS16(ReadCapture(capture)), 0);
}

// OGG from sox and MP3 from lame (real encoders), decoded from memory and played.
TEST_F(AudioLibraryTest, OggAndMp3FromRealEncodersPlay)
{
    const std::string sox = lmtest::FindTool("sox");
    const std::string lame = lmtest::FindTool("lame");
    // The encoders are outside programs, so a machine without them skips the test instead of
    // failing it.
    if (sox.empty() || lame.empty())
        GTEST_SKIP() << "sox or lame missing (packages sox, lame)";
    const std::string folder = GetDataFolder();
    const std::string ogg = JoinPath(folder, "tone.ogg");
    const std::string wav = JoinPath(folder, "tone.wav");
    const std::string mp3 = JoinPath(folder, "tone.mp3");
    // With -n sox reads no input and makes the tone itself: 0.15 seconds of a 500 Hz sine, encoded
    // as OGG because of the file's ending.
    ASSERT_EQ(lmtest::RunTool(
                  {sox, "-n", "-r", "44100", "-c", "1", ToNativePath(ogg), "synth", "0.15", "sine", "500"}),
              0);
    const std::vector<uint8_t> source = lmtest::MakeSineWav(700, 150, 44100, 1, 0.6);
    ASSERT_TRUE(WriteWholeFile(wav, source.data(), source.size()));
    ASSERT_EQ(lmtest::RunTool({lame, "--quiet", "-b", "128", ToNativePath(wav), ToNativePath(mp3)}), 0);
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    for (const std::string& path : {ogg, mp3}) {
        SCOPED_TRACE(path);
        // The encoded bytes stay alive until the stream has stopped, so the decoder may still read
        // from them while it plays.
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(path, &bytes));
        const HSTREAM h = lib.StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), 0);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(lib.ChannelPlay(h, FALSE));
        EXPECT_TRUE(lmtest::WaitFor([&] { return lib.ChannelIsActive(h) == kAudioStopped; }, 3000));
    }
    ASSERT_TRUE(lib.Free());
    EXPECT_GT(lmtest::PeakS16(ReadCapture(capture)), 8000);
}

// ---- MIDI through the synthesiser ----------------------------------------------------------------
bool HaveSoundFont()
{
    // An empty path means that no soundfont was found; the tests that need to hear notes skip on
    // it.
    return !GetMidiSoundFontPath().empty();
}

// A stream whose callback counts MOM_DONE in *done; null when it cannot be opened.
HMIDISTRM OpenCountingDone(std::atomic<int>* done)
{
    // The counter's address travels as the instance value and comes back with each message, so the
    // counter must outlive the stream; the tests close the stream before it goes out of scope. It
    // is atomic because the callback runs on the stream's own thread.
    HMIDISTRM s = nullptr;
    UINT device = MIDI_MAPPER;
    auto proc = [](HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
        if (message == MOM_DONE)
            ++*reinterpret_cast<std::atomic<int>*>(instance);
    };
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
    // can be passed as an integer.
    if (midiStreamOpen(&s, &device, 1, reinterpret_cast<DWORD_PTR>(+proc), reinterpret_cast<DWORD_PTR>(done),
                       CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        return nullptr;
    return s;
}

// The order matters: a header must be prepared before it is queued, and a stream opens paused, so
// nothing plays until the restart. The first failing step ends the chain. The header and its data
// must stay in place until MOM_DONE arrives.
bool SendAndStart(HMIDISTRM s, MIDIHDR* h)
{
    return midiOutPrepareHeader(s, h, sizeof(MIDIHDR)) == MMSYSERR_NOERROR &&
           midiStreamOut(s, h, sizeof(MIDIHDR)) == MMSYSERR_NOERROR &&
           midiStreamRestart(s) == MMSYSERR_NOERROR;
}

TEST(MidiSynth, SignalAfterNoteOnSilenceAfterAllNotesOff)
{
    if (!HaveSoundFont())
        GTEST_SKIP() << "no General MIDI soundfont (timgm6mb-soundfont)";
    std::unique_ptr<MidiSynth> synth = MidiSynth::Create(GetMidiSoundFontPath(), 44100);
    ASSERT_NE(synth, nullptr);
    std::vector<float> mix(44100 * 2, 0.0f);
    // Counts are in frames while the buffer holds two floats per frame, so 4410 frames fill 8820
    // floats, a tenth of a second.
    synth->MixInto(mix.data(), 4410);
    EXPECT_LT(lmtest::RmsFloat(mix, 0, 8820), 1e-4) << "silent before any note";
    synth->ShortMessage(0x00C0);    // piano
    // The message is packed from the low byte up: 0x90 is note-on for the first channel, 0x3C is
    // note 60 and 0x64 is a velocity of 100.
    synth->ShortMessage(0x643C90);  // middle C
    std::fill(mix.begin(), mix.end(), 0.0f);
    synth->MixInto(mix.data(), 13230);  // 0.3 s
    // The 13230 frames end at float 26460. The first 2000 floats, about 23 ms, are left out so
    // that the start of the note does not lower the average.
    EXPECT_GT(lmtest::RmsFloat(mix, 2000, 26460), 0.01);
    synth->AllNotesOff();
    // Four seconds give the release and any reverberation time to die away. The check below looks
    // at the last 44100 floats alone, which are half a second of stereo.
    std::vector<float> tail(44100 * 2 * 4, 0.0f);
    synth->MixInto(tail.data(), 44100 * 4);
    EXPECT_LT(lmtest::RmsFloat(tail, tail.size() - 44100, tail.size()), 1e-4) << "the notes faded out";
    // A soundfont that cannot be loaded gives a null pointer, which callers have to test before
    // use.
    EXPECT_FALSE(MidiSynth::Create("/nonexistent.sf2", 44100));
}

// The audio thread's hook drives the stream and the synthesiser while the stream's own thread
// calls back: the ThreadSanitizer run takes these.
class AudioDeviceTsan : public AudioLibraryTest {};

TEST_F(AudioDeviceTsan, MidiStreamRendersIntoTheDevice)
{
    if (!HaveSoundFont())
        GTEST_SKIP() << "no General MIDI soundfont (timgm6mb-soundfont)";
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    std::atomic<int> done{0};
    HMIDISTRM s = OpenCountingDone(&done);
    ASSERT_NE(s, nullptr);
    lmtest::StreamBufferWriter w;
    w.Short(0, 0x00C0);
    w.Short(0, 0x703C90);
    w.Short(48, 0x003C80);  // a quarter of a second
    ASSERT_TRUE(SendAndStart(s, w.Header()));
    // One buffer was sent, so exactly one MOM_DONE is due, and it comes after the note-off at the
    // end of the buffer.
    ASSERT_TRUE(lmtest::WaitFor([&] { return done.load() == 1; }, 3000));
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
    ASSERT_TRUE(lib.Free());
    EXPECT_GT(lmtest::PeakS16(ReadCapture(capture)), 1000) << "the synthesiser reached the device";
}

TEST_F(AudioLibraryTest, GlobalVolumeReachesTheSynthesiser)
{
    if (!HaveSoundFont())
        GTEST_SKIP() << "no General MIDI soundfont (timgm6mb-soundfont)";
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    ASSERT_TRUE(lib.SetVolume(0.0f));
    std::atomic<int> done{0};
    HMIDISTRM s = OpenCountingDone(&done);
    ASSERT_NE(s, nullptr);
    lmtest::StreamBufferWriter w;
    // The velocity byte is 0x7F, the loudest there is, so silence in the capture cannot come from
    // a soft note.
    w.Short(0, 0x7F3C90);
    w.Short(24, 0x003C80);
    ASSERT_TRUE(SendAndStart(s, w.Header()));
    ASSERT_TRUE(lmtest::WaitFor([&] { return done.load() == 1; }, 3000));
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
    ASSERT_TRUE(lib.Free());
    EXPECT_EQ(lmtest::PeakS16(ReadCapture(capture)), 0)
        << "MIDI is not a mixer chunk, yet the volume reaches it";
}

TEST_F(AudioDeviceTsan, StreamsKeepTimeAfterTheDeviceCloses)
{
    ASSERT_TRUE(lib.Init(kAudioDefaultDevice, 44100, 0, 0));
    std::atomic<int> done{0};
    HMIDISTRM s = OpenCountingDone(&done);
    ASSERT_NE(s, nullptr);
    // The device goes away while the stream is still open and before it has been given a buffer.
    // From here the stream must keep time without the audio thread, or MOM_DONE would not come and
    // a waiting player would hang.
    ASSERT_TRUE(lib.Free());
    lmtest::StreamBufferWriter w;
    w.Short(0, 0x703C90);
    // By the measure used above, where 48 ticks are a quarter of a second, 10 ticks take about 52
    // ms. No sound is measured here, so the test needs no soundfont.
    w.Short(10, 0x003C80);
    ASSERT_TRUE(SendAndStart(s, w.Header()));
    EXPECT_TRUE(lmtest::WaitFor([&] { return done.load() == 1; }, 3000));
    ASSERT_EQ(midiStreamClose(s), MMSYSERR_NOERROR);
}

}  // namespace
