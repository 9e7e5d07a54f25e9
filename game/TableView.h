#pragma once
// CTableView: this game's table ("MainGame"). The card-table base does the shared card-game
// work; this class gives it the game's rules, buttons, texts, boxes, hints and automatic play.
// One section per job; each job's operations live in their own TableView<Job>.cpp.

#include <cstddef>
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
class CTableStateStore;
struct GameResult;
struct SeatRecord;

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

    CardCombination rawHint = EmptyCombination();    // the plain search's last suggestion
    CardCombination cleanHint = EmptyCombination();  // the last suggestion that kept values whole
    int autoPlayPace = 0;                            // ticks towards the next automatic play
    int zeroClockTicks = 0;                          // ticks seen while the clock shows 0

protected:
    // The own hand in row order (kMaxHandCards entries, -1 filled) and, when asked, its
    // value counts (kValueBuckets); the number of cards.
    int ReadOwnHand(int32_t* ids, int32_t* values);
    // Selects the combination's cards, re-evaluates the throw button and plays the card sound.
    void ShowSuggestion(const CardCombination& found);
    // The scratch rules engine of the whole-hand readings (the game's parameters, level 1).
    static CGameLogic& ScratchLogic();

public:
    // ---- course of a game (TableViewCourse.cpp, TableViewDeal.cpp) ----------------------------
    static constexpr int32_t kEvDealStep = 80000107;
    static constexpr int32_t kEvResumePlay = 80000154;
    static constexpr int32_t kEvPlayStart = 80000156;
    static constexpr uint32_t kDealStepMs = 20;
    static constexpr uint32_t kPlayStartDelayMs = 1000;
    // How many seats have thrown cards lying on the table.
    int SeatsWithCardsOnTable();
    // The order index at which the turned card's receiver shows it.
    static constexpr int kTurnedCardRow = 21;

    // The application's table-state store; null without the game's application.
    virtual CTableStateStore* GetGameData();
    SeatRecord* GetSeatPlayRecord(int chair) override;
    void OnPlayerStarted(int chair) override;
    void OnRoundStart(const uint8_t* startInfo) override;
    void OnGameMessage(const uint8_t* envelope) override;
    // The base's throw slot: the game shows the combination.
    void OnCardsThrown(const uint8_t* record) override { ShowThrownCombination(record); }
    virtual void ShowThrownCombination(const uint8_t* record);
    void OnPlayerPassed(const uint8_t* record) override;
    void StartSeatClock(int chair, int seconds) override;
    // The base's, except while dealing (the deal shows the counts itself).
    void UpdateSeatCardCount(int chair, int count) override;
    void OnDealStart() override;
    void DealWithTurnedCard() override;
    void OnPlayStart() override;
    // Play reached the table before the deal and its second were over: the rest of the cards
    // go at once and play starts now.
    void FinishDealNow();
    virtual void ResumePlay();
    virtual void AddTablePoints(int cardId);
    virtual void ShowTablePoints();
    // Stops a deal under way and its start of play, so that a reset or a snapshot wins.
    void StopDeal() override;
    // The points on the table go to the seat; the table's number shows 0 and hides.
    void AwardTablePoints(int chair);
    // The chat summary of a game: a header and one line per seat (captured points, in rooms of
    // single games the score change), unless the result asks for none.
    void AddResultSummary(const GameResult& result);
    // One seat's summary line: the bracketed name padded to 21 bytes, then the points.
    std::string FormatSummaryLine(int chair, int points);
    // The round's end line, only for two winning seats and no seat offline.
    void AddRoundWinnerLine(const GameResult& result);
    // A player's name as chat markup: whole characters (a cut lead byte would swallow the
    // markup after it), escaped.
    static std::string MarkupName(const std::string& name);

    int dealCounter = 0;
    uint64_t dealAction = 0;       // the deal's repeating 80000107
    uint64_t playStartAction = 0;  // the 80000156 after the last card
    uint32_t dealSoundChannel = 0;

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
    // Every card back in the deal stacks, numbered in order.
    void ResetCardSprites();
    // The start button stops glowing for good once the player pressed it or a game runs.
    void PutOutStartGlow();
    // The clock, its watchdog and the turn's buttons go when a game or the table ends.
    void EndTurnDisplay();

    uint64_t countdownAction = 0;  // the pending countdown step
    CLmCanvas* resultBox = nullptr;
    CLmButton* resultCloseButton = nullptr;
    CLmButton* resultOkButton = nullptr;
    CLmCanvas* resultPortraits[4] = {};
    CLmButton* settlementButton = nullptr;
    CLmCanvas* settlementPortraits[4] = {};

    // ---- voices and phrases (TableViewVoices.cpp, TableViewPhrases.cpp) -------------------------
    // Names the throw aloud, or with the voice setting off plays the throw's sound.
    void AnnounceCombination(const uint8_t* record);
    // "woman_<name>.ogg" or "man_<name>.ogg" by the seated player's record; seats past 3 nothing.
    virtual void PlayVoice(int chair, const char* name);
    // The "语音" button (80000163): the phrase menu opens above it, or closes.
    virtual void TogglePhraseMenu();
    // A seated player's line at the table (211200): his bubble shows it, a quick phrase speaks.
    void OnChatPhrase(const uint8_t* chat) override;
    // 19840342 {seat, phrase index}: the seat says the phrase and his bubble shows it.
    void OnQuickPhrase(const uint8_t* record) override;
    static constexpr int32_t kEvPhrasePicked = 80000164;
    static constexpr int32_t kEvPhraseMenuDrag = 80000170;
    static constexpr int32_t kEvPhraseMenuClose = 80000171;
    static constexpr int32_t kEvPhraseCooldownOver = 80000172;
    static constexpr uint32_t kPhraseCooldownMs = 1500;
    // The menu lost the input focus (it hides itself then).
    static constexpr int32_t kEvPhraseMenuLostFocus = 80000180;
    CLmButton* phraseMenuClose = nullptr;  // "X" on the phrase menu
    // A press on the voice button takes the focus from the open menu, which hides at once: the
    // click that follows must not open it again. The press's tick, 0 when none is pending.
    uint32_t phraseMenuClosedByButton = 0;
    void OnPhraseMenuLostFocus();

private:
    // The menu of the quick phrases, hidden; null when it cannot be made.
    CVoiceBubble* CreatePhraseMenu();
    // The menu's bottom 8 pixels above the voice button, right edges together.
    void PlacePhraseMenu();
    // The seat's board shows the text in its bubble.
    void ShowSeatChat(int chair, const char* text);

public:
    // 80000164: the phrase of the index goes out as a chat line unless one just went.
    virtual void OnPhrasePicked(int index);

    // ---- score fly, information boxes and sound (TableViewScoreFly.cpp, TableViewInfoBoxes.cpp,
    //      TableViewSound.cpp) --------------------------------------------------------------------
    static constexpr int32_t kEvHideScoreFly = 80000161;
    static constexpr int kScoreFlyWidth = 100;
    static constexpr int kScoreFlyHeight = 40;
    static constexpr int kScoreFlyRise = 60;
    // The match data's rule (its name and the explanation shown under it) in the enter data's
    // match block; the hall leaves them zero when the match has none.
    static constexpr size_t kMatchRuleNameAt = 456;
    static constexpr size_t kMatchRuleNameSize = 32;
    static constexpr size_t kMatchRuleTextAt = 488;
    static constexpr size_t kMatchRuleTextSize = 256;

    // The table's points flying up from the seat's place; points below 1 show nothing.
    void ShowScoreFly(int viewPosition, int points);
    // Where the view position's score fly starts (the panel's centre); false for a position the
    // table does not have.
    bool GetScoreFlyStart(int viewPosition, int* x, int* y);
    // The base score under the table's top-left corner, fading in; nothing in match mode, which
    // has its own box.
    void ShowGameInfoBox() override;
    // The round's game, the base score and the match's rule; at once while a replay plays.
    void ShowMatchInfoBox() override;
    void HideInfoBoxes();
    // Both boxes' top-left corners: (L + 10, T + 10), in match mode (L, T).
    void PlaceInfoBoxes();
    // The match data's rule name and explanation, cut at whole characters; empty without them.
    static std::string GetMatchRuleName();
    static std::string GetMatchRuleText();
    // A hidden number of the digits picture (and one more glyph from frame 0 of another) that
    // draws into the boxes; null when the engine refuses it.
    CLmNumber* MakeNumberPen(const char* digits, uint32_t style, const char* glyph, const char* picture);
    // Effects muted or not by the sound setting; the music started or released by its own.
    void ApplySoundSetting() override;

    uint64_t scoreFlyGroup = 0;  // the rise and fade under way
    CLmCanvas* gameInfoBox = nullptr;
    CLmNumber* gameInfoNumber = nullptr;
    CLmCanvas* matchInfoBox = nullptr;

    // ---- sign-in (TableViewSignIn.cpp) --------------------------------------------------------
    static constexpr int32_t kSignInRoomTag = 1250706;  // the only room whose days can be claimed
    static constexpr double kSignInDepth = 60100;
    // 19840344: the state kept; entry 0 = 0 hides the panel, else it is redrawn and stays shown
    // or hidden as it was. The sign-in button shows either way.
    void ShowSignInState(const uint8_t* record) override;
    // 19840343: the server's answer to a claim, redrawn with "snd_score.mp3".
    void OnSignInClaimed(const uint8_t* record) override;
    // The panel made on first use (hidden), then drawn from the kept state and centred.
    void BuildSignInPanel();
    void CentreSignInPanel();
    // 80000166: the panel shown (centred) or hidden.
    virtual void ToggleSignInPanel();
    // 80000167.
    virtual void HideSignInPanel();
    // 80000165: today's claim goes to the server.
    virtual void ClaimSignIn();
    // The kept state's entry (0 .. 12).
    int32_t SignInEntry(int index) const;
    // "y年m月d日—y年m月d日" of two yyyymmdd words, printed whatever they hold.
    static std::string SignInPeriod(int32_t start, int32_t end);
    CLmButton* signInCloseButton = nullptr;

    // ---- exchange activity (TableViewExchange.cpp) ------------------------------------------------
    // 400001: an id above 0 becomes the activity and shows the exchange button; else nothing
    // changes.
    void SetExchangeActivity(const uint8_t* record) override;
    // 400002: for the own user only, the tickets won, shown by the three animations and the number
    // as one action group.
    void ShowTicketAward(const uint8_t* record) override;
    // 80000179 of "btn_ExchAct": the prize-exchange panel opened, or closed when shown.
    virtual void OpenExchangeDialog();
    // The activity's page on the [EXCHANGE] host (unsigned), or "" when there is no activity or
    // the host is not an http(s) address on the allowed domains.
    std::string ExchangePageUrl();

    uint64_t ticketGroup = 0;  // the running ticket award

    // ---- the side bar's score board (TableViewScoreBoard.cpp) ---------------------------------
    // The side bar's "ScoreBar" redrawn and scrolled to the latest games; nothing without one.
    void RefreshScoreBoard();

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
