// CGameFrameApp: construction, settings, paths, the start-up slots and the switchboard's
// forwarders to the frame scene. Records and their updates: GameFrameAppRecords.cpp; the hall's
// command line and enter data: GameFrameAppHall.cpp.
#include "frame/core/GameFrameApp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/LmFiles.h"
#include "engine/objects/LumetraWnd.h"
#include "frame/core/FrameIds.h"
#include "frame/core/FrameSceneBase.h"
#include "frame/core/FrameUtil.h"
#include "frame/core/MainGameBase.h"
#include "host/Display.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Process.h"
#include "host/Profile.h"
#include "util/KvxLog.h"

namespace {

struct ColourKey {
    const char* key;
    host::COLORREF defaultColour;
};

// The order is fixed: ReadSettings puts entry i into colours_[i], and the getters in the class
// read fixed indexes, from 0 for AdvHeader to 6 for TitleText. Moving a row here without its
// getter swaps colours silently.
const ColourKey kColourKeys[7] = {
    {"AdvHeader", 0x355808}, {"AdvText", 0},        {"AdvBk", 0xE5F1E1}, {"AdvGrid", 0xD9E6D8},
    {"PlayerViewHeader", 0}, {"PlayerViewText", 0}, {"TitleText", 0},
};

constexpr std::size_t kChatLineSize = 254;

// " <z=qz系统通知> <c=255>%s\r\n" with the text cut on a whole character to fit the line.
std::string SystemNoticeLine(const char* text)
{
    const std::string head = " <z=qz系统通知> <c=255>";
    const std::string tail = "\r\n";
    const std::string_view body(text ? text : "");
    // One byte of the line is kept for the terminating zero, so head, cut text and tail together
    // come to at most 253 bytes. Head and tail are short constants, so the unsigned subtraction
    // cannot wrap. Lengthening either of them shortens the room for the text.
    const std::size_t room = kChatLineSize - 1 - head.size() - tail.size();
    return head + std::string(body.substr(0, host::GbkCutLength(body, room))) + tail;
}

}  // namespace

// ---- construction and settings ---------------------------------------------------------------
CGameFrameApp::CGameFrameApp(const char* gameCode, int defaultPort, int versionMajor, int versionMinor)
    : versionMajor_(versionMajor),
      versionMinor_(versionMinor),
      defaultPort_(defaultPort),
      gameCode_(gameCode ? gameCode : "")
{
    // These records have no initialisers in the class, so they are cleared here before anything
    // reads them. Clearing by bytes is only valid while they stay plain data; a member with a
    // constructor, such as a string, would be destroyed by it.
    std::memset(&room_, 0, sizeof(room_));
    std::memset(&table_, 0, sizeof(table_));
    std::memset(&matchBlock_, 0, sizeof(matchBlock_));
    std::memset(&roundResult_, 0, sizeof(roundResult_));
    std::memset(seats_, 0, sizeof(seats_));
    std::memset(onlookers_, 0, sizeof(onlookers_));
    std::memset(&chairHead_, 0, sizeof(chairHead_));
    std::memset(chairs_, 0, sizeof(chairs_));
    std::memset(&matchState_, 0, sizeof(matchState_));
    std::memset(&rankList_, 0, sizeof(rankList_));
    std::memset(roomNotice_, 0, sizeof(roomNotice_));
    std::memset(&roundScores_, 0, sizeof(roundScores_));
    // Set after the clearing, because 0 is a usable chair and would not show that nothing is known
    // yet. TurnOwnChairMinusOneToZero tests for exactly this -1 in the chair.
    table_.tableNo = -1;
    start_.tableNo = -1;
    start_.chair = -1;
    smallScreen_ = host::GetSystemMetrics(host::SM_CXSCREEN) <= 800 ? 1 : 0;
    // Relies on gameCode_ from the initialiser list, since the ini file's name is built from it.
    ReadSettings();
    InstallAllowedDomainSignFilter();
}

CGameFrameApp::~CGameFrameApp()
{
    // RestartSelf is virtual, but the derived parts are already destroyed here, so the version of
    // this class runs even when a game overrides it. It must come first in the body, while start_
    // and room_ still hold the values for the new command line.
    if (restartOnExit_)
        RestartSelf();
    // A reply being handled on the communication thread finishes before its record goes.
    host::CriticalSectionLock lock(signLock_);
    signRequests_.clear();
}

void CGameFrameApp::ReadSettings()
{
    const std::string gameIni = GetGameIniPath();
    matchMode_ = static_cast<int>(host::GetPrivateProfileInt("Test", "IsMatch", 0, gameIni.c_str()));

    // The skin path is found in two steps: the path named in the game ini, if it resolves inside
    // the data folder, then the skins folder beside the program.
    skinIniPath_.clear();
    if (host::FileExists(gameIni)) {
        char value[260] = {};
        host::GetPrivateProfileString("SKIN", "Path", "", value, sizeof(value), gameIni.c_str());
        if (value[0]) {
            // A path from a settings file stays inside the data folder.
            if (auto inside = host::ResolveInside(host::GetDataFolder(), value))
                skinIniPath_ = *inside;
            else
                KvxLog("skin path refused: %s", value);
        }
    }
    // Reached with an empty path when the ini is absent, names no skin or names a refused one. If
    // the fallback file is absent too, the path stays empty and the loop below gives each colour
    // its default.
    if (skinIniPath_.empty()) {
        const std::string fallback = GetModuleDir() + "skins/skin.ini";
        if (host::FileExists(fallback))
            skinIniPath_ = fallback;
    }

    for (int i = 0; i < 7; ++i) {
        // Cleared on each pass, so without a skin file the parser gets an empty text and answers
        // with the default, not with the previous key's value.
        char text[258] = {};
        if (!skinIniPath_.empty())
            host::GetPrivateProfileString("CommColors", kColourKeys[i].key, "", text, sizeof(text),
                                          skinIniPath_.c_str());
        colours_[i] = ParseRgbColor(text, kColourKeys[i].defaultColour);
    }
}

// ---- paths -----------------------------------------------------------------------------------
std::string CGameFrameApp::GetModuleDir() const
{
    return GetExeDir();
}

std::string CGameFrameApp::GetGameIniPath() const
{
    // The parts are joined without a separator, so GetModuleDir has to end with one. GetTempDir
    // and the skin fallback depend on the same rule.
    return GetModuleDir() + gameCode_ + ".ini";
}

// Tests for the folder at each call and creates it when it is absent, so a folder deleted while
// the program runs comes back at the next use.
std::string CGameFrameApp::GetTempDir() const
{
    const std::string dir = GetModuleDir() + "temp/";
    if (!host::FolderExists(dir))
        host::CreateFolders(dir);
    return dir;
}

std::string CGameFrameApp::GetHallIniPath() const
{
    // Without a platform root the answer is empty, not a bare file name that would be looked up
    // relative to the current folder. The three path methods below do the same, so callers test
    // for an empty string.
    const std::string root = GetPlatformRootDir();
    return root.empty() ? std::string() : root + "GameHall.ini";
}

std::string CGameFrameApp::GetUserDataFile() const
{
    const std::string root = GetPlatformRootDir();
    return root.empty() ? std::string() : root + "users/" + std::to_string(start_.userId) + ".dat";
}

std::string CGameFrameApp::GetPortraitDir()
{
    const std::string root = GetPlatformRootDir();
    return root.empty() ? std::string() : root + "Share/Image/portrait/";
}

std::string CGameFrameApp::GetCharacterDir(int characterNo)
{
    const std::string root = GetPlatformRootDir();
    return root.empty() ? std::string() : root + "Share/Image/Character/" + std::to_string(characterNo) + "/";
}

// ---- start-up slots --------------------------------------------------------------------------
host::BOOL CGameFrameApp::LoginOrEnter()
{
    // Asks the virtual IsMatch and not matchMode_, so a derived class that overrides it also
    // decides which request is sent.
    return IsMatch() ? LoginMatch() : EnterGame();
}

CFrameSceneBase* CGameFrameApp::CreateScene()
{
    return new (std::nothrow) CFrameSceneBase();
}

// Replay mode implies offline mode, but not the other way round: switching replay off leaves
// offlineMode_ as it is, and only SetOfflineMode clears it.
void CGameFrameApp::SetReplayMode(int on)
{
    replayMode_ = on;
    if (on)
        offlineMode_ = 1;
}

int CGameFrameApp::IsRecordingOn()
{
    return (room_.thirdWord & kRoomThirdRecording) != 0;
}

int CGameFrameApp::IsReplayUploadOn()
{
    // A replay is never uploaded again; otherwise the flag is passed on as it stands in the match
    // chair head.
    return replayMode_ ? 0 : chairHead_.uploadFlag;
}

int CGameFrameApp::TestThirdWord40000()
{
    return (room_.thirdWord & kRoomThird40000) != 0;
}

host::BOOL CGameFrameApp::RestartSelf()
{
    // Both fields change in start_ itself and before GetRestartLine copies it, otherwise the new
    // process would get the old values. They stay changed in this process even if the start fails.
    start_.relaunched = 1;
    start_.lookOn = 0;
    return host::StartProcess(host::GetExecutablePath(), {GetRestartLine()}) > 0;
}

std::string CGameFrameApp::GetRestartLine() const
{
    // Works on a copy, so the room's current words reach the new command line while start_ keeps
    // what the hall passed.
    HallStartFields fields = start_;
    fields.roomFlags = room_.roomFlags;
    fields.roomOptions = room_.roomOptions;
    fields.thirdWord = room_.thirdWord;
    return BuildHallLine(fields);
}

host::BOOL CGameFrameApp::StartSelfWithArgs(const char* arguments)
{
    start_.relaunched = 1;
    start_.lookOn = 0;
    // The text goes over as one argument and is not split at spaces; null or empty text gives an
    // empty argument list.
    std::vector<std::string> args;
    if (arguments && *arguments)
        args.emplace_back(arguments);
    return host::StartProcess(host::GetExecutablePath(), args) > 0;
}

host::BOOL CGameFrameApp::StartHall()
{
    const std::string launcher = GetLauncherExePath();
    if (launcher.empty() || !host::FileExists(launcher)) {
        KvxLog("no hall launcher in %s", GetLauncherIniPath().c_str());
        return host::FALSE;
    }
    return host::StartProcess(launcher, {}) > 0;
}

// ---- switchboard -----------------------------------------------------------------------------
CFrameSceneBase* CGameFrameApp::GetFrameScene()
{
    // The scene is looked up at each call and not cached, so a replaced scene is picked up at
    // once. Null comes back before the window exists and also when its game object is not a frame
    // scene, so each caller tests for it.
    if (!mainWindow_)
        return nullptr;
    return dynamic_cast<CFrameSceneBase*>(mainWindow_->GetGameObject());
}

CMainGameBase* CGameFrameApp::GetMainGame()
{
    CFrameSceneBase* scene = GetFrameScene();
    return scene ? dynamic_cast<CMainGameBase*>(scene->FindObjectByName("MainGame")) : nullptr;
}

CLmObject* CGameFrameApp::GetSubSystem()
{
    CFrameSceneBase* scene = GetFrameScene();
    return scene ? scene->FindObjectByName("SubSystem") : nullptr;
}

void CGameFrameApp::SendToSideBarObject(const char* name, int32_t eventId, intptr_t p1)
{
    CFrameSceneBase* scene = GetFrameScene();
    // The side bar serves only as a condition here; the target itself is searched by name in the
    // whole scene.
    if (!scene || !GetSubSystem())
        return;
    if (CLmObject* target = scene->FindObjectByName(name)) {
        LmEvent event;
        // The event lives on the stack and is handled before OnEvent returns, so a receiver must
        // not keep its address.
        target->OnEvent(&MakeEvent(event, 0, eventId, p1, 0));
    }
}

void CGameFrameApp::AddChatText(const char* text)
{
    if (CLmObject* side = GetSubSystem()) {
        LmEvent event;
        // Only the pointer travels in the event. Callers such as OnSubsidyConfig pass the text of
        // a local string, so the receiver has to copy what it wants to keep.
        side->OnEvent(&MakeEvent(event, 0, kFrEvAddChatText, reinterpret_cast<intptr_t>(text), 0));
    }
}

void CGameFrameApp::ShowTableMessage(const char* text, const LmEvent* ok, const LmEvent* cancel, int count,
                                     int style, const char* picture)
{
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->ShowTableMessage(text, ok, cancel, count, style, picture);
}

void CGameFrameApp::ShowTableNotice(const char* text, int count, int style, const char* picture)
{
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->ShowTableNotice(text, count, style, picture);
}

void CGameFrameApp::ShowTableNoticeEx(const char* text, const char* link, int sign, int count, int style,
                                      const char* picture, const char* okPicture, const char* cancelPicture)
{
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->ShowTableNoticeEx(text, link, sign, count, style, picture, okPicture, cancelPicture);
}

std::string CGameFrameApp::GetAdvertUrl() const
{
    char value[260] = {};
    host::GetPrivateProfileString("ADVERT", "WWW3", "", value, sizeof(value), GetGameIniPath().c_str());
    std::string url = value;
    // Trimmed before the test, so a value of blanks counts as not set. For game id 7 the default
    // page's path is then /advert/window/7/zv.htm on the advert host.
    TrimSpaces(url);
    if (url.empty())
        url = "http://" + GetAdvertHost() + "/advert/window/" + std::to_string(start_.gameId) + "/zv.htm";
    return url;
}

std::string CGameFrameApp::GetPayUrl() const
{
    char value[260] = {};
    host::GetPrivateProfileString("ADVERT", "Pay", "", value, sizeof(value), GetGameIniPath().c_str());
    std::string url = value;
    return TrimSpaces(url);
}

void CGameFrameApp::RefreshAdvertBar()
{
    SendToSideBarObject("AdvertBar", kFrEvRefreshAdvertBar, 0);
}

void CGameFrameApp::RefreshUserList()
{
    SendToSideBarObject("UserListBar", kFrEvRefreshUserList, 0);
}

void CGameFrameApp::ClearLookOnMap()
{
    SendToSideBarObject("UserListBar", kFrEvClearLookOnMap, 0);
}

// Replaces only the "not known" mark: -1 becomes 0, while a chair already assigned, say 3, stays.
// The enter and login replies call it before they tell the scene, which can then use the own chair
// as an index.
void CGameFrameApp::TurnOwnChairMinusOneToZero()
{
    if (start_.chair == -1)
        start_.chair = 0;
}

void CGameFrameApp::OnEnterReply210200(const void* reply, int length)
{
    TurnOwnChairMinusOneToZero();
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->OnEnteredTable(reply, length);
}

void CGameFrameApp::OnEnterReply210210(const void* reply, int length)
{
    TurnOwnChairMinusOneToZero();
    // Set before the scene is told, so code run from its handler already finds IsGameRunning true.
    SetGameRunning();
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->OnEnteredDuringGame(reply, length);
}

void CGameFrameApp::OnEnterReply210220(const void* reply, int length)
{
    TurnOwnChairMinusOneToZero();
    SetGameRunning();
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->OnEnteredDuringGameAlt(reply, length);
}

void CGameFrameApp::OnLoginAccepted(const void* reply, int length)
{
    TurnOwnChairMinusOneToZero();
    constexpr int kChairPart = 260;
    constexpr int kNeeded = kChairPart + static_cast<int>(sizeof(MatchStateRecord));
    // Both parts are checked together before the first copy, so a short reply leaves the chair,
    // the match state and the seat untouched.
    if (reply && length >= kNeeded) {
        const auto* bytes = static_cast<const uint8_t*>(reply);
        std::memcpy(&chairs_[0], bytes, kChairPart);
        std::memcpy(&matchState_, bytes + kChairPart, sizeof(matchState_));
        // This word lies inside the match state part, 296 - 260 = 36 bytes into it, and is stored
        // a second time in the chair record. The length test above covers it only while
        // MatchStateRecord is at least 40 bytes long.
        std::memcpy(&chairs_[0].loginWord, bytes + 296, sizeof(int32_t));
        // Comes after the copies because the seat is filled from the chair record just stored.
        FillPlayerFromChair(&seats_[0], &chairs_[0], 0, table_.tableNo);
    } else {
        KvxLog("match login reply of %d bytes is short", length);
    }
    // The scene is told even when the reply was short, with the raw bytes and length, so its
    // handler has to check the length itself.
    if (CFrameSceneBase* scene = GetFrameScene())
        scene->OnMatchLoggedIn(reply, length);
}

// Generates the replies that only change what the scene shows: no record, chair or running flag is
// touched, and without a scene nothing happens.
#define LM_FORWARD_LOGIN(slot, sceneOp)                     \
    void CGameFrameApp::slot(const void* reply, int length) \
    {                                                       \
        if (CFrameSceneBase* scene = GetFrameScene())       \
            scene->sceneOp(reply, length);                  \
    }
LM_FORWARD_LOGIN(OnLoginNotSignedUp, ShowNotSignedUp)
LM_FORWARD_LOGIN(OnLoginWashedOut, ShowWashedOut)
LM_FORWARD_LOGIN(OnLoginMatchEnded, ShowMatchEnded)
LM_FORWARD_LOGIN(OnLoginTooLate, ShowMatchLate)
LM_FORWARD_LOGIN(OnLoginMatchStarted, ShowMatchStarted)
LM_FORWARD_LOGIN(OnLoginSystemCancelled, ShowSystemCancelled)
LM_FORWARD_LOGIN(OnLoginSelfCancelled, ShowSelfCancelled)
LM_FORWARD_LOGIN(OnLoginAwaitingCheck, ShowWaitSignUpCheck)
LM_FORWARD_LOGIN(OnLoginRejected, ShowSystemRejected)
#undef LM_FORWARD_LOGIN

void CGameFrameApp::PromptSilverLimit(const void* reply, int length, bool tooLittle)
{
    if (!reply || length < 16) {
        KvxLog("silver check reply of %d bytes is short", length);
        return;
    }
    int32_t carried = 0;
    int32_t limit = 0;
    std::memcpy(&carried, static_cast<const uint8_t*>(reply) + 8, 4);
    std::memcpy(&limit, static_cast<const uint8_t*>(reply) + 12, 4);
    // Without quick deposit there is nothing to offer, so the player gets a plain notice with no
    // action attached.
    if (!CanQuickDeposit()) {
        if (tooLittle)
            ShowTableNotice("对不起，您的银子不够啦！", 10, 48, "zvf没钱");
        else
            ShowTableNotice("客官，您的银子也太多了，快去存起来吧！", 10, 48, "zvf财神");
        return;
    }
    CFrameSceneBase* scene = GetFrameScene();
    CLmObject* inputBar = scene && GetSubSystem() ? scene->FindObjectByName("InputBar") : nullptr;
    // The offer's OK event is addressed to the input bar by id, so without that object no box is
    // shown.
    if (!inputBar)
        return;
    char text[256];
    // The difference is taken in 64 bits, so extreme values from the server cannot overflow the
    // subtraction. With a limit of 5000, carrying 3200 reports 1800 missing and carrying 8000
    // reports 3000 too many.
    if (tooLittle)
        std::snprintf(text, sizeof(text),
                      "本房间最少需携带银子%d两\r\n您只携带了%d两\r\n仍少了%d两,是否从保险箱划银？", limit,
                      carried, static_cast<int>(static_cast<int64_t>(limit) - carried));
    else
        std::snprintf(text, sizeof(text),
                      "本房间最多可携带银子%d两\r\n您携带了%d两\r\n仍超了%d两,是否将银子存入保险箱？", limit,
                      carried, static_cast<int>(static_cast<int64_t>(carried) - limit));
    LmEvent ok;
    // The event carries the limit itself, not the difference shown in the text.
    MakeEvent(ok, inputBar->GetId(), kFrEvQuickDeposit, limit, 0);
    ShowTableMessage(text, &ok, nullptr, 10, 53, "zvf财神");
}

void CGameFrameApp::PromptTooLittleSilver(const void* reply, int length)
{
    PromptSilverLimit(reply, length, true);
}

void CGameFrameApp::PromptTooMuchSilver(const void* reply, int length)
{
    PromptSilverLimit(reply, length, false);
}

void CGameFrameApp::OnSubsidyConfig(int success, const char* text, int /*kind*/, const void* /*record*/)
{
    // Success is silent; only a failure writes a chat line, with a fixed text when the server sent
    // none.
    if (success)
        return;
    const std::string line = SystemNoticeLine(text && *text ? text : "获取低保活动配置失败!");
    AddChatText(line.c_str());
}

// A success opens a table message with the amount, while a failure goes to the chat as a system
// notice, so each outcome needs a different part of the scene.
void CGameFrameApp::OnSubsidyClaimed(int success, const char* text, int /*a*/, int /*b*/, int amount)
{
    if (success) {
        char message[128];
        std::snprintf(message, sizeof(message), "已赠送银子%d两到%s中!", amount, "游戏");
        ShowTableMessage(message, nullptr, nullptr, 10, 52, "zvf财神");
        return;
    }
    const std::string line = SystemNoticeLine(text && *text ? text : "领取银子失败!");
    AddChatText(line.c_str());
}

CGameFrameApp* GetFrameApp()
{
    return dynamic_cast<CGameFrameApp*>(host::AfxGetApp());
}

// The scene's way back into the application, which then chooses between match login and game
// entry. The result is dropped, so the scene does not learn from this call whether the request
// succeeded.
void CFrameSceneBase::StartSession()
{
    if (CGameFrameApp* app = GetFrameApp())
        app->LoginOrEnter();
}
