#pragma once
// CGameApp: the game's application object, the one of the process. It registers the game with
// the frame (code "pxjt", port 21561, version 3.2), owns the request channel, the notification
// handler and the table-state store, keeps the GAMESET settings and runs the start-up of the
// whole program.

#include <string>

#include "game/base/CardGameApp.h"
#include "game/base/GameNotifyHandler.h"
#include "game/base/GameRequestChannel.h"
#include "game/base/GameSettings.h"
#include "game/base/TableStateStore.h"

class CGameApp : public CCardGameApp {
public:
    CGameApp();
    ~CGameApp() override;

    // The association, the settings, a replay file on the command line, the frame's start-up,
    // the main window; offline a sample table, in replay mode an empty table of four. FALSE
    // when the frame's start-up or the window failed.
    host::BOOL InitInstance() override;
    // The settings written back, then the frame's shut-down.
    int ExitInstance() override;

    // The main window's class and its scene's (game/GameClasses.h sets the game's own); until
    // set, the frame's main window and no scene.
    using MainWindowFactory = CLumetraWnd* (*)();
    using SceneFactory = CFrameSceneBase* (*)();
    void SetWindowClasses(MainWindowFactory window, SceneFactory scene);
    CLumetraWnd* NewMainWindow() override;
    // The scene of the main window; null when it could not be made.
    CFrameSceneBase* CreateScene() override;

    int GetChairCount() override { return 4; }
    CGameNotifySink* GetNotifySink() override { return &handler_; }
    CGameConnection* GetConnection() override { return &channel_; }
    void* GetReservedObject() override { return nullptr; }
    void* GetGameSettingsBlock() override { return store_.GetTableInfo(); }
    void* GetTableStatusBlock() override { return store_.GetSnapshot(); }
    CGameDataBase* GetGameData() override { return &store_; }
    int IsSoundEnabled() override { return GetGameSettings().soundEffect; }
    int IsRecordingOn() override { return 0; }
    int IsLookOnAskRejected() override { return GetGameSettings().rejectLookOn; }
    int GetTurnSeconds() override { return store_.GetClockSeconds(); }
    int GetLevelValue() override { return store_.GetLevelValue(); }
    int GetMaxCards() override { return 41; }
    virtual void ArrangeTable();
    // 1 when the main window is at most 600 pixels high.
    virtual int IsSmallWindow();

    void LoadGameSettings();
    void SaveGameSettings();
    int GetDialectVoiceSetting() const { return GetGameSettings().dialectVoice; }
    // Rooms of single games (room flag 0x8).
    int IsSingleGameRoom() const { return (GetRoomFlags() & 0x8) != 0 ? 1 : 0; }
    // The room record's word after the room name.
    int GetRoomTag();

    CTableStateStore& Store() { return store_; }
    CGameRequestChannel& Channel() { return channel_; }
    CGameNotifyHandler& Handler() { return handler_; }

protected:
    // The start fields of a play without the hall.
    void SetOfflineStartFields();
    // Four seated players and four onlookers with sample names and random figures, and 101
    // rows of round scores.
    void FillSampleTable();

private:
    CGameRequestChannel channel_;
    CGameNotifyHandler handler_;
    CTableStateStore store_;
    MainWindowFactory windowClass_ = nullptr;
    SceneFactory sceneClass_ = nullptr;
};
