#pragma once
// CSubSystem: the side bar "SubSystem" beside the table. It creates and stacks the side panels,
// writes every chat line and system notice that reaches the chat box, sends the player's chat
// lines, and carries the side-bar buttons. Everyone talks to it by engine events; it finds its
// panels by name each time, so a missing panel only skips its step.
//
// Sources: SubSystem.cpp (creation, events, layout), SubSystemChat.cpp (sending and showing
// chat), SubSystemNotices.cpp (user and system notices, welcome line, screenshot, complaint).

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/LmEvent.h"
#include "engine/objects/LmArea.h"
#include "host/Clock.h"
#include "host/Win32Types.h"

class CChatBox;
class CChatPanel;
class CGameFrameApp;
class CInputBar;
class CLmCanvas;
struct GamePlayerRecord;

// The records the side bar's events carry (p1), by their size: the notification handlers hand
// over copies at least this long (a text runs to its slot's end or its NUL).
constexpr std::size_t kChatRecordSize = 128;     // 80000058: user id 0, text 48
constexpr std::size_t kEchoRecordSize = 128;     // 80000059: user id 0, kind 8, text 36
constexpr std::size_t kAmuletRecordSize = 68;    // 80000061: flags 0, users 4, points 36
constexpr std::size_t kSafeBoxRecordSize = 24;   // 80000021
constexpr std::size_t kRechargeRecordSize = 44;  // 80000104
constexpr std::size_t kTextSlotSize = 256;       // the free texts of the lottery and server notices
constexpr std::size_t kLotteryStateSize = 40 + kTextSlotSize;
constexpr std::size_t kLotteryProgressSize = 24 + kTextSlotSize;
constexpr std::size_t kLotteryResultSize = 64;                    // prize name 32..47, code 48..63
constexpr std::size_t kBroadcastRecordSize = 52 + kTextSlotSize;  // sender 20..51, message 52..
constexpr std::size_t kServerTextRecordSize = 16 + kTextSlotSize;
constexpr std::size_t kTaskAwardRecordSize = 36;  // text 8..31, result 32

class CSubSystem : public CLmArea {
public:
    CSubSystem() = default;
    ~CSubSystem() override = default;

    // ---- engine object and area (SubSystem.cpp) ------------------------------------------------
    void OnCreate() override;
    int OnEvent(LmEvent* event) override;
    void Layout() override { LayoutPanels(); }
    void StartSession() override;

    virtual void LayoutPanels();
    virtual void OnTableStatus() {}
    virtual void RefreshMatchListBar();
    virtual void ClearChat();
    virtual void SaveScreenshot();
    virtual void OpenComplaintPage();
    virtual void ToggleEmoticonPicker();
    virtual void OnEmoticonPicked(const char* code, intptr_t value, int intoInput);
    virtual void SendChatLine(const char* text);
    virtual void ShowPlayerChat(const uint8_t* record);
    virtual void ShowChatEcho(const uint8_t* record);
    virtual void ShowServerNotice(const char* text);
    virtual void OnMatchNoticeHook() {}
    virtual void CreateAdvertBar();
    virtual void CreateOperateBar();
    virtual void CreateUserListBar();
    virtual void CreateMatchListBar();
    virtual void CreateChatPanel();
    virtual void CreateInputBar();
    virtual int GetAdvertBarHeight();
    virtual int GetOperateBarHeight();
    virtual int GetMatchListBarHeight();
    virtual int GetUserListBarHeight();
    virtual int GetUserRowHeight();
    virtual int GetChatPanelHeight();
    virtual int GetInputBarHeight();
    virtual void AddDefaultPhrases();
    virtual void OnSafeBoxButton();
    virtual void InitSafeBoxMenu();
    virtual void ShowAmuletNotice(const uint8_t* record);
    virtual void OnSeatNames(const void* /*data*/) {}
    virtual void OnUserEntered(GamePlayerRecord* player);
    virtual void OnUserLeft(GamePlayerRecord* player);
    virtual void OnUserEnteredLookOn(GamePlayerRecord* player);
    virtual void OnUserLeftLookOn(GamePlayerRecord* player);
    virtual void OnRandomTable();
    virtual void OnTableChanged();
    virtual void ShowSafeBoxNotice(const uint8_t* record);
    virtual void ShowRechargeNotice(const uint8_t* record);
    virtual void ShowLotteryState(const uint8_t* record);
    virtual void ShowLotteryProgress(const uint8_t* record);
    virtual void ShowLotteryResult(const uint8_t* record);
    virtual void ShowLotteryBroadcast(const uint8_t* record);
    virtual void ShowServerText(const uint8_t* record);
    virtual void ShowTaskAwardFailure(const uint8_t* record);

    // The screenshot's file name (without ".jpg") for a moment of local time.
    static std::string ScreenshotName(const std::string& gameCode, int userId, const host::SYSTEMTIME& when);
    // The host of the complaint page ([ADVERT] Advice of the game ini, else the notice host).
    std::string GetComplaintHost();
    uint32_t GetLastChatSendTime() const { return lastChatSend_; }

protected:
    // Panels by name; null when absent.
    CChatPanel* GetChatPanel();
    CChatBox* GetChatBox();
    CInputBar* GetInputBar();
    // The one place the input bar is made (its own class builds it).
    virtual CInputBar* MakeInputBar();
    // A side-bar button on picture, handed to the input bar.
    CLmObject* AddSideButton(const char* picture, const char* name, const char* tip, int32_t eventId);
    CGameFrameApp* App();
    // The canvas behind the advert bar and the user list (null in match mode).
    CLmCanvas* GetBackgroundCanvas() { return background_; }
    // Layout steps the side bars share, each for its panels when they exist: the operate bar and
    // the advert bar at the top; the match list bar below top; the user list gap pixels below
    // the advert bar, with the background canvas behind both; the chat panel (hidden when no
    // height is left for it) above the input bar, which is inputWidth wide.
    void LayoutTopBars(int left, int top, int width);
    void LayoutMatchListBar(int left, int top, int width);
    void LayoutUserListBar(int left, int top, int width, int gap);
    void LayoutBottomBars(int left, int width, int bottom, int inputWidth);
    // The text of a record's slot [at, at + width): up to its first NUL.
    static std::string SlotText(const uint8_t* record, std::size_t at, std::size_t width);
    static int32_t Word(const uint8_t* record, std::size_t at);
    // Sends an event to a named panel's OnEvent at once; 0 when the panel is absent.
    int SendToPanel(const char* name, int32_t eventId, intptr_t p1, intptr_t p2);
    // Chat markup for a player: the member badge and the red-chat text style.
    std::string Badge(int userId, bool leadingSpace);
    std::string TextStyle(int userId, int32_t colour);

private:
    void LayoutBackground(int left, int top, int width, int height);
    void LayoutChatPanel(int left, int width, int bottom, int inputHeight);

    uint32_t lastChatSend_ = 0;
    bool everSent_ = false;
    CLmCanvas* background_ = nullptr;
};
