/*
 * Builds the settings panel and moves values between its check boxes and the shared game settings.
 * OnCreate makes a draggable picture and attaches four boxes with clickable labels and two
 * buttons, whose events all come back to OnEvent. Toggling a label changes only its box; the
 * settings change in ApplySettings, which OK runs, while Cancel refills the boxes through
 * ShowSettings. A box that could not be made stays null, and the methods that use the boxes check
 * for that.
 */
#include "game/GameSetBoard.h"

#include "engine/core/LmEvent.h"
#include "engine/core/LmIds.h"
#include "engine/objects/LmAnimation.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmControl.h"
#include "game/base/GameSettings.h"

namespace {

constexpr uint32_t kKeyColour = 0xFF00FF;

}  // namespace

void CGameSetBoard::OnCreate()
{
    LmFrameInfo back{};
    GetResFrame(&back, "bit_gamesetboard", 0);
    CLmAnimation* picture = CreateAnimation(&back);
    // Without the background there is nothing to place the pieces on: the board stays empty and
    // all box pointers null.
    if (!picture)
        return;
    picture->SetTopLayer();
    picture->EnableDrag(1);
    SetContent(picture, kLmControlContentMask);
    const double left = GetLeft(), top = GetTop(), centreX = GetX(), depth = GetDepth();

    LmFrameInfo boxFrames{};
    GetResFrame(&boxFrames, "复选框", 0);
    const GameSettings& settings = GetGameSettings();
    struct Row {
        CLmCheckBox** box;
        const char* label;
        int32_t event;
        int state;
    };
    const Row rows[] = {
        {&music_, "打开背景音乐", kGameSetMusicLabel, settings.music},
        {&sound_, "打开游戏音效", kGameSetSoundLabel, settings.soundEffect},
        {&dialect_, "播放方言", kGameSetDialectLabel, settings.dialectVoice},
        {&lookOn_, "不接受看牌请求", kGameSetLookOnLabel, settings.rejectLookOn},
    };
    int k = 0;
    for (const Row& row : rows) {
        // The index advances even when a box fails below, so each row keeps its place: 45, 80, 115
        // and 150 pixels under the top.
        const double y = top + 45 + 35 * k++;
        auto* box = new CLmCheckBox;
        AddObject(box);
        // An object the engine did not register has no other owner, so it is deleted here; its row
        // then gets no label either.
        if (!box->IsRegistered()) {
            delete box;
            continue;
        }
        box->Create(&boxFrames, row.state ? 1 : 0);
        box->SetPos(left + 40, y);
        box->SetDepth(depth + 0.01);
        AttachChild(box, kLmControlContentMask);
        *row.box = box;

        // The box is already stored, so it stays usable when its label cannot be made.
        CLmCanvas* label = CreateCanvas(170, boxFrames.height, kKeyColour);
        if (!label)
            continue;
        label->SetFont(12, 400, "宋体");
        label->DrawText(15, 4, row.label);
        label->SetPos(centreX, y);
        label->SetTopLayer();
        label->SetDepth(depth + 0.01);
        label->Enable(1);
        label->BindEvent(kLmEvLeftDown, GetId(), row.event, 0, 0);
        label->Update();
        AttachChild(label, kLmControlContentMask);
    }

    const struct {
        const char* picture;
        int dx;
        int32_t event;
    } buttons[] = {{"btn_gameset_ok", 77, kGameSetOk}, {"btn_gameset_cancel", 169, kGameSetCancel}};
    for (const auto& b : buttons) {
        LmFrameInfo frames{};
        GetResFrame(&frames, b.picture, 0);
        auto* button = new CLmButton;
        AddObject(button);
        if (!button->IsRegistered()) {
            delete button;
            continue;
        }
        LmEvent click{};
        MakeEvent(click, GetId(), b.event, 0, 0);
        button->Create(&frames, &click, 0, 4);
        button->SetSound(CLmButton::kSoundHover, "SndTouchButton");
        button->SetSound(CLmButton::kSoundPress, "SndHitButton");
        button->SetPos(left + b.dx, top + 187);
        button->SetDepth(depth + 0.1);
        AttachChild(button, kLmControlContentMask);
    }
    // Set last, after all pieces were attached with depths relative to the board's earlier one.
    SetDepth(80000);
    Update();
}

void CGameSetBoard::ShowSettings()
{
    const GameSettings& s = GetGameSettings();
    const struct {
        CLmCheckBox* box;
        int state;
    } boxes[] = {
        {sound_, s.soundEffect}, {music_, s.music}, {lookOn_, s.rejectLookOn}, {dialect_, s.dialectVoice}};
    for (const auto& b : boxes)
        if (b.box)
            b.box->SetState(b.state ? 1 : 0);
}

void CGameSetBoard::ApplySettings()
{
    GameSettings& s = GetGameSettings();
    // A box that was never made leaves its stored setting as it is.
    if (sound_)
        s.soundEffect = sound_->GetState();
    if (music_)
        s.music = music_->GetState();
    if (lookOn_)
        s.rejectLookOn = lookOn_->GetState();
    if (dialect_)
        s.dialectVoice = dialect_->GetState();
    // Sent after all four values are stored, so that the table finds the new ones when it handles
    // the event. Without a "MainGame" the settings are still kept.
    if (CLmObject* table = FindObjectByName("MainGame")) {
        LmEvent e{};
        MakeEvent(e, table->GetId(), kGameSetApplied, 0, 0);
        SendEvent(&e);
    }
}

int CGameSetBoard::OnEvent(LmEvent* event)
{
    if (!event)
        return 1;
    auto toggle = [](CLmCheckBox* box) {
        if (box)
            box->Toggle();
        return 1;
    };
    switch (event->eventId) {
    case kGameSetOk:
        ApplySettings();
        Hide();
        Update();
        return 1;
    case kGameSetCancel:
        // The boxes are filled from the settings only in OnCreate and here, so discarded toggles
        // would otherwise still show when the board is opened again.
        ShowSettings();
        Hide();
        Update();
        return 1;
    case kGameSetSoundLabel:
        return toggle(sound_);
    case kGameSetMusicLabel:
        return toggle(music_);
    case kGameSetLookOnLabel:
        return toggle(lookOn_);
    case kGameSetDialectLabel:
        return toggle(dialect_);
    // Taken as handled without any effect; it does not reach the base widget.
    case kGameSetSpare:
        return 1;
    default:
        return CLmWidget::OnEvent(event);
    }
}
