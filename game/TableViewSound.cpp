// The table's sound setting: effects muted or not, the background music started or released.

#include "engine/core/LmMusicModule.h"
#include "frame/core/GameFrameApp.h"
#include "game/TableView.h"
#include "game/base/GameSettings.h"

namespace {

constexpr const char* kMusic = "default";
constexpr int kMusicRepeats = 10000;

}  // namespace

void CTableView::ApplySoundSetting()
{
    CLmMusicModule* music = GetMusicModule();
    if (music == nullptr)
        return;
    CGameFrameApp* app = GetFrameApp();
    const int sound = app ? app->IsSoundEnabled() : 0;
    SetSoundMuted(sound ? 0 : 1);
    // A muted module neither starts nor releases a sound: the music is handled unmuted.
    if (GetGameSettings().music) {
        if (!music->IsChannelActive(0)) {
            SetSoundMuted(0);
            PlaySound(kMusic, kMusicRepeats, nullptr);
            if (!sound)
                SetSoundMuted(1);
        }
    } else {
        SetSoundMuted(0);
        ReleaseSoundFile(kMusic);
        if (!sound)
            SetSoundMuted(1);
    }
}
