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
    static constexpr int32_t kEvSeatNamesChanged = 80000062;
    static constexpr int32_t kEvToggleSettings = 80000084;
    static constexpr int32_t kEvTickWatchdog = 80000162;
    static constexpr int32_t kEvFirstTableCommand = 80000062;
    static constexpr int32_t kEvLastTableCommand = 80000179;
    static constexpr int32_t kReqCountdownExpired = 19840341;
    static constexpr int32_t kMsgSignInClaim = 19840343;
    static constexpr int kSeatNameSize = 52;
    static constexpr int kSettingsDepth = 80000;

    // Clock, pictures, catcher, boards, sprites and buttons; the round reset when no game
    // runs; the ticket animations, cursors, the arrangement mode and the sound setting.
    void OnCreate() override;
    // The game's own commands first, then the card table's.
    int OnEvent(LmEvent* event) override;
    // 1 when the id is one of the game's own commands (handled), else 0.
    virtual int OnTableCommand(LmEvent* event);
    void OnButtonCommand(LmEvent* event) override;
    void Layout() override;
    void StartSession() override;
    int GetCardSpriteCount() override { return kCardCount; }
    void CreateBoards(int count) override;
    void CreateCardSprites() override;
    void CreateButtons() override;
    void CreateTablePictures() override;
    void ShowActionButtons(int on) override;
    void SetCardBackSizes(int width, int height) override;
    // The centre, three quarters down; 127 to the right while the own board shows its
    // character; the slogan below it.
    void PlaceStartButton() override;
    void ShowStartButton() override;
    // A glowing picture button made like CreateButton's.
    virtual CLmButton* CreateGlowButton(const char* resource, const LmEvent* command, uint32_t userData,
                                        uint32_t flags, int layer);
    // One 52-byte name per seat into the seated players' records.
    virtual void OnSeatNamesChanged(const uint8_t* names);
    // The second-by-second check that the turn clock still ticks.
    virtual void StartTickWatchdog();
    virtual void StopTickWatchdog();
    virtual void OnTickWatchdog();
    // The clock ticked: the watchdog's count starts again.
    void NoteClockTick();
    // The table area as the scene laid it out.
    host::RECT GetTableRect();
    // The scene gives the view a rectangle, not a size: the catcher tests presses against it.
    void GetTableArea(host::RECT* out) override { *out = GetTableRect(); }
    // The arrangement mode that outlives the view (read at creation, stored at destruction).
    static int& SavedArrangementMode();

    CLmButton* throwButton = nullptr;
    CLmButton* hintButton = nullptr;
    CLmButton* sortButtons[6] =
        {};  // "btn_Sort1", "btn_Sort2", "btn_Sort3", "btn_SortBomb", "btn_SortBig", "btn_SortType"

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
