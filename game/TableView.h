#pragma once
// CTableView: this game's table ("MainGame"). The card-table base does the shared card-game
// work; this class gives it the game's rules, buttons, texts, boxes, hints and automatic play.
// One section per job; each job's operations live in their own TableView<Job>.cpp.

#include <cstdint>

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

    // ---- hints, turn start and automatic play (TableViewHints.cpp, TableViewAutoPlay.cpp) -----
    static constexpr int32_t kMsgClockAtZero = 19840327;
    static constexpr uint32_t kAutoPassDelayMs = 1000;
    // Every candidate of a cycle is stronger than the last, so a hand has far fewer; the bound
    // only keeps a finder that failed to advance from hanging the table.
    static constexpr int kMaxHintCandidates = 4096;

    // The next combination of the hand above toBeat among the type bits of mask: 1 with it in
    // found and its ids in out (at most capacity, the rest -1), else 0 with found = toBeat.
    // Passing the last answer back gives the next stronger one.
    virtual int FindBeatingCombination(const int32_t* hand, int handCount, int32_t* out, int capacity,
                                       CardCombination toBeat, CardCombination* found, uint32_t mask);
    // The hint button: clean suggestions from the weakest up, then plain ones, then over
    // again; a hand that cannot beat the trick passes.
    void ShowHint() override;
    // Automatic play's choice against the trick: the weakest candidate that takes whole values,
    // else the weakest at all. The number of cards selected.
    virtual int ChooseAutoFollow();
    // The next suggestion that breaks no value group (or holds a 5, a 10 and a K), or the whole
    // hand when it beats the trick; 1 when one was selected.
    virtual int FindCleanHint();
    void OnClockTick() override;
    void ToggleAutoPlay() override;
    void OnAutoPlayStarted(int chair) override;
    void OnAutoPlayStopped(int chair) override;
    // The lead made for the player: the lowest single or pair, else a lone joker, else the
    // lowest value held, else every joker.
    virtual void ChooseAutoLead();
    void OnTurnStarted() override;
    // One play for the player when the own turn runs: a lead, a follow or a pass.
    virtual void AutoPlayOwnSeat();
    void OnAutoPlayTick() override;
    // Selects every own card of the weight; their number.
    int SelectWeight(int weight);
    // Empties the raw and the clean hint memories.
    void ClearHintMemories();

    // Until the widgets' section declares them: the turn buttons "btnThrow" and "btnRemaind".
    CLmButton* throwButton = nullptr;
    CLmButton* hintButton = nullptr;
    CardCombination rawHint = EmptyCombination();    // the plain search's last suggestion
    CardCombination cleanHint = EmptyCombination();  // the last suggestion that kept values whole
    int autoPlayPace = 0;                            // ticks towards the next automatic play
    int zeroClockTicks = 0;                          // ticks seen while the clock shows 0

protected:
    // The seat of the trick on the table, -1 while it is open.
    int TrickSeat();
    // The combination on the table; empty while the trick is open.
    CardCombination TrickCombination();
    // The own hand in row order (kMaxHandCards entries, -1 filled) and, when asked, its
    // value counts (kValueBuckets); the number of cards.
    int ReadOwnHand(int32_t* ids, int32_t* values);
    // Selects the combination's cards, re-evaluates the throw button and plays the card sound.
    void ShowSuggestion(const CardCombination& found);
    // The scratch rules engine of the whole-hand readings (the game's parameters, level 1).
    static CGameLogic& ScratchLogic();

public:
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
