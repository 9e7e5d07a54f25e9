/*
 * Starts and ends the game program: it reads the settings, recognises a replay or offline play,
 * brings up the frame and the main window, and posts the message that starts the table. Offline
 * play gets made-up start fields and a sample table, while a replay gets only a player count. The
 * window and scene classes come in as factories, which must be set before InitInstance creates the
 * window.
 */
#include "game/base/GameApp.h"

#include <cstdio>
#include <cstring>

#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/MainGameBase.h"
#include "host/Window.h"
#include "rules/TableUtil.h"
#include "util/KvxLog.h"

namespace {

constexpr int kSmallWindowHeight = 600;
constexpr int kSampleSeats = 4;
constexpr int kSampleRoundRows = 101;

void CopyText(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    // At most size - 1 bytes are copied into the zeroed field, so a longer text is cut and still
    // ends in a zero; size must be at least 1.
    std::strncpy(field, text, size - 1);
}

}  // namespace

CGameApp::CGameApp() : CCardGameApp("pxjt", 21561, 3, 2) {}

CGameApp::~CGameApp() = default;

void CGameApp::SetWindowClasses(MainWindowFactory window, SceneFactory scene)
{
    windowClass_ = window;
    sceneClass_ = scene;
}

CLumetraWnd* CGameApp::NewMainWindow()
{
    return windowClass_ ? windowClass_() : CCardGameApp::NewMainWindow();
}

CFrameSceneBase* CGameApp::CreateScene()
{
    return sceneClass_ ? sceneClass_() : CCardGameApp::CreateScene();
}

void CGameApp::LoadGameSettings()
{
    GetGameSettings() = ReadGameSettings(GetGameIniPath());
}

void CGameApp::SaveGameSettings()
{
    WriteGameSettings(GetGameSettings(), GetGameIniPath());
}

int CGameApp::GetRoomTag()
{
    return RoomRecord().noticeInterval;
}

void CGameApp::ArrangeTable()
{
    if (CMainGameBase* table = GetMainGame())
        table->ArrangeTable();
}

int CGameApp::IsSmallWindow()
{
    CLumetraWnd* window = GetMainWindow();
    host::RECT r{};
    // No window, or one whose size cannot be read, counts as not small.
    if (!window || !window->GetWindowRect(&r))
        return 0;
    return r.bottom - r.top <= kSmallWindowHeight ? 1 : 0;
}

void CGameApp::SetOfflineStartFields()
{
    HallStartFields& f = StartFields();
    f.gameId = 30;
    CopyText(f.serverHost, sizeof(f.serverHost), "127.0.0.1");
    f.roomId = 0;
    f.hallWindow = 0;
    f.hallValue = 1;
    f.userId = 0;
    f.tableNo = 0;
    f.chair = 0;
    f.lookOn = 0;
    f.relaunched = 0;
    CopyText(f.gameName, sizeof(f.gameName), "沐溪牌局");
}

void CGameApp::FillSampleTable()
{
    static const char* const kNames[kSampleSeats] = {"东风", "南山", "西河", "北岭"};
    static const char* const kWatchers[kSampleSeats] = {"看客甲", "看客乙", "看客丙", "看客丁"};
    GameRoomRecord& room = RoomRecord();
    CopyText(room.areaName, sizeof(room.areaName), "试玩区");
    CopyText(room.roomName, sizeof(room.roomName), "练习房间");
    CopyText(room.advertHost, sizeof(room.advertHost), "127.0.0.1");
    CopyText(room.noticeHost, sizeof(room.noticeHost), "127.0.0.1");
    SetTablePlayerCount(kSampleSeats);
    TableRecord().onlookerCount = kSampleSeats;
    for (int chair = 0; chair < kSampleSeats; ++chair) {
        GamePlayerRecord* p = GetSeatRecord(chair);
        std::memset(p, 0, sizeof(*p));
        // Seated players get the ids 10 to 13 and the onlookers 20 to 23, so the two groups do not
        // overlap.
        p->userId = 10 + chair;
        p->chair = chair;
        CopyText(p->nickname, sizeof(p->nickname), kNames[chair]);
        CopyText(p->secondName, sizeof(p->secondName), "练习");
        CopyText(p->levelTitle, sizeof(p->levelTitle), "新手");
        p->silver = RandomBelow(999999);
        p->won = RandomBelow(1000);
        p->lost = RandomBelow(1000);
        p->drawn = RandomBelow(1000);
        // Summed from the three random figures, so the record agrees with itself.
        p->played = p->won + p->lost + p->drawn;
        p->disconnectCount = RandomBelow(1000);
        p->netSpeed = RandomBelow(1000) + 100;
        p->experienceMinutes = RandomBelow(1000000);
        p->characterNo = chair % 2 == 0 ? 9 : 10;
        GamePlayerRecord* w = GetOnlookerRecord(chair);
        std::memset(w, 0, sizeof(*w));
        w->userId = 20 + chair;
        w->chair = chair;
        w->lookOn = 1;
        CopyText(w->nickname, sizeof(w->nickname), kWatchers[chair]);
        CopyText(w->secondName, sizeof(w->secondName), "旁观");
        CopyText(w->levelTitle, sizeof(w->levelTitle), "新手");
    }
    // Set after the loop, whose memset would wipe it.
    GetSeatRecord(0)->score = 99999999;
    ClearRoundScores();
    for (int k = 0; k < kSampleRoundRows; ++k) {
        // Row 0 runs from 1000100 to 1000103 and row 100 from 1010100 to 1010103, so each value
        // shows its row and seat. Places past the fourth are zero.
        const int32_t row[kMaxSeats] = {1000100 + 100 * k, 1000101 + 100 * k, 1000102 + 100 * k,
                                        1000103 + 100 * k};
        AddRoundScores(row);
    }
    RefreshAdvertBar();
}

host::BOOL CGameApp::InitInstance()
{
    RegisterReplayFileType();
    LoadGameSettings();
    ParseReplayCommandLine();
    // The command line is parsed first and the fields are filled before the frame starts, so its
    // start-up finds them in place.
    if (IsOfflineMode())
        SetOfflineStartFields();
    // The base is named explicitly, so an override in CCardGameApp would not run here.
    if (!CGameFrameApp::InitInstance())
        return host::FALSE;
    if (!CreateMainWindow())
        return host::FALSE;
    CLumetraWnd* window = GetMainWindow();
    if (IsOfflineMode() && !IsReplayMode()) {
        FillSampleTable();
        // Posted rather than called, so the table starts from the message loop, after this
        // start-up has returned.
        if (window)
            host::PostMessage(window->GetSafeHwnd(), kMsgStartTable, 0, 0);
    }
    if (IsReplayMode()) {
        KvxLog("replay mode: %s", GetReplayFilePath().c_str());
        // Only the player count is set; the seat records are not filled with sample players.
        SetTablePlayerCount(kSampleSeats);
        if (window)
            host::PostMessage(window->GetSafeHwnd(), kMsgStartTable, 0, 0);
    }
    return host::TRUE;
}

int CGameApp::ExitInstance()
{
    // Written before the frame shuts down, while the application is still whole.
    SaveGameSettings();
    return CGameFrameApp::ExitInstance();
}
