// The GAMESET settings: defaults without a file, the five keys written back at exit, values
// that survive the round trip, and the readers that share them.
#include <gtest/gtest.h>

#include <string>

#include "game/base/GameApp.h"
#include "host/Paths.h"
#include "host/Profile.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::string text;
    host::ReadWholeFile(path, &text);
    return text;
}

class GameSettingsTest : public ::testing::Test {
protected:
    // The settings are one object for the whole process. Resetting them here also works when an
    // ASSERT leaves a test early, so the next test starts from the defaults.
    void TearDown() override { GetGameSettings() = GameSettings(); }
};

TEST_F(GameSettingsTest, NoFileGivesTheDefaultsAndExitWritesAllFive)
{
    CGameApp app;
    const std::string ini = app.GetGameIniPath();
    // The defaults can only be told from stored values while no file exists, so the test stops
    // here if one does.
    ASSERT_FALSE(host::FileExists(ini));
    app.LoadGameSettings();
    const GameSettings& s = GetGameSettings();
    EXPECT_EQ(s.soundEffect, 0);
    EXPECT_EQ(s.music, 0);
    EXPECT_EQ(s.rejectLookOn, 0);
    EXPECT_EQ(s.dialectVoice, 1);
    EXPECT_EQ(s.sortType, 1);
    EXPECT_EQ(app.IsSoundEnabled(), 0);
    EXPECT_EQ(app.IsLookOnAskRejected(), 0);
    EXPECT_EQ(app.GetDialectVoiceSetting(), 1);
    // Leaving the application writes the settings without a separate call to save them.
    app.ExitInstance();
    const std::string text = ReadText(ini);
    // Each line is searched for by itself, so the order of the keys in the file is free.
    for (const char* line : {"SoundEffect=0", "Music=0", "RejectKanPaiAsk=0", "PlayFanYan=1", "SortType=1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_NE(text.find("[GAMESET]"), std::string::npos);
}

// Each of the five values differs from its default, so a key that was not read would show. The
// sixth key belongs to another reader and must outlive the save.
TEST_F(GameSettingsTest, ValuesSurviveTheRoundTripAndReachTheirReaders)
{
    CGameApp app;
    const std::string ini = app.GetGameIniPath();
    ASSERT_TRUE(host::WriteWholeFile(ini, std::string("[GAMESET]\nSoundEffect=1\nMusic=1\nRejectKanPaiAsk=1\n"
                                                      "PlayFanYan=0\nSortType=2\nAdvertACSencond=7\n")));
    app.LoadGameSettings();
    EXPECT_EQ(app.IsSoundEnabled(), 1);
    EXPECT_EQ(app.IsLookOnAskRejected(), 1);
    EXPECT_EQ(app.GetDialectVoiceSetting(), 0);
    EXPECT_EQ(GetGameSettings().music, 1);
    EXPECT_EQ(GetGameSettings().sortType, 2);
    // What the settings board changes is what is written.
    GetGameSettings().soundEffect = 0;
    app.SaveGameSettings();
    // Read into a separate object straight from the file, so the shared settings in memory cannot
    // hide a value that was not written.
    const GameSettings back = ReadGameSettings(ini);
    EXPECT_EQ(back.soundEffect, 0);
    EXPECT_EQ(back.music, 1);
    EXPECT_EQ(back.rejectLookOn, 1);
    EXPECT_EQ(back.dialectVoice, 0);
    EXPECT_EQ(back.sortType, 2);
    EXPECT_EQ(GetAdvertStepSeconds(ini), 7);
    EXPECT_EQ(GetAdvertStepCount(ini), 3);
    // The fallback is 0, so 7 proves that saving replaced its own five keys and kept the rest of
    // the section.
    EXPECT_EQ(host::GetPrivateProfileInt("GAMESET", "AdvertACSencond", 0, ini.c_str()), 7u)
        << "other keys stay";
}

TEST_F(GameSettingsTest, TheGameAnswersItsConstants)
{
    CGameApp app;
    EXPECT_EQ(app.GetChairCount(), 4);
    EXPECT_EQ(app.GetMaxCards(), 41);
    EXPECT_EQ(app.GetLevelValue(), 1);
    EXPECT_EQ(app.IsRecordingOn(), 0);
    EXPECT_EQ(app.GetGameCode(), "pxjt");
    EXPECT_EQ(app.GetDefaultPort(), 21561);
    EXPECT_EQ(app.GetVersionMajor(), 3);
    EXPECT_EQ(app.GetVersionMinor(), 2);
    // These blocks are the store's own memory and not copies: what is written through them changes
    // the store.
    EXPECT_EQ(app.GetGameSettingsBlock(), static_cast<void*>(app.Store().GetTableInfo()));
    EXPECT_EQ(app.GetTableStatusBlock(), static_cast<void*>(app.Store().GetSnapshot()));
    EXPECT_EQ(app.GetGameData(), &app.Store());
    // The turn time is read from the snapshot on each call, so a change counts at once.
    app.Store().GetSnapshot()->head.throwSeconds = 18;
    EXPECT_EQ(app.GetTurnSeconds(), 18);
    // Of the two values tried, 0x8 marks a single-game room and 0x4 does not.
    app.RoomRecord().roomFlags = 0x8;
    EXPECT_EQ(app.IsSingleGameRoom(), 1);
    app.RoomRecord().roomFlags = 0x4;
    EXPECT_EQ(app.IsSingleGameRoom(), 0);
}

}  // namespace
