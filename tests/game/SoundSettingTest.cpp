// The table's sound setting against a music module that behaves as the engine's does where it
// matters: while muted it neither starts nor releases a sound. Sound effects on and off, music
// on and off, the music already playing or not; and the settings board's OK with only the music
// ticked.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/LmIds.h"
#include "game/GameSetBoard.h"
#include "game/TableView.h"
#include "game/base/GameSettings.h"
#include "tests/game/TableViewFixture.h"

namespace {

// What the view asked of the module, with the mute state at that moment.
struct MusicCall {
    std::string what;  // "play <name> <repeat>" or "release <name>"
    int muted;
    bool operator==(const MusicCall& o) const { return what == o.what && muted == o.muted; }
};

std::ostream& operator<<(std::ostream& out, const MusicCall& c)
{
    return out << "{" << c.what << (c.muted ? " muted" : "") << "}";
}

class MusicRecorder : public lmtest::RecordingMusicModule {
public:
    uint32_t PlaySoundFile(const char* path, int repeat, const LmEvent* event) override
    {
        const std::string name = path ? path : "";
        calls.push_back({"play " + name + " " + std::to_string(repeat), IsMuted()});
        if (IsMuted())
            return 0;
        if (name == "default")
            musicPlaying = 1;
        return RecordingMusicModule::PlaySoundFile(path, repeat, event);
    }
    void ReleaseSound(const char* path) override
    {
        const std::string name = path ? path : "";
        calls.push_back({"release " + name, IsMuted()});
        if (!IsMuted() && name == "default")
            musicPlaying = 0;
    }
    // Channel 0 is the music's.
    int IsChannelActive(uint32_t channel) override { return channel == 0 ? musicPlaying : 0; }

    std::vector<MusicCall> calls;
    int musicPlaying = 0;
};

class SoundSettingTest : public tabletest::BasicTableViewFixture<CTableView> {
public:
    SoundSettingTest() : BasicTableViewFixture(false), saved_(GetGameSettings())
    {
        GetGameSettings() = GameSettings{};
        core.UnloadModule(kLmMusicModuleId);
        recorder = new MusicRecorder;
        music = recorder;
        core.LoadModule(recorder, true, false);
        Create();
    }
    ~SoundSettingTest() override { GetGameSettings() = saved_; }

    MusicRecorder* recorder = nullptr;

private:
    GameSettings saved_;
};

TEST_F(SoundSettingTest, EffectsFollowTheSoundSettingAndTheMusicItsOwn)
{
    const MusicCall play{"play default 10000", 0}, release{"release default", 0};
    const struct {
        int sound, music, playing;
        std::vector<MusicCall> calls;
    } cases[] = {
        {1, 1, 0, {play}}, {1, 1, 1, {}}, {1, 0, 0, {release}}, {1, 0, 1, {release}},
        {0, 1, 0, {play}}, {0, 1, 1, {}}, {0, 0, 0, {release}}, {0, 0, 1, {release}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sound " + std::to_string(c.sound) + " music " + std::to_string(c.music) + " playing " +
                     std::to_string(c.playing));
        GetGameSettings().soundEffect = c.sound;
        GetGameSettings().music = c.music;
        recorder->musicPlaying = c.playing;
        recorder->SetMuted(c.sound);  // the opposite of what the setting wants
        recorder->calls.clear();
        view->ApplySoundSetting();
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_EQ(recorder->IsMuted(), c.sound ? 0 : 1);
        EXPECT_EQ(recorder->musicPlaying, c.music);
        // Effects afterwards are heard only with the sound on.
        const size_t heard = Sounds().size();
        view->PlaySound("Snd_Start", 1, nullptr);
        EXPECT_EQ(Sounds().size(), heard + (c.sound ? 1 : 0));
    }
}

TEST_F(SoundSettingTest, SettingsOkWithOnlyTheMusicTickedStartsTheMusicWithEffectsMuted)
{
    ASSERT_NE(view->settingsBoard, nullptr);
    ASSERT_EQ(recorder->musicPlaying, 0);
    recorder->calls.clear();
    Send(CTableView::kEvToggleSettings);
    LmEvent e{};
    view->settingsBoard->OnEvent(&MakeEvent(e, view->settingsBoard->GetId(), kGameSetMusicLabel, 0, 0));
    view->settingsBoard->OnEvent(&MakeEvent(e, view->settingsBoard->GetId(), kGameSetOk, 0, 0));
    EXPECT_EQ(GetGameSettings().music, 1);
    EXPECT_EQ(GetGameSettings().soundEffect, 0);
    EXPECT_EQ(recorder->calls, (std::vector<MusicCall>{{"play default 10000", 0}}));
    EXPECT_EQ(recorder->musicPlaying, 1);
    EXPECT_EQ(recorder->IsMuted(), 1);
    EXPECT_FALSE(view->settingsBoard->IsShown());
}

}  // namespace
