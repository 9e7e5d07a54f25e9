#pragma once
// CGameFrameApp: the frame's application object. The card-game layer and the game derive from
// it, so one object combines three layers; every part reaches it through AfxGetApp and calls
// its virtual operations.
//
// Index: construction and settings - start fields - virtual slots (start-up) - virtual slots
// (switchboard) - records and lookups - hall data - paths - members.
//
// The records' updates take (body, length) as they arrive from the server: a body too short for
// what it announces changes nothing and logs one line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/LmEvent.h"
#include "frame/core/FrameRecords.h"
#include "frame/core/HallRecords.h"
#include "host/OrderedMap.h"
#include "host/Sync.h"
#include "host/WinApp.h"
#include "host/Window.h"

class CFrameSceneBase;
class CMainGameBase;
class CGameDataBase;
class CGameNotifySink;
class CGameConnection;
class CLmObject;
class CLumetraWnd;

class CGameFrameApp : public host::CWinApp {
public:
    // ---- construction and settings -------------------------------------------------------------
    // Reads [Test] IsMatch of the game ini, the skin ini path and its [CommColors]; the small-
    // screen flag from the screen width now (build the object after the display started).
    CGameFrameApp(const char* gameCode, int defaultPort, int versionMajor, int versionMinor);
    ~CGameFrameApp() override;

    // Settings; each colour falls back to its default when its key is missing or empty.
    host::COLORREF GetAdvHeaderColor() const { return colours_[0]; }
    host::COLORREF GetAdvTextColor() const { return colours_[1]; }
    host::COLORREF GetAdvBkColor() const { return colours_[2]; }
    host::COLORREF GetAdvGridColor() const { return colours_[3]; }
    host::COLORREF GetPlayerViewHeaderColor() const { return colours_[4]; }
    host::COLORREF GetPlayerViewTextColor() const { return colours_[5]; }
    host::COLORREF GetTitleTextColor() const { return colours_[6]; }
    int IsSmallScreen() const { return smallScreen_; }
    int IsOfflineMode() const { return offlineMode_; }
    void SetOfflineMode(int on) { offlineMode_ = on ? 1 : 0; }
    int GetVersionMajor() const { return versionMajor_; }
    int GetVersionMinor() const { return versionMinor_; }
    int GetDefaultPort() const { return defaultPort_; }
    const std::string& GetGameCode() const { return gameCode_; }
    int GetRequiredVersionMajor() const { return requiredMajor_; }
    int GetRequiredVersionMinor() const { return requiredMinor_; }
    void SetRequiredVersion(int major, int minor)
    {
        requiredMajor_ = major;
        requiredMinor_ = minor;
    }
    int GetRestartOnExit() const { return restartOnExit_; }
    void SetRestartOnExit(int on) { restartOnExit_ = on ? 1 : 0; }
    int GetEnterResult() const { return enterResult_; }
    void SetEnterResult(int value) { enterResult_ = value; }
    int IsLostWhilePlaying() const { return lostWhilePlaying_; }
    void SetLostWhilePlaying(int value) { lostWhilePlaying_ = value; }
    CLumetraWnd* GetMainWindow() const { return mainWindow_; }
    void SetMainWindow(CLumetraWnd* window) { mainWindow_ = window; }

    // ---- start fields (the hall's command line) --------------------------------------------------
    // Offline: TRUE. Else the command line's fields; fewer than 9 asks whether to start the hall
    // and answers FALSE; a host over 31 bytes is refused with a log line.
    host::BOOL ParseHallCommandLine();
    const HallStartFields& GetStartFields() const { return start_; }
    HallStartFields& StartFields() { return start_; }
    int GetGameId() const { return start_.gameId; }
    std::string GetServerHost() const { return start_.serverHost; }
    int GetServerPort() const { return start_.port != 0 ? start_.port : defaultPort_; }
    int GetHallWindow() const { return start_.hallWindow; }
    int GetMyUserId() const { return start_.userId; }
    int GetMyChair() const { return start_.chair; }
    void SetMyChair(int chair) { start_.chair = chair; }
    int IsLookOn() const { return start_.lookOn; }
    int IsRelaunched() const { return start_.relaunched; }
    std::string GetGameName() const { return start_.gameName; }

    // ---- start-up and shut-down (GameFrameAppStart.cpp) ---------------------------------------
    // The log, the command line, the communication thread and the connection with its version
    // check; FALSE ends the program.
    host::BOOL InitInstance() override;
    // Disconnects, stops the communication thread and closes the log last.
    int ExitInstance() override;
    // Offline: TRUE. Else connects and checks the version, the failure's text in the wait notice
    // for 2 or 3 s; FALSE then.
    host::BOOL ConnectGameServer();
    void CloseConnection();

    // ---- virtual slots: start-up -----------------------------------------------------------------
    virtual int IsGameRunning() { return gameRunning_; }
    virtual int IsMatch() { return matchMode_; }
    virtual void SetGameRunning() { gameRunning_ = 1; }
    virtual void ClearGameRunning() { gameRunning_ = 0; }
    virtual host::BOOL LoginOrEnter();
    // The connection's requests; offline answers TRUE with nothing done. Without a connection
    // there is nothing to send with: FALSE and a log line. A refusal shows its text for 2 s and
    // closes the main window; an enter starts the keep-alive.
    virtual host::BOOL LoginMatch();
    virtual host::BOOL EnterGame();
    // The frame's main window over the work area with the scene of CreateScene; FALSE when the
    // window or the engine cannot start.
    virtual host::BOOL CreateMainWindow();
    // The window object CreateMainWindow creates: the frame's main window; a game gives its own
    // class derived from it.
    virtual CLumetraWnd* NewMainWindow();
    // The empty scene; the frame panels' application and the game make theirs.
    virtual CFrameSceneBase* CreateScene();
    virtual int GetChairCount() = 0;
    virtual CGameNotifySink* GetNotifySink() { return nullptr; }
    virtual CGameConnection* GetConnection() { return nullptr; }
    virtual void* GetReservedObject() { return nullptr; }
    virtual void* GetGameSettingsBlock() { return nullptr; }
    virtual void* GetTableStatusBlock() { return nullptr; }
    virtual CGameDataBase* GetGameData() { return nullptr; }
    virtual void PlayGameSound(int /*soundId*/, int /*flags*/) {}
    virtual int IsSoundEnabled() { return 0; }

    // ---- virtual slots: the switchboard --------------------------------------------------------
    virtual CFrameSceneBase* GetFrameScene();
    virtual CMainGameBase* GetMainGame();
    virtual CLmObject* GetSubSystem();
    virtual int ReservedSlot(int /*value*/) { return 0; }
    virtual void SortRankList();
    virtual CMainGameBase* GetTableView() { return nullptr; }
    virtual void OnEnterReply210200(const void* reply, int length);
    virtual void OnEnterReply210210(const void* reply, int length);
    virtual void OnEnterReply210220(const void* reply, int length);
    virtual void OnLoginAccepted(const void* reply, int length);
    virtual void OnLoginNotSignedUp(const void* reply, int length);
    virtual void OnLoginWashedOut(const void* reply, int length);
    virtual void OnLoginMatchEnded(const void* reply, int length);
    virtual void OnLoginTooLate(const void* reply, int length);
    virtual void OnLoginMatchStarted(const void* reply, int length);
    virtual void OnLoginSystemCancelled(const void* reply, int length);
    virtual void OnLoginSelfCancelled(const void* reply, int length);
    virtual void OnLoginAwaitingCheck(const void* reply, int length);
    virtual void OnLoginRejected(const void* reply, int length);
    // The server's refusal of the match login: its text for 2 s, then the window closes.
    virtual void OnLoginRefused(const char* text);
    virtual void PromptTooLittleSilver(const void* reply, int length);
    virtual void PromptTooMuchSilver(const void* reply, int length);
    virtual void OnSubsidyConfig(int success, const char* text, int kind, const void* record);
    virtual void OnSubsidyClaimed(int success, const char* text, int a, int b, int amount);
    virtual void SetReplayMode(int on);
    virtual int IsRecordingOn();
    virtual int IsReplayUploadOn();
    virtual int IsReplayMode() { return replayMode_; }
    virtual int TestThirdWord40000();
    // Starts the program again with the start fields (relaunched 1, onlooker 0).
    virtual host::BOOL RestartSelf();
    // The line RestartSelf passes: the start fields, and the room record's flags, options and
    // third word as they are now (the enter data and the server may have changed them).
    std::string GetRestartLine() const;
    // Starts the platform's launcher; FALSE when it has none or it cannot start.
    virtual host::BOOL StartHall();
    // The connection's leave notice and disconnect (the connection issue fills it).
    virtual void LeaveAndClose() {}
    // Starts the program with the arguments (relaunched 1, onlooker 0).
    virtual host::BOOL StartSelfWithArgs(const char* arguments);
    virtual void PackPlayerInfo(PlayerInfoRecord* out, const GamePlayerRecord* player);
    // 1 when the experience seconds are negative.
    virtual int UnpackPlayerInfo(GamePlayerRecord* out, const PlayerInfoRecord* info);
    virtual void SetTablePlayersById(const void* body, int length);
    virtual void UpdateTablePlayers(const void* body, int length);
    virtual void SetTablePlayersByChair(const void* body, int length);
    virtual std::string GetPortraitDir();
    virtual std::string GetCharacterDir(int characterNo);
    // With the flag, the URL with "uid=..&sign=.." appended, when its host may be signed (the
    // room's advert or notice host, or one the sign filter allows); otherwise the URL as it is.
    virtual std::string SignUrl(const std::string& url, int sign);
    virtual void ClearRoundScores();
    virtual int AddRoundScores(const int32_t* values);
    virtual void RefreshAdvertBar();
    virtual void RefreshUserList();
    virtual void ClearLookOnMap();
    virtual int CanAskToQuit();
    virtual int CanQuickDeposit();
    // 1 when the head and its chairs were taken.
    virtual int SetMatchChairs(const void* body, int length);
    virtual void OnRoundResult(const void* body, int length);
    virtual void SetRoomWords(const void* body, int length);
    virtual void UnpackPlayerInfoShort(GamePlayerRecord* out, const PlayerInfoShortRecord* info);
    virtual void OnSeatRoundResult(const void* body, int length);
    virtual void SetSeatSilver(const void* body, int length);
    virtual void SetSeatScore(const void* body, int length);
    virtual void OnWealthChange(const void* body, int length);
    virtual void OnWealthChangeEx(const void* body, int length);
    virtual void SetSeatNames(const void* body, int length);
    virtual int SetPlayerCharacter(const void* body, int length);
    virtual int SetPlayerBadge(const void* body, int length);
    // The neighbouring room's change asked of the hall (SendRoomChange's answer).
    virtual int MoveToPreviousRoom(int value);
    virtual int MoveToNextRoom(int value);
    virtual void OnWealthChangeHook(const void* /*record*/) {}

    // ---- records and lookups -------------------------------------------------------------------
    GamePlayerRecord* GetSeatRecord(int chair);
    GamePlayerRecord* GetOnlookerRecord(int index);
    GameRoomRecord& RoomRecord() { return room_; }
    GameTableRecord& TableRecord() { return table_; }
    MatchInfoBlock& MatchBlock() { return matchBlock_; }
    RoundResultRecord& RoundResult() { return roundResult_; }
    MatchChairHead& ChairHead() { return chairHead_; }
    GameChairRecord* GetChairRecord(int chair);
    MatchStateRecord& MatchState() { return matchState_; }
    RankList& Ranks() { return rankList_; }
    const RoundScores& GetRoundScores() const { return roundScores_; }
    // The table's history as the server keeps it (a client entering a running round).
    void SetRoundScores(const RoundScores& scores) { roundScores_ = scores; }
    char* RoomNotice() { return roomNotice_; }

    GamePlayerRecord* FindPlayer(int userId);
    GameChairRecord* FindChairRecord(int userId);
    int GetSeatUserId(int chair);
    int IsSeatOccupied(int chair);
    int GetPlayerChair(int userId);
    std::string GetSeatNickname(int chair);
    std::string GetSeatFullName(int chair);
    std::string GetPlayerName(int userId);
    std::string GetPlayerFullName(int userId);
    int IsSeatedPlayer(int userId);
    int IsOnlookerPlayer(int userId);
    int IsMemberPlayer(int userId);
    int HasRedChatFlag(int userId);
    int GetLookOnAskBlock(int userId);
    int GetChairMatchValue(int chair);
    int GetRoomId() const { return room_.roomId; }
    int GetTableNo() const { return table_.tableNo; }
    int GetTablePlayerCount() const { return table_.seatedCount; }
    // A seated count from outside, kept within 0..8 (one log line when it was not).
    void SetTablePlayerCount(int count);
    uint32_t GetRoomFlags() const { return room_.roomFlags; }
    uint32_t GetRoomOptions() const { return room_.roomOptions; }
    uint32_t GetRoomOptions2() const { return room_.thirdWord; }
    int GetRoomWord12() const { return room_.roomWord12; }
    int GetMatchWordA() const { return room_.matchWordA; }
    int GetMatchWordB() const { return room_.matchWordB; }
    std::string GetAreaName() const;
    std::string GetAdvertHost() const;
    std::string GetNoticeHost() const;
    std::string GetRoomName() const;
    std::string GetMatchTitle() const;
    std::string GetActivityUrl() const;
    int GetMatchNumber() const { return chairHead_.matchNo; }
    int IsSilverRoom() const { return (room_.roomFlags & kRoomFlagSilver) != 0; }
    int IsQuitDuringGameBlocked() const { return (room_.roomFlags & kRoomFlagQuitBlocked) != 0; }
    int IsRandomSeatRoom() const { return (room_.roomOptions & kRoomOptionRandomSeats) != 0; }
    int TestRoomOption02() const { return (room_.roomOptions & kRoomOption02) != 0; }
    int TestRoomOption40() const { return (room_.roomOptions & kRoomOption40) != 0; }
    int TestRoomOption80() const { return (room_.roomOptions & kRoomOption80) != 0; }
    int IsMatchNotBegun() const { return matchState_.state < kMatchStateBegun; }
    int IsMatchBegun() const { return matchState_.state >= kMatchStateBegun; }
    int IsMatchOver() const { return matchState_.state >= kMatchStateOver; }
    std::string LookupTitle(int levelId) const;
    void SetTitle(int levelId, const std::string& title);
    // Fills a seat from a chair record (own user: own chair and table number follow).
    void FillPlayerFromChair(GamePlayerRecord* player, const GameChairRecord* chair, int index, int tableNo);

    // Room ladder.
    void SetLadderMode(int mode);
    void AddLadderEntry(const RoomLadderEntry& entry);
    int GetLadderMode() const { return ladderMode_; }
    const std::vector<RoomLadderEntry>& GetLadder() const { return ladder_; }
    // The neighbouring room the player qualifies for (previous 1: before, 0: after); -1 none.
    int FindAdjacentRoom(int previous);

    // ---- hall data -----------------------------------------------------------------------------
    // The enter data of a game (1 when the own record arrived as the command line said) and of
    // a match (1 when it was long enough). Bad data changes nothing that the caller reads.
    int SetGameEnterData(const void* data, int length);
    int SetMatchEnterData(const void* data, int length);

    // ---- paths ---------------------------------------------------------------------------------
    std::string GetModuleDir() const;
    std::string GetGameIniPath() const;
    std::string GetSkinIniPath() const { return skinIniPath_; }
    std::string GetTempDir() const;
    std::string GetHallIniPath() const;
    std::string GetUserDataFile() const;

    // ---- communication thread and wait notice (GameFrameAppComm.cpp) -------------------------
    // Starts the communication thread; a message box and FALSE when it cannot be made.
    host::BOOL StartCommThread();
    // Ends it (waits 1000 ms, else leaves it to end on its own with a log line); again: nothing.
    void StopCommThread();
    // Shows the text in the wait notice until hidden (show clear hides it); nothing without the
    // communication thread.
    void ShowWaitNotice(const char* text, host::BOOL show);
    // Shows the text for that many seconds.
    void ShowWaitNoticeFor(const char* text, int seconds);

    // ---- messages and pages --------------------------------------------------------------------
    // The chat line of the side bar (engine event 80000057); nothing without a side bar.
    void AddChatText(const char* text);
    // The table message boxes of the frame scene; no-ops without a scene.
    void ShowTableMessage(const char* text, const LmEvent* ok, const LmEvent* cancel, int count, int style,
                          const char* picture);
    void ShowTableNotice(const char* text, int count, int style, const char* picture);
    void ShowTableNoticeEx(const char* text, const char* link, int sign, int count, int style,
                           const char* picture, const char* okPicture, const char* cancelPicture);
    // WWW3 of [ADVERT] in the game ini, else the room's advert host's default page.
    std::string GetAdvertUrl() const;
    // Pay of [ADVERT], empty when not set.
    std::string GetPayUrl() const;

    // ---- the browser (GameFrameAppWeb.cpp) ----------------------------------------------------
    // Shows the wait notice "正在打开..." for 15 s and opens SignUrl (url, sign) in the desktop's
    // browser on a thread of its own, which then posts kMsgBrowserOpened with its record to the
    // main window. A signed URL of 1024 bytes or more is refused (log line, notice hidden).
    void OpenWebPage(const std::string& url, int sign);
    // The main window's kMsgBrowserOpened handler: frees the record and hides the notice.
    host::LRESULT OnBrowserOpened(host::WPARAM wParam, host::LPARAM lParam);
    // Signs only URLs of the rooms' hosts and of the allowed-domain file's hosts (read at each
    // check, so a changed file counts at once).
    void InstallAllowedDomainSignFilter();

    // ---- the hall link --------------------------------------------------------------------------
    // Every record to the hall goes with SendMessageTimeout (5000 ms) to the window of field 3,
    // only while IsWindow says it is there; nothing at all in offline mode.
    //
    // Posts 34125 to the communication thread (when one was set), then 37144 (match) or 37125
    // (table number of the command line: the table record is not there yet) to the hall.
    void AnnounceMainWindow(host::HWND mainWindow);
    // 37127 / 37128 and the like: the main window and a word to the hall; FALSE when not posted.
    host::BOOL PostToHall(host::UINT message, host::LPARAM lParam);
    // The state report (type 5 after a connection lost while playing, else 2), wParam = reason.
    // Nothing with the restart flag, offline, or without a hall window.
    void NotifyHallOfState(int reason);
    // Type 11 with the URL (cut to 255 bytes); 1 when sent, 0 without a hall window.
    int OpenPageInHall(const std::string& url, int value);
    // Posts 37132 with the wait dialog's window and the request's token, then waits (a host event
    // wait) for the type-14 reply; the sign text, or empty when none came in time.
    std::string RequestHallSign();
    // The type-14 reply's payload as received (enciphered); any thread. 1 when it answered a
    // waiting request. An unknown token, a short payload or a late reply changes nothing.
    int OnHallSignReply(const void* payload, std::size_t size);
    // URL followed by '?' (none in it yet) or '&' and the query; the URL alone for no query.
    static std::string AppendQuery(const std::string& url, const std::string& query);
    // Type 15 with the target; then WM_CLOSE to the main window when it went out. 0 while a game
    // runs, without a ladder entry for the room of field 2, or for the target -1 (nothing sent).
    int SendRoomChange(int targetRoomId);
    // PostMessage to the window of class "GameHallFrame", found each time; 0 without one.
    host::BOOL PostToHallFrame(host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
    // The main window's watchdog (its timer 1): unless offline, a hall window that is gone posts
    // WM_QUIT. FALSE when it did.
    host::BOOL CheckHallWindow();
    // Whether the hall window of field 3 is there (never in offline mode).
    bool HallWindowExists() const;

    // The communication thread (34125) and the wait dialog that receives sign replies; set by
    // the communication thread when it starts (0: none).
    void SetCommThreadId(host::DWORD threadId) { commThreadId_ = threadId; }
    host::DWORD GetCommThreadId() const { return commThreadId_; }
    void SetWaitDialogWindow(host::HWND window) { waitDialogWindow_ = window; }
    host::HWND GetWaitDialogWindow() const { return waitDialogWindow_; }
    // A further test of the host a URL is signed for (the web view's allowed domains); the
    // room's advert and notice hosts are always allowed.
    using SignHostFilter = std::function<bool(const std::string& host)>;
    void SetSignHostFilter(SignHostFilter filter) { signHostFilter_ = std::move(filter); }
    // How long RequestHallSign waits (6000 ms by default).
    void SetSignWaitMs(host::DWORD ms) { signWaitMs_ = ms; }
    // Whether the URL's host may get a signed query.
    bool MaySignUrl(const std::string& url) const;

protected:
    // Sends an engine event (target none) to a named object of the side bar, at once.
    void SendToSideBarObject(const char* name, int32_t eventId, intptr_t p1);

private:
    void ReadSettings();
    // A refused enter or login: its text for 2 s, then the main window closes.
    void RefuseTable(const std::string& text);
    void ClearSeats();
    void TurnOwnChairMinusOneToZero();
    void StoreTitles(const char* list, std::size_t size);
    // The reply {8 carried, 12 limit} of a silver check: the notice, or the safe-box offer.
    void PromptSilverLimit(const void* reply, int length, bool tooLittle);
    // The shared part of the two wealth notifications; false when the body was not applied.
    bool ApplyWealthChange(const void* body, int length, std::size_t chairAt);

    // Members in the order of the application's data.
    int replayMode_ = 0;
    int smallScreen_ = 0;
    int offlineMode_ = 0;
    int matchMode_ = 0;
    int restartOnExit_ = 0;
    int requiredMajor_ = 0;
    int requiredMinor_ = 0;
    int versionMajor_ = 0;
    int versionMinor_ = 0;
    int defaultPort_ = 0;
    std::string gameCode_;
    CLumetraWnd* mainWindow_ = nullptr;
    std::uint32_t mainIcon_ = 0;  // host::HICON, freed in ExitInstance
    host::OrderedMap<int, std::string> titles_{17};
    int enterResult_ = 0;
    int lostWhilePlaying_ = 0;
    int gameRunning_ = 0;
    HallStartFields start_;
    GameRoomRecord room_;
    GameTableRecord table_;
    MatchInfoBlock matchBlock_;
    RoundResultRecord roundResult_;
    GamePlayerRecord seats_[kMaxSeats];
    GamePlayerRecord onlookers_[kMaxOnlookers];
    MatchChairHead chairHead_;
    GameChairRecord chairs_[kMaxSeats];
    MatchStateRecord matchState_;
    RankList rankList_;
    char roomNotice_[256];
    std::vector<RoomLadderEntry> ladder_;
    int ladderMode_ = 0;
    std::string skinIniPath_;
    host::COLORREF colours_[7] = {};
    RoundScores roundScores_;

    // A sign request: the waiting side and the reply meet here; kept until the application goes,
    // so a late reply still finds its record.
    struct SignRequest {
        enum class State { kWaiting, kAnswered, kAbandoned };
        int32_t userId = 0;
        State state = State::kWaiting;
        host::Event answered{true, false};
        std::string signText;
    };
    bool SendToHall(int32_t type, host::WPARAM wParam, const void* data, std::size_t size);
    host::DWORD commThreadId_ = 0;
    host::HWND waitDialogWindow_ = 0;
    SignHostFilter signHostFilter_;
    host::DWORD signWaitMs_ = 6000;
    mutable host::CriticalSection signLock_;
    std::vector<std::unique_ptr<SignRequest>> signRequests_;
};

// The process's application as the frame's (null when there is none or it is not one).
CGameFrameApp* GetFrameApp();

// The wait dialog's WM_COPYDATA of type 14, for the process's application: 1 when it answered
// a waiting sign request, else 0 (also for other types and without an application).
host::LRESULT HandleHallSignReply(const host::COPYDATASTRUCT* data);
// The same, in the form of the wait dialog's WM_COPYDATA hook.
host::LRESULT HallSignReplyHook(host::HWND dialog, host::HWND sender, const host::COPYDATASTRUCT* data);
