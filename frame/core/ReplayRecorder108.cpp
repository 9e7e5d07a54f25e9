/*
 * Writes a table game's replay blocks into the panel's shared buffer and puts them back into the
 * app for playback. Recording copies live room, game and seat data into zeroed structs and appends
 * the table block followed by one block per chair. Restoring finds the same blocks through the
 * panel, using the format's offsets and sizes, and unpacks them into the app's seats. Both
 * directions clamp the chair count to 0..kReplayMaxChairs, which keeps the stored count equal to
 * the number of player blocks behind it.
 */
#include "frame/core/ReplayRecorder108.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/LmIds.h"
#include "engine/objects/LmButton.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/GameDataBase.h"
#include "frame/core/GameFrameApp.h"

static_assert(sizeof(PlayerInfoShortRecord) + 64 == kReplayPlayerBlock108Size,
              "a table replay's player block is the short player form and 64 zero bytes");

CReplayRecorder108::CReplayRecorder108() : CReplayPanel(kReplayFormat108) {}

int CReplayRecorder108::OnEvent(LmEvent* event)
{
    if (event->eventId == kLmEvValueChosen) {
        // p1 carries the address of a double, not the value itself. Without one nothing is sought,
        // yet the event still counts as handled and does not reach the panel.
        if (event->p1)
            SeekChosen(*reinterpret_cast<const double*>(event->p1));
        return 1;
    }
    return CReplayPanel::OnEvent(event);
}

void CReplayRecorder108::BeginRecording()
{
    std::vector<uint8_t> bytes;
    // The panel fills in the common header first; bytes must then hold at least sizeof h for the
    // copy below. Without an app the header is still appended, with the panel's own gameId bytes.
    BeginHeader(bytes);
    ReplayHeader108 h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (CGameFrameApp* app = App())
        h.gameId = app->GetGameId();
    Buffer().Append(&h, sizeof h);
}

void CReplayRecorder108::WriteTableBlock()
{
    CGameFrameApp* app = App();
    if (!app)
        return;
    ReplayTableBlock108 b;
    // Zeroing first gives the padding, and the four game fields when there is no game data, a
    // fixed value in the file.
    std::memset(&b, 0, sizeof b);
    b.roomId = app->GetRoomId();
    b.tableNo = app->GetTableNo();
    b.chairCount = std::clamp(app->GetChairCount(), 0, kReplayMaxChairs);
    b.roomFlags = app->GetRoomFlags();
    b.silverRoom = app->IsSilverRoom() ? 1 : 0;
    if (CGameDataBase* data = app->GetGameData()) {
        b.gameNumber = data->GetGameNumber();
        b.firstSeat = data->GetFirstSeat();
        b.baseScore = data->GetBaseScore();
        b.baseSilver = data->GetBaseSilver();
    }
    b.roomOptions = app->GetRoomOptions();
    Buffer().Append(&b, sizeof b);
    // The loop uses the clamped count just stored, so a chair count of -1 writes 0 and no player
    // blocks.
    for (int i = 0; i < b.chairCount; ++i)
        WritePlayerBlock(i);
}

void CReplayRecorder108::WritePlayerBlock(int chair)
{
    CGameFrameApp* app = App();
    const GamePlayerRecord* p = app ? app->GetSeatRecord(chair) : nullptr;
    uint8_t block[kReplayPlayerBlock108Size] = {};
    if (p) {
        PlayerInfoShortRecord r;
        std::memset(&r, 0, sizeof r);
        r.userId = p->userId;
        r.flags = p->flags;
        r.status = p->status;
        r.chair = p->chair;
        r.serverValueA = p->serverValueA;
        r.serverValueB = p->serverValueB;
        r.characterNo = p->characterNo;
        ReplayCopyText(r.nickname, sizeof r.nickname, p->nickname, sizeof p->nickname);
        ReplayCopyText(r.secondName, sizeof r.secondName, p->secondName, sizeof p->secondName);
        r.silver = p->silver;
        r.levelId = p->levelId;
        ReplayCopyText(r.levelTitle, sizeof r.levelTitle, p->levelTitle, sizeof p->levelTitle);
        r.score = p->score;
        r.disconnectCount = p->disconnectCount;
        r.won = p->won;
        r.lost = p->lost;
        r.drawn = p->drawn;
        r.played = p->played;
        r.experienceSeconds = p->experienceSeconds;
        std::memcpy(block, &r, sizeof r);
    }
    // An empty seat still appends a full zero block. Leaving it out would move the block of every
    // later chair down by one place.
    Buffer().Append(block, sizeof block);
}

void CReplayRecorder108::RestoreTableState()
{
    CGameFrameApp* app = App();
    const uint8_t* table = GetTableBlock();
    if (!app || !table)
        return;
    app->SetRoomWords(table, GetFormat().tableBlockSize);
    const int n = std::clamp(ReplayWordAt(table, GetFormat().chairCountAt), 0, kReplayMaxChairs);
    for (int i = 0; i < n; ++i) {
        const uint8_t* block = GetPlayerBlock(i);
        // The first missing block ends the loop; the seats after it keep what they held.
        if (!block)
            break;
        PlayerInfoShortRecord r;
        std::memcpy(&r, block, sizeof r);
        app->UnpackPlayerInfoShort(app->GetSeatRecord(i), &r);
    }
    if (CFrameSceneBase* scene = app->GetFrameScene())
        scene->NotifyMatchPanel();
    Rewind();
}

void CReplayRecorder108::UpdateButtons()
{
    CReplayPanel::UpdateButtons();
    // The lock is applied after the panel's own update, so that it has the last word on the
    // previous-step button.
    if (StepBackLocked())
        if (CLmButton* previous = GetButton(kReplayEvStepBack))
            previous->SetEnabled(0);
}
