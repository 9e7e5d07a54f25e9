#pragma once
// CMainGame: the frame's table area ("MainGame", laid out left of the side bar), the base of the
// card-table views. It draws nothing; it gives every table what the frame provides: the replay
// recorder slot, the idle-kick timer, the silver-carry check, the subsidy and silver-reward
// requests, and the hooks of the frame's table-level events.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "frame/core/MainGameBase.h"

class CGameDataBase;
class CGameFrameScene;

class CMainGame : public CMainGameBase {
public:
    // The longest idle delay the timer takes (a day); longer settings are cut to it.
    static constexpr int kMaxIdleKickSeconds = 24 * 60 * 60;

    CMainGame() = default;
    ~CMainGame() override = default;

    int OnEvent(LmEvent* event) override;

    // Written with the replay files (MainGameReplay.cpp).
    void CreateReplayRecorder() override;
    CLmObject* GetReplayRecorder() override { return replayRecorder_; }

    // The server's idle time (game settings block, byte 56) when room options 0x40 and 0x80
    // are both set; otherwise the value is kept.
    virtual void ReadIdleTimeout();
    // Restarts the full delay; nothing unless both options are set and the delay is above 0.
    void StartIdleKickTimer() override;
    void StopIdleKickTimer() override;
    // With room option 0x02: the connection's silver-carry check (it handles the reply).
    virtual void CheckSilverLimit();
    // Synchronous requests with the wait notice shown meanwhile; nothing without the
    // application or its connection.
    virtual void RequestSubsidyConfig(int kind);
    virtual void ClaimSubsidy(int a, int b);
    virtual void ClaimSubsidyEx(int a, int b);
    virtual void ClaimSilverReward(int amount);

    // Hooks of the frame's table events (p1 = the notification body); empty here.
    virtual void ShowTableViewText(const void* /*data*/) {}
    virtual void RefreshPlayerStatus(const void* /*data*/) {}
    virtual void ShowLotteryState(const void* /*data*/) {}
    virtual void ShowLotteryStateEx(const void* /*data*/) {}
    virtual void ShowLotteryDraw(const void* /*data*/) {}
    virtual void ShowLotteryBroadcast(const void* /*data*/) {}
    virtual void ShowServerText(const void* /*data*/) {}
    virtual void ShowTaskAwardFailed(const void* /*data*/) {}

    uint64_t GetIdleKickTimer() const { return idleKickTimer_; }
    int GetIdleKickSeconds() const { return idleKickSeconds_; }

protected:
    CLmObject* replayRecorder_ = nullptr;
    uint64_t idleKickTimer_ = 0;
    int idleKickSeconds_ = -1;

private:
    // The idle-kick event arrived: the handle names a finished action from then on.
    bool idleKickSpent_ = false;
};

// For the table views: the application's game data, the main window's frame scene (null when
// there is none or it is not a frame panels' scene).
CGameDataBase* GetGameData();
CGameFrameScene* GetFrameScene();
