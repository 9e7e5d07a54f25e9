#pragma once
// CTableView: this game's table ("MainGame"). The card-table base does the shared card-game
// work; this class gives it the game's rules, buttons, texts, boxes, hints and automatic play.
// One section per job; each job's operations live in their own TableView<Job>.cpp.

#include <cstdint>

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

    // ---- members, in the order the game's table keeps them -------------------------------------
    CGameSetBoard* settingsBoard = nullptr;
    CCardSprite* turnedCard = nullptr;  // the 163rd sprite: the turned card while dealing
    int dealSeat = 0;
    CLmObject* settlementBox = nullptr;
    CLmObject* choicePanel = nullptr;
    CLmButton* choiceButtons[kChoiceButtons] = {};
    CLmButton* choiceCloseButton = nullptr;
    CLmButton* arrangeButton = nullptr;  // "理牌"
    CLmButton* restoreButton = nullptr;  // "恢复"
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
