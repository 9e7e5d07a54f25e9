#pragma once
// CTableView: this game's table ("MainGame"). The card-table base does the shared card-game
// work; this class gives it the game's rules, buttons, texts, boxes, hints and automatic play.
// One section per job; each job's operations live in their own TableView<Job>.cpp.

#include <cstdint>
#include <string>

#include "engine/core/LmEvent.h"
#include "game/base/CardTableView.h"
#include "rules/CardCombination.h"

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
    static constexpr int32_t kEvPickBombs = 80000138;
    static constexpr int32_t kEvChoiceClose = 80000168;
    static constexpr int32_t kEvChosenSplit = 80000169;  // p1: the smaller part's size
    static constexpr int32_t kEvSelect510K = 80000175;
    // The mode a process starts with: by weight, highest first.
    static constexpr int kFirstArrangementMode = 1;

    // The seat of the trick on the table (-1 while it is open), then its combination: the
    // store's snapshot record; null without a store.
    const int32_t* GetTableCombination() override;
    int TrickSeat();
    // The trick's combination, empty while the trick is open.
    CardCombination TrickCombination();

    // A press on a card stops automatic play first; the rest is the base's.
    int OnCardSpriteEvent(LmEvent* event) override;
    void ToggleDragRange() override;
    void ClearSelection() override;
    void UpdateThrowButton() override;
    void ThrowSelected() override;
    // With a trick on the table only a reading that beats it is sent.
    int CheckAndThrow(const int* ids, int count) override;
    // The double bomb of the selection with the player's split (2..6), sent as a throw.
    void ThrowWithChosenSplit(int split);
    void HideActionButtons() override;
    // The base's pass; a refused one gives the turn back (as a refused throw does).
    void Pass() override;

    void PickBombs() override;
    void Select510K();
    void ToggleSortByCount() override;
    void ToggleSortBigSmall() override;
    // Modes 1, 3, 4, 5, 6; any other keeps the present order. Arranged cards stay left.
    void SortOwnHand(int mode) override;
    // "理牌": the selected cards go to the left, in their order, left of earlier groups.
    void ArrangeSelection();
    // "恢复": every group undone.
    void RestoreArrangement();
    void UpdateArrangeButtons();

    // The double-bomb split panel (SplitChoicePanel.cpp): splits holds one decimal digit per
    // offered split (the smaller part's size), lowest first.
    void ShowCombinationChoice(int count, int splits);
    void HideChoicePanel();

    // The arrangement mode outlives the view: kept at a game's end and when the view goes, taken
    // by the next view.
    void KeepArrangementMode();
    static int KeptArrangementMode();
    static void SetKeptArrangementMode(int mode);

private:
    // Reads the ids against the trick on the table; false when they form no combination.
    bool ReadSelection(const int* ids, int count, CombinationList& list);
    // Hides the turn buttons and sends the 320-byte throw record of the combination.
    int SendThrow(const CardCombination& combination);
    // A throw or pass the server refused while it is still the own turn: the turn starts
    // again and the reason goes to the chat.
    void OnTurnRequestAnswered(int code, const std::string& text);
    void EnableThrowButton(bool on);
    // The own hand's selected flags off (no redraw: the caller arranges the hand).
    void DropSelectedFlags();
    // A sort button's common end: the selection down, the hand arranged in the mode, the sound.
    void ArrangeForSortButton();
    // A group button's start: the selection cleared; true (and nothing left to do) when the
    // button's own selection was the one shown.
    bool DropGroupSelection(int32_t button);
    void CreateChoicePanel();

    struct ArrangementModeKeeper {
        explicit ArrangementModeKeeper(CTableView* view);
        ~ArrangementModeKeeper();
        CTableView* view;
    };
    ArrangementModeKeeper arrangementModeKeeper_{this};

public:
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
