/*
 * Loads and saves the game's settings as integers in one ini section, through two small helpers
 * that fix the section name. Reading and writing work on a record passed by value or reference and
 * don't touch the shared one, so a caller has to assign what it read to GetGameSettings() itself.
 */
#include "game/base/GameSettings.h"

#include <cstdio>

#include "host/Profile.h"

namespace {
constexpr const char* kSection = "GAMESET";

int ReadKey(const char* key, int defaultValue, const std::string& iniPath)
{
    return static_cast<int>(host::GetPrivateProfileInt(kSection, key, defaultValue, iniPath.c_str()));
}

bool WriteKey(const char* key, int value, const std::string& iniPath)
{
    char text[256];
    std::snprintf(text, sizeof(text), "%d", value);
    return host::WritePrivateProfileString(kSection, key, text, iniPath.c_str()) != 0;
}
}  // namespace

GameSettings& GetGameSettings()
{
    // Created on the first call and shared by reference, so a change made through it is seen by
    // later readers.
    static GameSettings settings;
    return settings;
}

GameSettings ReadGameSettings(const std::string& iniPath)
{
    // The defaults repeat the initialisers of GameSettings; change both together.
    GameSettings s;
    s.soundEffect = ReadKey("SoundEffect", 0, iniPath);
    s.music = ReadKey("Music", 0, iniPath);
    s.rejectLookOn = ReadKey("RejectKanPaiAsk", 0, iniPath);
    s.dialectVoice = ReadKey("PlayFanYan", 1, iniPath);
    s.sortType = ReadKey("SortType", 1, iniPath);
    return s;
}

bool WriteGameSettings(const GameSettings& s, const std::string& iniPath)
{
    bool ok = WriteKey("SoundEffect", s.soundEffect, iniPath);
    // WriteKey stands left of && so that it runs even after an earlier key failed; one failure
    // still makes the result false.
    ok = WriteKey("Music", s.music, iniPath) && ok;
    ok = WriteKey("RejectKanPaiAsk", s.rejectLookOn, iniPath) && ok;
    ok = WriteKey("PlayFanYan", s.dialectVoice, iniPath) && ok;
    ok = WriteKey("SortType", s.sortType, iniPath) && ok;
    return ok;
}

int GetAdvertStepSeconds(const std::string& iniPath)
{
    return ReadKey("AdvertACSencond", 10, iniPath);
}

int GetAdvertStepCount(const std::string& iniPath)
{
    return ReadKey("AdvertACMaxCount", 3, iniPath);
}

std::string GetExchangeHost(const std::string& iniPath)
{
    char text[512] = {};
    host::GetPrivateProfileString("EXCHANGE", "Host", "", text, sizeof(text), iniPath.c_str());
    return text;
}
