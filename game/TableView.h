#pragma once
// CTableView: this game's table ("MainGame"). The card-table base does the shared card-game
// work; this class gives it the game's rules, buttons, texts, boxes, hints and automatic play.
// One section per job; each job's operations live in their own TableView<Job>.cpp.

#include <cstdint>

#include "engine/core/LmEvent.h"
#include "game/base/CardTableView.h"

class CCardSprite;
class CGameLogic;
class CGameSetBoard;
class CGlowSprite;
class CLmAnimation;
class CLmButton;
class CLmCanvas;
class CLmNumber;
class CLmObject;
class CVoiceBubble;
class CPrizeExchangeDlg;

// The process-wide rules engine with the game's parameters (level value 1 once a table view
// exists).
CGameLogic& GetGameLogic();

class CTableView : public CCardTableView {
public:
    static constexpr int kCardCount = 162;
    static constexpr int kChoiceButtons = 16;
    static constexpr int kSignInDays = 5;

    CTableView();
    ~CTableView() override;

    // ---- construction, widgets and commands (TableView.cpp, TableViewLayout.cpp,
    //      TableViewCommands.cpp) ---------------------------------------------------------------

    // ---- selection, throwing and hand arrangement (TableViewSelection.cpp, TableViewThrow.cpp,
    //      TableViewArrange.cpp, SplitChoicePanel.cpp) -----------------------------------------

    // ---- hints, turn start and automatic play (TableViewHints.cpp, TableViewAutoPlay.cpp) -----

    // ---- course of a game (TableViewCourse.cpp, TableViewDeal.cpp) ----------------------------

    // ---- result, countdown, restore and reset (TableViewResult.cpp, TableViewRestore.cpp) ----
    // Events of this section (the table's command handler routes them here).
    static constexpr int32_t kEvSettlementDrag = 80000157;
    static constexpr int32_t kEvSettlementContinue = 80000158;
    static constexpr int32_t kEvCountdownStep = 80000174;
    static constexpr int32_t kEvCountdownOver = 80000178;
    static constexpr int32_t kReqCountdownOver = 19840341;
    // The settlement box's wait before the start countdown's first step.
    static constexpr uint32_t kCountdownDelayMs = 12000;

    // 211080, after the store took the result: summary, then the settlement box and the start
    // countdown, or the result box when the round is over. Logs one line per result shown.
    void ShowGameResult(const uint8_t* result) override;
    // One step of the "等待玩家准备" countdown (80000174); at 0 it sends 80000178.
    virtual void OnCountdownStep();
    // 80000178: the countdown ran out; 19840341 {room, table, user, chair} without a reply.
    virtual void OnCountdownOver();
    void OnStartCommand() override;
    void OnStartGame() override;
    void ResetRound() override;
    void RestoreFromSnapshot() override;
    void RefreshBoards() override;
    void EndSession() override;
    void ClearPlayerBoard(const GamePlayerRecord* player) override;

    // The boxes (TableViewBoxes.cpp). The settlement box counts the result's seconds down and
    // then continues as its button does; hiding it stops the count.
    virtual void ShowSettlementBox();
    virtual void HideSettlementBox();
    // 80000157: p2 is the drag's input state; the box moves by its last step.
    virtual void MoveSettlementBox(const LmEvent* event);
    // 80000158: the settlement box's button or right click.
    virtual void ContinueAfterSettlement();
    virtual void ShowResultBox();
    virtual void HideResultBox();

    uint64_t countdownAction = 0;  // the pending countdown step
    CLmCanvas* resultBox = nullptr;
    CLmButton* resultCloseButton = nullptr;
    CLmButton* resultOkButton = nullptr;
    CLmCanvas* resultPortraits[4] = {};
    CLmButton* settlementButton = nullptr;
    CLmCanvas* settlementPortraits[4] = {};

    // ---- members, in the order the game's table keeps them -------------------------------------
    CGameSetBoard* settingsBoard = nullptr;
    CCardSprite* turnedCard = nullptr;  // the 163rd sprite: the turned card while dealing
    int dealSeat = 0;
    CLmObject* settlementBox = nullptr;
    CLmObject* choicePanel = nullptr;
    CLmButton* choiceButtons[kChoiceButtons] = {};
    CLmButton* choiceCloseButton = nullptr;
    CLmButton* arrangeButton = nullptr;   // "理牌"
    CLmButton* restoreButton = nullptr;   // "恢复"
    CLmButton* fiveTenKButton = nullptr;  // "btn_5TK"
    CLmNumber* settlementNumber = nullptr;
    CLmNumber* tablePoints = nullptr;
    int dealing = 0;
    int gameUnderWay = 0;
    CLmObject* slogan = nullptr;
    int timeOutCount = 0;
    CVoiceBubble* phraseMenu = nullptr;
    CLmButton* voiceButton = nullptr;
    int phraseCooldown = 0;
    CLmCanvas* scoreFlyPanel = nullptr;
    CLmNumber* scoreFlyNumber = nullptr;
    CLmNumber* countdownNumber = nullptr;
    CLmCanvas* countdownPanel = nullptr;
    int countdownSeconds = 0;
    uint64_t watchdogAction = 0;
    int watchdogCount = 0;
    int watchdogLock = 0;  // UI thread only: a nesting count, not a lock
    uint8_t signInState[52] = {};
    CLmButton* signInButton = nullptr;
    CLmButton* claimButtons[kSignInDays] = {};
    CLmObject* signInPanel = nullptr;
    CLmNumber* signInNumbers[2] = {};
    int exchangeActivity = -1;
    int exchangeTicketsRequested = 0;
    CLmButton* exchangeButton = nullptr;
    CPrizeExchangeDlg* exchangeDialog = nullptr;
    CLmAnimation* ticketAnimations[3] = {};
    CLmNumber* ticketNumber = nullptr;
};
