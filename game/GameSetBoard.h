#pragma once
// CGameSetBoard: the panel on which the player switches background music, sound effects, the
// dialect voice and the refusal of requests to see his cards. It opens with the game settings
// as they are; OK stores the boxes there (they are written at exit) and tells "MainGame";
// Cancel shows the stored values again. The labels toggle their boxes like the boxes do.

#include <cstdint>

#include "engine/objects/LmWidget.h"

class CLmCheckBox;

// Events of the board.
constexpr int32_t kGameSetOk = 19840378;
constexpr int32_t kGameSetCancel = 19840379;
constexpr int32_t kGameSetSoundLabel = 80000106;
constexpr int32_t kGameSetMusicLabel = 80000107;
constexpr int32_t kGameSetSpare = 80000108;
constexpr int32_t kGameSetLookOnLabel = 80000109;
constexpr int32_t kGameSetDialectLabel = 80000110;
// Delivered to "MainGame" after OK: apply the sound settings.
constexpr int32_t kGameSetApplied = 80000085;

class CGameSetBoard : public CLmWidget {
public:
    CGameSetBoard() = default;
    ~CGameSetBoard() override = default;

    int GetType() override { return 4; }
    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    // The boxes into the game settings, then 80000085 to "MainGame".
    virtual void ApplySettings();

    CLmCheckBox* SoundBox() const { return sound_; }
    CLmCheckBox* MusicBox() const { return music_; }
    CLmCheckBox* LookOnBox() const { return lookOn_; }
    CLmCheckBox* DialectBox() const { return dialect_; }

private:
    // The boxes show the stored settings.
    void ShowSettings();

    CLmCheckBox* sound_ = nullptr;
    CLmCheckBox* music_ = nullptr;
    CLmCheckBox* lookOn_ = nullptr;
    CLmCheckBox* dialect_ = nullptr;
};
