// The music module on the real audio library, captured through SDL's disk audio driver: a
// generated WAV and a generated MIDI file, played by name, reach the device.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/GameCore.h"
#include "engine/core/LmMusicModule.h"
#include "engine/core/LmResourceModule.h"
#include "host/MidiStream.h"
#include "host/Paths.h"
#include "tests/engine/core/MidiFileBuilder.h"
#include "tests/host/AudioTestSignals.h"
#include "tests/support/FakeModule.h"

namespace {

class MusicModuleAudio : public testing::Test {
protected:
    // Members initialise in this order, so the disk driver is chosen before the core and the
    // modules are created.
    std::string capture = lmtest::UseDiskAudio();
    std::unique_ptr<GameCore> core = std::make_unique<GameCore>();
    CLmResourceModule* resources = new CLmResourceModule();
    CLmMusicModule* music = new CLmMusicModule();

    void SetUp() override
    {
        // The music module looks up its files in the resource module, so that one is loaded first;
        // the fake takes the object module's place.
        ASSERT_EQ(core->LoadModule(resources, true, true), LUMETRA_RETURN_OK);
        ASSERT_EQ(
            core->LoadModule(new lmtest::FakeModule(kLmObjectModuleId, "ObjectModule", nullptr), true, false),
            LUMETRA_RETURN_OK);
        ASSERT_EQ(core->LoadModule(music, true, false), LUMETRA_RETURN_OK) << "the disk driver opens";
    }
    void Add(const char* name, const std::vector<uint8_t>& bytes)
    {
        LmResKey key;
        resources->AddMemoryFile(&key, name, static_cast<uint32_t>(bytes.size()), bytes.data());
    }
    // Unloads the modules (the device closes) and answers what it played.
    std::vector<uint8_t> Finish()
    {
        // The core goes first because the capture is complete only once the device is closed.
        // resources and music must not be used afterwards, so a test calls Finish last.
        core.reset();
        std::vector<uint8_t> out;
        EXPECT_TRUE(host::ReadWholeFile(capture, &out));
        return out;
    }
};

TEST_F(MusicModuleAudio, GeneratedWavReachesTheDevice)
{
    Add("tone.wav", lmtest::MakeSineWav(660, 150, 22050, 1, 0.6));
    // The file was added under its bare name; the folder in front does not hinder the lookup.
    const uint32_t ch = music->PlaySoundFile("sounds\\tone.wav", 1, nullptr);
    ASSERT_NE(ch, 0u);
    // Waiting for the channel to end gets the tone played before Finish closes the device.
    ASSERT_TRUE(lmtest::WaitFor([&] { return music->IsChannelActive(ch) == 0; }, 3000));
    EXPECT_GT(lmtest::PeakS16(Finish()), 12000);
}

TEST_F(MusicModuleAudio, GeneratedMidiReachesTheDevice)
{
    // Without a soundfont the synthesizer has no instruments to render, so the test is skipped and
    // does not fail.
    if (host::GetMidiSoundFontPath().empty())
        GTEST_SKIP() << "no General MIDI soundfont (timgm6mb-soundfont)";
    // 48 ticks at 96 a quarter and 500000 us a quarter are 250 ms, well inside the 3000 ms wait
    // below.
    lmtest::MidiFileBuilder f(96);
    f.AddTrack()
        .Tempo(0, 500000)
        .Event(0, {0xC0, 0x00})
        .Event(0, {0x90, 0x3C, 0x70})
        .Event(0, {0x90, 0x40, 0x70})
        .Event(48, {0x80, 0x3C, 0x00})
        .Event(0, {0x80, 0x40, 0x00})
        .End();
    Add("theme.mid", f.Build());
    EXPECT_EQ(music->PlaySoundFile("theme.mid", 1, nullptr), 0u);
    // A refused sound answers 0 as well, so only channel 0 becoming active shows that the song
    // started.
    ASSERT_TRUE(lmtest::WaitFor([&] { return music->IsChannelActive(0) == 1; }, 100));
    ASSERT_TRUE(lmtest::WaitFor([&] { return music->IsChannelActive(0) == 0; }, 3000));
    EXPECT_GT(lmtest::PeakS16(Finish()), 1000);
}

}  // namespace
