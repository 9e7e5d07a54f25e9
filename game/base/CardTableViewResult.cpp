// The card-table view's result panel (moved by its drag, toggled by the check-result command,
// the character picture above it), the match scores on the boards and the replay hook.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/LmFrameInfo.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmInputModule.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "frame/core/ReplayPanel.h"
#include "frame/panels/GameFrameScene.h"
#include "game/base/CardPlayerBoard.h"
#include "game/base/CardTableView.h"

namespace {

constexpr int kResultCharacterWidth = 135;
constexpr int kResultCharacterHeight = 270;
constexpr uint32_t kCharacterKey = 0xFF00FF;
constexpr int kCharacterLift = 67;
// The picture moves and hides with the panel; it is shown only on request.
constexpr uint32_t kCharacterMask = LM_CHILD_MOVE | LM_CHILD_DEPTH | LM_CHILD_HIDE;

// Notifications the recorders keep.
constexpr int32_t kNoteTableEnter = 211028;
constexpr int32_t kNoteGameStart = 211040;
constexpr int32_t kNoteGameEnd = 211080;
constexpr int32_t kNoteMatchStart = 211150;
constexpr int32_t kNoteMatchRecord = 211160;
constexpr int32_t kNoteThrow = 221170;
constexpr int32_t kNotePass = 223100;
constexpr int32_t kNoteGameMessage = 229500;

int GameRunning()
{
    CGameFrameApp* app = GetFrameApp();
    return app ? app->IsGameRunning() : 0;
}

// The table block is written right after the recording begins, so it precedes the notifications
// appended later.
void StartRecording(CReplayPanel* recorder)
{
    recorder->BeginRecording();
    recorder->WriteTableBlock();
}

// The folder part of a saved file's path.
std::string FolderOf(const std::string& path)
{
    // Gives "a/b" for "a/b/c" and an empty string for a path without a slash.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ---- result panel -------------------------------------------------------------------------------

void CCardTableView::ToggleResultPanel()
{
    // The panel may not have been created yet, in which case the command does nothing.
    if (resultPanel == nullptr)
        return;
    if (resultPanel->IsShown()) {
        resultPanel->Hide();
        return;
    }
    // The button is set anew on each showing: disabled while a game runs, enabled otherwise, and
    // also when there is no frame app.
    if (resultPanelButton)
        resultPanelButton->Enable(GameRunning() ? 0 : 1);
    resultPanel->Show();
    resultPanel->Update();
}

// The canvas is made on the first request and reused afterwards; if it cannot be created, the next
// call tries again.
void CCardTableView::ShowResultCharacter(int characterId)
{
    if (resultPanel == nullptr)
        return;
    if (characterPicture == nullptr) {
        characterPicture = CreateCanvas(kResultCharacterWidth, kResultCharacterHeight, kCharacterKey);
        if (characterPicture == nullptr)
            return;
        // Position and depth are set only at creation, because the attached child follows the
        // panel from then on. A panel top of 300 puts the picture at 300 - 67 = 233, so its 270
        // rows reach down over the panel.
        characterPicture->SetPos(resultPanel->GetX(), resultPanel->GetTop() - kCharacterLift);
        characterPicture->SetDepth(resultPanel->GetDepth());
        resultPanel->AttachChild(characterPicture, kCharacterMask);
    }
    CGameFrameScene* scene = GetFrameScene();
    const std::string name = scene ? scene->GetCharacterImage(characterId, 3) : std::string();
    // Zeroed so that picture.image stays null when there is no image name, and the test before
    // drawing can rely on it.
    LmFrameInfo picture{};
    if (!name.empty())
        GetResFrame(&picture, name.c_str(), 0);
    // The canvas still holds the previous character; without clearing, the old one would show
    // through or remain when no new image is found.
    characterPicture->Clear();
    if (picture.image)
        characterPicture->DrawFrame(&picture, 0, 0, -1, -1, 0, 1.0);
    characterPicture->Show();
    characterPicture->Update();
}

void CCardTableView::HideResultCharacter()
{
    // Hidden and not destroyed, so ShowResultCharacter can use the same canvas again.
    if (characterPicture)
        characterPicture->Hide();
}

// ---- match scores -------------------------------------------------------------------------------

void CCardTableView::ShowMatchScores()
{
    CGameFrameApp* app = GetFrameApp();
    if (app == nullptr)
        return;
    const RankList& ranks = app->Ranks();
    // The count is clamped to 0 to kMaxRankEntries before it bounds the loop over the entries
    // array.
    const int entries = ranks.head.count < 0                 ? 0
                        : ranks.head.count > kMaxRankEntries ? kMaxRankEntries
                                                             : ranks.head.count;
    // Without the leading flag only the first entry is used, and it goes to view 0, the own board.
    if (!ranks.head.leadingFlag) {
        if (boards[0])
            boards[0]->SetMatchScore(ranks.entries[0].score, ranks.head.carried0);
        return;
    }
    // Entries are matched to boards by user id, then chair, then view, so the ranking need not
    // follow the seating order.
    for (int i = 0; i < entries && i < app->GetTablePlayerCount(); ++i) {
        const RankEntry& entry = ranks.entries[i];
        const int view =
            app->IsSeatedPlayer(entry.userId) ? GetViewIndex(app->GetPlayerChair(entry.userId)) : -1;
        if (view < 0 || view >= kMaxBoards)
            break;
        if (boards[view])
            boards[view]->SetMatchScore(entry.score, ranks.head.carried0);
    }
}

// ---- replay hook --------------------------------------------------------------------------------

void CCardTableView::RecordNotification(int32_t id, const uint8_t* body, int length)
{
    CGameFrameApp* app = GetFrameApp();
    if (GetReplayRecorder() == nullptr || app == nullptr)
        return;
    // A match and a plain table keep different notifications and start their recordings at
    // different points, hence the two paths.
    if (app->IsMatch())
        RecordToMatchReplay(id, body, length);
    else
        RecordToTableReplay(id, body, length);
}

// Here a recording covers one game: entering the table or a game start begins it, the game end
// saves it.
void CCardTableView::RecordToTableReplay(int32_t id, const uint8_t* body, int length)
{
    auto* recorder = dynamic_cast<CReplayPanel*>(GetReplayRecorder());
    CGameFrameApp* app = GetFrameApp();
    if (recorder == nullptr || app == nullptr)
        return;
    switch (id) {
    // Either notice starts afresh and is then stored itself, directly behind the table block.
    case kNoteGameStart:
    case kNoteTableEnter:
        StartRecording(recorder);
        recorder->AppendRecord(id, body, length);
        break;
    case kNoteGameEnd: {
        // A game end without a recording, as when the view joined midway, has nothing to save.
        if (!recorder->IsRecording())
            return;
        // The end record must go in before SaveReplay, or the file would lack it. OnReplaySaved is
        // called ahead of the save and does not depend on its success.
        recorder->AppendRecord(id, body, length);
        OnReplaySaved();
        const std::string path = recorder->SaveReplay(app->IsRecordingOn());
        // Only a file that was written is announced.
        if (path.empty())
            return;
        char line[1024];
        // The link opens the folder and not the file, hence FolderOf.
        std::snprintf(line, sizeof line,
                      " <z=qz系统通知><c=255> 游戏录像已保存到<url_text=%s,录像目录><c=255>\r\n",
                      FolderOf(path).c_str());
        app->AddChatText(line);
        break;
    }
    case kNoteThrow:
    case kNotePass:
    case kNoteGameMessage:
        // Moves and messages outside a recording are dropped.
        if (recorder->IsRecording())
            recorder->AppendRecord(id, body, length);
        break;
    default:
        break;
    }
}

// Only the match start begins a recording here; a game start is just one more record in it. Throws
// and passes fall to the default branch and are not kept, and no chat line tells of the saved
// file.
void CCardTableView::RecordToMatchReplay(int32_t id, const uint8_t* body, int length)
{
    auto* recorder = dynamic_cast<CReplayPanel*>(GetReplayRecorder());
    CGameFrameApp* app = GetFrameApp();
    if (recorder == nullptr || app == nullptr)
        return;
    switch (id) {
    case kNoteMatchStart:
        StartRecording(recorder);
        break;
    case kNoteGameStart:
    case kNoteMatchRecord:
    case kNoteGameMessage:
        recorder->AppendRecord(id, body, length);
        break;
    case kNoteGameEnd:
        // As at a plain table, the end record is appended before the file is saved.
        recorder->AppendRecord(id, body, length);
        OnReplaySaved();
        recorder->SaveReplay(app->IsRecordingOn());
        break;
    default:
        break;
    }
}
