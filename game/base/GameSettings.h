#pragma once
// The game's own settings, section GAMESET of the game ini: one process-wide record that the
// application reads at start and writes back at exit, and that the settings board changes, so
// every reader (sound, look-on refusal, dialect voice) sees one value.

#include <string>

struct GameSettings {
    int soundEffect = 0;   // SoundEffect
    int music = 0;         // Music
    int rejectLookOn = 0;  // RejectKanPaiAsk: refuse requests to see the own cards
    int dialectVoice = 1;  // PlayFanYan: announce throws and passes with the voice clips
    int sortType = 1;      // SortType
};

// The process's settings.
GameSettings& GetGameSettings();
// The five keys of the file, each missing one its default.
GameSettings ReadGameSettings(const std::string& iniPath);
// The five keys as decimal text; false when the file could not be written.
bool WriteGameSettings(const GameSettings& settings, const std::string& iniPath);

// The advert bar's two keys, read when it is made.
int GetAdvertStepSeconds(const std::string& iniPath);
int GetAdvertStepCount(const std::string& iniPath);

// Host of [EXCHANGE]: the exchange activity's server ("http://host[:port]"), empty when unset.
std::string GetExchangeHost(const std::string& iniPath);
